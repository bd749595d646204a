/*
 * Checks a zooming image view through a source whose pixels encode their own coordinates, so an
 * offscreen pixel tells which source point it shows. The fixture makes views without a window: a
 * view renders into its offscreen image on construction and again when SetView changes origin or
 * zoom, and the source logs the rectangles asked for. Tests compare the pixels with the view's
 * origin and zoom, and the log with the area that had to be rendered. Further tests cover colour
 * correction, cursor messages, sources without pixels, drawing into a window, and a toolkit image
 * as the source.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/core/CSubview.h"
#include "graphics/render/OffscreenImage.h"
#include "tools/photo/ZoomImageView.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

// A source whose pixel at source pixel (sx, sy) has red = sx mod 256 and green = sy mod 256; it logs
// the rectangles it is asked to render.
struct FakeSource : ZoomSource {
    int32_t width = 1600, height = 1200;
    float resolution = 1.0f;
    std::vector<IntRect> asked;
    std::vector<int> options;

    int32_t PixelWidth() override { return width; }
    int32_t PixelHeight() override { return height; }
    float ResolutionFactor() override { return resolution; }
    void SetRenderOption(uint8_t option) override { options.push_back(option); }
    // The rectangle r is in view pixels; view pixel x shows unit ox + x / zoom. The pointer first
    // addresses the top left pixel of r, not of the image, and stride counts 32-bit pixels, not
    // bytes.
    void ReadRectangle(int32_t, int32_t, float zoom, float ox, float oy, const IntRect& r, uint32_t* first,
                       int32_t stride) override
    {
        asked.push_back(r);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                // Toolkit order: the fourth byte first, then red, green, blue.
                const uint8_t b[4] = {0x0B, uint8_t(Pixel(ox + x / zoom)), uint8_t(Pixel(oy + y / zoom)), 0x33};
                std::memcpy(first + (y - r.top) * stride + (x - r.left), b, 4);
            }
    }
    // Rounding down keeps the pattern continuous left of the origin: -0.5 becomes pixel -1 and
    // gives 255, where a plain cast would give 0 a second time. Centred small images need this,
    // since their origin is negative.
    int Pixel(float unit) const { return int(std::floor(unit * resolution)) & 0xFF; }
};

// Offscreen pixel (x, y): blue, green, red, fourth byte in memory.
struct Px {
    uint8_t b, g, r, a;
};
Px At(OffscreenImage* image, int x, int y)
{
    Px p;
    std::memcpy(&p, image->PixelAddress(x, y), 4);
    return p;
}

// Answers with a fixed number, so a query that still has its earlier cursor afterwards did not
// reach this method.
struct CursorView : ZoomImageView {
    using ZoomImageView::ZoomImageView;
    void QueryCursor(CursorQuery& q, const CPoint&, short, short) override { q.cursor = 1234; }
};

class ZoomImageViewTest : public ::testing::Test {
protected:
    FakeSource source;
    // Declared after the source it points to, so the view is destroyed first.
    std::unique_ptr<ZoomImageView> view;

    // Tests set the source's size and resolution before this call, because the constructor already
    // works out the fit zoom and renders.
    void Make(float w, float h)
    {
        view = std::make_unique<ZoomImageView>(nullptr, CRect(0, 0, w, h), &source, 7, PickedColorSet(),
                                               CombinMatrix());
    }
    // Overlapping rectangles count twice here, so rendering a pixel more than once raises the
    // total.
    int64_t RenderedPixels() const
    {
        int64_t n = 0;
        for (const IntRect& r : source.asked)
            n += r.Area();
        return n;
    }
    // Every offscreen pixel shows the source point it should.
    void ExpectShowsSource()
    {
        OffscreenImage* image = view->GetOffscreen();
        const CPoint o = view->GetImageOrigin();
        const float z = view->GetZoom();
        // Every seventh row and column is sampled. Because the channels wrap at 256, a shift by
        // exactly 256 source pixels would go unnoticed.
        for (int y = 0; y < image->ImageHeight(); y += 7)
            for (int x = 0; x < image->ImageWidth(); x += 7) {
                const Px p = At(image, x, y);
                ASSERT_EQ(p.r, source.Pixel(o.x + x / z)) << x << "," << y;
                ASSERT_EQ(p.g, source.Pixel(o.y + y / z)) << x << "," << y;
            }
    }
};

}  // namespace

TEST_F(ZoomImageViewTest, TheFitZoomShowsTheWholeSource)
{
    Make(400, 300);
    // 400 / 1600 and 300 / 1200 are both 0.25, so the image fills the view with no margin on
    // either axis.
    EXPECT_FLOAT_EQ(view->GetFitZoom(), 0.25f);
    EXPECT_FLOAT_EQ(view->GetZoom(), 0.25f);
    EXPECT_EQ(view->GetImageOrigin(), CPoint(0, 0));
    EXPECT_EQ(RenderedPixels(), 400 * 300);
    EXPECT_EQ(source.options, (std::vector<int>{7, 0})) << "the option byte is given around the rendering";
    ExpectShowsSource();
    // The source writes 0x0B, red, green, 0x33 in memory; the offscreen image holds them in
    // reverse.
    const Px p = At(view->GetOffscreen(), 5, 5);
    EXPECT_EQ(p.b, 0x33);
    EXPECT_EQ(p.a, 0x0B) << "bytes swapped into the offscreen order";
}

TEST_F(ZoomImageViewTest, OriginsAreClampedOrCentred)
{
    struct Case {
        int32_t sourceWidth;
        float askedX, expectedX;
    };
    // At zoom 1 the view spans 400 units. A 1600 wide source allows origins from 0 to 1600 - 400 =
    // 1200; a 300 wide one is centred at -(400 - 300) / 2 = -50 whatever is asked.
    const Case cases[] = {{1600, -20, 0}, {1600, 1500, 1200}, {1600, 600, 600}, {300, 0, -50}, {300, 900, -50}};
    for (const Case& c : cases) {
        source.width = c.sourceWidth;
        Make(400, 300);
        EXPECT_FLOAT_EQ(view->SetView(CPoint(c.askedX, 0), 1.0f, 0).x, c.expectedX) << c.sourceWidth << " " << c.askedX;
        ExpectShowsSource();
    }
}

TEST_F(ZoomImageViewTest, ScrollingMovesTheImageAndRendersOnlyWhatScrollsIn)
{
    Make(400, 300);
    view->SetView(CPoint(100, 100), 2.0f, 0);
    // The log is emptied before each step, so it holds only what the next SetView renders.
    source.asked.clear();
    view->SetView(CPoint(110, 100), 2.0f, 0);  // 10 source units at zoom 2
    ASSERT_EQ(source.asked.size(), 1u);
    EXPECT_EQ(source.asked[0], IntRect(380, 0, 400, 300)) << "a strip 20 pixels wide";
    ExpectShowsSource();

    source.asked.clear();
    view->SetView(CPoint(105, 97), 2.0015f, 0);  // a zoom this close counts as the same
    EXPECT_FLOAT_EQ(view->GetZoom(), 2.0015f);
    // The origin moves by (-5, -3), about 10 pixels across and 6 down. The left strip takes the
    // full height and the top strip only the remaining 390 columns, so their shared corner is
    // rendered once.
    EXPECT_EQ(RenderedPixels(), 10 * 300 + 390 * 6);

    source.asked.clear();
    // 595 units at this zoom are about 1190 pixels, so nothing of the old image can be kept.
    view->SetView(CPoint(700, 97), 2.0015f, 0);  // further than the view is wide
    EXPECT_EQ(RenderedPixels(), 400 * 300);

    source.asked.clear();
    view->SetView(CPoint(700, 97), 2.01f, 0);  // a new zoom renders everything
    EXPECT_EQ(RenderedPixels(), 400 * 300);
    ExpectShowsSource();
}

TEST_F(ZoomImageViewTest, ZoomEquality)
{
    struct Case {
        float a, b;
        bool equal;
    };
    // The tolerance grows with the zoom: 0.075 percent apart is equal at 2, 0.15 percent is not.
    // Zero on either side must work too, where a purely relative comparison would fail.
    const Case cases[] = {{2.0f, 2.0015f, true}, {2.0f, 2.003f, false}, {0, 0.000005f, true},
                          {0, 0.5f, false},      {1.0f, 0, false},      {-3.0f, -3.001f, true}};
    for (const Case& c : cases)
        EXPECT_EQ(NearlyEqualZoom(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST_F(ZoomImageViewTest, CorrectionAppliesTheMatrixAndThenValidTables)
{
    std::unique_ptr<OffscreenImage> image(OffscreenImage::Create(2, 1));
    const uint8_t pixel[4] = {10, 20, 30, 40};  // blue, green, red, fourth
    std::memcpy(image->PixelAddress(0, 0), pixel, 4);
    // A coefficient of 1024 passes a channel at full strength, as the results show. The others are
    // zeroed, so each output channel comes from a single input.
    CombinMatrix swapRedBlue;
    swapRedBlue.active = 1;
    for (int i = 0; i < 12; ++i)
        swapRedBlue.coefficients[i] = 0;
    swapRedBlue.At(0, 2) = 1024;
    swapRedBlue.At(1, 1) = 1024;
    swapRedBlue.At(2, 0) = 1024;

    // Source and target are the same image, so a pixel's channels have to be read before they are
    // overwritten; otherwise the swap would lose one.
    ZoomImageView::ApplyCorrection(image.get(), image.get(), IntRect(0, 0, 1, 1), PickedColorSet(), swapRedBlue);
    Px p = At(image.get(), 0, 0);
    EXPECT_EQ(p.r, 10);
    EXPECT_EQ(p.g, 20);
    EXPECT_EQ(p.b, 30);
    EXPECT_EQ(p.a, 40);

    uint8_t red[256], green[256], blue[256];
    for (int i = 0; i < 256; ++i) {
        red[i] = uint8_t(255 - i);
        green[i] = uint8_t(i / 2);
        blue[i] = uint8_t(i);
    }
    std::unique_ptr<OffscreenImage> target(OffscreenImage::Create(2, 1));
    // Reads the pixel as the swap left it, red 10, green 20, blue 30. The tables turn red into 255
    // - 10 = 245 and green into 20 / 2 = 10; blue and the fourth byte stay.
    ZoomImageView::ApplyCorrection(target.get(), image.get(), IntRect(0, 0, 2, 1), PickedColorSet(red, green, blue),
                                   CombinMatrix());
    p = At(target.get(), 0, 0);
    EXPECT_EQ(p.r, 245);
    EXPECT_EQ(p.g, 10);
    EXPECT_EQ(p.b, 30);
    EXPECT_EQ(p.a, 40);
}

TEST_F(ZoomImageViewTest, CursorQueriesForOtherViewsAreDropped)
{
    CursorView v(nullptr, CRect(0, 0, 50, 50), &source, 0, PickedColorSet(), CombinMatrix());
    CursorQuery mine;
    mine.view = &v;
    mine.cursor = 5;
    v.DoUser(778, &mine);
    EXPECT_EQ(mine.cursor, 1234);
    // The copy brings along the answered 1234, so the cursor goes back to 5 to show whether the
    // second query is touched.
    CursorQuery other = mine;
    other.cursor = 5;
    other.view = nullptr;
    v.DoUser(778, &other);
    EXPECT_EQ(other.cursor, 5);
}

TEST_F(ZoomImageViewTest, AnImageWithoutPixelsDividesByNothing)
{
    struct Case {
        int32_t w, h;
        float resolution;
    };
    // Width, height, both, or the resolution is zero. The fit zoom is then 0, and SetView gives
    // the asked origin back, neither clamped nor centred.
    for (const Case& c : {Case{0, 1200, 1.0f}, Case{1600, 0, 1.0f}, Case{0, 0, 1.0f}, Case{1600, 1200, 0.0f}}) {
        source.width = c.w;
        source.height = c.h;
        source.resolution = c.resolution;
        source.asked.clear();
        Make(400, 300);
        EXPECT_EQ(view->GetFitZoom(), 0.0f);
        const CPoint o = view->SetView(CPoint(12, 34), 2.0f, 0);
        EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y));
        EXPECT_EQ(o, CPoint(12, 34));
        EXPECT_TRUE(std::isfinite(view->GetZoom()));
    }
    // A zoom of 0 keeps the current one.
    source = FakeSource();
    Make(400, 300);
    view->SetView(CPoint(0, 0), 0.0f, 0);
    EXPECT_FLOAT_EQ(view->GetZoom(), 0.25f);
}

TEST_F(ZoomImageViewTest, TheViewDrawsItsImageInAWindowFromWhereTheWindowBegins)
{
    xvt_test::EnsureApp();
    RCT r{0, 0, 200, 300};
    WINDOW win = xvt_win_create(W_DOC, &r, "zoom", 0, NULL_WIN, 0, EM_ALL,
                                [](WINDOW, EVENT*) -> long { return 0; }, 0);
    ASSERT_NE(win, NULL_WIN);
    {
        // The inner scope destroys the view, then its parent, before Reset clears the toolkit's
        // state.
        CSubview root(nullptr, CRect(0, 0, 300, 200));
        root.SetOwnXVTWindow(win);
        ZoomImageView v(&root, CRect(-20, 0, 180, 100), &source, 0, PickedColorSet(), CombinMatrix());
        // The last argument of 1 makes the view draw at once; the backing image is read with no
        // other draw call.
        v.SetView(CPoint(0, 0), 1.0f, 1);
        const QImage& backing = xvt_test::BackingImage(win);
        // Window column 0 shows the image's 21st column: source x 20.
        EXPECT_EQ(qRed(backing.pixel(0, 10)), 20);
        EXPECT_EQ(qGreen(backing.pixel(0, 10)), 10);
        EXPECT_EQ(qRed(backing.pixel(100, 50)), 120);
        // The view ends at window x 180. Had it drawn on, x 190 would show source x 210.
        EXPECT_NE(qRed(backing.pixel(190, 50)), 210) << "right of the view";
    }
    xvt_test::Reset();
}

#include "imagekit_core/MemoryImage.h"

TEST(ToolkitZoomSourceTest, AMultiResolutionImageIsShownCentredOnGrey)
{
    // The toolkit has to be running before the image is made, and the inner scope destroys image
    // and view before it is shut down.
    ToolkitInit();
    gToolkitContext->SetTileMemory(1024);
    {
        MemImage image(20, 20, 1.0f);
        auto pattern = PatternImage(20, 20);
        ASSERT_EQ(image.WriteRectangle(0, 0, 19, 19, pattern.data(), -1, 0), 0);
        ToolkitZoomSource source(&image);
        EXPECT_EQ(source.PixelWidth(), 20);
        EXPECT_FLOAT_EQ(source.ResolutionFactor(), 1.0f);

        // Taken before the view exists, since construction already renders and the background
        // colour belongs to the shared context.
        const uint32_t before = gToolkitContext->GetBackgroundColor();
        ZoomImageView view(nullptr, CRect(0, 0, 40, 30), &source, 0, PickedColorSet(), CombinMatrix());
        const CPoint o = view.SetView(CPoint(0, 0), 1.0f, 0);
        // The margins are (40 - 20) / 2 = 10 and (30 - 20) / 2 = 5, so image pixel (0, 0) lands on
        // offscreen pixel (10, 5).
        EXPECT_EQ(o, CPoint(-10, -5));
        OffscreenImage* off = view.GetOffscreen();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                uint32_t shown;
                std::memcpy(&shown, off->PixelAddress(10 + x, 5 + y), 4);
                ASSERT_EQ(shown, __builtin_bswap32(PatternPixel(x, y))) << x << "," << y;
            }
        // Pixel (2, 2) lies in the margin, outside the image.
        const Px grey = At(off, 2, 2);
        EXPECT_EQ(grey.r, 0x66);
        EXPECT_EQ(grey.g, 0x66);
        EXPECT_EQ(grey.b, 0x66);
        EXPECT_EQ(gToolkitContext->GetBackgroundColor(), before) << "the toolkit's background is restored";
    }
    ToolkitTerminate();
}
