#include "imagekit/core/CombinMatrix.h"

#include <cmath>
#include <cstring>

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

void CombinMatrix::ApplyToPixel(uint8_t* out, const uint8_t* in) const {
  if (!active) {
    std::memmove(out, in, 4);
    return;
  }
  auto lim = [](int32_t c) { return c < -32768 ? -32768 : (c > 32767 ? 32767 : c); };
  const int32_t c1 = in[1], c2 = in[2], c3 = in[3];
  uint8_t res[4];
  res[0] = in[0];
  for (int i = 0; i < 3; ++i) {
    int32_t s = lim(At(i, 0)) * c1 + lim(At(i, 1)) * c2 + lim(At(i, 2)) * c3 + lim(At(i, 3));
    s >>= 10;
    res[i + 1] = uint8_t(s < 0 ? 0 : (s > 255 ? 255 : s));
  }
  std::memcpy(out, res, 4);
}
