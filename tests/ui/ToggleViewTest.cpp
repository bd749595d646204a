// Toggle views and their exclusive groups, pressed through a toolkit window: one member on at a
// time, the order of redrawing, multi-selection with Shift and Control, and group lifetimes.
#include <string>
#include <vector>

#include "rw/RWSlistCollectables.h"
#include "support/WidgetWindow.h"
#include "ui/ToggleView.h"

namespace {

std::vector<std::string>& Journal()
{
    static std::vector<std::string> j;
    return j;
}

// Draws blue when on, grey when off, and notes what it draws.
struct Tab : ToggleView {
    std::string name;
    bool multi;
    int changes = 0;
    Tab(CSubview* enclosure, const CRect& frame, std::string n, bool multiSelect = false)
        : ToggleView(enclosure, frame), name(std::move(n)), multi(multiSelect)
    {
    }
    ExclusiveGroup* CreateGroup() override
    {
        if (multi)
            return new MultiSelectGroup;
        return new ExclusiveGroup;
    }
    void Fill(COLOR c)
    {
        RCT r;
        CRectToRct(GetGlobalFrame(), &r);
        DRAW_CTOOLS t;
        xvt_dwin_get_draw_ctools(GetXVTWindow(), &t);
        t.pen.pat = PAT_HOLLOW;
        t.brush.pat = PAT_SOLID;
        t.brush.color = c;
        xvt_dwin_set_draw_ctools(GetXVTWindow(), &t);
        xvt_dwin_draw_rect(GetXVTWindow(), &r);
    }
    void DrawOn(const CRect&) override
    {
        Journal().push_back("on " + name);
        Fill(0x000000FF);
    }
    void DrawOff(const CRect&) override
    {
        Journal().push_back("off " + name);
        Fill(0x00808080);
    }
    void StateChanged() override { ++changes; }
};

struct ToggleViewTest : WidgetWindowTest {
    // Tabs 40 x 20 in a row at y 10 of an enclosure at (10, 10), joined in order.
    std::vector<Tab*> Row(CSubview* enclosure, int n, bool multi = false)
    {
        std::vector<Tab*> tabs;
        for (int i = 0; i < n; ++i)
            tabs.push_back(new Tab(enclosure, CRect(10 + 50.0 * i, 10, 50 + 50.0 * i, 30),
                                   std::string(1, char('P' + i)), multi));
        SubviewBase::InitializeSubviews(enclosure);
        return tabs;
    }
    std::string States(const std::vector<Tab*>& tabs) const
    {
        std::string s;
        for (Tab* t : tabs)
            s += t->IsOn() ? '1' : '0';
        return s;
    }
};

TEST_F(ToggleViewTest, PressTurnsOneMemberOnAndRedrawsTheOthersFirst)
{
    auto* box = new CSubview(root, CRect(10, 10, 290, 60));
    std::vector<Tab*> t = Row(box, 2);
    ASSERT_NE(t[0]->GetGroup(), nullptr);
    EXPECT_EQ(t[0]->GetGroup(), t[1]->GetGroup());
    EXPECT_EQ(States(t), "00");  // nobody selected yet
    Click(30, 30);                 // first tab (window 20..60, 20..40)
    EXPECT_EQ(States(t), "10");
    Journal().clear();
    Click(80, 30);  // second tab
    EXPECT_EQ(States(t), "01");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"off P", "on Q"}));
    EXPECT_EQ(At(80, 30), 0x0000FFu);
    EXPECT_EQ(At(30, 30), 0x808080u);
    // Pressing the member that is on changes nothing and draws nothing.
    Journal().clear();
    Click(80, 30);
    EXPECT_EQ(States(t), "01");
    EXPECT_EQ(t[1]->changes, 1);
    EXPECT_TRUE(Journal().empty());
    // Other buttons are ignored.
    xvt_test::MouseDown(win, 30, 30, 1);
    xvt_test::MouseUp(win, 30, 30, 1);
    EXPECT_EQ(States(t), "01");
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(t[0]->GetGroup()->CountOn(), 1);
}

TEST_F(ToggleViewTest, PressesInsideASubviewGoToTheToggle)
{
    auto* box = new CSubview(root, CRect(10, 10, 290, 60));
    std::vector<Tab*> t = Row(box, 2);
    new CSubview(t[1], CRect(5, 5, 30, 15));  // a label inside the second tab
    Click(80, 30);
    EXPECT_EQ(States(t), "01");
}

TEST_F(ToggleViewTest, EnclosuresHaveTheirOwnGroups)
{
    auto* upper = new CSubview(root, CRect(10, 10, 290, 60));
    auto* lower = new CSubview(root, CRect(10, 100, 290, 150));
    std::vector<Tab*> a = Row(upper, 2);
    std::vector<Tab*> b = Row(lower, 2);
    EXPECT_NE(a[0]->GetGroup(), b[0]->GetGroup());
    Click(30, 30);
    Click(80, 120);
    EXPECT_EQ(States(a), "10");
    EXPECT_EQ(States(b), "01");
    EXPECT_EQ(FindExclusiveGroup(upper), a[0]->GetGroup());
}

TEST_F(ToggleViewTest, TheLastMemberTakesItsGroupAlong)
{
    auto* box = new CSubview(root, CRect(10, 10, 290, 60));
    std::vector<Tab*> t = Row(box, 3);
    ExclusiveGroup* group = t[0]->GetGroup();
    EXPECT_EQ(group->GetCount(), 3);
    delete t[1];
    EXPECT_EQ(group->GetCount(), 2);
    EXPECT_EQ(group->MemberAt(1), t[2]);
    delete t[0];
    delete t[2];
    EXPECT_EQ(FindExclusiveGroup(box), nullptr);
    // A newcomer gets a fresh group.
    std::vector<Tab*> again = Row(box, 1);
    ASSERT_NE(again[0]->GetGroup(), nullptr);
    EXPECT_EQ(again[0]->GetGroup()->GetCount(), 1);
    // A view that never joined leaves nothing behind.
    delete new Tab(box, CRect(0, 0, 5, 5), "loner");
}

TEST_F(ToggleViewTest, MultiSelectRangesAndAdditions)
{
    auto* box = new CSubview(root, CRect(10, 10, 290, 60));
    std::vector<Tab*> t = Row(box, 4, true);  // P Q R S
    auto* group = dynamic_cast<MultiSelectGroup*>(t[0]->GetGroup());
    ASSERT_NE(group, nullptr);
    Click(30, 30);  // P on and current
    EXPECT_EQ(group->GetCurrent(), t[0]);
    // Shift-click on R: P..R on, S off, P stays the anchor.
    xvt_test::MouseDown(win, 130, 30, 0, true, false);
    xvt_test::MouseUp(win, 130, 30, 0, true, false);
    EXPECT_EQ(States(t), "1110");
    EXPECT_EQ(group->GetCurrent(), t[0]);
    // Control-click on Q: Q off, Q current.
    xvt_test::MouseDown(win, 80, 30, 0, false, true);
    xvt_test::MouseUp(win, 80, 30, 0, false, true);
    EXPECT_EQ(States(t), "1010");
    EXPECT_EQ(group->GetCurrent(), t[1]);
    // Shift with Control keeps the others: S..Q added to what is on.
    xvt_test::MouseDown(win, 180, 30, 0, true, true);
    xvt_test::MouseUp(win, 180, 30, 0, true, true);
    EXPECT_EQ(States(t), "1111");
    // A plain click selects one alone.
    Click(180, 30);
    EXPECT_EQ(States(t), "0001");
    EXPECT_EQ(group->GetCurrent(), t[3]);
}

TEST_F(ToggleViewTest, RangesAndCollections)
{
    auto* box = new CSubview(root, CRect(10, 10, 290, 60));
    std::vector<Tab*> t = Row(box, 4, true);
    auto* group = static_cast<MultiSelectGroup*>(t[0]->GetGroup());
    Tab stranger(root, CRect(0, 0, 1, 1), "x");
    struct Case {
        int a, b;  // indexes, -1 for a view of no group
        const char* want;
    } cases[] = {
        {1, 1, "0100"}, {2, 0, "1110"}, {1, 3, "0111"}, {-1, 2, "0011"}, {-1, -1, "0000"},
    };
    for (const Case& c : cases) {
        for (Tab* m : t)
            m->TurnOff();
        group->TurnOnRange(c.a < 0 ? &stranger : t[c.a], c.b < 0 ? &stranger : t[c.b]);
        EXPECT_EQ(States(t), c.want) << c.a << " " << c.b;
    }
    RWSlistCollectables some;
    some.insert(t[1]);
    some.insert(t[3]);
    group->SetOnMembers(some);
    EXPECT_EQ(States(t), "0101");
    group->ToggleMembersIn(some);
    EXPECT_EQ(States(t), "0000");
    group->TurnOnMembersIn(some);
    group->TurnOffMembersIn(RWSlistCollectables(t[3]));
    EXPECT_EQ(States(t), "0100");
    EXPECT_EQ(group->CountOn(), 1);
}

TEST_F(ToggleViewTest, ChangesWhileTheWindowIsHiddenAreNotDrawnLater)
{
    auto* box = new CSubview(root, CRect(10, 10, 290, 60));
    std::vector<Tab*> t = Row(box, 2);
    t[0]->TurnOn();
    EXPECT_TRUE(t[0]->IsChanged());
    root->Hide();
    Journal().clear();
    t[0]->RefreshIfChanged(CGlobalClassLib::GetNullRect(), nullptr);
    EXPECT_FALSE(t[0]->IsChanged());
    EXPECT_TRUE(Journal().empty());
    root->Show();
    t[0]->RefreshIfChanged(CGlobalClassLib::GetNullRect(), nullptr);
    EXPECT_TRUE(Journal().empty());
    // A change drawn by another view.
    t[1]->TurnOn();
    t[1]->RefreshIfChanged(CRect(60, 20, 100, 40), t[0]);
    EXPECT_EQ(Journal(), std::vector<std::string>{"on P"});
}

}  // namespace
