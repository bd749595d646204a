/*
 * Runs the mesh renderer as a stepwise raster job. Begin takes the area from the sink and places
 * the origin, Step renders a band at a time until done, and Finish ends the run. Finished spans go
 * straight to the sink, which must outlive the job.
 */
#include "graphics/render/MeshPageRaster.h"

#include <new>

#include "engine/render/MeshRenderer.h"

namespace {

class SinkTarget : public MeshTarget {
 public:
  SinkTarget(RenderContext* context, PageRasterSink& sink) : MeshTarget(context, false, true), sink(sink) {}
  void GetTargetArea(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) override {
    top = area.top;
    left = area.left;
    bottom = area.bottom;
    right = area.right;
  }
  // A renderer pixel is the sink's: four 16-bit channels, red, green, blue at bytes 2, 4, 6.
  void WriteSpan(const Pixel4* wide, const uint32_t*, int32_t x, int32_t y, int32_t count) override {
    sink.WriteRun(reinterpret_cast<const uint8_t*>(wide), x, y, count);
  }
  PageRasterSink& sink;
  IntRect area;
};

class MeshRasterJob : public PageRasterJob {
 public:
  MeshRasterJob(RenderContext* context, PageRasterSink& sink) : target(context, sink) {}

  // Returns true when nothing is left to do, as with an empty area or a step that is not positive
  // (NaN included). The area is stored before the target begins because GetTargetArea answers from
  // it. With left 40 and step 2, originX is lowered by 40 x 2 / 4 = 20.
  bool Begin(double originX, double originY, double step) override {
    bool finished = false;
    target.area = target.sink.Bounds(&finished);
    const IntRect& a = target.area;
    done = finished || a.right <= a.left || a.bottom <= a.top || !(step > 0);
    if (done) return true;
    // The renderer places pixel (0, 0) at its origin; the sink's area starts at (left, top).
    done = target.Begin(float(originX - a.left * step / 4), float(originY - a.top * step / 4),
                        float(step), nullptr);
    return done;
  }
  bool Step() override {
    if (!done) done = target.StepBand();
    return done;
  }
  void Finish(bool aborted) override {
    target.Run(done || aborted);
    done = true;
  }
  int16_t Error() const override { return target.Failed() ? int16_t(kRasterOutOfMemory) : int16_t(0); }

 private:
  SinkTarget target;
  // Starts true so that a Step before Begin does not touch the renderer.
  bool done = true;
};

}  // namespace

std::unique_ptr<PageRasterJob> MeshPageRaster::MakeRasterJob(PageRasterSink& sink) {
  // Null when memory runs out, so the caller must test the result.
  return std::unique_ptr<PageRasterJob>(new (std::nothrow) MeshRasterJob(context, sink));
}
