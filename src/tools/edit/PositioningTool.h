#pragma once
// The one object per project work area through which the object tools reach the selection: which
// handle or object lies under a view point, selecting by point or rectangle, the handles in the
// current tool's handle mode, the outline of a drag, and view-space transforms turned into
// undoable placement steps. It also runs the image positioning mode, in which the photo inside a
// cutout is moved without undo steps until Apply makes them one.

#include <functional>
#include <memory>

#include "engine/geometry/Geometry.h"
#include "graphics/workarea/ToolHandler.h"
#include "power/CGeometry.h"
#include "tools/edit/DocumentObserver.h"

class ObjectAttributeBar;
class PageTileCache;
class ToolPalette;
class XWorkArea;

class TPositioningTool : public WorkAreaCompanion {
public:
    // Panel commands of the control bar.
    static constexpr long kBeginImagePositioning = 3501;
    static constexpr long kApply = 3503;
    static constexpr long kRemoveAll = 3509;
    static constexpr long kCancel = 3516;

    TPositioningTool(XWorkArea* area, TVarnekDoc* document, ObjectAttributeBar* bar);
    ~TPositioningTool() override;

    // Geometry; points are view points.
    int HandleAt(const CPoint& point) const;
    RealPoint HandlePoint(int number) const;
    bool HitObject(const CPoint& point) const;
    bool HitUnselectedObject(const CPoint& point) const;
    bool HitSelectedObject(const CPoint& point) const;
    void SelectAt(const CPoint& point, bool extend);
    void SelectInRect(const RealRect& viewRect, bool extend);
    int SelectionCount() const;
    bool HasSelection() const { return SelectionCount() > 0; }
    bool HasSingleSelection() const { return SelectionCount() == 1; }
    bool SingleSelectionIsPhoto() const;
    // The single selected object's own rectangle and its placement (page coordinates).
    bool SelectionFrame(RealRect* rect, RealTransform* placement) const;

    // Drawing.
    void DrawHandles();
    void RefreshHandles();
    void DrawOutline(const RealTransform& viewTransform);
    void EraseOutline(const RealTransform& viewTransform) { DrawOutline(viewTransform); }

    // Changes.
    void CommitTransform(const RealTransform& viewTransform, long nameId);
    void SetMode(int mode, bool refresh);
    int GetMode() const { return mode_; }
    // Flips (0, 1), turns (2 to 4) and one-pixel nudges (5 up, 6 down, 7 left, 8 right).
    void ApplyMode(int mode);

    // The image positioning mode.
    void BeginImagePositioning();
    void BeginCutoutImagePositioning();
    void ApplyImagePositioning();
    void CancelImagePositioning();
    void RemoveAllMoves();
    bool InImagePositioning() const { return imagePositioning_ || cutoutDriven_; }
    bool IsCutoutDriven() const { return cutoutDriven_; }
    const RealTransform& AccumulatedMoves() const { return moves_; }
    // Routes 3501 always and 3503, 3509, 3516 during the mode; false when the command is not its.
    bool RoutePanelCommand(long command);
    // The cutout editor takes the panel commands while its cutout mode is on.
    bool RouteCommand(long command) override
    {
        return (cutoutEditor_ && cutoutEditor_->RouteCommand(command)) || RoutePanelCommand(command);
    }
    // The image positioning mode or the cutout editor's mode keeps the work area busy.
    bool IsBusy() const override { return InImagePositioning() || (cutoutEditor_ && cutoutEditor_->IsBusy()); }
    void DrawOverPage() override
    {
        DrawHandles();
        if (cutoutEditor_)
            cutoutEditor_->DrawOverPage();
    }
    void UpdateBar();

    void SetPanelOwner(int owner) { panelOwner_ = owner; }
    int GetPanelOwner() const { return panelOwner_; }
    XWorkArea* GetWorkArea() const { return area_; }
    TVarnekDoc* GetDocument() const { return document_; }
    ObjectAttributeBar* GetAttributeBar() const { return bar_; }
    ToolPalette* GetPalette() const { return palette_; }
    void SetPalette(ToolPalette* palette) { palette_ = palette; }
    // The cutout editor kept with the work area (its owner fills it in).
    void SetCutoutEditor(std::unique_ptr<WorkAreaCompanion> editor) { cutoutEditor_ = std::move(editor); }
    WorkAreaCompanion* GetCutoutEditor() const { return cutoutEditor_.get(); }

    // Page transform of a view transform: view to page after it, page to view before it.
    RealTransform ToDocument(const RealTransform& viewTransform) const;

private:
    class Observer : public DocumentObserver {
    public:
        Observer(TVarnekDoc* document, TPositioningTool* owner) : DocumentObserver(document), owner_(owner) {}
        void Notify(long code, void* data) override;

    private:
        TPositioningTool* owner_;
    };

    RealRect HandlesArea() const;
    void InvalidateViewRect(const RealRect& r) const;
    RealPoint ToDoc(const CPoint& p) const;
    void EndMode(bool restore);
    // The positioning flag of the work area's page tiles (their render mode).
    void SetPositioningFlag(int16_t flag);
    PageTileCache* PageTiles() const;
    // Before and after a change of the selection: its area of the page is drawn again, in the
    // image positioning mode also the images' own rectangles.
    void RedrawSelectionArea() const;

    XWorkArea* area_;
    TVarnekDoc* document_;
    ObjectAttributeBar* bar_;
    ToolPalette* palette_ = nullptr;
    Observer observer_;
    int mode_ = 0;
    bool cutoutDriven_ = false;
    bool imagePositioning_ = false;
    int panelOwner_ = 0;
    RealRect handlesArea_;
    RealTransform moves_;
    std::unique_ptr<WorkAreaCompanion> cutoutEditor_;
};
