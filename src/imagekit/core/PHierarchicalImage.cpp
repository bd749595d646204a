/*
 * Serves pixels from an image held as a chain of levels, each about half the size of the one
 * before, with level 0 the largest. OpenImage opens the file and reads or creates the chain, and
 * BuildLevelArray turns it into the levels array that the reads index. A read picks a level,
 * converts its coordinates to that level, leaves the work to PResolutionLevel and then notes the
 * outcome through RecordRead. Sampling reads that fail deliver a fixed pattern instead of pixels.
 * Writes go to a single level, and RegenerateLevels runs the propagation from level to level.
 */
#include "imagekit/core/PHierarchicalImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imagekit/core/FoundationLink.h"
#include "imagekit/core/PImageFile.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PixelTypes.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

// Four rows of four 4-byte pixels; the row-wise readers copy row r from kCheck + r * 4.
constexpr uint32_t kCheck[16] = {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};

// The 16 grid positions of a quadrilateral P0..P3 (already shifted to the level); one value,
// the halved sum of two and the quartered sum of four are shifted by s1, s1 + 1 and s1 + 2.
void SamplePositions(const int64_t P[8], int s1, int32_t xs[16], int32_t ys[16]) {
  // P holds x, y pairs, so k = 0 yields the columns and k = 1 the rows. Results run from P0
  // towards P1 in quarter steps, then row by row towards P2. With s1 = 12, p0 = 0 and p1 = 16384,
  // u is 8192 and the first four values are 0, 1, 2 and 3. The far edges are not sampled, so
  // adjoining quadrilaterals do not repeat them.
  for (int k = 0; k < 2; ++k) {
    const int64_t p0 = P[k], p1 = P[2 + k], p2 = P[4 + k], p3 = P[6 + k];
    const int64_t t = (p0 + p3) >> 1, u = (p0 + p1) >> 1, v = (p0 + p2) >> 1;
    const int s2 = s1 + 1, s4 = s1 + 2;
    int64_t r[16] = {p0 >> s1,           (p0 + u) >> s2, u >> s1,       (p1 + u) >> s2,
                     (p0 + v) >> s2,     (p0 + t) >> s2, (t + u) >> s2, (p1 + t) >> s2,
                     v >> s1,            (t + v) >> s2,  t >> s1,       (p1 + p0 + 2 * p3) >> s4,
                     (p2 + v) >> s2,     (p2 + t) >> s2, (p0 + 2 * p3 + p2) >> s4, (p3 + t) >> s2};
    int32_t* out = k == 0 ? xs : ys;
    for (int i = 0; i < 16; ++i) out[i] = int32_t(r[i]);
  }
}

int32_t WrapMod(int32_t v, int32_t m) {
  if (m <= 0) return v;
  // The remainder takes the sign of v, so -1 with m = 100 gives -1 here and 99 after the
  // correction.
  int32_t r = v % m;
  return r < 0 ? r + m : r;
}

}  // namespace

void FillFailedSamples(uint8_t* pixels) {
  if (pixels) std::memcpy(pixels, kCheck, sizeof kCheck);
}

// ---------------------------------------------------------------------------------------------
// Construction

void PHierarchicalImage::InitFields() {
  // Used as the tile side when there is no toolkit context; the other settings then keep the
  // values they already have.
  int32_t side = 256;
  if (gToolkitContext) {
    side = gToolkitContext->tileSide;
    decimationFilter = gToolkitContext->decimationFilter;
    compression = gToolkitContext->compression;
    compressionOptions = gToolkitContext->compressionOptions;
    std::memcpy(baseBackground, gToolkitContext->background, 4);
    std::memcpy(tileBackground, gToolkitContext->background, 4);
  }
  SetTileSize(side, side);
}

PHierarchicalImage::PHierarchicalImage(const FicNom& name, int32_t w, int32_t h, float r) {
  // Init and InitFields come before EnoughDiskSpace, whose estimate reads the width, height and
  // compression.
  PRIImage::Init(w, h, r);
  InitFields();
  fileName = ToolkitCopyFileName(name);
  accessMode = 1;
  // accessMode 1 lets OpenImage create levels for an image that has none. Dropping it to 0 makes
  // OpenImage set errorState to -1 instead.
  if (!EnoughDiskSpace()) accessMode = 0;
}

PHierarchicalImage::PHierarchicalImage(const FicNom& name, int32_t mode) {
  InitFields();
  fileName = ToolkitCopyFileName(name);
  openMode = mode;
}

PHierarchicalImage::PHierarchicalImage(const FicNom& name, int32_t access, int32_t mode) {
  InitFields();
  fileName = ToolkitCopyFileName(name);
  accessMode = access;
  openMode = mode;
}

PHierarchicalImage::PHierarchicalImage(int32_t s, int32_t w, int32_t h, float r) {
  PRIImage::Init(w, h, r);
  InitFields();
  storage = s;
  accessMode = 1;
  if (!EnoughDiskSpace()) accessMode = 0;
}

PHierarchicalImage::PHierarchicalImage(int32_t s) {
  InitFields();
  storage = s;
}

PHierarchicalImage::PHierarchicalImage(int32_t s, int32_t access) {
  InitFields();
  storage = s;
  accessMode = access;
}

PHierarchicalImage::~PHierarchicalImage() {
  // The context must not keep a pointer to an image that is going away.
  if (gToolkitContext && gToolkitContext->protectedImage == this) gToolkitContext->protectedImage = nullptr;
  delete firstLevel;
  firstLevel = nullptr;
  // Frees the pointer array alone; the levels it points to are not deleted through it.
  ToolkitDelete(levels);
  levels = nullptr;
  delete file;
  file = nullptr;
  compressionOptions.Clear();
  ToolkitDeleteFileName(fileName);
  fileName = nullptr;
}

PResolutionLevel* PHierarchicalImage::Level(int32_t n) const {
  if (!levels || n < 0 || n >= levelCount) return nullptr;
  return levels[n];
}

void PHierarchicalImage::RecordRead(int32_t level) {
  // Call this after the read, because the status is copied from the level as the read left it. A
  // level that does not exist records status 0.
  lastReadLevel = level;
  PResolutionLevel* l = Level(level);
  lastReadStatus = l ? l->status : 0;
}

// ---------------------------------------------------------------------------------------------
// Reads

int32_t PHierarchicalImage::ReadRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                          uint8_t* pixels, int32_t level) {
  if (level == -1) level = 0;
  PResolutionLevel* l = Level(level);
  if (!l) return kTkNoSuchLevel;
  int32_t r = l->ReadRectangle(x0, y0, x1, y1, pixels);
  RecordRead(level);
  return r;
}

int32_t PHierarchicalImage::AutoLevel(const int32_t c[8]) const {
  // Length of the P0 to P1 edge as |dx| + |dy|, in 1/4096 pixel. Shifting by 14 removes the 12
  // fraction bits and divides by the four samples along the edge: 64 pixels are 262144, which
  // gives 16 source pixels per sample. SampleRead and VisitSampleTiles make sure there are levels
  // before calling this and clamp the answer afterwards.
  const int64_t len = std::llabs(int64_t(c[2]) - c[0]) + std::llabs(int64_t(c[3]) - c[1]);
  int32_t level = ToolkitLog2(int32_t((len >> 14) & 0x3FF));
  if (level >= levelCount) level = levelCount - 1;
  return level;
}

uint8_t PHierarchicalImage::SampleRead(const int32_t corners[8], uint8_t* pixels, int32_t level,
                                       bool wrap) {
  if (!pixels) return 0;
  if (levelCount <= 0 || !levels || !corners) {
    FillFailedSamples(pixels);
    return 0;
  }
  if (level == -1) level = AutoLevel(corners);
  level = std::clamp(level, 0, levelCount - 1);
  PResolutionLevel* l = levels[level];
  const bool interp = ToolkitInterpolate == 1;
  int64_t P[8];
  // Halving once per level turns full-size coordinates into those of the level. Interpolation also
  // steps back half a pixel (2048 of 4096), so that positions count from pixel centres.
  for (int i = 0; i < 8; ++i) P[i] = (int64_t(corners[i]) >> level) - (interp ? 2048 : 0);
  int32_t xs[16], ys[16];
  // A shift of 12 leaves whole pixels; a shift of 4 leaves 8 fraction bits, 256 steps per pixel,
  // for the interpolating read.
  SamplePositions(P, interp ? 4 : 12, xs, ys);
  if (wrap) {
    // The wrap period has to be in the same units as the positions, hence 256 per pixel when
    // interpolating. A period that is 0 or does not fit 32 bits leaves the positions unwrapped.
    const int32_t scaleUp = interp ? 256 : 1;
    const int64_t mw = int64_t(width >> level) * scaleUp, mh = int64_t(height >> level) * scaleUp;
    for (int i = 0; i < 16; ++i) {
      if (mw > 0 && mw <= INT32_MAX) xs[i] = WrapMod(xs[i], int32_t(mw));
      if (mh > 0 && mh <= INT32_MAX) ys[i] = WrapMod(ys[i], int32_t(mh));
    }
  }
  uint8_t r = interp ? l->ReadSamplesInterpolated(xs, ys, pixels) : l->ReadSamples(xs, ys, pixels);
  // A return of 0 with a non-null buffer means the caller holds the pattern, not image data.
  if (!r) FillFailedSamples(pixels);
  RecordRead(level);
  return r;
}

uint8_t PHierarchicalImage::ReadSamples(const int32_t corners[8], uint8_t* pixels, int32_t level) {
  return SampleRead(corners, pixels, level, false);
}

uint8_t PHierarchicalImage::ReadSamplesWrapped(const int32_t corners[8], uint8_t* pixels,
                                               int32_t level) {
  return SampleRead(corners, pixels, level, true);
}

uint8_t PHierarchicalImage::VisitSampleTiles(const int32_t corners[8], SampleTileVisitor callback,
                                             int32_t level) {
  // With interpolation on, no tile is visited and the call still reports success.
  if (ToolkitInterpolate == 1) return 1;
  if (levelCount <= 0 || !levels || !corners) return 0;
  if (level == -1) level = AutoLevel(corners);
  level = std::clamp(level, 0, levelCount - 1);
  int64_t P[8];
  for (int i = 0; i < 8; ++i) P[i] = int64_t(corners[i]) >> level;
  int32_t xs[16], ys[16];
  SamplePositions(P, 12, xs, ys);
  // The third argument is the number of smaller levels left after this one: with 5 levels, level 1
  // passes 3.
  return levels[level]->VisitSampleTiles(xs, ys, levelCount - 1 - level, callback);
}

uint8_t PHierarchicalImage::ReadSamplesAtOffsets(int32_t x, int32_t y, uint8_t* pixels, int32_t) {
  if (!pixels) return 0;
  const bool interp = ToolkitInterpolate == 1;
  const int32_t s = offsetShift;
  // offsetShift fixes both the level and the scale of the positions. Without interpolation, 14
  // means level 0 and 15 level 1, and the shift leaves whole pixels. With interpolation, level 0
  // is 6, which keeps 8 of the 14 fraction bits. The last parameter is not used, since the level
  // comes from here.
  const int32_t level = s - (interp ? 6 : 14);
  PResolutionLevel* l = Level(level);
  if (!l || s < 0 || s > 31) {
    FillFailedSamples(pixels);
    return 0;
  }
  int32_t xs[16], ys[16];
  for (int i = 0; i < 16; ++i) {
    xs[i] = int32_t((int64_t(x) + offsetX[i]) >> s);
    ys[i] = int32_t((int64_t(y) + offsetY[i]) >> s);
  }
  uint8_t r = interp ? l->ReadSamplesInterpolated(xs, ys, pixels) : l->ReadSamples(xs, ys, pixels);
  if (!r) FillFailedSamples(pixels);
  RecordRead(level);
  return r;
}

uint8_t PHierarchicalImage::ReadSamplesAtOffsetsRows(int32_t x, int32_t y, uint8_t* rows[4], int32_t) {
  if (!rows) return 0;
  const bool interp = ToolkitInterpolate == 1;
  const int32_t s = offsetShift;
  const int32_t level = s - (interp ? 6 : 14);
  PResolutionLevel* l = Level(level);
  // Each of the four rows takes 16 bytes, so the row pointers must be valid even when the read
  // fails.
  auto fail = [&] {
    for (int r = 0; r < 4; ++r) std::memcpy(rows[r], kCheck + r * 4, 16);
  };
  if (!l || s < 0 || s > 31) {
    fail();
    return 0;
  }
  // Columns fill the first half and rows the second, because ReadSamplesRows takes both through
  // one pointer.
  int32_t pos[32];
  for (int i = 0; i < 16; ++i) {
    pos[i] = int32_t((int64_t(x) + offsetX[i]) >> s);
    pos[16 + i] = int32_t((int64_t(y) + offsetY[i]) >> s);
  }
  uint8_t r = interp ? l->ReadSamplesInterpolatedRows(pos, pos + 16, rows) : l->ReadSamplesRows(pos, rows);
  if (!r) fail();
  RecordRead(level);
  return r;
}

// Reads a run of 4 x 4 blocks that share y in one call. Returns -1 when the offsets or settings do
// not suit this method, 0 when the first block already fails the spacing test, and otherwise what
// ReadBlockSpanRows returns. At most 256 blocks are taken per call, so the caller must go on from
// the returned count. last is set just when the count is positive.
int32_t PHierarchicalImage::ReadSampleSpanRows(const int32_t* x, int32_t count, int32_t y,
                                               uint8_t* rows[4], uint8_t& last) {
  if (!rows || count <= 0 || ToolkitInterpolate == 1) return -1;
  const int32_t s = offsetShift;
  const int32_t level = s - 14;
  PResolutionLevel* l = Level(level);
  if (!l || s < 0 || s > 31) return -1;
  // Rows one pixel apart whatever x is, columns apart by the same offsets in every row.
  const int32_t y0 = int32_t((int64_t(y) + offsetY[0]) >> s);
  for (int i = 0; i < 16; ++i) {
    if (offsetX[i] != offsetX[i & 3]) return -1;
    // The comparison is made in 64 bits so that adding the row number cannot overflow near
    // INT32_MAX.
    if (int64_t(int32_t((int64_t(y) + offsetY[i]) >> s)) != int64_t(y0) + (i >> 2)) return -1;
  }
  constexpr int32_t kMost = 256;
  if (count > kMost) count = kMost;
  int32_t xs[kMost];
  // Each block's columns first, in a loop without exits the compiler can vectorise, then the
  // leading blocks whose four columns lie one pixel apart.
  uint8_t apart[kMost];
  for (int32_t i = 0; i < count; ++i) {
    const int64_t v = x[i];
    // Spacing has to be tested for each x because of rounding. With s = 14 and an offset of 16000
    // for the second column, x = 0 puts both columns at 0, while x = 1000 puts them at 0 and 1.
    xs[i] = int32_t((v + offsetX[0]) >> s);
    apart[i] = (int64_t(int32_t((v + offsetX[1]) >> s)) != int64_t(xs[i]) + 1) |
               (int64_t(int32_t((v + offsetX[2]) >> s)) != int64_t(xs[i]) + 2) |
               (int64_t(int32_t((v + offsetX[3]) >> s)) != int64_t(xs[i]) + 3);
  }
  int32_t n = 0;
  while (n < count && !apart[n]) ++n;
  if (n == 0) return 0;
  uint8_t results[kMost];
  // The first column of each block and the first row are enough here, as the tests above proved
  // the other columns and rows to be consecutive.
  const int32_t done = l->ReadBlockSpanRows(xs, n, y0, rows, results);
  if (done <= 0) return done;
  for (int32_t k = 0; k < done; ++k) {
    // A block that failed inside a successful run gets the pattern in its own 16 bytes of each
    // row; its neighbours keep their pixels.
    if (results[k]) continue;
    for (int r = 0; r < 4; ++r) std::memcpy(rows[r] + size_t(k) * 16, kCheck + r * 4, 16);
  }
  last = results[done - 1];
  RecordRead(level);
  return done;
}

uint8_t PHierarchicalImage::ReadPixel(int32_t x, int32_t y, uint8_t* pixel, int32_t level) {
  if (!pixel) return 0;
  if (errorState != 0 || levelCount <= 0 || !levels) {
    // An image in error or without levels reads as plain background and reports success, unlike
    // the 16-sample reads, which return 0.
    std::memcpy(pixel, tileBackground, 4);
    return 1;
  }
  uint8_t r;
  int32_t used;
  if (ToolkitInterpolate == 1) {
    // Interpolation reads from one level finer than asked, but not below 0: with 5 levels, level 3
    // uses 2, and 5 or more uses 4.
    used = level >= levelCount ? levelCount - 1 : level - 1;
    used = std::max(used, 0);
    // Steps back half a pixel, then keeps 8 of the 12 fraction bits before scaling to the level.
    r = levels[used]->ReadPixelInterpolated(int32_t(((int64_t(x) - 2048) >> 4) >> used),
                                            int32_t(((int64_t(y) - 2048) >> 4) >> used), pixel);
  } else {
    used = std::clamp(level, 0, levelCount - 1);
    r = levels[used]->ReadPixel((x >> 12) >> used, (y >> 12) >> used, pixel);
  }
  RecordRead(used);
  return r;
}

uint8_t PHierarchicalImage::HasPremultipliedAlpha() {
  for (int32_t i = 0; i < levelCount; ++i) {
    PResolutionLevel* l = Level(i);
    if (l && l->hasAlpha && l->premultiplied) return 1;
  }
  return 0;
}

int32_t PHierarchicalImage::GetFileName(FicNom& name) {
  ToolkitAssignFileName(name, fileName);
  return 0;
}

int32_t PHierarchicalImage::ComputeHistograms(int32_t* channels[4], int32_t* combined,
                                              const ToolkitCurves* curves) {
  if (errorState != 0 || levelCount <= 0 || !levels) return kTkNoSuchLevel;
  // Counts the last and smallest level, which is quick, but the totals are those of the reduced
  // pixels and not of the full image.
  return levels[levelCount - 1]->ComputeHistograms(channels, combined, curves);
}

int32_t PHierarchicalImage::GetLevelInfo(int32_t level, int32_t& w, int32_t& h, int32_t& c, int32_t& r) {
  PResolutionLevel* l = Level(level);
  if (!l) return kTkNoSuchLevel;
  return l->GetInfo(w, h, c, r);
}

int32_t PHierarchicalImage::GetInfo(int32_t& w, int32_t& h, int32_t& tw, int32_t& th, int32_t& comp) {
  w = width;
  h = height;
  tw = th = tileSide;
  comp = compression;
  return 0;
}

void PHierarchicalImage::SetBackgroundColor(int32_t pixelType, uint32_t colour) {
  // The colour is kept twice because base and tile pixel types may differ. Both copies are made
  // first, since ConvertPixels works in place.
  std::memcpy(baseBackground, &colour, 4);
  std::memcpy(tileBackground, &colour, 4);
  ConvertPixels(baseBackground, 1, pixelType, basePixelType);
  ConvertPixels(tileBackground, 1, pixelType, tilePixelType);
}

uint8_t PHierarchicalImage::SetUseAlpha(uint8_t flag) {
  // Set before the estimate, which depends on it for compression 2. The flag stays set even when
  // the answer is 0.
  useAlpha = flag;
  if (useAlpha) return EnoughDiskSpace();
  return 1;
}

int16_t PHierarchicalImage::Reserved25(int32_t, int32_t, int32_t) { return kTkNotImplemented; }

void PHierarchicalImage::GetLastReadLevel(int32_t& level, int32_t& status) {
  level = lastReadLevel;
  status = lastReadStatus;
}

int32_t PHierarchicalImage::ReadScaledImage(uint8_t* pixels, int16_t bufferWidth, int16_t boxWidth,
                                            int16_t bufferHeight, const ToolkitCurves* curves,
                                            uint8_t option, const CombinMatrix* matrix) {
  if (!pixels || bufferWidth <= 0 || bufferHeight <= 0 || boxWidth <= 0) return kTkBadRectangle;
  if (levelCount <= 0 || !levels) return kTkNoSuchLevel;
  const size_t bytes = size_t(bufferWidth) * size_t(bufferHeight) * 4;
  auto* work = static_cast<uint8_t*>(ToolkitNew(bytes));
  if (!work) return kTkBadRectangle;
  // Work starts as a copy of the caller's pixels, so whatever ReadFitted leaves alone comes back
  // unchanged.
  std::memcpy(work, pixels, bytes);
  int32_t w = width, h = height, level = 0;
  // Stops one level past the last that still covers the box, hence the step back below. For 4000 x
  // 3000 with a 500 x 400 box, the sizes run 2000 x 1500, 1000 x 750 and 500 x 375; the loop ends
  // with level 3, and level 2 is used. An image smaller than the box ends at -1, which the clamp
  // makes 0.
  while (h >= bufferHeight && w >= boxWidth && level < levelCount) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    ++level;
  }
  level = std::clamp(level - 1, 0, levelCount - 1);
  levels[level]->ReadFitted(work, bufferWidth, std::min(boxWidth, bufferWidth), bufferHeight, curves,
                            option, matrix);
  RecordRead(level);
  std::memcpy(pixels, work, bytes);
  ToolkitDelete(work);
  return 0;
}

namespace {
// Level for a scaled read: the smallest one at least the scaled image's size.
int32_t ScaledLevel(const PHierarchicalImage& img, float scale) {
  const int64_t needW = std::llround(double(img.width) * scale);
  const int64_t needH = std::llround(double(img.height) * scale);
  // Searches from the smallest level up, so the first match means the fewest pixels to read. A
  // 4000 x 3000 image at scale 0.2 needs 800 x 600, which 1000 x 750 at level 2 meets and 500 x
  // 375 does not. Level 0 is the answer when no smaller level is large enough, as when enlarging.
  for (int32_t i = img.levelCount - 1; i > 0; --i) {
    PResolutionLevel* l = img.Level(i);
    if (l && l->height >= needH && l->width >= needW) return i;
  }
  return 0;
}
}  // namespace

int32_t PHierarchicalImage::ReadScaledRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                                uint8_t* pixels, int16_t rowStride, int32_t w,
                                                int32_t h, uint8_t option, float scale) {
  if (levelCount <= 0 || !levels) return 0;
  // A scale of 0 asks for it to be worked out from the two sizes, which must then agree in
  // proportion. For 400 x 300 into 100 x 75, the smallest value is 75 and the expected one 100 *
  // 300 / 400 = 75, so the scale becomes 0.25. A height of 77 would be off by 2 and be refused.
  if (scale == 0.0f) {
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    if (w <= 0 || h <= 0 || dx <= 0 || dy <= 0) return kTkNoSuchLevel;
    // The smallest of W, H, dx, dy (first on ties) against the value the proportions give it.
    const int64_t vals[4] = {w, h, dx, dy};
    int k = 0;
    for (int i = 1; i < 4; ++i)
      if (vals[i] < vals[k]) k = i;
    double expected;
    switch (k) {
      case 0: expected = double(h) * dx / dy; break;
      case 1: expected = double(w) * dy / dx; break;
      case 2: expected = double(dy) * w / h; break;
      default: expected = double(dx) * h / w; break;
    }
    if (std::fabs(double(vals[k]) - expected) > 1.0) return kTkNoSuchLevel;
    scale = std::min(float(w) / float(dx), float(h) / float(dy));
  }
  const int32_t level = ScaledLevel(*this, scale);
  if (level > 0) {
    // The level is already reduced by 2 to the power of its number, so the remaining scale grows
    // by as much: 0.2 at level 2 becomes 0.8.
    scale = std::ldexp(scale, level);
    x0 >>= level;
    y0 >>= level;
    x1 >>= level;
    y1 >>= level;
  }
  int32_t r = levels[level]->ReadScaledRectangle(x0, y0, x1, y1, pixels, rowStride, w, h, option, scale);
  RecordRead(level);
  return r;
}

int32_t PHierarchicalImage::SnapToSampleGrid(int32_t& x, int32_t& y, float scale) {
  if (levelCount <= 0 || !levels) return kTkNoSuchLevel;
  const int32_t level = ScaledLevel(*this, scale);
  return levels[level]->SnapToSampleGrid(x, y, std::ldexp(scale, level));
}

int32_t PHierarchicalImage::InvertAlpha() {
  for (int32_t i = 0; i < levelCount; ++i)
    if (PResolutionLevel* l = Level(i)) l->InvertAlpha();
  return 0;
}

int32_t PHierarchicalImage::CountError() {
  PRIImage::CountError();
  if (errorState == 0) {
    // With a count of 0, Level returns null for any number and the reads take their no-levels
    // path; accessMode 0 keeps OpenImage from creating levels.
    levelCount = 0;
    accessMode = 0;
  }
  return errorState;
}

// ---------------------------------------------------------------------------------------------
// Operations 34-54

int32_t PHierarchicalImage::GetTileBytes(int32_t& bytes) {
  bytes = tileBytes;
  return 0;
}

void PHierarchicalImage::SetDecimationFilter(int32_t f) { decimationFilter = f; }
void PHierarchicalImage::SetAutoRegenerate(uint8_t flag) { autoRegenerate = flag; }
void PHierarchicalImage::SetCompression(int32_t kind) { compression = kind; }
int16_t PHierarchicalImage::Reserved38() { return kTkNotImplemented; }

int32_t PHierarchicalImage::OpenImage() {
  // Opening and building are guarded separately, so a call with both file and firstLevel in place
  // just returns errorState. Init follows OpenFile because it takes the size and resolution as
  // they stand after the file has been opened.
  if (!file) {
    int32_t r = OpenFile(openMode);
    if (r != 0 || !file) {
      errorState = -1;
      return errorState;
    }
    PRIImage::Init(width, height, resolution);
  }
  if (!firstLevel && errorState == 0) {
    if (levelCount > 0)
      ReadLevels();
    else if (accessMode == 1)
      CreateLevels();
    else
      errorState = -1;
    // Must follow reading or creating, since the array is filled from the chain that starts at
    // firstLevel.
    BuildLevelArray();
  }
  return errorState;
}

int32_t PHierarchicalImage::FileOperation3() {
  if (file) file->KeepFileOpen();
  return 0;
}

uint8_t PHierarchicalImage::EnoughDiskSpace() {
  double kb;
  if (gToolkitContext && gToolkitContext->fixedEstimate) {
    kb = 200;
  } else {
    double ratio = 1.0;
    switch (compression) {
      case 1: case 3: case 5: case 15: case 25: ratio = 0.33; break;
      case 2: if (useAlpha) ratio = 0.75; break;
      default: break;
    }
    // Kilobytes for all levels together: each has a quarter of the pixels of the one before, and 1
    // + 1/4 + 1/16 and so on approaches 4/3. At 3000 x 2000 with 3 channels and ratio 1, that is
    // 18000000 * 4 / 3 / 1024, or about 23437 KB.
    kb = double(width) * double(height) * PixelTypeChannels(basePixelType) * ratio * 4.0 / 3.0 / 1024.0;
  }
  return ToolkitHasFreeSpace(fileName, int64_t(kb)) ? 1 : 0;
}

int32_t PHierarchicalImage::WriteLine(const uint8_t* pixels) {
  // Needs firstLevel but not the levels array, so lines can be written before BuildLevelArray has
  // run.
  if (!firstLevel) return kTkNoSuchLevel;
  return firstLevel->WriteLine(pixels, -1);
}

int32_t PHierarchicalImage::WriteRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                           const uint8_t* pixels, int32_t channel, int32_t level) {
  // Here -1 does not stand for level 0 as it does in the reads; it gives kTkNoSuchLevel.
  PResolutionLevel* l = Level(level);
  if (!l) return kTkNoSuchLevel;
  return l->WriteRectangle(x0, y0, x1, y1, pixels, channel);
}

int32_t PHierarchicalImage::ReadRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                              PixelRowVisitor& visitor, int32_t level) {
  if (level == -1) level = 0;
  PResolutionLevel* l = Level(level);
  if (!l) return kTkNoSuchLevel;
  const int32_t r = l->ReadRectangleRows(x0, y0, x1, y1, visitor);
  RecordRead(level);
  return r;
}

int32_t PHierarchicalImage::WriteRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                               PixelRowVisitor& visitor, bool whole, int32_t level) {
  PResolutionLevel* l = Level(level);
  if (!l) return kTkNoSuchLevel;
  return l->WriteRectangleRows(x0, y0, x1, y1, visitor, whole);
}

int32_t PHierarchicalImage::RegenerateLevels() {
  autoRegenerate = 0;
  int32_t sum = 0;
  // The last level has nothing after it to propagate to, so its tiles are not counted. Tile counts
  // of 16, 4 and 1 give a total of 20, and remaining goes from 20 to 4 to 0.
  for (int32_t i = 0; i + 1 < levelCount; ++i)
    if (PResolutionLevel* l = Level(i)) sum += l->TileCount();
  ToolkitProgress* p = gToolkitContext ? gToolkitContext->GetProgress() : nullptr;
  if (p) {
    p->total = sum;
    p->remaining = sum;
    if (int32_t r = gToolkitContext->CallProgress()) return r;
  }
  // Runs from the largest level down, so that a level is brought up to date before it is
  // propagated in turn. A nonzero result from PropagateAll or the progress call ends the loop at
  // once, leaving the later levels as they were; autoRegenerate stays 0.
  for (int32_t i = 0; i + 1 < levelCount; ++i) {
    PResolutionLevel* l = Level(i);
    if (!l) continue;
    if (int32_t r = l->PropagateAll()) return r;
    if (p && p->mode == 1) {
      p->remaining -= l->TileCount();
      if (int32_t r = gToolkitContext->CallProgress()) return r;
    }
  }
  return 0;
}

int32_t PHierarchicalImage::RegenerateTile(int32_t level, int32_t tile) {
  // Level levelCount - 2 is the last one with a level after it.
  if (level < 0 || level > levelCount - 2) return kTkNoSuchLevel;
  PResolutionLevel* l = Level(level);
  if (!l) return kTkNoSuchLevel;
  return l->PropagateTile(tile);
}

int32_t PHierarchicalImage::SetTileSize(int32_t w, int32_t h) {
  tileSide = std::max(w, h);
  tileBytes = w * h * 4;
  tileLineBytes = w * 4;
  tileShift = ToolkitLog2(tileSide);
  // Works as a mask for the position inside a tile when the side is a power of two: 256 gives 255.
  // The side is the larger of w and h, while tileBytes uses both as given.
  tileMask = tileSide - 1;
  return 0;
}

int32_t PHierarchicalImage::OpenFile(int32_t) { return kTkNotImplemented; }
int32_t PHierarchicalImage::CloseFile() { return kTkNotImplemented; }

int32_t PHierarchicalImage::FileOperation4() {
  if (file) file->CloseFileOnDestroy();
  return 0;
}

int32_t PHierarchicalImage::BuildLevelArray() {
  ToolkitDelete(levels);
  levels = nullptr;
  if (levelCount <= 0) return 0;
  levels = static_cast<PResolutionLevel**>(ToolkitNew(sizeof(PResolutionLevel*) * size_t(levelCount)));
  if (!levels) {
    levelCount = 0;
    return 0;
  }
  int32_t i = 0;
  for (PResolutionLevel* l = firstLevel; l && i < levelCount; l = l->next) levels[i++] = l;
  // The count shrinks to the levels found, so no unfilled entry can be reached: 5 expected but 3
  // in the chain leaves 3. Levels beyond the expected count stay out of the array.
  levelCount = i;
  return 0;
}

// Neither this nor CreateLevels links a level. If OpenImage lands here, BuildLevelArray finds an
// empty chain and levelCount ends at 0.
int32_t PHierarchicalImage::ReadLevels() { return 0; }
int32_t PHierarchicalImage::CreateLevels() { return 0; }
int32_t PHierarchicalImage::Reserved53() { return 0; }
int32_t PHierarchicalImage::Reserved54() { return 0; }
