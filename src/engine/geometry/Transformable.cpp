/*
 * Draws, measures and stores a rectangle that a transform carries to the page. Transforms handed
 * to PreMultiply or Draw act after the own one; PreMultiply keeps the result, Draw uses it once.
 * Write serves saving and loading alike: the archive decides the direction, and the font goes
 * through a visitor ahead of the numbers.
 */
#include "engine/geometry/Transformable.h"

#include <new>

#include "engine/images/ChunkArchive.h"
#include "engine/geometry/DrawingPort.h"

// The base is built anew, so the copy does not take over the reference count. A field added to the
// class must be added here too, or a clone gets its default.
TTransformable::TTransformable(const TTransformable& other)
    : Shape(1),
      visible(other.visible),
      font(other.font),
      rect(other.rect),
      transform(other.transform),
      anchor(other.anchor),
      hasAnchor(other.hasAnchor) {}

TTransformable* TTransformable::Clone() const { return new (std::nothrow) TTransformable(*this); }

int32_t TTransformable::Draw(DrawingPort& port, int32_t style, const RealTransform* extra) {
  const RealTransform t = extra ? extra->Compose(transform) : transform;
  port.Begin();
  port.SetPen(style);
  port.MoveToPage({rect.left, rect.top}, &t);
  port.LineToPage({rect.right, rect.top}, style, &t);
  port.LineToPage({rect.right, rect.bottom}, style, &t);
  port.LineToPage({rect.left, rect.bottom}, style, &t);
  // Back to the first corner, which closes the outline.
  port.LineToPage({rect.left, rect.top}, style, &t);
  port.End();
  return 0;
}

void TTransformable::PreMultiply(const RealTransform& m) { transform = m.Compose(transform); }

void TTransformable::GetPageBounds(RealRect& out) const { out = transform.MapRect(rect); }

RealRect TTransformable::GetBounds() const {
  RealRect r;
  GetPageBounds(r);
  return r;
}

bool TTransformable::RenderStep(int16_t, void**, bool*, bool*) { return false; }

void TTransformable::SetAnchor(const RealPoint& p) {
  anchor = p;
  hasAnchor = 1;
}

namespace {

class ArchiveFontVisitor : public FontFieldVisitor {
 public:
  explicit ArchiveFontVisitor(ChunkArchive& a) : archive(a) {}
  void VisitString(MBString* value) override {
    String s(*value);
    archive.String(&s);
    // Writing works on a copy and leaves the font's string alone.
    if (archive.IsReading()) *value = s;
  }
  // The first 32-bit value is the line count: a reader takes it only when the rest of the chunk can
  // hold that many lines (a 2-byte presence value each), before the lines are allocated.
  void VisitLong(int32_t* value) override {
    archive.Int32(value);
    // 1000 lines need 2000 bytes left in the chunk; otherwise the count becomes 0.
    if (first && !archive.CountFits(*value, 2)) *value = 0;
    first = false;
  }
  void VisitSecondLong(int32_t* value) override { archive.Int32Alt(value); }
  void VisitShort(int16_t* value) override { archive.Int16(value); }

 private:
  ChunkArchive& archive;
  bool first = true;
};

}  // namespace

void TransferFontDescription(FontDescription& font, ChunkArchive& archive) {
  ArchiveFontVisitor v(archive);
  font.Transfer(v);
}

// The order is the stored format, shared by reading and writing. The fields visible and hasAnchor
// are not stored, so reading leaves them as they are.
void TTransformable::Write(ChunkArchive& archive) {
  TransferFontDescription(font, archive);
  for (double* v : {&rect.left, &rect.top, &rect.right, &rect.bottom}) archive.Real(v);
  for (double* v : {&transform.m00, &transform.m01, &transform.m10, &transform.m11, &transform.tx,
                    &transform.ty, &transform.px, &transform.py})
    archive.Real(v);
  archive.Real(&anchor.x);
  archive.Real(&anchor.y);
}
