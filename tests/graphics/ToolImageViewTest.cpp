#include <cmath>
#include <cstring>
#include <array>
#include <memory>

#include "WorkAreaFixture.h"
#include "engine/images/Picture.h"
#include "graphics/render/OffscreenPool.h"
#include "graphics/render/TilePixmap.h"
#include "graphics/canvas/ToolImageCache.h"
#include "graphics/workarea/ToolImageView.h"
#include "imagekit_core/MemoryImage.h"

namespace {

// An image that answers every sample read itself: records the corners asked for and gives each
// sample the bytes (9, r, g, b) with r, g, b taken from the quad's top-left corner in picture pixels
// (or, when fixed, the bytes (9, 1, 2, 3)).
struct ProbeImage : MemImage {
    using MemImage::MemImage;
    std::vector<std::array<int32_t, 8>> reads;
    bool fixed = false;
    uint8_t ReadSamples(const int32_t c[8], uint8_t* pixels, int32_t) override
    {
        std::array<int32_t, 8> a;
        std::memcpy(a.data(), c, sizeof a);
        reads.push_back(a);
        for (int i = 0; i < 16; ++i) {
            pixels[4 * i] = 9;
            pixels[4 * i + 1] = fixed ? 1 : uint8_t(c[0] >> 12);
            pixels[4 * i + 2] = fixed ? 2 : uint8_t(c[1] >> 12);
            pixels[4 * i + 3] = fixed ? 3 : uint8_t(i);
        }
        return 1;
    }
};

struct ToolImageTest : WorkAreaTest {
    void SetUp() override
    {
        WorkAreaTest::SetUp();
        ToolkitInit();
    }
    void TearDown() override
    {
        WorkAreaTest::TearDown();
        pictures.clear();
        OffscreenPool::Instance().Reset();
        ToolkitTerminate();
    }
    // A picture of the size over a probe image (the picture owns the image).
    TImagePicture* NewPicture(int32_t w, int32_t h, ProbeImage** probe = nullptr)
    {
        auto* image = new ProbeImage(w, h);
        auto* p = new TImagePicture(image, nullptr, FicNom(), true);
        if (probe)
            *probe = image;
        pictures.emplace_back(p);
        return p;
    }
    std::vector<std::unique_ptr<TImagePicture>> pictures;
};

TEST_F(ToolImageTest, FitsThePictureAndLimitsTheZoom)
{
    struct Case {
        CRect frame;
        int32_t w, h;
        float zoom;
    };
    const Case cases[] = {
        {CRect(0, 0, 624, 496), 3000, 2000, 0.2f},          // (624 - 24) / 3000 below (496 - 48) / 2000
        {CRect(0, 0, 624, 496), 2000, 3000, 448.0f / 3000},  // the heights decide
        {CRect(0, 0, 40, 400), 100, 1000, 0.4f},             // narrow: no margins, 40 / 100
    };
    for (const Case& c : cases) {
        auto* view = new ToolImageView(root, c.frame);
        int beeps = xvt_test::BeepCount();
        view->SetSource(NewPicture(c.w, c.h), 64, 64);
        EXPECT_FLOAT_EQ(view->GetZoom(), c.zoom) << c.w << "x" << c.h;
        EXPECT_EQ(xvt_test::BeepCount(), beeps);
        EXPECT_EQ(view->GetImageRect(), CRect(0, 0, c.w, c.h));
        CPoint centre = view->DocToViewPoint(CPoint(c.w / 2.0, c.h / 2.0));
        EXPECT_NEAR(centre.x, c.frame.Width() / 2, 1.0);
        EXPECT_NEAR(centre.y, c.frame.Height() / 2, 1.0);
        ASSERT_NE(view->GetCache(), nullptr);
        EXPECT_EQ(view->GetCache()->TileWidth(), 64);
        root->RemoveSubview(view);
        delete view;
    }

    auto* view = new ToolImageView(root, CRect(0, 0, 600, 400));
    view->SetSource(NewPicture(1000, 500), 64, 64);
    const struct {
        float asked, got;
        int beeps;
    } zooms[] = {{0.1f, 0.3f, 1}, {40.0f, 28.3465f, 1}, {2.0f, 2.0f, 0}};
    for (const auto& z : zooms) {
        int beeps = xvt_test::BeepCount();
        view->ZoomAtCentre(z.asked);
        EXPECT_FLOAT_EQ(view->GetZoom(), z.got) << z.asked;
        EXPECT_EQ(xvt_test::BeepCount() - beeps, z.beeps) << z.asked;
    }
}

TEST_F(ToolImageTest, AnEmptyPictureDoesNotDivideByZero)
{
    auto* view = new ToolImageView(root, CRect(0, 0, 600, 400));
    auto* empty = new TImagePicture(nullptr, nullptr, FicNom(), true);
    pictures.emplace_back(empty);
    view->SetSource(empty, 64, 64);
    EXPECT_EQ(view->GetImageRect(), CRect(0, 0, 0, 0));
    EXPECT_EQ(view->GetZoom(), 1.0f);
    for (float z : {0.5f, 0.0f, 100.0f}) {
        view->ZoomAtCentre(z);
        EXPECT_TRUE(std::isfinite(view->GetZoom()) && view->GetZoom() > 0) << z;
        EXPECT_TRUE(std::isfinite(view->GetPageOrigin().x) && std::isfinite(view->GetPageOrigin().y)) << z;
    }
    view->BeginPan(CPoint(10, 10));
    view->PanTo(CPoint(50, 50));
    EXPECT_TRUE(std::isfinite(view->GetPageOrigin().x));
    view->DoDraw(view->GetVisibleFrame());
}

TEST_F(ToolImageTest, PanKeepsThePictureOverTheCentre)
{
    auto* view = new ToolImageView(root, CRect(0, 0, 600, 400));
    view->SetSource(NewPicture(1000, 1000), 64, 64);
    view->ZoomAround(CPoint(0, 0), 1.0f, 0);
    view->ScrollTo(CPoint(100.7, 50.2), 0);
    EXPECT_EQ(view->GetPageOrigin(), CPoint(100, 50));
    view->BeginPan(CPoint(200, 200));
    view->PanTo(CPoint(900, 200));  // the left edge stops on the centre line
    EXPECT_EQ(view->GetPageOrigin(), CPoint(300, 50));
    view->PanTo(CPoint(-2000, -2000));  // the right and bottom edges stop on it
    EXPECT_EQ(view->GetPageOrigin(), CPoint(300 - 1000, 200 - 1000));
    view->PanTo(CPoint(190, 210));
    EXPECT_EQ(view->GetPageOrigin(), CPoint(90, 60));
}

// A pixmap in memory, for rendering tiles without the pool.
struct MemPixmap : TilePixmap {
    int32_t w, h;
    std::vector<uint32_t> px;
    MemPixmap(int32_t width, int32_t height) : w(width), h(height), px(size_t(width) * height, 0xDEADBEEF) {}
    IntRect Bounds() const override { return IntRect(0, 0, w, h); }
    bool GetStrip(int32_t index, const IntRect& within, IntRect* strip, uint8_t** first, long* stride) override
    {
        IntRect r = within.Intersect(Bounds());
        if (index != 0 || r.Width() <= 0 || r.Height() <= 0) {
            *strip = IntRect();
            *first = nullptr;
            return false;
        }
        *strip = r;
        *first = reinterpret_cast<uint8_t*>(&px[size_t(r.top) * w + r.left]);
        *stride = long(w) * 4;
        return false;
    }
    bool CanDrawInto(WINDOW) const override { return true; }
    void DrawInto(WINDOW, const IntRect&, const IntRect&, int) override {}
    uint32_t At(int x, int y) const { return px[size_t(y) * w + x]; }
};

TEST_F(ToolImageTest, BlocksSampleTheQuadsOfTheirPixels)
{
    auto* view = new ToolImageView(root, CRect(0, 0, 300, 300));
    ProbeImage* probe = nullptr;
    TImagePicture* picture = NewPicture(400, 300, &probe);
    ToolImageCache cache(view, picture);
    struct Case {
        double z, left, top;
        int32_t step;
    };
    const Case cases[] = {{1.0, 0, 0, 16384}, {0.5, 10, 20, 32768}, {2.0, 3.5, 0, 8192}};
    for (const Case& c : cases) {
        probe->reads.clear();
        MemPixmap pm(64, 64);
        cache.RenderBlock64(&pm, c.left, c.top, c.z);
        ASSERT_EQ(probe->reads.size(), 256u);
        const int32_t x0 = int32_t(c.left * 4096), y0 = int32_t(c.top * 4096);
        // Row by row, the quads step by 4 tile pixels; each block's corners are shared with its neighbours.
        EXPECT_EQ(probe->reads[0], (std::array<int32_t, 8>{x0, y0, x0 + c.step, y0, x0, y0 + c.step, x0 + c.step,
                                                          y0 + c.step}));
        EXPECT_EQ(probe->reads[17][0], x0 + c.step);
        EXPECT_EQ(probe->reads[17][1], y0 + c.step);
        EXPECT_EQ(probe->reads[255][6], x0 + 16 * c.step);
        // Sample bytes (9, r, g, b) become the pixel r g b; sample i fills block pixel (i % 4, i / 4).
        EXPECT_EQ(pm.At(0, 0), uint32_t(uint8_t(x0 >> 12)) << 16 | uint32_t(uint8_t(y0 >> 12)) << 8);
        EXPECT_EQ(pm.At(6, 5) & 0xFF, 6u);  // block (4, 4), sample 1 * 4 + 2
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(pm.At(x, y) >> 24, 0u) << x << "," << y;
    }
    // A sample of (9, 1, 2, 3) is the pixel 0x010203.
    probe->fixed = true;
    MemPixmap pm(64, 64);
    cache.RenderBlock64(&pm, 0, 0, 1.0);
    EXPECT_EQ(pm.At(63, 63), 66051u);
    // No steps at a zoom that is not positive.
    MemPixmap untouched(64, 64);
    cache.RenderBlock64(&untouched, 0, 0, 0.0);
    EXPECT_EQ(untouched.At(0, 0), 0xDEADBEEFu);
}

TEST_F(ToolImageTest, TheViewDrawsThePictureThroughItsTiles)
{
    // A view of whole tiles with the origin at (0, 0): blocks start at multiples of 4 page pixels.
    auto* view = new ToolImageView(root, CRect(100, 50, 484, 306));
    view->SetSource(NewPicture(400, 300), 64, 64);
    view->ZoomAround(CPoint(192, 128), 1.0f, 0);
    ASSERT_EQ(view->GetPageOrigin(), CPoint(0, 0));
    view->DoDraw(view->GetVisibleFrame());
    // Inside the picture the quick rendering is the full one; the probe's sample has red = the
    // quad's left and green = its top, in picture pixels.
    for (CPoint page : {CPoint(0, 0), CPoint(123, 45), CPoint(380, 250)}) {
        QRgb got = At(int(100 + page.x), int(50 + page.y));
        EXPECT_EQ(qRed(got), int(page.x) / 4 * 4 & 255) << page.x << "," << page.y;
        EXPECT_EQ(qGreen(got), int(page.y) / 4 * 4 & 255) << page.x << "," << page.y;
    }
}

}  // namespace
