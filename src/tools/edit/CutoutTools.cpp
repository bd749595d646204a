/*
 * Turns pointer and key events into calls on the work area's cutout editor, and registers the
 * tools that do so with the palette. The path, stroke and outline live in the editor; a tool keeps
 * little more than the last pointer, some flags and its drag, so a tool picked up while a path is
 * under way can show it again. Feedback is inverted onto the screen: the same call shows it and
 * removes it, so a change runs as erase, update, draw. Drags run in a tracker object that calls
 * back into its owner, which parks the tracker instead of deleting it in the middle of that call.
 */
#include "tools/edit/CutoutTools.h"

#include "framework/base/KeyEvent.h"
#include "foundation/Preferences.h"
#include "graphics/workarea/WorkAreaPort.h"
#include "graphics/workarea/XWorkArea.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekWin.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/CutoutEditor.h"
#include "tools/edit/PositioningTool.h"
#include "tools/edit/ProjectCutoutEditor.h"
#include "tools/edit/ToolPalette.h"
#include "ui/HelpContext.h"
#include "xvt/xvt.h"

namespace {

constexpr int16_t kBackspace = 8;
constexpr int16_t kEscape = 27;

XHelpContext Help(long id) { return XHelpContext::FromTexts(id ? HelpEntry(id) : HelpEntry()); }

template <class Tool>
TTool* Make(int, XWorkArea* area, ObjectAttributeBar* bar, ToolPalette*) {
  return new Tool(area, bar);
}

// Serves kinds 12 and 13, which differ just in whether edge following is on while Control is up.
TTool* MakeFreehand(int kind, XWorkArea* area, ObjectAttributeBar* bar, ToolPalette*) {
  return new TFreehandCutoutTool(area, bar, kind == 13 ? 1 : 0);
}

}  // namespace

void RegisterCutoutTools() {
  RegisterPaletteTool(11, &Make<TEditCutoutTool>);
  RegisterPaletteTool(12, &MakeFreehand);
  RegisterPaletteTool(13, &MakeFreehand);
  RegisterPaletteTool(19, &Make<TEdgeHiliterTool>);
  GetProjectToolSlots().deleteCutoutShape = [](TVarnekWin* window) {
    // Goes through the window, not the current tool, so the command works whichever tool is
    // selected; without a window or a cutout editor it does nothing.
    if (ProjectCutoutEditor* cutouts = window ? ProjectCutoutEditor::Of(window->GetWorkArea()) : nullptr)
      cutouts->Editor().DeleteCutoutShape();
  };
}

// The common base.

void TDrawingTool::BuildPanel() {
  TTool::BuildPanel();
  // Derived panels call this first and then CutoutPanel, which raises the positioning tool to mode
  // 4; in the other order mode 0 would win.
  if (TPositioningTool* p = GetPositioningTool()) {
    p->SetPanelOwner(0);
    p->SetMode(0, true);
  }
}

ProjectCutoutEditor* TDrawingTool::Host() const { return ProjectCutoutEditor::Of(GetArea()); }

CutoutEditor* TDrawingTool::Editor() const {
  ProjectCutoutEditor* host = Host();
  return host ? &host->Editor() : nullptr;
}

RealPoint TDrawingTool::ToDoc(const CPoint& view) const {
  const CPoint p = GetArea()->ViewToDocPoint(view);
  return RealPoint(p.x, p.y);
}

void TDrawingTool::CutoutPanel(int32_t mask, int32_t picture, int32_t sliderTitle, int32_t left, int32_t right,
                                  float min, float max, float value, float step) {
  if (ObjectAttributeBar* bar = GetAttributeBar()) {
    bar->SetToolMode(mask, picture, sliderTitle, left, right, min, max, value, step);
    bar->SetToolHelp(Help(19024), Help(19030), Help(0));
  }
  if (TPositioningTool* p = GetPositioningTool()) p->SetMode(4, true);
}

// Anchor and edge-following cutouts.

void TFreehandCutoutTool::BuildPanel() {
  TDrawingTool::BuildPanel();
  CutoutEditor* e = Editor();
  if (e) e->SetMode(kCutoutTrace);
  CutoutPanel(0x181, 10191, 0, 0, 0, 0, 0, 0, 0);
  // A second call while started finds the band already on the screen, and drawing it again would
  // erase it.
  if (!started_ && e) {
    // No mouse event has arrived yet, so the band is drawn to the pointer the editor remembers.
    pointer_ = e->Pointer();
    XVT_BOOLEAN shift = FALSE, control = FALSE;
    xvt_scr_get_key_state(&shift, &control);
    if (e->HasStart()) ComputeAndDraw(Effective(control != 0), shift != 0);
    started_ = 1;
  }
}

void TFreehandCutoutTool::ReleasePanel() {
  if (!started_) return;
  CutoutEditor* e = Editor();
  // The band is taken off while started_ still says it is shown; after that, redraws and mouse
  // moves leave it alone until the panel is built again.
  if (e && e->HasStart()) Erase();
  started_ = 0;
}

void TFreehandCutoutTool::RedrawFeedback() {
  CutoutEditor* e = Editor();
  if (e && e->HasStart() && started_) Erase();  // the band once more; inverting, so it shows again
}

// The old band must be erased before this call: the update replaces the very data that erasing has
// to draw once more.
void TFreehandCutoutTool::ComputeAndDraw(bool edge, bool shift) {
  ProjectCutoutEditor* host = Host();
  if (!host) return;
  host->Editor().UpdateRubberBand(pointer_, edge, shift);
  host->DrawRubberBand();
}

void TFreehandCutoutTool::Erase() {
  if (ProjectCutoutEditor* host = Host()) host->DrawRubberBand();
}

void TFreehandCutoutTool::MouseDown(CPoint& where, short, short shift, short control) {
  CutoutEditor* e = Editor();
  if (!e) return;
  pointer_ = ToDoc(where);
  const bool edge = Effective(control);
  if (e->HasStart() && started_) {
    Erase();
    // A result of 0 means the click closed the path, so there is no band left to draw.
    if (e->ClickAnchor(pointer_, edge, shift != 0)) ComputeAndDraw(edge, shift != 0);
  } else {
    e->BeginAnchorPath(pointer_);
    ComputeAndDraw(edge, shift != 0);
  }
}

void TFreehandCutoutTool::DoubleClick(CPoint& where, short button, short shift, short control) {
  CutoutEditor* e = Editor();
  if (!e) return;
  if (e->HasStart() && started_) {
    pointer_ = ToDoc(where);
    Erase();
    // Only the edge setting is passed on; the point of the double click is not handed to the
    // editor as an anchor.
    e->CloseAnchorPath(Effective(control));
    return;
  }
  MouseDown(where, button, shift, control);
}

void TFreehandCutoutTool::MouseMove(CPoint& where, short, short shift, short control) {
  CutoutEditor* e = Editor();
  if (!e) return;
  pointer_ = ToDoc(where);
  if (!e->HasStart() || !started_) return;
  Erase();
  ComputeAndDraw(Effective(control), shift != 0);
}

void TFreehandCutoutTool::KeyDown(const KeyEvent& key) {
  CutoutEditor* e = Editor();
  if (!e) return;
  if (key.code == kBackspace) {
    // Backspace takes back an anchor while a path is open, and otherwise the last segment of the
    // finished outline.
    if (e->HasStart()) {
      Erase();
      if (e->RemoveLastAnchor()) ComputeAndDraw(Effective(key.control), key.shift != 0);
    } else {
      e->RemoveLastOutlineSegment();
    }
  } else if (key.code == kEscape && e->HasStart()) {
    Erase();
    e->CancelAnchorPath();
  }
}

// Control inverts the tool's own setting: kind 12 with Control gives false != true, so edge
// following and cursor 227; kind 13 with Control gives true != true, so cursor 226.
short TFreehandCutoutTool::CursorAt(CPoint&, short, short, short control) { return Effective(control) ? 227 : 226; }

long TFreehandCutoutTool::StatusTipAt(CPoint&, short, short, short control) {
  CutoutEditor* e = Editor();
  const bool path = e && e->HasStart();
  if (Effective(control)) return path ? 19142 : 19140;
  return path ? 19138 : 19136;
}

// Edit cutouts.

CutoutPointDrag::CutoutPointDrag(XWorkArea* area, TEditCutoutTool* tool)
    : OutlineCursor(area), tool_(tool), scroller_(area) {}

void CutoutPointDrag::OnTrack() {
  tool_->DragTo(CurrentPoint());
  tool_->DrawDrag();
}

// Draws the same drag state a second time to remove it, so the point must not move between OnTrack
// and this call.
void CutoutPointDrag::OnUntrack() { tool_->DrawDrag(); }
void CutoutPointDrag::OnDragEnd() { tool_->EndDrag(); }
// A press that ends as a plain click clears the drag and leaves the outline unchanged.
void CutoutPointDrag::OnClick() { tool_->AbortDrag(); }

TEditCutoutTool::~TEditCutoutTool() = default;

void TEditCutoutTool::BuildPanel() {
  TDrawingTool::BuildPanel();
  if (CutoutEditor* e = Editor()) e->SetMode(kCutoutEdit);
  CutoutPanel(0x181, 10191, 0, 0, 0, 0, 0, 0, 0);
  if (ObjectAttributeBar* bar = GetAttributeBar()) bar->SetPanelButtonHelp(Help(19026), Help(19028));
}

void TEditCutoutTool::MouseDown(CPoint& where, short button, short shift, short control) {
  CutoutEditor* e = Editor();
  // A press that picks up nothing starts no tracker.
  if (e && e->BeginPointDrag(ToDoc(where))) StartDrag(where, button, shift, control);
}

void TEditCutoutTool::DoubleClick(CPoint& where, short button, short shift, short control) {
  MouseDown(where, button, shift, control);
}

short TEditCutoutTool::CursorAt(CPoint& where, short, short, short) {
  CutoutEditor* e = Editor();
  if (!e) return 0;
  const RealPoint p = ToDoc(where);
  // The anchor is tested first because it lies on the outline, where the second test would usually
  // succeed too.
  if (e->HitAnchor(p)) return 235;
  return e->HitOutline(p) ? 234 : 0;
}

long TEditCutoutTool::StatusTipAt(CPoint& where, short, short, short) {
  CutoutEditor* e = Editor();
  const RealPoint p = ToDoc(where);
  if (e && e->HitAnchor(p)) return 19156;
  return e && e->HitOutline(p) ? 19154 : 19152;
}

void TEditCutoutTool::RedrawFeedback() {
  if (drag_) DrawDrag();
}

void TEditCutoutTool::StartDrag(CPoint where, short button, short shift, short control) {
  // The previous tracker has returned from its handler by now and can be freed.
  finished_.reset();
  drag_.reset();
  // drag_ has to be set before MouseDown runs, since DragTo ignores calls while it is null.
  drag_ = std::make_unique<CutoutPointDrag>(GetArea(), this);
  drag_->MouseDown(where, button, shift, control);
}

void TEditCutoutTool::DragTo(const CPoint& view) {
  CutoutEditor* e = Editor();
  if (drag_ && e) e->DragPointTo(ToDoc(view));
}

void TEditCutoutTool::DrawDrag() {
  if (ProjectCutoutEditor* host = Host()) host->DrawDragFeedback();
}

void TEditCutoutTool::Retire() {
  if (!drag_) return;
  drag_->Detach();  // the pointer goes back to the work area
  finished_ = std::move(drag_);
}

void TEditCutoutTool::EndDrag() {
  Retire();
  // With drag_ already null, a repaint caused by the drop does not draw the drag feedback again.
  if (CutoutEditor* e = Editor()) e->DropPoint();
}

void TEditCutoutTool::AbortDrag() {
  Retire();
  if (CutoutEditor* e = Editor()) e->ClearDrag();
}

// The edge highlighter.

namespace {
// Leaves the key empty when the section cannot be had; readers then keep their default and writers
// store nothing.
void HiliterKey(PrefKeyRef& key) {
  PrefKeyRef tools;
  GetPrefSection(tools, "Tools", kPrefUser);
  if (tools) tools->GetChild(key, String("EdgeHiliter"));
}
}  // namespace

int16_t TEdgeHiliterTool::ReadThickness() {
  PrefKeyRef key;
  HiliterKey(key);
  // 500 is a slider value of 5.0, the same width TakePointer uses without a control bar.
  int16_t value = 500;
  if (key) key->ReadShort(String("Thickness"), value, 500);
  return value;
}

void TEdgeHiliterTool::WriteThickness(int16_t value) {
  PrefKeyRef key;
  HiliterKey(key);
  if (key) key->WriteShort(String("Thickness"), value);
}

float TEdgeHiliterTool::ZoomScale() const {
  const float z = GetArea() ? GetArea()->GetZoom() : 1.0f;
  // The zoom is a divisor, so zero or less counts as 1.
  return z > 0 ? z : 1.0f;
}

void TEdgeHiliterTool::TakePointer(const CPoint& where) {
  pointer_ = ToDoc(where);
  const double slider = GetAttributeBar() ? GetAttributeBar()->GetToolSliderValue() : 5.0;
  // The slider is in screen units: 5.0 at zoom 2 becomes 2.5 page units, which looks equally wide
  // at any zoom.
  strokeWidth_ = float(slider / ZoomScale());
}

void TEdgeHiliterTool::ShowFeedback() {
  ProjectCutoutEditor* host = Host();
  if (!host) return;
  host->Editor().SetStrokePointer(pointer_, strokeWidth_);
  host->DrawStrokeFeedback();
}

void TEdgeHiliterTool::EraseFeedback() {
  if (ProjectCutoutEditor* host = Host()) host->DrawStrokeFeedback();
}

void TEdgeHiliterTool::BuildPanel() {
  TDrawingTool::BuildPanel();
  CutoutEditor* e = Editor();
  if (!panelBuilt_) {
    if (e) pointer_ = e->StrokePointer();
    // A stored 500 at zoom 2 gives 500 / 100 / 2 = 2.5 page units; the panel call below multiplies
    // by the zoom again and sets the slider to 5.0. When the panel is already built, the current
    // width is kept instead.
    strokeWidth_ = float(ReadThickness() / 100.0 / ZoomScale());
  }
  if (e) e->SetMode(kCutoutHighlight);
  CutoutPanel(0x1a1, 0, 1806, 10201, 10202, 1.0f, 10.0f, strokeWidth_ * ZoomScale(), 0.25f);
  if (e && e->StrokeStarted() && !panelBuilt_) ShowFeedback();
  panelBuilt_ = 1;
  feedbackHidden_ = 0;
}

void TEdgeHiliterTool::ReleasePanel() {
  if (!panelBuilt_) return;
  // The slider value is stored times 100, so 3.25 becomes 325.
  if (ObjectAttributeBar* bar = GetAttributeBar()) WriteThickness(int16_t(bar->GetToolSliderValue() * 100));
  CutoutEditor* e = Editor();
  if (e && e->StrokeStarted()) EraseFeedback();
  panelBuilt_ = 0;
}

void TEdgeHiliterTool::MouseDown(CPoint& where, short, short, short) {
  CutoutEditor* e = Editor();
  if (!e) return;
  // This may come before the erase because it changes just the tool's own pointer and width; the
  // editor keeps the old ones, which erasing needs, until ShowFeedback.
  TakePointer(where);
  if (e->StrokeStarted()) {
    EraseFeedback();
    // While this is set RedrawFeedback draws nothing, so a repaint during AddStrokePoint cannot
    // bring back what was just erased.
    feedbackHidden_ = 1;
    if (e->AddStrokePoint(pointer_, strokeWidth_)) {
      feedbackHidden_ = 0;
      ShowFeedback();
    }
  } else {
    e->BeginStroke(pointer_, strokeWidth_);
    ShowFeedback();
  }
}

void TEdgeHiliterTool::DoubleClick(CPoint& where, short button, short shift, short control) {
  CutoutEditor* e = Editor();
  if (!e) return;
  // Without a stroke under way a double click acts as a first press.
  if (!e->StrokeStarted()) {
    MouseDown(where, button, shift, control);
    return;
  }
  TakePointer(where);
  EraseFeedback();
  e->FinishStroke();
}

void TEdgeHiliterTool::MouseMove(CPoint& where, short, short, short) {
  CutoutEditor* e = Editor();
  if (!e) return;
  TakePointer(where);
  if (!e->StrokeStarted()) return;
  EraseFeedback();
  ShowFeedback();
}

void TEdgeHiliterTool::KeyDown(const KeyEvent& key) {
  CutoutEditor* e = Editor();
  if (!e) return;
  if (key.code == kBackspace) {
    if (e->StrokeStarted()) {
      EraseFeedback();
      feedbackHidden_ = 1;
      // A result of 0 leaves the feedback off, as there is nothing more to show.
      if (e->RemoveLastStrokePoint()) {
        feedbackHidden_ = 0;
        ShowFeedback();
      }
    } else {
      e->RemoveLastOutlineSegment();
    }
  } else if (key.code == kEscape && e->StrokeStarted()) {
    EraseFeedback();
    e->CancelStroke();
  }
}

void TEdgeHiliterTool::RedrawFeedback() {
  CutoutEditor* e = Editor();
  // After a repaint has wiped the feedback, the drawing call named for erasing puts it back.
  if (e && e->StrokeStarted() && panelBuilt_ && !feedbackHidden_) EraseFeedback();
}

long TEdgeHiliterTool::StatusTipAt(CPoint&, short, short, short) {
  CutoutEditor* e = Editor();
  return e && e->StrokeStarted() ? 19146 : 19144;
}

// The brush stroke handler base.

BrushStrokeTracker::BrushStrokeTracker(XWorkArea* area, BrushStrokeHandler* owner)
    : OutlineCursor(area), area_(area), owner_(owner) {}

namespace {
RealPoint ViewToDoc(XWorkArea* area, const CPoint& p) {
  const CPoint d = area->ViewToDocPoint(p);
  return RealPoint(d.x, d.y);
}
}  // namespace

void BrushStrokeTracker::OnBegin() {
  const CPoint s = GetStartPoint();
  start_ = ViewToDoc(area_, s);
  // The radius is converted by mapping two view points that lie one radius apart: with radius 10,
  // if x = 100 and 110 map to 50 and 55, the page radius is 5.
  const RealPoint edge = ViewToDoc(area_, CPoint(s.x + float(owner_->BrushRadius()), s.y));
  radius_ = float(edge.x - start_.x);
}

void BrushStrokeTracker::OnTrack() {
  current_ = ViewToDoc(area_, CurrentPoint());
  owner_->DrawBrush(area_->GetFeedbackDrawer(), current_, radius_, 0);
}

// Uses the stored point, not the current one, so the circle is inverted exactly where OnTrack drew
// it.
void BrushStrokeTracker::OnUntrack() { owner_->DrawBrush(area_->GetFeedbackDrawer(), current_, radius_, 1); }

void BrushStrokeTracker::OnDragEnd() {
  start_ = ViewToDoc(area_, GetStartPoint());
  end_ = ViewToDoc(area_, CurrentPoint());
  owner_->EndStroke(RealPoint(start_), RealPoint(end_));
}

void BrushStrokeTracker::OnClick() { owner_->AbortStroke(); }

BrushStrokeHandler::~BrushStrokeHandler() = default;

void BrushStrokeHandler::MouseDown(CPoint& where, short button, short shift, short control) {
  finished_.reset();
  // Stored before MouseDown so that a repaint during the drag finds the tracker.
  tracker_ = std::make_unique<BrushStrokeTracker>(GetArea(), this);
  tracker_->MouseDown(where, button, shift, control);
}

void BrushStrokeHandler::RedrawFeedback() {
  if (tracker_) tracker_->OnTrack();
}

void BrushStrokeHandler::DrawBrush(DrawingPort* drawer, const RealPoint& centre, float radius, int) {
  if (drawer) drawer->DrawCircle(centre, radius, 0);
}

void BrushStrokeHandler::Retire() {
  if (!tracker_) return;
  tracker_->Detach();
  // The tracker is still inside its own OnDragEnd or OnClick here; deleting it would pull the
  // object from under the running call.
  finished_ = std::move(tracker_);
}

void BrushStrokeHandler::EndStroke(const RealPoint& from, const RealPoint& to) {
  // Retiring first means PaintStroke runs with no drag active, so repaints it causes do not draw
  // the circle.
  Retire();
  PaintStroke(from, to);
}

void BrushStrokeHandler::AbortStroke() { Retire(); }
