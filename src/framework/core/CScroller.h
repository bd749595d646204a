#pragma once
// A view whose subviews lie on a virtual area larger than the view, moved with scroll bars, keys
// or calls; scrolling moves the pixels on screen and draws only what is exposed.

#include <vector>

#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"

class CScroller;

// The scroll bar a scroller makes for itself; its actions scroll the scroller.
class ScrollerBar : public NScrollBar {
public:
    ScrollerBar(CScroller* scroller, const CRect& frame, short orientation, long flags);
    // (type, control, action, position): the scroller scrolls.
    void DoControl(long type, long control, long action, long position) override;
    // Places the native control over the visible part of the frame and sets its range in pixels.
    void SetFrame(const CRect& r) override;

private:
    CScroller* scroller_;
};

// A window's own scroll bar whose actions go to the scroller that took it.
class WindowScrollBar : public NWinScrollBar {
public:
    WindowScrollBar(CSubview* window, short orientation) : NWinScrollBar(window, orientation) {}
    // The window deletes its bars before its views: the scroller that took the bar lets go of it.
    ~WindowScrollBar() override;
    void SetOwner(CScroller* owner) { owner_ = owner; }
    CScroller* GetOwner() const { return owner_; }
    void DoControl(long type, long control, long action, long position) override;

private:
    CScroller* owner_ = nullptr;
};

class CWindow;

class CScroller : public CVirtualFrame {
    PWR_DECLARE_CLASS()
public:
    CScroller(CSubview* enclosure, const CRect& frame, float virtualWidth, float virtualHeight);
    // Fills the window and uses the window's own scroll bars.
    CScroller(CWindow* window, float virtualWidth, float virtualHeight);
    // A copy has no bars of its own.
    CScroller(const CScroller& other);
    CScroller& operator=(const CScroller& other);
    ~CScroller() override;

    void Show() override;
    void Hide() override;
    void Disable() override;
    void Enable() override;
    void Draw(const CRect& clip) override;
    void DoDraw(const CRect& clip) override;
    void DoKey(const KeyEvent& key) override;
    void SetFrame(const CRect& r) override;
    void DoHScroll(int action, long position) override;
    void DoVScroll(int action, long position) override;
    CRect GetVisibleFrame() const override;
    CPoint GetSubviewOrigin() const override;
    void MoveOrigin(const CPoint& delta) override;
    void AddSubview(CView* view) override;
    void SetEnclosure(CSubview* enclosure) override;
    void SetEnvironment(const CEnvironment& env, short inherited) override;
    void PrintContents(const CRect& clip) override;
    CPoint ScrollBy(float dx, float dy) override;
    // ScrollTo then UpdateScrollBars.
    void SetScrollOrigin(const CPoint& origin) override;
    // Scrolls so that the scroll origin (0 or negative on each axis) becomes the given one.
    void ScrollTo(const CPoint& newOrigin) override;
    void UpdateScrollBars() override;

    void SetHScrollSteps(float line, float page);
    void SetVScrollSteps(float line, float page);
    float GetHLineStep() const;
    float GetVLineStep() const;
    float GetHPageStep() const;
    float GetVPageStep() const;
    void SetThumbTracking(short on) { thumbTracking_ = on; }
    short IsThumbTracking() const { return thumbTracking_; }
    CRect ComputeVisibleArea(const CSubview* enclosure, const CRect& frame, bool hBar, bool vBar) const;
    CRect GetVisibleArea() const override;
    short SetScrollBars(bool horizontal, bool vertical, short thumbTracking, float line, float page, short visible,
                        long glue);
    NScrollBar* GetHBar() const { return hBar_; }
    NScrollBar* GetVBar() const { return vBar_; }
    short HasWindowBars() const { return windowBars_; }
    // Whether a bar is being made or re-attached (it is not scrolled content then).
    bool IsMakingBar() const { return creating_; }

    // A window bar that goes away is no longer used.
    void ForgetWindowBar(const NScrollBar* bar);

    // A view that draws outside update events while the scroller is the update target is redrawn after the scroll.
    static bool DeferRedraw(CView* view);

private:
    void DropBars();
    void ForOwnBars(void (CView::*op)());
    float BarWidth() const;
    float BarHeight() const;
    void PlaceBars();
    NScrollBar* hBar_ = nullptr;
    NScrollBar* vBar_ = nullptr;
    bool creating_ = false;
    short windowBars_ = 0;  // a bar is being made: it is not scrolled content
    short thumbTracking_ = 0;
    CPoint* pixelOrigin_ = nullptr;
    static std::vector<CView*> deferred_;
};
