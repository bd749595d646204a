#pragma once
// Follows the strongest colour edge of the displayed page from one point toward another, pixel by
// pixel (a Laplacian response over 3 x 3 neighbours, the step straight toward the target favoured),
// and turns the pixel chain into smoothed page points.
#include <cstdint>

#include "engine/geometry/Geometry.h"

// The page as displayed: pixels in view coordinates and the mapping between view and page.
class TraceSurface {
 public:
  virtual ~TraceSurface() = default;
  // 0x00RRGGBB of the displayed pixel; 0 outside what is displayed.
  virtual uint32_t PixelAt(int32_t x, int32_t y) = 0;
  virtual RealPoint DocToView(const RealPoint& p) const = 0;
  virtual RealPoint ViewToDoc(const RealPoint& p) const = 0;
};

// Where a trace writes its page points: the cutout editor's rubber band.
struct TraceBuffer {
  static constexpr int32_t kCapacity = 503;
  RealPoint points[kCapacity];
  int32_t count = 0;
  // The anchor path's first point; the first step of a path moves it onto the chain.
  RealPoint startPoint;
};

struct TracePixel {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TracePixel& o) const { return x == o.x && y == o.y; }
};

class EdgeTracer {
 public:
  static constexpr int32_t kMaxPixels = 504;
  // Responses below this count as no edge.
  static constexpr int32_t kThreshold = 256;

  EdgeTracer(TraceSurface* surface, TraceBuffer* buffer) : surface_(surface), buffer_(buffer) {}

  // The next trace starts an anchor path.
  void Restart() { start_ = 1; }
  void ClearStart() { start_ = 0; }
  bool StartFlag() const { return start_ != 0; }

  // From and to are page points; true when a path of at least 4 pixels was written to the buffer
  // (otherwise the buffer is left as it was).
  bool Trace(const RealPoint& from, const RealPoint& to, int32_t passes);
  int32_t EdgeStrength(int32_t x, int32_t y);
  // Writes pixels[count] from pixels[count - 1]; the score, or 0 to stop.
  int32_t TraceEdgeStep(const TracePixel& current, const TracePixel& target);
  int32_t PickBest(const int32_t scores[3], const TracePixel& current, int32_t direction) const;
  void ConvertAndSmooth(int32_t passes);

  static TracePixel Step(const TracePixel& p, int32_t direction);

  int32_t Count() const { return count_; }
  const TracePixel& PixelAtIndex(int32_t i) const { return pixels_[i]; }

 private:
  // The chain pixel before the current one (none at the start of the chain).
  bool IsPrevious(const TracePixel& p) const;

  int32_t start_ = 0;
  TraceSurface* surface_;
  TraceBuffer* buffer_;
  TracePixel pixels_[kMaxPixels];
  int32_t count_ = 0;
  int32_t blindSteps_ = 0;
};
