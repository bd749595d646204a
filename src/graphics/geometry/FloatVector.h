#pragma once
// A single-precision vector or point (x, y), as the class library's point lays it out, with the
// polar operations the outline tools walk with: angles in degrees from +x towards +y (clockwise
// on the screen), pi taken as 3.1415926535.

#include "power/CGeometry.h"

struct FloatVector {
    float x = 0;
    float y = 0;

    FloatVector() = default;
    FloatVector(float px, float py) : x(px), y(py) {}
    explicit FloatVector(const CPoint& p) : x(p.x), y(p.y) {}

    void SetPair(float px, float py)
    {
        x = px;
        y = py;
    }
    // Degrees in [0, 360); vectors within 0.001 of an axis lie on it.
    double Angle() const;
    void Add(float dx, float dy)
    {
        x += dx;
        y += dy;
    }
    void AddVector(const FloatVector& v) { Add(v.x, v.y); }
    void Rotate(double degrees);
    static FloatVector FromPolar(double length, double degrees);
    double Distance(const FloatVector& other) const;
    CPoint ToCPoint() const { return CPoint(x, y); }
};
