// The placements the canvas kinds lay their pieces out with.
#include <algorithm>
#include <cmath>

#include "document/canvas/CanvasKinds.h"
#include "document/canvas/PageCanvas.h"

namespace {

// Mirroring in both directions equals a half turn, so the box keeps its width and height.
void Turn(TPlacement* p, bool turn) {
  if (!turn) return;
  p->FlipHorizontal();
  p->FlipVertical();
}

// Moves the piece's paper box so that its top-left corner lies at (x, y).
void MoveCornerTo(TPlacement* p, double x, double y) { p->MoveTo(RealRect::Raw(x, y, x, y)); }

// Copies of a piece that fit across a length: 1 + max(0, floor((area - piece) / (piece + gap))).
uint16_t RepeatCount(double area, double piece, double gap) {
  const double step = piece + gap;
  if (!(step > 0)) return 1;
  // The last copy needs no gap after it, hence area - piece. With area 200, piece 60 and gap 10,
  // 140 / 70 gives 2 extra copies, 3 in all.
  const double extra = std::floor((area - piece) / step);
  // A piece larger than the area gives a negative count, raised to 0 so that one copy remains; the
  // upper limit keeps 1 + extra within uint16_t.
  return uint16_t(1 + std::clamp(extra, 0.0, 65534.0));
}

}  // namespace

// The page list takes ownership; the returned pointer is borrowed and lasts only while the sheet
// stays in the list. On null the list is unchanged.
PrintSheet* PageCanvas::AppendSheet(const PrintAreaSource& layout) {
  std::unique_ptr<PrintSheet> sheet = layout.NewSheet();
  if (!sheet) return nullptr;
  PrintSheet* raw = sheet.get();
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
  PrintSheet* sheet = canvas.AppendSheet(layout);
  TPlacement* item = sheet ? sheet->AppendItem(piece) : nullptr;
  if (!item) return false;
  Turn(item, turn);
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

bool PageCanvas::PlaceRepeated(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, double gx,
                               double gy, const RealPoint& shift, bool turn) {
  const double w = piece.Width(), h = piece.Height();
  const uint16_t n = RepeatCount(A.Width(), w, gx), m = RepeatCount(A.Height(), h, gy);
  // n pieces with n - 1 gaps between them: 3 pieces of 60 with gap 10 make 70 * 2 + 60 = 200,
  // which in an area 210 wide leaves 5 on each side.
  const double blockW = (w + gx) * (n - 1) + w, blockH = (h + gy) * (m - 1) + h;
  PrintSheet* sheet = AppendSheet(layout);
  TPlacement* item = sheet ? sheet->AppendItem(piece) : nullptr;
  if (!item) return false;
  Turn(item, turn);
  MoveCornerTo(item, A.left + (A.Width() - blockW) / 2 + shift.x, A.top + (A.Height() - blockH) / 2 + shift.y);
  item->ClipToPageRect(A);
  // The sheet holds a single item; the other copies come from these counts and steps, which must
  // match the block centred above.
  sheet->SetRepeat(n, m, float(w + gx), float(h + gy));
  return true;
}

bool PageCanvas::PlaceLabels(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece,
                             const RealPoint& corner, double gx, double gy, uint16_t rows, uint16_t columns,
                             bool turn) {
  PrintSheet* sheet = AppendSheet(layout);
  if (!sheet) return false;
  for (uint16_t r = 0; r < rows; ++r)
    for (uint16_t c = 0; c < columns; ++c) {
      TPlacement* item = sheet->AppendItem(piece);
      if (!item) return false;
      Turn(item, turn);
      // Counted from corner, without centring: with a piece 50 wide, gap 5 and corner.x 10, column
      // 2 starts at 120.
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
  // SetSheetGrid takes 16-bit counts, so a larger grid is refused here; 65536 would otherwise
  // become 0 in the cast.
  if (n > 65535 || m > 65535) return false;
  SetSheetGrid(uint16_t(m), uint16_t(n));
  for (int32_t r = 0; r < m; ++r)
    for (int32_t c = 0; c < n; ++c) {
      PrintSheet* sheet = AppendSheet(layout);
      TPlacement* item = sheet ? sheet->AppendItem(piece) : nullptr;
      if (!item) return false;
      Turn(item, turn);
      // Each sheet shows the next window of the piece, moved by the area less the overlap: with A
      // 200 wide and o 10, column 2 shifts the piece 380 to the left, and neighbours share a strip
      // of 10.
      MoveCornerTo(item, piece.left + A.left - c * (A.Width() - o), piece.top + A.top - r * (A.Height() - o));
      item->ClipToPageRect(A);
    }
  return true;
}

bool PageCanvas::PlaceFixedPoster(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, double o,
                                  uint16_t columns, uint16_t rows, bool turn) {
  // Sheets that overlap by their whole width would show nothing new.
  if (!(o < A.Width()) || !(o < A.Height()) || columns == 0 || rows == 0) return false;
  // Size of the joined sheets with each overlap counted once: 3 columns of 200 with overlap 10
  // span 600 - 20 = 580.
  const RealRect poster =
      RealRect::Raw(0, 0, columns * A.Width() - (columns - 1) * o, rows * A.Height() - (rows - 1) * o);
  // Fitted and centred once against the whole poster, so that the sheets share one scale; the
  // copies below differ only in position and clipping.
  TPlacement whole;
  whole.Init(piece);
  Turn(&whole, turn);
  whole.FitIn(poster);
  whole.CenterIn(poster);
  const RealRect box = whole.PageBox();
  SetSheetGrid(rows, columns);
  for (uint16_t r = 0; r < rows; ++r)
    for (uint16_t c = 0; c < columns; ++c) {
      PrintSheet* sheet = AppendSheet(layout);
      TPlacement* item = sheet ? sheet->AppendItemCopy(whole) : nullptr;
      if (!item) return false;
      MoveCornerTo(item, box.left + A.left - c * (A.Width() - o), box.top + A.top - r * (A.Height() - o));
      item->ClipToPageRect(A);
    }
  return true;
}

// Both faces are laid out by the same rules, one sheet each, first face first. The list is reset
// before the loop because the Place methods only append.
bool DoubleSidedCanvas::PreparePrint(const PrintAreaSource& layout) {
  RealRect R;
  ComputePrintableArea(layout, &R, nullptr, nullptr, nullptr, nullptr);
  ResetPageList();
  double sx = 0, sy = 0;
  layout.GetOrientedSpacing(&sx, &sy);
  const int16_t mode = layout.GetSizingMode();
  for (const RealRect* face : {&mFirst, &mSecond}) {
    bool ok;
    if (mode == 0) {
      ok = PlaceCentred(layout, R, *face, false);
    } else if (mode == 3 && LabelGridInForce()) {
      float pl = 0, pt = 0, pr = 0, pb = 0, ut = 0, ul = 0, ub = 0, ur = 0;
      layout.GetPaperMargins(&pl, &pt, &pr, &pb);
      layout.GetUnprintableMargins(&ut, &ul, &ub, &ur);
      // Paper margins count from the paper's edge, positions on the sheet from the printable
      // corner: a margin of 10 with 4 unprintable puts the first label at 6. The two getters above
      // return their sides in different orders.
      ok = PlaceLabels(layout, R, *face, RealPoint(pl - ul, pt - ut), sx, sy, mLabelRows, mLabelColumns, false);
    } else if (mode == 3) {
      const RealPoint shift = mUsePrintOffsets ? RealPoint(layout.GetSoftShiftX(true), layout.GetSoftShiftY(true))
                                               : RealPoint(0, 0);
      ok = PlaceRepeated(layout, R, *face, sx, sy, shift, false);
    } else {
      ok = PlaceFitted(layout, R, *face, false);
    }
    if (!ok) {
      // A failed placement can leave its sheet in the list, so the list is dropped rather than
      // keeping one face alone.
      DropPageList();
      return false;
    }
  }
  return true;
}
