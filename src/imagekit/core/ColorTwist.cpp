/*
 * Transforms pixel colours in place with a 3 x 4 matrix: each new channel is a weighted sum of the
 * three old ones plus an offset. Matrices come from a 16-element array, a numbered preset or a
 * product of two others. The Apply methods then run them over four-byte pixels and differ in the
 * tables used and the byte order accepted. Results are brought into byte range before they are
 * stored.
 */
#include "imagekit/core/ColorTwist.h"

#include <cstring>

// Indexed by a matrix result limited to 0 to 360, hence 361 entries.
const uint8_t kColorTwistOutputTable[361] = {
    0, 1, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
    14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 25, 26, 28, 29, 30, 31,
    33, 34, 35, 36, 38, 39, 40, 41, 43, 44, 45, 47, 48, 49, 51, 52,
    53, 55, 56, 57, 59, 60, 61, 63, 64, 65, 67, 68, 70, 71, 72, 74,
    75, 76, 78, 79, 81, 82, 83, 85, 86, 88, 89, 91, 92, 93, 95, 96,
    98, 99, 101, 102, 103, 105, 106, 108, 109, 111, 112, 113, 115, 116, 118, 119,
    121, 122, 123, 125, 126, 128, 129, 130, 132, 133, 134, 136, 137, 138, 140, 141,
    142, 144, 145, 146, 148, 149, 150, 152, 153, 154, 155, 157, 158, 159, 160, 162,
    163, 164, 165, 166, 168, 169, 170, 171, 172, 174, 175, 176, 177, 178, 179, 180,
    182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 194, 195, 196, 197, 198,
    199, 200, 201, 202, 203, 204, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213,
    213, 214, 215, 216, 217, 217, 218, 219, 220, 221, 221, 222, 223, 223, 224, 225,
    225, 226, 227, 227, 228, 229, 229, 230, 230, 231, 231, 232, 233, 233, 234, 234,
    235, 235, 236, 236, 236, 237, 237, 238, 238, 238, 239, 239, 240, 240, 240, 241,
    241, 241, 242, 242, 242, 242, 243, 243, 243, 244, 244, 244, 244, 245, 245, 245,
    245, 245, 246, 246, 246, 246, 246, 247, 247, 247, 247, 247, 247, 248, 248, 248,
    248, 248, 248, 249, 249, 249, 249, 249, 249, 249, 249, 249, 250, 250, 250, 250,
    250, 250, 250, 250, 250, 250, 251, 251, 251, 251, 251, 251, 251, 251, 251, 251,
    251, 251, 251, 251, 252, 252, 252, 252, 252, 252, 252, 252, 252, 252, 252, 252,
    252, 252, 252, 252, 252, 253, 253, 253, 253, 253, 253, 253, 253, 253, 253, 253,
    253, 253, 253, 253, 253, 253, 253, 254, 254, 254, 254, 254, 254, 254, 254, 254,
    254, 254, 254, 254, 254, 254, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255,
};

// Spreads a byte over a wider range, up to 342. It runs roughly opposite to the output table: byte
// 128 becomes 101 here, and entry 101 there is 128.
const uint16_t kColorTwistInputTable[256] = {
    0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
    18, 19, 20, 21, 22, 23, 23, 24, 25, 26, 27, 28, 28, 29, 30, 31,
    32, 32, 33, 34, 35, 36, 36, 37, 38, 39, 40, 40, 41, 42, 43, 43,
    44, 45, 46, 46, 47, 48, 49, 49, 50, 51, 52, 52, 53, 54, 55, 55,
    56, 57, 58, 58, 59, 60, 60, 61, 62, 63, 63, 64, 65, 66, 66, 67,
    68, 68, 69, 70, 71, 71, 72, 73, 73, 74, 75, 75, 76, 77, 78, 78,
    79, 80, 80, 81, 82, 82, 83, 84, 85, 85, 86, 87, 87, 88, 89, 89,
    90, 91, 92, 92, 93, 94, 94, 95, 96, 96, 97, 98, 99, 99, 100, 101,
    101, 102, 103, 104, 104, 105, 106, 107, 107, 108, 109, 110, 110, 111, 112, 113,
    113, 114, 115, 116, 116, 117, 118, 119, 119, 120, 121, 122, 123, 123, 124, 125,
    126, 127, 127, 128, 129, 130, 131, 132, 132, 133, 134, 135, 136, 137, 137, 138,
    139, 140, 141, 142, 143, 144, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153,
    154, 155, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 167, 168, 169,
    170, 171, 172, 173, 174, 175, 177, 178, 179, 180, 182, 183, 184, 185, 187, 188,
    190, 191, 193, 194, 196, 197, 199, 201, 203, 204, 206, 208, 210, 213, 215, 218,
    220, 223, 226, 230, 233, 237, 242, 247, 253, 259, 268, 278, 292, 309, 327, 342,
};

namespace {

constexpr float kInv255 = 0.003921569f;

// The limits are tested before the cast because converting an out-of-range float to an integer is
// undefined. Fractions are cut off, except that anything above 254 becomes 255: 253.9 gives 253
// and 254.1 gives 255.
inline uint8_t ClampPlain(float r) {
  if (!(r >= 1.0f)) return 0;  // NaN included
  if (r > 254.0f) return 255;
  return static_cast<uint8_t>(static_cast<int32_t>(r));
}

inline uint8_t ClampTable(float r) {
  if (!(r >= 0.0f)) return 0;  // NaN included
  // Larger results share the last entry, so the index stays inside the table.
  int32_t i = r > 360.0f ? 360 : static_cast<int32_t>(r);
  return kColorTwistOutputTable[i];
}

// The weight w scales only the offset column. m33 plays no part here.
inline void Twist(const PColorTwist& t, float c0, float c1, float c2, float w, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = t.m[i][0] * c0 + t.m[i][1] * c1 + t.m[i][2] * c2 + t.m[i][3] * w;
}

}  // namespace

PColorTwist::PColorTwist() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, m33(1), useOutputTable(0), alphaWeight(0) {}

// Copies the matrix only; useOutputTable and alphaWeight keep the values of the target.
void PColorTwist::Assign(const PColorTwist& other) {
  std::memcpy(m, other.m, sizeof m);
  m33 = other.m33;
}

// Reads the array row by row. The last row is taken to be 0, 0, 0, a[15], so a[12] to a[14] are
// ignored.
void PColorTwist::FromMatrix4x4(const float a[16]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = a[i * 4 + j];
  m33 = a[15];
  useOutputTable = 0;
  alphaWeight = 0;
}

// Elements a[12] to a[14] are not written, so a caller who needs the full matrix sets them
// beforehand.
void PColorTwist::ToMatrix4x4(float a[16]) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) a[i * 4 + j] = m[i][j];
  a[15] = m33;
}

void PColorTwist::SetPredefined(int32_t number) {
  // Cleared first, so that each preset names only its nonzero entries. The two flags are left
  // alone.
  std::memset(m, 0, sizeof m);
  m33 = 1.0f;
  switch (number) {
    case 0:
      m[0][0] = 181.9f;
      m[1][1] = 111.4f; m[1][3] = 156.0f;
      m[2][2] = 135.64f; m[2][3] = 137.0f;
      break;
    // Undoes preset 0: 1 / 181.9 is 0.005498, and the offset 156 / 111.4 is 1.40036.
    case 1:
      m[0][0] = 0.005498f;
      m[1][1] = 0.008977f; m[1][3] = -1.40036f;
      m[2][2] = 0.007373f; m[2][3] = -1.01003f;
      break;
    // Undoes preset 3, rebuilding red, green and blue from luma, blue minus luma and red minus
    // luma. The green factors are 0.114 / 0.587 = 0.194 and 0.299 / 0.587 = 0.509.
    case 2:
      m[0][0] = 1; m[0][2] = 1;
      m[1][0] = 1; m[1][1] = -0.194f; m[1][2] = -0.509f;
      m[2][0] = 1; m[2][1] = 1;
      break;
    // Luma from red, green and blue, then blue minus luma and red minus luma; 0.886 is 1 - 0.114.
    case 3:
      m[0][0] = 0.299f; m[0][1] = 0.587f; m[0][2] = 0.114f;
      m[1][0] = -0.299f; m[1][1] = -0.587f; m[1][2] = 0.886f;
      m[2][0] = 0.701f; m[2][1] = -0.587f; m[2][2] = -0.114f;
      break;
    case 4:
      m[0][0] = m[1][1] = m[2][2] = 0.004047f;
      break;
    // The inverse of preset 4, as 1 / 247.1 is 0.004047.
    case 5:
      m[0][0] = m[1][1] = m[2][2] = 247.1f;
      break;
    // Keeps only the luma row of preset 3; the other two results are zero.
    case 6:
      m[0][0] = 0.299f; m[0][1] = 0.587f; m[0][2] = 0.114f;
      break;
    default:
      m[0][0] = m[1][1] = m[2][2] = 1.0f;
      break;
  }
}

// The result applies b first and then a, so the order of the arguments matters.
void PColorTwist::Product(PColorTwist& r, const PColorTwist& a, const PColorTwist& b) {
  // Built in a local, so r may be the same object as a or b.
  PColorTwist t;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) t.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    // The offset of b passes through a: doubling after adding 10 gives an offset of 20.
    t.m[i][3] = a.m[i][0] * b.m[0][3] + a.m[i][1] * b.m[1][3] + a.m[i][2] * b.m[2][3] + a.m[i][3] * b.m33;
  }
  t.m33 = a.m33 * b.m33;
  r.Assign(t);
  r.useOutputTable = 0;
  r.alphaWeight = 0;
}

// Compares exactly, without a tolerance, and does not look at the flags.
bool PColorTwist::IsIdentity() const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      if (m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
  return m33 == 1.0f;
}

void PColorTwist::ApplyCompressed(uint8_t* p, int32_t count) const {
  for (int32_t n = 0; n < count; ++n, p += 4) {
    // With alphaWeight on, the offset shrinks with the pixel's alpha: at alpha 51 the weight is
    // 0.2, and an offset of 100 adds 20.
    float w = alphaWeight ? float(p[3]) * kInv255 : 1.0f;
    // All three results are collected before any is stored, since each row reads all the old
    // channels.
    float o[3];
    Twist(*this, p[0], p[1], p[2], w, o);
    for (int i = 0; i < 3; ++i) p[i] = useOutputTable ? ClampTable(o[i]) : ClampPlain(o[i]);
  }
}

void PColorTwist::ApplyExpanded(uint8_t* p, int32_t count) const {
  for (int32_t n = 0; n < count; ++n, p += 4) {
    float w = alphaWeight ? float(p[3]) * kInv255 : 1.0f;
    float o[3];
    // The table sits on the input side here, and results are clamped plainly whatever
    // useOutputTable says.
    Twist(*this, kColorTwistInputTable[p[0]], kColorTwistInputTable[p[1]], kColorTwistInputTable[p[2]], w, o);
    for (int i = 0; i < 3; ++i) p[i] = ClampPlain(o[i]);
  }
}

// Returns 1 when the pixels were transformed, or 0 for an unknown layout, whose pixels stay
// untouched.
int32_t PColorTwist::ApplyInLayout(uint8_t* p, int32_t pixelType, int32_t count) const {
  // Byte positions of the three channels in matrix order, so one matrix serves each layout.
  int c[3];
  int alpha = -1;
  switch (pixelType) {
    case 0: case 3: c[0] = 1; c[1] = 2; c[2] = 3; break;
    case 1: case 4: c[0] = 1; c[1] = 2; c[2] = 3; alpha = 0; break;
    case 2: case 5: c[0] = 0; c[1] = 1; c[2] = 2; alpha = 3; break;
    case 6: c[0] = 3; c[1] = 2; c[2] = 1; break;
    case 8: c[0] = 2; c[1] = 1; c[2] = 0; alpha = 3; break;
    default: return 0;
  }
  for (int32_t n = 0; n < count; ++n, p += 4) {
    // Alpha is also the ceiling for the results, even with alphaWeight off: at alpha 128 a result
    // of 200 is stored as 128. Layouts without alpha use 255.
    float a = alpha >= 0 ? float(p[alpha]) : 255.0f;
    float w = (alpha >= 0 && alphaWeight) ? a * kInv255 : 1.0f;
    float o[3];
    Twist(*this, p[c[0]], p[c[1]], p[c[2]], w, o);
    for (int i = 0; i < 3; ++i) {
      float r = o[i];
      uint8_t v;
      if (!(r >= 1.0f)) v = 0;  // NaN included
      else if (r > a) v = static_cast<uint8_t>(a);
      else v = static_cast<uint8_t>(static_cast<int32_t>(r));
      p[c[i]] = v;
    }
  }
  return 1;
}
