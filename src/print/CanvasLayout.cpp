/*
 * Arranges the plain canvas and the folded card for printing and for the on-screen guides. Each
 * PreparePrint finds the printable area, empties the page list, places its faces on sheets by the
 * layout's sizing mode, and drops the list again if a placement fails. Guides and captions work
 * from the same face rectangles, measured from the page's corner. The card's faces are set in
 * SetPageRect, which therefore has to run before its other methods give useful results. Both
 * classes are registered as canvas makers during static initialisation.
 */
#include "print/CanvasLayout.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "graphics/canvas/CanvasKinds.h"
#include "graphics/canvas/PageSettings.h"

namespace {

void PutAt(TPlacement* p, double x, double y) { p->MoveTo(RealRect::Raw(x, y, x, y)); }

// The face in millimetres from the page's corner.
RealRect FromCorner(const RealRect& face, const RealRect& page) {
  return RealRect::Raw(face.left - page.left, face.top - page.top, face.right - page.left, face.bottom - page.top);
}

}  // namespace

TCanvasLayout::TCanvasLayout() { GetCanvasCaption(CanvasCaption::Canvas); }

std::vector<GuidePanel> TCanvasLayout::GuidePanels(const IntRect& visible, double zoom) const {
  GuidePanel g;
  g.caption = GetCanvasCaption(CanvasCaption::Canvas);
  // Measured from its own corner the page becomes 0, 0, width, height, wherever it lies on the
  // canvas.
  g.panel = GuidePixelRect(FromCorner(mPageRect, mPageRect), visible, zoom);
  g.surround = IntRect(kGuideOpenLow, kGuideOpenLow, kGuideOpenHigh, kGuideOpenHigh);
  g.shadow = IntRect(g.panel.left + 4, g.panel.top + 4, g.panel.right + 4, g.panel.bottom + 4);
  g.captionBox = GuideCaptionBox(g.panel, g.shadow, *g.caption, kBelowShadowFromLeft, true);
  return {g};
}

// On false the page list has been dropped, so no half-placed sheets remain.
bool TCanvasLayout::PreparePrint(const PrintAreaSource& layout) {
  RealRect A;
  ComputePrintableArea(layout, &A, nullptr, nullptr, nullptr, nullptr);
  ResetPageList();
  const RealRect& K = mPageRect;
  double gx = 0, gy = 0;
  layout.GetOrientedSpacing(&gx, &gy);
  bool ok;
  switch (layout.GetSizingMode()) {
    case 0:
      ok = PlaceCentred(layout, A, K, false);
      break;
    case 2:
      // A fixed grid needs both counts. With 2 rows and 0 columns the tiles are worked out by
      // PlacePoster instead.
      ok = (mTileRows != 0 && mTileColumns != 0)
               ? PlaceFixedPoster(layout, A, K, layout.GetPosterOverlap(), mTileColumns, mTileRows, false)
               : PlacePoster(layout, A, K, layout.GetPosterOverlap(), false);
      break;
    case 3:
      if (LabelGridInForce()) {
        float t = 0, l = 0, b = 0, r = 0;
        layout.GetUnprintableMargins(&t, &l, &b, &r);
        // The label margin less the unprintable one, as A starts inside the unprintable strip: 10
        // and 4 give 6. The result is negative when the label margin is the smaller.
        const RealPoint corner(layout.GetOrientedMarginLeft() - l, layout.GetOrientedMarginTop() - t);
        ok = PlaceLabels(layout, A, K, corner, gx, gy, mLabelRows, mLabelColumns, false);
      } else {
        const RealPoint shift = mUsePrintOffsets ? RealPoint(layout.GetSoftShiftX(true), layout.GetSoftShiftY(true))
                                                 : RealPoint(0, 0);
        ok = PlaceRepeated(layout, A, K, gx, gy, shift, false);
      }
      break;
    // Mode 1 and every mode not named above are fitted.
    default:
      ok = PlaceFitted(layout, A, K, false);
      break;
  }
  if (!ok) DropPageList();
  return ok;
}

void TCanvasLayout::DrawCaptions(WINDOW view, const IntRect& viewRect, double scale) const {
  DrawFaceCaption(view, viewRect, scale, FromCorner(mPageRect, mPageRect), CanvasCaption::Canvas, false);
}

void TCardLayout::DrawCaptions(WINDOW view, const IntRect& viewRect, double scale) const {
  DrawFaceCaption(view, viewRect, scale, FromCorner(mFront, mPageRect), CanvasCaption::Front, false);
  DrawFaceCaption(view, viewRect, scale, FromCorner(mBack, mPageRect), CanvasCaption::Back, false);
  DrawFaceCaption(view, viewRect, scale, FromCorner(mInside, mPageRect), CanvasCaption::Inside, true);
}

TCardLayout::TCardLayout() {
  GetCanvasCaption(CanvasCaption::Front);
  GetCanvasCaption(CanvasCaption::Back);
  GetCanvasCaption(CanvasCaption::Inside);
}

std::vector<GuidePanel> TCardLayout::GuidePanels(const IntRect& visible, double zoom) const {
  const IntRect back = GuidePixelRect(FromCorner(mBack, mPageRect), visible, zoom);
  const IntRect front = GuidePixelRect(FromCorner(mFront, mPageRect), visible, zoom);
  const IntRect inside = GuidePixelRect(FromCorner(mInside, mPageRect), visible, zoom);
  GuidePanel b, f, n;
  b.caption = GetCanvasCaption(CanvasCaption::Back);
  f.caption = GetCanvasCaption(CanvasCaption::Front);
  n.caption = GetCanvasCaption(CanvasCaption::Inside);
  // The outer faces meet at the fold and both meet the inside at their foot.
  b.surround = IntRect(kGuideOpenLow, kGuideOpenLow, back.right, back.bottom);
  // The front's left and bottom bounds come from the back's pixel edges, so the surrounds meet
  // without gap or overlap even if the faces were rounded differently.
  f.surround = IntRect(back.right, kGuideOpenLow, kGuideOpenHigh, back.bottom);
  n.surround = IntRect(kGuideOpenLow, back.bottom, kGuideOpenHigh, kGuideOpenHigh);
  // The outer panels are pulled back from the fold and from the inside, which leaves room for
  // their shadows. With a back face from 0 to 100 and a pull-back of 4, the panel ends at 96 and
  // its shadow runs from 4 to 100, just up to the fold.
  const int32_t bx = GuidePullBack(back.Width()), fx = GuidePullBack(front.Width());
  const int32_t by = GuidePullBack(back.Height()), fy = GuidePullBack(front.Height());
  const int32_t ny = GuidePullBack(inside.Height());
  b.panel = IntRect(back.left, back.top, back.right - bx, back.bottom - by);
  b.shadow = IntRect(b.panel.left + bx, b.panel.top + by, b.panel.right + bx, b.panel.bottom + by);
  f.panel = IntRect(front.left + fx, front.top, front.right, front.bottom - fy);
  f.shadow = IntRect(f.panel.left + 4, f.panel.top + fy, f.panel.right + 4, f.panel.bottom + fy);
  n.panel = IntRect(inside.left, inside.top + ny, inside.right, inside.bottom);
  n.shadow = IntRect(n.panel.left + 4, n.panel.top + 4, n.panel.right + 4, n.panel.bottom + 4);
  b.captionBox = GuideCaptionBox(b.panel, b.shadow, *b.caption, kAboveFromLeft, false);
  f.captionBox = GuideCaptionBox(f.panel, f.shadow, *f.caption, kAboveFromLeft, false);
  n.captionBox = GuideCaptionBox(n.panel, n.shadow, *n.caption, kBelowShadowFromLeft, true);
  return {b, f, n};
}

// P is the outer page alone. For 0, 0, 200, 150 the back spans 0 to 100, the front 100 to 200, the
// inside lies from 150 to 300, and the base class is given a page 300 tall. Passing that stored
// page back in would double the height again.
void TCardLayout::SetPageRect(const RealRect& P) {
  const double mid = P.left + P.Width() / 2;
  mBack = RealRect::Raw(P.left, P.top, mid, P.bottom);
  mFront = RealRect::Raw(mid, P.top, P.right, P.bottom);
  mInside = RealRect::Raw(P.left, P.bottom, P.right, P.bottom + P.Height());
  PageCanvas::SetPageRect(RealRect::Raw(P.left, P.top, P.right, P.bottom + P.Height()));
}

// The inside's width needs no test: it equals back plus front, which must already fit with the
// gaps added. An exact fit counts as fitting.
bool TCardLayout::DoesNotFit(const PrintAreaSource& layout) const {
  RealRect A;
  double a = 0, b = 0;
  GapsAcrossFold(layout, &A, false, &a, &b);
  // Back and front lie side by side and the inside alone on its sheet: each sheet is one face tall.
  return A.Width() < mBack.Width() + mFront.Width() + a + b ||
         A.Height() < std::max({mFront.Height(), mBack.Height(), mInside.Height()});
}

// Back and front side by side, a + b apart across the fold; each is cut to its side of the fold.
bool TCardLayout::PlaceOuterFaces(const PrintAreaSource& layout, const RealRect& A, double a, double b,
                                  int16_t mode) {
  PrintSheet* sheet = mPages.AddSheet(layout);
  TPlacement* back = sheet ? sheet->AppendItem(mBack) : nullptr;
  TPlacement* front = sheet ? sheet->AppendItem(mFront) : nullptr;
  if (!back || !front) return false;
  const double faces = mBack.Width() + mFront.Width();
  double s = 1;
  if (mode != 0 && mode != 3) {
    // The gaps keep their size, so they are taken off before dividing. Faces of 200 by 150 with
    // gaps of 5 and 5 in an area of 190 by 140 give the smaller of 0.9 and 0.933, and w comes to
    // 190 again.
    s = std::min((A.Width() - a - b) / faces, A.Height() / mBack.Height());
    // The negated test also catches NaN; full size is used then, and when the gaps leave no width.
    if (!(s > 0)) s = 1;
    back->Scale(float(s));
    front->Scale(float(s));
  }
  const double w = faces * s + a + b, h = mBack.Height() * s;
  double x, y, fold;
  const bool room = A.Width() >= w && A.Height() >= h;
  if (mode == 3) {
    double gx = 0, gy = 0;
    layout.GetOrientedSpacing(&gx, &gy);
    const double stepX = w + gx, stepY = h + gy;
    // As many whole cards as fit, but at least one; the clamp keeps the count within 16 bits. A
    // width of 420, a card of 200 and spacing of 10 give 1 + floor(220 / 210) = 2 columns, centred
    // with 5 left on either side.
    const uint16_t n = stepX > 0 ? uint16_t(1 + std::clamp(std::floor((A.Width() - w) / stepX), 0.0, 65534.0)) : 1;
    const uint16_t m = stepY > 0 ? uint16_t(1 + std::clamp(std::floor((A.Height() - h) / stepY), 0.0, 65534.0)) : 1;
    x = A.left + (A.Width() - (stepX * (n - 1) + w)) / 2;
    y = A.top + (A.Height() - (stepY * (m - 1) + h)) / 2;
    sheet->SetRepeat(n, m, float(stepX), float(stepY));
    fold = x + mBack.Width() * s + a;
    PutAt(back, x, y);
    PutAt(front, fold + b, y);
    // With several copies there is no single fold to cut at, so the clip is the whole printable
    // area.
    back->ClipToPageRect(A);
    front->ClipToPageRect(A);
    return true;
  }
  if (room) {
    x = A.left + (A.Width() - w) / 2;
    y = A.top + (A.Height() - h) / 2;
    // The back ends a before the fold and the front starts b after it.
    fold = x + mBack.Width() * s + a;
    PutAt(back, x, y);
    PutAt(front, fold + b, y);
  } else {
    // Without room each face is centred on its side of the middle.
    fold = A.left + A.Width() / 2;
    back->CenterIn(RealRect::Raw(A.left, A.top, fold - a, A.bottom));
    front->CenterIn(RealRect::Raw(fold + b, A.top, A.right, A.bottom));
  }
  back->ClipToPageRect(RealRect::Raw(A.left, A.top, fold - a, A.bottom));
  front->ClipToPageRect(RealRect::Raw(fold + b, A.top, A.right, A.bottom));
  return true;
}

bool TCardLayout::PreparePrint(const PrintAreaSource& layout) {
  RealRect A;
  double a = 0, b = 0;
  GapsAcrossFold(layout, &A, false, &a, &b);
  ResetPageList();
  // The order makes the outer faces the first sheet; when they fail, the inside is not tried.
  const bool ok = PlaceOuterFaces(layout, A, a, b, layout.GetSizingMode()) && PlaceLoneFace(layout, A, mInside);
  if (!ok) DropPageList();
  return ok;
}

void RegisterCanvasLayouts() {
  PageSettings::SetPlainCanvasMaker([] { return std::unique_ptr<PageCanvas>(new (std::nothrow) TCanvasLayout); });
  SetCanvasClassMaker(CanvasClass::DoubleSidedVerticalFold,
                      [] { return std::unique_ptr<PageCanvas>(new (std::nothrow) TCardLayout); });
}

namespace {
// The constant exists for its initialiser, which runs the registration without a call from
// elsewhere.
const bool kRegistered = (RegisterCanvasLayouts(), true);
}  // namespace
