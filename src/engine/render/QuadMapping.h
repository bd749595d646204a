#pragma once
// Bilinear mapping between an axis-aligned rectangle and a quadrilateral, either way. Corner 0
// lies at parameters (0, 0), corner 2 at (1, 0), corner 1 at (0, 1), corner 3 at (1, 1).
#include <cstdint>

struct QuadPoint {
  float x = 0;
  float y = 0;
};

class QuadMapping {
 public:
  QuadMapping() = default;
  void Setup(const QuadPoint p[4], const QuadPoint q[4]);
  // Map goes from the rectangle spanned by Q0, Q2, Q1 to the quadrilateral P.
  void SetupForward(const QuadPoint p[4], const QuadPoint q[4]);
  // Map goes from the quadrilateral Q to the rectangle spanned by P0, P2, P1.
  void SetupInverse(const QuadPoint p[4], const QuadPoint q[4]);
  QuadPoint Map(const QuadPoint& point) const;
  // The parameters (u, v) of a point in Q, each clamped to -1..2.
  void InverseBilinear(const QuadPoint& point, double& u, double& v) const;

  uint8_t inverseMode = 0;
  uint8_t forwardMode = 0;
  QuadPoint P[4];
  double Q[4][2] = {};
  double d02[2] = {}, d01[2] = {}, d23[2] = {}, d13[2] = {}, e1[2] = {}, e2[2] = {};
  double det1 = 0, det2 = 0;
  uint8_t degenerate1 = 0, degenerate2 = 0;
  uint8_t coincident[4] = {0, 0, 0, 0};
  uint8_t parallelA = 0, parallelB = 0;
  float width = 0, height = 0;
};
