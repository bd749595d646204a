/*
 * Fits a run of samples with as few cubic curves as a greedy search finds, each within a
 * tolerance. The constructor stores the samples twice in a row together with unit tangents, so
 * that in a closed outline a curve can run past the last sample into the second copy. Fit grows
 * each span by doubling and then narrows it by halving, asking TryFit about each candidate. TryFit
 * flattens the curve built by InitialCurve and compares it with the samples in both directions.
 */
#include "graphics/geometry/CurveFitter.h"

#include <algorithm>
#include <cmath>

namespace {
CPoint Unit(CPoint w) {
  const double len = std::sqrt(double(w.x) * w.x + double(w.y) * w.y);
  if (len == 0) return CPoint(0, 0);
  CPoint u(w.x / len, w.y / len);
  // When one component rounds to exactly 1, the tiny other one is cleared: (10000, 1) becomes (1,
  // 0), so nearly level tangents are exactly level.
  if (u.x == 1.0f || u.x == -1.0f) u.y = 0;
  if (u.y == 1.0f || u.y == -1.0f) u.x = 0;
  return u;
}
float Dot(CPoint a, CPoint b) { return a.x * b.x + a.y * b.y; }
float Cross(CPoint a, CPoint b) { return a.x * b.y - a.y * b.x; }
float Len(CPoint a) { return std::sqrt(Dot(a, a)); }
CPoint Mid(CPoint a, CPoint b) { return CPoint((a.x + b.x) / 2, (a.y + b.y) / 2); }

// Halves the curve until it is flat or ten levels deep, which allows at most 1024 pieces. Each
// flat piece stores only its start point, in order along the curve; the caller adds the final end
// point.
void Recurse(CPoint P0, CPoint P1, CPoint P2, CPoint P3, float t0, float t1, float tol2, int depth,
             std::vector<CPoint>& pts, std::vector<float>& params) {
  const CPoint legA = P1 - P0, legB = P2 - P3;
  // Handles that leave on the same side are measured against the chord; for an S shape the line
  // from P0 to P2 is used instead.
  const CPoint D = Dot(legA, legB) >= 0 ? P3 - P0 : P2 - P0;
  // A measuring line of almost no length counts as flat, which also keeps d2 from being a zero
  // divisor below.
  bool flat = std::fabs(D.x) <= 0.00001f && std::fabs(D.y) <= 0.00001f;
  if (!flat) {
    const float d2 = Dot(D, D);
    const float c1 = Cross(legA, D), c2 = Cross(D, legB);
    flat = tol2 >= c1 * c1 / d2 && tol2 >= c2 * c2 / d2;
  }
  if (flat || depth == 10) {
    pts.push_back(P0);
    params.push_back(t0);
    return;
  }
  const CPoint m01 = Mid(P0, P1), m12 = Mid(P1, P2), m23 = Mid(P2, P3);
  const CPoint m012 = Mid(m01, m12), m123 = Mid(m12, m23);
  const CPoint m((m01.x + 2 * m12.x + m23.x) / 4, (m01.y + 2 * m12.y + m23.y) / 4);
  const float tm = (t0 + t1) / 2;
  Recurse(P0, m01, m012, m, t0, tm, tol2, depth + 1, pts, params);
  Recurse(m, m123, m23, P3, tm, t1, tol2, depth + 1, pts, params);
}

float PointToSegment(CPoint q, CPoint a, CPoint b) {
  const CPoint ab = b - a;
  const float l2 = Dot(ab, ab);
  // A segment of no length is treated as its point a.
  float t = l2 > 0 ? Dot(q - a, ab) / l2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  return Len(q - CPoint(a.x + t * ab.x, a.y + t * ab.y));
}
}  // namespace

CRect CubicQuad::GetBounds() const {
  const float l = std::min({P0.x, P1.x, P2.x, P3.x}), r = std::max({P0.x, P1.x, P2.x, P3.x});
  const float t = std::min({P0.y, P1.y, P2.y, P3.y}), b = std::max({P0.y, P1.y, P2.y, P3.y});
  return CRect(l, t, r, b);
}

// The working vectors are static and shared by all calls, so calls must not run at the same time;
// the caller receives a copy.
std::vector<CPoint> FlattenCubicFloat(const CubicQuad& c, float tol, std::vector<float>* parameters) {
  // Reused between calls, as the fitter asks for many flattenings.
  static std::vector<CPoint> pts;
  static std::vector<float> params;
  pts.clear();
  params.clear();
  const CPoint a = c.P0 - c.P1, b = c.P3 - c.P2;
  // Handles that sit on their end points make a straight line, so the two ends are enough.
  if (std::fabs(a.x) < 0.0001f && std::fabs(a.y) < 0.0001f && std::fabs(b.x) < 0.0001f && std::fabs(b.y) < 0.0001f) {
    pts.push_back(c.P0);
    params.push_back(0);
  } else {
    Recurse(c.P0, c.P1, c.P2, c.P3, 0, 1, tol * tol, 0, pts, params);
  }
  pts.push_back(c.P3);
  params.push_back(1);
  if (parameters) *parameters = params;
  return pts;
}

// Measures one way only: how far the points of b stray from the line a. TryFit calls it both ways,
// since a detour in a could go unnoticed by b's points.
float PolylineDeviation(const std::vector<CPoint>& a, const std::vector<CPoint>& b) {
  if (a.empty()) return 0;
  float worst = 0;
  // A single point has no segment, and the walk below would read past the end.
  if (a.size() == 1) {
    for (const CPoint& q : b) worst = std::max(worst, Len(q - a[0]));
    return worst;
  }
  // Both run the same way: each point is measured from the segment of the one before it onwards,
  // moving on while the next segment is nearer; the walk never goes back.
  size_t i = 0;
  for (const CPoint& q : b) {
    float d = PointToSegment(q, a[i], a[i + 1]);
    while (i + 2 < a.size()) {
      const float next = PointToSegment(q, a[i + 1], a[i + 2]);
      if (!(next < d)) break;
      ++i;
      d = next;
    }
    worst = std::max(worst, d);
  }
  return worst;
}

CurveFitter::CurveFitter(int32_t n, const CPoint* samples, bool closed, double cornerAngle)
    : mN(std::max(n, 0)), mLast(std::max(n, 0) - 1), mClosed(closed) {
  mPoints.assign(size_t(2 * mN), CPoint());
  mIn.assign(size_t(2 * mN), CPoint());
  mOut.assign(size_t(2 * mN), CPoint());
  if (mN == 0) return;
  for (int32_t i = 0; i < mN; ++i) mPoints[size_t(i)] = mPoints[size_t(i + mN)] = samples[i];
  const float limit = float(std::cos(cornerAngle));
  for (int32_t i = 0; i < mN; ++i) {
    CPoint in, out;
    if (i > 0)
      in = Unit(samples[i - 1] - samples[i]);
    else if (closed)
      in = Unit(samples[mLast] - samples[0]);
    if (i < mLast)
      out = Unit(samples[i + 1] - samples[i]);
    else if (closed)
      out = Unit(samples[0] - samples[mLast]);
    // The tangents point away from the sample, so a straight run gives -1 and a right angle 0.
    // With a limit of 120 degrees (-0.5) the straight run is smoothed to one shared direction, and
    // the right angle keeps its two tangents.
    if (Dot(in, out) <= limit) {
      in = Unit(CPoint((in.x - out.x) / 2, (in.y - out.y) / 2));
      out = CPoint(-in.x, -in.y);
    }
    mIn[size_t(i)] = mIn[size_t(i + mN)] = in;
    mOut[size_t(i)] = mOut[size_t(i + mN)] = out;
  }
}

CubicQuad CurveFitter::InitialCurve(int32_t i, int32_t j) const {
  const CPoint P0 = mPoints[size_t(i)], P3 = mPoints[size_t(j)];
  // Handles are a third of the chord long, so a chord of 30 gives 10. A zero tangent leaves the
  // handle on its end point.
  const float k = Len(P3 - P0) / 3;
  const CPoint o = mOut[size_t(i)], in = mIn[size_t(j)];
  return CubicQuad(P0, CPoint(P0.x + k * o.x, P0.y + k * o.y), CPoint(P3.x + k * in.x, P3.y + k * in.y), P3);
}

CubicQuad CurveFitter::TryFit(int32_t i, int32_t j, float tol, bool* ok) const {
  const CubicQuad curve = InitialCurve(i, j);
  // The tolerance is shared out: with 2, flattening may err by 1 and the samples may lie 1 from
  // the flattened line, which together stay within 2.
  const std::vector<CPoint> f = FlattenCubicFloat(curve, tol / 2);
  const std::vector<CPoint> samples(mPoints.begin() + i, mPoints.begin() + j + 1);
  const float e = std::max(PolylineDeviation(samples, f), PolylineDeviation(f, samples));
  *ok = e <= tol / 2;
  return curve;
}

bool CurveFitter::IsTiny(const CubicQuad& c, float size) {
  const CRect b = c.GetBounds();
  return b.right - b.left < size && b.bottom - b.top < size;
}

std::vector<CubicQuad> CurveFitter::Fit(float tol) const {
  std::vector<CubicQuad> out;
  if (mN < 2) return out;
  const int32_t top = 2 * mN - 1;  // the last index of the doubled samples
  int32_t maxEnd = mClosed ? 2 * mLast + 1 : mLast;
  int32_t g = 0;
  // A closed outline goes on from its last sample back across sample 0.
  const int32_t stop = mClosed ? mN : mLast;
  while (g < stop) {
    bool ok;
    // A span of two neighbouring samples is accepted without a test, so each round advances by at
    // least one sample.
    int32_t good = g + 1;
    int32_t end = std::min(2 * good - g, maxEnd);
    CubicQuad curve = TryFit(g, end, tol, &ok);
    // Spans double while they fit: 2, 4, 8 samples ahead of g.
    while (ok && end < maxEnd) {
      good = end;
      end = std::min(2 * end - g, maxEnd);
      curve = TryFit(g, end, tol, &ok);
    }
    bool lastOk = ok;
    if (!ok) {
      // good is accepted and end has failed. If 4 passed and 8 failed, 6 is tried next, then 5 or
      // 7.
      while (end - good > 1) {
        const int32_t mid = (end + good) / 2;
        curve = TryFit(g, mid, tol, &lastOk);
        if (lastOk)
          good = mid;
        else
          end = mid;
      }
      end = good;
    }
    // The last curve may run over the start as far as the first curve's end, seen in the second
    // copy: with 100 samples and a first curve ending at 12, the limit is 112.
    if (mClosed && g == 0) maxEnd = std::min(mN + end, top);
    if (end > mLast) {
      if (end >= maxEnd) {
        end = maxEnd;
        curve = TryFit(g, maxEnd, tol, &ok);
        if (out.empty())
          out.push_back(curve);
        else
          out[0] = curve;  // the seam curve covers the start
        break;
      }
      // Falling short of the first curve's end, the span is cut at sample 0's second copy, so the
      // ring closes exactly where it began.
      end = mN;
      out.push_back(TryFit(g, mN, tol, &ok));
    } else {
      // After a failed last trial, curve still belongs to the rejected longer span and has to be
      // built again for the accepted one.
      if (!lastOk) curve = TryFit(g, end, tol, &ok);
      out.push_back(curve);
    }
    g = end;
  }
  // Specks smaller than the tolerance at either end are dropped, provided that one curve remains.
  if (out.size() > 1 && IsTiny(out.front(), tol)) out.erase(out.begin());
  if (out.size() > 1 && IsTiny(out.back(), tol)) out.pop_back();
  return out;
}
