/*
 * Holds the placed items of a page and draws them in two ways. For a printer, RenderBands walks
 * the page in horizontal bands, has the raster source render each item's part through TBandSink
 * into one reused bitmap, and sends that to the port for each copy in the row and column grid. For
 * a window, DrawToView lets each item render itself tile by tile through TImageTileSink. Both
 * sinks receive runs of 16-bit samples and clamp them to bytes.
 */
#include "print/PrintItemList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "print/PrintJob.h"
#include "engine/render/DitherTables.h"

// Moves no pixels: the base goes to the last row and the step turns negative, so the same
// coordinates now address mirrored rows. A second call restores the map.
void TPixelMap::FlipVertical() {
  base += ptrdiff_t(bottom - 1 - top) * rowStep;
  rowStep = -rowStep;
}

void TPixelMap::FlipHorizontal() {
  base += ptrdiff_t(right - 1 - left) * columnStep;
  columnStep = -columnStep;
}

// Copies rectangle S to position to in D, clamping samples to bytes. Nothing is clipped here, so
// callers must pass a rectangle that lies inside both maps. At most 8 channels are copied.
void TPixelMap::CopyChannels(const IntRect& S, const IntPoint& to, TPixelMap& D, const int32_t* map) const {
  int32_t pairs[8][2];
  int32_t n = 0;
  const int32_t ns = Channels(), nd = D.Channels();
  if (map) {
    // map[i] names the destination channel for source channel i; an entry outside D's channels
    // drops that source channel.
    for (int32_t i = 0; i < ns && n < 8; ++i)
      if (map[i] >= 0 && map[i] < nd) {
        pairs[n][0] = offsets[size_t(i)];
        pairs[n][1] = D.offsets[size_t(map[i])];
        ++n;
      }
  } else {
    // Without a map the last channels are matched: from 4 to 3 channels, source 1, 2, 3 go to 0,
    // 1, 2 and source 0 is dropped.
    const int32_t k = std::min({ns, nd, 8});
    for (int32_t j = 0; j < k; ++j) {
      pairs[n][0] = offsets[size_t(ns - k + j)];
      pairs[n][1] = D.offsets[size_t(nd - k + j)];
      ++n;
    }
  }
  const uint8_t* table = ClampTo8();
  const uint8_t* srcRow = PixelAddress(S.left, S.top);
  uint8_t* dstRow = D.PixelAddress(to.x, to.y);
  for (int32_t y = S.top; y < S.bottom; ++y) {
    const uint8_t* s = srcRow;
    uint8_t* d = dstRow;
    for (int32_t x = S.left; x < S.right; ++x) {
      for (int32_t p = n - 1; p >= 0; --p) {
        int16_t v;
        // Samples are signed and index the clamp table directly, negative ones included.
        std::memcpy(&v, s + pairs[p][0], sizeof v);
        d[pairs[p][1]] = table[v];
      }
      s += columnStep;
      d += D.columnStep;
    }
    srcRow += rowStep;
    dstRow += D.rowStep;
  }
}

void TBandSink::WriteRun(const uint8_t* pixels, int32_t x, int32_t y, int32_t count) {
  // Only the part of the run inside the band is taken.
  if (y < mMap.top || y >= mMap.bottom || count <= 0) return;
  // With a band of columns 0 to 100, a run of 20 pixels at x = -5 gives columns 0 to 15.
  const int32_t from = std::max(x, mMap.left), to = std::min(x + count, mMap.right);
  if (from >= to) return;
  // The run is described as a one-row map at its own page position, so the same coordinates
  // address source and band. It borrows the pixels, which CopyChannels only reads.
  mRun.left = x;
  mRun.top = y;
  mRun.right = x + count;
  mRun.bottom = y + 1;
  mRun.base = const_cast<uint8_t*>(pixels);
  mRun.rowStep = count * kRasterPixelBytes;
  mRun.CopyChannels(IntRect(from, y, to, y + 1), IntPoint(from, y), mMap, nullptr);
}

void TPrintItemList::Init() {
  mItems.clear();
  // One row and one column with zero steps means each item is drawn once, unshifted.
  mColumns = mRows = 1;
  mColumnStep = mRowStep = 0;
}

// The list owns the item. Since it is held by pointer, the returned address survives later
// appends, until the list is cleared. Null when memory runs out.
TPrintPlacement* TPrintItemList::AppendNew(const RealRect& rect) {
  std::unique_ptr<TPrintPlacement> item(new (std::nothrow) TPrintPlacement);
  if (!item) return nullptr;
  item->placement.Init(rect);
  mItems.push_back(std::move(item));
  return mItems.back().get();
}

TPrintPlacement* TPrintItemList::AppendCopy(const TPlacement& placement) {
  TPrintPlacement* item = AppendNew(placement.local);
  // Replaces the placement set up from the rectangle with the whole given one, transform and flips
  // included.
  if (item) item->placement = placement;
  return item;
}

TPlacement* TPrintItemList::AppendItem(const RealRect& rect) {
  TPrintPlacement* item = AppendNew(rect);
  if (!item) return nullptr;
  item->flag = 1;
  return &item->placement;
}

TPlacement* TPrintItemList::AppendItemCopy(const TPlacement& placement) {
  TPrintPlacement* item = AppendCopy(placement);
  if (!item) return nullptr;
  item->flag = 1;
  return &item->placement;
}

RealRect TPrintItemList::GetBounds() const {
  RealRect u = RealRect::Raw(0, 0, 0, 0);
  bool first = true;
  for (const auto& item : mItems) {
    const RealRect r = item->placement.transform.MapRect(item->placement.local);
    // The first rectangle is taken as it is; a union with the zero start value could pull the
    // origin into the bounds.
    u = first ? r : u.Union(r);
    first = false;
  }
  return u;
}

int32_t TPrintItemList::BandRows(int32_t widest, int32_t tallest) {
  if (widest <= 0 || tallest <= 0) return 0;
  // A width of 1000 gives 131072 / 16000 = 8, so 32 rows; a width of 10000 gives 0, raised to 1,
  // so 4 rows. The item height caps the result.
  int32_t rows = 0x20000 / (widest * 16);
  if (rows == 0) rows = 1;
  return std::min(rows * 4, tallest);
}

int16_t TPrintItemList::Render(const RealTransform& scale, PrinterPort& port, PrintJobSlot& job,
                               int16_t renderResolution) {
  // Without a source there is nothing to draw, which counts as success.
  if (!mSource) return 0;
  return RenderBands(scale, port, &job, *mSource, renderResolution);
}

// Returns 0 on success, else the first error, which ends all the loops. The bitmap is sized once
// for the largest item and reused for each piece.
int16_t TPrintItemList::RenderBands(const RealTransform& pageToDevice, PrinterPort& port, PrintJobSlot*,
                                    PageRasterSource& source, int16_t renderDpi) {
  // Pixels per millimetre: 300 dpi gives about 11.81.
  const double d = renderDpi / 25.4;
  int32_t W = 0, H = 0;
  for (const auto& item : mItems) {
    const TPlacement& p = item->placement;
    // A mirrored transform has a negative scale, but the bitmap size needs its magnitude.
    const double s = std::fabs(p.transform.ScaleX());
    W = std::max(W, RoundPixels(p.local.Width() * s * d));
    H = std::max(H, RoundPixels(p.local.Height() * s * d));
  }
  if (W <= 0 || H <= 0) return 0;
  const int32_t R = BandRows(W, H);
  // The band bitmap counts its sides in 16 bits.
  if (R <= 0 || W > 32767) return kPrintOutOfMemory;

  BandBitmap bitmap(int16_t(W), int16_t(R), renderDpi);
  uint8_t* bits = nullptr;
  if (const uint16_t err = bitmap.AllocBits(&bits)) return int16_t(err);
  // What the rasteriser leaves unwritten prints white.
  std::memset(bits, 0xFF, size_t(W) * size_t(R) * 4);

  const RealRect U = GetBounds();
  // The height of one band in page units, from its R pixel rows.
  const double h = R / d;
  RealRect B = RealRect::Raw(U.left, U.top, U.right, std::min(U.top + h, U.bottom));
  int16_t result = 0;
  while (result == 0 && !B.IsEmpty()) {
    for (const auto& item : mItems) {
      const TPlacement& pl = item->placement;
      // Takes the band back into the item's own coordinates and keeps the part the item covers;
      // items outside the band are skipped.
      const RealRect P = pl.transform.Inverse().MapRect(B).Intersection(pl.local);
      if (P.IsEmpty()) continue;
      const double s = std::fabs(pl.transform.ScaleX());
      // A piece never outgrows the band: rounding (or a transform that shrinks heights more
      // than widths) could otherwise ask for more rows than the band memory holds.
      const int32_t w = std::min(RoundPixels(P.Width() * s * d), W);
      const int32_t hp = std::min(RoundPixels(P.Height() * s * d), R);
      bitmap.Resize(w, hp);
      // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stepped as 16.
      TPixelMap map(IntRect(0, 0, w, hp), bits, (3 * w + 3) & ~3, 3, 3);
      TBandSink sink(map);
      std::unique_ptr<PageRasterJob> job = source.MakeRasterJob(sink);
      if (!job) {
        result = kPrintOutOfMemory;
        break;
      }
      if (TPrintJob::PumpMessages()) {
        result = kPrintCancelled;
        break;
      }
      // The bitmap's rows are stored bottom-up: an upright piece is written from the bottom row.
      if (pl.verticalFlip != -1) sink.Map().FlipVertical();
      if (pl.horizontalFlip != 1) sink.Map().FlipHorizontal();
      bool aborted = false;
      // A false Begin may mean a stop or a failure. The pump tells which: a stop is handled here,
      // a failure is left to Error after Finish.
      if (!job->Begin(P.left, P.top, 4 / (s * d))) aborted = TPrintJob::PumpMessages();
      job->Finish(aborted);
      if (aborted) {
        result = kPrintCancelled;
        break;
      }
      // A piece the rasteriser could not render ends the page with its error, undrawn.
      if (const int16_t failed = job->Error()) {
        result = failed;
        break;
      }
      const RealRect paper = pl.transform.MapRect(P);
      // The piece is rendered once and drawn for each copy; with a column step of 50 the third
      // column lies 100 further right.
      for (uint16_t r = 0; r < mRows && result == 0; ++r)
        for (uint16_t c = 0; c < mColumns && result == 0; ++c) {
          const RealRect moved =
              RealRect::Raw(paper.left + c * double(mColumnStep), paper.top + r * double(mRowStep),
                            paper.right + c * double(mColumnStep), paper.bottom + r * double(mRowStep));
          const RealRect dev = pageToDevice.MapRect(moved);
          const IntRect D(RoundPixels(dev.left), RoundPixels(dev.top), RoundPixels(dev.right), RoundPixels(dev.bottom));
          // A target that rounds to no pixels is skipped without an error.
          if (w > 0 && hp > 0 && D.right > D.left && D.bottom > D.top)
            result = int16_t(port.DrawBitmap(bitmap, IntRect(0, 0, w, hp).ToRCT(), D.ToRCT()));
        }
      if (result != 0) break;
    }
    // With a height of 100 and bands of 40 the bands are 0-40, 40-80 and 80-100; the next top,
    // 120, lies past the bottom and ends the loop.
    B.top += h;
    B.bottom = std::min(B.bottom + h, U.bottom);
  }
  // Errors leave the loops by break, not return, so that the bits are freed here.
  bitmap.FreeBits();
  return result;
}

void TImageTileSink::WriteRun(const uint8_t* pixels, int32_t x, int32_t y, int32_t count) {
  const int32_t w = mPicture.Width(), h = mPicture.Height();
  const int32_t row = mFlipV ? h - 1 - y : y;
  if (row < 0 || row >= h || count <= 0) return;
  // Run pixel i lands in column x + i, or width - 1 - x - i when mirrored.
  const int32_t first = mFlipH ? w - x - count : x;
  const IntRect want(std::max(first, 0), row, std::min(first + count, w), row + 1);
  if (want.left >= want.right) return;
  const uint8_t* table = ClampTo8();
  IntRect strip;
  uint8_t* dest = nullptr;
  long stride = 0;
  bool more = true;
  for (int32_t index = 0; more; ++index) {
    // The picture hands out its memory in pieces; one without a destination is passed over and the
    // loop goes on while more follow.
    more = mPicture.GetStrip(index, want, &strip, &dest, &stride);
    if (!dest) continue;
    for (int32_t c = strip.left; c < strip.right; ++c) {
      const int32_t i = mFlipH ? (w - 1 - x) - c : c - x;
      int16_t v[4];
      std::memcpy(v, pixels + size_t(i) * kRasterPixelBytes, sizeof v);
      uint8_t* d = dest + size_t(c - strip.left) * 4;
      // Channels 3, 2, 1 become bytes 0, 1, 2; channel 0 is not used and the fourth byte is
      // cleared.
      d[0] = table[v[3]];
      d[1] = table[v[2]];
      d[2] = table[v[1]];
      d[3] = 0;
    }
  }
}

// Renders one tile whose source corner is x, y. The scale must not be zero, as it is divided by.
// False when no job can be made or the job reports an error.
bool RenderTile(PageRasterSource& source, TilePixmap& picture, double x, double y, double scale, bool flipH,
                bool flipV) {
  TImageTileSink sink(picture);
  if (flipH) sink.ToggleFlipHorizontal();
  if (flipV) sink.ToggleFlipVertical();
  std::unique_ptr<PageRasterJob> job = source.MakeRasterJob(sink);
  if (!job) return false;
  job->Begin(x, y, 4 / scale);
  job->Finish(false);
  return job->Error() == 0;
}

// Fills the part of the item visible in clip with tiles. Nothing to draw counts as success; false
// means that no tile picture could be made.
bool TPrintPlacement::DrawTiled(const RealTransform& toView, const IntRect& clip, WINDOW view, int drawMode,
                                PrintTileCache& cache) const {
  const RealTransform M = toView.Compose(placement.transform);
  const RealRect Q = M.Inverse().MapRect(RealRect::Raw(clip.left, clip.top, clip.right, clip.bottom))
                         .Intersection(placement.local);
  if (Q.IsEmpty() || !cache.source) return true;
  // Owns a picture made for this call only; one from the cache stays with the cache.
  std::unique_ptr<TilePixmap> made;
  TilePixmap* picture = cache.picture;
  if (!picture) {
    made.reset(MakeTilePixmap(64, 64));
    picture = made.get();
    if (!picture) return false;
  }
  const int32_t tw = picture->Width(), th = picture->Height();
  const double s = M.ScaleX();
  // Written as a negation so that a NaN scale is turned away along with zero and negative ones.
  if (tw <= 0 || th <= 0 || !(s > 0)) return true;
  // The source size of one tile: 64 pixels at scale 2 cover 32 units, so a width of 100 gives 3
  // full tiles and a remainder of 4 units, or 8 pixels.
  const double sx = tw / s, sy = th / s;
  const int32_t n = int32_t(Q.Width() / sx), m = int32_t(Q.Height() / sy);
  const RealRect v = M.MapRect(Q);
  const IntRect V(int32_t(v.left), int32_t(v.top), RoundPixels(v.right), RoundPixels(v.bottom));
  const bool mirrorX = placement.horizontalFlip < 1, mirrorY = placement.verticalFlip < 1;
  // When mirrored, the source is walked from its far edge backwards while the window is still
  // filled from left to right.
  const double x0 = mirrorX ? Q.right - sx : Q.left, dx = mirrorX ? -sx : sx;
  const double y0 = mirrorY ? Q.bottom - sy : Q.top, dy = mirrorY ? -sy : sy;

  // One row of tiles th pixels tall (the last may be shorter).
  auto drawRow = [&](double py, int32_t y, int32_t height) {
    int32_t x = V.left;
    double px = x0;
    for (int32_t c = 0; c < n; ++c, x += tw, px += dx) {
      RenderTile(*cache.source, *picture, px, py, s, mirrorX, mirrorY);
      picture->DrawInto(view, IntRect(0, 0, tw, height), IntRect(x, y, x + tw, y + height), drawMode);
    }
    if (x < V.right) {
      RenderTile(*cache.source, *picture, px, py, s, mirrorX, mirrorY);
      // The edge tile is rendered whole, but only the columns still missing are drawn.
      picture->DrawInto(view, IntRect(0, 0, V.right - x, height), IntRect(x, y, V.right, y + height), drawMode);
    }
  };
  int32_t y = V.top;
  double py = y0;
  for (int32_t r = 0; r < m; ++r, y += th, py += dy) drawRow(py, y, th);
  // The rows left below the last full tile are drawn as a shorter strip.
  if (y < V.bottom) drawRow(py, y, V.bottom - y);
  return true;
}

bool TPrintItemList::DrawToView(const RealTransform& viewTransform, const IntRect& clip, WINDOW view, int drawMode,
                                PrintTileCache& cache) const {
  bool ok = true;
  for (const auto& item : mItems)
    for (uint16_t r = 0; r < mRows && ok; ++r)
      for (uint16_t c = 0; c < mColumns && ok; ++c) {
        // The copy's shift is applied before the view transform, so the steps are in page units
        // and scale with the view.
        const RealTransform t =
            viewTransform.Compose(RealTransform::Translation(c * double(mColumnStep), r * double(mRowStep)));
        ok = item->DrawTiled(t, clip, view, drawMode, cache);
      }
  return ok;
}
