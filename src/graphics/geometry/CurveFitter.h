#pragma once
// Fits a traced polyline with a short run of cubic Bezier curves within a tolerance: tangents per
// sample (corners kept where the outline turns sharply), spans grown by doubling and bisection,
// each candidate checked by flattening it and measuring the distance both ways.
#include <cstdint>
#include <vector>

#include "power/CGeometry.h"

struct CubicQuad {
  CPoint P0, P1, P2, P3;
  CubicQuad() = default;
  CubicQuad(CPoint a, CPoint b, CPoint c, CPoint d) : P0(a), P1(b), P2(c), P3(d) {}
  // The box of the four points: left, top, right, bottom.
  CRect GetBounds() const;
};

// The curve flattened within tol: its points (and their curve parameters when asked for).
std::vector<CPoint> FlattenCubicFloat(const CubicQuad& curve, float tol, std::vector<float>* parameters = nullptr);
// The largest distance from a point of b to the polyline a.
float PolylineDeviation(const std::vector<CPoint>& a, const std::vector<CPoint>& b);

class CurveFitter {
 public:
  CurveFitter(int32_t n, const CPoint* samples, bool closed, double cornerAngle);

  std::vector<CubicQuad> Fit(float tolerance) const;
  CubicQuad InitialCurve(int32_t i, int32_t j) const;
  CubicQuad TryFit(int32_t i, int32_t j, float tolerance, bool* ok) const;
  static bool IsTiny(const CubicQuad& curve, float size);

  const CPoint& In(int32_t i) const { return mIn[size_t(i)]; }
  const CPoint& Out(int32_t i) const { return mOut[size_t(i)]; }

 private:
  int32_t mN;
  int32_t mLast;
  bool mClosed;
  std::vector<CPoint> mPoints;  // the samples, then once more
  std::vector<CPoint> mIn, mOut;
};
