#pragma once
// Levels curves: black and white points, gamma and output range per channel, built into tables.
#include <cstdint>

class PickedColorSet;

class LevelsChannel {
 public:
  LevelsChannel() { Reset(); }

  void Reset();
  void SetInputBlack(int v, bool resetGamma);
  void SetInputWhite(int v, bool resetGamma);
  void SetOutputBlack(uint8_t v) { outputBlack = v; }
  void SetOutputWhite(uint8_t v) { outputWhite = v; }
  void SetTarget(uint8_t v) { target = v; }
  // Sets the gamma that maps the sample to the target.
  void EstimateGamma(int sample);
  void BuildTable(uint8_t out[256]) const;

  uint8_t inputBlack = 0;
  uint8_t inputWhite = 255;
  float gamma = 1.0f;
  uint8_t outputBlack = 0;
  uint8_t outputWhite = 255;
  uint8_t target = 127;
};

// Master, red, green, blue and a fifth curve built only on request; the colour curve applies
// first, the master second.
class LevelsSet {
 public:
  enum Channel { kMaster = 0, kRed = 1, kGreen = 2, kBlue = 3, kFifth = 4 };

  void Reset();
  // Colours are records of 16-bit components, red, green and blue first; their low bytes count.
  void SetTargets(const int16_t black[3], const int16_t grey[3], const int16_t white[3]);
  void SetInputBlacks(const int16_t colour[3]);
  void SetInputWhites(const int16_t colour[3]);
  void EstimateGammas(const int16_t colour[3]);
  void BuildTables(uint8_t master[256], uint8_t red[256], uint8_t green[256], uint8_t blue[256],
                   uint8_t* fifth) const;
  void BuildColorTables(PickedColorSet& out) const;

  LevelsChannel channels[5];
};
