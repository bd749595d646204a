/*
 * Moves, scales, mirrors and clips a placement by changing its transform or its local rectangle.
 * Translations are composed after the transform and so act in page units, while scales are
 * composed before it and act about the local origin. Targets are compared with PageBox, computed
 * afresh from the current state. Since FitIn can shift the page box, it belongs ahead of the
 * centring or corner moves that set the final position.
 */
#include "engine/geometry/Placement.h"

#include <cmath>

void TPlacement::Init(const RealRect& rect) {
  local = rect;
  transform.SetIdentity();
  horizontalFlip = verticalFlip = 1;
}

void TPlacement::Translate(double dx, double dy) {
  transform = RealTransform::Translation(dx, dy).Compose(transform);
}

void TPlacement::ScaleLocal(const RealTransform& s) { transform = transform.Compose(s); }

// Puts the chosen corner of the page box on the same corner of the target.
void TPlacement::MoveCorner(const RealRect& t, bool right, bool bottom) {
  const RealRect box = PageBox();
  Translate(right ? t.right - box.right : t.left - box.left,
            bottom ? t.bottom - box.bottom : t.top - box.top);
}

void TPlacement::MoveTo(const RealRect& t) { MoveCorner(t, false, false); }
void TPlacement::MoveTopRightTo(const RealRect& t) { MoveCorner(t, true, false); }
void TPlacement::MoveBottomLeftTo(const RealRect& t) { MoveCorner(t, false, true); }
void TPlacement::MoveBottomRightTo(const RealRect& t) { MoveCorner(t, true, true); }

namespace {
// With a target of 0 to 100 and a box of 10 to 30 the shift is (100 - 20) * 0.5 - 10 + 0 = 30,
// which puts the box at 40 to 60.
double CentringShift(double targetLow, double targetHigh, double boxLow, double boxHigh) {
  return ((targetHigh - targetLow) - (boxHigh - boxLow)) * 0.5 - boxLow + targetLow;
}
}  // namespace

void TPlacement::CenterHorizontallyIn(const RealRect& t) {
  const RealRect box = PageBox();
  Translate(CentringShift(t.left, t.right, box.left, box.right), 0);
}

void TPlacement::CenterVerticallyIn(const RealRect& t) {
  const RealRect box = PageBox();
  Translate(0, CentringShift(t.top, t.bottom, box.top, box.bottom));
}

void TPlacement::CenterIn(const RealRect& t) {
  const RealRect box = PageBox();
  Translate(CentringShift(t.left, t.right, box.left, box.right),
            CentringShift(t.top, t.bottom, box.top, box.bottom));
}

void TPlacement::FitIn(const RealRect& t) {
  const RealRect box = PageBox();
  // A box without width or height has no finite ratio: it stays as it is.
  if (!(box.Width() > 0) || !(box.Height() > 0)) return;
  const double sw = t.Width() / box.Width(), sh = t.Height() / box.Height();
  // The smaller ratio keeps both sides inside: a 200 x 100 box in a 100 x 100 target gives 0.5 and
  // 1, so 0.5 is used.
  const double s = sh < sw ? sh : sw;
  ScaleLocal(RealTransform::Affine(s, 0, 0, s, 0, 0));
}

void TPlacement::Scale(float factor) {
  const double s = factor;
  ScaleLocal(RealTransform::Affine(s, 0, 0, s, 0, 0));
}

void TPlacement::ClipToPageRect(const RealRect& pageRect) {
  const RealTransform& m = transform;
  // Without a usable inverse the rectangle stays unclipped.
  if (std::fabs(m.m00 * m.m11 - m.m01 * m.m10) < 1e-12) return;
  const RealRect l = m.Inverse().MapRect(pageRect);
  // Rectangles that merely touch do not overlap.
  const bool overlap = !local.IsEmpty() && !l.IsEmpty() && local.left < l.right &&
                       l.left < local.right && local.top < l.bottom && l.top < local.bottom;
  if (!overlap) {
    local = RealRect::Raw(0, 0, 0, 0);
    return;
  }
  local = RealRect::Raw(std::fmax(local.left, l.left), std::fmax(local.top, l.top),
                        std::fmin(local.right, l.right), std::fmin(local.bottom, l.bottom));
}

// The scale of the axis carries the sign of the axis' own coefficient: once mirrored, the
// placement moves back the other way, so that a second flip restores the first.
int32_t TPlacement::FlipHorizontal() {
  // Read before ScaleLocal turns the sign of m00. With local 10 to 30, scale 2 and no offset the
  // shift is 80, so local 10 lands at -20 + 80 = 60, where 30 was.
  const double sx = transform.m00 < 0 ? -transform.ScaleX() : transform.ScaleX();
  Translate(sx * (local.left + local.right), 0);
  ScaleLocal(RealTransform::Affine(-1, 0, 0, 1, 0, 0));
  horizontalFlip = -horizontalFlip;
  return horizontalFlip;
}

int32_t TPlacement::FlipVertical() {
  const double sy = transform.m11 < 0 ? -transform.ScaleY() : transform.ScaleY();
  Translate(0, sy * (local.top + local.bottom));
  ScaleLocal(RealTransform::Affine(1, 0, 0, -1, 0, 0));
  verticalFlip = -verticalFlip;
  return verticalFlip;
}
