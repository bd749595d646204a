/*
 * Stands in for the document and window around a CutoutEditor. Calls from the editor are counted
 * or appended to public lists that a test reads afterwards. The two cutout posts also change the
 * object and then send the editor notice 3, closing the loop a document would provide. Pixels
 * start at zero, and one zoom factor links screen pixels to page units.
 */
#pragma once
// A cutout host over a raster shown at a zoom, with one plain page object, that records what the
// editor asks of it and performs the cutout actions as the document would.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/edit/CutoutEditor.h"

// Clone returns an empty reference, so this object cannot be used where a real copy is needed.
struct PlainObject : GraphicObject {
  GraphicObjectRef Clone() const override { return GraphicObjectRef(); }
};

class FakeCutoutHost : public CutoutHost {
 public:
  // For a clear, bounds stays a default rectangle, as there is no outline to measure.
  struct Action {
    bool set;
    long name;
    RealRect bounds;
  };

  // The object's frame covers the whole raster in page units: 400 pixels at zoom 2 make 200 units.
  FakeCutoutHost(int32_t w, int32_t h, double zoom) : w_(w), h_(h), zoom_(zoom), px_(size_t(w) * size_t(h), 0) {
    object = GraphicObjectRef(new PlainObject);
    object->SetFrame(RealRect(0, 0, w / zoom, h / zoom), RealTransform());
  }
  void Fill(const std::function<uint32_t(int32_t, int32_t)>& f) {
    for (int32_t y = 0; y < h_; ++y)
      for (int32_t x = 0; x < w_; ++x) px_[size_t(y) * size_t(w_) + size_t(x)] = f(x, y);
  }

  // Outside the raster the pixel reads as 0, the same as one never filled.
  uint32_t PixelAt(int32_t x, int32_t y) override {
    return x < 0 || y < 0 || x >= w_ || y >= h_ ? 0 : px_[size_t(y) * size_t(w_) + size_t(x)];
  }
  RealPoint DocToView(const RealPoint& p) const override { return p.Scaled(zoom_); }
  RealPoint ViewToDoc(const RealPoint& p) const override { return p.Quotient(zoom_); }
  GraphicObjectRef CutoutObject() override { return object; }
  // The object must change before the notice goes out, because outside cutout mode the editor
  // rereads the outline from it. The editor pointer may be null, and then no notice is sent.
  void PostSetCutout(const ShapeRef& outline, const RealTransform&, long name) override {
    actions.push_back({true, name, outline.GetBounds()});
    object->ApplyCutoutShape(outline);
    if (editor) editor->OnDocumentNotice(3);
  }
  void PostClearCutout(const RealTransform&, long name) override {
    actions.push_back({false, name, RealRect()});
    object->ClearCutout();
    if (editor) editor->OnDocumentNotice(3);
  }
  void ObjectChanged(const RealRect&, const RealRect&) override { ++objectChanges; }
  void InvalidateOutlineArea(const RealRect& r) override { invalidated.push_back(r); }
  // The size of one screen pixel in page units, 0.5 at zoom 2.
  double PixelSize() const override { return 1 / zoom_; }
  DrawingPort* FeedbackDrawer() override { return nullptr; }
  BandImageSource* BandImage() override { return bandImage; }
  bool ConfirmRemoveCutouts() override {
    ++questions;
    return answerOk;
  }
  void ReportError(int32_t code) override { errors.push_back(code); }
  void UpdateToolButtons() override { ++buttonUpdates; }
  // Only records the kind; no tool is switched, so the editor's mode changes only through its own
  // calls.
  void SelectTool(int32_t kind) override { tools.push_back(kind); }
  void BeginImagePositioning() override { ++positioningStarts; }
  RealTransform ApplyImagePositioning() override {
    ++positioningApplies;
    return RealTransform();
  }
  void CancelImagePositioning() override { ++positioningCancels; }

  GraphicObjectRef object;
  // Neither pointer is owned; a test that sets one keeps its target alive.
  CutoutEditor* editor = nullptr;
  BandImageSource* bandImage = nullptr;
  std::vector<Action> actions;
  std::vector<RealRect> invalidated;
  std::vector<int32_t> tools;
  std::vector<int32_t> errors;
  int objectChanges = 0, questions = 0, buttonUpdates = 0;
  int positioningStarts = 0, positioningApplies = 0, positioningCancels = 0;
  bool answerOk = true;

 private:
  int32_t w_, h_;
  double zoom_;
  std::vector<uint32_t> px_;
};

// A closed square path (page units).
inline ShapeRef SquarePath(double x, double y, double s) {
  return ShapeRef(BezierPath::MakeRectangle(RealRect(x, y, x + s, y + s)));
}

// The outline the object shows, in page coordinates; empty without a cutout.
inline RealRect ObjectCutoutBounds(const GraphicObjectRef& o) {
  // The zero rectangle lets a before and after comparison also work for an object that has no
  // cutout.
  if (!o->HasCutout()) return RealRect(0, 0, 0, 0);
  // The shape's bounds are in its own coordinates, so they go through the cutout transform to
  // reach the page.
  return o->CutoutTransform().MapRect(o->GetCutoutShape().GetBounds());
}
