// Picture buttons in item containers, pressed and dragged through a toolkit window: the strip's
// layout, its one-of-many choice, the commands a change of choice sends, and hot tracking.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/CImage.h"
#include "support/WidgetWindow.h"
#include "ui/HelpContext.h"
#include "ui/ItemContainerView.h"
#include "ui/PaletteImageButton.h"

namespace {

using widget_window::CommandRecorder;
using widget_window::Filled;

constexpr COLOR kWhite = 0x0BFFFFFF;
constexpr COLOR kGrey = 0x09808080;

struct Strip : ItemContainerView {
    std::vector<TPictureItem*> chosen;
    using ItemContainerView::ItemContainerView;
    void OnChoiceChanged(TPictureItem* choice) override { chosen.push_back(choice); }
};

struct ItemContainerTest : WidgetWindowTest {
    CommandRecorder* host = nullptr;  // the commands that leave the strip
    XVT_IMAGE normal = nullptr, disabled = nullptr, selected = nullptr;
    std::vector<std::unique_ptr<CImage>> lent;  // pictures handed to buttons stay ours
    CImage* Lend(XVT_IMAGE image) { return lent.emplace_back(new CImage(image)).get(); }
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        host = new CommandRecorder(root, CRect(0, 0, 300, 240));
        normal = Filled(20, 20, 0x00FF0000);
        disabled = Filled(20, 20, 0x00808080);
        selected = Filled(20, 20, 0x000000FF);
    }
    void TearDown() override
    {
        WidgetWindowTest::TearDown();
        xvt_image_destroy(normal);
        xvt_image_destroy(disabled);
        xvt_image_destroy(selected);
    }
    // A button with 20 x 20 pictures: red normal, grey disabled, blue selected.
    PaletteImageButton* Button(ItemContainerView* strip, long selectCommand = 20003, long deselectCommand = 20003)
    {
        auto* b = new PaletteImageButton(strip, CPoint(0, 0));
        b->SetUp(1, 2, 3, selectCommand, deselectCommand, 0, kWhite, kGrey, Lend(normal), Lend(disabled), Lend(selected));
        return b;
    }
    // A vertical strip at (10, 10) of three buttons with select commands 101.. and deselect 201..
    Strip* ThreeButtons(std::vector<PaletteImageButton*>& b)
    {
        auto* strip = new Strip(host, CRect(10, 10, 60, 100));
        for (int i = 0; i < 3; ++i)
            b.push_back(Button(strip, 101 + i, 201 + i));
        strip->Setup(0, 0, 1, 2.0f, 0x0AC0C0C0, kWhite, kGrey);
        return strip;
    }
    std::vector<long> Commands() const { return host->Numbers(); }
};

TEST_F(ItemContainerTest, VerticalStripFitsItsWidthAndStacksItems)
{
    std::vector<PaletteImageButton*> b;
    Strip* strip = ThreeButtons(b);
    EXPECT_EQ(strip->GetFrame(), CRect(10, 10, 34, 100));  // 24 wide, height kept
    EXPECT_EQ(b[0]->GetFrame(), CRect(2, 2, 22, 22));
    EXPECT_EQ(b[1]->GetFrame(), CRect(2, 22, 22, 42));
    EXPECT_EQ(b[2]->GetFrame(), CRect(2, 42, 22, 62));
    // Set-up makes the first item current without sending anything.
    EXPECT_EQ(strip->GetCurrentItem(), b[0]);
    EXPECT_TRUE(host->commands.empty());
    // A resize arranges again; a horizontal strip fitting both ways grows to its items.
    strip->Resize(CRect(10, 10, 90, 150));
    EXPECT_EQ(b[2]->GetFrame(), CRect(2, 42, 22, 62));
    auto* row = new Strip(host, CRect(100, 10, 101, 11));
    for (int i = 0; i < 2; ++i)
        Button(row);
    row->Setup(1, 0, 3, 1.0f, 0x0AC0C0C0, kWhite, kGrey);
    EXPECT_EQ(row->GetFrame(), CRect(100, 10, 142, 32));
}

TEST_F(ItemContainerTest, DockKindAndFitModeCancelEachOther)
{
    struct Case {
        long fitFirst, dock, fitAfter;
        long wantDock, wantFit;
    } cases[] = {
        {3, 1, -1, 1, 0},  // docking the width drops fitting both
        {3, 1, 3, 0, 3},   // fitting both again drops the dock
        {2, 1, -1, 1, 2},  // docking the width keeps a fitted height
        {2, 4, -1, 4, 0},  // docking the height drops a fitted height
        {1, 3, 2, 0, 2},   // fitting the height drops a height dock
        {0, 2, 1, 0, 1},   // fitting the width drops a width dock
        {0, 7, -1, 7, 0},  // another kind: no glue, kept
    };
    for (const Case& c : cases) {
        Strip strip(host, CRect(0, 0, 10, 10));
        strip.SetFitMode(c.fitFirst);
        strip.SetDockKind(c.dock);
        if (c.fitAfter >= 0)
            strip.SetFitMode(c.fitAfter);
        EXPECT_EQ(strip.GetDockKind(), c.wantDock) << c.fitFirst << " " << c.dock << " " << c.fitAfter;
        EXPECT_EQ(strip.GetFitMode(), c.wantFit) << c.fitFirst << " " << c.dock << " " << c.fitAfter;
    }
}

TEST_F(ItemContainerTest, PressAndReleaseOnAnotherButtonChangesTheChoiceOnce)
{
    std::vector<PaletteImageButton*> b;
    Strip* strip = ThreeButtons(b);
    // Window points: the strip's items at y 12..32, 32..52, 52..72, x 12..32.
    xvt_test::MouseDown(win, 20, 40);
    EXPECT_EQ(strip->GetCurrentItem(), b[1]);  // lit while pressed
    EXPECT_NE(strip->GetTrackItem()->GetTracker(), nullptr);
    xvt_test::MouseMove(win, 20, 60);
    EXPECT_EQ(strip->GetCurrentItem(), b[2]);
    EXPECT_TRUE(host->commands.empty());  // nothing while tracking
    xvt_test::MouseUp(win, 20, 60);
    xvt_test::Settle();
    EXPECT_EQ(strip->GetTrackItem()->GetTracker(), nullptr);
    EXPECT_EQ(Commands(), (std::vector<long>{201, 103}));
    EXPECT_EQ(host->commands[1].second, b[2]);
    EXPECT_EQ(strip->chosen, (std::vector<TPictureItem*>{b[0], b[2]}));  // set-up, then the press
    EXPECT_TRUE(b[2]->IsOn());
    EXPECT_FALSE(b[0]->IsOn());
    // The chosen button shows its selected picture, the others their normal one.
    Draw();
    EXPECT_EQ(At(20, 60), 0x0000FFu);
    EXPECT_EQ(At(20, 20), 0xFF0000u);
}

TEST_F(ItemContainerTest, ReleaseOutsideTheStripKeepsTheFormerChoice)
{
    std::vector<PaletteImageButton*> b;
    Strip* strip = ThreeButtons(b);
    xvt_test::MouseDown(win, 20, 20);
    xvt_test::MouseMove(win, 20, 40);
    xvt_test::MouseMove(win, 20, 60);
    EXPECT_EQ(strip->GetCurrentItem(), b[2]);
    xvt_test::MouseMove(win, 200, 200);
    EXPECT_EQ(strip->GetCurrentItem(), b[0]);  // leaving shows the choice of the press
    xvt_test::MouseUp(win, 200, 200);
    xvt_test::Settle();
    EXPECT_EQ(strip->GetCurrentItem(), b[0]);
    EXPECT_TRUE(host->commands.empty());
    EXPECT_EQ(strip->GetTrackItem()->GetTracker(), nullptr);
}

TEST_F(ItemContainerTest, SecondaryButtonStartsNothing)
{
    std::vector<PaletteImageButton*> b;
    Strip* strip = ThreeButtons(b);
    xvt_test::MouseDown(win, 20, 40, 1);
    xvt_test::MouseUp(win, 20, 40, 1);
    EXPECT_EQ(strip->GetTrackItem()->GetTracker(), nullptr);
    EXPECT_EQ(strip->GetCurrentItem(), b[0]);
}

TEST_F(ItemContainerTest, DisablingTheCurrentButtonMovesTheChoice)
{
    std::vector<PaletteImageButton*> b;
    Strip* strip = ThreeButtons(b);
    // Without refresh: the choice moves, nothing is sent until the next refresh.
    b[0]->DisableItem();
    EXPECT_EQ(strip->GetCurrentItem(), b[1]);
    EXPECT_TRUE(host->commands.empty());
    strip->RefreshChoice();
    EXPECT_EQ(Commands(), (std::vector<long>{201, 102}));
    // With refresh: sent at once.
    host->commands.clear();
    b[1]->DisableAndRefresh();
    EXPECT_EQ(strip->GetCurrentItem(), b[2]);
    EXPECT_EQ(Commands(), (std::vector<long>{202, 103}));
    // The disabled button shows its disabled picture; a disabled button cannot be switched on.
    Draw();
    EXPECT_EQ(At(20, 40), 0x808080u);
    b[1]->SetOn();
    EXPECT_FALSE(b[1]->IsOn());
    EXPECT_EQ(strip->GetCurrentItem(), b[2]);
    // No enabled item left: no current item. Enabling one makes it current.
    b[2]->DisableItem();
    EXPECT_EQ(strip->GetCurrentItem(), nullptr);
    EXPECT_EQ(strip->GetCurrentChoice(), nullptr);
    b[1]->EnableItem();
    EXPECT_EQ(strip->GetCurrentItem(), b[1]);
}

TEST_F(ItemContainerTest, NoCommandNumbersNeverLeaveTheStrip)
{
    auto* strip = new Strip(host, CRect(10, 10, 60, 100));
    auto* first = Button(strip);
    Button(strip);
    strip->Setup(0, 0, 1, 2.0f, 0x0AC0C0C0, kWhite, kGrey);
    EXPECT_EQ(first->GetSelectCommand(), 20003);
    Click(20, 40);
    EXPECT_EQ(strip->chosen.size(), 2u);  // set-up, then the click
    EXPECT_TRUE(host->commands.empty());
    strip->DoCommand(20002, nullptr);
    strip->DoCommand(555, nullptr);
    EXPECT_EQ(Commands(), std::vector<long>{555});
}

TEST_F(ItemContainerTest, PicturesFollowTheButtonsState)
{
    auto* strip = new Strip(host, CRect(10, 10, 60, 100));
    auto* a = Button(strip);
    auto* b = Button(strip);
    strip->Setup(0, 0, 1, 2.0f, 0x0AC0C0C0, kWhite, kGrey);
    XVT_IMAGE green = Filled(20, 20, 0x0000FF00);
    XVT_IMAGE yellow = Filled(20, 20, 0x00FFFF00);
    // A new selected picture on the button that is on shows at once.
    a->SetSelectedPicture(30, Lend(green));
    Draw();
    EXPECT_EQ(At(20, 20), 0x00FF00u);
    // A new normal picture on it waits until it is switched off.
    a->SetNormalPicture(31, Lend(yellow));
    Draw();
    EXPECT_EQ(At(20, 20), 0x00FF00u);
    b->SelectAndRefresh();
    Draw();
    EXPECT_EQ(At(20, 20), 0xFFFF00u);
    EXPECT_EQ(At(20, 40), 0x0000FFu);
    EXPECT_FALSE(a->OwnsPicture(PaletteImageButton::kNormal));
    xvt_image_destroy(green);
    xvt_image_destroy(yellow);
}

TEST_F(ItemContainerTest, ButtonsDeleteOnlyThePicturesTheyLoaded)
{
    auto* strip = new Strip(host, CRect(10, 10, 60, 100));
    auto* own = new PaletteImageButton(strip, CPoint(0, 0));
    EXPECT_EQ(own->GetNormalId(), 10000);
    EXPECT_EQ(own->GetDisabledId(), 10001);
    EXPECT_EQ(own->GetSelectedId(), 10002);
    own->SetUp(10003, 10003, 10003, 20003, 20003, 0, kWhite, kGrey, nullptr, nullptr, nullptr);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(own->OwnsPicture(slot)) << slot;
    EXPECT_EQ(own->GetFrame().Width(), 24);  // picture 10003
    // Given pictures stay the caller's: they outlive the button (the sanitizer checks both ways).
    CImage n(normal), d(disabled), s(selected);
    auto* lent = new PaletteImageButton(strip, CPoint(0, 0));
    lent->SetUp(1, 2, 3, 20003, 20003, 0, kWhite, kGrey, &n, &d, &s);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_FALSE(lent->OwnsPicture(slot)) << slot;
    delete lent;
    delete own;
    EXPECT_TRUE(strip->GetItems().empty());
    EXPECT_EQ(n.GetWidth(), 20);
}

// A pop-out item: a button whose strip opens while it is hot.
struct PopOutButton : PaletteImageButton {
    NestedTrackItem* popOut = nullptr;
    using PaletteImageButton::PaletteImageButton;
    TrackItem* PopOutView() override { return popOut; }
};

TEST_F(ItemContainerTest, HotTrackingOpensAndClosesAPopOut)
{
    auto* strip = new Strip(host, CRect(10, 10, 60, 100));
    auto* opener = new PopOutButton(strip, CPoint(0, 0));
    opener->SetUp(1, 2, 3, 20003, 20003, 0, kWhite, kGrey, Lend(normal), Lend(disabled), Lend(selected));
    auto* plain = Button(strip);
    strip->Setup(0, 0, 1, 2.0f, 0x0AC0C0C0, kWhite, kGrey);
    // The pop-out panel to the right of the strip, hidden until hot.
    auto* panel = new CSubview(host, CRect(100, 10, 160, 40));
    panel->Hide();
    NestedTrackItem popOut;
    popOut.SetView(panel);
    popOut.SetParent(strip->GetTrackItem());
    opener->popOut = &popOut;

    // Press and release on the opener without moving: the panel stays open (state 2).
    xvt_test::MouseDown(win, 20, 20);
    ItemTracker* tracker = strip->GetTrackItem()->GetTracker();
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->GetState(), 0);
    EXPECT_TRUE(panel->IsVisible());
    xvt_test::MouseUp(win, 20, 20);
    EXPECT_EQ(tracker->GetState(), 2);
    EXPECT_TRUE(panel->IsVisible());
    // Moving over the plain button closes the panel; a secondary press changes nothing.
    xvt_test::MouseMove(win, 20, 40);
    EXPECT_FALSE(panel->IsVisible());
    EXPECT_EQ(strip->GetCurrentItem(), plain);
    xvt_test::MouseDown(win, 250, 200, 1);
    EXPECT_EQ(tracker->GetState(), 2);
    // A click outside every item ends the tracking and releases the pointer.
    xvt_test::MouseDown(win, 250, 200);
    EXPECT_EQ(strip->GetTrackItem()->GetTracker(), nullptr);
    EXPECT_EQ(PointerDragHandler::CurrentFor(root), nullptr);
    xvt_test::MouseUp(win, 250, 200);
    opener->popOut = nullptr;
}

// While a pop-out is open, the hint under the pointer comes from the item there, also when the
// pop-out lies outside the strip; an item without help in its views shows its enclosing item's.
TEST_F(ItemContainerTest, HelpWhileTrackingComesFromTheItemUnderThePointer)
{
    struct NoFileHelp : HelpManagerBase {
        std::string GetHelpFile() override { return {}; }
        void OpenHelpFile(const std::string&, long, long) override {}
    } help;
    auto* strip = new Strip(host, CRect(10, 10, 60, 100));
    auto* opener = new PopOutButton(strip, CPoint(0, 0));
    opener->SetUp(1, 2, 3, 20003, 20003, 0, kWhite, kGrey, Lend(normal), Lend(disabled), Lend(selected));
    strip->Setup(0, 0, 1, 2.0f, 0x0AC0C0C0, kWhite, kGrey);
    auto* panel = new CSubview(host, CRect(100, 10, 160, 40));
    auto* inPanel = new CView(panel, CRect(5, 5, 25, 25));
    auto* bare = new CView(panel, CRect(30, 5, 50, 25));
    panel->Hide();
    NestedTrackItem popOut;
    popOut.SetView(panel);
    popOut.SetParent(strip->GetTrackItem());
    opener->popOut = &popOut;
    help.SetHelpContext(strip, XHelpContext::FromTexts(19001, 0, 501));
    help.SetHelpContext(inPanel, XHelpContext::FromTexts(19002, 0, 502));
    (void)bare;

    xvt_test::MouseDown(win, 20, 20);
    xvt_test::MouseUp(win, 20, 20);
    ItemTracker* tracker = strip->GetTrackItem()->GetTracker();
    ASSERT_NE(tracker, nullptr);
    ASSERT_TRUE(panel->IsVisible());
    struct Case {
        CPoint at;
        long first, third;
    } cases[] = {
        {CPoint(110, 20), 19002, 502},  // the pop-out's own view
        {CPoint(140, 20), 19001, 501},  // a bare view of the pop-out: the enclosing item's, the strip's
        {CPoint(20, 20), 19001, 501},   // the strip
        {CPoint(250, 200), 0, 0},       // outside every item
    };
    for (const Case& c : cases) {
        CPoint p = c.at;
        EXPECT_EQ(tracker->GetFirstHelpEntry(p, 0, 0, 0), c.first) << c.at.x << "," << c.at.y;
        EXPECT_EQ(tracker->GetThirdHelpEntry(p, 0, 0, 0), c.third) << c.at.x << "," << c.at.y;
    }
    // With help on the pop-out's panel, its bare view shows the panel's.
    help.SetHelpContext(panel, XHelpContext::FromTexts(19003, 0, 503));
    CPoint p(141, 21);
    EXPECT_EQ(tracker->GetFirstHelpEntry(p, 0, 0, 0), 19003);
    xvt_test::MouseDown(win, 250, 200);
    xvt_test::MouseUp(win, 250, 200);
    opener->popOut = nullptr;
}

TEST_F(ItemContainerTest, NestedHotItemsMakeTheirWholeChainHot)
{
    CSubview* views[4];
    for (int i = 0; i < 4; ++i) {
        views[i] = new CSubview(host, CRect(10.0 * i, 150, 10.0 * i + 8, 158));
        views[i]->Hide();
    }
    TrackItem top;
    NestedTrackItem a, a1, b;
    a.SetView(views[0]);
    a1.SetView(views[1]);
    b.SetView(views[2]);
    a.SetParent(&top);
    a1.SetParent(&a);
    b.SetParent(&top);
    // Making the deep item hot makes its parent hot too.
    a1.SetHotChild(nullptr);
    a.SetHotChild(&a1);
    EXPECT_EQ(top.GetHotChild(), &a);
    EXPECT_TRUE(views[0]->IsVisible());
    EXPECT_TRUE(views[1]->IsVisible());
    // Another branch collapses the old one from its deepest level.
    top.SetHotChild(&b);
    EXPECT_EQ(a.GetHotChild(), nullptr);
    EXPECT_FALSE(views[0]->IsVisible());
    EXPECT_FALSE(views[1]->IsVisible());
    EXPECT_TRUE(views[2]->IsVisible());
    top.SetHotChild(nullptr);
    EXPECT_FALSE(views[2]->IsVisible());
}

}  // namespace
