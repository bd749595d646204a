// The mask a filter module reads: coverage bytes of the photo's cutout and the shape's figures.
#include "plugins/host/FilterHost.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>

#include "engine/images/Picture.h"
#include "foundation/DataFolder.h"
#include "foundation/FileType.h"
#include "foundation/NFSName.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/LayeredImageObject.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "imagekit/jpeg/TileCompressor.h"
#include "imagekit/tarn/PTarnImage.h"
#include "power/CString.h"
#include "ui/PathPreferences.h"
#include "win/SideFiles.h"
#include "xvt/xvt_native.h"

// ---- the mask ----

namespace {

// The shape's figures placed by `place` (object to page), `toPicture` (page to picture pixels) and the
// level's scale.
std::vector<FilterMaskRenderer::Polygon> PlacedPolygons(const ShapeRef& shape, const RealTransform& place,
                                                        const RealTransform& toPicture, double levelScale) {
  std::vector<FilterMaskRenderer::Polygon> out;
  // An unset shape gives no polygons, which Render takes as no limit from that shape, not as zero
  // coverage.
  if (!shape.IsSet()) return out;
  // The order matters: object to page, page to picture pixels, then the level's scale, so every
  // later step works in the level's own pixels.
  auto map = [&](const RealPoint& p) {
    const RealPoint q = toPicture.MapPoint(place.MapPoint(p));
    return RealPoint(q.x * levelScale, q.y * levelScale);
  };
  BezierPath* path = shape->AsBezierPath();
  if (!path) {
    // Without a path the bounding box stands in. Its corners are mapped one by one, so a rotated
    // placement gives a tilted quadrilateral instead of a larger upright box.
    const RealRect b = shape.GetBounds();
    out.push_back({map({b.left, b.top}), map({b.right, b.top}), map({b.right, b.bottom}), map({b.left, b.bottom})});
    return out;
  }
  for (BezierSegment* s = path->Head(); s; s = s->next) {
    // The start point is stored only when a figure begins; later segments add just what follows
    // it. Figures are left open, as Coverage joins the last point to the first.
    if (out.empty() || s->startsSubpath) out.emplace_back(1, map(s->start));
    FilterMaskRenderer::Polygon& poly = out.back();
    const RealPoint p0 = map(s->start), p1 = map(s->control1), p2 = map(s->control2), p3 = map(s->end);
    if (s->straight) {
      poly.push_back(p3);
      continue;
    }
    // Steps of about a pixel along the control polygon.
    const double length = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                          std::hypot(p3.x - p2.x, p3.y - p2.y);
    // At least one step, so that even a curve of no length adds its end point, and at most 1024 to
    // bound the work. A control polygon 12.3 pixels long gives 13 steps.
    const int steps = int(std::clamp(std::ceil(length), 1.0, 1024.0));
    for (int i = 1; i <= steps; ++i) {
      const double t = double(i) / steps, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      poly.emplace_back(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y);
    }
  }
  return out;
}

int16_t Saturate(double v) { return int16_t(std::clamp(std::lround(v), -32767L, 32767L)); }

// 12-bit coverage to a mask byte.
uint8_t CoverageByte(uint32_t v) { return uint8_t(std::min<uint32_t>(255, (v * 255 + 2048) >> 12)); }

}  // namespace

// Each pixel is sampled on a 4 by 4 grid, each sample inside adding 256, so 4096 is full coverage.
// An empty rectangle leaves out empty.
void FilterMaskRenderer::Coverage(const std::vector<Polygon>& polygons, int32_t left, int32_t top, int32_t right,
                                  int32_t bottom, std::vector<uint16_t>& out) {
  const int32_t w = right - left, h = bottom - top;
  out.assign(std::size_t(std::max(0, w)) * std::size_t(std::max(0, h)), 0);
  if (w <= 0 || h <= 0) return;
  std::vector<double> xs;
  for (int32_t y = top; y < bottom; ++y) {
    uint16_t* row = out.data() + std::size_t(y - top) * std::size_t(w);
    for (int sub = 0; sub < 4; ++sub) {
      const double sy = y + (sub + 0.5) / 4;
      xs.clear();
      for (const Polygon& poly : polygons)
        for (std::size_t i = 0, n = poly.size(); i < n; ++i) {
          const RealPoint& a = poly[i];
          const RealPoint& b = poly[(i + 1) % n];
          // The half-open test counts a vertex shared by two edges once and skips horizontal
          // edges, so crossings pair up and the division below never has a zero divisor.
          if ((a.y <= sy) == (b.y <= sy)) continue;
          xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
      // Crossings of all polygons share one sorted list, so a figure inside another cuts a hole.
      std::sort(xs.begin(), xs.end());
      // Even-odd spans; a subsample column k (centre at (k + 0.5) / 4) is inside when its centre is.
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        // A crossing at x = 2.3 gives ceil(8.7) = 9, the first subsample column whose centre
        // (2.375) lies past it. Clamping to the rectangle keeps the writes within the row.
        const int64_t k0 = std::max<int64_t>(int64_t(std::ceil(xs[i] * 4 - 0.5)), int64_t(left) * 4);
        const int64_t k1 = std::min<int64_t>(int64_t(std::ceil(xs[i + 1] * 4 - 0.5)), int64_t(right) * 4);
        for (int64_t k = k0; k < k1;) {
          const int64_t px = k / 4, end = std::min<int64_t>(k1, (px + 1) * 4);
          // Whole runs are added per pixel: columns 9 to 13 add 3 * 256 to pixel 2 and 2 * 256 to
          // pixel 3.
          row[px - left] = uint16_t(row[px - left] + (end - k) * 256);
          k = end;
        }
      }
    }
  }
}

FilterMaskRenderer::FilterMaskRenderer(const GraphicObjectRef& object, int32_t width, int32_t height, float levelScale)
    : object_(object), rect_{0, 0, int16_t(std::min(height, 32767)), int16_t(std::min(width, 32767))},
      factor_(levelScale > 0 ? 1.0f / levelScale : 1.0f) {
  auto* photo = dynamic_cast<LayeredImageObject*>(object_.Get());
  // Leaving here or at the next check keeps both polygon lists empty and the rectangle at the full
  // level, so Render writes 255 throughout.
  if (!photo) return;
  TImagePicture* picture = nullptr;
  RealTransform toPicture;
  photo->GetPictureInfo(&picture, &toPicture);
  if (!picture) return;
  outline_ = PlacedPolygons(photo->GetFrameShape(), photo->FrameTransform(), toPicture, levelScale);
  // The frame outline alone shapes the coverage but does not narrow rect_; only a cutout of the
  // photo's own does that and sets region_.
  if (!photo->HasOwnCutout()) return;
  cutout_ = PlacedPolygons(photo->GetCutoutShape(), photo->CutoutTransform(), toPicture, levelScale);
  if (cutout_.empty()) return;
  region_ = true;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const Polygon& poly : cutout_)
    for (const RealPoint& p : poly) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  rect_.top = std::max<int16_t>(0, Saturate(y0));
  rect_.left = std::max<int16_t>(0, Saturate(x0));
  rect_.bottom = std::min<int16_t>(int16_t(std::min(height, 32767)), Saturate(y1));
  rect_.right = std::min<int16_t>(int16_t(std::min(width, 32767)), Saturate(x1));
  // A cutout wholly outside the picture would give reversed edges: a right edge of -20 against a
  // left of 0 becomes 0, an empty rectangle for which Render writes nothing.
  if (rect_.bottom < rect_.top) rect_.bottom = rect_.top;
  if (rect_.right < rect_.left) rect_.right = rect_.left;
}

// Only the part of the request inside rect_ is written, one byte per pixel; the buffer's other
// bytes keep what they held, and the result is still 0.
int32_t FilterMaskRenderer::Render(const FilterRequest& q, const FilterBuffer& b) const {
  const int32_t top = std::max<int32_t>(q.rect.top, rect_.top), bottom = std::min<int32_t>(q.rect.bottom, rect_.bottom);
  const int32_t left = std::max<int32_t>(q.rect.left, rect_.left), right = std::min<int32_t>(q.rect.right, rect_.right);
  if (top >= bottom || left >= right) return 0;
  const bool haveOutline = !outline_.empty(), haveCutout = !cutout_.empty();
  std::vector<uint16_t> a, c;
  if (haveOutline) Coverage(outline_, left, top, right, bottom, a);
  if (haveCutout) Coverage(cutout_, left, top, right, bottom, c);
  const int32_t w = right - left;
  for (int32_t y = top; y < bottom; ++y) {
    // The buffer starts at the request's corner, while the coverage arrays start at the clipped
    // one, hence the two different offsets.
    uint8_t* row = b.data + int64_t(b.rowBytes) * (y - q.rect.top) + (left - q.rect.left);
    const std::size_t at = std::size_t(y - top) * std::size_t(w);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = 4096;
      // Both are fractions of 4096, so the product is scaled back by 12 bits: half by half, 2048 *
      // 2048 >> 12, is 1024, which becomes byte 64.
      if (haveOutline && haveCutout) v = (uint32_t(a[at + x]) * c[at + x]) >> 12;
      else if (haveOutline) v = a[at + x];
      else if (haveCutout) v = c[at + x];
      row[x] = CoverageByte(v);
    }
  }
  return 0;
}
