// The text-option and album-item groups in a real window's keyboard navigation: the window's entry
// for their enclosure carries the members' navigator, and the arrow keys move among the members.
#include <Qt>

#include "framework/views/AppFixture.h"
#include "framework/core/CNAV.h"
#include "ui/ExclusiveGroups.h"

namespace {

template <class Group>
struct Option : ToggleView {
    using ToggleView::ToggleView;
    ExclusiveGroup* CreateGroup() override { return new Group; }
    void DrawOn(const CRect&) override {}
    void DrawOff(const CRect&) override {}
    void StateChanged() override {}
};

using ExclusiveGroupsTest = AppTest;

template <class Group>
void CheckArrowKeys(CApplication* app)
{
    auto* doc = new TestDoc(app, "d");
    auto* w = new TestWin(doc, "w");
    w->Show();
    auto* box = new CSubview(w, CRect(10, 10, 190, 60));
    ToggleView* c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = new Option<Group>(box, CRect(10 + 50.0 * i, 10, 50 + 50.0 * i, 30));
    SubviewBase::InitializeSubviews(box);
    ExclusiveGroup* group = c[0]->GetGroup();
    ASSERT_NE(group->GetNavigatorGroup(), nullptr);

    NavEntry* link = group->FindEnclosureEntry(c[0]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetGroup(), group->GetNavigatorGroup());

    group->MemberClicked(c[0], 0, 0, 0);
    xvt_test::Key(w->GetXVTWindow(), Qt::Key_Right);
    xvt_test::Pump(5);
    EXPECT_TRUE(c[1]->IsOn());
    EXPECT_FALSE(c[0]->IsOn());
    xvt_test::Key(w->GetXVTWindow(), Qt::Key_Left);
    xvt_test::Pump(5);
    EXPECT_TRUE(c[0]->IsOn());
    EXPECT_FALSE(c[1]->IsOn());
}

TEST_F(ExclusiveGroupsTest, TextOptionArrowKeysMoveAmongTheMembers)
{
    CheckArrowKeys<TTextOptionGroup>(app_);
}

TEST_F(ExclusiveGroupsTest, AlbumItemArrowKeysMoveAmongTheMembers)
{
    CheckArrowKeys<TAlbumItemGroup>(app_);
}

}  // namespace
