/*
 * Connects the cutout editing logic in editor_ to a project's work area, document, palette and
 * dialogs. Document notices arrive through the listener, which marks the stored page picture as
 * out of date and reloads the outline when the selection changes. Calls the other way draw
 * feedback, turn outlines into document actions, and supply pixels, either from a rendering of the
 * displayed page or from the selected photo. Image positioning is passed on to the positioning
 * tool, which in turn offers panel commands to this editor first.
 */
#include "tools/edit/ProjectCutoutEditor.h"

#include <algorithm>
#include <cmath>

#include "framework/views/TCommand.h"
#include "document/model/ProjectModel.h"
#include "engine/images/PixelBuffer.h"
#include "engine/images/Picture.h"
#include "foundation/ErrorReporter.h"
#include "foundation/String.h"
#include "graphics/objects/LayeredImageObject.h"
#include "graphics/workarea/WorkAreaPort.h"
#include "projectwin/ProjectWorkArea.h"
#include "tools/edit/CutoutActions.h"
#include "tools/edit/PositioningTool.h"
#include "tools/edit/ToolPalette.h"
#include "xvt/xvt.h"

namespace {

std::string Text(long id) {
  String s;
  LoadResString(s, id);
  return s.CStr();
}

// A photo's picture under the band snapper: page points through the page-to-picture transform,
// blocks read from the picture.
class PictureBandImage : public BandImageSource {
 public:
  // The picture is borrowed, not owned, so this source must not be used after the photo has let go
  // of it.
  PictureBandImage(TImagePicture* picture, const RealTransform& toPicture) : picture_(picture), toPicture_(toPicture) {}
  RealPoint DocToImage(const RealPoint& p) const override { return toPicture_.MapPoint(p); }
  bool ReadBlock(const int32_t corners[8], uint8_t pixels[64]) override {
    return picture_->ReadPixels16(corners, pixels);
  }

 private:
  TImagePicture* picture_;
  RealTransform toPicture_;
};

}  // namespace

CutoutListener::CutoutListener(ProjectCutoutEditor* editor, TVarnekDoc* document)
    : editor_(editor), document_(document) {
  // Registered here and removed in the destructor, so that the document does not notify a listener
  // that is gone.
  if (document_) document_->AddObserver(this);
}

CutoutListener::~CutoutListener() {
  if (document_) document_->RemoveObserver(this);
}

void CutoutListener::Notify(long code, void* data) { editor_->Notify(code, data); }

ProjectCutoutEditor::ProjectCutoutEditor(ProjectWorkArea* area, TVarnekDoc* document)
    : area_(area), document_(document), editor_(this), listener_(this, document) {
  // An object selected before this editor exists brings no selection notice, so its outline is
  // loaded here.
  editor_.ReloadFromObject();
}

ProjectCutoutEditor::~ProjectCutoutEditor() = default;

void ProjectCutoutEditor::Notify(long code, void*) {
  // Only the flag is dropped; the page is rendered again when PixelAt next needs it, so a run of
  // notices costs one rendering.
  if (code == 1 || code == 2 || code == 3 || code == 9) shownValid_ = false;
  if (code == 3) {
    editor_.OnDocumentNotice(3);
    // The palette's cutout tools follow the outline just reloaded.
    UpdateToolButtons();
  }
}

void ProjectCutoutEditor::RenderDisplayedPage() {
  const CRect size = area_->GetSizeRect();
  shownWidth_ = std::max(0, int32_t(std::ceil(size.Width())));
  shownHeight_ = std::max(0, int32_t(std::ceil(size.Height())));
  shownOrigin_ = area_->GetPageOrigin();
  shownZoom_ = area_->GetZoom();
  shown_.assign(size_t(shownWidth_) * size_t(shownHeight_), 0);
  // Set before the early returns, so that a view with no model keeps its all-zero picture instead
  // of being rendered for each pixel asked for.
  shownValid_ = true;
  ProjectModel* model = document_ ? document_->GetModel() : nullptr;
  if (!model || !(shownZoom_ > 0)) return;
  const float pw = model->Settings().Width(LengthUnit::Millimetre), ph = model->Settings().Height(LengthUnit::Millimetre);
  // The part of the page inside the view. With the origin at x -50, a page 200 mm wide, zoom 2 and
  // a view 300 wide, x0 is 0 and x1 is min(300, 350) = 300.
  const int32_t x0 = std::max(0, int32_t(std::floor(shownOrigin_.x)));
  const int32_t y0 = std::max(0, int32_t(std::floor(shownOrigin_.y)));
  const int32_t x1 = std::min(shownWidth_, int32_t(std::ceil(shownOrigin_.x + pw * shownZoom_)));
  const int32_t y1 = std::min(shownHeight_, int32_t(std::ceil(shownOrigin_.y + ph * shownZoom_)));
  if (x1 <= x0 || y1 <= y0) return;
  // White paper is laid down before the objects are rendered; pixels beside the page keep 0.
  for (int32_t y = y0; y < y1; ++y) std::fill_n(&shown_[size_t(y) * size_t(shownWidth_) + size_t(x0)], x1 - x0, 0xFFFFFFu);
  PixelBuffer buffer;
  buffer.pixels = &shown_[size_t(y0) * size_t(shownWidth_) + size_t(x0)];
  buffer.width = x1 - x0;
  buffer.height = y1 - y0;
  // The buffer is a window into the full view picture, so its rows lie a whole view width apart,
  // not its own width.
  buffer.stride = shownWidth_;
  // The offsets are the page point at the buffer's first pixel: with an origin of -50 and zoom 2,
  // (0 + 50) / 2 = 25 mm.
  model->RenderToPixels(buffer, (x0 - shownOrigin_.x) / shownZoom_, (y0 - shownOrigin_.y) / shownZoom_, shownZoom_);
  // The top byte is cleared so that colours compare by their low 24 bits, whatever the rendering
  // left above them.
  for (uint32_t& p : shown_) p &= 0xFFFFFFu;
}

uint32_t ProjectCutoutEditor::PixelAt(int32_t x, int32_t y) {
  // Origin, zoom and size are compared directly, so scrolling, zooming or resizing renewes the
  // picture even without a document notice.
  if (!shownValid_ || shownOrigin_ != area_->GetPageOrigin() || shownZoom_ != area_->GetZoom() ||
      shownWidth_ != int32_t(std::ceil(area_->GetSizeRect().Width())) ||
      shownHeight_ != int32_t(std::ceil(area_->GetSizeRect().Height())))
    RenderDisplayedPage();
  if (x < 0 || y < 0 || x >= shownWidth_ || y >= shownHeight_) return 0;
  return shown_[size_t(y) * size_t(shownWidth_) + size_t(x)];
}

RealPoint ProjectCutoutEditor::DocToView(const RealPoint& p) const {
  const CPoint o = area_->GetPageOrigin();
  const double z = area_->GetZoom();
  return RealPoint(o.x + p.x * z, o.y + p.y * z);
}

// The inverse of DocToView: with the origin at (20, 10) and zoom 2, page point (5, 5) shows at
// (30, 20), and that view point leads back to (5, 5).
RealPoint ProjectCutoutEditor::ViewToDoc(const RealPoint& p) const {
  const CPoint o = area_->GetPageOrigin();
  const double z = area_->GetZoom();
  return RealPoint((p.x - o.x) / z, (p.y - o.y) / z);
}

double ProjectCutoutEditor::PixelSize() const {
  const double z = area_->GetZoom();
  // The page length of one view pixel, 0.25 at zoom 4; the fallback of 1 keeps it positive for a
  // zoom that cannot be divided by.
  return z > 0 ? 1.0 / z : 1.0;
}

GraphicObjectRef ProjectCutoutEditor::CutoutObject() {
  // A cutout is edited on exactly one object; with none or several the reference is empty, and
  // callers must test it.
  if (!document_ || document_->SelectionCount() != 1) return GraphicObjectRef();
  return GraphicObjectList::At(document_->GetSelection()->Children(), 0);
}

void ProjectCutoutEditor::RunPostedCommands() {
  if (document_) document_->RunQueuedCommands();
}

void ProjectCutoutEditor::PostSetCutout(const ShapeRef& outline, const RealTransform& t, long nameId) {
  new SetCutoutAction(document_, outline, t, nameId, 0);
  // The queue is run straight after the action is created, so the editor does not wait for a later
  // turn to see its outline applied.
  RunPostedCommands();
}

void ProjectCutoutEditor::PostClearCutout(const RealTransform& t, long nameId) {
  new DeleteCutoutAction(document_, t, nameId);
  RunPostedCommands();
}

void ProjectCutoutEditor::ObjectChanged(const RealRect& before, const RealRect& after) {
  if (!document_) return;
  // The content chain is rebuilt before observers are told, so that what they redraw is current;
  // the union covers both the old and the new place.
  if (ProjectModel* model = document_->GetModel()) model->RebuildContentChain();
  document_->NotifyChanged(before.Union(after));
}

void ProjectCutoutEditor::InvalidateOutlineArea(const RealRect& pageRect) {
  WINDOW win = area_->GetXVTWindow();
  if (!win) return;
  const RealPoint a = DocToView(RealPoint(pageRect.left, pageRect.top));
  const RealPoint b = DocToView(RealPoint(pageRect.right, pageRect.bottom));
  const CRect frame = area_->GetGlobalFrame();
  // The corners are sorted, given 5 pixels of room for the line and its points, and clipped to the
  // work area. With the frame at 20, a left edge at view x 100 becomes 115.
  const double left = std::max<double>(std::min(a.x, b.x) + frame.left - 5, frame.left);
  const double top = std::max<double>(std::min(a.y, b.y) + frame.top - 5, frame.top);
  const double right = std::min<double>(std::max(a.x, b.x) + frame.left + 5, frame.right);
  const double bottom = std::min<double>(std::max(a.y, b.y) + frame.top + 5, frame.bottom);
  if (right <= left || bottom <= top) return;
  RCT r{short(std::floor(top)), short(std::floor(left)), short(std::ceil(bottom)), short(std::ceil(right))};
  xvt_dwin_invalidate_rect(win, &r);
}

DrawingPort* ProjectCutoutEditor::FeedbackDrawer() { return area_->GetFeedbackDrawer(); }

BandImageSource* ProjectCutoutEditor::BandImage() {
  // Each call discards the previous source, so a pointer obtained earlier must not be kept; the
  // new one stays owned here. The result is null unless a single photo with a picture is selected.
  bandImage_.reset();
  GraphicObjectRef object = CutoutObject();
  auto* photo = object.IsSet() ? dynamic_cast<LayeredImageObject*>(object.Get()) : nullptr;
  if (!photo) return nullptr;
  TImagePicture* picture = nullptr;
  RealTransform toPicture;
  photo->GetPictureInfo(&picture, &toPicture);
  if (!picture) return nullptr;
  bandImage_ = std::make_unique<PictureBandImage>(picture, toPicture);
  return bandImage_.get();
}

bool ProjectCutoutEditor::ConfirmRemoveCutouts() {
  // The response 0 is the dialog's default button. The message goes through "%s" so that a percent
  // sign in the text is not read as a format.
  return xvt_dm_post_ask(Text(1716).c_str(), Text(1188).c_str(), nullptr, "%s", Text(1608).c_str()) == 0;
}

void ProjectCutoutEditor::ReportError(int32_t code) {
  if (ErrorReporter* reporter = GetErrorReporter()) reporter->Run(code, 0);
}

ProjectCutoutEditor* ProjectCutoutEditor::Of(XWorkArea* area) {
  auto* positioning = area ? dynamic_cast<TPositioningTool*>(area->GetCompanion()) : nullptr;
  return positioning ? dynamic_cast<ProjectCutoutEditor*>(positioning->GetCutoutEditor()) : nullptr;
}

void ProjectCutoutEditor::DrawOverPage() {
  DrawingPort* drawer = FeedbackDrawer();
  if (drawer) editor_.DrawFeedback(*drawer);
}

bool ProjectCutoutEditor::RouteCommand(long command) {
  // The positioning tool uses the same command numbers for its own mode; false while no cutout is
  // being edited lets it handle them.
  if (!editor_.IsActive()) return false;
  switch (command) {
    case 3503:
      editor_.Apply();
      return true;
    case 3516:
      editor_.Cancel();
      return true;
    case 3509:
      editor_.ConfirmRemoveCutouts();
      return true;
    default:
      return false;
  }
}

void ProjectCutoutEditor::DrawRubberBand() {
  if (DrawingPort* drawer = FeedbackDrawer()) editor_.DrawRubberBand(*drawer);
}

void ProjectCutoutEditor::DrawStrokeFeedback() {
  if (DrawingPort* drawer = FeedbackDrawer()) editor_.DrawStrokeFeedback(*drawer);
}

void ProjectCutoutEditor::DrawDragFeedback() {
  if (DrawingPort* drawer = FeedbackDrawer()) editor_.DrawDragFeedback(*drawer);
}

void ProjectCutoutEditor::UpdateToolButtons() {
  if (palette_) palette_->UpdateButtons(true);
}

void ProjectCutoutEditor::SelectTool(int32_t kind) {
  if (palette_) palette_->SelectToolByIndex(kind);
}

void ProjectCutoutEditor::BeginImagePositioning() {
  if (positioning_) positioning_->BeginCutoutImagePositioning();
}

RealTransform ProjectCutoutEditor::ApplyImagePositioning() {
  if (!positioning_) return RealTransform();
  // Copied before the mode ends. A mode driven from here makes no step of its own and takes the
  // moves off the image, so the caller has to use the returned total.
  const RealTransform moves = positioning_->AccumulatedMoves();
  positioning_->ApplyImagePositioning();
  return moves;
}

void ProjectCutoutEditor::CancelImagePositioning() {
  if (positioning_) positioning_->CancelImagePositioning();
}

RealTransform ProjectCutoutEditor::RemoveAllMoves() {
  if (!positioning_) return RealTransform();
  positioning_->RemoveAllMoves();
  // The identity is returned with or without a positioning tool, so the result carries no
  // placement for the caller to apply.
  return RealTransform();
}
