/*
 * Builds five closed outlines as Bezier paths, each in small coordinates of its own, and hands
 * back the one chosen by number. In each builder MoveTo comes first, because it lays down both the
 * start point and the first segment; CurveTo and Line then continue from the end of the path. A
 * number outside 0 to 4 gives an empty reference.
 */
#include "tools/edit/ShapeOutlines.h"

#include <cmath>

#include "graphics/objects/BezierPath.h"

namespace {

// About 0.5523, the handle length that makes one cubic segment follow a quarter circle of radius
// 1.
const double kK = 4 * (std::sqrt(2.0) - 1) / 3;

// A straight segment from the path's end.
void Line(BezierPath* p, const RealPoint& to) { p->CurveTo(p->Tail()->end, to, to); }

BezierPath* Rectangle()
{
    auto* p = new BezierPath;
    p->MoveTo({0, 0}, {0, 0}, {1, 0}, {1, 0});
    Line(p, {1, 1});
    Line(p, {0, 1});
    Line(p, {0, 0});
    return p;
}

BezierPath* Oval()
{
    const double k = kK;
    auto* p = new BezierPath;
    p->MoveTo({1, 0}, {1 + k, 0}, {2, 1 - k}, {2, 1});
    p->CurveTo({2, 1 + k}, {1 + k, 2}, {1, 2});
    p->CurveTo({1 - k, 2}, {0, 1 + k}, {0, 1});
    p->CurveTo({0, 1 - k}, {1 - k, 0}, {1, 0});
    return p;
}

BezierPath* Heart()
{
    auto* p = new BezierPath;
    p->MoveTo({0, 4}, {0, 8}, {2, 10}, {8, 16});
    p->CurveTo({14, 10}, {16, 8}, {16, 4});
    p->CurveTo({16, 2}, {14, 0}, {12, 0});
    p->CurveTo({11, 0}, {9, 0}, {8, 3});
    p->CurveTo({7, 0}, {5, 0}, {4, 0});
    p->CurveTo({2, 0}, {0, 2}, {0, 4});
    return p;
}

RealPoint StarPoint(double degrees, double radius)
{
    // atan(1) is 45 degrees in radians, so 90 becomes about 1.5708; angle 0 gives (0, -radius) and
    // 90 gives (radius, 0).
    const float t = float(std::atan(1.0) * degrees / 45);
    return {std::sin(double(t)) * radius, -std::cos(double(t)) * radius};
}

BezierPath* Star()
{
    // At this ratio to the outer radius of 1, the edges of a regular five-pointed star line up
    // across its body.
    const double inner = 0.381966;
    auto* p = new BezierPath;
    const RealPoint first = StarPoint(0, 1), second = StarPoint(36, inner);
    p->MoveTo(first, first, second, second);
    for (int a = 0; a < 360; a += 72) {
        if (a > 0)
            Line(p, StarPoint(a + 36, inner));
        Line(p, StarPoint(a + 72, 1));
    }
    return p;
}

BezierPath* Balloon()
{
    const double k = kK, r3 = std::sqrt(3.0);
    auto* p = new BezierPath;
    p->MoveTo({1, 0}, {1 + k, 0}, {2, 1 - k}, {2, 1});
    p->CurveTo({2, 1 + k}, {1 + k, 2}, {1, 2});
    // The tail replaces the middle 30 degrees of this quarter; the 30-degree arcs on either side
    // take a third of the handle length.
    p->CurveTo({1 - k / 3, 2}, {0.5 + k * r3 / 6, 1 + r3 / 2 + k / 6}, {0.5, 1 + r3 / 2});
    Line(p, {0, 2});
    Line(p, {1 - r3 / 2, 1.5});
    p->CurveTo({1 - r3 / 2 - k / 6, 1.5 - k * r3 / 6}, {0, 1 + k / 3}, {0, 1});
    p->CurveTo({0, 1 - k}, {1 - k, 0}, {1, 0});
    return p;
}

}  // namespace

ShapeRef MakeShapeOutline(int shape)
{
    BezierPath* p = nullptr;
    switch (shape) {
    case 0:
        p = Rectangle();
        break;
    case 1:
        p = Oval();
        break;
    case 2:
        p = Heart();
        break;
    case 3:
        p = Star();
        break;
    case 4:
        p = Balloon();
        break;
    default:
        return ShapeRef();
    }
    p->SetFlag(1);
    return ShapeRef(p);
}
