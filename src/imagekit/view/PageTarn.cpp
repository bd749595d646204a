/*
 * Renders a page of 4-byte pixels from an image through a view of its own, in bands of four rows.
 * ReadRectangle sets the level shift and the 16 sample offsets in the image, then fills the band
 * with runs of blocks where sampling is unturned and nearest, and with single 4 x 4 blocks
 * elsewhere. GetRow reuses the band while its position and width still match, and ReadPage lets
 * whole bands land directly in the page. The offsets live in the image and the interpolation mode
 * is global, so reads of one image must not overlap.
 */
#include "imagekit/view/PageTarn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/view/PImageView.h"
#include "imagekit/view/Saturate.h"

namespace {

// Offsets are summed in 64 bits, because three times the difference of two 32-bit values can leave
// the 32-bit range; here they are clamped instead of wrapping.
int32_t Sat(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// An image position times the k given to MapFixed; with the view's fixedScale, 4096 units are one
// image pixel.
struct FixedPoint {
  int32_t x, y;
};

// Full projective mapping of (x, y) times k, each coordinate truncated.
FixedPoint MapFixed(const PerspectiveMatrix& m, double x, double y, double k) {
  const double w = m.px * x + m.py * y + 1.0;
  return {TruncSat((m.a * x + m.c * y + m.x0) / w * k), TruncSat((m.b * x + m.d * y + m.y0) / w * k)};
}

// The sum is taken in 64 bits so that adding 3 cannot overflow. 5 goes up to 8 and 8 stays;
// RoundDown4 goes towards minus infinity, so -3 gives -4.
int32_t RoundUp4(int32_t v) { return int32_t((int64_t(v) + 3) & ~int64_t(3)); }
int32_t RoundDown4(int32_t v) { return v & ~3; }

}  // namespace

PageTarn::PageTarn(const PageDescription& d)
    : height(d.height), width(d.width), image(d.image), xOrigin(d.xOrigin), yOrigin(d.yOrigin),
      scale(d.scale) {
  // The new view starts from the state of the image's first view, and the description's transform
  // is applied on top. If allocation fails, view stays null and ReadRectangle returns 0.
  view = new (std::nothrow) PImageView(d.image);
  if (view) view->ApplyTransform(d.transform);
}

// source supplies only its image. Using the height as scale makes the page 1 unit high and w / h
// units wide, which FitRotated relies on.
PageTarn::PageTarn(PImageView* source, int32_t w, int32_t h, float angle)
    : height(h), width(w), image(source ? source->Image() : nullptr), scale(float(h)) {
  view = new (std::nothrow) PImageView(image);
  if (view) FitRotated(angle);
}

PageTarn::~PageTarn() {
  delete view;
  FreeBuffer();
}

// Clears the band's position along with the memory, so nothing can be taken for a cached row
// afterwards.
void PageTarn::FreeBuffer() {
  delete[] rowBuffer;
  rowBuffer = nullptr;
  for (auto& p : rowPointers) p = nullptr;
  bufferWidth = 0;
  bufferColumn = 0;
  cachedBlockRow = -1;
}

// Turns the image, moves its bounding box to the origin and scales it to the page. An angle of 0
// leaves the view unfitted.
void PageTarn::FitRotated(float angle) {
  if (angle == 0 || !image || !(image->resolution > 0) || !(scale != 0)) return;
  const float w = float(image->width) / image->resolution;
  const float h = float(image->height) / image->resolution;
  PerspectiveMatrix m;
  m.Rotate(0, 0, angle);
  PerspectiveMatrix inv = m;
  inv.Inverse();
  const PerspectivePoint corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  PerspectivePoint lo{}, hi{};
  for (int i = 0; i < 4; ++i) {
    PerspectivePoint p;
    PerspectiveMatrix::TransformPoint(p, inv, corners[i]);
    if (i == 0) lo = hi = p;
    lo.x = std::min(lo.x, p.x);
    lo.y = std::min(lo.y, p.y);
    hi.x = std::max(hi.x, p.x);
    hi.y = std::max(hi.y, p.y);
  }
  m.Translate(-lo.x, -lo.y);
  // The smaller ratio makes both sides fit and keeps the proportions: a 200 x 100 page is 2 by 1
  // units, so a 4 x 4 box gets min(0.5, 0.25) = 0.25.
  const float s = std::min((float(width) / scale) / (hi.x - lo.x),
                           (float(height) / scale) / (hi.y - lo.y));
  m.Scale(0, 0, s, s);
  view->ApplyTransform(m);
}

uint8_t PageTarn::ReadRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                uint8_t* destination, int32_t rowLength, uint8_t highQuality) {
  if (!view || !image) return 0;
  if (x1 <= x0 || y1 <= y0) return 0;
  // Blocks lie on a grid of four columns, so the buffer covers the rectangle widened to that grid:
  // 5 to 10 becomes 4 to 12, 8 pixels or two blocks.
  const int32_t xs = RoundDown4(x0);
  const int64_t g64 = int64_t(RoundUp4(x1)) - xs;
  if (g64 <= 0 || g64 > (int64_t(1) << 22)) {  // more than any buffer can hold
    FreeBuffer();
    return kTkOutOfMemory;
  }
  const int32_t g = int32_t(g64);
  // The row pointers are spaced by the buffer's width, so a buffer of another width cannot be
  // reused, not even a larger one.
  if (rowBuffer && bufferWidth != g) FreeBuffer();
  if (!rowBuffer) {
    rowBuffer = new (std::nothrow) uint8_t[size_t(g) * 4 * 4];
    if (!rowBuffer) {
      FreeBuffer();
      return kTkOutOfMemory;
    }
    for (int k = 0; k < 4; ++k) rowPointers[k] = rowBuffer + size_t(k) * g * 4;
    bufferWidth = g;
    cachedBlockRow = -1;
  }
  // The mode is restored at the end; a return between here and there would leave the changed mode
  // in force for later reads.
  const uint8_t savedInterpolate = ToolkitInterpolate;
  if (highQuality) ToolkitInterpolate = 1;

  view->UpdateFixedScale();
  const bool rotated = view->UpdateRotatedFlag() != 0;
  // The extent of four page pixels. Four pixels at 4096 units equal one at 16384, so the corner
  // differences below are single sample steps in the unit Read16Samples uses.
  const double f = 4.0 / double(scale);
  const double k = view->fixedScale;
  const PerspectiveMatrix& t = view->transform;
  const FixedPoint c00 = MapFixed(t, xOrigin, yOrigin, k);
  const FixedPoint c11 = MapFixed(t, xOrigin + f, yOrigin + f, k);
  // Without rotation x does not affect the row nor y the column, so the other two corners are put
  // together from the first pair.
  FixedPoint c10{c11.x, c00.y}, c01{c00.x, c11.y};
  if (rotated) {
    c10 = MapFixed(t, xOrigin + f, yOrigin, k);
    c01 = MapFixed(t, xOrigin, yOrigin + f, k);
  }
  int64_t ox[16], oy[16];
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      ox[4 * j + i] = int64_t(i) * (int64_t(c10.x) - c00.x) + int64_t(j) * (int64_t(c01.x) - c00.x);
      oy[4 * j + i] = int64_t(i) * (int64_t(c10.y) - c00.y) + int64_t(j) * (int64_t(c01.y) - c00.y);
    }
  // Three sample steps in units of 4 pixels; beyond the log table the largest entry.
  const int64_t spread = (std::llabs(Sat(ox[3])) + std::llabs(Sat(oy[3]))) >> 16;
  // A page pixel covering 4 image pixels has a step of 65536, so three steps give a spread of 3.
  // The level is then held within those the image has.
  int32_t level = ToolkitLog2(int32_t(std::min<int64_t>(spread, 1023)));
  level = std::max(0, std::min(level, image->levelCount - 1));
  // Each level halves the size and so takes one more bit. Interpolation shifts by 8 bits less,
  // which keeps a fraction of 1/256 pixel.
  const int32_t shift = level + (ToolkitInterpolate == 0 ? 14 : 6);
  image->offsetShift = shift;
  const int64_t half = int64_t(1) << (shift - 1);
  // A page pixel that spans more than a level pixel takes the level pixel under its centre, not
  // the one at its corner: a level pixel's centre lies half a level pixel from its corner, the
  // page pixel's half a sample step. Taken at the corner, reductions between levels (and below
  // the smallest) drift towards the top left by up to half a page pixel.
  const int64_t levelHalf = int64_t(1) << (level + 13);
  // With a single level and a page pixel 3 image pixels wide, the step is 49152: half is 24576,
  // less 8192 leaves 16384. Adding half (8192) below gives 24576, the centre at 1.5 pixels. Page
  // pixels smaller than a level pixel get 0.
  const auto centre = [levelHalf](int64_t along, int64_t across) {
    return std::max<int64_t>(0, (std::llabs(along) + std::llabs(across)) / 2 - levelHalf);
  };
  const int64_t centreX = centre(int64_t(c10.x) - c00.x, int64_t(c01.x) - c00.x);
  const int64_t centreY = centre(int64_t(c01.y) - c00.y, int64_t(c10.y) - c00.y);
  for (int i = 0; i < 16; ++i) {
    image->offsetX[i] = Sat(ox[i] + half + centreX);
    image->offsetY[i] = Sat(oy[i] + half + centreY);
  }
  uint8_t background[64];
  for (int i = 0; i < 16; ++i)
    std::memcpy(background + i * 4, gToolkitContext ? gToolkitContext->background : background, 4);
  // These pixels show wherever a sample falls outside the result area; without a context they are
  // zero.
  if (!gToolkitContext) std::memset(background, 0, sizeof background);

  uint8_t result = 0;
  const int32_t blocks = int32_t((int64_t(x1) - xs + 3) / 4);
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t b = RoundDown4(y);
    // The first row is read anew on each call even if the band matches, as the mode or transform
    // may have changed; later rows of the same band reuse it. Rows 5 to 9 take two reads, at 4 and
    // 8.
    if (b != cachedBlockRow || y == y0 || bufferColumn != xs) {
      cachedBlockRow = b;
      bufferColumn = xs;
      const float top = float(b) / scale + yOrigin;
      // Unturned nearest sampling reads runs of blocks straight into the rows; a block the run
      // cannot take is read alone.
      bool spans = !rotated && ToolkitInterpolate != 1;
      for (int32_t n = 0; n < blocks; ++n) {
        if (spans) {
          uint8_t* at[4];
          for (int r = 0; r < 4; ++r) at[r] = rowPointers[r] + size_t(n) * 16;
          uint8_t last = 0;
          const int32_t done = view->ReadBlockSpan(xOrigin, scale, xs + 4 * n, blocks - n, top, float(f), at, last,
                                                     &spanColumns);
          // -1 rules out runs for the whole band. After 0 only this block is read alone, and the
          // next one tries a run again.
          if (done < 0) spans = false;
          if (done > 0) {
            result = last;
            // The loop's own increment adds the last block of the run.
            n += done - 1;
            continue;
          }
        }
        const int32_t column = xs + 4 * n;
        const float left = xOrigin + float(column) / scale;
        uint8_t block[64];
        std::memcpy(block, background, sizeof block);
        result = view->Read16Samples(left, top, left + float(f), top + float(f), block);
        for (int r = 0; r < 4; ++r) std::memcpy(rowPointers[r] + size_t(n) * 16, block + r * 16, 16);
      }
    }
    // Without a destination the pixels just stay in the band, which is how GetRow and ReadPage use
    // it.
    if (destination)
      std::memcpy(destination + (int64_t(y) - y0) * rowLength * 4,
                  rowPointers[y & 3] + size_t(x0 - xs) * 4, size_t(x1 - x0) * 4);
  }
  ToolkitInterpolate = savedInterpolate;
  return result;
}

uint8_t* PageTarn::GetRow(int32_t row, uint8_t& ok) {
  const int32_t full = RoundUp4(width);
  // Only a band from column 0 over the full rounded width serves: after row 5, row 6 lies in the
  // same band and needs no read. The returned pointer is good until the next read replaces the
  // band.
  if (rowBuffer && cachedBlockRow == RoundDown4(row) && bufferColumn == 0 && bufferWidth == full) {
    ok = 1;
  } else {
    ok = ReadRectangle(0, row, full, row + 1, nullptr, full, 0);
  }
  return rowBuffer ? rowPointers[row & 3] : nullptr;
}

int32_t PageTarn::ReadPage(uint8_t* destination) {
  if (!destination) return kPageRowNotCopied;
  const size_t line = size_t(width) * 4;
  for (int32_t i = 0; i < height; ++i) {
    // Once the buffer is the page's width, a whole band of four rows is read straight into the
    // page: its rows stand in for the buffer's while it is read (and the buffer holds no band).
    const bool interleaving = gToolkitContext && gToolkitContext->interleaving != 0;
    // The first band goes through GetRow, which allocates the buffer. With a height of 10 and a
    // width divisible by 4, rows 0 to 3 are copied, 4 to 7 read directly, and 8 and 9 copied
    // because their band would run past the page.
    if ((i & 3) == 0 && i + 4 <= height && RoundUp4(width) == width && rowBuffer && bufferWidth == width &&
        !interleaving) {
      uint8_t* const buffer = rowBuffer;
      uint8_t* kept[4];
      for (int k = 0; k < 4; ++k) {
        kept[k] = rowPointers[k];
        rowPointers[k] = destination + size_t(i + k) * line;
      }
      const uint8_t ok = ReadRectangle(0, i, width, i + 1, nullptr, width, 0);
      // If the read freed the buffer, the saved pointers lead to released memory and must not come
      // back.
      if (rowBuffer == buffer)
        for (int k = 0; k < 4; ++k) rowPointers[k] = kept[k];
      // The band went to the page, not the buffer, so GetRow must not find it marked as cached.
      cachedBlockRow = -1;
      if (!ok || ok == kTkOutOfMemory) return kPageRowUnreadable;
      if (gToolkitContext && gToolkitContext->interleaving != 0) return kPageRowNotCopied;
      i += 3;
      continue;
    }
    uint8_t ok = 0;
    uint8_t* row = GetRow(i, ok);
    if (!row || !ok || ok == kTkOutOfMemory) return kPageRowUnreadable;
    if (gToolkitContext && gToolkitContext->interleaving != 0) return kPageRowNotCopied;
    std::memcpy(destination + size_t(i) * line, row, line);
  }
  return 0;
}
