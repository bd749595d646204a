#pragma once
// The work area's own modes: pan (3), where a drag moves the page with the pointer, and zoom in
// (1) and out (2), where a click zooms by 2 about the pointer and a drag zooms to a band of the
// work area's proportions. Control at the press swaps the zoom's direction.

#include <memory>

#include "engine/geometry/Geometry.h"
#include "graphics/views/DragTracker.h"
#include "tools/edit/ToolInterface.h"

class TPanModeHandler;
class TZoomModeHandler;

class PanDragTracker : public DragTracker {
public:
    PanDragTracker(TPanModeHandler* owner, XWorkArea* area);
    bool AdjustCursor(CURSOR& cursor, const CPoint& windowPoint, short button, short shift, short control) override;
    void OnBegin() override;
    void OnTrack() override;
    void OnDragEnd() override;
    void OnClick() override;

private:
    TPanModeHandler* owner_;
    XWorkArea* area_;
    bool begun_ = false;
};

class TPanModeHandler : public NullToolHandler {
public:
    static constexpr short kOpenHand = 15000;
    static constexpr short kClosedHand = 15001;
    static constexpr long kTip = 19074;

    explicit TPanModeHandler(XWorkArea* area);
    // A drag still running ends with its handler.
    ~TPanModeHandler() override;

    void MouseDown(CPoint& where, short button, short shift, short control) override;
    short CursorAt(CPoint&, short, short, short) override { return kOpenHand; }
    long StatusTipAt(CPoint&, short, short, short) override { return kTip; }
    void EndDrag();
    PanDragTracker* GetTracker() const { return tracker_.get(); }

private:
    std::unique_ptr<PanDragTracker> tracker_;
    // A tracker that ended inside its own event; deleted at the next press or with the handler.
    std::unique_ptr<PanDragTracker> finished_;
};

class ZoomDragTracker : public DragTracker {
public:
    ZoomDragTracker(TZoomModeHandler* owner, XWorkArea* area);
    void OnBegin() override;
    void OnTrack() override;
    void OnUntrack() override;
    void OnDragEnd() override;
    void OnClick() override;
    void Constrain(CPoint& point, short shift, short control) override;
    bool IsDrag(const CPoint&) const override { return true; }
    // Draws the band again (after the work area repainted).
    void DrawBand();
    const RealRect& ViewBand() const { return viewBand_; }

private:
    RealRect viewBand_;
    RealRect docBand_;
    TZoomModeHandler* owner_;
    XWorkArea* area_;
    short pressControl_ = 0;
    bool drawn_ = false;
};

class TZoomModeHandler : public NullToolHandler {
public:
    static constexpr short kZoomInCursor = 15002;
    static constexpr short kZoomOutCursor = 15003;
    static constexpr long kZoomInTip = 19082;
    static constexpr long kZoomOutTip = 19084;

    TZoomModeHandler(XWorkArea* area, bool zoomIn);
    ~TZoomModeHandler() override;

    void MouseDown(CPoint& where, short button, short shift, short control) override;
    short CursorAt(CPoint&, short, short, short control) override;
    long StatusTipAt(CPoint&, short, short, short control) override;
    void RedrawFeedback() override;

    // Zooms for a finished band (view coordinates) or, when it is under 3 units, for a click at
    // its top-left corner.
    virtual void ZoomToRect(const CRect& viewRect, short control);
    virtual void EndDrag();

    bool ZoomsIn(short control) const { return (zoomIn_ != 0) != (control != 0); }
    short dragging = 0;
    ZoomDragTracker* GetTracker() const { return tracker_.get(); }

private:
    std::unique_ptr<ZoomDragTracker> tracker_;
    std::unique_ptr<ZoomDragTracker> finished_;
    short zoomIn_;
};

// Installs the makers of the work area's mode handlers.
void InstallModeHandlers();
