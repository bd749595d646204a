// The shadow preview's arithmetic: blur passes, the blur itself, the tint table at the opacity
// extremes, the matte blend and the four presets.
#include <gtest/gtest.h>

#include <vector>

#include "tools/photo/ShadowPreview.h"

namespace {

TEST(ShadowPreview, BlurPassesAndBlur)
{
    EXPECT_EQ(ShadowBlurPasses(0), 0);
    EXPECT_EQ(ShadowBlurPasses(1228), 6);
    EXPECT_EQ(ShadowBlurPasses(4096), 21);
    // A hard dark square on the ground: each pass softens the edge and keeps the borders.
    const int w = 20, h = 20;
    std::vector<uint8_t> img(w * h, 191), scratch(w * h, 0);
    for (int y = 6; y < 14; ++y)
        for (int x = 6; x < 14; ++x)
            img[y * w + x] = 0;
    ShadowBlur5Tap(img.data(), scratch.data(), w, h, w, 191);
    // Row 10, columns 4..6: (191 + 4*191 + 6*191 + 4*0 + 0) >> 4 = 131 at x = 5.
    EXPECT_EQ(img[10 * w + 5], 131);
    EXPECT_EQ(img[10 * w + 10], 0);
    EXPECT_EQ(img[0 * w + 10], 191) << "the top rows keep their values";
    EXPECT_EQ(img[10 * w + 0], 191) << "the side columns take the ground";
    std::vector<uint8_t> once = img;
    for (int i = 0; i < 5; ++i)
        ShadowBlur5Tap(img.data(), scratch.data(), w, h, w, 191);
    EXPECT_GT(img[10 * w + 10], once[10 * w + 10]) << "more passes blur further";
}

TEST(ShadowPreview, OpacityExtremesAndMatte)
{
    uint32_t table[256];
    // Opacity 0: the mixed colour is the ground; the shadow disappears.
    ShadowColourTable(table, 191, 0 >> 4, 0, 0, 0);
    for (int i = 0; i < 191; ++i)
        ASSERT_EQ(table[i], 191u * 0x010101u) << i;
    EXPECT_EQ(table[200], 200u * 0x010101u);
    // Opacity 4096 (weight 256) in black: the core is black ((0 - 191) / 255 truncates to 0).
    ShadowColourTable(table, 191, 4096 >> 4, 0, 0, 0);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[191], 191u * 0x010101u);
    // A red shadow at full weight tints the core red.
    ShadowColourTable(table, 191, 256, 255, 0, 0);
    EXPECT_EQ(table[0] >> 16, 255u);
    EXPECT_EQ(ShadowComposePixel(0x123456, 0, 0xFF0000), 0x123456u);
    EXPECT_EQ(ShadowComposePixel(0x123456, 255, 0xFF0000), 0xFF0000u);
    EXPECT_EQ(ShadowComposePixel(0x000000, 128, 0xFFFFFF), 0x808080u);
}

TEST(ShadowPreview, Presets)
{
    const int expect[4][2] = {{5, 5}, {-5, 5}, {-5, -5}, {5, -5}};
    for (int i = 0; i < 4; ++i) {
        ShadowPresetValues v;
        ASSERT_TRUE(ShadowPreset(2000 + i, v));
        EXPECT_EQ(v.offsetX, expect[i][0]);
        EXPECT_EQ(v.offsetY, expect[i][1]);
        EXPECT_EQ(v.opacity, 2457);
        EXPECT_EQ(v.edge, 1228);
        EXPECT_EQ(ShadowBlurPasses(v.edge), 6);
    }
    ShadowPresetValues v;
    EXPECT_FALSE(ShadowPreset(2004, v));
    EXPECT_FALSE(ShadowPreset(1999, v));
}

}  // namespace
