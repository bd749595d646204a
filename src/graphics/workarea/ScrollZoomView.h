#pragma once
// The scroll-and-zoom layer of the work area: the page shown at a zoom factor, scrolled in whole
// units and panned with the pointer, the drawing port in page coordinates and the zoom feedback.
//
// Coordinates: page (what is shown), view (the view's own units: origin + zoom x page) and window
// (view + the view's position in its window).

#include <cstdint>

#include "framework/core/CSubview.h"
#include "graphics/render/OffscreenTile.h"
#include "power/CGeometry.h"

class WorkAreaPort;

// Not registered with the class library by itself: it answers CSubview's class descriptor.
class ScrollZoomView : public CSubview, public OffscreenView {
public:
    ScrollZoomView(CSubview* enclosure, const CRect& frame);
    ~ScrollZoomView() override;
    ScrollZoomView(const ScrollZoomView&) = delete;
    ScrollZoomView& operator=(const ScrollZoomView&) = delete;

    // The view position of page point (0, 0). (CView::GetOrigin is the view's place in its window.)
    CPoint GetPageOrigin() const { return origin_; }
    float GetZoom() const { return zoom_; }
    // The port through which tools and page objects draw in page coordinates; null without one.
    WorkAreaPort* GetFeedbackDrawer() const { return port_; }

    CPoint DocToViewPoint(const CPoint& p) const;
    CPoint ViewToDocPoint(const CPoint& p) const;
    CRect DocToViewRect(const CRect& r) const;
    CRect ViewToDocRect(const CRect& r) const;
    // The part of the page that the view shows.
    CRect GetVisibleDocRect() const { return ViewToDocRect(GetSizeRect()); }

    void SetFrame(const CRect& r) override;
    void MoveOrigin(const CPoint& delta) override;
    void DoDraw(const CRect& clip) override;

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

protected:
    // One axis of a limited pan: displacement d from start position q is cut so that q + d stays
    // at most `highest` when moving forward and at least `lowest` when moving back (never reversed).
    static float LimitPanAxis(float d, float q, float highest, float lowest);
    const CPoint& PanStart() const { return panStart_; }
    const CPoint& PanStartOrigin() const { return panStartOrigin_; }

private:
    WorkAreaPort* port_ = nullptr;
    // While the window's pixels scroll: what the toolkit's update drew of this view meanwhile.
    bool scrolling_ = false;
    CRect drawnInScroll_;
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
};
