#pragma once
// The cutout being made for the current object of a work area: its outline (one or more closed
// Bezier subpaths in page coordinates), the anchor path of the anchor and edge-following tools,
// the highlighter stroke, the anchor drags of the edit tool, the feedback drawn for all of them,
// and Apply, Cancel and remove-all, which turn the edit into one undoable action or drop it.
#include <cstdint>
#include <vector>

#include "engine/geometry/Geometry.h"
#include "graphics/geometry/BandSnapper.h"
#include "graphics/geometry/EdgeTracer.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/GraphicObject.h"
#include "tools/edit/CutoutState.h"

class DrawingPort;

enum CutoutMode : int32_t {
  kCutoutOff = 0,
  kCutoutPositioning = 1,
  kCutoutShape = 2,
  kCutoutTrace = 3,
  kCutoutEdit = 4,
  kCutoutHighlight = 5,
  kCutoutInactive = 6,
};

// What the editor needs of the work area, the document and the tools around it. The project
// window implements it; the palette and positioning parts answer nothing until those exist.
class CutoutHost : public TraceSurface {
 public:
  // String ids of the undo names.
  static constexpr long kCutoutName = 17026;
  static constexpr long kDeleteCutoutName = 17054;

  // The object the cutout is made for (one photo); empty when there is none.
  virtual GraphicObjectRef CutoutObject() = 0;
  // Undoable actions, done at once: the object gets the outline (page coordinates) and the
  // change t of the picture inside the cutout, or loses its cutout.
  virtual void PostSetCutout(const ShapeRef& outline, const RealTransform& t, long nameId) = 0;
  virtual void PostClearCutout(const RealTransform& t, long nameId) = 0;
  // The page rectangles of an object before and after a change are drawn again.
  virtual void ObjectChanged(const RealRect& before, const RealRect& after) = 0;
  // A page rectangle whose feedback is no longer valid: its view rectangle grown by 5 pixels
  // is drawn at once.
  virtual void InvalidateOutlineArea(const RealRect& pageRect) = 0;
  // Page units per screen pixel.
  virtual double PixelSize() const = 0;
  // The feedback drawer (page coordinates); null when the window has none.
  virtual DrawingPort* FeedbackDrawer() = 0;
  // The image of the cutout object for the band snapper; null when it has none. Owned by the host.
  virtual BandImageSource* BandImage() { return nullptr; }
  // Question 1608 ("remove all cutouts"): true for OK.
  virtual bool ConfirmRemoveCutouts() = 0;
  // An error code to show the user.
  virtual void ReportError(int32_t /*code*/) {}
  // The palette: which tools are enabled, and a tool by kind (0 selection, 11 edit cutout).
  virtual void UpdateToolButtons() {}
  virtual void SelectTool(int32_t /*kind*/) {}
  // The positioning tool's image positioning mode; the transforms are page-to-page changes.
  virtual void BeginImagePositioning() {}
  virtual RealTransform ApplyImagePositioning() { return RealTransform(); }
  virtual void CancelImagePositioning() {}
  virtual RealTransform RemoveAllMoves() { return RealTransform(); }
};

class CutoutEditor {
 public:
  static constexpr int32_t kMemoryError = -108;

  explicit CutoutEditor(CutoutHost* host);
  ~CutoutEditor() = default;
  CutoutEditor(const CutoutEditor&) = delete;
  CutoutEditor& operator=(const CutoutEditor&) = delete;

  // Modes and state.
  void SetMode(int32_t mode);
  int32_t Mode() const { return mode_; }
  bool IsActive() const { return active_ != 0; }
  bool HasOutline() const { return hasOutline_ != 0; }
  bool HasBezierOutline() const { return Outline() != nullptr; }
  const ShapeRef& OutlineRef() const { return outline_; }
  BezierPath* Outline() const;
  const ShapeRef& SavedOutline() const { return savedOutline_; }
  bool SavedHasOutline() const { return savedHasOutline_ != 0; }

  // Panel commands and the main window's Delete Cutout Shape.
  void Apply();
  void Cancel();
  void ConfirmRemoveCutouts();
  void DeleteCutoutShape();
  // A document notice: code 3 (the object changed) reloads the outline.
  void OnDocumentNotice(long code);
  void ReloadFromObject();
  void AddOutline(const ShapeRef& path);
  void RemoveLastOutlineSegment();
  void DrawFeedback(DrawingPort& port);

  static ShapeRef ObjectOutlineCopy(const ShapeRef& handle);
  static RealRect OutlineBounds(const ShapeRef& handle);
  void ResetTrace();
  void ResetStroke();

  // Anchor paths (Trace mode).
  void BeginAnchorPath(const RealPoint& point);
  void UpdateRubberBand(const RealPoint& point, bool edge, bool shift);
  void DrawRubberBand(DrawingPort& port);
  // 0 when the click closed the path, else 1.
  int16_t ClickAnchor(const RealPoint& point, bool edge, bool shift);
  void AddAnchor(const RealPoint& point, bool edge, bool shift);
  void CloseAnchorPath(bool edge);
  int16_t RemoveLastAnchor();
  void CancelAnchorPath();
  bool HasStart() const { return hasStart_ != 0; }
  const RealPoint& StartPoint() const { return trace_.startPoint; }
  const RealPoint& LastAnchor() const { return lastAnchor_; }
  const RealPoint& Pointer() const { return pointer_; }
  const ShapeRef& AnchorPath() const { return anchorPath_; }
  int32_t PointCount() const { return trace_.count; }
  const RealPoint& PointAt(int32_t i) const { return trace_.points[i]; }
  EdgeTracer& Tracer() { return tracer_; }

  // Anchor drags (Edit mode).
  struct DragTarget {
    BezierSegment* in = nullptr;
    BezierSegment* out = nullptr;
  };
  DragTarget FindAnchor(const RealPoint& point) const;
  bool HitAnchor(const RealPoint& point) const { return FindAnchor(point).in != nullptr; }
  BezierSegment* FindSegment(const RealPoint& point) const;
  bool HitOutline(const RealPoint& point) const { return FindSegment(point) != nullptr; }
  DragTarget FindDragTarget(const RealPoint& point) const;
  int32_t SegmentIndex(const BezierSegment* segment) const;
  bool BeginPointDrag(const RealPoint& point);
  void DragPointTo(const RealPoint& point);
  void DrawDragFeedback(DrawingPort& port);
  void DropPoint();
  void ClearDrag();
  bool IsDragging() const { return dragIn_ && dragOut_; }
  const BezierSegment& DragInCopy() const { return dragInCopy_; }
  const BezierSegment& DragOutCopy() const { return dragOutCopy_; }

  // Highlighter strokes (Highlight mode); widths are half-widths in page units.
  void BeginStroke(const RealPoint& point, float width);
  int16_t AddStrokePoint(const RealPoint& point, float width);
  void AppendStrokePoint(const RealPoint& point, float width);
  int16_t RemoveLastStrokePoint();
  void CancelStroke();
  void FinishStroke();
  void SetStrokePointer(const RealPoint& point, float width);
  void DrawStrokeFeedback(DrawingPort& port);
  static void BandQuad(const RealPoint& a, double wa, const RealPoint& b, double wb, const RealPoint* previous,
                       const RealPoint* next, RealPoint quad[4]);
  ShapeRef StrokeToOutline();
  int32_t StrokeCount() const { return int32_t(strokePoints_.size()); }
  const RealPoint& StrokePoint(int32_t i) const { return strokePoints_[size_t(i)]; }
  float StrokeWidth(int32_t i) const { return strokeWidths_[size_t(i)]; }
  bool StrokeStarted() const { return strokeStarted_ != 0; }
  const RealPoint& StrokePointer() const { return strokePointer_; }
  float StrokePointerWidth() const { return strokePointerWidth_; }
  const RealPoint* BandQuadCorners() const { return bandQuad_; }

 private:
  void OnModeChanged();
  // The object shows the current outline (or its cutout is cleared).
  void ShowOnObject();
  void ShowSavedOnObject();
  void TakeSavedAsOutline();
  // A closed rectangle over the object's whole frame (what a placed photo starts with).
  static bool IsWholeFrame(const ShapeRef& outline, GraphicObject* object);
  void Finish();
  double Pixel() const { return host_->PixelSize(); }
  BezierPath* Anchors() const;
  void DrawOutlinePass(DrawingPort& port, int pass);
  void DrawMarker(DrawingPort& port, const RealPoint& p, int pass);
  void DrawBand(DrawingPort& port);

  CutoutHost* host_;
  TraceBuffer trace_;
  EdgeTracer tracer_;
  int16_t active_ = 0;
  int32_t mode_ = kCutoutOff;
  ShapeRef outline_;
  int16_t hasOutline_ = 0;
  ShapeRef savedOutline_;
  int16_t savedHasOutline_ = 0;
  // The object as Cancel puts it back.
  CutoutState savedState_;
  RealPoint lastAnchor_, pointer_;
  int16_t hasStart_ = 0;
  ShapeRef anchorPath_;
  std::vector<RealPoint> strokePoints_;
  std::vector<float> strokeWidths_;
  RealPoint bandQuad_[4];
  RealPoint strokePointer_;
  float strokePointerWidth_ = -1.0f;
  RealPoint strokeLast_;
  float strokeLastWidth_ = 0;
  RealPoint strokeFirst_;
  float strokeFirstWidth_ = 0;
  int16_t strokeStarted_ = 0;
  BezierSegment* dragIn_ = nullptr;
  BezierSegment* dragOut_ = nullptr;
  BezierSegment dragOutCopy_, dragInCopy_;
};
