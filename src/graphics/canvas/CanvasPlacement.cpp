// The placements the canvas kinds lay their pieces out with.
#include <algorithm>
#include <cmath>

#include "graphics/canvas/CanvasKinds.h"
#include "graphics/canvas/PageCanvas.h"
#include "graphics/render/TilePixmap.h"
#include "xvt/xvt.h"

namespace {

// The two flips together amount to a half turn.
void Turn(TPlacement* p, bool turn) {
  if (!turn) return;
  p->FlipHorizontal();
  p->FlipVertical();
}

// Moves the piece's paper box so that its top-left corner lies at (x, y).
void MoveCornerTo(TPlacement* p, double x, double y) { p->MoveTo(RealRect::Raw(x, y, x, y)); }

// Copies of a piece that fit across a length: 1 + max(0, floor((area - piece) / (piece + gap))).
uint16_t RepeatCount(double area, double piece, double gap) {
  // A step that is not positive would divide by zero or count backwards, so it gives one copy.
  // With an area of 200, a piece of 60 and a gap of 10, floor(140 / 70) = 2 more copies fit, 3 in
  // all; the upper clamp keeps the sum within 16 bits.
  const double step = piece + gap;
  if (!(step > 0)) return 1;
  const double extra = std::floor((area - piece) / step);
  return uint16_t(1 + std::clamp(extra, 0.0, 65534.0));
}

}  // namespace

PrintSheet* TPrintSheetList::AddSheet(const PrintAreaSource& layout) {
  std::unique_ptr<PrintSheet> sheet = layout.NewSheet();
  if (!sheet) return nullptr;
  PrintSheet* raw = sheet.get();
  // The list owns the sheet from here on; the raw pointer stays good because only the ownership
  // moves, not the object.
  mPages.push_back(std::move(sheet));
  return raw;
}

bool PageCanvas::PreparePrint(const PrintAreaSource&) {
  // The canvas base has no pieces of its own.
  DropPageList();
  return false;
}

// One sheet, the piece alone on it, centred (and first scaled to fit) in A.
static bool PlaceAlone(PageCanvas& canvas, const PrintAreaSource& layout, const RealRect& A, const RealRect& piece,
                       bool turn, bool fit) {
  PrintSheet* sheet = canvas.Sheets().AddSheet(layout);
  TPlacement* item = sheet ? sheet->AppendItem(piece) : nullptr;
  // A sheet added before the failure stays in the list, so a caller that gets false has to drop
  // the list, as DoubleSidedCanvas::PreparePrint does.
  if (!item) return false;
  Turn(item, turn);
  // Scaling comes before centring because it changes the box to be centred, and the cut to A comes
  // last, once the piece is where it will stay.
  if (fit) item->FitIn(A);
  item->CenterIn(A);
  item->ClipToPageRect(A);
  return true;
}

bool PageCanvas::PlaceCentred(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, bool turn) {
  return PlaceAlone(*this, layout, A, piece, turn, false);
}

bool PageCanvas::PlaceFitted(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, bool turn) {
  return PlaceAlone(*this, layout, A, piece, turn, true);
}

// Mode 0 keeps the face at its own size, mode 3 repeats it over the sheet with the layout's
// spacing, and other modes scale it to fit.
bool PageCanvas::PlaceLoneFace(const PrintAreaSource& layout, const RealRect& A, const RealRect& face) {
  const int16_t mode = layout.GetSizingMode();
  if (mode == 0) return PlaceCentred(layout, A, face, false);
  if (mode != 3) return PlaceFitted(layout, A, face, false);
  double gx = 0, gy = 0;
  layout.GetOrientedSpacing(&gx, &gy);
  return PlaceRepeated(layout, A, face, gx, gy, RealPoint(0, 0), false);
}

// Puts a single item on the sheet, as the top-left copy, and leaves the others to the sheet's
// repeat setting. For A of 200 x 100, a piece of 60 x 40 and gaps of 10, n is 3 and m is 2, the
// block measures 200 x 90, and the first corner lies 5 below A's top. A piece larger than A still
// gets one copy, hanging over equally on both sides before the shift.
bool PageCanvas::PlaceRepeated(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, double gx,
                               double gy, const RealPoint& shift, bool turn) {
  const double w = piece.Width(), h = piece.Height();
  const uint16_t n = RepeatCount(A.Width(), w, gx), m = RepeatCount(A.Height(), h, gy);
  const double blockW = (w + gx) * (n - 1) + w, blockH = (h + gy) * (m - 1) + h;
  PrintSheet* sheet = mPages.AddSheet(layout);
  TPlacement* item = sheet ? sheet->AppendItem(piece) : nullptr;
  if (!item) return false;
  Turn(item, turn);
  MoveCornerTo(item, A.left + (A.Width() - blockW) / 2 + shift.x, A.top + (A.Height() - blockH) / 2 + shift.y);
  item->ClipToPageRect(A);
  sheet->SetRepeat(n, m, float(w + gx), float(h + gy));
  return true;
}

namespace {

// How far a block of labels from the corner reaches beyond A, across and down together.
double LabelOverflow(const RealRect& A, const RealRect& piece, const RealPoint& corner, double gx, double gy,
                     uint16_t rows, uint16_t columns) {
  // Gaps lie between labels only, so there is one fewer of them than of labels in each direction.
  const double w = columns * piece.Width() + (columns - 1) * gx, h = rows * piece.Height() + (rows - 1) * gy;
  return std::max(0.0, corner.x + w - A.right) + std::max(0.0, corner.y + h - A.bottom);
}

}  // namespace

bool PageCanvas::PlaceLabels(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece,
                             const RealPoint& corner, double gx, double gy, uint16_t rows, uint16_t columns,
                             bool turn) {
  // Rows and columns change places only when that clearly lessens the overflow; a near tie keeps
  // the grid as given. With A of 200 x 280 from the origin, labels of 60 x 30 without gaps and the
  // corner at 0, 3 rows of 8 reach 280 too far, while 8 rows of 3 take 180 x 240 and fit.
  if (rows != columns && LabelOverflow(A, piece, corner, gx, gy, columns, rows) + 0.01 <
                             LabelOverflow(A, piece, corner, gx, gy, rows, columns))
    std::swap(rows, columns);
  PrintSheet* sheet = mPages.AddSheet(layout);
  if (!sheet) return false;
  // Unlike PlaceRepeated, this makes an item for each label, so each one is cut to A separately.
  for (uint16_t r = 0; r < rows; ++r)
    for (uint16_t c = 0; c < columns; ++c) {
      TPlacement* item = sheet->AppendItem(piece);
      if (!item) return false;
      Turn(item, turn);
      MoveCornerTo(item, corner.x + c * (piece.Width() + gx), corner.y + r * (piece.Height() + gy));
      item->ClipToPageRect(A);
    }
  return true;
}

bool PageCanvas::PlacePoster(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, double o,
                             bool turn) {
  int32_t n = 0, m = 0;
  if (!PosterTileCount(piece.Width(), A.Width(), o, &n) || !PosterTileCount(piece.Height(), A.Height(), o, &m))
    return false;
  // The grid counts are 16 bits wide, so a larger poster is refused before the casts and before a
  // sheet is added.
  if (n > 65535 || m > 65535) return false;
  // The grid takes rows first, while n counts the sheets across.
  SetSheetGrid(uint16_t(m), uint16_t(n));
  // Sheets are added row by row, the order in which DrawSheetPreview walks the pages.
  for (int32_t r = 0; r < m; ++r)
    for (int32_t c = 0; c < n; ++c) {
      PrintSheet* sheet = mPages.AddSheet(layout);
      TPlacement* item = sheet ? sheet->AppendItem(piece) : nullptr;
      if (!item) return false;
      Turn(item, turn);
      // Each sheet shows the piece moved back by one sheet less the overlap. With A 200 wide and
      // an overlap of 10, the second column starts at 190 of the poster, so the strip from 190 to
      // 200 appears on both sheets.
      MoveCornerTo(item, piece.left + A.left - c * (A.Width() - o), piece.top + A.top - r * (A.Height() - o));
      item->ClipToPageRect(A);
    }
  return true;
}

// Here the number of sheets is given and the piece is scaled to it, whereas PlacePoster keeps the
// piece's size and works out the number of sheets.
bool PageCanvas::PlaceFixedPoster(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, double o,
                                  uint16_t columns, uint16_t rows, bool turn) {
  // Sheets that overlap by their whole width would show nothing new.
  if (!(o < A.Width()) || !(o < A.Height()) || columns == 0 || rows == 0) return false;
  // Neighbouring sheets share their overlap, so it counts once per seam: three columns of 200 with
  // an overlap of 10 make 3 * 200 - 2 * 10 = 580.
  const RealRect poster =
      RealRect::Raw(0, 0, columns * A.Width() - (columns - 1) * o, rows * A.Height() - (rows - 1) * o);
  // The piece is turned, scaled and centred once in poster coordinates; the sheets then get moved
  // copies, so the scale is the same on all of them.
  TPlacement whole;
  whole.Init(piece);
  Turn(&whole, turn);
  whole.FitIn(poster);
  whole.CenterIn(poster);
  const RealRect box = whole.PageBox();
  SetSheetGrid(rows, columns);
  for (uint16_t r = 0; r < rows; ++r)
    for (uint16_t c = 0; c < columns; ++c) {
      PrintSheet* sheet = mPages.AddSheet(layout);
      TPlacement* item = sheet ? sheet->AppendItemCopy(whole) : nullptr;
      if (!item) return false;
      MoveCornerTo(item, box.left + A.left - c * (A.Width() - o), box.top + A.top - r * (A.Height() - o));
      item->ClipToPageRect(A);
    }
  return true;
}

bool DoubleSidedCanvas::PreparePrint(const PrintAreaSource& layout) {
  RealRect R;
  ComputePrintableArea(layout, &R, nullptr, nullptr, nullptr, nullptr);
  ResetPageList();
  double sx = 0, sy = 0;
  layout.GetOrientedSpacing(&sx, &sy);
  const int16_t mode = layout.GetSizingMode();
  // Each face gets a sheet of its own, the first face's sheet coming first, and both go through
  // the same sizing mode.
  for (const RealRect* face : {&mFirst, &mSecond}) {
    bool ok;
    if (mode == 0) {
      ok = PlaceCentred(layout, R, *face, false);
    } else if (mode == 3 && LabelGridInForce()) {
      float pl = 0, pt = 0, pr = 0, pb = 0, ut = 0, ul = 0, ub = 0, ur = 0;
      layout.GetPaperMargins(&pl, &pt, &pr, &pb);
      // This call fills top, left, bottom, right, an order unlike that of the paper margins above.
      layout.GetUnprintableMargins(&ut, &ul, &ub, &ur);
      // Paper margins count from the paper's edge, but R counts from the printable corner, so the
      // unprintable part is taken off: a margin of 12 with 4 unprintable puts the corner at 8.
      ok = PlaceLabels(layout, R, *face, RealPoint(pl - ul, pt - ut), sx, sy, mLabelRows, mLabelColumns, false);
    } else if (mode == 3) {
      const RealPoint shift = mUsePrintOffsets ? RealPoint(layout.GetSoftShiftX(true), layout.GetSoftShiftY(true))
                                               : RealPoint(0, 0);
      ok = PlaceRepeated(layout, R, *face, sx, sy, shift, false);
    } else {
      ok = PlaceFitted(layout, R, *face, false);
    }
    if (!ok) {
      // If the second face fails, the first one's finished sheet goes too, so a half-prepared job
      // is not left behind.
      DropPageList();
      return false;
    }
  }
  return true;
}

// Lays both panels of a card on the same sheet. Mode 2 spreads the card over a poster grid and
// mode 3 repeats it, both through placePiece, which keeps the two panels in their places relative
// to each other. The other modes place each panel in its own area beside the fold.
bool FoldCard::PreparePrint(const PrintAreaSource& layout) {
  RealRect R;
  double a = 0, b = 0;
  FoldGapsFor(layout, &R, &a, &b);
  ResetPageList();
  const bool stacked = Stacked();
  double pw = 0, ph = 0;
  PieceSize(a, b, &pw, &ph);
  RealRect A1, A2;
  FoldAreas(R, a, b, &A1, &A2);
  // What goes first on the sheet: the turned front above a horizontal fold, the back left of a
  // vertical one.
  const RealRect& firstPiece = stacked ? mFirst : mSecond;
  const RealRect& secondPiece = stacked ? mSecond : mFirst;
  const bool turnFirst = stacked;
  // The moves change places along with the panels, so mFirst goes with FirstPanelMove in either
  // layout.
  const RealPoint moveFirst = stacked ? FirstPanelMove(a, b) : SecondPanelMove(a, b);
  const RealPoint moveSecond = stacked ? SecondPanelMove(a, b) : FirstPanelMove(a, b);
  const int16_t mode = layout.GetSizingMode();
  bool ok = true;

  // Both items moved by offset plus their moves within the piece, cut to R; an item with nothing
  // left on the sheet is left out.
  auto placePiece = [&](PrintSheet* sheet, double dx, double dy) {
    // ok is shared with the loops below, so one failed append ends the whole placement.
    for (int k = 0; k < 2 && ok; ++k) {
      TPlacement p;
      p.Init(k == 0 ? firstPiece : secondPiece);
      Turn(&p, k == 0 && turnFirst);
      const RealPoint move = k == 0 ? moveFirst : moveSecond;
      // The box is read after the turn and before the move, since the new corner is reckoned from
      // where the piece stands now.
      const RealRect box = p.PageBox();
      MoveCornerTo(&p, box.left + dx + move.x, box.top + dy + move.y);
      p.ClipToPageRect(R);
      // A panel that misses this poster sheet altogether is normal and does not count as a
      // failure.
      if (!p.local.IsEmpty() && !sheet->AppendItemCopy(p)) ok = false;
    }
  };

  if (mode == 2) {
    int32_t n = 0, m = 0;
    const double x = layout.GetPosterOverlap();
    if (!PosterTileCount(pw, R.Width(), x, &n) || !PosterTileCount(ph, R.Height(), x, &m) || n > 65535 || m > 65535) {
      DropPageList();
      return false;
    }
    SetSheetGrid(uint16_t(m), uint16_t(n));
    for (int32_t i = 0; i < m && ok; ++i)
      for (int32_t j = 0; j < n && ok; ++j) {
        PrintSheet* sheet = mPages.AddSheet(layout);
        // The overlap is taken off each step as in PlacePoster: with R 200 wide and an overlap of
        // 10, column 2 moves the card 380 to the left.
        if (!sheet) ok = false;
        else placePiece(sheet, R.left - (R.Width() - x) * j, R.top - (R.Height() - x) * i);
      }
  } else if (mode == 3) {
    double c = 0, d = 0, gapX = 0, gapY = 0;
    layout.GetOrientedSpacing(&c, &d);
    RepeatSpacing(c, d, a, b, &gapX, &gapY);
    const uint16_t n = RepeatCount(R.Width(), pw, gapX), m = RepeatCount(R.Height(), ph, gapY);
    // The block is the first card plus one card and gap for each further copy, so no gap trails at
    // the end.
    const double blockW = pw + (pw + gapX) * (n - 1), blockH = ph + (ph + gapY) * (m - 1);
    PrintSheet* sheet = mPages.AddSheet(layout);
    if (!sheet) {
      ok = false;
    } else {
      // The repeat belongs to the sheet, so the two panels placed next are repeated together as
      // one card.
      sheet->SetRepeat(n, m, float(pw + gapX), float(ph + gapY));
      // placePiece adds its offset to the panels' own coordinates, so the page's corner is
      // subtracted to bring the page, not the origin, to the block's corner.
      placePiece(sheet, R.left + (R.Width() - blockW) / 2 - mPageRect.left,
                 R.top + (R.Height() - blockH) / 2 - mPageRect.top);
    }
  } else {
    PrintSheet* sheet = mPages.AddSheet(layout);
    TPlacement* first = sheet ? sheet->AppendItem(firstPiece) : nullptr;
    TPlacement* second = sheet ? sheet->AppendItem(secondPiece) : nullptr;
    if (!first || !second) {
      ok = false;
    } else {
      Turn(first, turnFirst);
      if (mode == 0) {
        // When the whole card has room at its own size, the panels are set against the fold and
        // centred along it. Otherwise each is centred in its area, and what sticks out is cut
        // below.
        const bool room = R.Width() >= pw && R.Height() >= ph;
        if (room && stacked) {
          first->MoveBottomLeftTo(A1);
          first->CenterHorizontallyIn(A1);
          second->MoveTo(A2);
          second->CenterHorizontallyIn(A2);
        } else if (room) {
          first->MoveTopRightTo(A1);
          first->CenterVerticallyIn(A1);
          second->MoveTo(A2);
          second->CenterVerticallyIn(A2);
        } else {
          first->CenterIn(A1);
          second->CenterIn(A2);
        }
      } else {
        // Each panel scaled on its own to fit its area.
        first->FitIn(A1);
        first->CenterIn(A1);
        second->FitIn(A2);
        second->CenterIn(A2);
      }
      // Each panel is cut to its own area rather than to R, so an oversized one cannot run across
      // the fold into the other.
      first->ClipToPageRect(A1);
      second->ClipToPageRect(A2);
    }
  }
  if (!ok) DropPageList();
  return ok;
}

bool BrochureCanvas::PreparePrint(const PrintAreaSource& layout) {
  RealRect R;
  ComputePrintableArea(layout, &R, nullptr, nullptr, nullptr, nullptr);
  ResetPageList();
  const bool rows = InRows();
  float paperW = 0, paperH = 0, t = 0, l = 0, b = 0, r = 0;
  layout.GetPaperSizeMm(&paperW, &paperH);
  layout.GetUnprintableMargins(&t, &l, &b, &r);
  RealRect areas[3];
  // The thirds run along the height when the panels are stacked in rows, otherwise along the
  // width, so the paper length and the leading margin are chosen to match.
  ThirdAreas(R, rows ? paperH : paperW, rows ? t : l, !rows, areas);
  const bool fitted = layout.GetSizingMode() != 0;
  // Panels are taken in complete threes, one sheet for each three: six give two sheets, and a
  // remainder of one or two is not placed. Adding to face rather than subtracting from the size
  // avoids unsigned wraparound on a short list.
  for (size_t face = 0; face + 3 <= mPanels.size(); face += 3) {
    PrintSheet* sheet = mPages.AddSheet(layout);
    TPlacement* items[3] = {};
    for (int i = 0; i < 3 && sheet; ++i) items[i] = sheet->AppendItem(mPanels[face + size_t(i)]);
    if (!items[0] || !items[1] || !items[2]) {
      DropPageList();
      return false;
    }
    // Only the very first panel of the first sheet can be turned.
    Turn(items[0], face == 0 && TurnsFirstPanel());
    if (fitted) {
      // One scale for the three: the smallest at which each has room in its third.
      double s = 0;
      for (int i = 0; i < 3; ++i) {
        const RealRect box = items[i]->PageBox();
        // An empty panel would divide by zero and has no say in the scale; if all three are empty,
        // s stays 0 and nothing is scaled.
        if (!(box.Width() > 0) || !(box.Height() > 0)) continue;
        const double si = std::min(areas[i].Width() / box.Width(), areas[i].Height() / box.Height());
        s = (s == 0 || si < s) ? si : s;
      }
      for (int i = 0; i < 3 && s > 0; ++i) items[i]->Scale(float(s));
    }
    for (int i = 0; i < 3; ++i) {
      items[i]->CenterIn(areas[i]);
      items[i]->ClipToPageRect(areas[i]);
    }
  }
  return true;
}

bool PageCanvas::DrawSheetPreview(const RealTransform& paperToView, const IntRect& clip, WINDOW view,
                                  const PrintAreaSource& layout, double gap) {
  // Needs pages made by an earlier PreparePrint; without them nothing is drawn.
  if (!mHasPages) return false;
  float paperW = 0, paperH = 0, t = 0, l = 0, b = 0, r = 0;
  layout.GetPaperSizeMm(&paperW, &paperH);
  layout.GetUnprintableMargins(&t, &l, &b, &r);
  std::unique_ptr<TilePixmap> picture(MakeTilePixmap(64, 64));
  // This is the sheet of the first row and column in view units; the others are shifted copies of
  // it, with the gap also in view units.
  const RealRect sheet = paperToView.MapRect(RealRect::Raw(0, 0, paperW, paperH));
  const double stepX = sheet.Width() + gap, stepY = sheet.Height() + gap;
  // A rectangle filled and outlined in a colour, where it meets the clip.
  auto fill = [&](const RealRect& rr, COLOR colour) {
    const IntRect ir(int32_t(rr.left), int32_t(rr.top), int32_t(rr.right), int32_t(rr.bottom));
    const IntRect cut(std::max(ir.left, clip.left), std::max(ir.top, clip.top), std::min(ir.right, clip.right),
                      std::min(ir.bottom, clip.bottom));
    // A speck of at most one unit both ways is skipped, but a thin line, say 1 x 20, is still
    // drawn.
    if (cut.right - cut.left <= 1 && cut.bottom - cut.top <= 1) return;
    if (cut.right <= cut.left || cut.bottom <= cut.top) return;
    CPEN pen{1, PAT_SOLID, P_SOLID, colour};
    CBRUSH brush{PAT_SOLID, colour};
    xvt_dwin_set_cpen(view, &pen);
    xvt_dwin_set_cbrush(view, &brush);
    const RCT rc = cut.ToRCT();
    xvt_dwin_draw_rect(view, &rc);
  };
  bool ok = true;
  size_t page = 0;
  // The grid may have more cells than there are pages; drawing stops at the last page.
  for (uint16_t row = 0; row < SheetRows() && ok; ++row)
    for (uint16_t col = 0; col < SheetColumns() && ok && page < Pages().size(); ++col, ++page) {
      const double x = col * stepX, y = row * stepY;
      const RealRect here = RealRect::Raw(sheet.left + x, sheet.top + y, sheet.right + x, sheet.bottom + y);
      // The grey rectangle goes first, so the white sheet covers all of it but a strip 4 wide at
      // the right and bottom, which reads as a shadow.
      fill(RealRect::Raw(here.left + 4, here.top + 4, here.right + 4, here.bottom + 4), 0x555555);
      fill(here, 0xFFFFFF);
      // A page of another type stays a blank sheet, and the walk goes on with the next one.
      auto* items = dynamic_cast<PrintSheet*>(Pages()[page].get());
      if (!items) continue;
      // Printable-area millimetres are shifted to paper millimetres, then into the view.
      const RealTransform toView = RealTransform::Translation(x, y)
                                       .Compose(paperToView)
                                       .Compose(RealTransform::Translation(l, t));
      // A failed page ends both loops through ok, and the failure is returned.
      ok = items->DrawPreview(toView, clip, view, picture.get());
    }
  return ok;
}
