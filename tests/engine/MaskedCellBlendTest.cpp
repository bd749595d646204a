// The masked 4 x 4 block blend of a picture record: exact integer results, the same bit for bit
// as the packed 16-bit multiplies, saturating add and wrapping shift.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/PixelKernels.h"

namespace {

struct Case {
    int16_t weight;
    int16_t before;
    uint8_t sample;
    int16_t after;
};

TEST(MaskedCellBlend, ComponentsMoveTowardTheSampleInWholeChannelSteps)
{
    const Case cases[] = {
        {4096, 0, 200, 3200},       // full weight: 16 s
        {4096, 1234, 7, 112},       // whatever the cell held
        {2048, 0, 255, 2032},       // 127 x 16
        {0, 0, 99, 0},              // weight 0 on a zero pixel
        {0, 1600, 99, 1600},        // a multiple of 16 stays
        {0, 1601, 99, 1600},        // other values drop to the multiple below
        {0, -1, 0, -16},            // a floor, not a truncation
        {1024, 16 * 200, 100, 16 * (150 + 25)},  // floor(3072 x 200 / 4096) + floor(1024 x 100 / 4096)
        {1000, 16 * 77, 201, 16 * (58 + 49)},    // each product floored on its own: 58.19 + 49.07
        {0, 32767, 0, 32752},       // 2047 x 16
    };
    for (const Case& c : cases) {
        Pixel4 px[16];
        uint8_t s[64] = {};
        int16_t w[16] = {};
        for (int i = 0; i < 16; ++i) {
            w[i] = c.weight;
            for (int k = 0; k < 4; ++k) {
                px[i].lane[k] = c.before;
                s[4 * i + k] = c.sample;
            }
        }
        MaskedCellBlend(px, s, w);
        // Every component, component 0 included, is blended alike.
        const int32_t keep = 4096 - c.weight;
        const int32_t a = (int32_t(int16_t(keep)) * c.before) >> 16, b = (16 * c.sample * int32_t(c.weight)) >> 16;
        const int16_t expect = int16_t(uint16_t(uint32_t(std::clamp(a + b, -32768, 32767)) << 4));
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(px[i].lane[k], expect) << c.weight << " " << c.before << " " << int(c.sample);
        if (c.weight >= 0) {
            EXPECT_EQ(px[0].lane[0], c.after) << c.weight << " " << c.before << " " << int(c.sample);
        }
    }
}

TEST(MaskedCellBlend, SumAtTheTopWrapsOnTheShift)
{
    // c = 2048: the shift left by four wraps to -32768; the sum itself saturates first.
    Pixel4 px[16];
    uint8_t s[64] = {};
    int16_t w[16] = {};
    w[0] = 8192;  // 4096 - w = -4096
    px[0].lane[1] = -32768;  // a = (-4096 x -32768) >> 16 = 2048
    MaskedCellBlend(px, s, w);
    EXPECT_EQ(px[0].lane[1], -32768);
    // Pixels of weight 0 with zero components stay zero; each pixel takes its own weight.
    EXPECT_EQ(px[1].lane[1], 0);
    w[5] = 4096;
    s[4 * 5 + 2] = 10;
    MaskedCellBlend(px, s, w);
    EXPECT_EQ(px[5].lane[2], 160);
    EXPECT_EQ(px[4].lane[2], 0);
}

}  // namespace
