#pragma once
// Bevelled frames and ledges: connected lines in four colours along a view's frame.

#include <vector>

#include "framework/core/CView.h"
#include "xvt/xvt_defs.h"

// Draws a frame of connected lines in four colours, from the view's frame in window pixels.
class BevelPainter {
public:
    BevelPainter(CView* view, COLOR c1, COLOR c2, COLOR c3, COLOR c4) : view_(view), colors_{c1, c2, c3, c4} {}
    virtual ~BevelPainter() = default;
    void Paint();
    // Around a part of the view (window coordinates).
    void Paint(const CRect& frame);

protected:
    struct Line {
        int colour;  // 0..3 for c1..c4
        std::vector<PNT> points;
    };
    virtual std::vector<Line> Lines(int top, int left, int bottom, int right) const = 0;

private:
    CView* view_;
    COLOR colors_[4];
};

class BevelFramePainter : public BevelPainter {
public:
    using BevelPainter::BevelPainter;

protected:
    std::vector<Line> Lines(int t, int l, int b, int r) const override;
};

class BevelBottomPainter : public BevelPainter {
public:
    using BevelPainter::BevelPainter;

protected:
    std::vector<Line> Lines(int t, int l, int b, int r) const override;
};

class BevelTabPainter : public BevelPainter {
public:
    using BevelPainter::BevelPainter;

protected:
    std::vector<Line> Lines(int t, int l, int b, int r) const override;
};
