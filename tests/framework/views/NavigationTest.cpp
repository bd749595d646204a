/*
 * Checks how navigators move the keyboard focus between native controls: in order with Tab, inside
 * radio groups with arrows, by mnemonic, and by position. The controls are created first, because
 * a navigator collects its entries when it is constructed or when AddSubviews is called. Keys then
 * go straight to DoKey, whose answer says whether the key was used, and Focused reads the result
 * from the view tree. No native window is needed here.
 */
#include "Fixture.h"
#include "framework/core/CRadioGroup.h"
#include "framework/core/CNAV.h"
#include "framework/core/CNativeView.h"
#include "power/CTdiValue.h"

namespace {

const KeyEvent kTab(9u, 0, 0);
const KeyEvent kBackTab(315u);
const KeyEvent kRight(303u);
const KeyEvent kHome(309u);
const KeyEvent kEnd(310u);

struct NavigationTest : FrameworkTest {
    CSubview* win = nullptr;
    void SetUp() override
    {
        FrameworkTest::SetUp();
        win = new CSubview(nullptr, CRect(0, 0, 400, 400));
    }
    void TearDown() override
    {
        // The navigator works on the views below win, so it is deleted before them.
        delete nav;
        delete win;
        FrameworkTest::TearDown();
    }
    NButton* Button(const char* title, float y)
    {
        return new NButton(win, CRect(10, y, 100, y + 20), title);
    }
    CView* Focused() const { return CSubview::GetDeepestKeyFocus(win); }
    CNAV* nav = nullptr;
};

TEST_F(NavigationTest, TabWrapsAndBackTabGoesToTheLast)
{
    auto* a = Button("a", 0);
    auto* b = Button("b", 30);
    auto* c = Button("c", 60);
    nav = new WindowKeyNavigator(win);
    EXPECT_EQ(nav->GetEntryCount(), 3);
    EXPECT_EQ(Focused(), a);
    EXPECT_TRUE(nav->DoKey(kTab));
    EXPECT_EQ(Focused(), b);
    EXPECT_TRUE(nav->DoKey(kTab));
    // The third Tab steps from c, the last entry, round to a; back Tab from there wraps the other
    // way to c.
    EXPECT_TRUE(nav->DoKey(kTab));
    EXPECT_EQ(Focused(), a);
    EXPECT_TRUE(nav->DoKey(kBackTab));
    EXPECT_EQ(Focused(), c);
    EXPECT_TRUE(c->IsActive());
    EXPECT_FALSE(a->IsActive());
    // A key without a binding or mnemonic answers false and leaves the focus alone.
    EXPECT_FALSE(nav->DoKey(KeyEvent(65u, 0, 0)));
}

TEST_F(NavigationTest, HiddenOrDisabledControlsAreSkipped)
{
    auto* a = Button("a", 0);
    auto* never = Button("never", 30);
    never->Hide();
    auto* b = Button("b", 60);
    auto* c = Button("c", 90);
    nav = new WindowKeyNavigator(win);
    EXPECT_EQ(nav->GetEntryCount(), 3);  // hidden when built: never takes part
    never->Show();
    b->Disable();
    // Being enabled is looked at when the key arrives: b is still one of the three entries, yet
    // Tab passes from a over b to c.
    nav->DoKey(kTab);
    EXPECT_EQ(Focused(), c);
    (void)a;
}

TEST_F(NavigationTest, WrapModeZeroStaysOnTheLast)
{
    Button("a", 0);
    auto* b = Button("b", 30);
    // Unlike WindowKeyNavigator, a plain CNAV starts with no bindings and no entries, so the test
    // supplies both.
    nav = new CNAV(win);
    nav->SetKeyBinding(kTab, NavDirection(0, 1));
    nav->SetWrapMode(0);
    nav->AddSubviews(win);
    nav->RefreshFocus();
    nav->DoKey(kTab);
    EXPECT_EQ(Focused(), b);
    // At the end the key still counts as used, although the focus does not move.
    EXPECT_TRUE(nav->DoKey(kTab));
    EXPECT_EQ(Focused(), b);
    EXPECT_TRUE(b->IsActive());
}

TEST_F(NavigationTest, BindingTheEmptyDirectionUnbinds)
{
    nav = new CNAV(win);
    nav->SetKeyBinding(kTab, NavDirection(0, 1));
    // Binding a key again replaces its direction instead of adding a second binding, so the count
    // stays at 1.
    nav->SetKeyBinding(kTab, NavDirection(180, 1));
    EXPECT_EQ(nav->GetBindingCount(), 1u);
    EXPECT_EQ(nav->FindKeyDirection(kTab), NavDirection(180, 1));
    nav->SetKeyBinding(kTab, NavDirection::Empty());
    EXPECT_EQ(nav->GetBindingCount(), 0u);
    // An unbound key looks up as the empty direction, the same value that removes a binding.
    EXPECT_EQ(nav->FindKeyDirection(kTab), NavDirection::Empty());
}

TEST_F(NavigationTest, DirectionsForChildrenAndBackwardSense)
{
    // ForChild turns an angle by half a circle and raises the second number from 1 to 2. The
    // meaning of the angle flips with it, so the sense is kept: (0, 1) is forward and becomes
    // (180, 2), also forward, while (180, 1) and its child (0, 2) are both backward. A direction
    // already at 2 stays as it is, and one at 0 gives the empty direction.
    struct Case {
        NavDirection d;
        bool backward;
        NavDirection child;
    } cases[] = {
        {NavDirection(0, 1), false, NavDirection(180, 2)},
        {NavDirection(180, 1), true, NavDirection(0, 2)},
        {NavDirection(90, 1), true, NavDirection(270, 2)},
        {NavDirection(270, 1), false, NavDirection(90, 2)},
        {NavDirection(180, 2), false, NavDirection(180, 2)},
        {NavDirection(0, 2), true, NavDirection(0, 2)},
        {NavDirection(0, 0), false, NavDirection()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.d.IsBackward(), c.backward);
        EXPECT_EQ(c.d.ForChild(), c.child);
    }
    // Angles are brought into the range from 0 to 359: -90 becomes 270, and 720 is two full turns.
    EXPECT_EQ(NavDirection(-90, 1).angle, 270);
    EXPECT_EQ(NavDirection(720, 1).angle, 0);
}

TEST_F(NavigationTest, MnemonicOfALabelGoesToTheNextControlAndActs)
{
    Button("a", 0);
    // The tilde marks N as the mnemonic. A label is not an entry itself, so the count below is 2
    // and the key goes to the control after it.
    new NText(win, CRect(10, 30, 100, 50), "~Name");
    auto* edit = new NEditControl(win, CRect(10, 60, 100, 80), "");
    edit->SetCommand(900);
    struct Cmd : CSubview {
        using CSubview::CSubview;
    };
    nav = new WindowKeyNavigator(win);
    EXPECT_EQ(nav->GetEntryCount(), 2);
    KeyEvent n(static_cast<unsigned>('n'), 0, 0, 1, 0);  // Alt+n
    EXPECT_TRUE(nav->DoKey(n));
    EXPECT_EQ(Focused(), edit);
    // The edit field is empty, so 32767, the largest short, is not a text position but a selection
    // reaching to the end whatever the length.
    EXPECT_EQ(edit->GetSelectionEnd(), 32767);
    EXPECT_FALSE(nav->DoKey(KeyEvent(static_cast<unsigned>('n'), 0, 0)));  // without Alt: not a mnemonic
}

struct RadioSetup : NavigationTest {
    CRadioGroup* group = nullptr;
    NRadioButton* r[3] = {};
    NButton* before = nullptr;
    NButton* after = nullptr;
    // Call this before constructing the navigator. Button frames are relative to the group: r[1]
    // covers 20 to 38 there, and the titles are r0, r1 and r2.
    void Build()
    {
        before = Button("before", 0);
        group = new CRadioGroup(win, CPoint(10, 40), 1);
        for (int i = 0; i < 3; ++i)
            r[i] = new NRadioButton(group, CRect(0, i * 20.0f, 80, i * 20.0f + 18), group, 0,
                                    CString(std::string("r") + char('0' + i)));
        after = Button("after", 200);
    }
};

TEST_F(RadioSetup, TabEntersAGroupOnItsCheckedButtonAndLeavesIt)
{
    Build();
    group->SelectById(r[1]->GetId());
    nav = new WindowKeyNavigator(win);
    // The whole group counts as one entry between the two push buttons.
    EXPECT_EQ(nav->GetEntryCount(), 3);
    EXPECT_EQ(Focused(), before);
    nav->DoKey(kTab);
    EXPECT_EQ(Focused(), r[1]);
    nav->DoKey(kTab);
    EXPECT_EQ(Focused(), after);
    nav->DoKey(kBackTab);
    EXPECT_EQ(Focused(), r[1]);
}

TEST_F(RadioSetup, EnteringWithoutACheckedButtonChecksTheFirstThatCan)
{
    Build();
    // With r[0] disabled and nothing checked, entering the group falls to r[1], and focusing it
    // also checks it.
    r[0]->Disable();
    nav = new WindowKeyNavigator(win);
    nav->DoKey(kTab);
    EXPECT_EQ(Focused(), r[1]);
    EXPECT_EQ(group->GetSelectedId(), r[1]->GetId());
}

TEST_F(RadioSetup, ArrowsWrapInsideTheGroupAndCheck)
{
    Build();
    group->SelectById(r[2]->GetId());
    nav = new WindowKeyNavigator(win);
    nav->DoKey(kTab);
    EXPECT_EQ(Focused(), r[2]);
    // Right from the last button wraps to the first, and the selection moves along with the focus.
    nav->DoKey(kRight);
    EXPECT_EQ(Focused(), r[0]);
    EXPECT_EQ(group->GetSelectedId(), r[0]->GetId());
    nav->DoKey(kEnd);
    EXPECT_EQ(Focused(), r[2]);
    nav->DoKey(kHome);
    EXPECT_EQ(Focused(), r[0]);
}

TEST_F(RadioSetup, SelectionNotifiesAndFollowsValues)
{
    Build();
    r[2]->SetTitle("r0");  // two buttons with one title: the later one is checked
    CTdiController c;
    struct Hear : CNotifier {
        std::vector<std::string> texts;
        void DoNotify(long, long, CObjectRWC* d) override
        {
            // Notifications that carry something other than a text value are passed over.
            if (auto* v = PwrCast<CTdiValue>(d))
                texts.push_back(v->GetText().str());
        }
    } hear;
    c.AddDependent(&hear);
    group->SetController(&c);
    CTdiStringValue v("r0", nullptr);
    // The group compares the incoming text with the button titles, and both r[0] and r[2] match
    // it.
    group->DoNotify(0, 20002, &v);
    EXPECT_EQ(group->GetSelectedId(), r[2]->GetId());
    EXPECT_EQ(hear.texts.size(), 2u);
    // Removing the checked button leaves the group without a selection, reported as -1; an unknown
    // title does not change that.
    group->RemoveButton(r[2]->GetId());
    EXPECT_EQ(group->GetSelectedId(), -1);
    group->SelectByTitle("nothing");
    EXPECT_EQ(group->GetSelectedId(), -1);
    // A click selects and sends the button's command.
    r[1]->SetCommand(4242);
    r[1]->Press(0, 0, 0, 0);
    EXPECT_EQ(group->GetSelectedId(), r[1]->GetId());
    // The controller is a local of this test, while the group lives until TearDown, so the link is
    // cut here.
    group->SetController(nullptr);
}

TEST_F(RadioSetup, ArrangeAndFatalErrors)
{
    Build();
    group->Arrange(4);
    // The buttons span 80 by 58, the last one ending at 40 + 18. A margin of 4 on each side adds 8
    // both ways, and the first button moves to (4, 4).
    EXPECT_EQ(group->GetFrame(), CRect(10, 40, 10 + 80 + 8, 40 + 58 + 8));
    EXPECT_EQ(r[0]->GetFrame(), CRect(4, 4, 84, 22));
    // EXPECT_DEATH runs its statement in a child process, so the fixture's views survive, and
    // matches the message as a regular expression.
    EXPECT_DEATH(new NRadioButton(win, CRect(), group, 0, "x"), "#6550, File:XVTCustom/NRadioButton, Line:443");
    EXPECT_DEATH(NRADNAV(nullptr), "#6980, File:XVTCustom/NRADNAV, Line:33");
    CNAV n(nullptr);
    EXPECT_DEATH(n.InsertEntry(0, nullptr), "#6970, File:XVTPatch/CNAV, Line:220");
}

TEST_F(NavigationTest, SpatialNavigatorPicksTheNearestAhead)
{
    auto* left = new NButton(win, CRect(0, 0, 10, 10), "l");
    auto* right = new NButton(win, CRect(100, 5, 110, 15), "r");
    auto* near = new NButton(win, CRect(50, 40, 60, 50), "n");
    auto* below = new NButton(win, CRect(0, 100, 10, 110), "b");
    auto* sn = new SpatialNavigator(win);
    nav = sn;
    sn->SetKeyBinding(kRight, NavDirection(0, 1));
    sn->SetKeyBinding(KeyEvent(302u), NavDirection(270, 1));
    sn->SetKeyBinding(kTab, NavDirection(0, 1));
    sn->AddSubviews(win);
    sn->FocusEntry(sn->FindEntryForView(left));
    // From the centre of left at (5, 5), near is about 64 away and right about 100, so near wins
    // although it lies further off the line.
    EXPECT_TRUE(sn->DoKey(kRight));
    EXPECT_EQ(Focused(), near);
    EXPECT_TRUE(sn->DoKey(kRight));
    EXPECT_EQ(Focused(), right);
    EXPECT_FALSE(sn->DoKey(kRight));  // nothing further right
    // Tab has the same direction as the right arrow, yet answers true where the arrow answered
    // false.
    EXPECT_TRUE(sn->DoKey(kTab));     // Tab keeps the focus where it is
    EXPECT_EQ(Focused(), right);
    (void)below;
}

}  // namespace
