/*
 * Measures photos through their channel histograms and turns the result into color tables, either
 * to stretch one photo's levels or to bring a photo closer to a reference. Histograms are read
 * through the tables a photo already carries, so a new correction is worked out on top of them and
 * then composed with them. TAutoLevels keeps the image, those tables and the current levels; its
 * constructor fills the levels and GetTables builds the result from them. MatchBrightness needs
 * only a mean shift, while MatchColor sets percentile points on a TAutoLevels before asking for
 * its tables.
 */
#include "engine/masks/AutoLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imagekit/core/PRIImage.h"

// False for a null image or a failed histogram call; out.pixels is then 0, but after a failed call
// the counts should not be relied on. Null or invalid tables mean the image is measured as it is.
bool ReadHistograms(PRIImage* image, const PickedColorSet* tables, ChannelHistograms& out) {
  std::memset(out.counts, 0, sizeof out.counts);
  out.pixels = 0;
  if (!image) return false;
  ToolkitCurves curves;
  if (tables && tables->valid) {
    curves.enabled = 1;
    std::memcpy(curves.tables, tables->tables, sizeof curves.tables);
  }
  int32_t alpha[256];
  int32_t* channels[4] = {alpha, out.counts[0], out.counts[1], out.counts[2]};
  if (image->ComputeHistograms(channels, nullptr, tables && tables->valid ? &curves : nullptr) != 0)
    return false;
  // The total comes from the red counts alone, and callers use it for the green and blue
  // thresholds too.
  for (int i = 0; i < 256; ++i) out.pixels += out.counts[0][i];
  return true;
}

// The weights add up to 1, so sum / pixels is the mean luminance on the 0 to 255 scale: if every
// pixel is (100, 100, 100), the mean is 100.
void LuminanceSum(const int32_t red[256], const int32_t green[256], const int32_t blue[256],
                  double& sum, int64_t& pixels) {
  sum = 0;
  pixels = 0;
  for (int i = 0; i < 256; ++i) {
    sum += i * (0.299 * red[i] + 0.587 * green[i] + 0.114 * blue[i]);
    pixels += red[i];
  }
}

int ClampLevel(float v) { return v < 0 ? 0 : (v > 255 ? 255 : int(v)); }

// ---------------------------------------------------------------------------------------------

TAutoLevels::TAutoLevels(PRIImage* image, const PickedColorSet* tables) {
  Reset();
  if (!image) return;
  sourceImage = image;
  if (tables) sourceTables = *tables;
  // Must be set before ComputeLevels, which applies sourceTables only when hasSource is set.
  hasSource = 1;
  // ComputeLevels writes nothing when it fails, so the levels from Reset stay in place and
  // GetTables still works.
  if (!ComputeLevels(blackPoint, middlePoint, whitePoint, true)) return;
  // A black point above the white point (a photo of one or two levels) is put in order rather
  // than letting the setters push the black point to 0.
  int16_t black[3], white[3];
  for (int c = 0; c < 3; ++c) {
    black[c] = std::min(blackPoint[c], whitePoint[c]);
    white[c] = std::max(blackPoint[c], whitePoint[c]);
  }
  SetInputBlacks(black);
  SetInputWhites(white);
}

PickedColorSet TAutoLevels::GetTables() const {
  if (!hasSource) return PickedColorSet::Identity();
  PickedColorSet curve, out;
  BuildColorTables(curve);
  ComposeColorTables(out, curve, sourceTables);
  return out;
}

namespace {

int16_t PickLowest(const int16_t v[3]) {
  const int16_t r = v[0], g = v[1], b = v[2];
  if (r < g && r < b) return r;
  if (g < r) return b > g ? g : b;
  return b;
}

int16_t PickHighest(const int16_t v[3]) {
  const int16_t r = v[0], g = v[1], b = v[2];
  if (r > g && r > b) return r;
  if (g > r) return b < g ? g : b;
  return b;
}

int16_t PickNearestMiddle(const int16_t v[3]) {
  const int d[3] = {std::abs(v[0] - 127), std::abs(v[1] - 127), std::abs(v[2] - 127)};
  if (d[0] < d[1] && d[0] < d[2]) return v[0];
  if (d[1] < d[0] && d[1] < d[2]) return v[1];
  return v[2];
}

// Adds counts from `level` on until the sum reaches the threshold or the levels run out;
// answers the level after the last one added.
int WalkUp(const int32_t count[256], int level, int64_t& sum, int64_t threshold) {
  while (sum < threshold && level < 256) sum += count[level++];
  return level;
}

}  // namespace

bool TAutoLevels::ComputeLevels(int16_t black[3], int16_t middle[3], int16_t white[3], bool balance) {
  ChannelHistograms h;
  if (!ReadHistograms(sourceImage, hasSource ? &sourceTables : nullptr, h) || h.pixels <= 0)
    return false;
  const int64_t n = h.pixels;
  // The added 1 keeps the threshold above zero, so the walks pass empty end levels even when clip
  // is 0.
  const int64_t t = int64_t(double(n) * clip) + 1;
  const int64_t half = int64_t(double(n) * 0.5);
  for (int c = 0; c < 3; ++c) {
    const int32_t* count = h.counts[c];
    int64_t s = 0;
    black[c] = int16_t(WalkUp(count, 0, s, t));
    int w = 255;
    s = 0;
    while (s < t && w >= 1) s += count[w--];
    // Both ends land one level beyond the last one counted. With all pixels at level 100, black is
    // 101 and white is 99, the crossed order the constructor sorts out.
    white[c] = int16_t(w);
    int m = 0;
    s = 0;
    while (s < half && m < white[c]) s += count[m++];
    // The middle walk stops at the white point, so white has to be found first.
    middle[c] = int16_t(m);
  }
  // Balancing gives the three channels the same points, so the correction treats them alike;
  // without it each channel keeps its own.
  if (balance) {
    const int16_t b = PickLowest(black), w = PickHighest(white), m = PickNearestMiddle(middle);
    for (int c = 0; c < 3; ++c) {
      black[c] = b;
      white[c] = w;
      middle[c] = m;
    }
  }
  return true;
}

// Results may pass 255: with all pixels at level 255 they are 256, 257 and 258, so clamp them
// before using them as levels.
bool TAutoLevels::ComputePercentiles(int16_t low[3], int16_t middle[3], int16_t high[3]) {
  ChannelHistograms h;
  if (!ReadHistograms(sourceImage, hasSource ? &sourceTables : nullptr, h) || h.pixels <= 0)
    return false;
  const int64_t n = h.pixels;
  const int64_t t20 = int64_t(0.2 * double(n)) + 1, t50 = int64_t(0.5 * double(n)) + 1,
                t80 = int64_t(0.8 * double(n)) + 1;
  for (int c = 0; c < 3; ++c) {
    // The sum carries over from walk to walk, because the thresholds are cumulative: for 10 pixels
    // they are 3, 6 and 9.
    int64_t s = 0;
    const int lo = WalkUp(h.counts[c], 0, s, t20);
    const int mid = WalkUp(h.counts[c], lo + 1, s, t50);
    const int hi = WalkUp(h.counts[c], mid + 1, s, t80);
    low[c] = int16_t(lo);
    middle[c] = int16_t(mid);
    high[c] = int16_t(hi);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

PickedColorSet TablesOrIdentity(const PickedColorSet* tables) {
  return tables && tables->valid ? *tables : PickedColorSet::Identity();
}

PickedColorSet AfterTables(const PickedColorSet& step, const PickedColorSet* tables) {
  PickedColorSet out;
  ComposeColorTables(out, step, tables ? *tables : PickedColorSet());
  return out;
}

}  // namespace

PickedColorSet MatchBrightness(const TPhotoPair& pair, const PickedColorSet* tables) {
  if (!pair.referenceImage || !pair.image) return TablesOrIdentity(pair.tables);
  const PickedColorSet* photoTables = tables ? tables : pair.tables;
  ChannelHistograms ref, photo;
  // Stays 0 if either histogram cannot be read, which makes the shift table an identity.
  int c = 0;
  if (ReadHistograms(pair.referenceImage, pair.referenceTables, ref) &&
      ReadHistograms(pair.image, photoTables, photo)) {
    double a, b;
    int64_t na, nb;
    LuminanceSum(ref.counts[0], ref.counts[1], ref.counts[2], a, na);
    LuminanceSum(photo.counts[0], photo.counts[1], photo.counts[2], b, nb);
    // Each sum over its own pixel count: the two photos need not be the same size.
    if (na > 0 && nb > 0) c = int(a / double(na) - b / double(nb));
  }
  uint8_t t[256];
  // With a reference mean of 140 and a photo mean of 120, c is 20: level 100 becomes 120 and level
  // 250 is held at 255.
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(ClampLevel(float(i + c)));
  return AfterTables(PickedColorSet(t, t, t), photoTables);
}

PickedColorSet MatchColor(const TPhotoPair& pair) {
  if (!pair.referenceImage || !pair.image) return PickedColorSet::Identity();
  TAutoLevels reference(pair.referenceImage, pair.referenceTables);
  TAutoLevels photo(pair.image, pair.tables);
  int16_t refLow[3], refMid[3], refHigh[3], low[3], mid[3], high[3];
  if (!reference.ComputePercentiles(refLow, refMid, refHigh) ||
      !photo.ComputePercentiles(low, mid, high))
    return TablesOrIdentity(pair.tables);
  // Points past the last level (a photo near white) are kept at 255.
  for (int c = 0; c < 3; ++c) {
    refLow[c] = int16_t(ClampLevel(refLow[c]));
    refMid[c] = int16_t(ClampLevel(refMid[c]));
    refHigh[c] = int16_t(ClampLevel(refHigh[c]));
    low[c] = int16_t(ClampLevel(low[c]));
    mid[c] = int16_t(ClampLevel(mid[c]));
    high[c] = int16_t(ClampLevel(high[c]));
  }
  // The photo's own percentiles become the input points and the reference's the targets; the
  // gammas are estimated last, once both are set.
  photo.SetInputBlacks(low);
  photo.SetInputWhites(high);
  photo.SetTargets(refLow, refMid, refHigh);
  photo.EstimateGammas(mid);
  return photo.GetTables();
}
