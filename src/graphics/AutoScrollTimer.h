#pragma once
// Decides, at each pointer report of a drag, whether the watched view is due to scroll and by how
// much: the pointer must rest in the band along the view's edges (or beyond them), and the steps come
// faster the longer it stays there.

#include <cstdint>

#include "power/CGeometry.h"
#include "power/CObjectRWC.h"

class CView;

class AutoScrollTimer : public CObjectRWC {
public:
    explicit AutoScrollTimer(CView* view) : view_(view) {}
    ~AutoScrollTimer() override = default;

    // True with the offset to scroll by when a step is due; the point is in the source view's window.
    virtual short Check(CView* source, const CPoint& point, long, long, long, CPoint& offset);
    // Each user scrolls its own view.
    virtual void ScrollBy(const CPoint& offset) { (void)offset; }
    // Outside the inner rectangle (its edges count as inside).
    virtual short IsInScrollZone(const CPoint& point) const;
    // The visible frame less a band of a twentieth of each extent, at least 16 and at most a third.
    virtual CRect GetInnerRect() const;
    // From the point back to the inner rectangle; 0 on an axis where the point is within it.
    virtual void OffsetPointIntoFrame(CPoint& offset, const CPoint& point) const;
    virtual int32_t FirstInterval() const { return 1000; }
    virtual int32_t NextInterval(int32_t interval) const { return interval / 2; }

    CView* GetView() const { return view_; }
    bool IsActive() const { return active_ != 0; }

    // Milliseconds since the process started; tests may supply their own clock (null restores it).
    static int32_t Clock();
    static void SetClockForTests(int32_t (*clock)());

private:
    CView* view_;
    short active_ = 0;
    int32_t nextStep_ = 0;
    int32_t interval_ = 0;
};
