// The tool palette of a project window and the work area's pan and zoom modes, chosen and driven
// with the pointer.
#include <typeinfo>

#include "EditingFixture.h"
#include "projectwin/WindowButtons.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/CloningWindow.h"
#include "tools/edit/ModeHandlers.h"
#include "tools/edit/ObjectTools.h"
#include "tools/edit/RedEyeTool.h"
#include "tools/edit/ShadowWindow.h"
#include "framework/core/CNativeTextEdit.h"

using namespace edittest;

namespace {

// Counts its activations (a tool installed by a test in place of the palette's own).
struct CountingTool : TTool {
    CountingTool(XWorkArea* area, int* built, int* released, bool oneShot = false)
        : TTool(area, nullptr), built_(built), released_(released), oneShot_(oneShot)
    {
    }
    void BuildPanel() override { ++*built_; }
    void ReleasePanel() override { ++*released_; }
    short IsOneShot() override { return oneShot_ ? 1 : 0; }
    void KeyDown(const KeyEvent& key) override { lastKey = key.code; }
    int* built_;
    int* released_;
    bool oneShot_;
    int lastKey = 0;
};

class PaletteTest : public EditingTest {};

struct PressProbe : CSubview {
    using CSubview::CSubview;
    int presses = 0;
    void MouseDown(CPoint, short, short, short) override { ++presses; }
};

TEST_F(PaletteTest, ViewsAddedAfterTheWindowIsBuiltGetLeftButtonPresses)
{
    // The pop-out groups join the window after it is built; so does any later view.
    TVarnekWin* w = doc_->GetProjectWindow();
    auto* probe = new PressProbe(w, CRect(300, 200, 340, 240));
    probe->Show();
    ClickAt(QPoint(320, 220));
    EXPECT_EQ(probe->presses, 1);
    auto* inArea = new PressProbe(Area(), CRect(10, 10, 50, 50));
    inArea->Show();
    ClickAt(ViewAt(15, 15));
    EXPECT_EQ(inArea->presses, 1);
}

TEST_F(PaletteTest, BuiltWithEveryKindAndTheSelectionToolInstalled)
{
    ToolPalette* palette = Palette();
    int buttons = 0;
    for (int k = 0; k < ToolPalette::kKinds; ++k) {
        if (k == 18 || k == 31) {
            EXPECT_EQ(palette->Item(k), nullptr) << k;
            continue;
        }
        ASSERT_NE(palette->Item(k), nullptr) << k;
        EXPECT_EQ(palette->KindOf(palette->Item(k)), (k == 1 || k == 6 || k == 27 || k == 34 || k == 10 || k == 20)
                                                         ? palette->KindOf(palette->Item(k)->GetChoice())
                                                         : k)
            << k;
        ++buttons;
    }
    EXPECT_EQ(buttons, 38);
    EXPECT_EQ(palette->CurrentKind(), 0);
    EXPECT_NE(dynamic_cast<TSelectionTool*>(Area()->GetToolHandler()), nullptr);
    EXPECT_EQ(Positioning()->GetMode(), 11);
    // The palette and its buttons are where the pointer can reach them.
    EXPECT_GT(palette->Item(0)->GetFrame().Width(), 30);
    EXPECT_GT(palette->Item(26)->GetGlobalFrame().top, palette->Item(0)->GetGlobalFrame().top);
}

TEST_F(PaletteTest, ChoosingButtonsMakesTheirToolsAndChoosingAgainKeepsTheObject)
{
    // The position group needs a selection.
    EXPECT_FALSE(Palette()->Item(1)->IsEnabled());
    AddPhoto(RealRect(20, 20, 60, 50));
    ClickAt(At(40, 35));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    Palette()->UpdateButtons(true);
    EXPECT_TRUE(Palette()->Item(1)->IsEnabled());
    struct Case {
        int kind;
        const char* name;
        int handleMode;
    } cases[] = {{2, "TRotateTool", 9}, {3, "TSkewTool", 10}, {4, "TPerspectiveTool", 10}, {0, "TSelectionTool", 11}};
    for (const Case& c : cases) {
        Choose(c.kind);
        ToolHandlerInterface* tool = Area()->GetToolHandler();
        ASSERT_NE(tool, nullptr) << c.kind;
        EXPECT_NE(std::string(typeid(*tool).name()).find(c.name), std::string::npos) << c.kind;
        EXPECT_EQ(Palette()->CurrentKind(), c.kind);
        EXPECT_EQ(Positioning()->GetMode(), c.handleMode) << c.kind;
    }
    // Rotate twice: the second choice activates the same object again.
    Choose(2);
    ToolHandlerInterface* rotate = Area()->GetToolHandler();
    Choose(0);
    Choose(2);
    EXPECT_NE(Area()->GetToolHandler(), rotate);  // a new one after another tool
    rotate = Area()->GetToolHandler();
    Palette()->PaletteToolFactory(Palette()->Item(2));
    EXPECT_EQ(Area()->GetToolHandler(), rotate);
}

TEST_F(PaletteTest, PanAndZoomKeepTheToolAndFitEndsTheModeWithTheSameTool)
{
    // The tool outlives the test body (the window drops it at tear-down): its counters must too.
    static int built, released;
    built = released = 0;
    auto* tool = new CountingTool(Area(), &built, &released);
    Area()->SetToolMode(0, tool, 1);
    EXPECT_EQ(built, 1);
    Choose(5);  // pan
    EXPECT_EQ(Area()->GetModeType(), 3);
    EXPECT_NE(dynamic_cast<TPanModeHandler*>(Area()->GetModeHandler()), nullptr);
    EXPECT_EQ(released, 1);
    // A key still reaches the tool.
    xvt_test::Key(Win(), Qt::Key_A, "a");
    Settle();
    EXPECT_EQ(tool->lastKey, 'a');
    Choose(7);  // zoom in, twice: one handler
    ToolHandlerInterface* zoom = Area()->GetModeHandler();
    ASSERT_NE(dynamic_cast<TZoomModeHandler*>(zoom), nullptr);
    Area()->SetToolMode(1, nullptr, 0);
    EXPECT_EQ(Area()->GetModeHandler(), zoom);
    Choose(9);  // fit to window ends the mode
    EXPECT_EQ(Area()->GetModeType(), 0);
    EXPECT_EQ(Area()->GetModeHandler(), nullptr);
    EXPECT_EQ(Area()->GetToolHandler(), tool);
    EXPECT_EQ(built, 2);
}

TEST_F(PaletteTest, OneShotToolIsNotRunAgainWhenAModeOrFitEnds)
{
    // A one-shot tool does its work when activated; ending pan or choosing fit must not run it again.
    // The tool outlives the test body (the window drops it at tear-down): its counters must too.
    static int built, released;
    built = released = 0;
    Area()->SetToolMode(0, new CountingTool(Area(), &built, &released, true), 1);
    ASSERT_EQ(built, 1);
    Choose(9);
    Choose(5);
    Choose(9);
    Choose(7);
    Choose(0);
    EXPECT_EQ(built, 1);
    EXPECT_NE(dynamic_cast<TSelectionTool*>(Area()->GetToolHandler()), nullptr);
}

// After a tool that runs at once (its window closed with OK, or the colour correction), the
// Selection button looks chosen: the Selection tool and its control bar panel are then current,
// whichever tool came before.
TEST_F(PaletteTest, ToolsThatRunAtOnceLeaveTheSelectionToolAndItsPanel)
{
    AddPhoto(RealRect(30, 30, 120, 100));
    doc_->SelectAll();
    Settle();
    auto* bar = dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537);
    ASSERT_NE(bar, nullptr);
    Choose(0);
    const int32_t selectionPanel = bar->GetMode();
    struct Case {
        int kind;
        long ok;  // the window's OK; 0 for no window
    } cases[] = {{23, TShadowWin::kOk}, {CloningWindowTool::kKind, TCloningWin::kOk}, {24, 0}};
    for (const Case& c : cases) {
        Choose(21);
        ASSERT_NE(dynamic_cast<TRedEyeTool*>(Area()->GetToolHandler()), nullptr) << c.kind;
        ASSERT_NE(bar->GetMode(), selectionPanel);
        // The window runs modally: closed with its OK from inside its loop.
        bool ran = false;
        WhenModal<> inside([&](CWindow* w) {
            if (!dynamic_cast<TShadowWin*>(w) && !dynamic_cast<TCloningWin*>(w))
                return;
            ran = true;
            pwtest::ClickButton(w, c.ok);
        });
        Choose(c.kind);
        Settle();
        EXPECT_EQ(ran, c.ok != 0) << c.kind;
        EXPECT_TRUE(Palette()->Item(0)->IsOn()) << c.kind;
        EXPECT_NE(dynamic_cast<TSelectionTool*>(Area()->GetToolHandler()), nullptr) << c.kind;
        EXPECT_EQ(Palette()->CurrentKind(), 0) << c.kind;
        EXPECT_EQ(bar->GetMode(), selectionPanel) << c.kind;
        EXPECT_EQ(Positioning()->GetMode(), 11) << c.kind;
    }
}

// The palette's automatic colour correction records one correction of the selected photo at once.
TEST_F(PaletteTest, AutomaticCorrectionCorrectsTheSelectedPhotoAtOnce)
{
    AddPixelPhoto(RealRect(30, 30, 120, 100), 40, 30, [](int x, int y) { return uint32_t(60 + x) << 16 | uint32_t(40 + y) << 8 | 90; });
    Settle();
    const uint32_t before = doc_->GetUndoCount();
    doc_->SelectAll();
    Settle();
    Choose(24);
    Settle();
    ASSERT_EQ(doc_->GetUndoCount(), before + 1);
    RWCString name;
    doc_->GetUndoName(name);
    EXPECT_NE(std::string(name.data()).find("Automatic Color Correction"), std::string::npos) << name.data();
    EXPECT_NE(dynamic_cast<TSelectionTool*>(Area()->GetToolHandler()), nullptr);
}

// The Text tool's window stays open after the tool is chosen; the tool stays with it (through zoom
// too), and when the window closes (OK or Cancel) the Selection tool and its panel take its place.
TEST_F(PaletteTest, TextToolLeavesTheSelectionToolWhenItsWindowCloses)
{
    AddPhoto(RealRect(30, 30, 120, 100));
    doc_->SelectAll();
    Settle();
    auto* bar = dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537);
    ASSERT_NE(bar, nullptr);
    const int32_t selectionPanel = bar->GetMode();
    for (long button : {long(TextToolWin::kOk), long(TextToolWin::kCancel)}) {
        Choose(21);
        Choose(26);
        auto* text = dynamic_cast<TTextTool*>(Area()->GetToolHandler());
        ASSERT_NE(text, nullptr) << button;
        TextToolWin* w = text->GetTextWindow();
        ASSERT_NE(w, nullptr) << button;
        EXPECT_TRUE(Palette()->Item(0)->IsOn());
        w->GetField()->SetText(CString("Tessaly"));
        // Zooming meanwhile keeps the tool and its window.
        Choose(7);
        Choose(9);
        ASSERT_EQ(Area()->GetToolHandler(), text) << button;
        ASSERT_EQ(text->GetTextWindow(), w) << button;
        xvt_test::Click(dynamic_cast<CNativeView*>(w->GetPushButton(button))->GetControl());
        Settle();
        EXPECT_NE(dynamic_cast<TSelectionTool*>(Area()->GetToolHandler()), nullptr) << button;
        EXPECT_EQ(Palette()->CurrentKind(), 0) << button;
        EXPECT_TRUE(Palette()->Item(0)->IsOn()) << button;
        EXPECT_EQ(bar->GetMode(), selectionPanel) << button;
        EXPECT_EQ(Positioning()->GetMode(), 11) << button;
    }
    EXPECT_EQ(doc_->GetObjectList().size(), 2u);  // the photo and the text of OK
}

TEST_F(PaletteTest, PanDragMovesThePageWithThePointerAndAClickLeavesIt)
{
    Choose(5);
    EXPECT_EQ(Area()->CursorAt(CPoint(50, 50), 0, 0, 0), TPanModeHandler::kOpenHand);
    EXPECT_EQ(Area()->StatusTextAt(CPoint(50, 50), 0, 1, 1), 19074);
    const CPoint before = Area()->GetPageOrigin();
    ClickAt(ViewAt(100, 100));
    EXPECT_EQ(Area()->GetPageOrigin(), before);
    DragFromTo(ViewAt(100, 100), ViewAt(140, 120));
    const CPoint after = Area()->GetPageOrigin();
    EXPECT_FLOAT_EQ(after.x - before.x, 40);
    EXPECT_FLOAT_EQ(after.y - before.y, 20);
}

TEST_F(PaletteTest, ZoomClicksDoubleOrHalveAboutThePointAndControlSwaps)
{
    struct Case {
        int kind;
        bool control;
        float factor;
    } cases[] = {{7, false, 2.0f}, {7, true, 0.5f}, {8, false, 0.5f}, {8, true, 2.0f}};
    for (const Case& c : cases) {
        Choose(9);
        Choose(c.kind);
        const float z = Area()->GetZoom();
        const CPoint page = Area()->ViewToDocPoint(CPoint(200, 150));
        ClickAt(ViewAt(200, 150), false, c.control);
        EXPECT_NEAR(Area()->GetZoom(), z * c.factor, z * 1e-4) << c.kind << c.control;
        const CRect f = Area()->GetFrame();
        const CPoint shown = Area()->DocToViewPoint(page);
        EXPECT_NEAR(shown.x, f.Width() / 2, 1.0) << c.kind;
        EXPECT_NEAR(shown.y, f.Height() / 2, 1.0) << c.kind;
    }
    EXPECT_EQ(Area()->CursorAt(CPoint(5, 5), 0, 0, 1), TZoomModeHandler::kZoomInCursor);  // mode 2 with control
    EXPECT_EQ(Area()->StatusTextAt(CPoint(5, 5), 0, 0, 0), TZoomModeHandler::kZoomOutTip);
}

TEST_F(PaletteTest, ZoomBandKeepsTheWorkAreaProportions)
{
    Choose(7);
    auto* zoom = dynamic_cast<TZoomModeHandler*>(Area()->GetModeHandler());
    ASSERT_NE(zoom, nullptr);
    const CRect f = Area()->GetFrame();
    const float w = f.Width(), h = f.Height();
    Press(ViewAt(100, 100));
    Move(ViewAt(100 + 0.15 * w, 100 + 0.0333 * h));
    ASSERT_NE(zoom->GetTracker(), nullptr);
    RealRect band = zoom->GetTracker()->ViewBand();
    EXPECT_NEAR(band.Width() / band.Height(), w / h, 0.05);
    EXPECT_NEAR(band.Width(), 0.15 * w, 1.5);
    // Up and to the left stays up and to the left.
    Move(ViewAt(100 - 0.1 * w, 95));
    band = zoom->GetTracker()->ViewBand();
    EXPECT_LE(band.right, 100.5);
    EXPECT_LE(band.bottom, 100.5);
    // The band of a quarter of the area zooms by 4 with its centre in the middle.
    Move(ViewAt(100 + w / 4, 100 + h / 4));
    const float z = Area()->GetZoom();
    const CPoint centre = Area()->ViewToDocPoint(CPoint(100 + w / 8, 100 + h / 8));
    Release(ViewAt(100 + w / 4, 100 + h / 4));
    EXPECT_NEAR(Area()->GetZoom(), z * 4, z * 0.05);
    const CPoint shown = Area()->DocToViewPoint(centre);
    EXPECT_NEAR(shown.x, w / 2, 2);
    EXPECT_NEAR(shown.y, h / 2, 2);
}

TEST_F(PaletteTest, ModeHandlerDeletedDuringItsDragLeavesNothingBehind)
{
    // The pan and zoom drags end with their handler: a release after the mode changed reaches no
    // deleted owner.
    for (int mode : {3, 1}) {
        Choose(9);
        Choose(mode == 3 ? 5 : 7);
        Press(ViewAt(100, 100));
        Move(ViewAt(130, 120));
        Area()->SetToolMode(0, nullptr, 0);  // the mode ends while the button is held
        EXPECT_EQ(Area()->GetModeHandler(), nullptr);
        Move(ViewAt(150, 140));
        Release(ViewAt(150, 140));
        EXPECT_EQ(PointerDragHandler::CurrentFor(doc_->GetProjectWindow()), nullptr);
    }
}

}  // namespace

// The cutout and F/X frames keep their own pictures, and take only the selected look of the
// chosen button; the other frames show the chosen button.
TEST_F(PaletteTest, CutoutAndEffectFramesKeepTheirOwnPictures)
{
    AddPhoto(RealRect(20, 20, 60, 50));
    ClickAt(At(40, 35));
    Palette()->UpdateButtons(true);
    struct Case {
        int frame, kind;
        int32_t normal, disabled, selected;
    } cases[] = {{20, 22, 10163, 10164, 10155}, {20, 21, 10163, 10164, 10152}, {1, 3, 10016, 10017, 10018}};
    for (const Case& c : cases) {
        Choose(c.kind);
        Choose(0);
        auto* frame = Palette()->Item(c.frame);
        EXPECT_EQ(frame->GetNormalId(), c.normal) << c.kind;
        EXPECT_EQ(frame->GetDisabledId(), c.disabled) << c.kind;
        EXPECT_EQ(frame->GetSelectedId(), c.selected) << c.kind;
    }
    EXPECT_EQ(Palette()->Item(10)->GetNormalId(), 10160);
    EXPECT_EQ(Palette()->Item(10)->GetDisabledId(), 10161);
}

// A group that would open below the window's bottom opens moved up by the overflow, and is put
// back when it closes; one inside the window stays where it is.
TEST_F(PaletteTest, PopOutGroupsOverflowingTheWindowOpenMovedUp)
{
    AddPhoto(RealRect(20, 20, 60, 50));
    ClickAt(At(40, 35));
    Palette()->UpdateButtons(true);
    auto* fx = dynamic_cast<PictureFrameView*>(Palette()->Item(20));
    ItemContainerView* group = fx->GetGroup();
    auto* handler = dynamic_cast<PaletteGroupHandler*>(group->GetTrackItem());
    ASSERT_NE(handler, nullptr);
    RCT client{};
    xvt_vobj_get_client_rect(Win(), &client);
    const CRect place = group->GetFrame();
    const float bottom = group->GetGlobalFrame().bottom;
    for (float overflow : {0.0f, 12.0f}) {
        // The window's client area made just so high that the open group overflows by the amount.
        RCT outer{};
        xvt_vobj_get_outer_rect(Win(), &outer);
        RCT r{outer.top, outer.left, short(outer.top + int(std::floor(bottom - overflow))), short(outer.left + client.right)};
        xvt_vobj_move(Win(), &r);
        Settle();
        RCT now{};
        xvt_vobj_get_client_rect(Win(), &now);
        const float expected = bottom - float(now.bottom);
        if (overflow > 1)
            EXPECT_GT(expected, 10.0f);
        else
            EXPECT_LT(expected, 1.0f);
        Press(Centre(fx));
        ASSERT_TRUE(group->IsVisible());
        EXPECT_FLOAT_EQ(handler->GetShift(), std::max(0.0f, expected)) << overflow;
        EXPECT_LE(group->GetGlobalFrame().bottom, float(now.bottom) + 0.001f) << overflow;
        EXPECT_FLOAT_EQ(group->GetFrame().top, place.top - std::max(0.0f, expected)) << overflow;
        // Choosing in the moved group still reaches the tool.
        Move(Centre(Palette()->Item(22)));
        Release(Centre(Palette()->Item(22)));
        EXPECT_EQ(Palette()->CurrentKind(), 22) << overflow;
        EXPECT_FALSE(group->IsVisible());
        EXPECT_EQ(handler->GetShift(), 0.0f);
        EXPECT_EQ(group->GetFrame(), place) << overflow;
        Choose(0);
        RCT back{outer.top, outer.left, short(outer.top + client.bottom), short(outer.left + client.right)};
        xvt_vobj_move(Win(), &back);
        Settle();
    }
}
