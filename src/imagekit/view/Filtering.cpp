/*
 * Sharpens or blurs an image tile in place, according to the filtering value of a view of its
 * image. The sign of the value picks the operation; its size, set against an estimate of the blur
 * already present, picks one kernel from a fixed table or a blend of two. The tile is gathered
 * with strips of its neighbours, filtered along rows and then columns, and its own part is copied
 * back over tile.pixels. Fitted integer taps do the arithmetic where they exist; otherwise each
 * channel goes through lookup tables of the same products.
 */
#include "imagekit/view/Filtering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PTile.h"
#include "imagekit/view/FilterKernels.h"
#include "imagekit/view/PImageView.h"

namespace {

// Each entry is amount, taps, then the centre coefficient and one side of a symmetric kernel; the
// first sums to 0.927947 + 2 * (0.046292 - 0.010266) = 0.999999. Slots past taps are zero, which
// BlendKernels needs. Keep the amounts ascending: ChooseSharpenKernel takes the first match and
// ChooseBlurKernels reads the last entry as the largest.
constexpr FilterKernel kKernels[kFilterKernelCount] = {
    {1, 3, {0.927947, 0.046292, -0.010266}},
    {2, 3, {0.86351, 0.084621, -0.016376}},
    {5, 3, {0.709951, 0.163083, -0.018058}},
    {10, 3, {0.549109, 0.221605, 0.003841}},
    {15, 3, {0.456657, 0.240525, 0.031146}},
    {20, 3, {0.399725, 0.245012, 0.055126}},
    {25, 3, {0.362202, 0.244322, 0.074576}},
    {30, 3, {0.336, 0.241897, 0.090102}},
    {40, 4, {0.283671, 0.221641, 0.105732, 0.030791}},
    {50, 4, {0.257185, 0.211101, 0.116785, 0.043522}},
    {60, 4, {0.238807, 0.202564, 0.123695, 0.054338}},
    {80, 5, {0.203005, 0.179459, 0.123936, 0.066898, 0.028204}},
    {100, 5, {0.185341, 0.167947, 0.124891, 0.076274, 0.038218}},
    {120, 5, {0.173222, 0.159578, 0.124665, 0.08267, 0.046476}},
    {135, 6, {0.15797, 0.146819, 0.117923, 0.081809, 0.04906, 0.025405}},
    {150, 6, {0.151509, 0.141843, 0.116457, 0.083798, 0.052894, 0.029252}},
    {165, 7, {0.141342, 0.133147, 0.111267, 0.082517, 0.054283, 0.0317, 0.016415}},
    {180, 7, {0.136262, 0.129005, 0.109428, 0.083204, 0.056678, 0.034618, 0.018937}},
    {210, 7, {0.128108, 0.122244, 0.106156, 0.083945, 0.060403, 0.039592, 0.023606}},
    {240, 7, {0.121869, 0.11698, 0.103387, 0.084197, 0.063127, 0.043627, 0.027747}},
    {280, 7, {0.115536, 0.111561, 0.100347, 0.084163, 0.065748, 0.047909, 0.032504}},
    {320, 7, {0.110736, 0.107404, 0.097889, 0.083935, 0.067621, 0.051271, 0.036512}},
    {360, 7, {0.106978, 0.10412, 0.095873, 0.083632, 0.069011, 0.053967, 0.039907}},
    {400, 7, {0.103961, 0.101465, 0.094197, 0.083308, 0.070074, 0.056169, 0.042807}},
};

constexpr int32_t kLineStorage = 4096;

// 4 x c x v in quarter units, rounded: (c v 262144 + 32768) truncated, shifted right by 16.
int32_t Quarter(double c, int32_t v) {
  // Adding half before the flooring shift rounds to nearest for both signs: c = -0.010266 and v =
  // 200 give -505466, which becomes -8 for the exact -8.21.
  const int64_t t = int64_t(c * double(v) * 262144.0 + 32768.0);
  return int32_t(t >> 16);
}

// Offset that keeps the field of a negative coefficient non-negative.
int32_t NegativeOffset(double c) { return c < 0 ? int32_t(-1024.0 * c) : 0; }

// Signed quarter-unit products of the nine coefficients (centre halved), per sample value.
struct Products {
  int32_t q[9][256];
  int32_t count = 0;  // 3 x groups
};

// Taps are rounded up to whole groups of three with zero rows, so 5 taps give a count of 6. The
// centre is halved because the line sum adds it twice.
void BuildProducts(const double coefficients[9], int32_t taps, Products& p) {
  const int32_t groups = (taps + 2) / 3;
  p.count = groups * 3;
  for (int32_t k = 0; k < p.count; ++k) {
    const double c = k >= taps ? 0.0 : (k == 0 ? coefficients[0] / 2 : coefficients[k]);
    for (int32_t v = 0; v < 256; ++v) p.q[k][v] = Quarter(c, v);
  }
}

uint8_t ClampSample(int32_t s) {
  s >>= 2;
  return s <= 0 ? 0 : s >= 255 ? 255 : uint8_t(s);
}

// Line filter over signed products: S = 2 q0(Xx) + sum (qk(X[x-k]) + qk(X[x+k])) + 2T.
template <class T>
void FilterLineProducts(const uint8_t* first, int32_t n, int32_t step, const T (&q)[9][256],
                        int32_t count, uint8_t* out) {
  if (n <= 0) return;
  const int32_t reach = count - 1;
  const int32_t total = n + 2 * reach;
  uint8_t local[kLineStorage];
  std::vector<uint8_t> heap;
  uint8_t* ext = local;
  if (total > kLineStorage) {
    heap.resize(size_t(total));
    ext = heap.data();
  }
  // The line is copied with its end samples repeated reach times on both sides. That spares the
  // filter loop an edge test, and it lets out be the same memory as first.
  for (int32_t i = 0; i < reach; ++i) ext[i] = first[0];
  for (int32_t i = 0; i < n; ++i) ext[reach + i] = first[std::ptrdiff_t(i) * step];
  for (int32_t i = 0; i < reach; ++i) ext[reach + n + i] = first[std::ptrdiff_t(n - 1) * step];
  // Two quarter units, half a sample, per group of three; FilterPixels passes the same 2 * groups
  // to its fitted taps so that both paths round alike.
  const int32_t rounding = 2 * (count / 3);
  for (int32_t x = 0; x < n; ++x) {
    const uint8_t* c = ext + reach + x;
    int32_t s = 2 * q[0][c[0]] + rounding;
    for (int32_t k = 1; k <= reach; ++k) s += q[k][c[-k]] + q[k][c[k]];
    out[std::ptrdiff_t(x) * step] = ClampSample(s);
  }
}

// Limits the absolute coefficients of each group, centre halved, to a sum of 1. Each product then
// stays within 4 * 255 = 1020, which fits the int16_t tables, and each coefficient meets the limit
// in FitFilterTaps.
int32_t CheckGroups(const double coefficients[9], int32_t taps) {
  const int32_t groups = (taps + 2) / 3;
  for (int32_t g = 0; g < groups; ++g) {
    double sum = 0;
    for (int32_t j = 0; j < 3; ++j) {
      const int32_t k = 3 * g + j;
      const double c = k >= taps ? 0.0 : (k == 0 ? coefficients[0] / 2 : coefficients[k]);
      sum += std::fabs(c);
    }
    if (sum > 1) return 19;
  }
  return 0;
}

// Channel bytes filtered for a pixel type; 0 channels when the type cannot be filtered.
int32_t ChannelsOf(int32_t pixelType, int32_t bytes[3]) {
  // Only as many entries of bytes are written as the return value says. Types 0 and 1 leave byte 0
  // of the pixel alone; types 6 and 7 filter byte 3 alone.
  switch (pixelType) {
    case 0:
    case 1:
      bytes[0] = 1, bytes[1] = 2, bytes[2] = 3;
      return 3;
    case 2:
      bytes[0] = 0, bytes[1] = 1, bytes[2] = 2;
      return 3;
    case 6:
    case 7:
      bytes[0] = 3;
      return 1;
    case 8:
      bytes[0] = 2;
      return 1;
    default:
      return 0;
  }
}

// Default copy function: loads the tile's pixels on demand and refuses a rectangle that leaves the
// tile, writing nothing. rowLength counts pixels of the destination, not bytes.
bool CopyFromPixels(PTile* t, uint8_t* dest, int32_t x, int32_t y, int32_t w, int32_t h,
                    int32_t rowLength) {
  if (!t || !dest) return false;
  if (!t->pixels && !t->Load()) return false;
  if (!t->pixels || x < 0 || y < 0 || x + w > t->width || y + h > t->height) return false;
  for (int32_t r = 0; r < h; ++r)
    std::memcpy(dest + size_t(r) * rowLength * 4, t->pixels + (size_t(y + r) * t->width + x) * 4,
                size_t(w) * 4);
  return true;
}

// The tile with its neighbours' margins: a block of regionWidth x regionHeight pixels with the
// tile at (left, top).
struct Region {
  // Owned and released by the destructor, so pass a Region by reference; a copy would delete the
  // same block twice.
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t left = 0;
  int32_t top = 0;
  ~Region() { delete[] pixels; }
};

// Returns -1 without a level, pixels or memory. A margin exists only on sides with a neighbouring
// tile; elsewhere the region ends with the tile, and the filter repeats the edge pixels itself.
int32_t GatherRegion(PTile& tile, int32_t margin, FilterCopyRectFunc copyFunc, Region& region) {
  if (!copyFunc) copyFunc = CopyFromPixels;
  auto copyRect = [copyFunc](PTile* t, uint8_t* dest, int32_t x, int32_t y, int32_t w, int32_t h,
                             int32_t rowLength) {
    return t && copyFunc(t, dest, x, y, w, h, rowLength);
  };
  PResolutionLevel* level = tile.level;
  const int32_t tw = tile.width, th = tile.height;
  if (!level || !tile.pixels || tw <= 0 || th <= 0) return -1;
  const int32_t cols = level->columns, rows = level->rows;
  const int32_t side = level->image ? level->image->tileSide : 0;
  // Tiles are numbered row by row: index 7 with 5 columns is column 2, row 1.
  const int32_t col = cols > 0 ? tile.index % cols : 0, row = cols > 0 ? tile.index / cols : 0;
  auto tileAt = [&](int32_t c, int32_t r) -> PTile* {
    if (c < 0 || r < 0 || c >= cols || r >= rows || side <= 0) return nullptr;
    return level->TileAt(r * cols + c);
  };
  // The last column and row may be smaller: side 256 and width 600 leave 88 pixels for column 2.
  auto colWidth = [&](int32_t c) { return std::min(side, level->width - c * side); };
  auto rowHeight = [&](int32_t r) { return std::min(side, level->height - r * side); };
  PTile* up = tileAt(col, row - 1);
  PTile* down = tileAt(col, row + 1);
  PTile* left = tileAt(col - 1, row);
  PTile* right = tileAt(col + 1, row);
  const int32_t mt = up ? std::min(margin, rowHeight(row - 1)) : 0;
  const int32_t mb = down ? std::min(margin, rowHeight(row + 1)) : 0;
  const int32_t ml = left ? std::min(margin, colWidth(col - 1)) : 0;
  const int32_t mr = right ? std::min(margin, colWidth(col + 1)) : 0;
  region.width = tw + ml + mr;
  region.height = th + mt + mb;
  region.left = ml;
  region.top = mt;
  region.pixels = new (std::nothrow) uint8_t[size_t(region.width) * region.height * 4];
  if (!region.pixels) return -1;
  std::memset(region.pixels, 0, size_t(region.width) * region.height * 4);
  const int32_t rw = region.width;
  auto at = [&](int32_t x, int32_t y) { return region.pixels + (size_t(y) * rw + x) * 4; };
  for (int32_t r = 0; r < th; ++r)
    std::memcpy(at(ml, mt + r), tile.pixels + size_t(r) * tw * 4, size_t(tw) * 4);
  // The &= does not short-circuit, so the remaining copies still run after a failure. One failure
  // is enough for the loop below to replace all margins, including those that were read.
  bool ok = true;
  if (up) ok &= copyRect(up, at(ml, 0), 0, rowHeight(row - 1) - mt, tw, mt, rw);
  if (down) ok &= copyRect(down, at(ml, mt + th), 0, 0, tw, mb, rw);
  if (left) ok &= copyRect(left, at(0, mt), colWidth(col - 1) - ml, 0, ml, th, rw);
  if (right) ok &= copyRect(right, at(ml + tw, mt), 0, 0, mr, th, rw);
  // The corners matter because margin rows are filtered across before the column pass reads them,
  // which carries corner pixels into the tile.
  if (up && left)
    ok &= copyRect(tileAt(col - 1, row - 1), at(0, 0), colWidth(col - 1) - ml,
                   rowHeight(row - 1) - mt, ml, mt, rw);
  if (up && right)
    ok &= copyRect(tileAt(col + 1, row - 1), at(ml + tw, 0), 0, rowHeight(row - 1) - mt, mr, mt,
                   rw);
  if (down && left)
    ok &= copyRect(tileAt(col - 1, row + 1), at(0, mt + th), colWidth(col - 1) - ml, 0, ml, mb,
                   rw);
  if (down && right)
    ok &= copyRect(tileAt(col + 1, row + 1), at(ml + tw, mt + th), 0, 0, mr, mb, rw);
  // A neighbour that cannot be read leaves its margin as the tile's replicated edge.
  if (!ok) {
    for (int32_t y = 0; y < region.height; ++y)
      for (int32_t x = 0; x < rw; ++x) {
        const int32_t sx = std::clamp(x - ml, 0, tw - 1), sy = std::clamp(y - mt, 0, th - 1);
        if (x < ml || x >= ml + tw || y < mt || y >= mt + th)
          std::memcpy(at(x, y), tile.pixels + (size_t(sy) * tw + sx) * 4, 4);
      }
  }
  return 0;
}

// Only the tile's rectangle is written; the filtered margins are dropped and the neighbours keep
// their pixels.
void CopyBack(PTile& tile, const Region& region) {
  for (int32_t r = 0; r < tile.height; ++r)
    std::memcpy(tile.pixels + size_t(r) * tile.width * 4,
                region.pixels + (size_t(region.top + r) * region.width + region.left) * 4,
                size_t(tile.width) * 4);
}

// Half the taps, halves rounded up: 3 gives 2 and 7 gives 4. Where the filter reaches past this,
// FilterPixels repeats the region's edge.
int32_t Margin(int32_t taps) { return int32_t(std::floor(taps * 0.5 + 0.5)); }

}  // namespace

int32_t GetFilterKernels(FilterKernel* kernels, int32_t& count) {
  count = kFilterKernelCount;
  if (kernels) std::copy(std::begin(kKernels), std::end(kKernels), kernels);
  return 0;
}

int32_t BuildFilterTables(const double coefficients[9], int32_t taps, FilterTables& tables) {
  if (taps < 1 || taps > 9) return 19;
  if (CheckGroups(coefficients, taps) != 0) return 19;
  const int32_t groups = (taps + 2) / 3;
  tables = FilterTables();
  tables.groups = groups;
  int32_t offsets = 0;
  for (int32_t g = 0; g < groups; ++g) {
    double c[3];
    for (int32_t j = 0; j < 3; ++j) {
      const int32_t k = 3 * g + j;
      c[j] = k >= taps ? 0.0 : (k == 0 ? coefficients[0] / 2 : coefficients[k]);
    }
    // A negative coefficient gets a bias that lifts its field to zero or above: -0.010266 gives
    // 10, and its lowest product, at v = 255, is -10.
    const int32_t eu = NegativeOffset(c[0]), ew = NegativeOffset(c[1]), es = NegativeOffset(c[2]);
    offsets += eu + ew + es;
    for (int32_t v = 0; v < 256; ++v) {
      // Three products share one word at bits 0, 10 and 20. The extra 1 in the middle field,
      // counted twice in a line sum, equals the rounding of 2 per group.
      const uint32_t f0 = uint32_t(Quarter(c[0], v) + eu);
      const uint32_t f1 = uint32_t(Quarter(c[1], v) + ew + 1);
      const uint32_t f2 = uint32_t(Quarter(c[2], v) + es);
      tables.table[g][v] = f0 + (f1 << 10) + (f2 << 20);
      for (int32_t j = 0; j < 3; ++j) tables.products[3 * g + j][v] = int16_t(Quarter(c[j], v));
    }
  }
  tables.totalOffset = 2 * offsets;
  return 0;
}

void FilterLine(const uint8_t* first, int32_t count, int32_t step, const FilterTables& tables,
                uint8_t* out) {
  if (!first || !out || count <= 0) return;
  const int32_t groups = std::clamp(tables.groups, 1, 3);
  FilterLineProducts(first, count, step, tables.products, groups * 3, out);
}

// Runs the line filter over rows into work, then over columns into dst, touching one byte in each
// 4-byte pixel. src is read in full before dst is written, so both may be the same memory, as
// FilterChannels has it for a blur. 19 means bad taps or coefficients, or no memory.
int32_t FilterChannel(const uint8_t* src, int32_t width, int32_t height,
                      const double coefficients[9], int32_t taps, uint8_t* dst) {
  if (!src || !dst || width <= 0 || height <= 0) return 0;
  if (taps < 1 || taps > 9 || CheckGroups(coefficients, taps) != 0) return 19;
  Products* p = new (std::nothrow) Products;
  uint8_t* work = new (std::nothrow) uint8_t[size_t(width) * height * 4];
  if (!p || !work) {
    delete p;
    delete[] work;
    return 19;
  }
  BuildProducts(coefficients, taps, *p);
  const size_t row = size_t(width) * 4;
  for (int32_t y = 0; y < height; ++y) FilterLineProducts(src + y * row, width, 4, p->q, p->count, work + y * row);
  for (int32_t x = 0; x < width; ++x)
    FilterLineProducts(work + size_t(x) * 4, height, int32_t(row), p->q, p->count,
                       dst + size_t(x) * 4);
  delete p;
  delete[] work;
  return 0;
}

// Level 0 with a smaller side of 1000 gives 6 + 7 + 5.1 = 18.1. Below 1000 the scale s falls
// smoothly towards 0.06, which keeps the result above zero for the square roots and divisions of
// the kernel choice.
double ViewingBlurEstimate(int32_t levelNumber, int32_t smallerSide) {
  const double m = smallerSide;
  const double n = levelNumber != 0 ? 1 : 0;
  const double s = m < 1000 ? 0.94 * std::pow(0.001 * m, 1.097610796626) + 0.06 : 1.0;
  return (6 + 2.5 * n + 7 * std::pow(0.25, levelNumber) + 0.0000051 * m * m) * s;
}

// Takes the first kernel whose gain lies in 0..5; as the amounts ascend, a positive gain falls
// from entry to entry, so this is the smallest amount that will do. For f = 4 and blur 18.1, the
// entries give 9.8, 5.07 and 2.26, and index 2 is chosen. On false, index and gain are not set.
bool ChooseSharpenKernel(double f, double blur, int32_t& index, double& gain) {
  const double g = std::pow(10.0, 0.025 * f) - 1;
  const double sr = std::sqrt(blur);
  for (int32_t i = 0; i < kFilterKernelCount; ++i) {
    const double lg = g / (1 - sr / std::sqrt(kKernels[i].amount + blur));
    if (lg >= 0 && lg <= 5) {
      index = i;
      gain = lg;
      return true;
    }
  }
  return false;
}

bool ChooseBlurKernels(double f, double blur, int32_t& a, int32_t& b, double& weight) {
  const double p = std::pow(10.0, 0.025 * f);
  const double sr = std::sqrt(blur);
  double best = 2 * kKernels[kFilterKernelCount - 1].amount;
  bool found = false;
  for (int32_t i = 0; i < kFilterKernelCount; ++i)
    for (int32_t j = 0; j < kFilterKernelCount; ++j) {
      const double ai = kKernels[i].amount, aj = kKernels[j].amount;
      if (!(ai < aj && aj < 10 * ai)) continue;
      const double sa = std::sqrt(blur + ai), sb = std::sqrt(blur + aj);
      // w solves (1 - w) / sa + w / sb = p / sr, so it is the share of the second kernel, the way
      // BlendKernels reads it. Of the pairs with w in 0..1 the smallest sum of amounts wins, the
      // first one on a tie.
      const double w = sb * (p * sa / sr - 1) / (sa - sb);
      if (w >= 0 && w <= 1 && ai + aj < best) {
        best = ai + aj;
        a = i;
        b = j;
        weight = w;
        found = true;
      }
    }
  return found;
}

// weight is the share of b: 0.25 between amounts 100 and 135 gives 108.75, with the 6 taps of the
// longer kernel. The shorter one adds zeros past its own taps.
FilterKernel BlendKernels(const FilterKernel& a, const FilterKernel& b, double weight) {
  FilterKernel k;
  k.amount = weight * b.amount + (1 - weight) * a.amount;
  k.taps = std::max(a.taps, b.taps);
  for (int i = 0; i < 9; ++i) k.c[i] = weight * b.c[i] + (1 - weight) * a.c[i];
  return k;
}

namespace {

// The old per-channel path: for kernels whose products have no integer form.
int32_t FilterChannels(uint8_t* pixels, int32_t width, int32_t height, const FilterKernel& kernel, double gain,
                       const int32_t* bytes, int32_t channels) {
  const size_t n = size_t(width) * height;
  std::unique_ptr<uint8_t[]> blurred;
  if (gain >= 0) {
    blurred.reset(new (std::nothrow) uint8_t[n * 4]);
    if (!blurred) return -1;
  }
  for (int32_t ch = 0; ch < channels; ++ch) {
    uint8_t* x = pixels + bytes[ch];
    if (gain < 0) {
      if (FilterChannel(x, width, height, kernel.c, kernel.taps, x) != 0) return -1;
      continue;
    }
    uint8_t* b = blurred.get() + bytes[ch];
    if (FilterChannel(x, width, height, kernel.c, kernel.taps, b) != 0) return -1;
    for (size_t i = 0; i < n; ++i) {
      const int32_t X = x[i * 4], B = b[i * 4];
      // Same formula and truncation as the finish kernels, so both paths agree.
      const int32_t Y = X + int32_t(gain * double(X - B) + 0.5);
      x[i * 4] = Y <= 0 ? 0 : Y >= 255 ? 255 : uint8_t(Y);
    }
  }
  return 0;
}

}  // namespace

// Filters the picture in place and returns 0, or -1 for an unsupported type, bad coefficients or
// no memory. Null forms means the active kernels.
int32_t FilterPixels(uint8_t* pixels, int32_t width, int32_t height, const FilterKernel& kernel, double gain,
                     int32_t pixelType, const FilterKernelForms* forms) {
  int32_t bytes[3];
  const int32_t channels = ChannelsOf(pixelType, bytes);
  if (channels == 0 || !pixels) return -1;
  if (width <= 0 || height <= 0) return 0;
  auto tables = std::make_unique<FilterTables>();
  if (BuildFilterTables(kernel.c, kernel.taps, *tables) != 0) return -1;
  double c[9];
  for (int32_t i = 0; i < 9; ++i) c[i] = i == 0 ? kernel.c[0] / 2 : kernel.c[i];
  FilterTaps taps;
  // BuildFilterTables has already limited taps to 9, so reach is at most 8 and the 17 pointers in
  // s suffice.
  if (!FitFilterTaps(c, tables->products, kernel.taps - 1, 2 * tables->groups, taps))
    return FilterChannels(pixels, width, height, kernel, gain, bytes, channels);
  const FilterKernelForms& k = forms ? *forms : FilterKernelsActive();
  const int32_t r = taps.reach;
  const size_t rowBytes = size_t(width) * 4;
  // Rows filtered into across (all four bytes), then columns row by row into one line, which
  // the last step merges into the picture's channels.
  std::unique_ptr<uint8_t[]> across(new (std::nothrow) uint8_t[rowBytes * height]);
  std::unique_ptr<uint8_t[]> ext(new (std::nothrow) uint8_t[rowBytes + 8 * size_t(r)]);
  std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[rowBytes]);
  if (!across || !ext || !line) return -1;
  uint32_t mask = 0;
  for (int32_t ch = 0; ch < channels; ++ch) mask |= 0xFFu << (8 * bytes[ch]);
  const uint8_t* s[17];
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + rowBytes * y;
    for (int32_t i = 0; i < r; ++i) {
      std::memcpy(ext.get() + 4 * i, row, 4);
      std::memcpy(ext.get() + 4 * (r + width + i), row + rowBytes - 4, 4);
    }
    std::memcpy(ext.get() + 4 * r, row, rowBytes);
    // For the row pass the sample rows are one extended line seen at shifts of 4 bytes, so s[r]
    // starts at the real first pixel and each byte meets its own channel.
    for (int32_t j = 0; j <= 2 * r; ++j) s[j] = ext.get() + 4 * j;
    k.combine(s, int32_t(rowBytes), taps, across.get() + rowBytes * y);
  }
  for (int32_t y = 0; y < height; ++y) {
    // Clamping repeats the top and bottom rows: y = 0 and r = 2 read rows 0, 0, 0, 1, 2 in a
    // picture of three rows or more. They come from across, so rows of pixels already finished do
    // not disturb later ones.
    for (int32_t j = 0; j <= 2 * r; ++j) s[j] = across.get() + rowBytes * std::clamp(y - r + j, 0, height - 1);
    k.combine(s, int32_t(rowBytes), taps, line.get());
    k.finish(pixels + rowBytes * y, line.get(), width, gain, mask);
  }
  return 0;
}

namespace {

// Filters every channel of the region; sharpening when gain >= 0, else blurring. 0 or -1.
int32_t FilterRegion(PTile& tile, const FilterKernel& kernel, double gain, int32_t pixelType,
                     FilterCopyRectFunc copyRect) {
  int32_t bytes[3];
  if (ChannelsOf(pixelType, bytes) == 0) return -1;
  Region region;
  if (GatherRegion(tile, Margin(kernel.taps), copyRect, region) != 0) return -1;
  if (FilterPixels(region.pixels, region.width, region.height, kernel, gain, pixelType) != 0) return -1;
  // Reached only after success; a failed filter leaves the tile's pixels as they were.
  CopyBack(tile, region);
  return 0;
}

}  // namespace

int32_t SharpenTile(PTile& tile, const FilterParameters& p, FilterCopyRectFunc copyRect) {
  int32_t index;
  double gain;
  if (!ChooseSharpenKernel(p.value, p.blur, index, gain)) return -1;
  return FilterRegion(tile, kKernels[index], gain, p.pixelType, copyRect);
}

int32_t BlurTile(PTile& tile, const FilterParameters& p, FilterCopyRectFunc copyRect) {
  int32_t a, b;
  double w;
  if (!ChooseBlurKernels(p.value, p.blur, a, b, w)) return -2;
  // The gain of -1 makes the filter store the blurred bytes as they are. A result of -1 is a
  // failed filter, while -2 above means that no pair of kernels fits.
  return FilterRegion(tile, BlendKernels(kKernels[a], kKernels[b], w), -1, p.pixelType, copyRect);
}

// Uses the value of the first view of the tile's image. No level, no view or a value of 0 leaves
// the tile alone and returns 0.
int32_t FilterTile(PTile& tile, int32_t pixelType, FilterCopyRectFunc copyRect) {
  PResolutionLevel* level = tile.level;
  if (!level) return 0;
  PImageView* view = PImageView::FirstViewOf(level->image);
  if (!view) return 0;
  float f = 0;
  view->GetFilteringValue(f);
  FilterParameters p;
  p.value = f;
  p.blur = ViewingBlurEstimate(level->levelNumber, std::min(level->width, level->height));
  p.pixelType = pixelType;
  if (f > 0) return SharpenTile(tile, p, copyRect) == -1 ? -1 : 0;
  if (f < 0) return BlurTile(tile, p, copyRect);
  return 0;
}
