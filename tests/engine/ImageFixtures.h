/*
 * Stands in for images, error reporters and progress monitors so that a transfer can run in memory
 * and be checked afterwards. MemImage can play either end of the transfer, and its capability
 * answers come from public fields that a test sets beforehand. A successful Begin raises begins
 * and an End or Abort lowers it, so a balanced transfer leaves it at zero. RecordingReporter and
 * StoppingMonitor keep what they were told, while countdowns decide how they answer.
 */
#pragma once
// In-memory image objects for the transfer tests: configurable capabilities, band order and a log
// of the protocol calls they receive.
#include <functional>
#include <string>
#include <vector>

#include "engine/images/ImageObject.h"
#include "engine/images/Progress.h"
#include "engine/images/ReportSink.h"

// Makes each position recognisable after a copy: (2, 5) gives 0x02050B, the low byte being 3 * 2 +
// 5 = 11. The pattern repeats every 256 pixels in both directions.
inline uint32_t TestPixel(int32_t x, int32_t y) { return uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x * 3 + y) & 0xFF); }

class MemImage : public TImageObject {
 public:
  // Pixels are allocated only for a non-empty size of at most 2^26 pixels. A larger image keeps
  // its width and height but no storage, so huge sizes can be declared cheaply; At and PutRows
  // must not be used on it.
  MemImage(uint32_t w, uint32_t h, float dpi = 72.0f, bool filled = true) : TImageObject(w, h, dpi) {
    if (w && h && uint64_t(w) * h <= (uint64_t(1) << 26)) pixels.assign(size_t(w) * h, 0);
    if (filled && !pixels.empty())
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) pixels[y * w + x] = TestPixel(int32_t(x), int32_t(y));
  }
  // Default size, resolution unknown.
  MemImage() = default;

  uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * width + size_t(x)]; }

  int32_t OpenAsSource() override { return openError; }
  int32_t CanGiveAnyRect() override { return anyRect; }
  int32_t CanGiveScaled() override { return giveScaled; }
  int32_t CanTakeAnyRect() override { return anyRect; }
  int32_t CanTakeScaled() override { return takeScaled; }
  int32_t HasSaveOptions() override { return options ? 1 : 0; }
  int32_t IsResolutionFree() override { return resolutionFree; }
  void ChooseSaveOptions(int32_t kinds) override {
    log.push_back("options " + std::to_string(kinds));
    if (options) options(this);
  }
  void GetPixelFormat(int32_t* colour, int32_t* bits) override {
    if (colour) *colour = isColour;
    if (bits) *bits = depth;
  }
  IntRect GetTransferBand() override {
    if (rowBands) return IntRect(0, 0, int32_t(width), std::min<int32_t>(rowBands, int32_t(height)));
    return forcedBand.IsEmpty() ? FullRect() : forcedBand;
  }
  // Continues from the bottom of the current band: with height 10 and rowBands 4 the bands cover
  // rows 0-4, 4-8 and 8-10, then kErrNoMoreBands follows. Without rowBands the first band is the
  // only one.
  int32_t NextTransferBand(IntRect& band, const IntRect& c) override {
    if (!rowBands || c.bottom >= int32_t(height)) return kErrNoMoreBands;
    band = IntRect(0, c.bottom, int32_t(width), std::min<int32_t>(c.bottom + rowBands, int32_t(height)));
    return 0;
  }
  int16_t BeginAsSource(int32_t& err, const IntRect&) override {
    log.push_back("BeginAsSource");
    // The countdown fails the first beginSourceFailures calls and lets later ones succeed. A
    // failed call is logged but leaves begins alone, so it must not be paired with an End or
    // Abort.
    err = beginSourceFailures-- > 0 ? 13010 : 0;
    if (err == 0) ++begins;
    return err == 0;
  }
  int16_t GetRows(const IntRect& r, const PixelBuffer& b, int32_t& err) override {
    // Logged before the failure check, so refused reads are recorded too.
    reads.push_back(r);
    if (failRead) {
      err = 13010;
      return 0;
    }
    if (b.width != r.Width() || b.height != r.Height()) {  // a scaling source
      // Nearest sampling with truncation: an 8-wide rectangle read into a 4-wide buffer takes
      // columns 0, 2, 4 and 6.
      for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x)
          b.RowAddress(y)[x] = At(r.left + x * r.Width() / b.width, r.top + y * r.Height() / b.height);
    } else {
      for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) b.RowAddress(y)[x] = At(r.left + x, r.top + y);
    }
    err = 0;
    return 1;
  }
  int16_t EndAsSource(int32_t& err) override {
    log.push_back("EndAsSource");
    --begins;
    err = 0;
    return 1;
  }
  void AbortSource() override {
    log.push_back("AbortSource");
    --begins;
  }
  int16_t BeginAsDest(int32_t& err, const IntRect&) override {
    log.push_back("BeginAsDest");
    err = beginDestFailures-- > 0 ? 13020 : 0;
    if (err == 0) ++begins;
    return err == 0;
  }
  int16_t PutRows(const IntRect& r, const PixelBuffer& b, int32_t& err) override {
    writes.push_back(r);
    // Copies only the overlap of buffer and rectangle and never scales; pixels of the rectangle
    // beyond the buffer keep their old values.
    for (int32_t y = 0; y < b.height && y < r.Height(); ++y)
      for (int32_t x = 0; x < b.width && x < r.Width(); ++x)
        pixels[size_t(r.top + y) * width + size_t(r.left + x)] = b.RowAddress(y)[x];
    err = 0;
    return 1;
  }
  int16_t EndAsDest(int32_t& err, TProgressMonitor*) override {
    log.push_back("EndAsDest");
    --begins;
    err = 0;
    return 1;
  }
  void AbortDest() override {
    log.push_back("AbortDest");
    --begins;
  }
  void SetSize(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    pixels.assign(size_t(w) * h, 0);
  }
  // Resizing clears the whole image, since old rows would not line up with the new width.
  void SetWidth(uint32_t w) override {
    width = w;
    pixels.assign(size_t(width) * height, 0);
  }
  void SetHeight(uint32_t h) override {
    height = h;
    pixels.assign(size_t(width) * height, 0);
  }

  std::vector<uint32_t> pixels;
  std::vector<std::string> log;
  std::vector<IntRect> reads, writes;
  // These are answers only: GetRows scales whenever buffer and rectangle sizes differ, whatever
  // giveScaled says.
  int32_t anyRect = 0, giveScaled = 0, takeScaled = 0, resolutionFree = 0;
  int32_t openError = 0, beginSourceFailures = 0, beginDestFailures = 0, rowBands = 0;
  int32_t isColour = 1, depth = 24;
  int32_t begins = 0;  // Begin calls not yet ended
  bool failRead = false;
  IntRect forcedBand;
  std::function<void(MemImage*)> options;
};

// Records the codes it is given; answers retry a set number of times.
class RecordingReporter : public ReportSink {
 public:
  int32_t Report(int32_t code, int32_t kind) override {
    codes.push_back(code);
    kinds.push_back(kind);
    // The kind is tested first, so only retry offers use up retries.
    return kind == kOfferRetry && retries-- > 0 ? 1 : 0;
  }
  int32_t ReportFile(const NFSName& name, const FileTypePtr&, int32_t code, int32_t kind) override {
    ++fileReports;
    MBString path;
    if (name.Get()) name->GetNativePath(path);
    // A null name still adds an entry, keeping files in step with fileReports.
    files.push_back(path.CStr());
    return Report(code, kind);
  }
  std::vector<int32_t> codes, kinds;
  std::vector<std::string> files;  // native paths of the files named, in order
  int32_t retries = 0;
  int32_t fileReports = 0;
};

// A monitor that answers stop after a number of advances.
class StoppingMonitor : public TProgressMonitor {
 public:
  explicit StoppingMonitor(int32_t advancesBeforeStop) : left(advancesBeforeStop) {}
  int32_t Advance(uint32_t amount, int32_t absolute) override {
    // The base class is advanced even on the call that answers stop; its own result is ignored.
    // With left at 2, the third call is the first to return 0.
    TProgressMonitor::Advance(amount, absolute);
    ++advances;
    return left-- > 0 ? 1 : 0;
  }
  void Begin(uint32_t t) override {
    ++begins;
    TProgressMonitor::Begin(t);
  }
  void End() override {
    ++ends;
    TProgressMonitor::End();
  }
  int32_t left, advances = 0, begins = 0, ends = 0;
};
