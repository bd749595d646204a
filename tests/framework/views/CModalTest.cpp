/*
 * These tests cover the modal window: the creation hook that gives its native window a dialog
 * frame, and the nested loop that runs until the window is closed. The hook is a toolkit-wide
 * setting, so the constructor has to put back what it found. ProcessModal returns only after the
 * window has closed, so a timer does the closing.
 */
#include "AppFixture.h"
#include "framework/views/CModal.h"

namespace {

using CModalTest = AppTest;

// Does nothing; its address serves to recognise the hook that was installed before.
void OtherHook(unsigned long*, const char**, const char**, unsigned long*, int*, int*, int*, int*) {}

TEST_F(CModalTest, CreationHookIsInstalledOnlyWhileTheNativeWindowIsMade)
{
    xvt_vobj_set_attr(NULL_WIN, ATTR_CREATE_HOOK_ON, 0);
    xvt_vobj_set_attr(NULL_WIN, ATTR_CREATE_HOOK, reinterpret_cast<long>(&OtherHook));
    auto* doc = new TestDoc(app_, "d");
    // The second round shows that a window can be made again from the restored settings.
    for (int i = 0; i < 2; ++i) {
        auto* m = new CModal(doc, CRect(0, 0, 120, 80), "modal");
        EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_CREATE_HOOK_ON), 0);
        EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_CREATE_HOOK), reinterpret_cast<long>(&OtherHook));
        EXPECT_TRUE(PwrIsKindOf<CWindow>(m));
        EXPECT_EQ(m->GetParentWindow(), nullptr);
    }
    delete doc;
}

TEST_F(CModalTest, HookMakesAFixedDialogFrame)
{
    unsigned long ex = 0, style = 0x10;
    CModal::CreationHook(&ex, nullptr, nullptr, &style, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ex, 0x1u);
    // The 0x10 passed in is still there, with 0x40000A added to it.
    EXPECT_EQ(style, 0x40001Au);
}

// A modal window that closes itself from a timer: ProcessModal returns once it left the stack.
struct SelfClosing : CModal {
    using CModal::CModal;
    void DoTimer(long id) override
    {
        // The timer is destroyed before the window it belongs to is closed, so it cannot fire
        // again.
        xvt_timer_destroy(id);
        Close();
    }
};

TEST_F(CModalTest, ProcessModalRunsTheDesktopLoopUntilClosed)
{
    auto* doc = new TestDoc(app_, "d");
    auto* other = new TestWin(doc, "other");
    auto* m = new SelfClosing(doc, CRect(0, 0, 120, 80), "modal");
    // The timer has to exist before the loop starts, since control does not come back here until
    // the window is closed.
    xvt_timer_create(m->GetOwnXVTWindow(), 5);
    m->ProcessModal();
    // The other window is left and accepts input, and the modal stack is empty.
    EXPECT_EQ(doc->HasWindows(), 1);
    EXPECT_TRUE(other->IsEnabled());
    EXPECT_EQ(Desktop()->GetModalStack().entries(), 0u);
    delete doc;
}

}  // namespace
