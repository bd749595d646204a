// The preview pair in a toolkit window: zooming or panning one preview moves the other with it,
// the fit command shows the whole photo in both, and a wider pair keeps its panel centred.
#include "support/WidgetWindow.h"
#include "tools/photo/ToolPreviewView.h"

namespace {

// A 1000 x 800 pixel image of one grey, one pixel per unit.
struct GreySource : ZoomSource {
    int32_t PixelWidth() override { return 1000; }
    int32_t PixelHeight() override { return 800; }
    float ResolutionFactor() override { return 1; }
    // The first five arguments go unused, because one flat grey looks the same at any position or
    // scale. The tests therefore compare zooms and origins, not drawn pixels.
    void ReadRectangle(int32_t, int32_t, float, float, float, const IntRect& r, uint32_t* first,
                       int32_t stride) override
    {
        // The first element written belongs to (r.left, r.top), so indices are relative to the
        // rectangle, and stride counts pixels, not bytes. With left 10 and top 20, pixel (12, 21)
        // lands at stride + 2. Right and bottom are exclusive.
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                first[(y - r.top) * stride + (x - r.left)] = 0x808080;
    }
};

struct TPreviewPairViewTest : WidgetWindowTest {
    // Both previews are given this object's address, so it is a fixture member and lasts for the
    // whole test.
    GreySource source;
    ToolPreviewView* pair = nullptr;
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        pair = new ToolPreviewView(root, CRect(0, 0, 534, 178));
        pair->Resize(CRect(0, 0, 300, 178));  // within the test window
        // One source and one mode panel serve both previews, so their zooms and origins compare
        // directly and a single mode choice governs presses in either.
        for (XCCDynamicTarnPict* p : {pair->GetLeftPreview(), pair->GetRightPreview()})
            p->SetPicture(&source, 0, PickedColorSet::Identity(), CombinMatrix(), pair->GetModePanel());
    }
    // The offsets count from the preview's own top-left corner. Events are settled before
    // returning, so callers can check the result at once.
    void Click(XCCDynamicTarnPict* p, float dx, float dy)
    {
        const CRect g = p->GetGlobalFrame();
        xvt_test::MouseDown(win, int(g.left + dx), int(g.top + dy));
        xvt_test::MouseUp(win, int(g.left + dx), int(g.top + dy));
        xvt_test::Settle();
    }
};

}  // namespace

TEST_F(TPreviewPairViewTest, LayoutAndTheSizeOfAWiderPair)
{
    const CRect panel = pair->GetModePanel()->GetFrame();
    // Half the panel's width is cut to a whole number: a panel 49 wide would start at 150 - 24 =
    // 126.
    EXPECT_EQ(panel.left, 300 / 2 - int(panel.Width() / 2));
    EXPECT_EQ(panel.bottom, 178);
    const float gapLeft = panel.left - pair->GetLeftPreview()->GetFrame().right;
    const float gapRight = pair->GetRightPreview()->GetFrame().left - panel.right;
    EXPECT_EQ(gapLeft, 5);
    EXPECT_EQ(gapRight, 5);
    const float leftWidth = pair->GetLeftPreview()->GetFrame().Width();
    const float rightWidth = pair->GetRightPreview()->GetFrame().Width();

    // The panel and both gaps keep their widths, so the 100 extra units are split evenly, 50 to
    // each preview.
    pair->Resize(CRect(0, 0, 400, 228));
    const CRect wide = pair->GetModePanel()->GetFrame();
    EXPECT_EQ(wide.Width(), panel.Width());
    EXPECT_EQ(wide.left, 400 / 2 - int(panel.Width() / 2));
    EXPECT_EQ(wide.bottom, 228);
    EXPECT_EQ(wide.left - pair->GetLeftPreview()->GetFrame().right, gapLeft);
    EXPECT_EQ(pair->GetRightPreview()->GetFrame().left - wide.right, gapRight);
    EXPECT_EQ(pair->GetLeftPreview()->GetFrame().Width() - leftWidth, 50);
    EXPECT_EQ(pair->GetRightPreview()->GetFrame().Width() - rightWidth, 50);
    EXPECT_EQ(pair->GetLeftPreview()->GetFrame().Height(), 228);
    // The panel's buttons went with it.
    EXPECT_EQ(pair->GetModePanel()->GetGlobalFrame().top, 228 - wide.Height());
}

TEST_F(TPreviewPairViewTest, ZoomAndPanKeepBothPreviewsInStep)
{
    XCCDynamicTarnPict* left = pair->GetLeftPreview();
    XCCDynamicTarnPict* right = pair->GetRightPreview();
    const float fit = right->GetFitZoom();
    ASSERT_TRUE(pair->GetModePanel()->IsModeOneOn());  // zoom in
    Click(right, 60, 50);
    EXPECT_FLOAT_EQ(right->GetZoom(), 2 * fit);
    EXPECT_FLOAT_EQ(left->GetZoom(), right->GetZoom());
    EXPECT_EQ(left->GetImageOrigin(), right->GetImageOrigin());
    // This click goes to the other preview. It reaches 4 x fit only because the left already
    // followed the right to 2 x fit; on its own it would stop at 2 x fit.
    Click(left, 60, 60);
    EXPECT_FLOAT_EQ(left->GetZoom(), 4 * fit);
    EXPECT_FLOAT_EQ(right->GetZoom(), left->GetZoom());
    EXPECT_EQ(left->GetImageOrigin(), right->GetImageOrigin());

    // Drag mode: every pointer move carries the other preview along.
    pair->GetModePanel()->Select(4, 0, 0, 0x0AC0C0C0u, 0x0BFFFFFFu, 0x09808080u);
    ASSERT_TRUE(pair->GetModePanel()->IsModeFourOn());
    const CRect g = right->GetGlobalFrame();
    const CPoint start = right->GetImageOrigin();
    xvt_test::MouseDown(win, int(g.left + 60), int(g.top + 60));
    // The origins are compared while the button is still down, so following only on release would
    // fail here.
    xvt_test::MouseMove(win, int(g.left + 70), int(g.top + 64));
    EXPECT_NE(right->GetImageOrigin(), start);
    EXPECT_EQ(left->GetImageOrigin(), right->GetImageOrigin());
    xvt_test::MouseMove(win, int(g.left + 80), int(g.top + 70));
    EXPECT_EQ(left->GetImageOrigin(), right->GetImageOrigin());
    xvt_test::MouseUp(win, int(g.left + 80), int(g.top + 70));

    // Fit: both show the whole photo again; a command from elsewhere is ignored.
    pair->DoCommand(XCCDynamicTarnPict::kZoomed, pair);
    // The clicks above took both previews to 4 x fit, so returning to fit is a real change. Each
    // is checked against its own fit zoom.
    pair->DoCommand(ToolPreviewView::kFitBoth, nullptr);
    EXPECT_FLOAT_EQ(right->GetZoom(), right->GetFitZoom());
    EXPECT_FLOAT_EQ(left->GetZoom(), left->GetFitZoom());
}
