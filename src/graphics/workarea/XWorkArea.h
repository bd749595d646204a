#pragma once
// The view in which a page is shown at a zoom factor, scrolled and panned, and in which the current
// tool (or a temporary zoom or pan mode) receives the pointer, keys and commands.
//
// Coordinates: page (what is shown), view (the view's own units: origin + zoom x page) and window
// (view + the view's position in its window).

#include <cstdint>

#include "XVTPatch/CSubview.h"
#include "graphics/render/OffscreenTile.h"
#include "power/CGeometry.h"

class ToolHandlerInterface;
class WorkAreaPort;
struct KeyEvent;

class XWorkArea : public CSubview, public OffscreenView {
    PWR_DECLARE_CLASS()
public:
    // User event of the pointer's cursor query.
    static constexpr long kCursorQueryEvent = 778;

    XWorkArea(CSubview* enclosure, const CRect& frame);
    ~XWorkArea() override;
    XWorkArea(const XWorkArea&) = delete;
    XWorkArea& operator=(const XWorkArea&) = delete;

    // The view position of page point (0, 0). (CView::GetOrigin is the view's place in its window.)
    CPoint GetPageOrigin() const { return origin_; }
    float GetZoom() const { return zoom_; }
    ToolHandlerInterface* GetToolHandler() const { return toolHandler_; }
    ToolHandlerInterface* GetModeHandler() const { return modeHandler_; }
    int GetModeType() const { return modeType_; }
    // The port through which tools and page objects draw in page coordinates; null without one.
    WorkAreaPort* GetFeedbackDrawer() const { return port_; }

    CPoint DocToViewPoint(const CPoint& p) const;
    CPoint ViewToDocPoint(const CPoint& p) const;
    CRect DocToViewRect(const CRect& r) const;
    CRect ViewToDocRect(const CRect& r) const;
    // The part of the page that the view shows.
    CRect GetVisibleDocRect() const { return ViewToDocRect(GetSizeRect()); }

    // Event routing.
    void DoCommand(long command, CObjectRWC* data) override;
    void DoUser(long userId, void* data) override;
    // The pointer, in view coordinates, as the class library hands it to the view under it.
    void MouseDouble(CPoint p, short button, short shift, short control) override;
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void MouseMove(CPoint p, short button, short shift, short control) override;
    void MouseUp(CPoint p, short button, short shift, short control) override;
    void DoDraw(const CRect& clip) override;
    void DoKey(const KeyEvent& key) override;
    void SetFrame(const CRect& r) override;
    void MoveOrigin(const CPoint& delta) override;

    // Scrolling, panning and zooming.
    virtual void ScrollTo(const CPoint& target, short redraw);
    virtual void BeginPan(const CPoint& pointer);
    virtual void PanTo(const CPoint& pointer);
    virtual void EndPan(const CPoint& pointer);
    virtual void SetPortClip(const CRect& r);
    virtual void ResetPortClip();
    virtual void ZoomAround(const CPoint& centre, float zoom, short redraw);
    virtual void BeginZoomFeedback(const CRect& from, const CRect& to);
    void NoteAreaDrawn(const CRect& r) override;
    void StepRedrawProgress() override;
    virtual void FinishZoomFeedback();

    // Handlers. mode: 0 tool, 1 zoom in, 2 zoom out, 3 pan. The work area owns what it is given.
    virtual void SetToolMode(int mode, ToolHandlerInterface* handler, short replace);
    virtual void DrawHandlers();
    virtual short CursorAt(CPoint p, short button, short shift, short control);
    virtual long StatusTextAt(CPoint p, short button, short shift, short control);
    virtual long HandlerQueryA(CPoint p, short button, short shift, short control);
    virtual long HandlerQueryB(CPoint p, short button, short shift, short control);

    void ScrollBy(int dx, int dy, short redraw);
    void ZoomToRect(const CRect& r);
    void ZoomOutToRect(const CRect& r);
    void ZoomByFactorAt(const CPoint& p, float factor);

    // What its tiled caches ask of the view.
    CPoint AreaOrigin() const override { return origin_; }
    float AreaZoom() const override { return zoom_; }
    CRect AreaFrame() const override { return GetFrame(); }
    CRect AreaGlobalFrame() const override { return GetGlobalFrame(); }
    WINDOW AreaWindow() const override { return GetXVTWindow(); }
    // Draws the window rectangle at once.
    void DrawWindowArea(const CRect& windowRect) override;

    // The help texts over a work area: its handlers' status text, 0 for any other view.
    static long HelpTextAt(CView* view, const CPoint& p, short button, short shift, short control);
    // Registers a view's help context (the help service installs it; without one views have none).
    using HelpRegistrar = void (*)(XWorkArea* area);
    static void SetHelpRegistrar(HelpRegistrar registrar);

protected:
    // One axis of a limited pan: displacement d from start position q is cut so that q + d stays
    // at most `highest` when moving forward and at least `lowest` when moving back (never reversed).
    static float LimitPanAxis(float d, float q, float highest, float lowest);
    const CPoint& PanStart() const { return panStart_; }
    const CPoint& PanStartOrigin() const { return panStartOrigin_; }

private:
    template <class Op>
    auto Route(Op op) -> decltype(op(static_cast<ToolHandlerInterface*>(nullptr)));

    WorkAreaPort* port_ = nullptr;
    CPoint origin_;
    float zoom_ = 1.0f;
    CPoint panStart_;
    CPoint panStartOrigin_;
    short feedbackActive_ = 0;
    CRect feedbackFrom_;
    CRect feedbackTo_;
    CRect trail_[5];
    std::uint16_t trailFirst_ = 0;
    std::uint16_t trailCount_ = 0;
    std::uint16_t feedbackStep_ = 0;
    std::int32_t feedbackDue_ = 0;

    int modeType_ = 0;
    ToolHandlerInterface* modeHandler_ = nullptr;
    ToolHandlerInterface* toolHandler_ = nullptr;
    // The tool has had Activate without a Deactivate since.
    bool toolActive_ = false;
};
