// The text-option, album-item and album-tab groups in a real window's keyboard navigation: the
// window's entry for their enclosure carries the members' navigator, the arrow keys move among the
// members of the group last pressed, and the focus frame follows the member the keys are on.
#include <Qt>

#include <string>

#include "framework/views/AppFixture.h"
#include "framework/core/CNAV.h"
#include "ui/ExclusiveGroups.h"
#include "xvt/xvt_native.h"

namespace {

// Stands in for the real views in a group test: the factory passed in decides which kind of group
// the member belongs to, and the drawing hooks are empty because the tests read only the on state
// and the focus frame.
struct Option : ToggleView {
    Option(CSubview* enclosure, const CRect& frame, ExclusiveGroup* (*make)())
        : ToggleView(enclosure, frame), make_(make)
    {
    }
    ExclusiveGroup* CreateGroup() override { return make_(); }
    void DrawOn(const CRect&) override {}
    void DrawOff(const CRect&) override {}
    void StateChanged() override {}

private:
    ExclusiveGroup* (*make_)();
};

// A function template, so that each group class yields a plain function of the type Option stores:
// Make<TAlbumTabGroup> can be passed as it stands.
template <class Group>
ExclusiveGroup* Make()
{
    return new Group;
}

// One enclosure and up to three members in it. Slots past the count given to MakeRow stay null.
// Group() asks member 0 alone, so a row needs at least one member and relies on all of them
// sharing one group.
struct Row {
    CSubview* box = nullptr;
    ToggleView* member[3] = {};
    ExclusiveGroup* Group() const { return member[0]->GetGroup(); }
    std::string On() const
    {
        std::string on;
        // An empty slot counts as '0', so the text has three characters for a row of two as well:
        // its first tab on reads "100".
        for (ToggleView* m : member)
            on += m && m->IsOn() ? '1' : '0';
        return on;
    }
    // Gives the index of the member with the focus frame, or -1 when no slot matches. Use it on
    // rows with all three slots filled, where a null from FocusFrameMember matches no slot.
    int Framed() const
    {
        for (int i = 0; i < 3; ++i)
            if (FocusFrameMember(Group()) == member[i])
                return i;
        return -1;
    }
};

// The count may be at most 3, the size of Row's array. Members are 40 wide and 50 apart, so member
// 2 spans 110 to 150 in a box 180 wide. The subviews are initialized once, after the last member
// is in the box.
Row MakeRow(CWindow* w, float top, int count, ExclusiveGroup* (*make)())
{
    Row row;
    row.box = new CSubview(w, CRect(10, top, 190, top + 50));
    for (int i = 0; i < count; ++i)
        row.member[i] = new Option(row.box, CRect(10 + 50.0 * i, 10, 50 + 50.0 * i, 30), make);
    SubviewBase::InitializeSubviews(row.box);
    return row;
}

struct Press {
    int key;
    bool control;
};
const Press kRight{Qt::Key_Right, false}, kLeft{Qt::Key_Left, false}, kUp{Qt::Key_Up, false},
    kDown{Qt::Key_Down, false}, kCtrlRight{Qt::Key_Right, true}, kCtrlLeft{Qt::Key_Left, true};

void Type(CWindow* w, Press p)
{
    // The modifier as the key's handler reads it.
    xvt_native_set_key(VK_CONTROL, p.control);
    xvt_test::Key(w->GetXVTWindow(), p.key, "", false, p.control);
    xvt_test::Settle();
    // Cleared only after Settle has let the key be handled; earlier, the handler could miss
    // Control, and without it a Control press would carry over into the next key.
    xvt_native_clear_input();
}

struct ExclusiveGroupsTest : AppTest {
    // The caller closes the window, then settles.
    TestWin* NewWindow()
    {
        auto* doc = new TestDoc(app_, "d");
        auto* w = new TestWin(doc, "w");
        w->Show();
        return w;
    }
};

TEST_F(ExclusiveGroupsTest, TheArrowKeysWalkTheMembersAndTheFocusFrameFollows)
{
    struct Step {
        Press key;
        const char* on;
        int framed;
    };
    struct Case {
        const char* name;
        ExclusiveGroup* (*make)();
        // The steps build on each other, starting from "100" after the press on member 0. Both
        // ends wrap: in the text options, right from member 2 gives "100" and left from there
        // gives "001" again. In the album items, "010" with Control and right becomes "011", then
        // wraps to "111", and the plain right that follows leaves "010".
        std::vector<Step> steps;
    } cases[] = {
        {"text options",
         Make<TTextOptionGroup>,
         {{kRight, "010", 1}, {kDown, "001", 2}, {kRight, "100", 0}, {kLeft, "001", 2}, {kUp, "010", 1},
          {kCtrlLeft, "100", 0}, {kCtrlRight, "010", 1}}},
        // Control adds the member moved to; a plain key selects it alone.
        {"album items",
         Make<TAlbumItemGroup>,
         {{kRight, "010", 1}, {kDown, "001", 2}, {kLeft, "010", 1}, {kCtrlRight, "011", 2}, {kCtrlRight, "111", 0},
          {kRight, "010", 1}, {kUp, "100", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWin* w = NewWindow();
        const Row row = MakeRow(w, 10, 3, c.make);
        ASSERT_NE(row.Group()->GetNavigatorGroup(), nullptr);
        NavEntry* link = row.Group()->FindEnclosureEntry(row.member[0]);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->GetGroup(), row.Group()->GetNavigatorGroup());
        EXPECT_EQ(link->GetTarget(), nullptr) << "the link must let the keys through to the members";

        // Before the first press no member has the frame; MemberClicked then puts both the
        // selection and the frame on member 0.
        EXPECT_EQ(row.Framed(), -1);
        row.Group()->MemberClicked(row.member[0], 0, 0, 0);
        EXPECT_EQ(row.On(), "100");
        EXPECT_EQ(row.Framed(), 0);
        // Collects the route so far, as a failure at one step depends on the keys before it.
        std::string keys = "pressed 0";
        for (const Step& s : c.steps) {
            keys += std::string(", ") + (s.key.control ? "ctrl+" : "") + std::to_string(s.key.key);
            Type(w, s.key);
            EXPECT_EQ(row.On(), s.on) << keys;
            EXPECT_EQ(row.Framed(), s.framed) << keys;
        }
        w->Close();
        xvt_test::Settle();
    }
}

// The keys go to the group last pressed, and the tabs take only left and right.
TEST_F(ExclusiveGroupsTest, TheKeysGoToTheGroupLastPressed)
{
    TestWin* w = NewWindow();
    // Only two tabs, so the third character of tabsOn is '0' throughout.
    const Row tabs = MakeRow(w, 10, 2, Make<TAlbumTabGroup>);
    const Row items = MakeRow(w, 70, 3, Make<TAlbumItemGroup>);
    tabs.Group()->MemberClicked(tabs.member[0], 0, 0, 0);
    items.Group()->MemberClicked(items.member[0], 0, 0, 0);
    // Both rows are checked after each key, so a key that reaches the wrong group shows up. With
    // pressed null the keys stay with the group pressed before: down and up leave the tabs at
    // "010", and left then gives "100" while the items keep "010".
    struct Step {
        const char* what;
        const Row* pressed;  // pressed before the key, else none
        Press key;
        const char* tabsOn;
        const char* itemsOn;
    } steps[] = {
        {"items pressed, right", &items, kRight, "100", "010"},
        {"tabs pressed, right", &tabs, kRight, "010", "010"},
        {"then down", nullptr, kDown, "010", "010"},
        {"then up", nullptr, kUp, "010", "010"},
        {"then left", nullptr, kLeft, "100", "010"},
        {"items pressed, down", &items, kDown, "100", "001"},
    };
    for (const Step& s : steps) {
        if (s.pressed) {
            // Presses the member that is already on, so the press moves the keys to that group
            // without changing its selection. This needs a '1' in the row, which the two presses
            // at the start provide.
            ToggleView* on = s.pressed->member[s.pressed->On().find('1')];
            s.pressed->Group()->MemberClicked(on, 0, 0, 0);
        }
        Type(w, s.key);
        EXPECT_EQ(tabs.On(), s.tabsOn) << s.what;
        EXPECT_EQ(items.On(), s.itemsOn) << s.what;
    }
    w->Close();
    xvt_test::Settle();
}

// Members that joined out of the album's order (views made on scrolling back) are walked in the
// album's order once the group follows it.
TEST_F(ExclusiveGroupsTest, TheArrowKeysFollowTheAlbumsOrder)
{
    // Presents the row backwards: entry 0 is member 2 and entry 2 is member 0. The index must stay
    // below Count(), or the subtraction leaves the array.
    struct Reversed : AlbumEntryOrder {
        const Row* row = nullptr;
        std::size_t Count() const override { return 3; }
        ToggleView* EntryAt(std::size_t i) const override { return row->member[2 - i]; }
        void SelectEntry(ToggleView* entry, short on) override
        {
            // Only switches entries on; a call with on equal to 0 leaves the entry as it is.
            if (on)
                entry->TurnOn();
        }
    } album;
    TestWin* w = NewWindow();
    const Row items = MakeRow(w, 10, 3, Make<TAlbumItemGroup>);
    // Set before the group is given the album, since EntryAt reads through this pointer.
    album.row = &items;
    auto* group = dynamic_cast<TAlbumItemGroup*>(items.Group());
    ASSERT_NE(group, nullptr);
    group->SetAlbumEntries(&album);
    group->FollowAlbumOrder();
    group->MemberClicked(items.member[2], 0, 0, 0);
    // The walk runs over members 2, 1, 0. From member 2, right gives "010", then "100", then wraps
    // to "001", and left wraps back to "100". In the order of joining, the first right would have
    // wrapped to "100" at once, so that step already tells the two orders apart.
    const struct {
        Press key;
        const char* on;
    } steps[] = {{kRight, "010"}, {kRight, "100"}, {kRight, "001"}, {kLeft, "100"}};
    std::string keys = "pressed 2";
    for (const auto& s : steps) {
        keys += ", " + std::to_string(s.key.key);
        Type(w, s.key);
        EXPECT_EQ(items.On(), s.on) << keys;
    }
    // Detaches the local album first, so that closing the window cannot reach it through the
    // group.
    group->SetAlbumEntries(nullptr);
    w->Close();
    xvt_test::Settle();
}

}  // namespace
