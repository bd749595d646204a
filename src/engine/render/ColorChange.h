#pragma once
// The colour change of the red-eye correction: which colours change (a weighted colour range around
// a reference colour) and how (replace, shift, or set or scale in hue, saturation and value), all
// in 12-bit fixed point. Hue runs over 0..0x6000 (six sectors of 0x1000).
#include <cstdint>

#include "engine/render/PixelKernels.h"

// Hue, saturation and value of R, G, B; negative colours are negated in place first.
void ColorToHSV(ColorValue& colour, int32_t& hue, int32_t& saturation, int32_t& value);
// Writes R, G and B; the other components stay as they are.
void ColorFromHSV(ColorValue& colour, int32_t hue, int32_t saturation, int32_t value);

// Hue, saturation and value of a 16-bit colour: in = R, G, B; out = H, S, V. Hue counts 65536ths
// of a turn (0x5555 one third), 0xFFFF for greys and black.
void RgbToHsv16(const uint16_t in[3], uint16_t out[3]);

// 8192 weights 4095 x 2^(-i^2 / 2^22), made on first use and kept.
const int32_t* ColorMatchWeights();

struct ColorChange {
  enum Mode : int32_t { kReplace = 0, kShift = 1, kSetHSV = 2, kScaleHSV = 5, kNoChange = 8 };

  ColorChange();  // the default state, derived

  // Recomputes the derived part; after any change of the stored part.
  void Derive();
  // Components 1..3 of delta get the weighted change of components 1..3 (R, G, B) of pixel.
  void Apply(const Pixel4& pixel, Pixel4& delta) const;
  // Weight (0..4095) of a pixel of hue H, saturation S, value V.
  int32_t Weight(int32_t H, int32_t S, int32_t V) const;

  bool SameStored(const ColorChange& o) const;

  // Stored part.
  int32_t mode = kScaleHSV;
  ColorValue from, to;
  uint8_t change[4] = {1, 0, 0, 0};
  uint8_t matching = 1;
  ColorValue reference;
  int32_t tolerance[3] = {6142, 4095, 4095};
  uint8_t match[3] = {1, 0, 0};
  int16_t selectivity = 100;

  // Derived part.
  int32_t tolH = 0, tolS = 0, tolV = 0;
  int32_t limitH = 0, limitS = 0, limitV = 0;
  int32_t refH = 0, refS = 0, refV = 0;
  int32_t fromH = 0, fromS = 0, fromV = 0;
  int32_t toH = 0, toS = 0, toV = 0;
  int32_t shiftR = 0, shiftG = 0, shiftB = 0;
  int32_t hueShift = 0, satShift = 0, valShift = 0;
  int64_t satRatio = 0, valRatio = 0;
  int64_t satCap = 0, valCap = 0;
  bool hueOn = false, satOn = false;
};
