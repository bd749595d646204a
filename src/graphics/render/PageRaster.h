#pragma once
// The page rasteriser as printing and the preview drive it: a job over a page's graphic objects
// that renders cells of 4 x 4 pixels and hands finished pixels to a sink in runs. The project
// model answers PageRasterSource for its page.
#include <cstdint>
#include <memory>

#include "foundation/IntRect.h"

// Where finished pixels go. A pixel is 8 bytes: four 16-bit channels, red, green and blue at byte
// offsets 2, 4 and 6, 4095 = full intensity.
class PageRasterSink {
 public:
  virtual ~PageRasterSink() = default;
  virtual void BeginRow(const IntRect& /*area*/) {}
  virtual void WriteRun(const uint8_t* pixels, int32_t x, int32_t y, int32_t count) = 0;
  // The device-pixel area to render; *finished tells the job there is nothing to do.
  virtual IntRect Bounds(bool* finished) = 0;
  virtual bool Done() { return true; }
};

enum : int32_t { kRasterPixelBytes = 8 };
// A job's error when the page could not be rendered for lack of memory.
enum : int16_t { kRasterOutOfMemory = -108 };

// One rasterising run over the page into a sink.
class PageRasterJob {
 public:
  virtual ~PageRasterJob() = default;
  // Takes the area from the sink's bounds; the area's top-left pixel lies at (originX, originY) in
  // page units and each 4-pixel cell advances by step. True when already finished.
  virtual bool Begin(double originX, double originY, double step) = 0;
  // One piece of work; true when finished.
  virtual bool Step() = 0;
  // Unless aborted, steps until finished; then releases the job's memory.
  virtual void Finish(bool aborted) = 0;
  // 0 while every piece was rendered; else the error that left a piece unrendered (its pixels
  // were not handed on).
  virtual int16_t Error() const { return 0; }
};

class PageRasterSource {
 public:
  virtual ~PageRasterSource() = default;
  // Null when memory is short.
  virtual std::unique_ptr<PageRasterJob> MakeRasterJob(PageRasterSink& sink) = 0;
};
