/*
 * Rotates single-precision vectors in double precision and hands angle, polar construction and
 * distance to shared geometry helpers.
 */
#include "graphics/geometry/FloatVector.h"

#include <cmath>

#include "engine/geometry/FloatGeometry.h"

namespace {
constexpr double kRadiansPerDegree = 3.1415926535 * 0.005555555555555556;
}

double FloatVector::Angle() const { return VectorAngle(x, y); }

void FloatVector::Rotate(double degrees)
{
    const double a = degrees * kRadiansPerDegree, c = std::cos(a), s = std::sin(a);
    // Both results are taken from the old x and y before either is stored; (1, 0) turned by 90
    // becomes about (0, 1).
    const double nx = x * c - y * s, ny = x * s + y * c;
    x = float(nx);
    y = float(ny);
}

FloatVector FloatVector::FromPolar(double length, double degrees) { return FloatVector(PolarPoint(length, degrees)); }

double FloatVector::Distance(const FloatVector& other) const
{
    return PointDistance(ToCPoint(), other.ToCPoint());
}
