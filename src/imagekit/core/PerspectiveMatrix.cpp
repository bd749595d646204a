/*
 * Does projective mapping of 2D points with eight floats, and stores such mappings and linked
 * lists of curve segments in a chunk stream. Translate, Rotate and Scale all build a small matrix
 * and multiply it in on the right through Product, so the newest step acts on a point before the
 * older ones. The point functions then divide by a w that depends on the point. The stream
 * functions that return bool give true on failure, and the segment reader takes two record
 * layouts, chosen by the caller's version number.
 */
#include "imagekit/core/PerspectiveMatrix.h"

#include <cmath>
#include <cstring>
#include <new>

#include "foundation/ChunkStream.h"

namespace {
using Ext = long double;
// An absolute tolerance, so its effect grows with the coordinates: a px of 0.00001 at x = 5000
// still adds 0.05 to w.
constexpr float kAffineLimit = 0.00001f;

bool Small(float v) { return v >= -kAffineLimit && v <= kAffineLimit; }
}  // namespace

// The identity. The fields stand for the rows (a c x0), (b d y0), (px py 1); the last 1 is not
// stored, so each operation must scale its result back to it.
PerspectiveMatrix::PerspectiveMatrix() : a(1), b(0), c(0), d(1), x0(0), y0(0), px(0), py(0) {}

PerspectiveMatrix::PerspectiveMatrix(float a_, float b_, float c_, float d_, float x0_, float y0_,
                                     float px_, float py_)
    : a(a_), b(b_), c(c_), d(d_), x0(x0_), y0(y0_), px(px_), py(py_) {}

void PerspectiveMatrix::GetAffine(float* oa, float* ob, float* oc, float* od, float* ox0,
                                  float* oy0) const {
  if (oa) *oa = a;
  if (ob) *ob = b;
  if (oc) *oc = c;
  if (od) *od = d;
  if (ox0) *ox0 = x0;
  if (oy0) *oy0 = y0;
}

void PerspectiveMatrix::GetPerspective(float* opx, float* opy) const {
  if (opx) *opx = px;
  if (opy) *opy = py;
}

bool PerspectiveMatrix::IsAffine() const { return Small(px) && Small(py); }

// Tests b and c, not the signs of a and d, so a half turn (a = d = -1, b = c = 0) gives false.
bool PerspectiveMatrix::IsRotatedOrProjective() const {
  return !(Small(b) && Small(c) && IsAffine());
}

// Sets r to m1 times m2: a point goes through m2 first, then m1. r may be the same object as m1 or
// m2, which operator*= and ApplyAbout rely on.
void PerspectiveMatrix::Product(PerspectiveMatrix& r, const PerspectiveMatrix& m1,
                                const PerspectiveMatrix& m2) {
  const Ext a1 = m1.a, b1 = m1.b, c1 = m1.c, d1 = m1.d, x01 = m1.x0, y01 = m1.y0, px1 = m1.px,
            py1 = m1.py;
  const Ext a2 = m2.a, b2 = m2.b, c2 = m2.c, d2 = m2.d, x02 = m2.x0, y02 = m2.y0, px2 = m2.px,
            py2 = m2.py;
  // The product's bottom right element; dividing by it makes that element 1 again. It must not be
  // 0.
  const Ext e = px1 * x02 + py1 * y02 + 1;
  PerspectiveMatrix t;
  t.a = float((a1 * a2 + c1 * b2 + x01 * px2) / e);
  t.b = float((b1 * a2 + d1 * b2 + y01 * px2) / e);
  t.c = float((a1 * c2 + c1 * d2 + x01 * py2) / e);
  t.d = float((b1 * c2 + d1 * d2 + y01 * py2) / e);
  t.x0 = float((a1 * x02 + c1 * y02 + x01) / e);
  t.y0 = float((b1 * x02 + d1 * y02 + y01) / e);
  t.px = float((px1 * a2 + py1 * b2 + px2) / e);
  t.py = float((px1 * c2 + py1 * d2 + py2) / e);
  r = t;
}

PerspectiveMatrix& PerspectiveMatrix::operator*=(const PerspectiveMatrix& m) {
  Product(*this, *this, m);
  return *this;
}

// Uses the cofactors of the 3x3 matrix. The full determinant cancels out, because the result is
// scaled to a bottom right element of 1; so det is just that element's cofactor, a*d - c*b, and
// must not be 0.
void PerspectiveMatrix::Inverse() {
  const Ext A = a, B = b, C = c, D = d, X0 = x0, Y0 = y0, PX = px, PY = py;
  const Ext det = A * D - C * B;
  a = float((D - Y0 * PY) / det);
  b = float(-(B - Y0 * PX) / det);
  c = float(-(C - X0 * PY) / det);
  d = float((A - X0 * PX) / det);
  x0 = float((C * Y0 - D * X0) / det);
  y0 = float((B * X0 - A * Y0) / det);
  px = float((B * PY - D * PX) / det);
  py = float((C * PX - A * PY) / det);
}

// The offset is negated because it acts on the incoming point: after Translate(10, 0) on the
// identity, the point (10, 0) maps to (0, 0).
void PerspectiveMatrix::Translate(float dx, float dy) {
  *this *= PerspectiveMatrix(1, 0, 0, 1, -dx, -dy, 0, 0);
}

// Moves centre to the origin, applies m, moves back, then applies the old matrix. A centre stays
// fixed under this step if m leaves the origin in place.
void PerspectiveMatrix::ApplyAbout(const PerspectivePoint& centre, const PerspectiveMatrix& m) {
  PerspectiveMatrix to(1, 0, 0, 1, centre.x, centre.y, 0, 0);
  PerspectiveMatrix back(1, 0, 0, 1, -centre.x, -centre.y, 0, 0);
  PerspectiveMatrix t;
  Product(t, to, m);
  Product(t, t, back);
  *this *= t;
}

void PerspectiveMatrix::Rotate(float cx, float cy, float angle) {
  const float co = std::cos(angle), si = std::sin(angle);
  ApplyAbout({cx, cy}, PerspectiveMatrix(co, -si, si, co, 0, 0, 0, 0));
}

// Takes reciprocals, so sx and sy must not be 0. Scale(10, 0, 2, 1) on the identity sends x = 20
// to 10, then 5, then 15.
void PerspectiveMatrix::Scale(float cx, float cy, float sx, float sy) {
  ApplyAbout({cx, cy}, PerspectiveMatrix(1 / sx, 0, 0, 1 / sy, 0, 0, 0, 0));
}

void PerspectiveMatrix::TransformPoint(PerspectivePoint& r, const PerspectiveMatrix& m,
                                       const PerspectivePoint& p) {
  const float w = m.px * p.x + m.py * p.y + 1;
  const float x = (m.a * p.x + m.c * p.y + m.x0) / w;
  const float y = (m.b * p.x + m.d * p.y + m.y0) / w;
  // Stored after both results are computed, so r and p may be the same point.
  r.x = x;
  r.y = y;
}

void PerspectiveMatrix::TransformPointClamped(PerspectivePoint& r, const PerspectiveMatrix& m,
                                              const PerspectivePoint& p) {
  float w = m.px * p.x + m.py * p.y + 1;
  // A w strictly between -1 and 0 becomes a small positive one, which keeps the sign of the
  // numerators: 10 / -0.5 would be -20, but gives about 10000 here. Other values of w pass
  // unchanged.
  if (w > -1 && w < 0) w = 0.001f;
  const float x = (m.a * p.x + m.c * p.y + m.x0) / w;
  const float y = (m.b * p.x + m.d * p.y + m.y0) / w;
  r.x = x;
  r.y = y;
}

// ---------------------------------------------------------------------------------------------
// Persistence

bool PerspectiveMatrix::Write(ChunkStream& s) const {
  bool e = false;
  for (float v : {a, b, c, d, x0, y0, px, py}) e |= s.WriteFloat(v);
  return e;
}

// Reads in the order Write uses. With affineOnly, px and py are not read and keep their earlier
// values.
bool PerspectiveMatrix::Read(ChunkStream& s, bool affineOnly) {
  bool e = false;
  for (float* v : {&a, &b, &c, &d, &x0, &y0}) e |= s.ReadFloat(*v);
  if (!affineOnly) {
    e |= s.ReadFloat(px);
    e |= s.ReadFloat(py);
  }
  return e;
}

// Leaves next alone, so a segment already in a list stays linked.
void CurveSegment::Set(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
  const float v[8] = {ax, ay, bx, by, cx, cy, dx, dy};
  for (int i = 0; i < 8; ++i) points[i] = v[i];
  flag = 0;
}

// The count goes first, which takes an extra pass over the list; an empty list is written as a
// count of 0. The records have the layout ReadCurveSegments expects for versions above "0002".
bool WriteCurveSegments(ChunkStream& s, const CurveSegment* first) {
  uint32_t count = 0;
  for (const CurveSegment* c = first; c; c = c->next) ++count;
  if (s.WriteBE32(count)) return true;
  bool failed = false;
  for (const CurveSegment* c = first; c && !failed; c = c->next) {
    for (float v : c->points) failed |= s.WriteFloat(v);
    failed |= s.Write(&c->flag, 1);
  }
  return failed;
}

namespace {
// The first character is in the high byte, so comparing numbers orders the versions: "0003" is
// 0x30303033 and compares greater.
constexpr uint32_t kVersion0002 = 0x30303032u;  // "0002"

// Builds the value from the lowest byte up, whatever the host's byte order: 00 00 80 3F gives
// 0x3F800000, which is 1.0.
float FloatLE(const uint8_t* p) {
  const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
}  // namespace

// The caller owns the list and releases it with FreeCurveSegments. A null result can mean a count
// of 0, a failed read or no memory.
CurveSegment* ReadCurveSegments(ChunkStream& s, uint32_t version) {
  uint32_t count = 0;
  if (s.ReadBE32(count) || count == 0) return nullptr;
  CurveSegment* first = nullptr;
  // Points at the pointer to fill next, first the head and then the last segment's next, so the
  // list keeps stream order without a special case for the first segment.
  CurveSegment** link = &first;
  for (uint32_t i = 0; i < count; ++i) {
    auto* seg = new (std::nothrow) CurveSegment;
    if (!seg) {
      FreeCurveSegments(first);
      return nullptr;
    }
    bool failed = false;
    if (version > kVersion0002) {
      for (float& v : seg->points) failed = failed || s.ReadFloat(v);
      failed = failed || s.Read(&seg->flag, 1);
    } else {
      // The older record is 40 bytes: eight floats in bytes 0 to 31 and the flag in byte 32. The
      // last 7 bytes are read but not used, so that the next record starts in the right place.
      uint8_t rec[40];
      failed = s.Read(rec, sizeof rec);
      if (!failed) {
        for (int k = 0; k < 8; ++k) seg->points[k] = FloatLE(rec + 4 * k);
        seg->flag = rec[32];
      }
    }
    if (failed) {
      // The stream ended or broke: keep what was read, never allocate for the rest of the count.
      delete seg;
      break;
    }
    *link = seg;
    link = &seg->next;
  }
  return first;
}

void FreeCurveSegments(CurveSegment* first) {
  while (first) {
    // Fetched before the delete, since first can't be read afterwards.
    CurveSegment* n = first->next;
    delete first;
    first = n;
  }
}
