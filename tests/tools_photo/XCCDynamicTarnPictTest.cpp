// The zoomable preview in a toolkit window: its cursor per mode, zooming by a click or a dragged
// rectangle within its limits, panning, cancelling, and the commands that let a second preview follow.
#include <memory>
#include <vector>

#include "support/WidgetWindow.h"
#include "tools/photo/XCCDynamicTarnPict.h"

namespace {

using widget_window::CommandRecorder;

// A 1000 x 800 pixel image of one grey, one pixel per unit.
struct GreySource : ZoomSource {
    int32_t PixelWidth() override { return 1000; }
    int32_t PixelHeight() override { return 800; }
    float ResolutionFactor() override { return 1; }
    void ReadRectangle(int32_t, int32_t, float, float, float, const IntRect& r, uint32_t* first,
                       int32_t stride) override
    {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                first[(y - r.top) * stride + (x - r.left)] = 0x808080;
    }
};

struct Modes : ZoomDragModeSource {
    uint8_t in = 0, out = 0, drag = 0;
    uint8_t IsModeOneOn() override { return in; }
    uint8_t IsModeTwoOn() override { return out; }
    uint8_t IsModeFourOn() override { return drag; }
};

struct XCCDynamicTarnPictTest : WidgetWindowTest {
    CommandRecorder* owner = nullptr;
    GreySource source;
    Modes modes;
    XCCDynamicTarnPict* preview = nullptr;
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        owner = new CommandRecorder(root, CRect(0, 0, 300, 240));
        // The preview at window (10, 10), 200 x 100.
        preview = new XCCDynamicTarnPict(owner, CRect(10, 10, 210, 110), &source, 0, PickedColorSet::Identity(),
                                         CombinMatrix(), &modes);
        preview->SetView(CPoint(100, 100), 1, 0);
        owner->commands.clear();
    }
    void Press(int x, int y, bool control = false)
    {
        xvt_test::MouseDown(win, x, y, 0, false, control);
        xvt_test::MouseUp(win, x, y, 0, false, control);
        xvt_test::Settle();
    }
};

TEST_F(XCCDynamicTarnPictTest, CursorFollowsTheMode)
{
    struct Case {
        uint8_t in, out, drag;
        bool control;
        short want;
    } cases[] = {
        {0, 0, 0, false, 0},     {0, 0, 1, false, 15000}, {1, 0, 1, false, 15000}, {1, 0, 0, false, 15002},
        {1, 0, 0, true, 15003},  {0, 1, 0, false, 15003}, {0, 1, 0, true, 15002},
    };
    for (const Case& c : cases) {
        modes.in = c.in;
        modes.out = c.out;
        modes.drag = c.drag;
        EXPECT_EQ(preview->CursorAt(CPoint(50, 50), c.control), c.want) << int(c.in) << int(c.out) << int(c.drag);
    }
    // Outside the view, or without a mode source, the view's own answer.
    EXPECT_EQ(preview->CursorAt(CPoint(250, 50), 0), 0);
    preview->SetPicture(&source, 0, PickedColorSet::Identity(), CombinMatrix(), nullptr);
    EXPECT_EQ(preview->CursorAt(CPoint(50, 50), 0), 0);
    const float zoom = preview->GetZoom();
    Press(60, 40);
    EXPECT_EQ(preview->GetZoom(), zoom);
    EXPECT_EQ(preview->GetTracker(), nullptr);
}

// A click zooms by 2 about its point: at view point (50, 30) of the 200 x 100 view from origin
// (100, 100), image point (150, 130) stays under the pointer and the origin goes to (125, 115); a
// click at the view's centre keeps the centre.
TEST_F(XCCDynamicTarnPictTest, AClickZoomsByTwoTowardThePoint)
{
    modes.in = 1;
    Press(60, 40);  // view point (50, 30)
    EXPECT_EQ(preview->GetZoom(), 2.0f);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(125, 115));
    EXPECT_EQ(xvt_win_get_cursor(win), 15002);
    EXPECT_EQ(owner->Numbers(), std::vector<long>{15000});
    EXPECT_EQ(owner->commands[0].second, preview);
    EXPECT_EQ(PointerDragHandler::CurrentFor(root), nullptr);  // the pointer is free again
    // The modifier swaps: back to 1, the centre moved by the offset over 1/2 at scale 2.
    Press(60, 40, true);
    EXPECT_EQ(preview->GetZoom(), 1.0f);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(25, 70));
    // At the view's centre (image point (125, 120)): the centre stays, the corner moves in.
    Press(110, 60);
    EXPECT_EQ(preview->GetZoom(), 2.0f);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(75, 95));
    Press(110, 60, true);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(25, 70));
    // Zoom-out mode with a 3-pixel wobble is still a click.
    modes.in = 0;
    modes.out = 1;
    xvt_test::MouseDown(win, 60, 40);
    xvt_test::MouseMove(win, 63, 42);
    xvt_test::MouseUp(win, 63, 42);
    EXPECT_FLOAT_EQ(preview->GetZoom(), 0.5f);
}

TEST_F(XCCDynamicTarnPictTest, ZoomStopsAtItsLimits)
{
    modes.in = 1;
    struct Case {
        float from, want;
    } cases[] = {{64, 64}, {48, 64}, {8, 16}};
    for (const Case& c : cases) {
        preview->SetView(CPoint(500, 400), c.from, 0);
        owner->commands.clear();
        Press(60, 40);
        EXPECT_EQ(preview->GetZoom(), c.want) << c.from;
        EXPECT_EQ(owner->commands.size(), c.from == c.want ? 0u : 1u) << c.from;
    }
    modes.in = 0;
    modes.out = 1;
    preview->SetView(CPoint(0, 0), 1.0f / 1024, 0);
    Press(60, 40);
    EXPECT_EQ(preview->GetZoom(), 1.0f / 1024);
}

TEST_F(XCCDynamicTarnPictTest, ADraggedRectangleFillsTheView)
{
    modes.in = 1;
    xvt_test::MouseDown(win, 30, 30);
    xvt_test::MouseMove(win, 80, 50);
    xvt_test::MouseMove(win, 130, 80);  // 100 wide: the 200-wide view zooms by 2
    xvt_test::MouseUp(win, 130, 80);
    EXPECT_EQ(preview->GetZoom(), 2.0f);
    // Zoom out by a rectangle: by its width over the view's.
    modes.in = 0;
    modes.out = 1;
    xvt_test::MouseDown(win, 30, 30);
    xvt_test::MouseMove(win, 80, 50);
    xvt_test::MouseUp(win, 80, 50);  // 50 wide: by a quarter
    EXPECT_EQ(preview->GetZoom(), 0.5f);
}

// The picture follows the pointer: a drag of (+10, +5) from origin (100, 100) shows the part from
// (90, 95); back at the press point the view is as it was.
TEST_F(XCCDynamicTarnPictTest, PanningMovesTheOriginByTheDragAndCancelRestores)
{
    modes.drag = 1;
    xvt_test::MouseDown(win, 60, 60);
    EXPECT_EQ(xvt_win_get_cursor(win), 15001);
    xvt_test::MouseMove(win, 70, 65);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(90, 95));
    xvt_test::MouseMove(win, 50, 50);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(110, 110));
    xvt_test::MouseMove(win, 60, 60);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(100, 100));
    xvt_test::MouseMove(win, 50, 50);
    xvt_test::MouseUp(win, 50, 50);
    EXPECT_EQ(owner->Numbers(), (std::vector<long>{15001, 15001, 15001, 15001, 15001}));
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(110, 110));
    // A pan cancelled puts the view back as it was at the press; the tracker's values change places.
    xvt_test::MouseDown(win, 60, 60);
    xvt_test::MouseMove(win, 90, 90);
    auto* pan = dynamic_cast<ViewPanTracker*>(preview->GetTracker());
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->SavedOrigin(), CPoint(110, 110));
    EXPECT_EQ(pan->CurrentOrigin(), CPoint(80, 80));
    pan->DoCancel(0, 0);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(110, 110));
    EXPECT_EQ(pan->SavedOrigin(), CPoint(80, 80));
    EXPECT_EQ(pan->CurrentOrigin(), CPoint(110, 110));
    xvt_test::MouseUp(win, 90, 90);
    // So does a zoom.
    modes.drag = 0;
    modes.in = 1;
    xvt_test::MouseDown(win, 30, 30);
    xvt_test::MouseMove(win, 130, 80);
    preview->GetTracker()->DoCancel(0, 0);
    EXPECT_EQ(preview->GetZoom(), 1.0f);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(110, 110));
    xvt_test::MouseUp(win, 130, 80);
}

// A preview whose zoom keeps the view's proportions.
struct ProportionalPreview : XCCDynamicTarnPict {
    using XCCDynamicTarnPict::XCCDynamicTarnPict;
    ViewZoomTracker* CreateZoomTracker(bool zoomIn) override
    {
        ShownPart shown{GetImageOrigin().x, GetImageOrigin().y, GetFrame().Width() / GetZoom(),
                        GetFrame().Height() / GetZoom(), GetZoom()};
        return new ViewZoomTracker(this, GetGlobalFrame(), 1, shown, zoomIn, true);
    }
};

// With the keep-proportions flag a cross marks the press, the rectangle takes the view's
// proportions and the zoom centres on the release point; the tracker keeps the part shown before.
TEST_F(XCCDynamicTarnPictTest, KeepingProportions)
{
    // The preview's own trackers do not keep proportions; this one takes its place.
    std::unique_ptr<ViewZoomTracker> own(preview->CreateZoomTracker(true));
    EXPECT_FALSE(own->KeepsProportions());
    own.reset();
    delete preview;
    preview = nullptr;
    auto* p = new ProportionalPreview(owner, CRect(10, 10, 210, 110), &source, 0, PickedColorSet::Identity(),
                                      CombinMatrix(), &modes);
    p->SetView(CPoint(100, 100), 1, 0);
    Draw();
    modes.in = 1;
    const uint32_t paper = At(62, 40);
    xvt_test::MouseDown(win, 30, 30);  // view (20, 20)
    ASSERT_NE(p->GetTracker(), nullptr);
    EXPECT_NE(At(32, 30), paper) << "the cross";
    EXPECT_NE(At(30, 33), paper);
    xvt_test::MouseMove(win, 130, 40);  // 100 x 10: the height grows to 50
    auto* zoom = dynamic_cast<ViewZoomTracker*>(p->GetTracker());
    ASSERT_NE(zoom, nullptr);
    EXPECT_TRUE(zoom->KeepsProportions());
    EXPECT_EQ(zoom->RectangleCorner(), CPoint(120, 70));
    EXPECT_NE(At(80, 30), paper) << "the rectangle's outline";
    EXPECT_NE(At(129, 60), paper);
    xvt_test::MouseUp(win, 130, 40);
    EXPECT_EQ(p->GetZoom(), 2.0f);
    EXPECT_EQ(p->GetImageOrigin(), CPoint(160, 115));  // about the release point (120, 30)
    EXPECT_EQ(zoom->Saved().x, 100);
    EXPECT_EQ(zoom->Saved().width, 200);
    EXPECT_EQ(zoom->Current().y, 115);
    EXPECT_EQ(zoom->Current().height, 50);
    EXPECT_EQ(zoom->Current().scale, 2);
    zoom->Restore();
    EXPECT_EQ(p->GetZoom(), 1.0f);
    EXPECT_EQ(p->GetImageOrigin(), CPoint(100, 100));
    EXPECT_EQ(zoom->Current().scale, 1);
    EXPECT_EQ(zoom->Saved().scale, 2);

    // A press cancelled takes its cross away.
    xvt_test::MouseDown(win, 60, 40);
    EXPECT_NE(At(62, 40), paper);
    p->GetTracker()->DoCancel(0, 0);
    Draw();
    EXPECT_EQ(At(62, 40), paper);
    xvt_test::MouseUp(win, 60, 40);
}

TEST_F(XCCDynamicTarnPictTest, ThePreviewModePanelSetsTheMode)
{
    // The panel at (10, 150) under the preview; its frame button at window 11..35, the hand beside it.
    auto* panel = new TPreviewModePanel(owner, CPoint(10, 150), 1, 0, 1.0f, 0x0AC0C0C0, 0x0BFFFFFF, 0x09808080);
    preview->SetPicture(&source, 0, PickedColorSet::Identity(), CombinMatrix(), panel);
    preview->SetView(CPoint(100, 100), 1, 0);
    Press(60, 40);  // zoom in, the panel's first mode
    EXPECT_EQ(preview->GetZoom(), 2.0f);
    // Choose zoom out in the row that pops out of the frame button (its second button).
    const CRect row = panel->GetButtonRow()->GetGlobalFrame();
    xvt_test::MouseDown(win, 20, 160);
    xvt_test::MouseMove(win, int(row.left) + 36, int(row.top) + 10);
    xvt_test::MouseUp(win, int(row.left) + 36, int(row.top) + 10);
    ASSERT_EQ(panel->CurrentMode(), 2);
    Press(60, 40);
    EXPECT_EQ(preview->GetZoom(), 1.0f);
    // The hand: dragging pans.
    Press(45, 160);
    ASSERT_EQ(panel->CurrentMode(), 4);
    EXPECT_EQ(preview->CursorAt(CPoint(50, 30), 0), XCCDynamicTarnPict::kDragModeCursor);
    const float x0 = preview->GetImageOrigin().x;
    xvt_test::MouseDown(win, 60, 40);
    xvt_test::MouseMove(win, 70, 40);
    xvt_test::MouseUp(win, 70, 40);
    EXPECT_EQ(preview->GetImageOrigin().x, x0 - 10);
}

}  // namespace
