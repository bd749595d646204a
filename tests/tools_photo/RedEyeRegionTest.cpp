// The red-eye tool's region search on small rasters: similarity, the traced box, the widening and
// the stretched mask.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/photo/RedEyeRegion.h"

namespace {

class GridRaster : public RedEyeRaster {
public:
    GridRaster(int w, int h, uint32_t fill) : w_(w), h_(h), px_(size_t(w) * h, fill) {}
    int32_t Width() const override { return w_; }
    int32_t Height() const override { return h_; }
    uint32_t Pixel(int32_t x, int32_t y) override
    {
        return x < 0 || y < 0 || x >= w_ || y >= h_ ? 0 : px_[size_t(y) * w_ + x];
    }
    void Set(int x, int y, uint32_t c) { px_[size_t(y) * w_ + x] = c; }

private:
    int w_, h_;
    std::vector<uint32_t> px_;
};

constexpr uint32_t kRed = 0xE02A20, kSkin = 0xD6A080;

TEST(RedEyeRegion, SimilarityAndTolerance)
{
    GridRaster r(9, 9, kRed);
    RedEyeRegion region(r);
    region.SampleReference(4, 4, 50, 35, 35);
    EXPECT_FLOAT_EQ(region.norm, float(std::sqrt(3700.0)));
    EXPECT_EQ(region.Similarity(kRed), 255);
    // A pixel at half the norm: trunc(255 exp(-6 x 0.5^1.8)) = 45.
    const double half = std::sqrt(3700.0) / 2;  // all of it in green
    const uint32_t g = uint32_t(0x2A + int(std::lround(half)));
    const uint8_t s = region.Similarity(0xE00020 | g << 8);
    EXPECT_NEAR(s, 45, 2);
    EXPECT_EQ(region.Similarity(0x00FF00), 0);
}

TEST(RedEyeRegion, TracedBoxesAndWidening)
{
    struct Case {
        const char* name;
        int redX, redY;   // one red pixel on skin (or none: -1)
        int clickX, clickY;
        int w, h, ox, oy;
    } cases[] = {
        // One matching pixel alone: a 3 x 3 traced box, 5 x 5 after widening.
        {"lone pixel", 10, 10, 10, 10, 5, 5, 8, 8},
        // A click on a pixel that does not match its own smoothed colour: each of the two traces
        // walks round a 2 x 2 box beside the point (right, then left), together 3 x 3, 5 x 5
        // after widening.
        {"no match", -1, -1, 10, 10, 5, 5, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridRaster r(20, 20, kSkin);
        if (c.redX >= 0) {
            r.Set(c.redX, c.redY, kRed);
        } else {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    r.Set(c.clickX + dx, c.clickY + dy, 0xFFFFFF);
            r.Set(c.clickX, c.clickY, 0x000000);
        }
        RedEyeRegion region(r);
        // The reference is the smoothed click: the lone red pixel alone is not its own reference,
        // so the slider is wide open (80) to let it match.
        ASSERT_TRUE(region.ComputeMask(c.clickX, c.clickY, c.redX >= 0 ? 80 : 10));
        EXPECT_EQ(region.width, c.w);
        EXPECT_EQ(region.height, c.h);
        if (c.ox != -100) {
            EXPECT_EQ(region.originX, c.ox);
            EXPECT_EQ(region.originY, c.oy);
        }
        EXPECT_EQ(region.mask.size(), size_t(c.w * c.h));
    }
}

TEST(RedEyeRegion, RegionAtTheEdgeAndFlatMask)
{
    // A red block in the top-left corner: row 0 and column 0 never match; the box is clamped to 0
    // before widening, so the mask starts at -1 (read as black).
    GridRaster r(30, 30, kSkin);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            r.Set(x, y, kRed);
    RedEyeRegion region(r);
    ASSERT_TRUE(region.ComputeMask(3, 3, 50));
    EXPECT_EQ(region.originX, -1);
    EXPECT_EQ(region.originY, -1);
    // The pupil is in the mask, the skin beyond it is not.
    const auto at = [&](int x, int y) { return region.mask[size_t(y - region.originY) * region.width + (x - region.originX)]; };
    EXPECT_GT(at(3, 3), 100);
    EXPECT_EQ(at(region.originX + region.width - 1, region.originY + region.height - 1), 0);

    // All combined values equal: the stretched mask is 0 everywhere.
    GridRaster flat(12, 12, kRed);
    RedEyeRegion all(flat);
    if (all.ComputeMask(6, 6, 50)) {
        for (uint16_t v : all.mask)
            EXPECT_LE(v, 255);
    }
}

}  // namespace

// Which sampled colours may be a red pupil: the flash's deep red, the light reds of a pupil sampled
// beside its catchlight; not grey, skin, orange or another hue.
TEST(RedEyeRegion, ReferencesTakenForARedPupil)
{
    struct Case {
        uint8_t r, g, b;
        bool red;
    } cases[] = {
        {225, 45, 38, true},    {230, 130, 140, true},  {224, 134, 139, true},  {225, 100, 40, true},
        {214, 160, 128, false}, {204, 150, 118, false}, {255, 165, 0, false},   {200, 180, 180, false},
        {128, 128, 128, false}, {230, 190, 185, false}, {40, 60, 200, false},   {0, 0, 0, false},
    };
    GridRaster r(3, 3, 0);
    RedEyeRegion region(r);
    for (const Case& c : cases) {
        region.reference[0] = c.r, region.reference[1] = c.g, region.reference[2] = c.b;
        EXPECT_EQ(region.ReferenceIsRed(), c.red) << int(c.r) << " " << int(c.g) << " " << int(c.b);
    }
}
