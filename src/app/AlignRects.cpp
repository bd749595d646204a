/*
 * Works out how far each rectangle must move to line up with the others or be spread evenly.
 * AlignRects sorts the rectangles by centre and runs AlignAxis once per axis, each with its own
 * mode, so the two directions are independent. The rectangles are only read; the caller gets
 * offsets. InstallAlignRects hands this to the graphics objects as their alignment function.
 */
#include "app/AlignRects.h"

#include "graphics/objects/GraphicObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double CentreX(const RealRect& r) { return (r.left + r.right) / 2; }
double CentreY(const RealRect& r) { return (r.top + r.bottom) / 2; }

// By centre, each rectangle after every earlier one with an equal or smaller centre (a stable sort).
void Order(int32_t count, const RealRect* rects, double (*centre)(const RealRect&), int32_t* out)
{
    // Computes each centre once, rather than at every comparison of the sort.
    std::vector<double> centres(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        centres[std::size_t(i)] = centre(rects[i]);
        out[i] = i;
    }
    // A centre that is not a number goes last (the order stays strict).
    std::stable_sort(out, out + count, [&](int32_t a, int32_t b) {
        const double x = centres[std::size_t(a)], y = centres[std::size_t(b)];
        return std::isnan(y) ? !std::isnan(x) : x < y;
    });
}

// One axis: low/high edge accessors, the union's edges, the centre range, the summed extents.
struct Axis {
    // Pointers to members let one routine serve both axes: low is left or top, high is right or
    // bottom.
    double RealRect::*low;
    double RealRect::*high;
    double RealPoint::*offset;
};

// Needs n of at least 2, because modes 4 and 5 divide by n - 1. Only those two use order.
void AlignAxis(int mode, int32_t n, const RealRect* rects, const int32_t* order, const Axis& a, RealPoint* offsets)
{
    double unionLow = rects[0].*a.low, unionHigh = rects[0].*a.high;
    double centreMin = (rects[0].*a.low + rects[0].*a.high) / 2, centreMax = centreMin, extents = 0;
    for (int32_t i = 0; i < n; ++i) {
        const RealRect& r = rects[i];
        unionLow = r.*a.low < unionLow ? r.*a.low : unionLow;
        unionHigh = r.*a.high > unionHigh ? r.*a.high : unionHigh;
        const double c = (r.*a.low + r.*a.high) / 2;
        centreMin = c < centreMin ? c : centreMin;
        centreMax = c > centreMax ? c : centreMax;
        extents += r.*a.high - r.*a.low;
    }
    switch (mode) {
    case 1:
        for (int32_t i = 0; i < n; ++i)
            offsets[i].*a.offset = unionLow - rects[i].*a.low;
        break;
    case 2:
        for (int32_t i = 0; i < n; ++i)
            offsets[i].*a.offset = unionHigh - rects[i].*a.high;
        break;
    case 3:
        // The target is the middle of the union, not the average of the centres.
        for (int32_t i = 0; i < n; ++i)
            offsets[i].*a.offset = (unionLow + unionHigh) / 2 - (rects[i].*a.low + rects[i].*a.high) / 2;
        break;
    case 4: {
        // Centres 10, 20 and 60 give a step of 25 and move to 10, 35 and 60; the outer two stay
        // put.
        const double step = (centreMax - centreMin) / (n - 1);
        for (int32_t k = 0; k < n; ++k) {
            const RealRect& r = rects[order[k]];
            offsets[order[k]].*a.offset = centreMin + k * step - (r.*a.low + r.*a.high) / 2;
        }
        break;
    }
    case 5: {
        // For 0-10, 12-22 and 40-50 the gap is (50 - 30) / 2 = 10, so the middle one moves by 8.
        // The gap is negative when the extents exceed the union.
        const double gap = ((unionHigh - unionLow) - extents) / (n - 1);
        double edge = unionLow;
        for (int32_t k = 0; k < n; ++k) {
            const RealRect& r = rects[order[k]];
            offsets[order[k]].*a.offset = edge - r.*a.low;
            edge += gap + (r.*a.high - r.*a.low);
        }
        break;
    }
    // Any other mode leaves the zeros that AlignRects stored.
    default: break;
    }
}

}  // namespace

void SortByCenters(int32_t count, const RealRect* rects, int32_t* byX, int32_t* byY)
{
    Order(count, rects, &CentreX, byX);
    Order(count, rects, &CentreY, byY);
}

void AlignRects(uint16_t mode, int32_t count, const RealRect* rects, RealPoint* offsets)
{
    for (int32_t i = 0; i < count; ++i)
        offsets[i] = RealPoint{0, 0};
    if (count < 2)
        return;
    std::vector<int32_t> byX(static_cast<std::size_t>(count)), byY(static_cast<std::size_t>(count));
    SortByCenters(count, rects, byX.data(), byY.data());
    // The low byte is the horizontal mode, the high byte the vertical: 0x0103 centres across and
    // aligns the tops.
    AlignAxis(mode & 0xFF, count, rects, byX.data(), Axis{&RealRect::left, &RealRect::right, &RealPoint::x}, offsets);
    AlignAxis(mode >> 8, count, rects, byY.data(), Axis{&RealRect::top, &RealRect::bottom, &RealPoint::y}, offsets);
}

void InstallAlignRects()
{
    SetAlignRectangles([](int mode, int count, const RealRect* rects, RealPoint* offsets) {
        AlignRects(uint16_t(mode), count, rects, offsets);
    });
}
