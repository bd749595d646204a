/*
 * Checks the arithmetic of a 3x4 colour matrix, with m33 beneath its offset column, and its use on
 * four-byte pixels in place. Matrices are filled by hand, by predefined number or from a 4x4
 * array. Two flags alter the result without touching the matrix: one scales the offsets by the
 * pixel's alpha, the other sends results through a table instead of clamping them.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "imagekit/core/ColorTwist.h"

namespace {

TEST(ColorTwistTest, IdentityAndProducts) {
  PColorTwist id;
  EXPECT_TRUE(id.IsIdentity());
  PColorTwist m;
  // Negative zero equals zero as a float but differs in its bits, so the identity test must
  // compare values, not memory.
  m.m[0][3] = -0.0f;
  EXPECT_TRUE(m.IsIdentity());
  m.m[0][3] = 0.5f;
  EXPECT_FALSE(m.IsIdentity());

  PColorTwist to, from, r;
  to.SetPredefined(0);
  from.SetPredefined(1);
  PColorTwist::Product(r, from, to);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(r.m[i][j], i == j ? 1.0f : 0.0f, 2e-4f) << i << j;
  EXPECT_FLOAT_EQ(r.m33, 1.0f);

  PColorTwist other;
  other.SetPredefined(99);
  EXPECT_TRUE(other.IsIdentity());
}

TEST(ColorTwistTest, ProductHasTheHomogeneousColumn) {
  // A = scale 2 with offset 1; B = offset 3 with m33 = 0.5: column 3 = A x B03 + A03 x B33.
  PColorTwist a, b, r;
  for (int i = 0; i < 3; ++i) {
    a.m[i][i] = 2;
    a.m[i][3] = 1;
    b.m[i][3] = 3;
  }
  b.m33 = 0.5f;
  // Set on an operand to show that the product does not inherit the flag.
  a.SetAlphaWeight();
  PColorTwist::Product(r, a, b);
  EXPECT_FLOAT_EQ(r.m[0][3], 2 * 3 + 1 * 0.5f);
  EXPECT_FLOAT_EQ(r.m33, 0.5f);
  EXPECT_EQ(r.alphaWeight, 0);
}

TEST(ColorTwistTest, MatrixRoundTrip) {
  float in[16], out[16];
  for (int i = 0; i < 16; ++i) in[i] = float(i + 1);
  // The -1 marks what ToMatrix4x4 leaves alone: out[12] keeps it, while out[15] receives m33.
  for (float& v : out) v = -1;
  PColorTwist t;
  t.SetUseOutputTable();
  t.FromMatrix4x4(in);
  EXPECT_EQ(t.useOutputTable, 0);
  t.ToMatrix4x4(out);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], in[i]);
  EXPECT_EQ(out[12], -1);
  EXPECT_EQ(out[15], 16);
  PColorTwist c;
  c.SetAlphaWeight();
  // Assign copies the matrix but leaves c's own alpha weight set.
  c.Assign(t);
  EXPECT_EQ(c.alphaWeight, 1);
  EXPECT_EQ(c.m[2][3], 12);
}

TEST(ColorTwistTest, ApplyCompressedClampsOrUsesTheOutputTable) {
  PColorTwist id;
  uint8_t p[4] = {12, 200, 255, 7};
  id.ApplyCompressed(p, 1);
  EXPECT_EQ(p[0], 12);
  EXPECT_EQ(p[1], 200);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[3], 7);
  id.SetUseOutputTable();
  id.ApplyCompressed(p, 1);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], 230);
  EXPECT_EQ(p[2], 248);
  EXPECT_EQ(p[3], 7);
  // Out of range with the table: negative to entry 0, above 360 to entry 360.
  PColorTwist big;
  big.SetPredefined(5);
  big.m[1][1] = -1;
  big.SetUseOutputTable();
  uint8_t q[4] = {200, 10, 0, 0};
  big.ApplyCompressed(q, 1);
  EXPECT_EQ(q[0], 255);
  EXPECT_EQ(q[1], 0);
  // Without the table: below 1 gives 0, above 254 gives 255, else truncated.
  PColorTwist s;
  s.m[0][0] = 0.9f;
  s.m[1][1] = 1.27f;
  s.m[2][2] = 0.5f;
  uint8_t r[4] = {1, 201, 255, 0};
  // 1 * 0.9 = 0.9 gives 0, 201 * 1.27 = 255.27 gives 255, and 255 * 0.5 = 127.5 is cut to 127.
  s.ApplyCompressed(r, 1);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 255);
  EXPECT_EQ(r[2], 127);
}

TEST(ColorTwistTest, AlphaWeightScalesTheOffsets) {
  PColorTwist t;
  t.m[0][3] = 100;
  t.SetAlphaWeight();
  uint8_t p[4] = {0, 0, 0, 51};
  // The offset is weighted by alpha: 100 * 51 / 255 = 20.
  t.ApplyCompressed(p, 1);
  EXPECT_EQ(p[0], 20);
}

TEST(ColorTwistTest, ApplyExpandedReadsTheInputTable) {
  PColorTwist id;
  uint8_t p[4] = {255, 1, 128, 9};
  id.ApplyExpanded(p, 1);
  EXPECT_EQ(p[0], 255);  // 342 clamped
  EXPECT_EQ(p[1], 1);    // table entry 1 is 1, not below 1
  EXPECT_EQ(p[2], 101);
  EXPECT_EQ(p[3], 9);
}

TEST(ColorTwistTest, ApplyInLayoutFollowsThePixelType) {
  PColorTwist id;
  id.SetAlphaWeight();
  uint8_t p[4] = {200, 100, 50, 128};
  EXPECT_EQ(id.ApplyInLayout(p, 2, 1), 1);
  EXPECT_EQ(p[0], 128);  // clamped to alpha
  EXPECT_EQ(p[1], 100);
  EXPECT_EQ(p[2], 50);
  EXPECT_EQ(p[3], 128);

  // Type 6 reads bytes 3, 2, 1 as channels 0, 1, 2.
  PColorTwist swap;
  swap.m[0][0] = 0;
  swap.m[0][1] = 1;
  uint8_t q[4] = {1, 2, 3, 4};
  // Channel 0 now takes channel 1, so byte 3 receives the 3 from byte 2.
  EXPECT_EQ(swap.ApplyInLayout(q, 6, 1), 1);
  EXPECT_EQ(q[3], 3);
  uint8_t r[4] = {1, 2, 3, 4};
  // Type 7 is refused with 0 and the pixel stays as it was.
  EXPECT_EQ(swap.ApplyInLayout(r, 7, 1), 0);
  EXPECT_EQ(r[3], 4);
  // Types without alpha ignore the alpha weight.
  PColorTwist off;
  off.m[0][3] = 10;
  off.SetAlphaWeight();
  // Byte 0 is zero, so weighting by it would wipe out the offset; 5 + 10 = 15 shows the full
  // offset.
  uint8_t s[4] = {0, 5, 5, 5};
  off.ApplyInLayout(s, 0, 1);
  EXPECT_EQ(s[1], 15);
}

}  // namespace
