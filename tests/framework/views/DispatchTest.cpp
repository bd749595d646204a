/*
 * Checks that events from an XVT window travel through CSwitchBoard into a view tree and come out
 * as commands, drawing or focus changes. SetUp opens a native window, hangs a ProbeContainer on it
 * and publishes that container through Root(), where the window's handler Dispatch looks it up.
 * The tests then simulate input or an invalidation, let xvt_test::Settle process it, and read the
 * result. Commands sent by a child view end up in root->commands.
 */
#include <QColor>
#include <QImage>
#include <Qt>

#include "Fixture.h"
#include "framework/core/CRadioGroup.h"
#include "framework/views/FilledPanel.h"
#include "framework/core/CNAV.h"
#include "framework/core/CNativeView.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

CSubview*& Root()
{
    static CSubview* root = nullptr;
    return root;
}

// Events that arrive while Root() is null, as during creation of the window in SetUp, are dropped.
long Dispatch(WINDOW w, EVENT* ev)
{
    if (Root())
        CSwitchBoard::DispatchViewEvent(Root(), w, ev);
    return 0;
}

struct DispatchTest : FrameworkTest {
    WINDOW win = NULL_WIN;
    ProbeContainer* root = nullptr;
    CNAV* nav = nullptr;
    void SetUp() override
    {
        FrameworkTest::SetUp();
        Journal().clear();
        xvt_test::EnsureApp();
        // RCT lists top, left, bottom, right, whereas CRect takes left, top, right, bottom; both
        // describe an area 300 wide and 200 high.
        RCT r{0, 0, 200, 300};
        win = xvt_win_create(W_DOC, &r, "dispatch", 0, NULL_WIN, 0, EM_ALL, Dispatch, 0);
        ASSERT_NE(win, NULL_WIN);
        root = new ProbeContainer(nullptr, CRect(0, 0, 300, 200), "root");
        root->SetOwnXVTWindow(win);
        Root() = root;
        xvt_test::Settle();
    }
    void TearDown() override
    {
        // Cleared first so that events raised while the views are being destroyed find no tree.
        // The navigator goes before the views it works on.
        Root() = nullptr;
        delete nav;
        delete root;
        xvt_test::Reset();
        FrameworkTest::TearDown();
    }
};

TEST_F(DispatchTest, ToolkitClicksBecomeCommands)
{
    auto* a = new ProbeView(root, CRect(10, 10, 60, 60), "a");
    new ProbeView(root, CRect(100, 10, 150, 60), "b");
    a->SetCommand(321);
    xvt_test::MouseDown(win, 20, 20);
    xvt_test::MouseUp(win, 120, 20);  // released over b: no command
    xvt_test::Settle();
    EXPECT_TRUE(root->commands.empty());
    xvt_test::MouseDown(win, 20, 20);
    xvt_test::MouseUp(win, 30, 30);
    xvt_test::Settle();
    EXPECT_EQ(root->commands, std::vector<long>{321});
}

TEST_F(DispatchTest, NativeButtonClickSendsItsCommand)
{
    auto* button = new NButton(root, CRect(10, 100, 90, 125), "OK");
    button->SetCommand(555);
    ASSERT_NE(button->GetOwnXVTWindow(), NULL_WIN);
    EXPECT_EQ(CNativeView::FromControl(button->GetOwnXVTWindow()), button);
    xvt_test::Click(button->GetOwnXVTWindow());
    xvt_test::Settle();
    EXPECT_EQ(root->commands, std::vector<long>{555});
}

TEST_F(DispatchTest, RadioGroupKeepsOneNativeButtonChecked)
{
    auto* group = new CRadioGroup(root, CPoint(10, 10), 1);
    NRadioButton* r[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = new NRadioButton(group, CRect(0, i * 25.0f, 100, i * 25.0f + 20), group, 0, "choice");
        r[i]->SetCommand(700 + i);
        ASSERT_NE(r[i]->GetOwnXVTWindow(), NULL_WIN);
    }
    // Selecting from code sends no command: the single 700 expected at the end comes from the
    // click on r[0].
    group->SelectById(r[2]->GetId());
    EXPECT_FALSE(xvt_ctl_is_checked(r[0]->GetOwnXVTWindow()));
    EXPECT_TRUE(xvt_ctl_is_checked(r[2]->GetOwnXVTWindow()));
    xvt_test::Click(r[0]->GetOwnXVTWindow());
    xvt_test::Settle();
    EXPECT_EQ(group->GetSelectedId(), r[0]->GetId());
    EXPECT_TRUE(xvt_ctl_is_checked(r[0]->GetOwnXVTWindow()));
    EXPECT_FALSE(xvt_ctl_is_checked(r[2]->GetOwnXVTWindow()));
    EXPECT_EQ(root->commands, std::vector<long>{700});
}

TEST_F(DispatchTest, UpdateEventsDrawThroughTheViews)
{
    auto* panel = new FilledPanel(root, CRect(20, 20, 80, 80));
    CEnvironment e;
    e.SetBackgroundColor(0x00FF00);
    panel->SetEnvironment(e, 0);
    RCT all{0, 0, 200, 300};
    xvt_dwin_invalidate_rect(win, &all);
    xvt_test::Settle();
    // The mask drops the alpha byte of the QRgb; (50, 50) lies inside the panel's square from 20
    // to 80.
    EXPECT_EQ(xvt_test::BackingImage(win).pixel(50, 50) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_FALSE(CSwitchBoard::IsInUpdate());
}

TEST_F(DispatchTest, TabMovesTheFocusThroughTheNavigator)
{
    auto* first = new NButton(root, CRect(10, 10, 90, 30), "first");
    auto* second = new NButton(root, CRect(10, 40, 90, 60), "second");
    // Constructing the navigator registers it as the window's key handler and gives the first
    // button the focus.
    nav = new WindowKeyNavigator(root);
    EXPECT_EQ(lib_->GetWindowHandlerRegistry()->Find(win), nav);
    EXPECT_EQ(CSubview::GetDeepestKeyFocus(root), first);
    EVENT ev{};
    ev.type = E_CHAR;
    ev.v.chr.ch = 9;
    CSwitchBoard::DispatchViewEvent(root, win, &ev);
    if (xvt_scr_get_focus_vobj() || xvt_scr_get_focus_topwin()) {
        EXPECT_EQ(CSubview::GetDeepestKeyFocus(root), second);
    } else {
        // Without a toolkit focus the navigator is asked directly.
        EXPECT_TRUE(nav->DoKey(KeyEvent(9u, 0, 0)));
        EXPECT_EQ(CSubview::GetDeepestKeyFocus(root), second);
    }
}

}  // namespace
