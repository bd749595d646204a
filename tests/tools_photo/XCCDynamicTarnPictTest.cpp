// The zoomable preview in a toolkit window: its cursor per mode, zooming by a click or a dragged
// rectangle within its limits, panning, cancelling, and the commands that let a second preview follow.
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
        xvt_test::Pump(5);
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

TEST_F(XCCDynamicTarnPictTest, AClickZoomsByTwoAboutThePoint)
{
    modes.in = 1;
    Press(60, 40);  // view point (50, 30): image point (150, 130)
    EXPECT_EQ(preview->GetZoom(), 2.0f);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(125, 115));
    EXPECT_EQ(xvt_win_get_cursor(win), 15002);
    EXPECT_EQ(owner->Numbers(), std::vector<long>{15000});
    EXPECT_EQ(owner->commands[0].second, preview);
    EXPECT_EQ(PointerDragHandler::CurrentFor(root), nullptr);  // the pointer is free again
    // The modifier swaps: back to 1 about the same point.
    Press(60, 40, true);
    EXPECT_EQ(preview->GetZoom(), 1.0f);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(100, 100));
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

TEST_F(XCCDynamicTarnPictTest, PanningFollowsThePointerAndCancelRestores)
{
    modes.drag = 1;
    xvt_test::MouseDown(win, 60, 60);
    EXPECT_EQ(xvt_win_get_cursor(win), 15001);
    xvt_test::MouseMove(win, 70, 65);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(90, 95));
    xvt_test::MouseMove(win, 50, 50);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(110, 110));
    xvt_test::MouseUp(win, 50, 50);
    EXPECT_EQ(owner->Numbers(), (std::vector<long>{15001, 15001, 15001}));
    // A pan or a zoom cancelled puts the view back as it was at the press.
    xvt_test::MouseDown(win, 60, 60);
    xvt_test::MouseMove(win, 90, 90);
    ASSERT_NE(preview->GetTracker(), nullptr);
    preview->GetTracker()->DoCancel(0, 0);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(110, 110));
    xvt_test::MouseUp(win, 90, 90);
    modes.drag = 0;
    modes.in = 1;
    xvt_test::MouseDown(win, 30, 30);
    xvt_test::MouseMove(win, 130, 80);
    preview->GetTracker()->DoCancel(0, 0);
    EXPECT_EQ(preview->GetZoom(), 1.0f);
    EXPECT_EQ(preview->GetImageOrigin(), CPoint(110, 110));
    xvt_test::MouseUp(win, 130, 80);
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
    xvt_test::MouseDown(win, 60, 40);
    xvt_test::MouseMove(win, 70, 40);
    xvt_test::MouseUp(win, 70, 40);
    EXPECT_EQ(preview->GetImageOrigin().x, 90.0f);
}

}  // namespace
