#pragma once
// Automatic levels from a photo's red, green and blue histograms, and matching one photo to a
// reference photo by brightness or by colour. Results are channel tables.
#include <cstdint>

#include "engine/masks/Levels.h"
#include "engine/images/PickedColorSet.h"

class PRIImage;

// Red, green and blue counts of an image seen through its colour tables; the pixel count is the
// sum of the red counts.
struct ChannelHistograms {
  int32_t counts[3][256];
  int64_t pixels = 0;
};

// False when the image gives no histograms.
bool ReadHistograms(PRIImage* image, const PickedColorSet* tables, ChannelHistograms& out);

class TAutoLevels : public LevelsSet {
 public:
  static constexpr int16_t kUnset = int16_t(0x8000);

  // Without an image the object stays empty. With one, the black and white points from the
  // neutral-balanced levels become the curve's input points.
  TAutoLevels(PRIImage* image, const PickedColorSet* tables);

  // The curve's tables after the source's own tables; identity tables without a source.
  PickedColorSet GetTables() const;

  // Each answers false when the source has no pixels; the triples are then left as they were.
  bool ComputeLevels(int16_t black[3], int16_t middle[3], int16_t white[3], bool balance);
  bool ComputePercentiles(int16_t low[3], int16_t middle[3], int16_t high[3]);

  bool HasSource() const { return hasSource != 0; }

  PRIImage* sourceImage = nullptr;
  PickedColorSet sourceTables;  // not valid when the source has none
  uint8_t hasSource = 0;
  float clip = 0.005f;
  int16_t blackPoint[3] = {kUnset, kUnset, kUnset};
  int16_t middlePoint[3] = {kUnset, kUnset, kUnset};
  int16_t whitePoint[3] = {kUnset, kUnset, kUnset};
};

// A reference photo and the photo to match to it, each with its colour tables (or none).
struct TPhotoPair {
  PRIImage* referenceImage = nullptr;
  const PickedColorSet* referenceTables = nullptr;
  PRIImage* image = nullptr;
  const PickedColorSet* tables = nullptr;
};

// One offset for all channels that brings the photo's mean luminance to the reference's; the
// photo is measured through `tables` when given, else through the pair's.
PickedColorSet MatchBrightness(const TPhotoPair& pair, const PickedColorSet* tables = nullptr);
// The photo's 20/50/80 % points carried to the reference's.
PickedColorSet MatchColor(const TPhotoPair& pair);

// Sum over levels of level x luminance count, and the pixel count (the red counts' sum).
void LuminanceSum(const int32_t red[256], const int32_t green[256], const int32_t blue[256],
                  double& sum, int64_t& pixels);
int ClampLevel(float v);
