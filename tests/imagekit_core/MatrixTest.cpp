/*
 * Checks two matrix types by pushing known points and pixels through them and comparing with
 * hand-worked results. The float matrix maps points: products, inverses and centred changes are
 * built first, then a point is sent through to show which way they act. The integer matrix maps
 * colour bytes with coefficients in 1024ths, so 1024 means one and 512 a half. Its tests depend on
 * the active flag, which is 0 in a new matrix and must be set before the coefficients count.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "imagekit/core/CombinMatrix.h"
#include "imagekit/core/PerspectiveMatrix.h"

namespace {

// The default tolerance suits entries that went through one product; callers that add an inverse
// pass a looser one.
void ExpectNear(const PerspectiveMatrix& m, const PerspectiveMatrix& e, float tol = 1e-5f) {
  EXPECT_NEAR(m.a, e.a, tol);
  EXPECT_NEAR(m.b, e.b, tol);
  EXPECT_NEAR(m.c, e.c, tol);
  EXPECT_NEAR(m.d, e.d, tol);
  EXPECT_NEAR(m.x0, e.x0, tol);
  EXPECT_NEAR(m.y0, e.y0, tol);
  EXPECT_NEAR(m.px, e.px, tol);
  EXPECT_NEAR(m.py, e.py, tol);
}

TEST(PerspectiveMatrixTest, IdentityComposesAndInverseUndoes) {
  const PerspectiveMatrix m(1.5f, 0.25f, -0.5f, 2.0f, 10.0f, -4.0f, 0.001f, -0.002f);
  PerspectiveMatrix r;
  PerspectiveMatrix::Product(r, PerspectiveMatrix(), m);
  ExpectNear(r, m);
  PerspectiveMatrix::Product(r, m, PerspectiveMatrix());
  ExpectNear(r, m);
  // Inverse works in place, so it runs on a copy and m stays available for the product and the
  // point mapping below.
  PerspectiveMatrix inv = m;
  inv.Inverse();
  PerspectiveMatrix::Product(r, m, inv);
  ExpectNear(r, PerspectiveMatrix(), 1e-4f);
  // Mapping a point there and back.
  PerspectivePoint p{3, 7}, q, back;
  PerspectiveMatrix::TransformPoint(q, m, p);
  PerspectiveMatrix::TransformPoint(back, inv, q);
  EXPECT_NEAR(back.x, 3, 1e-3);
  EXPECT_NEAR(back.y, 7, 1e-3);
}

TEST(PerspectiveMatrixTest, ProductAppliesTheRightHandMatrixFirst) {
  PerspectiveMatrix scale(2, 0, 0, 2, 0, 0, 0, 0), shift(1, 0, 0, 1, 5, 0, 0, 0), r;
  // The point (1, 1) is shifted to (6, 1) and then doubled to (12, 2). In the opposite order x
  // would be 2 + 5 = 7, so the expected 12 settles the order.
  PerspectiveMatrix::Product(r, scale, shift);  // shift first, then scale
  PerspectivePoint q;
  PerspectiveMatrix::TransformPoint(q, r, {1, 1});
  EXPECT_FLOAT_EQ(q.x, 12);
  EXPECT_FLOAT_EQ(q.y, 2);
  PerspectiveMatrix t = scale;
  // The compound form multiplies on the right, which gives the same matrix as Product(r, scale,
  // shift).
  t *= shift;
  ExpectNear(t, r);
}

TEST(PerspectiveMatrixTest, AffineAndRotationTests) {
  // The two values sit on either side of the limit: a perspective term of 0.00001 still counts as
  // affine, 0.000011 does not.
  EXPECT_TRUE(PerspectiveMatrix(1, 0, 0, 1, 0, 0, 0.00001f, 0).IsAffine());
  EXPECT_FALSE(PerspectiveMatrix(1, 0, 0, 1, 0, 0, 0.000011f, 0).IsAffine());
  // Unequal scaling with a translation is not a rotation. A non-zero off-diagonal term or a
  // perspective term is enough to turn the answer to true.
  EXPECT_FALSE(PerspectiveMatrix(2, 0, 0, 3, 5, 5, 0, 0).IsRotatedOrProjective());
  EXPECT_TRUE(PerspectiveMatrix(1, 0.1f, 0, 1, 0, 0, 0, 0).IsRotatedOrProjective());
  EXPECT_TRUE(PerspectiveMatrix(1, 0, 0, 1, 0, 0, 0.01f, 0).IsRotatedOrProjective());
  float a, b, c, d, px, py;
  PerspectiveMatrix m(1, 2, 3, 4, 5, 6, 7, 8);
  // Null may be passed for outputs the caller doesn't want, here the two translation terms.
  m.GetAffine(&a, &b, &c, &d, nullptr, nullptr);
  m.GetPerspective(&px, &py);
  EXPECT_EQ(a + b + c + d, 10);
  EXPECT_EQ(px, 7);
  EXPECT_EQ(py, 8);
}

TEST(PerspectiveMatrixTest, TranslateRotateAndScaleAboutACentre) {
  PerspectiveMatrix m;
  // The offset is subtracted from the point: (10, 10) becomes (10 - 3, 10 - 4) = (7, 6).
  m.Translate(3, 4);
  PerspectivePoint q;
  PerspectiveMatrix::TransformPoint(q, m, {10, 10});
  EXPECT_FLOAT_EQ(q.x, 7);
  EXPECT_FLOAT_EQ(q.y, 6);

  PerspectiveMatrix r;
  // The sign of the angle matters: a quarter turn takes the offset (1, 0) from the centre to (0,
  // -1), so (6, 5) lands on (5, 4).
  r.Rotate(5, 5, float(M_PI / 2));
  PerspectiveMatrix::TransformPoint(q, r, {5, 5});  // the centre stays
  EXPECT_NEAR(q.x, 5, 1e-5);
  EXPECT_NEAR(q.y, 5, 1e-5);
  PerspectiveMatrix::TransformPoint(q, r, {6, 5});
  EXPECT_NEAR(q.x, 5, 1e-5);
  EXPECT_NEAR(q.y, 4, 1e-5);

  PerspectiveMatrix s;
  // Distances from the centre are divided by the factors: (14, 18) lies (4, 8) away, which becomes
  // (4 / 2, 8 / 4) = (2, 2), hence (12, 12).
  s.Scale(10, 10, 2, 4);
  PerspectiveMatrix::TransformPoint(q, s, {14, 18});
  EXPECT_NEAR(q.x, 12, 1e-5);
  EXPECT_NEAR(q.y, 12, 1e-5);
}

TEST(PerspectiveMatrixTest, ClampedTransformReplacesSmallNegativeDenominators) {
  // w = px * x + 1 at y = 0.
  struct Case {
    float w;
    float divisor;
  } cases[] = {{-0.5f, 0.001f}, {-1.0f, -1.0f}, {-2.0f, -2.0f}, {0.5f, 0.5f}};
  for (const Case& c : cases) {
    // With px = w - 1 and the point (1, 0), the denominator is exactly c.w and the numerator is 1,
    // so q.x shows the divisor used. For w = -0.5 it is 0.001 and q.x is 1000, while -1 itself is
    // left alone.
    PerspectiveMatrix m(1, 0, 0, 1, 0, 0, c.w - 1, 0);
    PerspectivePoint q;
    PerspectiveMatrix::TransformPointClamped(q, m, {1, 0});
    EXPECT_FLOAT_EQ(q.x, 1 / c.divisor) << c.w;
  }
}

// Builds a matrix that scales the three colour channels alike. The offset goes in column 3 and is
// also in 1024ths, so 3072 adds 3 to a channel.
CombinMatrix Diagonal(int32_t v, int32_t offset = 0) {
  CombinMatrix m;
  for (int i = 0; i < 3; ++i) {
    m.At(i, i) = v;
    m.At(i, 3) = offset;
  }
  // Without this the matrix would count as inactive, and Product and ApplyToPixel would ignore its
  // coefficients.
  m.active = 1;
  return m;
}

TEST(CombinMatrixTest, DefaultsAndAlignment) {
  CombinMatrix m;
  EXPECT_EQ(m.active, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m.coefficients) % 8, 0u);
  EXPECT_EQ(m.At(0, 0), 1024);
  EXPECT_EQ(m.At(1, 1), 1024);
  EXPECT_EQ(m.At(0, 1), 0);
  CombinMatrix copy(m);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.coefficients) % 8, 0u);
  // A copy needs aligned storage of its own; sharing the pointer would let a change to one matrix
  // reach the other.
  EXPECT_NE(copy.coefficients, m.coefficients);
  CombinMatrix r;
  CombinMatrix::Product(r, CombinMatrix(), CombinMatrix());
  EXPECT_EQ(r.active, 0);
}

TEST(CombinMatrixTest, ProductComposesWithRounding) {
  CombinMatrix half = Diagonal(512), withOffset = Diagonal(512, 10), r;
  CombinMatrix::Product(r, half, half);
  EXPECT_EQ(r.active, 1);
  // 512 x 512 / 1024 = 256, a half of a half.
  EXPECT_EQ(r.At(0, 0), 256);
  EXPECT_EQ(r.At(2, 2), 256);
  EXPECT_EQ(r.At(0, 1), 0);
  CombinMatrix m1 = Diagonal(512, 7);
  CombinMatrix::Product(r, m1, withOffset);
  // The right-hand offset passes through the left matrix, 10 x 512 / 1024 = 5, and the left offset
  // 7 is then added whole.
  EXPECT_EQ(r.At(1, 3), 7 + 5);
  // Only one active: a copy of it.
  CombinMatrix::Product(r, CombinMatrix(), m1);
  EXPECT_EQ(r.At(0, 3), 7);
  CombinMatrix::Product(r, m1, CombinMatrix());
  EXPECT_EQ(r.At(0, 3), 7);

  // Halves round away from zero: 1 x 512 / 1024 = 0.5 and -0.5.
  CombinMatrix a = Diagonal(1), b = Diagonal(512), c = Diagonal(-1);
  CombinMatrix::Product(r, a, b);
  EXPECT_EQ(r.At(0, 0), 1);
  CombinMatrix::Product(r, c, b);
  EXPECT_EQ(r.At(0, 0), -1);
  // Saturation.
  CombinMatrix big = Diagonal(INT32_MAX), big2 = Diagonal(2048);
  CombinMatrix::Product(r, big, big2);
  EXPECT_EQ(r.At(0, 0), INT32_MAX);
  CombinMatrix small = Diagonal(INT32_MIN);
  CombinMatrix::Product(r, small, big2);
  EXPECT_EQ(r.At(0, 0), INT32_MIN);
}

TEST(CombinMatrixTest, ApplyToPixelClampsCoefficientsAndResults) {
  const uint8_t in[4] = {9, 100, 200, 50};
  uint8_t out[4];
  CombinMatrix id;
  id.ApplyToPixel(out, in);
  EXPECT_EQ(0, std::memcmp(out, in, 4));
  CombinMatrix half = Diagonal(512, 1024 * 3);
  // Each colour is halved and raised by 3: 100 gives 53, 200 gives 103 and 50 gives 28. Byte 0 is
  // no colour channel here and passes through as 9.
  half.ApplyToPixel(out, in);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[1], 53);
  EXPECT_EQ(out[2], 103);
  EXPECT_EQ(out[3], 28);
  CombinMatrix huge = Diagonal(100000);  // limited to 32767
  huge.ApplyToPixel(out, in);
  EXPECT_EQ(out[1], 255);
  CombinMatrix neg = Diagonal(-1024);
  neg.ApplyToPixel(out, in);
  EXPECT_EQ(out[1], 0);
  // Cross terms: row 0 takes the blue byte.
  CombinMatrix swap;
  swap.active = 1;
  swap.At(0, 0) = 0;
  swap.At(0, 2) = 1024;
  swap.ApplyToPixel(out, in);
  EXPECT_EQ(out[1], 50);
}

TEST(CombinMatrixTest, PixelWordsInBothByteOrders) {
  // Only row 0 varies, so want0 is the expected first channel; the second channel must come out
  // unchanged through the default row 1.
  struct Case {
    const char* name;
    int32_t row0[4];
    uint8_t c0, c1, c2;
    int want0;
  } cases[] = {
      {"identity", {1024, 0, 0, 0}, 200, 100, 50, 200},
      {"offset 1024 adds one", {1024, 0, 0, 1024}, 200, 100, 50, 201},
      {"sum limited to 255", {1024, 1024, 0, 0}, 200, 100, 50, 255},
      {"coefficient 40000 acts as 32767", {40000, 0, 0, 0}, 1, 0, 0, 31},
      {"negative limited to 0", {-1024, 0, 0, 0}, 200, 100, 50, 0},
      // Each pair is shifted before the halves are added: 511 >> 10 twice gives 0, not 1.
      {"pairs shifted apart", {1023, 0, 1023, 0}, 1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    CombinMatrix m;
    m.active = 1;
    for (int j = 0; j < 4; ++j) m.At(0, j) = c.row0[j];
    const uint8_t plain[4] = {7, c.c0, c.c1, c.c2};
    uint32_t word;
    // Copying the bytes, rather than shifting them into place, fixes the order in memory whatever
    // the machine's byte order.
    std::memcpy(&word, plain, 4);
    uint8_t out[4];
    const uint32_t r = m.ApplyToPixel(word);
    std::memcpy(out, &r, 4);
    EXPECT_EQ(out[0], 7) << c.name;
    EXPECT_EQ(out[1], c.want0) << c.name;
    EXPECT_EQ(out[2], c.c1) << c.name;
    // The same pixel reversed: the first channel now sits in byte 2 and the untouched byte in byte
    // 3, so the expected values move with them.
    const uint8_t swapped[4] = {c.c2, c.c1, c.c0, 9};
    std::memcpy(&word, swapped, 4);
    const uint32_t rs = m.ApplyToPixelSwapped(word);
    std::memcpy(out, &rs, 4);
    EXPECT_EQ(out[3], 9) << c.name;
    EXPECT_EQ(out[2], c.want0) << c.name;
    EXPECT_EQ(out[1], c.c1) << c.name;
  }
  CombinMatrix off;  // inactive: unchanged whatever the coefficients
  off.At(0, 3) = 99999;
  EXPECT_EQ(off.ApplyToPixel(0x12345678u), 0x12345678u);
  EXPECT_EQ(off.ApplyToPixelSwapped(0x12345678u), 0x12345678u);
  CombinMatrix copy;
  copy.Assign(Diagonal(512));
  EXPECT_EQ(copy.active, 1);
  EXPECT_EQ(copy.At(1, 1), 512);
}

}  // namespace

