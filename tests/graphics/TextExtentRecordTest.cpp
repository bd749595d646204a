// Labels rendered once into one-bit masks, and text drawn through the rasteriser as a drawable.
#include <gtest/gtest.h>

#include <memory>

#include "../engine/MemoryGridTable.h"
#include "engine/render/GridCodecs.h"
#include "engine/render/MaskGrid.h"
#include "graphics/render/RasterTextDrawable.h"
#include "graphics/render/TextExtentRecord.h"
#include "graphics/render/TextRasterizer.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

// What a record answers through GetMetrics.
struct Metrics {
    explicit Metrics(const TextExtentRecord& r) { r.GetMetrics(&bits, &rowBytes, &width, &height); }
    const uint8_t* bits = nullptr;
    int32_t rowBytes = 0, width = 0, height = 0;
};

int InkPixels(const TextExtentRecord& r, int32_t x0, int32_t x1)
{
    const Metrics m(r);
    int ink = 0;
    for (int32_t y = 0; y < m.height; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (!((m.bits[y * m.rowBytes + x / 8] >> (7 - x % 8)) & 1))
                ++ink;
    return ink;
}

}  // namespace

TEST(TextExtentRecordTest, RowBytesFollowTheWidth)
{
    for (int32_t w = 1; w <= 8; ++w)
        EXPECT_EQ(TextExtentRecord::RowBytesFor(w), 1) << w;
    for (int32_t w = 9; w <= 16; ++w)
        EXPECT_EQ(TextExtentRecord::RowBytesFor(w), 2) << w;
}

// An empty text is 4 pixels wide and the font's height plus 2; the mask is framed by the rectangle
// drawn around it, a label has ink inside and none in the margin columns; a record is measured once.
TEST(TextExtentRecordTest, MeasuresOnceWithMargins)
{
    xvt_test::EnsureApp();
    XVT_FNTID font = xvt_font_create();
    xvt_font_set_family(font, "system");
    xvt_font_set_size(font, 12);
    int leading = 0, ascent = 0, descent = 0;
    xvt_font_get_metrics(font, &leading, &ascent, &descent);
    xvt_font_destroy(font);

    TextExtentRecord unmeasured;
    EXPECT_EQ(Metrics(unmeasured).bits, nullptr);

    TextExtentRecord empty;
    empty.Measure(String(""), "system", 0, 12);
    ASSERT_NE(Metrics(empty).bits, nullptr);
    EXPECT_EQ(Metrics(empty).width, 4);
    EXPECT_EQ(Metrics(empty).height, ascent + descent + 2);
    EXPECT_EQ(InkPixels(empty, 0, 1), Metrics(empty).height);  // the frame
    EXPECT_EQ(InkPixels(empty, 1, 3), 4);                       // its top and bottom edges only

    TextExtentRecord front;
    front.Measure(String("Front"), "system", 0, 12);
    const Metrics first(front);
    ASSERT_NE(first.bits, nullptr);
    EXPECT_GT(first.width, 20);
    EXPECT_EQ(first.rowBytes, (first.width + 7) / 8);
    EXPECT_GT(InkPixels(front, 2, first.width - 2), 20 + 2 * (first.width - 4));
    EXPECT_EQ(InkPixels(front, 1, 2), 2);  // the margin column: the frame's edges only

    front.Measure(String("A much longer label"), "system", 1, 30);
    const Metrics again(front);
    EXPECT_EQ(again.bits, first.bits);
    EXPECT_EQ(again.width, first.width);
    EXPECT_EQ(again.height, first.height);
    EXPECT_EQ(again.rowBytes, first.rowBytes);

    // The text is drawn two pixels in from the frame, and the box ends two clear columns past its
    // ink, also where the narrowed face's glyphs run past the text's measure.
    for (const char* label : {"Front", "Back", "Inside", "Welcome to Tess Aly", "fifty staff"}) {
        TextExtentRecord r;
        r.Measure(String(label), "system", 0, 12);
        const Metrics m(r);
        ASSERT_NE(m.bits, nullptr) << label;
        EXPECT_EQ(InkPixels(r, 1, 2), 2) << label << ": ink in the left margin";
        EXPECT_EQ(InkPixels(r, m.width - 3, m.width - 1), 4) << label << ": ink in the right margin";
        EXPECT_GT(InkPixels(r, 2, m.width - 3), 20 + 2 * (m.width - 5)) << label << ": no ink";
    }

    TextExtentRecord resource;
    resource.MeasureResourceText(16202, "system", 0, 12);  // "Vertical"
    EXPECT_GT(Metrics(resource).width, 4);
}

namespace {

class RasterTextDrawableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        AllocateGridScratch();
        text.font.SetLineCount(1);
        text.font.SetLine(0, MBString("Tessaly"));
        text.font.SetSize(24);
        text.SetAnchor(RealPoint(100, 50));
    }
    void TearDown() override { FreeGridScratch(); }
    MemoryGridTable table;
    RasterTextDrawable text;
};

}  // namespace

// The first pass that yields a mask places the block on the anchor and keeps the transform;
// later passes leave it alone. Levels below 40 report the first flag.
TEST_F(RasterTextDrawableTest, FirstPassKeepsThePlacement)
{
    ASSERT_TRUE(text.pending);
    void* result = nullptr;
    bool first = false, second = false;
    ASSERT_TRUE(text.RenderStep(39, &result, &first, &second));
    std::unique_ptr<TPyramidFilter> mask(static_cast<TPyramidFilter*>(result));
    EXPECT_NE(mask, nullptr);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(text.pending);
    const RealTransform placed = text.transform;
    const RealPoint centre = placed.MapPoint(RealPoint(text.rect.Left() + text.rect.Width() / 2,
                                                       text.rect.Top() + text.rect.Height() / 2));
    EXPECT_NEAR(centre.x, 100, 1);
    EXPECT_NEAR(centre.y, 50, 1);

    // A later pass reads the kept transform and does not change it.
    text.transform.tx += 7;
    const RealTransform moved = text.transform;
    ASSERT_TRUE(text.RenderStep(40, &result, &first, &second));
    mask.reset(static_cast<TPyramidFilter*>(result));
    EXPECT_FALSE(first);
    EXPECT_TRUE(moved == text.transform);

    std::unique_ptr<TTransformable> copy(text.Clone());
    ASSERT_NE(dynamic_cast<RasterTextDrawable*>(copy.get()), nullptr);
    EXPECT_FALSE(static_cast<RasterTextDrawable*>(copy.get())->pending);
}

// Text that yields no mask (no surface to draw on) leaves the drawable waiting for its first pass.
struct NoSurface : TextSampler {
    bool Open(int32_t, int32_t) override { return false; }
    bool SetFont(const char*, bool, bool, bool) override { return false; }
    bool SetSize(int32_t, int32_t&, int32_t&, int32_t&) override { return false; }
    int32_t TextWidth(const char*, int32_t) override { return 0; }
    void Clear() override {}
    void DrawText(int32_t, int32_t, const char*, int32_t) override {}
    bool ReadSamples(uint8_t*) override { return false; }
};

TEST_F(RasterTextDrawableTest, NoMaskKeepsItPending)
{
    SetTextSamplerMaker([] { return std::unique_ptr<TextSampler>(new NoSurface); });
    void* result = reinterpret_cast<void*>(1);
    bool first = false, second = false;
    EXPECT_FALSE(text.RenderStep(10, &result, &first, &second));
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(text.pending);
    SetTextSamplerMaker(nullptr);
}
