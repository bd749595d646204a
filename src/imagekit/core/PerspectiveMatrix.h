#pragma once
// 2-D projective transform of eight floats (a, b, c, d, x0, y0, px, py):
// x' = (a x + c y + x0) / w, y' = (b x + d y + y0) / w, w = px x + py y + 1.
#include <cstdint>

struct PerspectivePoint {
  float x = 0;
  float y = 0;
};

class PerspectiveMatrix {
 public:
  PerspectiveMatrix();
  PerspectiveMatrix(float a, float b, float c, float d, float x0, float y0, float px, float py);
  PerspectiveMatrix(const PerspectiveMatrix&) = default;
  PerspectiveMatrix& operator=(const PerspectiveMatrix&) = default;

  void GetAffine(float* a, float* b, float* c, float* d, float* x0, float* y0) const;
  void GetPerspective(float* px, float* py) const;
  bool IsAffine() const;
  bool IsRotatedOrProjective() const;

  // result = m1 x m2 (m2 applied first), normalised so the bottom-right element is 1.
  static void Product(PerspectiveMatrix& result, const PerspectiveMatrix& m1,
                      const PerspectiveMatrix& m2);
  PerspectiveMatrix& operator*=(const PerspectiveMatrix& m);
  void Inverse();
  void Translate(float dx, float dy);
  void ApplyAbout(const PerspectivePoint& centre, const PerspectiveMatrix& m);
  void Rotate(float centreX, float centreY, float angle);
  void Scale(float centreX, float centreY, float sx, float sy);

  static void TransformPoint(PerspectivePoint& result, const PerspectiveMatrix& m,
                             const PerspectivePoint& point);
  // As TransformPoint, with a denominator between -1 and 0 (exclusive) replaced by 0.001.
  static void TransformPointClamped(PerspectivePoint& result, const PerspectiveMatrix& m,
                                    const PerspectivePoint& point);

  float a, b, c, d, x0, y0, px, py;
};
