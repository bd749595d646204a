#include "engine/render/QuadMapping.h"

#include <cmath>

namespace {

constexpr double kTiny = 1e-6;

double Cross(const double a[2], const double b[2]) { return a[0] * b[1] - a[1] * b[0]; }

bool Same(const double a[2], const double b[2]) {
  return std::fabs(a[0] - b[0]) < kTiny && std::fabs(a[1] - b[1]) < kTiny;
}

// The root of a t^2 + b t + c = 0 nearest to 0..1 (a negative discriminant counts as 0).
double Root(double a, double b, double c) {
  if (std::fabs(a) < kTiny) return std::fabs(b) < kTiny ? 0.0 : -c / b;
  double disc = b * b - 4 * a * c;
  if (disc < 0) disc = 0;
  const double s = std::sqrt(disc);
  const double r1 = (-b + s) / (2 * a), r2 = (-b - s) / (2 * a);
  auto distance = [](double t) { return t < 0 ? -t : (t > 1 ? t - 1 : 0); };
  return distance(r1) <= distance(r2) ? r1 : r2;
}

double Clamp(double t) { return t < -1.0 ? -1.0 : (t > 2.0 ? 2.0 : t); }

}  // namespace

void QuadMapping::Setup(const QuadPoint p[4], const QuadPoint q[4]) {
  for (int i = 0; i < 4; ++i) {
    P[i] = p[i];
    Q[i][0] = q[i].x;
    Q[i][1] = q[i].y;
  }
  for (int k = 0; k < 2; ++k) {
    d02[k] = Q[0][k] - Q[2][k];
    d01[k] = Q[0][k] - Q[1][k];
    d23[k] = Q[2][k] - Q[3][k];
    d13[k] = Q[1][k] - Q[3][k];
    e1[k] = d02[k] - d13[k];
    e2[k] = d01[k] - d23[k];
  }
  det1 = Cross(d02, e1);
  det2 = Cross(d01, e2);
  degenerate1 = std::fabs(det1) < kTiny;
  degenerate2 = std::fabs(det2) < kTiny;
  coincident[0] = degenerate1 && Same(Q[0], Q[2]);
  coincident[1] = degenerate1 && Same(Q[1], Q[3]);
  coincident[2] = degenerate2 && Same(Q[0], Q[1]);
  coincident[3] = degenerate2 && Same(Q[2], Q[3]);
  parallelA = std::fabs(Cross(d01, d23)) < kTiny;  // Q0Q1 against Q2Q3: the v edges
  parallelB = std::fabs(Cross(d02, d13)) < kTiny;  // Q0Q2 against Q1Q3: the u edges
}

void QuadMapping::SetupForward(const QuadPoint p[4], const QuadPoint q[4]) {
  Setup(p, q);
  forwardMode = 1;
  width = q[2].x - q[0].x;
  height = q[1].y - q[0].y;
}

void QuadMapping::SetupInverse(const QuadPoint p[4], const QuadPoint q[4]) {
  Setup(p, q);
  inverseMode = 1;
  width = p[2].x - p[0].x;
  height = p[1].y - p[0].y;
}

void QuadMapping::InverseBilinear(const QuadPoint& point, double& u, double& v) const {
  // point - Q0 = u E + v F + u v G with E = Q2 - Q0, F = Q1 - Q0, G = Q0 - Q2 - Q1 + Q3.
  const double H[2] = {point.x - Q[0][0], point.y - Q[0][1]};
  const double E[2] = {-d02[0], -d02[1]}, F[2] = {-d01[0], -d01[1]};
  const double G[2] = {e1[0], e1[1]};  // Q0 - Q2 - Q1 + Q3
  // v from cross(H - vF, E + vG) = 0.
  v = Root(Cross(G, F), Cross(E, F) + Cross(H, G), Cross(H, E));
  const double den[2] = {E[0] + v * G[0], E[1] + v * G[1]};
  if (std::fabs(den[0]) >= std::fabs(den[1]) && std::fabs(den[0]) > kTiny)
    u = (H[0] - v * F[0]) / den[0];
  else if (std::fabs(den[1]) > kTiny)
    u = (H[1] - v * F[1]) / den[1];
  else  // the u edge collapsed here: solve along the other axis
    u = Root(Cross(G, E), Cross(F, E) + Cross(H, G), Cross(H, F));
  u = Clamp(u);
  v = Clamp(v);
}

QuadPoint QuadMapping::Map(const QuadPoint& point) const {
  if (inverseMode) {
    double u, v;
    InverseBilinear(point, u, v);
    return QuadPoint{float(P[0].x + width * u), float(P[0].y + height * v)};
  }
  if (forwardMode) {
    const double u = (point.x - Q[0][0]) / width, v = (point.y - Q[0][1]) / height;
    const double x = (1 - v) * ((1 - u) * P[0].x + u * P[2].x) + v * ((1 - u) * P[1].x + u * P[3].x);
    const double y = (1 - v) * ((1 - u) * P[0].y + u * P[2].y) + v * ((1 - u) * P[1].y + u * P[3].y);
    return QuadPoint{float(x), float(y)};
  }
  return point;
}
