/*
 * Moves pixels between two image objects of possibly different size and ability, and measures how
 * large a written file will be. CopyTo opens the source, settles both sizes, begins both sides and
 * picks a loop by what each side can give or take; the loops then pass bands through work buffers
 * until the driving side says there are no more. Running out of bands is the normal end, so the
 * loops return success for that code alone. The size estimate draws a sample from the source,
 * writes it with the real writer and scales the result, caching samples and byte counts. The
 * fitted reads draw one object into a caller's buffer without a destination object.
 */
#include "engine/images/ImageObject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "engine/images/Progress.h"
#include "engine/images/ReportSink.h"
#include "foundation/ImageCache.h"
#include "foundation/PrivateTemp.h"
#include "framework/base/BusyCursor.h"

namespace {

// The image cache's copy step (foundation holds the cache, the engine the image objects).
int32_t CopyAndDelete(TImageObject* source, TImageObject* copy, TProgressMonitor* progress, ReportSink* reporter,
                      int32_t flags, int32_t* kind) {
  // Both objects are taken over at once, so they are deleted on every path, including the one
  // where either pointer is null and kErrBadFile is returned.
  std::unique_ptr<TImageObject> s(source);
  std::unique_ptr<TImageObject> c(copy);
  int32_t err = kErrBadFile;
  if (s && c) {
    err = 0;
    // A file whose format is not streamed may be converted whole into the copy.
    if (!s->CopyTo(c.get(), err, progress, reporter, flags, kind, 1) && err == 0) err = kErrBadFile;
  }
  return err;
}

// The initialiser runs as the program starts and registers the hook; the comma expression merely
// supplies a value for the constant.
const bool kCopyHookSet = (SetImageCopyHook(&CopyAndDelete), true);

// Zero and negative input give 0 and large input stops at the 32-bit maximum, so the conversion
// stays in range. A value of 2.5 becomes 3.
uint32_t RoundHalfAway(double v) { return v <= 0 ? 0 : uint32_t(std::min(std::round(v), 4294967295.0)); }

// Converting an out-of-range double to an integer is undefined in C++, hence the tests first.
// In-range values are cut towards zero, so callers apply floor or ceil beforehand.
int32_t Saturate(double v) {
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

uint32_t AreaWork(const IntRect& r) {
  const int64_t a = r.Area();
  return a > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(a);
}

// progress.Advance; a stop answer becomes 12040.
void Advance(TProgressMonitor* progress, const IntRect& r, int32_t& err) {
  if (progress && !progress->Advance(AreaWork(r), 0)) err = kErrCancelled;
}

bool FitOrFail(WorkBuffer& work, const IntRect& r, PixelBuffer& view, TImageObject* side, int32_t& err,
               ReportSink* reporter) {
  // The buffer is refitted for each band, so the view from the previous call must not be used
  // afterwards.
  if (work.Fit(r.Width(), r.Height(), view)) return true;
  err = kErrNoMemory;
  side->ReportError(err, reporter, ReportSink::kReportOnly);
  return false;
}

bool Get(TImageObject* s, const IntRect& r, const PixelBuffer& b, int32_t& err, ReportSink* reporter) {
  if (s->GetRows(r, b, err)) return true;
  // A refusal without a code is given one, because the loops run while err is 0 and their callers
  // need a reason. The failure is reported here, so the loops just stop.
  if (err == 0) err = kErrRead;
  s->ReportError(err, reporter, ReportSink::kReportOnly);
  return false;
}

bool Put(TImageObject* d, const IntRect& r, const PixelBuffer& b, int32_t& err, ReportSink* reporter) {
  if (d->PutRows(r, b, err)) return true;
  // As in Get, a missing code is filled in, here as a write error, and the report goes through the
  // destination.
  if (err == 0) err = kErrWrite;
  d->ReportError(err, reporter, ReportSink::kReportOnly);
  return false;
}

// The strip that starts at (x, y) inside bounds.
IntRect Strip(const IntRect& bounds, int32_t x, int32_t y, int32_t w, int32_t h) {
  return IntRect(x, y, x + w, y + h).Intersect(bounds);
}

// Strip height for reading `outer` in strips that map onto `inner`.
int32_t StripHeight(const IntRect& outer, const IntRect& inner) {
  const uint32_t w = uint32_t(std::max(outer.Width(), 1));
  uint32_t h = 262144u / w;
  h = std::min<uint32_t>(h, uint32_t(outer.Height()));
  // A strip aims at 262144 pixels but covers at least as many rows as fall on one inner row. For
  // 1000 x 2000 onto height 500, 262144 / 1000 = 262 rows beat the ratio 4. At width 200000 the
  // pixel limit gives 1 row, so the ratio's 4 rows are used.
  const uint32_t ratio = inner.Height() > 0 ? uint32_t(outer.Height()) / uint32_t(inner.Height()) : 1u;
  return int32_t(std::max<uint32_t>(h, std::max<uint32_t>(1u, ratio)));
}

// Moves a strip right by its width, wrapping to the next strip row.
bool NextStrip(const IntRect& bounds, int32_t& x, int32_t& y, int32_t w, int32_t h) {
  // Both callers pass strips of the full width, so in practice each call wraps to the left edge
  // and moves down one strip.
  x += w;
  if (x >= bounds.right) {
    x = bounds.left;
    y += h;
  }
  return y < bounds.bottom;
}
}  // namespace

// An object made with a size has a known resolution, so CopyTo will not replace it with that of
// the source.
TImageObject::TImageObject(uint32_t w, uint32_t h, float dpi)
    : resolution(dpi), resolutionKnown(1), width(w), height(h) {}

void TImageObject::SetResolution(float dpi, int32_t rescale) {
  // With rescale the printed size stays and the pixels change: 600 pixels at 72 become 1200 at
  // 144. From a resolution of 0 no factor can be formed, so the pixel size is kept.
  if (rescale && resolution != 0) {
    const double k = double(dpi) / double(resolution);
    width = RoundHalfAway(double(width) * k);
    height = RoundHalfAway(double(height) * k);
  }
  resolution = dpi;
  resolutionKnown = 1;
}

// By default the whole image is a single band, and NextTransferBand ends the transfer after it.
// Formats that work in parts must override both.
IntRect TImageObject::GetTransferBand() { return FullRect(); }

int32_t TImageObject::NextTransferBand(IntRect&, const IntRect&) { return kErrNoMoreBands; }

int16_t TImageObject::BeginAsSource(int32_t& err, const IntRect&) {
  // The base class supplies no transfer of its own; each default refuses with a code, so that a
  // missing override shows up as an error and not as an empty image.
  err = kErrNotProvided;
  return 0;
}
int16_t TImageObject::GetRows(const IntRect&, const PixelBuffer&, int32_t& err) {
  err = kErrNotProvided;
  return 0;
}
int16_t TImageObject::EndAsSource(int32_t& err) {
  err = kErrNotProvided;
  return 0;
}
int16_t TImageObject::BeginAsDest(int32_t& err, const IntRect&) {
  err = kErrNotProvided;
  return 0;
}
int16_t TImageObject::PutRows(const IntRect&, const PixelBuffer&, int32_t& err) {
  err = kErrNotProvided;
  return 0;
}
int16_t TImageObject::EndAsDest(int32_t& err, TProgressMonitor*) {
  err = kErrNotProvided;
  return 0;
}

int16_t TImageObject::CopyFrom(TImageObject*, int32_t&, TProgressMonitor*, ReportSink*, int32_t, int32_t*,
                               int32_t) {
  // Used when a destination drives its own copy. The default fails without setting err, which is
  // why CopyAndDelete supplies kErrBadFile for a failure with code 0.
  return 0;
}

void TImageObject::GetPixelFormat(int32_t* colour, int32_t* bits) {
  if (colour) *colour = 1;
  if (bits) *bits = 24;
}

int32_t TImageObject::ReportError(int32_t code, ReportSink* reporter, int32_t kind) {
  // Without a reporter the answer is 0. CopyTo reads this as no retry, so an unattended copy
  // cannot loop on an error.
  if (code == 0 || !reporter) return 0;
  return reporter->Report(code, kind);
}

int32_t TImageObject::CompareFormat(TImageObject* other) {
  int32_t colour = 1, bits = 24, otherColour = 1, otherBits = 24;
  GetPixelFormat(&colour, &bits);
  other->GetPixelFormat(&otherColour, &otherBits);
  // The answer is 2 when this object would lose something of the other: colour becoming grey, or
  // fewer bits. Being better than the other counts as 0.
  return ((otherColour && !colour) || bits < otherBits) ? 2 : 0;
}

uint64_t TImageObject::EstimateSize() {
  // A measured size is preferred; the format's own guess comes next, and the shown-size estimate
  // is used when both give 0.
  if (const uint64_t m = MeasuredSize()) return m;
  const uint64_t n = GetFileSizeEstimate();
  return n ? n : GetShownSizeEstimate();
}

void TImageObject::SetEstimateSource(TImageObject* source) {
  // The samples hold pixels of the old source, so a different one, null included, makes them
  // useless. Setting the same source again keeps them.
  if (source != estimateSource) samples.clear();
  estimateSource = source;
}

TImageObject::~TImageObject() = default;

namespace {

enum : int32_t { kWhole, kStripped, kCorner };
// Up to this many pixels the picture is written at its size.
constexpr double kWholePixels = 512.0 * 512.0;
// Up to this many pixels a source that gives no rectangles is drawn whole to be measured.
constexpr double kDrawnWholePixels = 4096.0 * 4096.0;
// Strips of a large picture: 4 of whole rows, at least 16 rows and in steps of 16, about as many
// pixels in all as a picture written at its size.
constexpr uint32_t kStrips = 4;
uint32_t StripRows(uint32_t width, uint32_t height) {
  // Width 1000 gives 262144 / 4 / 1000 = 65 rows, cut to 64; width 4000 gives 16. Four strips
  // together cannot exceed the picture, since each is limited to a quarter of its height.
  const double rows = kWholePixels / kStrips / width;
  return std::min(height / kStrips, std::max(16u, uint32_t(rows) / 16 * 16));
}

// Pixels in memory as a source that gives any rectangle.
class SamplePixels : public TImageObject {
 public:
  // The pixels are held by reference and not copied, so the vector must outlive this object.
  SamplePixels(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) : TImageObject(w, h, 72.0f), pixels(pixels) {}
  int32_t OpenAsSource() override { return 0; }
  int32_t CanGiveAnyRect() override { return 1; }
  // Assigning and comparing in one expression clears the error and returns 1.
  int16_t BeginAsSource(int32_t& err, const IntRect&) override { return (err = 0) == 0; }
  int16_t EndAsSource(int32_t& err) override { return (err = 0) == 0; }
  int16_t GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override {
    const IntRect r = rect.Intersect(FullRect());
    err = kErrRead;
    if (r.IsEmpty()) return 0;
    // The buffer type wants a writable pointer, but this view serves purely as the source of the
    // resampling.
    PixelBuffer all{const_cast<uint32_t*>(pixels.data()), int32_t(width), int32_t(height), int32_t(width)};
    PixelBuffer part;
    part.InitView(all, r.left, r.top, r.Width(), r.Height());
    PixelBuffer to = buffer;
    to.ResampleFrom(part);
    err = 0;
    return 1;
  }

 private:
  const std::vector<uint32_t>& pixels;
};

// A destination of the size written that keeps the rows of the strips asked for and stops the
// copy after the last of them.
class StripCollector : public TImageObject {
 public:
  struct Strip {
    int32_t first, count;
  };
  StripCollector(uint32_t w, uint32_t h, float dpi, std::vector<Strip> strips, const PixelBuffer& out)
      : TImageObject(w, h, dpi), strips(std::move(strips)), out(out) {
    resolutionKnown = 1;
    // The parameter has been moved from by now, so the loop must go through the member. It finds
    // the first row below the last strip.
    for (const Strip& s : this->strips) end = std::max(end, s.first + s.count);
  }
  int16_t BeginAsDest(int32_t& err, const IntRect&) override { return (err = 0) == 0; }
  int16_t EndAsDest(int32_t& err, TProgressMonitor*) override { return (err = 0) == 0; }
  int16_t PutRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override {
    err = 0;
    // The strips are packed one below another in the output. With strips of 16 rows at 100 and
    // 300, picture row 305 lands in output row 16 + 5 = 21.
    int32_t at = 0;
    for (const Strip& s : strips) {
      const int32_t top = std::max(rect.top, s.first), bottom = std::min(rect.bottom, s.first + s.count);
      const int32_t left = std::max(rect.left, 0), right = std::min(rect.right, out.width);
      for (int32_t y = top; y < bottom && left < right; ++y) {
        std::copy_n(buffer.RowAddress(y - rect.top) + (left - rect.left), right - left,
                    out.RowAddress(at + y - s.first) + left);
        done = std::max(done, y + 1);
      }
      at += s.count;
    }
    // Nothing after the last strip is needed.
    if (rect.bottom >= end && rect.right >= int32_t(width)) {
      complete = true;
      // A refusal with the cancel code is how the collector stops the copy early. CopyTo then
      // returns failure although all the rows are here, so the caller must ask Complete.
      err = kErrCancelled;
      return 0;
    }
    return 1;
  }
  // The second test covers a copy that stored the last wanted row but did not reach the early
  // stop, for example because its rectangles end short of the right edge.
  bool Complete() const { return complete || done >= end; }

 private:
  std::vector<Strip> strips;
  PixelBuffer out;
  int32_t end = 0, done = 0;
  bool complete = false;
};

// Runs draw with a resolution-free source (a page) set to w x h pixels; its size is set back after.
template <typename Draw>
bool AtSize(TImageObject* source, uint32_t w, uint32_t h, Draw draw) {
  // The size is saved before anything changes, and an unusable size or resolution returns before
  // that point.
  const uint32_t ownW = source->GetWidth(), ownH = source->GetHeight();
  const float dpi = source->GetResolution();
  if (ownW == 0 || ownH == 0 || !(dpi > 0)) return false;
  // The resolution grows with the width, so the page keeps its physical size: 612 pixels at 72
  // drawn at 1224 use 144.
  source->SetResolution(float(double(dpi) * w / ownW), 0);
  source->SetWidth(w);
  source->SetHeight(h);
  int32_t err = 0;
  // A failed begin and a failed draw both lead to AbortSource, while a successful draw is ended
  // normally. The size is put back in either case.
  bool ok = source->BeginAsSource(err, source->FullRect()) && draw(err);
  if (ok)
    ok = source->EndAsSource(err) != 0;
  else
    source->AbortSource();
  source->SetWidth(ownW);
  source->SetHeight(ownH);
  source->SetResolution(dpi, 0);
  return ok && err == 0;
}

}  // namespace

uint64_t TImageObject::MeasuredSize() {
  if (!estimateSource || width == 0 || height == 0) return 0;
  const double n = double(width) * double(height);
  // Up to this size the picture itself serves as the sample, so the bytes written are the answer
  // and nothing needs scaling.
  if (n <= kWholePixels) {
    const Sample* whole = DrawnSample(kWhole, width, height);
    return whole ? SampleBytes(*whole) : 0;
  }
  // Larger pictures are drawn in strips of whole rows at the size written; the bytes of the
  // strips, without the file's own (those of a small corner), grow with the pixels.
  const Sample* strips = DrawnSample(kStripped, width, StripRows(width, height) * kStrips);
  // The corner is copied from a sample already drawn, so it has to come after the strips.
  const Sample* corner = strips ? DrawnSample(kCorner, 16, 16) : nullptr;
  const uint64_t bytes = strips ? SampleBytes(*strips) : 0, own = corner ? SampleBytes(*corner) : 0;
  if (bytes == 0 || own == 0) return 0;
  // For 4000 x 3000 the strips hold 4000 x 64 = 256000 pixels. If they take 26200 bytes and the
  // corner 600, that is 0.1 byte per pixel, and the estimate is 600 + 1200000 = 1200600. Taking
  // the corner's bytes out first keeps the fixed part of the file from being multiplied.
  const double perPixel = double(bytes > own ? bytes - own : 0) / (double(strips->w) * strips->h);
  return own + uint64_t(perPixel * n);
}

namespace {
struct StripPlace {
  int32_t first, count, at;  // rows of the picture, and where they go in the sample
};
}  // namespace

const TImageObject::Sample* TImageObject::DrawnSample(int32_t kind, uint32_t w, uint32_t h) {
  // kStrips strips of h / kStrips rows spread evenly over this object's height.
  const auto Strips = [this](uint32_t h) {
    std::vector<StripPlace> places;
    const uint32_t rows = h / kStrips;
    for (uint32_t j = 0; j < kStrips; ++j) {
      const double centre = (j + 0.5) * height / kStrips;
      // Each strip is centred in its quarter and kept inside the picture. At height 3000 with 16
      // rows the first centre is 375, so the strip starts at row 367, and the next at 1117.
      const int32_t y = int32_t(std::clamp(centre - rows / 2.0, 0.0, double(height - rows)));
      places.push_back({y, int32_t(rows), int32_t(j * rows)});
    }
    return places;
  };
  // Strips also have to match the full picture size, because their positions depend on it; two
  // heights can share the same sample size and still need different rows.
  for (const auto& s : samples)
    if (s->kind == kind && s->w == w && s->h == h && (kind != kStripped || (s->forW == width && s->forH == height)))
      return s.get();
  auto s = std::make_unique<Sample>();
  s->kind = kind, s->w = w, s->h = h, s->forW = width, s->forH = height;
  // Starting from white gives areas that the source does not draw a defined colour.
  s->pixels.assign(size_t(w) * h, 0xFFFFFFu);
  const PixelBuffer buffer{s->pixels.data(), int32_t(w), int32_t(h), int32_t(w)};
  TImageObject* source = estimateSource;
  if (source->OpenAsSource() != 0) return nullptr;
  // Taken after OpenAsSource, which may itself set the size, so what is restored later is the
  // opened state.
  const uint32_t ownW = source->width, ownH = source->height;
  const float ownDpi = source->resolution;
  const int32_t known = source->resolutionKnown;
  bool ok = false;
  if (kind == kCorner) {
    // The corner of the first sample drawn.
    if (samples.empty() || samples.front()->w < w || samples.front()->h < h) return nullptr;
    // The first sample is spared when old samples are dropped below, so it remains available for
    // this copy.
    const Sample& from = *samples.front();
    for (uint32_t y = 0; y < h; ++y)
      std::copy_n(from.pixels.data() + size_t(y) * from.w, w, s->pixels.data() + size_t(y) * w);
    ok = true;
  } else if (kind == kStripped && source->IsResolutionFree()) {
    // A page: strips of whole rows spread evenly over it, rendered at this object's size.
    ok = AtSize(source, width, height, [&](int32_t& err) {
      for (const auto& strip : Strips(h)) {
        PixelBuffer part;
        part.InitView(buffer, 0, strip.at, int32_t(w), strip.count);
        if (!source->GetRows(IntRect(0, strip.first, int32_t(w), strip.first + strip.count), part, err)) return false;
      }
      return true;
    });
  } else if (source->IsResolutionFree()) {
    ok = AtSize(source, w, h, [&](int32_t& err) { return source->GetRows(source->FullRect(), buffer, err) != 0; });
  } else {
    // A photo is read as this object's copy reads it, or else copied as the file will be, at this
    // object's size, keeping only the strips' rows (a source that gives rectangles: its copy keeps
    // no state of its own).
    std::vector<StripPlace> places = kind == kStripped ? Strips(h) : std::vector<StripPlace>{{0, int32_t(h), 0}};
    // The rows are first asked for directly through ReadEstimateRows. One refusal sends all the
    // strips to the slower ways below, which fill the same buffer again.
    ok = true;
    for (const StripPlace& strip : places) {
      PixelBuffer part;
      part.InitView(buffer, 0, strip.at, int32_t(w), strip.count);
      if (!(ok = ReadEstimateRows(source, strip.first, part))) break;
    }
    if (!ok && source->CanGiveAnyRect()) {
      std::vector<StripCollector::Strip> strips;
      for (const StripPlace& strip : places) strips.push_back({strip.first, strip.count});
      StripCollector into(width, height, resolution, strips, buffer);
      int32_t err = 0;
      // The result is ignored on purpose: the collector breaks the copy off once it has its rows,
      // so Complete is the real test. No reporter is passed, so that stop raises no message.
      source->CopyTo(&into, err, nullptr, nullptr, 0, nullptr, 0);
      ok = into.Complete();
    } else if (!ok && double(width) * height <= kDrawnWholePixels) {
      // A source that streams its rows in a copy of its own is drawn whole, fitted, and the
      // strips are taken from that.
      std::vector<uint32_t> whole;
      try {
        // This can need up to 16 million pixels at once. A failed allocation means no sample, and
        // the estimate falls back to a guess instead of failing the save.
        whole.assign(size_t(width) * height, 0xFFFFFFu);
      } catch (const std::bad_alloc&) {
        whole.clear();
      }
      int32_t err = 0;
      ok = !whole.empty() && source->DrawFittedInto(PixelBuffer{whole.data(), int32_t(width), int32_t(height), int32_t(width)}, err,
                                  nullptr, nullptr) &&
           err == 0;
      for (const StripPlace& strip : places)
        for (int32_t y = 0; ok && y < strip.count; ++y)
          std::copy_n(whole.data() + size_t(strip.first + y) * width, w, buffer.RowAddress(strip.at + y));
    }
  }
  // The source is left as it was found: a page's size and whether its resolution is known decide
  // how the copy sizes it.
  source->width = ownW, source->height = ownH, source->resolution = ownDpi, source->resolutionKnown = known;
  if (!ok) return nullptr;
  // A few samples are kept: the picture of each size asked for last.
  if (samples.size() >= 6) samples.erase(samples.begin() + 1);
  // At most six samples are held. The one dropped is the second oldest, because the oldest
  // supplies the corner.
  samples.push_back(std::move(s));
  return samples.back().get();
}

uint64_t TImageObject::SampleBytes(const Sample& sample) {
  // The same sample takes a different number of bytes under other save options, so results are
  // remembered per option key and the drawing is reused.
  const uint64_t key = SampleOptionsKey();
  for (const auto& done : sample.written)
    if (done.key == key) return done.bytes;
  const std::string& folder = PrivateTempPath();
  if (folder.empty()) return 0;
  const std::string path = folder + "estimate-sample";
  std::unique_ptr<TImageObject> writer = MakeSampleWriter(path, sample.w, sample.h);
  if (!writer) return 0;
  SamplePixels from(sample.pixels, sample.w, sample.h);
  int32_t err = 0;
  const bool written = from.CopyTo(writer.get(), err, nullptr, nullptr, 0, nullptr, 0) && err == 0;
  // The writer is destroyed before the size is asked for, so that anything its destructor still
  // does to the file is counted.
  writer.reset();
  struct stat st {};
  const uint64_t bytes = written && ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
  ::unlink(path.c_str());
  // A zero result is not remembered, so a measurement that failed for a passing reason is tried
  // again next time.
  if (bytes) const_cast<Sample&>(sample).written.push_back({key, bytes});
  return bytes;
}

IntRect TImageObject::MapRectTo(const IntRect& r, TImageObject* other) const {
  // An object without width or height maps everything to an empty rectangle instead of dividing by
  // zero.
  const double kx = width ? double(other->width) / double(width) : 0.0;
  const double ky = height ? double(other->height) / double(height) : 0.0;
  const double x = double(r.left) * kx, y = double(r.top) * ky;
  const double w = double(int64_t(r.right) - r.left) * kx, h = double(int64_t(r.bottom) - r.top) * ky;
  // Edges are rounded outwards, so neighbouring bands leave no gap between them. From width 300 to
  // 100, columns 100 to 200 map to 33.3 and 66.7 and become 33 to 67; a neighbour may share a
  // column.
  return IntRect(Saturate(std::floor(x)), Saturate(std::floor(y)), Saturate(std::ceil(x + w)),
                 Saturate(std::ceil(y + h)));
}

// ---- transfer loops ----

namespace {
// The band loops: the driving side gives the bands, the other side's rectangle is mapped from each,
// and the work buffer has the driving band's size.
int16_t BandLoop(TImageObject* S, TImageObject* D, TImageObject* driver, int32_t& err, TProgressMonitor* progress,
                 ReportSink* rep) {
  TImageObject* other = driver == D ? S : D;
  WorkBuffer work;
  PixelBuffer buf;
  IntRect band = driver->GetTransferBand();
  while (err == 0) {
    const IntRect mapped = driver->MapRectTo(band, other);
    // The buffer has the size of the driving band, so it is the other side that scales: the source
    // when the destination drives, and the destination when the source drives.
    const IntRect& s = driver == D ? mapped : band;
    const IntRect& d = driver == D ? band : mapped;
    if (!FitOrFail(work, band, buf, driver, err, rep) || !Get(S, s, buf, err, rep)) break;
    // Both the read and the write count as work, in line with CopyTo, which announces the sum of
    // the two sides. A stop here skips the write.
    Advance(progress, s, err);
    if (err == 0 && Put(D, d, buf, err, rep)) Advance(progress, d, err);
    // The band is both input and output, so an override must finish reading the current band
    // before it changes the new one.
    if (err == 0) err = driver->NextTransferBand(band, band);
  }
  // Every other exit leaves a different code in err, so an error or a cancel gives 0.
  return err == kErrNoMoreBands;
}
}  // namespace

int16_t BandPull(TImageObject* S, TImageObject* D, int32_t& err, TProgressMonitor* progress, ReportSink* rep) {
  // The destination drives, which suits one that has to be written in its own order, such as row
  // by row.
  return BandLoop(S, D, D, err, progress, rep);
}

// For a source that gives rectangles at its own size alone. Each destination band is assembled
// from source strips, which are resampled here, and is then written in one piece.
int16_t StripPull(TImageObject* S, TImageObject* D, int32_t& err, TProgressMonitor* progress, ReportSink* rep) {
  WorkBuffer destWork, stripWork;
  PixelBuffer dest, strip;
  IntRect d = D->GetTransferBand();
  while (err == 0) {
    const IntRect s = D->MapRectTo(d, S);
    if (!FitOrFail(destWork, d, dest, D, err, rep)) break;
    // Strips span the whole mapped width. Their height limits memory when a small band covers a
    // large part of the source.
    const int32_t sw = s.Width(), sh = StripHeight(s, d);
    int32_t x = s.left, y = s.top;
    bool more = !s.IsEmpty();
    while (more && err == 0) {
      const IntRect r = Strip(s, x, y, sw, sh);
      if (!FitOrFail(stripWork, r, strip, S, err, rep) || !Get(S, r, strip, err, rep)) break;
      Advance(progress, r, err);
      // Outward rounding can push the mapped strip past the band, so it is clipped before a window
      // is opened on the band's buffer.
      const IntRect t = S->MapRectTo(r, D).Intersect(d);
      if (!t.IsEmpty()) {
        PixelBuffer window;
        // The window is given relative to the band, because the buffer's first pixel is the band's
        // top left corner and not the image's.
        window.InitView(dest, t.left - d.left, t.top - d.top, t.Width(), t.Height());
        window.ResampleFrom(strip);
      }
      more = NextStrip(s, x, y, sw, sh);
    }
    if (err != 0) break;
    if (Put(D, d, dest, err, rep)) Advance(progress, d, err);
    if (err == 0) err = D->NextTransferBand(d, d);
  }
  return err == kErrNoMoreBands;
}

int16_t BandPush(TImageObject* S, TImageObject* D, int32_t& err, TProgressMonitor* progress, ReportSink* rep) {
  // The source drives, for sources that can deliver nothing but their own bands.
  return BandLoop(S, D, S, err, progress, rep);
}

// The mirror of StripPull: a source band is read once, and the destination area it covers is
// filled strip by strip at the destination's scale.
int16_t StripPush(TImageObject* S, TImageObject* D, int32_t& err, TProgressMonitor* progress, ReportSink* rep) {
  WorkBuffer sourceWork, stripWork;
  PixelBuffer source, strip;
  IntRect s = S->GetTransferBand();
  while (err == 0) {
    const IntRect d = S->MapRectTo(s, D);
    if (!FitOrFail(sourceWork, s, source, S, err, rep) || !Get(S, s, source, err, rep)) break;
    Advance(progress, s, err);
    const int32_t sw = d.Width(), sh = StripHeight(d, s);
    int32_t x = d.left, y = d.top;
    bool more = err == 0 && !d.IsEmpty();
    while (more && err == 0) {
      const IntRect r = Strip(d, x, y, sw, sh);
      if (!FitOrFail(stripWork, r, strip, D, err, rep)) break;
      // The part of the source band behind this strip, clipped for the same rounding reason as in
      // StripPull.
      const IntRect u = D->MapRectTo(r, S).Intersect(s);
      if (!u.IsEmpty()) {
        PixelBuffer window;
        window.InitView(source, u.left - s.left, u.top - s.top, u.Width(), u.Height());
        strip.ResampleFrom(window);
      }
      if (!Put(D, r, strip, err, rep)) break;
      Advance(progress, r, err);
      more = NextStrip(d, x, y, sw, sh);
    }
    if (err == 0) err = S->NextTransferBand(s, s);
  }
  return err == kErrNoMoreBands;
}

// Pulling is tried first. When the source gives no rectangles and the destination takes none,
// neither can follow the other's order; null then tells CopyTo to go through a temporary image.
TransferLoop ChooseTransferLoop(TImageObject* S, TImageObject* D) {
  const bool sameSize = S->GetWidth() == D->GetWidth() && S->GetHeight() == D->GetHeight();
  if (S->CanGiveAnyRect()) return (S->CanGiveScaled() || sameSize) ? BandPull : StripPull;
  if (!D->CanTakeAnyRect()) return nullptr;
  return (D->CanTakeScaled() || sameSize) ? BandPush : StripPush;
}

// ---- the copy ----

int16_t TImageObject::CopyTo(TImageObject* D, int32_t& err, TProgressMonitor* progress, ReportSink* reporter,
                             int32_t flags, int32_t* compareOut, int32_t reserved) {
  TImageObject* S = this;
  // Such a destination handles the whole copy, including opening the source; none of the steps
  // below run.
  if (D->DrivesCopy()) return D->CopyFrom(S, err, progress, reporter, flags, compareOut, reserved);
  BeginBusyCursor();
  D->cancelled = 0;
  S->cancelled = 0;

  err = S->OpenAsSource();
  if (err != 0) {
    S->ReportError(err, reporter, ReportSink::kReportOnly);
    return 0;
  }
  auto adopt = [](TImageObject* to, TImageObject* from) {
    to->SetWidth(from->width);
    to->SetHeight(from->height);
    // A resolution the object already knows is kept even when its pixel size is adopted.
    if (!to->IsResolutionKnown()) to->SetResolution(from->resolution, 0);
  };
  // The order lets either side supply a missing size. If neither has one, both stay empty and the
  // copy ends with kErrEmptyRect.
  if (D->width == 0 || D->height == 0) adopt(D, S);
  if (S->width == 0 || S->height == 0) adopt(S, D);

  bool sizeFailed = false;
  if (flags & 0xFFFF) {
    // Bit 1 asks for save options and bit 2 for the size of a page; each survives only if the
    // caller's flags request it and the object concerned supports it.
    const int32_t kinds = ((D->HasSaveOptions() ? 1 : 0) | (S->IsResolutionFree() ? 2 : 0)) & flags;
    {
      const EstimateSourceScope measuring(D, S);
      D->ChooseSaveOptions(kinds);
    }
    if (kinds & 2) {
      // A page has no pixel size of its own, so it takes the one chosen for the destination. Below
      // a resolution of 1 it is refused.
      if (D->resolution >= 1.0f)
        adopt(S, D);
      else
        sizeFailed = true;
    }
  }

  // Taken after all size changes, because both rectangles are handed to the begin calls and must
  // match what the loops will move.
  const IntRect sourceRect = S->FullRect(), destRect = D->FullRect();
  if (D->cancelled || S->cancelled)
    err = kErrCancelled;
  else if (sizeFailed)
    err = kErrResolutionTooLow;
  else if (sourceRect.IsEmpty() || destRect.IsEmpty())
    err = kErrEmptyRect;
  if (err != 0) {
    S->ReportError(err, reporter, ReportSink::kReportOnly);
    return 0;
  }

  int16_t ok = 0;
  // The copy is repeated while the reporter answers 1; any other answer ends it with ok still 0.
  int32_t retry = 1;
  while (retry == 1) {
    if (!S->BeginAsSource(err, destRect)) {
      retry = S->ReportError(err, reporter, ReportSink::kOfferRetry);
      continue;
    }
    if (!D->BeginAsDest(err, sourceRect)) {
      retry = D->ReportError(err, reporter, ReportSink::kOfferRetry);
      // The source has already begun at this point, so it is undone before a retry begins it
      // again.
      S->AbortSource();
      continue;
    }
    if (progress) {
      const uint64_t work = S->GetSourceWork() + D->GetDestWork();
      progress->Begin(work > UINT32_MAX ? UINT32_MAX : uint32_t(work));
    }
    // Cleared because the loops run while err is 0 and a begin call might leave a value behind.
    err = 0;
    const TransferLoop loop = ChooseTransferLoop(S, D);
    const int16_t moved = loop ? loop(S, D, err, progress, reporter)
                               : CopyThroughTemporaryTarn(S, D, err, progress, reporter);
    if (moved) {
      // The destination is finished first, while the source is still open, and the source is
      // released after that.
      if (D->EndAsDest(err, progress)) {
        if (S->EndAsSource(err)) {
          retry = 0;
          ok = 1;
        } else {
          ok = 0;
          retry = S->ReportError(err, reporter, ReportSink::kOfferRetry);
        }
      } else {
        ok = 0;
        retry = D->ReportError(err, reporter, ReportSink::kOfferRetry);
        D->AbortDest();
        // A retry begins the source again: end it here so it is never begun twice.
        S->AbortSource();
      }
    } else {
      ok = 0;
      // A failed transfer is not retried; the loops have reported it already, and rows may have
      // been written in part.
      retry = 0;
      D->AbortDest();
      S->AbortSource();
    }
    if (progress) progress->End();
  }
  if (ok && compareOut) *compareOut = D->CompareFormat(S);
  return ok;
}

// ---- fitted and scaled reads ----

int16_t TImageObject::DrawFittedInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress,
                                     ReportSink* reporter) {
  err = OpenAsSource();
  int16_t ok = 0;
  if (err == 0) {
    int32_t ww = buffer.width, wh = buffer.height;
    if (width && height) {
      // The image is fitted inside the buffer with its proportions kept. A 400 x 200 image in 100
      // x 100 gives byHeight = 200, too wide, so the height becomes 50 and the window starts at
      // row 25. An image without a size fills the whole buffer.
      const double byHeight = double(buffer.height) * double(width) / double(height);
      if (byHeight < double(buffer.width))
        ww = int32_t(std::ceil(byHeight));
      else
        wh = int32_t(std::ceil(double(buffer.width) * double(height) / double(width)));
    }
    // Rounding up can exceed the buffer by a pixel, which would make the centring offset negative
    // and the window too large.
    ww = std::min(ww, buffer.width);
    wh = std::min(wh, buffer.height);
    PixelBuffer window;
    window.InitView(buffer, (buffer.width - ww) / 2, (buffer.height - wh) / 2, ww, wh);
    // The source is told the window's size, not the buffer's, so a format with several resolutions
    // can choose a fitting one.
    if (BeginAsSource(err, IntRect(0, 0, ww, wh))) {
      if (progress) progress->Begin(uint32_t(std::min<uint64_t>(GetSourceWork(), UINT32_MAX)));
      ok = ReadScaledInto(window, err, progress);
      if (ok)
        ok = EndAsSource(err);
      else
        AbortSource();
      if (progress) progress->End();
    }
  }
  if (!ok) ReportError(err, reporter, ReportSink::kReportOnly);
  return ok;
}

int16_t TImageObject::ReadScaledInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress) {
  err = 0;
  // A source that gives any rectangle at any scale does the whole job in one call; the band loop
  // below serves the others.
  if (CanGiveScaled() && CanGiveAnyRect()) {
    if (!GetRows(FullRect(), buffer, err)) return 0;
    if (progress) progress->Advance(uint32_t(std::min<uint64_t>(uint64_t(width) * height, UINT32_MAX)), 0);
    return 1;
  }
  if (width == 0 || height == 0) return 0;
  const bool scales = CanGiveScaled() != 0;
  WorkBuffer work;
  PixelBuffer band;
  IntRect b = GetTransferBand();
  const double W = buffer.width, H = buffer.height;
  while (err == 0) {
    const float fl = float(b.left) * float(W), ft = float(b.top) * float(H);
    const float fr = float(b.right) * float(W), fb = float(b.bottom) * float(H);
    // The band's edges are scaled to the buffer and rounded outwards. With image height 1000 and
    // buffer height 100, rows 0 to 300 cover buffer rows 0 to 30.
    IntRect t(Saturate(std::floor(double(fl) / width)), Saturate(std::floor(double(ft) / height)),
              Saturate(std::ceil(double(fr) / width)), Saturate(std::ceil(double(fb) / height)));
    t = t.Intersect(IntRect(0, 0, buffer.width, buffer.height));
    PixelBuffer window;
    window.InitView(buffer, t.left, t.top, t.Width(), t.Height());
    if (scales) {
      if (!GetRows(b, window, err)) return 0;
    } else {
      // The source cannot scale, so the band is read at its own size into a work buffer and
      // reduced from there.
      if (!work.Fit(b.Width(), b.Height(), band)) {
        err = kErrNoMemory;
        return 0;
      }
      if (!GetRows(b, band, err)) return 0;
      // The band is read even when it covers nothing in the buffer, which keeps a source that
      // delivers its bands in sequence in step.
      if (!t.IsEmpty()) window.ResampleFrom(band);
    }
    Advance(progress, b, err);
    if (err == 0) err = NextTransferBand(b, b);
  }
  // As in the transfer loops, running out of bands is the sole successful end.
  return err == kErrNoMoreBands;
}
