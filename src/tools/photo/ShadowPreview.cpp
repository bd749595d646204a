/*
 * Does the pixel arithmetic for a blurred, tinted shadow laid over a scene. The functions share no
 * state: the caller owns the buffers and passes the same ground level to the blur and to the
 * colour table, so that blurred edges fade into the table's ground grey.
 */
#include "tools/photo/ShadowPreview.h"

#include <cstddef>
#include <initializer_list>

using std::size_t;

int32_t ShadowBlurPasses(int32_t edge) { return (edge >> 6) / 3; }

void ShadowBlur5Tap(uint8_t* image, uint8_t* scratch, int32_t w, int32_t h, int32_t stride, uint8_t g)
{
    if (!image || !scratch || w <= 0 || h <= 0)
        return;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = image + size_t(y) * size_t(stride);
        uint8_t* out = scratch + size_t(y) * size_t(stride);
        for (int32_t x = 0; x < w; ++x) {
            if (x < 2 || x > w - 3)
                out[x] = g;
            else
                out[x] = uint8_t((in[x - 2] + 4 * in[x - 1] + 6 * in[x] + 4 * in[x + 1] + in[x + 2]) >> 4);
        }
    }
    // The columns are read from scratch only, so rows already written to image do not feed into
    // later ones. The weights add up to 16, hence the shift by 4, and the result cannot exceed
    // 255.
    for (int32_t y = 2; y <= h - 3; ++y)
        for (int32_t x = 0; x < w; ++x) {
            auto at = [&](int32_t r) { return int32_t(scratch[size_t(r) * size_t(stride) + size_t(x)]); };
            image[size_t(y) * size_t(stride) + size_t(x)] =
                uint8_t((at(y - 2) + 4 * at(y - 1) + 6 * at(y) + 4 * at(y + 1) + at(y + 2)) >> 4);
        }
}

void ShadowColourTable(uint32_t table[256], uint8_t g, int32_t w, uint8_t red, uint8_t green, uint8_t blue)
{
    const int32_t c[3] = {red, green, blue};
    uint8_t m[3];
    for (int k = 0; k < 3; ++k)
        m[k] = uint8_t((c[k] * w + int32_t(g) * (255 - w)) / 255);
    for (int32_t i = 0; i < 256; ++i) {
        // Testing g == 0 here also keeps the division by g below from dividing by zero.
        if (i >= g || g == 0) {
            table[i] = uint32_t(i) * 0x010101u;
            continue;
        }
        uint32_t e = 0;
        for (int k = 0; k < 3; ++k)
            e = e << 8 | uint32_t((int32_t(m[k]) * (g - i) + int32_t(g) * i) / g);
        table[i] = e;
    }
}

uint32_t ShadowComposePixel(uint32_t scene, uint8_t a, uint32_t t)
{
    // The scene pixel keeps its top byte here; the other two paths return it as 0.
    if (a == 0)
        return scene;
    if (a == 255)
        return t & 0xFFFFFFu;
    // A channel of 200 under 100 with a = 51 gives (200 * 204 + 100 * 51) / 255 = 180.
    uint32_t out = 0;
    for (int s : {16, 8, 0}) {
        const uint32_t v = (((scene >> s) & 255) * (255u - a) + ((t >> s) & 255) * a) / 255u;
        out |= v << s;
    }
    return out;
}

bool ShadowPreset(long command, ShadowPresetValues& out)
{
    static const int32_t kOffsets[4][2] = {{5, 5}, {-5, 5}, {-5, -5}, {5, -5}};
    if (command < 2000 || command > 2003)
        return false;
    out = ShadowPresetValues();
    out.offsetX = kOffsets[command - 2000][0];
    out.offsetY = kOffsets[command - 2000][1];
    return true;
}
