#pragma once
// Floating-point 3 x 4 colour matrix with a homogeneous element: colour-space conversions
// (RGB, PhotoYCC, monochrome) and the colour twist of image views.
#include <cstdint>

class PColorTwist {
 public:
  PColorTwist();

  void Assign(const PColorTwist& other);
  void FromMatrix4x4(const float m[16]);
  void ToMatrix4x4(float m[16]) const;
  void SetPredefined(int32_t number);
  // result = a x b (b applied first).
  static void Product(PColorTwist& result, const PColorTwist& a, const PColorTwist& b);
  void SetAlphaWeight() { alphaWeight = 1; }
  void SetUseOutputTable() { useOutputTable = 1; }
  bool IsIdentity() const;

  // In place over count 4-byte pixels.
  void ApplyCompressed(uint8_t* pixels, int32_t count) const;
  void ApplyExpanded(uint8_t* pixels, int32_t count) const;
  int32_t ApplyInLayout(uint8_t* pixels, int32_t pixelType, int32_t count) const;

  float m[3][4];
  float m33;
  uint8_t useOutputTable;
  uint8_t alphaWeight;
};

// Extended-range channel value (0 .. 360) to a byte, and a byte to the extended range.
extern const uint8_t kColorTwistOutputTable[361];
extern const uint16_t kColorTwistInputTable[256];
