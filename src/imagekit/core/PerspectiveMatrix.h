#pragma once
// 2-D projective transform of eight floats (a, b, c, d, x0, y0, px, py):
// x' = (a x + c y + x0) / w, y' = (b x + d y + y0) / w, w = px x + py y + 1.
#include <cstdint>

class ChunkStream;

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

  // Eight text floats; the or-ed error flags of the writes.
  bool Write(ChunkStream& stream) const;
  // With affineOnly, px and py are not read and keep their values; the or-ed error flags.
  bool Read(ChunkStream& stream, bool affineOnly);

  float a, b, c, d, x0, y0, px, py;
};

// Four points (x before y) of a curve, in a list identified by its first segment.
struct CurveSegment {
  void Set(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);

  float points[8] = {};
  uint8_t flag = 0;
  CurveSegment* next = nullptr;
};

// Count (big-endian 32-bit), then per segment eight text floats and the flag byte. True on failure.
bool WriteCurveSegments(ChunkStream& stream, const CurveSegment* first);
// The list read for a chunk of the given version ("0002" and earlier: 40-byte records).
// A damaged list keeps the segments read completely; an empty list is null.
CurveSegment* ReadCurveSegments(ChunkStream& stream, uint32_t version);
void FreeCurveSegments(CurveSegment* first);
