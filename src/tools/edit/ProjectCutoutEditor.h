#pragma once
// The cutout editor of a project window's work area: the editor with what it needs of the
// project document (its selected photo, the cutout actions, redrawing) and of the work area (the
// page as displayed, the view mapping, the feedback drawer). It follows the document's notices.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/workarea/ToolHandler.h"
#include "projectwin/TVarnekDoc.h"
#include "tools/edit/CutoutEditor.h"

class ProjectWorkArea;
class TImagePicture;
class TPositioningTool;
class ToolPalette;

class ProjectCutoutEditor;

// The editor's observer of the project document: registered while it lives, it hands each notice
// back to the editor.
class CutoutListener : public ProjectObserver {
 public:
  CutoutListener(ProjectCutoutEditor* editor, TVarnekDoc* document);
  ~CutoutListener() override;
  CutoutListener(const CutoutListener&) = delete;
  CutoutListener& operator=(const CutoutListener&) = delete;
  void Notify(long code, void* data);

 private:
  ProjectCutoutEditor* editor_;
  TVarnekDoc* document_;
};

class ProjectCutoutEditor : public CutoutHost, public WorkAreaCompanion {
 public:
  ProjectCutoutEditor(ProjectWorkArea* area, TVarnekDoc* document);
  ~ProjectCutoutEditor() override;
  ProjectCutoutEditor(const ProjectCutoutEditor&) = delete;
  ProjectCutoutEditor& operator=(const ProjectCutoutEditor&) = delete;

  // The editor of a work area's positioning tool, or null.
  static ProjectCutoutEditor* Of(XWorkArea* area);

  CutoutEditor& Editor() { return editor_; }
  void SetPalette(ToolPalette* palette) { palette_ = palette; }
  void SetPositioning(TPositioningTool* positioning) { positioning_ = positioning; }

  // WorkAreaCompanion: the outline and the tools' marks over the page; the control bar's Apply
  // (3503), Cancel (3516) and Remove all (3509) while cutout mode is on.
  void DrawOverPage() override;
  bool RouteCommand(long command) override;
  bool IsBusy() const override { return editor_.IsActive(); }
  // Feedback of the tools, inverting, with the work area's drawer.
  void DrawRubberBand();
  void DrawStrokeFeedback();
  void DrawDragFeedback();
  ProjectWorkArea* Area() const { return area_; }
  TVarnekDoc* Document() const { return document_; }

  // The document's notices: the displayed page is rendered again when next read; a new selection
  // or a done, undone or redone cutout reloads the editor's outline.
  void Notify(long code, void* data);

  // CutoutHost.
  uint32_t PixelAt(int32_t x, int32_t y) override;
  RealPoint DocToView(const RealPoint& p) const override;
  RealPoint ViewToDoc(const RealPoint& p) const override;
  GraphicObjectRef CutoutObject() override;
  void PostSetCutout(const ShapeRef& outline, const RealTransform& t, long nameId) override;
  void PostClearCutout(const RealTransform& t, long nameId) override;
  void ObjectChanged(const RealRect& before, const RealRect& after) override;
  void InvalidateOutlineArea(const RealRect& pageRect) override;
  double PixelSize() const override;
  DrawingPort* FeedbackDrawer() override;
  BandImageSource* BandImage() override;
  bool ConfirmRemoveCutouts() override;
  void ReportError(int32_t code) override;
  void UpdateToolButtons() override;
  void SelectTool(int32_t kind) override;
  void BeginImagePositioning() override;
  RealTransform ApplyImagePositioning() override;
  void CancelImagePositioning() override;
  RealTransform RemoveAllMoves() override;

  // Drops the rendered page so that the next read renders it again.
  void ForgetDisplayedPage() { shownValid_ = false; }

 private:
  void RenderDisplayedPage();
  // The work area's queued commands run now (the cutout actions are posted to them).
  void RunPostedCommands();

  ProjectWorkArea* area_;
  TVarnekDoc* document_;
  ToolPalette* palette_ = nullptr;
  TPositioningTool* positioning_ = nullptr;
  CutoutEditor editor_;
  // The page as the work area displays it, view pixels; 0 outside the page.
  std::vector<uint32_t> shown_;
  int32_t shownWidth_ = 0, shownHeight_ = 0;
  CPoint shownOrigin_;
  float shownZoom_ = 0;
  bool shownValid_ = false;
  std::unique_ptr<BandImageSource> bandImage_;
  // Last: it stops the notices before the rest goes.
  CutoutListener listener_;
};
