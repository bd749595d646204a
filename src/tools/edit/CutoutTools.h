#pragma once
// The cutout tools of the palette: the anchor and edge-following tools (kinds 12 and 13), the
// edit-cutout tool (kind 11) with its point drag, and the edge highlighter (kind 19); they turn
// pointer and key events into the work area's cutout editor operations. Also the brush stroke
// handler base of the tools that paint with a round brush.
#include <cstdint>
#include <memory>

#include "engine/geometry/Geometry.h"
#include "graphics/views/OutlineCursor.h"
#include "graphics/workarea/WorkAreaScroller.h"
#include "tools/edit/ToolInterface.h"

class CutoutEditor;
class DrawingPort;
class ProjectCutoutEditor;

// The base of the tools that draw or trace on the work area (the cutout, edit-cutout, edge
// highlighter and shape tools): setting up its panel puts the positioning tool in mode 0 and leaves
// the positioning tool's panel alone.
class TDrawingTool : public TTool {
 public:
  using TTool::TTool;
  void BuildPanel() override;
  short CursorAt(CPoint&, short, short, short) override { return 205; }

 protected:
  // The work area's cutout editor and its window side; null without one.
  ProjectCutoutEditor* Host() const;
  CutoutEditor* Editor() const;
  RealPoint ToDoc(const CPoint& view) const;
  // The common panel: the control bar's mode and help, the positioning tool's mode 4.
  void CutoutPanel(int32_t mask, int32_t picture, int32_t sliderTitle, int32_t left, int32_t right, float min,
                   float max, float value, float step);
};

class TFreehandCutoutTool : public TDrawingTool {
 public:
  TFreehandCutoutTool(XWorkArea* area, ObjectAttributeBar* bar, int16_t edgeFollowing)
      : TDrawingTool(area, bar), edgeFollowing_(edgeFollowing) {}

  void BuildPanel() override;
  void ReleasePanel() override;
  void RedrawFeedback() override;
  void MouseDown(CPoint& where, short button, short shift, short control) override;
  void DoubleClick(CPoint& where, short button, short shift, short control) override;
  void MouseMove(CPoint& where, short button, short shift, short control) override;
  void KeyDown(const KeyEvent& key) override;
  short CursorAt(CPoint& where, short button, short shift, short control) override;
  long StatusTipAt(CPoint& where, short button, short shift, short control) override;

  bool Effective(short control) const { return (edgeFollowing_ != 0) != (control != 0); }
  bool Started() const { return started_ != 0; }

 private:
  void ComputeAndDraw(bool edge, bool shift);
  void Erase();

  RealPoint pointer_;
  int16_t edgeFollowing_;
  int16_t started_ = 0;
};

class TEditCutoutTool;

class CutoutPointDrag : public OutlineCursor {
 public:
  CutoutPointDrag(XWorkArea* area, TEditCutoutTool* tool);
  void OnTrack() override;
  void OnUntrack() override;
  void OnDragEnd() override;
  void OnClick() override;
  DragScroller* Scroller() override { return &scroller_; }

 private:
  TEditCutoutTool* tool_;
  WorkAreaScroller scroller_;
};

class TEditCutoutTool : public TDrawingTool {
 public:
  using TDrawingTool::TDrawingTool;
  ~TEditCutoutTool() override;

  void BuildPanel() override;
  void MouseDown(CPoint& where, short button, short shift, short control) override;
  void DoubleClick(CPoint& where, short button, short shift, short control) override;
  short CursorAt(CPoint& where, short button, short shift, short control) override;
  long StatusTipAt(CPoint& where, short button, short shift, short control) override;
  void RedrawFeedback() override;

  void StartDrag(CPoint where, short button, short shift, short control);
  void DragTo(const CPoint& view);
  void EndDrag();
  void AbortDrag();
  void DrawDrag();
  bool IsDragging() const { return drag_ != nullptr; }

 private:
  // A finished drag is kept until the next one: it is still running its own handler.
  void Retire();

  std::unique_ptr<CutoutPointDrag> drag_;
  std::unique_ptr<CutoutPointDrag> finished_;
};

class TEdgeHiliterTool : public TDrawingTool {
 public:
  using TDrawingTool::TDrawingTool;

  void BuildPanel() override;
  void ReleasePanel() override;
  void MouseDown(CPoint& where, short button, short shift, short control) override;
  void MouseMove(CPoint& where, short button, short shift, short control) override;
  void DoubleClick(CPoint& where, short button, short shift, short control) override;
  void KeyDown(const KeyEvent& key) override;
  short CursorAt(CPoint&, short, short, short) override { return 233; }
  void RedrawFeedback() override;
  long StatusTipAt(CPoint& where, short button, short shift, short control) override;

  float StrokeWidth() const { return strokeWidth_; }
  // The stored thickness ("Tools" / "EdgeHiliter" / "Thickness", the slider's value x 100).
  static int16_t ReadThickness();
  static void WriteThickness(int16_t value);

 private:
  void TakePointer(const CPoint& where);
  void ShowFeedback();
  void EraseFeedback();
  float ZoomScale() const;

  RealPoint pointer_;
  float strokeWidth_ = 0;
  int16_t panelBuilt_ = 0;
  int16_t feedbackHidden_ = 0;
};

class BrushStrokeHandler;

class BrushStrokeTracker : public OutlineCursor {
 public:
  BrushStrokeTracker(XWorkArea* area, BrushStrokeHandler* owner);
  void OnBegin() override;
  void OnTrack() override;
  void OnUntrack() override;
  void OnDragEnd() override;
  void OnClick() override;

  float Radius() const { return radius_; }
  const RealPoint& Start() const { return start_; }

 private:
  XWorkArea* area_;
  BrushStrokeHandler* owner_;
  RealPoint start_, end_, current_;
  float radius_ = 0;
};

// A handler that shows a circle of the brush's size while the button is down and hands the
// stroke's start and end (page points) to the derived class when it is released.
class BrushStrokeHandler : public ViewToolHandler {
 public:
  explicit BrushStrokeHandler(XWorkArea* area) : ViewToolHandler(area) {}
  ~BrushStrokeHandler() override;

  void MouseDown(CPoint& where, short button, short shift, short control) override;
  short CursorAt(CPoint&, short, short, short) override { return 0; }
  void RedrawFeedback() override;
  // Draws the circle (page units); drawing it again erases it.
  virtual void DrawBrush(DrawingPort* drawer, const RealPoint& centre, float radius, int erase);
  bool IsDragging() const { return tracker_ != nullptr; }
  virtual void PaintStroke(const RealPoint& from, const RealPoint& to) = 0;
  // In view units.
  virtual int32_t BrushRadius() = 0;

  void EndStroke(const RealPoint& from, const RealPoint& to);
  void AbortStroke();
  BrushStrokeTracker* Tracker() const { return tracker_.get(); }

 private:
  void Retire();
  std::unique_ptr<BrushStrokeTracker> tracker_;
  std::unique_ptr<BrushStrokeTracker> finished_;
};

// Registers kinds 11, 12, 13 and 19 with the palette, and the project's Delete Cutout Shape.
void RegisterCutoutTools();
