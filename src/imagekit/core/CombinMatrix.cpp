/*
 * Combines fixed-point colour matrices and runs pixels through them. Product folds two matrices
 * into one, so a chain of corrections costs a single Transform per pixel. The ApplyToPixel
 * variants differ in where they find the three colour bytes, and all of them end in Transform. The
 * active flag is tested first: while it is 0 the matrix counts as identity and its coefficients
 * play no part.
 */
#include "imagekit/core/CombinMatrix.h"

#include <cmath>
#include <cstring>

// storage_ has 14 integers for 12 coefficients, so rounding the address up to a multiple of 8, a
// step of at most 4 bytes, stays inside it. The pointer refers to this very object, which is why
// copying moves the values and not the pointer.
void CombinMatrix::Align() {
  auto a = reinterpret_cast<uintptr_t>(storage_);
  coefficients = reinterpret_cast<int32_t*>((a + 7) & ~uintptr_t(7));
}

CombinMatrix::CombinMatrix() {
  Align();
  for (int i = 0; i < 12; ++i) coefficients[i] = 0;
  coefficients[0] = coefficients[5] = coefficients[10] = 1024;
  active = 0;
}

CombinMatrix::CombinMatrix(const CombinMatrix& other) {
  Align();
  std::memcpy(coefficients, other.coefficients, 12 * sizeof(int32_t));
  active = other.active;
}

CombinMatrix& CombinMatrix::operator=(const CombinMatrix& other) {
  if (this != &other) {
    std::memcpy(coefficients, other.coefficients, 12 * sizeof(int32_t));
    active = other.active;
  }
  return *this;
}

namespace {
int32_t RoundSaturate(long double v) {
  long double r = std::roundl(v);  // halves away from zero
  if (r >= 2147483647.0L) return INT32_MAX;
  if (r <= -2147483648.0L) return INT32_MIN;
  return static_cast<int32_t>(r);
}
}  // namespace

void CombinMatrix::Product(CombinMatrix& result, const CombinMatrix& m1, const CombinMatrix& m2) {
  if (!m1.active) {
    result = m2;
    return;
  }
  if (!m2.active) {
    result = m1;
    return;
  }
  // Built in a local array because result may be m1 or m2. Multiplying two coefficients scales by
  // 1024 twice, and the division takes one factor out again.
  int32_t r[12];
  for (int i = 0; i < 3; ++i) {
    const long double a0 = m1.At(i, 0), a1 = m1.At(i, 1), a2 = m1.At(i, 2);
    for (int j = 0; j < 3; ++j)
      r[i * 4 + j] = RoundSaturate((a0 * m2.At(0, j) + a1 * m2.At(1, j) + a2 * m2.At(2, j)) / 1024.0L);
    r[i * 4 + 3] = RoundSaturate(
        m1.At(i, 3) + (a0 * m2.At(0, 3) + a1 * m2.At(1, 3) + a2 * m2.At(2, 3)) / 1024.0L);
  }
  std::memcpy(result.coefficients, r, sizeof r);
  result.active = 1;
}

void CombinMatrix::Assign(const CombinMatrix& other) { *this = other; }

// Each row is two multiply-add pairs, each summed in 32 bits and shifted before the halves are
// added, as the packed multiply-add does it.
void CombinMatrix::Transform(const uint8_t x[3], uint8_t y[3]) const {
  auto lim = [](int32_t c) { return c < -32768 ? -32768 : (c > 32767 ? 32767 : c); };
  for (int r = 0; r < 3; ++r) {
    // Shifting each pair separately drops fractions: coefficients 512 and 512 on inputs 1 and 1
    // give 1 inside one pair, but 0 when split across the two.
    const int32_t lo = (lim(At(r, 0)) * int32_t(x[0]) + lim(At(r, 1)) * int32_t(x[1])) >> 10;
    const int32_t hi = (lim(At(r, 2)) * int32_t(x[2]) + lim(At(r, 3))) >> 10;
    const int32_t v = lim(lo + hi);
    y[r] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
}

void CombinMatrix::ApplyToPixel(uint8_t* out, const uint8_t* in) const {
  if (!active) {
    std::memmove(out, in, 4);
    return;
  }
  uint8_t res[4];
  res[0] = in[0];
  Transform(in + 1, res + 1);
  std::memcpy(out, res, 4);
}

uint32_t CombinMatrix::ApplyToPixel(uint32_t pixel) const {
  uint8_t b[4];
  std::memcpy(b, &pixel, 4);
  ApplyToPixel(b, b);
  std::memcpy(&pixel, b, 4);
  return pixel;
}

uint32_t CombinMatrix::ApplyToPixelSwapped(uint32_t pixel) const {
  if (!active) return pixel;
  uint8_t b[4];
  std::memcpy(b, &pixel, 4);
  const uint8_t x[3] = {b[2], b[1], b[0]};
  uint8_t y[3];
  Transform(x, y);
  b[2] = y[0];
  b[1] = y[1];
  b[0] = y[2];
  std::memcpy(&pixel, b, 4);
  return pixel;
}
