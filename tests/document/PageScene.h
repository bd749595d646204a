#pragma once
// Page objects for tests and benchmarks of whole pages: an ellipse with a shadow and a line of
// text, built the way the program's objects hold them (kind-2 objects with fill contents).
#include <memory>

#include "engine/render/FillCalque.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/PixelKernels.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/GraphicObject.h"
#include "graphics/render/TextRasterizer.h"
#include "engine/geometry/FontDescription.h"

namespace page_scene {

// A kind-2 object painting one colour through the source (a full filter when null).
inline GraphicObjectRef Filled(const RealRect& frame, const RealTransform& t, int16_t r, int16_t g, int16_t b,
                               TPyramidFilter* source) {
  GraphicObjectRef o(2);
  o->SetFrame(frame, t);
  auto* fill = new TFillCalque();
  ColorValue c;
  c.Set(r, g, b);
  fill->SetColour(c);
  fill->SetSource(source ? source : new TPyramidFilter());
  o->SetImageLayer(LayerRef::FromContent(fill));
  return o;
}

// A blue ellipse in r with a soft shadow offset by (dx, dy). Its control points lie (kx, ky) from
// the ends of the axes: values a file stores exactly (its reals are six-digit text).
inline GraphicObjectRef Ellipse(const RealRect& r, double kx, double ky, double dx, double dy) {
  GraphicObjectRef o = Filled(r, RealTransform(), 30, 90, 200, nullptr);
  BezierPath path;
  const double cx = (r.Left() + r.Right()) / 2, cy = (r.Top() + r.Bottom()) / 2;
  const double rx = r.Width() / 2, ry = r.Height() / 2;
  path.MoveTo(RealPoint(cx + rx, cy), RealPoint(cx + rx, cy + ky), RealPoint(cx + kx, cy + ry), RealPoint(cx, cy + ry));
  path.CurveTo(RealPoint(cx - kx, cy + ry), RealPoint(cx - rx, cy + ky), RealPoint(cx - rx, cy));
  path.CurveTo(RealPoint(cx - rx, cy - ky), RealPoint(cx - kx, cy - ry), RealPoint(cx, cy - ry));
  path.CurveTo(RealPoint(cx + kx, cy - ry), RealPoint(cx + rx, cy - ky), RealPoint(cx + rx, cy));
  // The outline clips the fill and makes the shadow's shape.
  o->ApplyCutoutShape(ShapeRef(new CutoutShape(path)));
  ShadowSpec shadow;
  shadow.opacity = 3000;
  shadow.softness = 8;
  shadow.offset = RealPoint(dx, dy);
  o->SetShadow(shadow);
  return o;
}

// One line of dark red text of the size, placed on the page by place (text points to page
// units) and clipped to its block.
inline GraphicObjectRef TextLine(const char* line, int32_t size, const RealTransform& place,
                                 TextRasterStatus* status) {
  FontDescription text;
  text.SetLineCount(1);
  text.SetLine(0, MBString(line));
  text.SetSize(size);
  text.SetFace(MBString(""));
  RealRect bounds;
  TPyramidFilter* mask = RasterizeTextWithTransform(text, 0, place, bounds, status);
  GraphicObjectRef o = Filled(bounds, place, 150, 20, 30, mask);
  std::unique_ptr<BezierPath> block(BezierPath::MakeRectangle(place.MapRect(bounds)));
  o->ApplyCutoutShape(ShapeRef(new CutoutShape(*block)));
  return o;
}

}  // namespace page_scene
