// A group of toggle views in a real window's keyboard navigation: the arrow keys move among the
// members and turn them on; a press moves the navigation along without pressing twice.
#include <Qt>

#include "framework/views/AppFixture.h"
#include "framework/core/CNAV.h"
#include "ui/ToggleView.h"
#include "framework/views/ViewCompanion.h"

namespace {

struct ArrowGroup : ExclusiveGroup {
    CNAV* CreateNavigatorGroup() override { return new ArrowKeyNavigator(nullptr); }
    // A navigation link without a target: keys go on to the members' navigator.
    ViewCompanion* CreateEnclosureEntry(ToggleView*) override { return new ViewCompanion(static_cast<CNAV*>(nullptr)); }
};

struct Chip : ToggleView {
    int clicks = 0;
    using ToggleView::ToggleView;
    ExclusiveGroup* CreateGroup() override { return new ArrowGroup; }
    void Clicked(short button, short shift, short control) override
    {
        ++clicks;
        ToggleView::Clicked(button, shift, control);
    }
    void DrawOn(const CRect&) override {}
    void DrawOff(const CRect&) override {}
    void StateChanged() override {}
};

using ToggleNavigationTest = AppTest;

TEST_F(ToggleNavigationTest, ArrowKeysMoveAmongTheMembers)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    w->Show();
    auto* box = new CSubview(w, CRect(10, 10, 190, 60));
    Chip* c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = new Chip(box, CRect(10 + 50.0 * i, 10, 50 + 50.0 * i, 30));
    SubviewBase::InitializeSubviews(box);
    ExclusiveGroup* group = c[0]->GetGroup();
    ASSERT_NE(group->GetNavigatorGroup(), nullptr);
    EXPECT_EQ(group->GetNavigatorGroup()->GetEntryCount(), 3);
    CNAV* keys = w->GetKeyHandler();
    ASSERT_NE(keys, nullptr);
    NavEntry* link = group->FindEnclosureEntry(c[0]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetGroup(), group->GetNavigatorGroup());

    // Turning a member on makes its entry current without clicking it again.
    group->MemberClicked(c[0], 0, 0, 0);
    EXPECT_EQ(c[0]->clicks, 0);
    ASSERT_NE(group->GetNavigatorGroup()->GetCurrent(), nullptr);
    EXPECT_EQ(group->GetNavigatorGroup()->GetCurrent()->GetTarget(), c[0]);

    // Activating the next entry is a primary press on its member.
    NavEntry* second = nullptr;
    for (NavEntry* e : group->GetNavigatorGroup()->GetEntries())
        if (e->GetTarget() == c[1])
            second = e;
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsNavigable());
    second->Activate();
    EXPECT_EQ(c[1]->clicks, 1);
    EXPECT_TRUE(c[1]->IsOn());
    EXPECT_FALSE(c[0]->IsOn());
    EXPECT_TRUE(second->IsOn());

    // Through the window: the right arrow goes on to the third member, the left one back.
    xvt_test::Key(w->GetXVTWindow(), Qt::Key_Right);
    xvt_test::Settle();
    EXPECT_TRUE(c[2]->IsOn());
    EXPECT_FALSE(c[1]->IsOn());
    xvt_test::Key(w->GetXVTWindow(), Qt::Key_Left);
    xvt_test::Settle();
    EXPECT_TRUE(c[1]->IsOn());
    EXPECT_FALSE(c[2]->IsOn());

    // Members leave the navigator with the group.
    delete c[2];
    EXPECT_EQ(group->GetNavigatorGroup()->GetEntryCount(), 2);
    // The window's navigator goes first when the window closes; the members leave after it.
    w->Close();
}

}  // namespace
