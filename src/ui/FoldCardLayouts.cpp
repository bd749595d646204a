#include "ui/FoldCardLayouts.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using C = CanvasCaption;

// Moves the placement's paper box so that its top-left corner lies at (x, y).
void MoveCornerTo(TPlacement* p, double x, double y) { p->MoveTo(RealRect::Raw(x, y, x, y)); }

void Turn(TPlacement* p) {
  p->FlipHorizontal();
  p->FlipVertical();
}

}  // namespace

FoldedCardFaces::FoldedCardFaces() {
  mPanels.assign(3, RealRect());
  for (C c : {C::Front, C::Back, C::Inside}) GetCanvasCaption(c);
}

// --- Quarter fold -----------------------------------------------------------------------------

void TQuarterFoldCardLayout::SetPageRect(const RealRect& P) {
  PageCanvas::SetPageRect(P);
  const double midX = P.left + P.Width() / 2, midY = P.top + P.Height() / 2;
  mPanels[0] = RealRect(P.left, P.top, midX, midY);
  mPanels[1] = RealRect(midX, P.top, P.right, midY);
  mPanels[2] = RealRect(P.left, midY, P.right, P.bottom);
}

bool TQuarterFoldCardLayout::DoesNotFit(const PrintAreaSource& layout) const {
  RealRect A;
  float l = 0, t = 0, r = 0, b = 0;
  ComputePrintableArea(layout, &A, &l, &t, &r, &b);
  return A.Width() < mPageRect.Width() + r + l || A.Height() < mPageRect.Height() + b + t;
}

bool TQuarterFoldCardLayout::PreparePrint(const PrintAreaSource& layout) {
  RealRect A;
  float fl = 0, ft = 0, fr = 0, fb = 0;
  ComputePrintableArea(layout, &A, &fl, &ft, &fr, &fb);
  const double L = fl, T = ft, R = fr, B = fb;
  ResetPageList();
  const double W = mPageRect.Width(), H = mPageRect.Height();
  const double xm = A.left + A.Width() / 2, ym = A.top + A.Height() / 2;
  RealRect regions[3] = {A, A, A};
  regions[0].right = xm - L, regions[0].bottom = ym - T;
  regions[1].left = xm + R, regions[1].bottom = ym - T;
  regions[2].top = ym + B;
  // How far each face moves within the folded piece, from its place on the page.
  const RealPoint moves[3] = {RealPoint(0, 0), RealPoint(R + L, 0), RealPoint(L, B + T)};
  const double Wr = W + R + L, Hr = H + B + T;
  bool ok = true;

  // The three faces at their places on the page, moved by (dx, dy) and cut to A; a face with
  // nothing left on the sheet is left out.
  auto placeFaces = [&](PrintSheet* sheet, double dx, double dy, bool keepEmpty) {
    for (int i = 0; i < 3 && ok; ++i) {
      TPlacement p;
      p.Init(mPanels[size_t(i)]);
      if (i < 2) Turn(&p);
      const RealRect box = p.PageBox();
      MoveCornerTo(&p, box.left + dx + moves[i].x, box.top + dy + moves[i].y);
      p.ClipToPageRect(A);
      if ((keepEmpty || !p.local.IsEmpty()) && !sheet->AppendItemCopy(p)) ok = false;
    }
  };

  switch (layout.GetSizingMode()) {
    case 0:
    case 1: {
      const bool fit = layout.GetSizingMode() == 1;
      const bool room = A.Width() >= Wr && A.Height() >= Hr;
      PrintSheet* sheet = mPages.AddSheet(layout);
      TPlacement* items[3] = {};
      for (int i = 0; i < 3 && sheet; ++i) items[i] = sheet->AppendItem(mPanels[size_t(i)]);
      if (!items[0] || !items[1] || !items[2]) {
        ok = false;
        break;
      }
      Turn(items[0]);
      Turn(items[1]);
      if (fit) {
        for (int i = 0; i < 3; ++i) {
          items[i]->FitIn(regions[i]);
          items[i]->CenterIn(regions[i]);
        }
      } else if (room) {
        // The faces meet the folds: front and back above the middle, the inside below it.
        items[0]->MoveBottomRightTo(regions[0]);
        items[1]->MoveBottomLeftTo(regions[1]);
        items[2]->MoveTo(regions[2]);
        items[2]->CenterHorizontallyIn(regions[2]);
      } else {
        for (int i = 0; i < 3; ++i) items[i]->CenterIn(regions[i]);
      }
      for (int i = 0; i < 3; ++i) items[i]->ClipToPageRect(regions[i]);
      break;
    }
    case 2: {
      const double s = layout.GetPosterOverlap();
      int32_t n = 0, m = 0;
      // An overlap as wide or tall as the printable area would never move the tiles on.
      if (!PosterTileCount(Wr, A.Width(), s, &n) || !PosterTileCount(Hr, A.Height(), s, &m) || n > 65535 ||
          m > 65535) {
        ok = false;
        break;
      }
      SetSheetGrid(uint16_t(m), uint16_t(n));
      for (int32_t r = 0; r < m && ok; ++r)
        for (int32_t c = 0; c < n && ok; ++c) {
          PrintSheet* sheet = mPages.AddSheet(layout);
          if (!sheet) ok = false;
          else placeFaces(sheet, A.left - (A.Width() - s) * c, A.top - (A.Height() - s) * r, false);
        }
      break;
    }
    case 3: {
      double gw = 0, gh = 0;
      layout.GetOrientedSpacing(&gw, &gh);
      const double gapX = R + L > gw ? R + L : gw - (R + L);
      const double gapY = B + T > gh ? B + T : gh - (B + T);
      auto count = [](double area, double piece, double step) {
        if (!(step > 0)) return uint16_t(1);
        return uint16_t(1 + std::clamp(std::floor((area - piece) / step), 0.0, 65534.0));
      };
      const uint16_t n = count(A.Width(), Wr, Wr + gapX), m = count(A.Height(), Hr, Hr + gapY);
      const double blockW = Wr + (Wr + gapX) * (n - 1), blockH = Hr + (Hr + gapY) * (m - 1);
      PrintSheet* sheet = mPages.AddSheet(layout);
      if (!sheet) {
        ok = false;
        break;
      }
      sheet->SetRepeat(n, m, float(Wr + gapX), float(Hr + gapY));
      placeFaces(sheet, A.left + (A.Width() - blockW) / 2, A.top + (A.Height() - blockH) / 2, true);
      break;
    }
    default:
      break;
  }
  if (!ok) DropPageList();
  return ok;
}

const BrochureCanvas::Row* TQuarterFoldCardLayout::Rows() const {
  // Front: above and left of its bottom-right corner; back: right of that, above its bottom;
  // inside: everything below. Captions above the outer faces and below the inside.
  static const Row rows[] = {
      {C::Front, 0, 0, 1, 1, 0, 0, 1, 1, true, true, kAboveFromLeft, true},
      {C::Back, 1, 0, 0, 1, 1, 0, 0, 1, false, true, kAboveFromLeft, true},
      {C::Inside, 0, 1, 0, 0, 0, 1, 0, 0, false, false, kBelowFromLeft, true},
  };
  return rows;
}

// --- Thirds -----------------------------------------------------------------------------------

void TThirdsFoldCardLayout::SetPageRect(const RealRect& P) {
  const double third = P.Height() / 3;
  mPanels[0] = RealRect(P.left, P.top, P.right, P.top + third);
  mPanels[1] = RealRect(P.left, mPanels[0].bottom, P.right, mPanels[0].bottom + third);
  mPanels[2] = RealRect(P.left, mPanels[1].bottom, P.right, P.bottom);
  PageCanvas::SetPageRect(P);
}

const BrochureCanvas::Row* TThirdsFoldCardLayout::Rows() const {
  // Zones: above the front's bottom, the back's strip, below the inside's top; captions to the
  // left of each face.
  static const Row rows[] = {
      {C::Front, 0, 0, 0, 1, 0, 0, 0, 1, false, true, kLeftFromTop, false},
      {C::Back, 0, 1, 0, 1, 0, 1, 0, 1, false, true, kLeftFromTop, false},
      {C::Inside, 0, 1, 0, 0, 0, 1, 0, 0, false, false, kLeftFromTop, false},
  };
  return rows;
}

void RegisterFoldCardLayouts() {
  SetCanvasClassMaker(CanvasClass::FourFold,
                      [] { return std::unique_ptr<PageCanvas>(new (std::nothrow) TQuarterFoldCardLayout); });
  SetCanvasClassMaker(CanvasClass::PortraitBrochure,
                      [] { return std::unique_ptr<PageCanvas>(new (std::nothrow) TThirdsFoldCardLayout); });
}

namespace {
const bool kRegistered = (RegisterFoldCardLayouts(), true);
}  // namespace
