/*
 * Builds 4 x 4 blocks from four corner values and adds them to a cell's accumulator. Colours
 * expand through the 16-bit pixel kernels and weights through 32-bit halving; both end in a
 * saturating add, so the order of contributions can matter once a lane clips.
 */
#include "engine/render/TwelveBitKernels.h"

#include <cstring>

#include "engine/render/PixelKernels.h"
#include "engine/render/FixedPointStages.h"

namespace {

// The halving rule of the colour interpolation over 32-bit weights.
template <typename T, typename Add>
void Expand(T tl, T tr, T bl, T br, T out[16], Add add) {
  // Each halving rounds down before the next one uses it, so regrouping the steps changes results.
  auto half = [&](T a, T b) { return T(add(a, b) >> 1); };
  const T h = half(tl, tr), v = half(tl, bl);
  const T m = T(add(add(tl, tr), add(bl, br)) >> 2);
  const T e = half(br, m);
  const T trm = half(tr, m), blm = half(bl, m);
  // Samples lie at 0, 1/4, 1/2 and 3/4 of each side: corners 0, 4096, 0, 4096 give four rows of 0,
  // 1024, 2048, 3072.
  const T block[16] = {tl,          half(tl, h), h,            half(tr, h),
                       half(tl, v), half(tl, m), half(h, m),   trm,
                       v,           half(v, m),  m,            half(e, trm),
                       half(bl, v), blm,         half(blm, e), e};
  for (int i = 0; i < 16; ++i) out[i] = block[i];
}

}  // namespace

void ExpandCornerColours(const int16_t c[4][4], int16_t block[16][4]) {
  Pixel4 corner[4], out[16];
  for (int i = 0; i < 4; ++i) std::memcpy(corner[i].lane, c[i], 8);
  InterpolateQuad4x4Lanes(corner[0], corner[1], corner[2], corner[3], out);
  for (int i = 0; i < 16; ++i) std::memcpy(block[i], out[i].lane, 8);
}

void ExpandCornerWeights(const int16_t c[4], int16_t block[16]) {
  int32_t w[16];
  Expand<int32_t>(c[0], c[1], c[2], c[3], w, [](int32_t a, int32_t b) { return a + b; });
  for (int i = 0; i < 16; ++i) block[i] = int16_t(w[i]);
}

void AddCornerBlend(int16_t acc[16][4], const int16_t corners[4][4]) {
  int16_t block[16][4];
  ExpandCornerColours(corners, block);
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 4; ++k) acc[i][k] = lanes::AddSat(acc[i][k], block[i][k]);
}

void AddWeightedPixels(int16_t acc[16][4], const int16_t weights[4], const uint8_t pixels[16][4]) {
  int16_t w[16];
  ExpandCornerWeights(weights, w);
  // The largest product, 255 x 32767 >> 8 = 32639, still fits the 16-bit cast.
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 4; ++k)
      acc[i][k] = lanes::AddSat(acc[i][k], int16_t((int32_t(pixels[i][k]) * w[i]) >> 8));
}
