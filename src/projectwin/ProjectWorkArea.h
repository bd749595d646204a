#pragma once
// The project window's work area (view 1058): shows the project's page at a zoom kept within
// limits, fits the page to the view, and keeps part of the page in sight when scrolled. The page
// is drawn from a tiled cache that renders only what changed and draws the canvas guides.

#include <memory>

#include "graphics/workarea/XWorkArea.h"
#include "projectwin/TVarnekDoc.h"

class PageTileCache;
class ProjectPageTiles;

class ProjectWorkArea : public XWorkArea, public ProjectObserver {
public:
    static constexpr long kViewId = 1058;
    // The largest scale: 100000 % (the float nearest 100000 x 72 / 25.4).
    static constexpr float kMaxScale = 283464.5625f;
    // The page cache's tiles, in pixels.
    static constexpr uint16_t kTileSize = 128;

    ProjectWorkArea(CSubview* enclosure, const CRect& frame);
    ~ProjectWorkArea() override;

    // Shows the document, fitted; the sizes are kept for the editing companions.
    void SetDocument(TVarnekDoc* document, int width, int height);
    TVarnekDoc* GetDocument() const { return document_; }

    // Keeps the page point under the view's centre while the scale changes; out-of-range scales
    // are clamped with a beep; with redraw the window's status text follows.
    virtual void SetZoom(const CPoint& pagePoint, float scale, short redraw);
    void ZoomAboutCentre(float scale);
    void ZoomToFit() override;
    // The smallest scale: the page's shorter side covers 8 pixels.
    float MinScale() const;
    // True while a mode of the tools runs (image positioning, cutout editing): the window then
    // takes no menu command and does not close.
    bool IsBusy() const;
    // The control bar's panel commands: to the tools' companion (which takes 3501 always, and
    // 3503, 3509, 3516 while its mode runs), else to the current tool.
    void RoutePanelCommand(long command, CObjectRWC* data);
    void DoCommand(long command, CObjectRWC* data) override { RoutePanelCommand(command, data); }
    // View to device pixels (the frame's origin taken to whole pixels), and back; rebuilt with
    // each frame change.
    const RealTransform& GetDeviceTransform() const { return device_; }
    const RealTransform& GetInverseDeviceTransform() const { return inverseDevice_; }
    void SetFrame(const CRect& r) override;
    void Activate() override;
    void Deactivate() override;

    void DoDraw(const CRect& clip) override;
    void ScrollTo(const CPoint& target, short redraw) override;
    // Draws the part of a window rectangle that the view shows from the page cache.
    void DrawPage(const CRect& windowRect);
    // The page's tiled cache; null without a document.
    PageTileCache* GetPageTiles() const { return tiles_.get(); }
    // Renders and draws the tiles waiting for the idle loop now (a long step that keeps the
    // window live calls it between its events); the number rendered.
    size_t RenderWaitingTiles();
    // Renders the waiting tiles and lets the window show them, before a long step takes the main
    // thread; a window that does not reach the screen is not waited on longer than two seconds.
    void DrawWaitingPage();
    // Whether the page has been drawn into the window since the area was made (or since a
    // redraw was awaited).
    bool PageDrawn() const { return pageDrawn_; }
    // The next DrawWaitingPage waits for the page to be drawn again (its picture changed).
    void AwaitRedraw() { pageDrawn_ = false; }

    // While no tool is chosen the pointer selects: a click picks the object under it, a drag
    // draws a marquee; with shift both add to or take from the selection.
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void MouseMove(CPoint p, short button, short shift, short control) override;
    void MouseUp(CPoint p, short button, short shift, short control) override;
    // The document's changes: redraws, and the selection's frame follows.
    void Notify(long code, void* data) override;
    // The marquee being dragged, in view coordinates (empty when none).
    CRect GetMarquee() const { return dragging_ ? CRect::FromCorners(start_, last_) : CRect(); }

private:
    bool ToolChosen() const { return GetToolHandler() || GetModeHandler(); }
    // Invalidates a view rectangle (widened by a grip's size) in the window.
    void InvalidateView(const CRect& viewRect);
    void DrawSelectionAndMarquee(const CRect& windowRect);

    void RebuildDeviceTransform();

    TVarnekDoc* document_ = nullptr;
    // The cache goes before the document view it renders from.
    std::unique_ptr<ProjectPageTiles> source_;
    std::unique_ptr<PageTileCache> tiles_;
    RealTransform device_;
    RealTransform inverseDevice_;
    bool pageDrawn_ = false;
    bool pressed_ = false;
    bool dragging_ = false;
    CPoint start_;
    CPoint last_;
};
