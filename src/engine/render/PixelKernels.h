#pragma once
// Fixed-point kernels shared by the layer contents: edge tables, the hard-edge filter of a 4 x 4
// block, the four-lane corner interpolation, colour values and the run colour test.
#include <cstdint>

// Four signed 16-bit lanes; lanes 1..3 are red, green and blue as 12-bit values.
struct Pixel4 {
  int16_t lane[4] = {0, 0, 0, 0};
};

// Red, green, blue and four derived components; 0x8000 marks a derived one as unset.
struct ColorValue {
  static constexpr int16_t kUnset = int16_t(-32768);
  int16_t c[7] = {0, 0, 0, kUnset, kUnset, kUnset, kUnset};
  void Set(int16_t red, int16_t green, int16_t blue) {
    c[0] = red;
    c[1] = green;
    c[2] = blue;
    ClearDerived();
  }
  void ClearDerived() { c[3] = c[4] = c[5] = c[6] = kUnset; }
  void Unset() { c[0] = c[1] = c[2] = kUnset; }
  int16_t Red() const { return c[0]; }
  int16_t Green() const { return c[1]; }
  int16_t Blue() const { return c[2]; }
};

// Built once for the program (the first content constructor builds them).
void EnsureEdgeTables();
// -4096 for v <= -2048, 0 for -2047..2048, 4096 for v >= 2049; v is clamped into -8192..8191.
int16_t EdgeThreshold(int32_t v);
// trunc(64 sqrt(i)) + 2048 for i in 0..1023.
int16_t EdgeRamp(int32_t i);

// Crisp edge at +-2048 blurred over one pixel of the local gradient; in place, row-major.
void EdgeSharpen4x4(int16_t values[16]);

// The midpoint interpolation on four-lane pixels, each lane added in 16 bits with wrap-around.
void InterpolateQuad4x4Lanes(const Pixel4& a, const Pixel4& b, const Pixel4& c, const Pixel4& d,
                             Pixel4 out[16]);

// Whether the high bytes of lanes 1..3 differ along a run (every third pixel from 15 on).
bool ColoursDiffer(const Pixel4* pixels, int32_t count);

// Lane helpers of the packed-integer kernels.
inline int16_t MulHigh(int32_t a, int32_t b) { return int16_t((a * b) >> 16); }
inline int16_t Saturate16(int32_t v) {
  return int16_t(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
inline int16_t Shl4(int32_t v) { return int16_t(uint16_t(uint32_t(v) << 4)); }

// An abstract buffer of 32-bit pixels with 16-bit dimensions and a locked flag; the offscreen
// pictures of the graphics subsystem derive from it.
class PixelBlock {
 public:
  PixelBlock(uint16_t width, uint16_t height) : width(width), height(height) {}
  virtual ~PixelBlock() = default;
  virtual void Reserved() = 0;
  virtual void Lock() { locked = true; }
  virtual void Unlock() { locked = false; }
  virtual uint32_t* RowPointer(int32_t row) = 0;

  // Reverses the byte order of every pixel of rows top..bottom-1, columns left..right-1
  // (compared unsigned, within the block), locking for the time only when it was not locked.
  void SwapPixelBytes(int32_t top, int32_t left, int32_t bottom, int32_t right);

  uint16_t width;
  uint16_t height;
  bool locked = false;
};

// The masked 4 x 4 block blend of a picture record: for each of the 16 pixels (weight w, sample
// bytes s, components t, all four components alike) t = wrap16(sat16(((4096 - w) t >> 16) +
// ((16 s) w >> 16)) << 4), each product floored on its own, the sum saturated before the shift and
// the shift wrapping: the packed 16-bit high-half multiplies, saturating add and shift.
void MaskedCellBlend(Pixel4 pixels[16], const uint8_t samples[64], const int16_t weights[16]);
// One pixel of that blend: sample bytes s at weight w.
void MaskedPixelBlend(Pixel4& pixel, const uint8_t s[4], int32_t w);
