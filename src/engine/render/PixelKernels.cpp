/*
 * Turns smooth coverages into steps at plus or minus 2048, softened across about one pixel, and
 * blends, interpolates and compares four-lane pixels in integers where 4096 stands for one. In the
 * block filter, a value's distance from the step, set against the local slope, picks either the
 * threshold table or the ramp table. Both tables are shared and built on first use by the edge
 * functions themselves, so callers need no set-up.
 */
#include "engine/render/PixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int16_t gThreshold[16384];
int16_t gRamp[1024];
bool gBuilt = false;

inline int16_t Wrap16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// Reads gRamp directly, so the tables must already be built, and k must not be negative. At k = 0
// both sides of the step give 2048, which keeps the ramp continuous.
int16_t RampValue(int32_t d, int32_t k) {
  if (k > 1023) k = 1023;
  const int32_t r = gRamp[k];
  if (d >= 0) return int16_t(EdgeThreshold(d) != 0 ? r : 4096 - r);
  return int16_t(EdgeThreshold(d) != 0 ? -r : r - 4096);
}

}  // namespace

void EnsureEdgeTables() {
  if (gBuilt) return;
  for (int32_t v = -8192; v < 8192; ++v)
    gThreshold[v + 8192] = int16_t(v <= -2048 ? -4096 : (v <= 2048 ? 0 : 4096));
  for (int32_t i = 0; i < 1024; ++i) gRamp[i] = int16_t(int32_t(64.0 * std::sqrt(double(i))) + 2048);
  gBuilt = true;
}

int16_t EdgeThreshold(int32_t v) {
  EnsureEdgeTables();
  if (v < -8192) v = -8192;
  if (v > 8191) v = 8191;
  return gThreshold[v + 8192];
}

int16_t EdgeRamp(int32_t i) {
  EnsureEdgeTables();
  return gRamp[i < 0 ? 0 : (i > 1023 ? 1023 : i)];
}

void EdgeSharpen4x4(int16_t p[16]) {
  EnsureEdgeTables();
  // The result overwrites the input, so neighbours are read from this copy and not from values
  // already filtered.
  int32_t s[16];
  for (int i = 0; i < 16; ++i) s[i] = p[i];
  const int64_t b = int64_t(s[3] - s[0]) * (s[3] - s[0]) + int64_t(s[12] - s[0]) * (s[12] - s[0]);
  auto gap = [](int32_t d) { return d >= 0 ? d - 2048 : d + 2048; };
  // b spans three pixels, so 36 g g against b is the test 4 g g against a one-pixel slope of b /
  // 9. With b = 0 it holds, and the division is not reached.
  if (b < 64) {
    for (int i = 0; i < 16; ++i) {
      const int32_t d = s[i];
      const int64_t g = gap(d);
      if (36 * g * g >= b)
        p[i] = EdgeThreshold(d);
      else
        p[i] = RampValue(d, int32_t((36 * g * g * 1024) / b));
    }
    return;
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const int i = r * 4 + c;
      const int32_t d = s[i];
      int64_t h = c < 3 ? s[i + 1] - d : d - s[i - 1];
      int64_t w = r < 3 ? s[i + 4] - d : d - s[i - 4];
      if (i == 15) {
        h = s[15] - s[14];
        w = s[15] - s[11];
      }
      const int64_t g = gap(d);
      int64_t q = 4 * g * g;
      int64_t l = h * h + w * w;
      // Half a pixel or more from the step gives the plain threshold. For d = 2148 and a slope of
      // 400, q is 40000 and l is 160000, so k = 256 and the result is 64 * 16 + 2048 = 3072.
      if (q >= l) {
        p[i] = EdgeThreshold(d);
        continue;
      }
      if (l >= (int64_t(1) << 20)) {
        q >>= 8;
        l >>= 8;
      }
      p[i] = RampValue(d, l > 0 ? int32_t((q * 1024) / l) : 1023);
    }
  }
}

void InterpolateQuad4x4Lanes(const Pixel4& A, const Pixel4& B, const Pixel4& C, const Pixel4& D,
                             Pixel4 out[16]) {
  for (int k = 0; k < 4; ++k) {
    const int16_t a = A.lane[k], b = B.lane[k], c = C.lane[k], d = D.lane[k];
    auto avg = [](int16_t x, int16_t y) { return int16_t(Wrap16(x + y) >> 1); };
    const int16_t ab = avg(a, b), ac = avg(a, c);
    const int16_t m = int16_t(Wrap16(Wrap16(a + b) + Wrap16(c + d)) >> 2);
    const int16_t bm = avg(b, m), dm = avg(d, m), cm = avg(c, m);
    // Entry (r, c) lies c/4 of the way from A to B and r/4 from A to C, so B, C and D are not
    // output themselves.
    const int16_t v[16] = {a,           avg(a, ab), ab,          avg(b, ab),
                           avg(a, ac),  avg(a, m),  avg(ab, m),  bm,
                           ac,          avg(ac, m), m,           avg(bm, dm),
                           avg(ac, c),  cm,         avg(cm, dm), dm};
    for (int i = 0; i < 16; ++i) out[i].lane[k] = v[i];
  }
}

bool ColoursDiffer(const Pixel4* pixels, int32_t count) {
  const int32_t step = count >= 15 ? 3 : 1;
  uint16_t andL[3] = {0xFFFF, 0xFFFF, 0xFFFF}, orL[3] = {0, 0, 0};
  // A bit differs somewhere in the run exactly when its AND and OR differ. 0x0FF and 0x100 count
  // as different, 0x100 and 0x1FF do not.
  for (const Pixel4* p = pixels; count > 0; count -= step, p += step) {
    for (int k = 0; k < 3; ++k) {
      andL[k] = uint16_t(andL[k] & uint16_t(p->lane[k + 1]));
      orL[k] = uint16_t(orL[k] | uint16_t(p->lane[k + 1]));
      if ((andL[k] ^ orL[k]) & 0xFF00) return true;
    }
  }
  return false;
}

void PixelBlock::SwapPixelBytes(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  const bool lockedHere = !locked;
  if (lockedHere) Lock();
  // Unsigned comparisons keep negative bounds out; rows and columns stop at the block's size.
  const uint32_t rowEnd = std::min<uint32_t>(uint32_t(bottom), height);
  const uint32_t colEnd = std::min<uint32_t>(uint32_t(right), width);
  for (uint32_t r = uint32_t(top); r < rowEnd; ++r) {
    uint32_t* row = RowPointer(int32_t(r));
    if (!row) continue;
    for (uint32_t c = uint32_t(left); c < colEnd; ++c) {
      const uint32_t v = row[c];
      row[c] = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    }
  }
  if (lockedHere) Unlock();
}

void MaskedPixelBlend(Pixel4& px, const uint8_t s[4], int32_t w) {
  // Weight 0 still drops the low four bits: 3205 becomes 200 after the multiply and 3200 after the
  // shift.
  const int16_t weight = int16_t(w);
  for (int k = 0; k < 4; ++k)
    px.lane[k] = Shl4(Saturate16(MulHigh(int16_t(4096 - weight), px.lane[k]) + MulHigh(int16_t(s[k] << 4), weight)));
}

void MaskedCellBlend(Pixel4 pixels[16], const uint8_t samples[64], const int16_t weights[16]) {
  for (int i = 0; i < 16; ++i) MaskedPixelBlend(pixels[i], samples + 4 * i, weights[i]);
}
