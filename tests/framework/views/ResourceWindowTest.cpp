/*
 * Checks windows, menus and controls built from textual resource definitions. SetUp parses
 * kEveryItem into the resources registry; a CWindow constructed with an id fetches its definition,
 * registers it with the resource manager if needed, and has the kind 2 factory make the controls.
 * The registry and the manager are separate stores: parsing a definition does not yet put it into
 * the manager. The tests compare the finished windows with the numbers in the text, then cover
 * modal runs, the factory on its own, and the fatal errors.
 */
#include <map>
#include <string>

#include "AppFixture.h"
#include "Resources.h"
#include "framework/core/CMenuBar.h"
#include "framework/views/CModal.h"
#include "framework/core/CRadioGroup.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/core/CResourceMgr.h"
#include "framework/core/CNativeView.h"
#include "power/CResourceMenu.h"
#include "framework/core/CResourceWindow.h"
#include "framework/core/CTextEdits.h"
#include "framework/core/NativeControlFactory.h"

namespace {

// One control of every item type; items 2-4 are one radio run, item 15 starts a second one.
const char* const kEveryItem =
    "window 7000 1 10 20 330 260 0x3 230 Every control \\\\ all\n"
    "  item 12 1 10 10 90 34 0 OK\n"
    "  item 13 2 10 40 90 60 0 First\n"
    "  item 13 3 10 60 90 80 0 Second\n"
    "  item 13 4 10 80 90 100 0 Third\n"
    "  item 14 5 10 110 120 130 0x4 Check\n"
    "  item 15 6 0 220 300 236 0\n"
    "  item 16 7 300 0 316 220 0\n"
    "  item 17 8 100 10 200 30 0 edit\n"
    "  item 18 9 100 40 200 60 0 Label\n"
    "  item 19 10 100 70 200 120 0\n"
    "  item 20 11 210 10 290 30 0\n"
    "  item 21 12 210 40 290 60 0 pick\n"
    "  item 22 13 5 5 295 170 8192 Group\n"
    "  item 23 14 210 70 290 160 0x6 some text\n"
    "  item 13 15 130 140 200 160 0 Lone\n"
    "  item 24 16 120 170 152 202 0\n"
    "end\n"
    "window 7001 9 0 0 200 100 0x3 230 Modal\n"
    "  item 12 1 10 10 90 34 0 Close\n"
    "end\n"
    "window 7002 1 0 0 200 100 0x12 0 Hidden\n"
    "end\n";

class ResourceWindowTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        std::vector<std::string> errors;
        // On failure the first parser message is shown, if there is one.
        ASSERT_TRUE(resources::RegisterWindows(kEveryItem, &errors)) << (errors.empty() ? "" : errors[0]);
    }
    void TearDown() override
    {
        // The application and its windows go first, and the definitions they were built from are
        // dropped afterwards.
        AppTest::TearDown();
        resources::ResetWindows();
    }
    static CResourceMgr* Mgr() { return CGlobalClassLib::Get()->GetResourceMgr(); }
    static NativeControlFactory* Kind2() { return CGlobalClassLib::Get()->GetFactoryMgr()->Get<NativeControlFactory>(2); }
};

// The buffer starts zeroed, so it reads as an empty title if nothing is written to it.
std::string NativeTitle(WINDOW w)
{
    char buf[256] = {};
    xvt_vobj_get_title(w, buf, sizeof buf);
    return buf;
}

TEST_F(ResourceWindowTest, WindowTakesItsDefinitionAndOneControlPerItem)
{
    auto* doc = new TestDoc(app_, "d");
    // The third argument decides whether the controls are made: 1 makes them, 0 leaves the window
    // empty.
    auto* w = new CWindow(doc, 7000, 1, NULL_WIN);
    EXPECT_EQ(w->GetWindowType(), W_DOC);
    EXPECT_EQ(w->GetAttributes(), 0x3);
    EXPECT_EQ(w->IsCloseable(), 1);
    EXPECT_EQ(w->IsSizable(), 1);
    EXPECT_EQ(w->GetMenuBarId(), 230);
    ASSERT_NE(w->GetMenuBar(), nullptr);
    // The four backslashes in the C++ literal are two in the definition text, which the parser
    // reads as one.
    EXPECT_EQ(w->GetTitle(), CString("Every control \\ all"));
    EXPECT_EQ(NativeTitle(w->GetOwnXVTWindow()), "Every control \\ all");
    // The definition places the window at 10, 20 to 330, 260; the frame keeps the size, 320 by
    // 240, and starts at the origin.
    EXPECT_EQ(w->GetFrame(), CRect(0, 0, 320, 240));
    EXPECT_EQ(w->GetFirstWord(), 0);
    EXPECT_EQ(w->GetSecondWord(), 7000);
    EXPECT_TRUE(w->IsVisible());

    // Subviews in item order: a class per item type, the item's id as command, its frame and text.
    struct Want {
        const ClassInfo* cls;
        long command;
        CRect frame;
        const char* title;
    };
    // There are 14 rows for 16 items, as items 2 to 4 share one group. That group takes the id of
    // its first item as command and the union of the three frames, 10, 40 to 90, 100. The scroll
    // text's words do not appear as its title.
    const Want want[] = {
        {NButton::ClassDescriptor(), 1, CRect(10, 10, 90, 34), "OK"},
        {CRadioGroup::ClassDescriptor(), 2, CRect(10, 40, 90, 100), ""},
        {NCheckBox::ClassDescriptor(), 5, CRect(10, 110, 120, 130), "Check"},
        {NScrollBar::ClassDescriptor(), 6, CRect(0, 220, 300, 236), ""},
        {NScrollBar::ClassDescriptor(), 7, CRect(300, 0, 316, 220), ""},
        {NEditControl::ClassDescriptor(), 8, CRect(100, 10, 200, 30), "edit"},
        {NText::ClassDescriptor(), 9, CRect(100, 40, 200, 60), "Label"},
        {NListBox::ClassDescriptor(), 10, CRect(100, 70, 200, 120), ""},
        {NListButton::ClassDescriptor(), 11, CRect(210, 10, 290, 30), ""},
        {NListEdit::ClassDescriptor(), 12, CRect(210, 40, 290, 60), "pick"},
        {NGroupBox::ClassDescriptor(), 13, CRect(5, 5, 295, 170), "Group"},
        {NScrollText::ClassDescriptor(), 14, CRect(210, 70, 290, 160), ""},
        {CRadioGroup::ClassDescriptor(), 15, CRect(130, 140, 200, 160), ""},
        {NIcon::ClassDescriptor(), 16, CRect(120, 170, 152, 202), ""},
    };
    // Asserted before the loop, which indexes the subviews by position in the table.
    ASSERT_EQ(w->SubviewCount(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        CView* v = w->SubviewAt(i);
        EXPECT_EQ(v->GetClassInfo(), want[i].cls) << i;
        EXPECT_EQ(v->GetCommand(), want[i].command) << i;
        EXPECT_EQ(v->GetFrame(), want[i].frame) << i;
        EXPECT_EQ(v->GetTitle(), CString(want[i].title)) << i;
        // The cast gives null for views that are not native controls, and those are not asked for
        // a native window.
        if (auto* n = PwrCast<CNativeView>(v)) {
            EXPECT_NE(n->GetOwnXVTWindow(), NULL_WIN) << i;
        }
    }
    // Subview positions count from 0 and follow the table above: 3 is the 300 by 16 bar, with
    // orientation 1, and 4 the 16 by 220 bar, with orientation 0.
    EXPECT_EQ(PwrCast<NScrollBar>(w->SubviewAt(3))->GetOrientation(), 1);
    EXPECT_EQ(PwrCast<NScrollBar>(w->SubviewAt(4))->GetOrientation(), 0);
    // The check box has flags 0x4 in its definition and comes up checked.
    EXPECT_TRUE(PwrCast<NCheckBox>(w->SubviewAt(2))->IsChecked());
    auto* edit = PwrCast<NScrollText>(w->SubviewAt(11));
    // Flags 0x6 on this item give a vertical bar but no horizontal one.
    EXPECT_EQ(edit->HasHBar(), 0);
    EXPECT_EQ(edit->HasVBar(), 1);

    // The run of three radio items is one group of three buttons, each local to the group.
    auto* group = PwrCast<CRadioGroup>(w->SubviewAt(1));
    ASSERT_EQ(group->SubviewCount(), 3u);
    EXPECT_EQ(group->GetMargin(), 0);
    EXPECT_EQ(group->GetOptionWord(), 0);
    // No button of a new group is checked, which reads as -1.
    EXPECT_EQ(group->GetSelectedId(), -1);
    const char* titles[] = {"First", "Second", "Third"};
    for (std::size_t i = 0; i < 3; ++i) {
        NRadioButton* b = group->ButtonAt(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetTitle(), CString(titles[i]));
        EXPECT_EQ(b->GetCommand(), static_cast<long>(2 + i));
        // Item frames are given relative to the window but are moved into the group: the second
        // item, 10, 60 to 90, 80, becomes 0, 20 to 80, 40.
        EXPECT_EQ(b->GetFrame(), CRect(0, 20.0f * i, 80, 20.0f * i + 20));
        EXPECT_EQ(b->GetGroup(), group);
    }
    EXPECT_EQ(PwrCast<CRadioGroup>(w->SubviewAt(12))->SubviewCount(), 1u);
    EXPECT_TRUE(w->Close());
    delete doc;
}

TEST_F(ResourceWindowTest, ResourceIsRegisteredOnceAndControlsAreOptional)
{
    auto* doc = new TestDoc(app_, "d");
    const std::size_t before = Mgr()->GetResources().size();
    auto* first = new CWindow(doc, 7000, 0, NULL_WIN);
    ASSERT_NE(Mgr()->FindById(7000), nullptr);
    EXPECT_TRUE(PwrIsKindOf<CResourceWindow>(Mgr()->FindById(7000)));
    auto* second = new CWindow(doc, 7000, 1, NULL_WIN);
    // Two windows of one id add a single resource; the second window finds what the first
    // registered.
    EXPECT_EQ(Mgr()->GetResources().size(), before + 1);
    EXPECT_EQ(first->SubviewCount(), 0u);
    EXPECT_EQ(second->SubviewCount(), 14u);

    // A menu resource of the same id does not stand in for the window resource.
    resources::RegisterWindows("window 230 1 0 0 50 40 0 0 Same id as a menu\nend\n");
    Mgr()->AddResource(new CResourceMenu(230));
    auto* third = new CWindow(doc, 230, 1, NULL_WIN);
    EXPECT_EQ(third->GetTitle(), CString("Same id as a menu"));
    EXPECT_NE(CResourceItems::FindWindowResource(230), nullptr);
    delete doc;
}

TEST_F(ResourceWindowTest, ModalTypeAndInvisibleAttributeRules)
{
    auto* doc = new TestDoc(app_, "d");
    struct Case {
        long id;
        long type, attributes, menuBarId;
        short closeable, sizable, visible;
    };
    // The modal definition says 0x3 and menu bar 230, but the window reports 0x8003, no menu bar
    // and no sizing. For 7002 the attributes stay 0x12: closeable, not sizable, and not shown
    // after creation.
    const Case cases[] = {
        {7001, W_MODAL, 0x8003, 0, 1, 0, 1},
        {7002, W_DOC, 0x12, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        auto* w = new CWindow(doc, c.id, 1, NULL_WIN);
        EXPECT_EQ(w->GetWindowType(), c.type) << c.id;
        EXPECT_EQ(w->GetAttributes(), c.attributes) << c.id;
        EXPECT_EQ(w->GetMenuBarId(), c.menuBarId) << c.id;
        EXPECT_EQ(w->GetMenuBar(), nullptr) << c.id;
        EXPECT_EQ(w->IsCloseable(), c.closeable) << c.id;
        EXPECT_EQ(w->IsSizable(), c.sizable) << c.id;
        EXPECT_EQ(w->IsVisible(), c.visible) << c.id;
        EXPECT_TRUE(w->Close());
    }
    delete doc;
}

// A child window from a resource is in its native parent's child list.
TEST_F(ResourceWindowTest, NativeParentMakesAChildWindow)
{
    auto* doc = new TestDoc(app_, "d");
    auto* parent = new TestWin(doc, "parent");
    // The parent is passed as a native window, from which the framework finds the CWindow it
    // belongs to.
    auto* child = new CWindow(doc, 7002, 0, parent->GetOwnXVTWindow());
    EXPECT_EQ(child->GetParentWindow(), parent);
    ASSERT_NE(parent->GetChildWindows(), nullptr);
    EXPECT_EQ(parent->GetChildWindows()->entries(), 1u);
    delete doc;
}

// A modal window from a resource that closes itself from a timer.
struct ResourceModal : CModal {
    using CModal::CModal;
    void DoTimer(long id) override
    {
        // The timer is stopped before the window it belongs to closes.
        xvt_timer_destroy(id);
        Close();
    }
};

TEST_F(ResourceWindowTest, ModalFromResourceRunsOnTheScreenUntilClosed)
{
    // Switched off beforehand so that the check below can tell whether constructing the modal
    // window leaves the attribute as it was.
    xvt_vobj_set_attr(NULL_WIN, ATTR_CREATE_HOOK_ON, 0);
    auto* doc = new TestDoc(app_, "d");
    auto* other = new TestWin(doc, "other");
    auto* m = new ResourceModal(doc, 7000, 1);
    // The native parent is the screen, so the framework reports no parent window, even though the
    // document has another window open.
    EXPECT_EQ(xvt_vobj_get_parent(m->GetOwnXVTWindow()),
              static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)));
    EXPECT_EQ(m->GetParentWindow(), nullptr);
    EXPECT_EQ(m->SubviewCount(), 14u);
    EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_CREATE_HOOK_ON), 0);
    // Set up before ProcessModal, which blocks until the window closes; this timer is what ends
    // the run.
    xvt_timer_create(m->GetOwnXVTWindow(), 5);
    m->ProcessModal();
    EXPECT_EQ(Desktop()->GetModalStack().entries(), 0u);
    EXPECT_TRUE(other->IsEnabled());
    // Only the other window remains, since m closed itself during the run and must not be used any
    // more.
    EXPECT_EQ(doc->HasWindows(), 1);
    delete doc;
}

TEST_F(ResourceWindowTest, NativeControlFactoryIsKindTwo)
{
    NativeControlFactory* f = Kind2();
    ASSERT_NE(f, nullptr);
    // Asking for the factory after f gives null, so f is the only one installed for kind 2.
    EXPECT_EQ(CGlobalClassLib::Get()->GetFactoryMgr()->GetNextFactory(2, f), nullptr);
    EXPECT_EQ(f->MakeResourceWindow(7999), nullptr);
    EXPECT_EQ(f->MakeResourceMenu(7999), nullptr);
    CResourceWindow* r = f->MakeResourceWindow(7000);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetResourceId(), 7000);
    // The definition keeps the raw items, so radio buttons count singly here: 16 items against 14
    // subviews.
    EXPECT_EQ(r->GetDefinition().items.size(), 16u);
    // Resources made by calling the factory directly belong to the caller until handed to the
    // manager, as happens further down.
    delete r;
    CResourceMenu* menu = f->MakeResourceMenu(230);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetResourceId(), 230);
    delete menu;
    // Controls need the resource registered and the item present.
    auto* doc = new TestDoc(app_, "d");
    auto* w = new CWindow(doc, 7002, 0, NULL_WIN);
    // Null because 7000 has only been parsed so far; the resource made above was never added to
    // the manager.
    EXPECT_EQ(f->MakeButton(w, 7000, 1), nullptr);
    Mgr()->AddResource(f->MakeResourceWindow(7000));
    EXPECT_EQ(f->MakeButton(w, 7000, 99), nullptr);
    NButton* b = f->MakeButton(w, 7000, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetEnclosure(), w);
    delete doc;
}

// A factory that cannot make push buttons.
struct NoButtons : NativeControlFactory {
    NButton* MakeButton(CSubview*, long, long) override { return nullptr; }
};

using ResourceWindowDeathTest = ResourceWindowTest;

TEST_F(ResourceWindowDeathTest, FatalErrors)
{
    // In this style the child process runs the test again from its start up to the death
    // statement, so the steps in between are repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* doc = new TestDoc(app_, "d");
    EXPECT_DEATH(new CWindow(nullptr, 7000, 1, NULL_WIN), "#2602, File:XVTCustom/CWindow");
    EXPECT_DEATH(new CModal(nullptr, 7000, 1), "#2602, File:XVTCustom/CWindow");
    // No window resource with the id: nothing to register.
    EXPECT_DEATH(new CWindow(doc, 7999, 1, NULL_WIN), "#2610, File:XVTCustom/CWindow");
    // An item type outside 12 to 24, from a definition the parser would refuse.
    resources::WindowResource bad = *resources::Window(7002);
    bad.id = 7100;
    bad.items.push_back({11, 1, 0, 0, 10, 10, 0, "?"});
    Mgr()->AddResource(new CResourceWindow(bad));
    EXPECT_DEATH(new CWindow(doc, 7100, 1, NULL_WIN), "#2611, File:XVTCustom/CWindow");
    // Without controls the same resource makes a window.
    auto* plain = new CWindow(doc, 7100, 0, NULL_WIN);
    EXPECT_EQ(plain->SubviewCount(), 0u);
    // The factory answers null.
    NoButtons noButtons;
    // Once installed, this factory is asked for the button, the only item of window 7001, and its
    // null answer gives the same error number as an unknown item type.
    CGlobalClassLib::Get()->GetFactoryMgr()->InstallFactory(2, static_cast<NativeControlFactory*>(&noButtons));
    EXPECT_DEATH(new CWindow(doc, 7001, 1, NULL_WIN), "#2611, File:XVTCustom/CWindow");
    // The factory is a local object, so it is taken out of the manager before it goes out of
    // scope.
    CGlobalClassLib::Get()->GetFactoryMgr()->RemoveFactory(2, static_cast<NativeControlFactory*>(&noButtons));
    delete doc;
}

}  // namespace
