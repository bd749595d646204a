// A group of toggle views in a real window's keyboard navigation: each member has an entry whose
// activation presses it; a press moves the navigation along without pressing twice.
#include "XVTCustom/AppFixture.h"
#include "XVTPatch/CNAV.h"
#include "ui/ToggleView.h"
#include "ui/ViewCompanion.h"

namespace {

struct ArrowGroup : ExclusiveGroup {
    CNAV* CreateNavigatorGroup() override { return new ArrowKeyNavigator(nullptr); }
    ViewCompanion* CreateEnclosureEntry(ToggleView* member) override
    {
        return new ViewCompanion(static_cast<CView*>(member->GetEnclosure()));
    }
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

TEST_F(ToggleNavigationTest, MembersAreEntriesOfTheEnclosuresNavigator)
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
    EXPECT_NE(keys->FindEntryForView(box), nullptr);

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

    // Members leave the navigator with the group.
    delete c[2];
    EXPECT_EQ(group->GetNavigatorGroup()->GetEntryCount(), 2);
    // The window's navigator goes first when the window closes; the members leave after it.
    w->Close();
}

}  // namespace
