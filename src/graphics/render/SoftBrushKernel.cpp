/*
 * Builds a quarter of a round Gaussian dab as a byte table and mirrors it about a centre pixel to
 * paint it into a mask. The constructor fills the table once, and Stamp only reads it.
 */
#include "graphics/render/SoftBrushKernel.h"

#include <algorithm>
#include <cmath>

SoftBrushKernel::SoftBrushKernel(int32_t radius) : mN(std::clamp<int32_t>(radius, 8, 80)) {
  // Allocated in the body because mTable is declared before mN and would be initialised before it.
  // Entries fall from 255 at the centre towards 1 at distance mN, and are 0 beyond it: with a side
  // of 8, entry (4, 0) is 63.
  mTable = new uint8_t[size_t(mN) * size_t(mN)];
  const double n2 = double(mN) * mN;
  for (int32_t i = 0; i < mN; ++i)
    for (int32_t j = 0; j < mN; ++j)
      mTable[i * mN + j] = uint8_t(std::trunc(255.0 * std::pow(1.0 / 255.0, double(i * i + j * j) / n2)));
}

SoftBrushKernel::~SoftBrushKernel() { delete[] mTable; }

int32_t SoftBrushKernel::EffectiveRadius() const { return int32_t(mN / std::sqrt(std::log(255.0)) * 0.5); }

void SoftBrushKernel::Stamp(uint8_t alpha, uint8_t* buffer, int32_t width, int32_t height, int32_t stride,
                            int32_t x, int32_t y) const {
  if (alpha == 0 || !buffer) return;
  auto blend = [&](int32_t dx, int32_t dy, uint8_t k) {
    // In 64 bits, so a centre near the integer limits cannot wrap into the buffer.
    const int64_t px = int64_t(x) + dx, py = int64_t(y) + dy;
    if (px < 0 || py < 0 || px >= width || py >= height) return;
    uint8_t& v = buffer[py * stride + px];
    const int c = alpha * k / 255;
    // The dab covers what is there and cannot pass 255: c = 128 over v = 100 gives 128 + 49 = 177.
    v = uint8_t(c + v * (255 - c) / 255);
  };
  // The centre, the axes and the quadrants are separate passes so that each pixel is blended once;
  // mirroring index 0 would blend the axes twice.
  blend(0, 0, Entry(0, 0));
  for (int32_t d = 1; d < mN; ++d) {
    blend(d, 0, Entry(0, d));
    blend(-d, 0, Entry(0, d));
  }
  for (int32_t d = 1; d < mN; ++d) {
    blend(0, d, Entry(d, 0));
    blend(0, -d, Entry(d, 0));
  }
  for (int32_t i = 1; i < mN; ++i)
    for (int32_t j = 1; j < mN; ++j) {
      const uint8_t k = Entry(i, j);
      blend(j, i, k);
      blend(j, -i, k);
      blend(-j, i, k);
      blend(-j, -i, k);
    }
}
