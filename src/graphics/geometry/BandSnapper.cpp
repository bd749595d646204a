/*
 * Traces a closed ring of width points to an outline that follows the strongest edge inside the
 * band. Snap removes repeated points, has the stroke sections built, and then runs three stages
 * that depend on each other: SamplePieces makes one grid per pair of neighbouring sections and
 * fills it from the image, CollectPoints turns each grid column into one page point, and
 * FitOutline appends the fitted curves to the path. The path is touched only in the last stage, so
 * an earlier failure leaves it as it was. The snapper owns its pieces through raw pointers and
 * replaces them on each build.
 */
#include "graphics/geometry/BandSnapper.h"

#include <algorithm>
#include <cmath>

#include "engine/masks/BandEdge.h"
#include "foundation/MemoryPool.h"
#include "graphics/geometry/CurveFitter.h"
#include "graphics/geometry/FloatVector.h"
#include "graphics/objects/BezierPath.h"

namespace {

constexpr double kPi = 3.1415926535;

QuadPoint Q(float x, float y) { return {x, y}; }
QuadPoint Q(const CPoint& p) { return {p.x, p.y}; }

CPoint Midpoint(const BandSection& s) { return CPoint((s.a.x + s.b.x) / 2, (s.a.y + s.b.y) / 2); }

// The height of the section across the direction of the given angle.
double HeightAcross(const BandSection& s, double degrees) {
  // Turning both points back by the angle lays the direction along the x axis, which leaves the y
  // difference as the height. It is signed, so BuildPieces takes its absolute value.
  FloatVector a(s.a), b(s.b);
  a.Rotate(-degrees);
  b.Rotate(-degrees);
  return b.y - a.y;
}

// Rounds to the nearest 1/4096, so 1.5 becomes 6144. The clamp comes before the cast because an
// out-of-range double has no defined int32_t value.
int32_t ToFixed(double v) {
  const double f = std::floor(v * 4096.0 + 0.5);
  return int32_t(std::clamp(f, -2147483648.0, 2147483647.0));
}

}  // namespace

BandPiece::~BandPiece() { PoolFree(grid_); }

bool BandPiece::Init(BandImageSource* image, int32_t index, const CPoint corners[4], int32_t columns, int32_t rows) {
  image_ = image;
  index_ = index;
  for (int i = 0; i < 4; ++i) corners_[i] = corners[i];
  // The two extra columns and rows give the edge detector neighbours around the measured cells: 16
  // columns make a grid 18 wide, with section A at column 1 and section B at column 17.
  W_ = columns + 2;
  H_ = rows + 2;
  PoolFree(grid_);
  grid_ = static_cast<uint8_t*>(BandAllocate(size_t(W_) * size_t(H_) * 4));
  if (!grid_) return false;
  // Grid (1, 1) and (1, H-1) on section A, (W-1, 1) and (W-1, H-1) on section B.
  const QuadPoint rect[4] = {Q(1, 1), Q(1, float(H_ - 1)), Q(float(W_ - 1), 1), Q(float(W_ - 1), float(H_ - 1))};
  const QuadPoint doc[4] = {Q(corners[0]), Q(corners[1]), Q(corners[2]), Q(corners[3])};
  toDoc_.SetupForward(doc, rect);
  resultToDoc_.SetupForward(doc, rect);
  QuadPoint img[4];
  for (int i = 0; i < 4; ++i) {
    // Only the four corners go through DocToImage; grid points between them are placed by the
    // quadrilateral mapping set up from these results.
    const RealPoint p = image->DocToImage(RealPoint(corners[i].x, corners[i].y));
    img[i] = Q(float(p.x), float(p.y));
  }
  toImage_.SetupForward(img, rect);
  return true;
}

CPoint BandPiece::GridToDoc(float x, float y) const {
  const QuadPoint p = resultToDoc_.Map(Q(x, y));
  return CPoint(p.x, p.y);
}

// Reads the grid in 4 x 4 blocks, using the mapping and the memory that Init prepared. A failed
// read makes the answer false, but the remaining blocks are still read.
bool BandPiece::Sample() {
  uint8_t block[64];
  bool ok = true;
  for (int32_t y = 0; y < H_; y += 4)
    for (int32_t x = 0; x < W_; x += 4) {
      const QuadPoint g[4] = {toImage_.Map(Q(float(x), float(y))), toImage_.Map(Q(float(x + 4), float(y))),
                              toImage_.Map(Q(float(x), float(y + 4))), toImage_.Map(Q(float(x + 4), float(y + 4)))};
      int32_t corners[8];
      for (int i = 0; i < 4; ++i) {
        corners[2 * i] = ToFixed(g[i].x);
        corners[2 * i + 1] = ToFixed(g[i].y);
      }
      if (!image_->ReadBlock(corners, block)) ok = false;
      // Blocks may overhang the grid, and the bounds drop the excess: at width 18 the block at x =
      // 16 supplies just columns 16 and 17.
      for (int32_t j = 0; j < 4 && y + j < H_; ++j)
        for (int32_t i = 0; i < 4 && x + i < W_; ++i)
          for (int b = 0; b < 4; ++b) grid_[(size_t(y + j) * size_t(W_) + size_t(x + i)) * 4 + b] = block[(j * 4 + i) * 4 + b];
    }
  return ok;
}

// The caller provides room for Columns() points. The edge image and the row list are both freed on
// each way out.
int32_t BandPiece::EdgePoints(CPoint* out) const {
  uint8_t* edge = BandEdgeImage(grid_, W_, H_);
  if (!edge) return -1;
  auto* rows = static_cast<int32_t*>(BandAllocate(size_t(W_) * sizeof(int32_t)));
  const bool ok = rows && BandPeakRows(edge, W_, H_, true, rows);
  PoolFree(edge);
  if (!ok) {
    PoolFree(rows);
    return -1;
  }
  // Column W - 1 lies on section B and is left out, because the next piece measures that same
  // section as its column 1.
  for (int32_t c = 1; c <= W_ - 2; ++c) out[c - 1] = GridToDoc(float(c), float(rows[c]));
  PoolFree(rows);
  return W_ - 2;
}

void BandSnapper::DropPieces() {
  for (BandPiece* p : pieces_) delete p;
  pieces_.clear();
}

bool BandSnapper::BuildPieces() {
  DropPieces();
  const int32_t n = sections_.Count();
  for (int32_t i = 0; i < n; ++i) {
    const BandSection& A = sections_.At(i);
    // The modulo joins the last section to the first, so n sections give n pieces around the ring.
    const BandSection& B = sections_.At((i + 1) % n);
    const CPoint ma = Midpoint(A), mb = Midpoint(B);
    const double L = FloatVector(ma).Distance(FloatVector(mb));
    // One column per page unit at scale 1, within limits: a length of 250.7 gives 250 columns and
    // a length of 5 gives 16. The min with 1e9 keeps the cast in range.
    const int32_t columns = std::clamp(int32_t(std::min(L * columnScale_, 1e9)), 16, kMaxPieceColumns);
    const double angle = FloatVector(mb.x - ma.x, mb.y - ma.y).Angle();
    const double ha = HeightAcross(A, angle);
    const double hb = HeightAcross(B, angle);
    // The mean of both heights: 20 and -30 give 25 rows at scale 1.
    const double r = (std::fabs(hb) + std::fabs(ha)) * rowScale_ * 0.5;
    const int32_t rows = std::clamp(int32_t(std::min(r, 1e9)), 16, kMaxPieceRows);
    const CPoint corners[4] = {A.a, A.b, B.a, B.b};
    auto* piece = new BandPiece;
    // Stored before Init runs, so that DropPieces also deletes a piece whose allocation failed.
    pieces_.push_back(piece);
    if (!piece->Init(image_, i, corners, columns, rows)) return false;
  }
  return true;
}

BandSnapResult BandSnapper::SamplePieces() {
  if (!BuildPieces()) return BandSnapResult::kNoMemory;
  for (BandPiece* p : pieces_)
    if (!p->Sample()) return BandSnapResult::kReadFailed;
  return BandSnapResult::kDone;
}

int32_t BandSnapper::PointCount() const {
  int32_t total = 0;
  for (const BandPiece* p : pieces_) total += p->Columns();
  return total;
}

int32_t BandSnapper::CollectPoints(std::vector<CPoint>* out) const {
  // Sized in full beforehand because EdgePoints writes through a raw pointer; each piece fills
  // exactly its Columns() entries.
  out->assign(size_t(PointCount()), CPoint());
  int32_t at = 0;
  for (const BandPiece* p : pieces_) {
    const int32_t got = p->EdgePoints(out->data() + at);
    if (got < 0) return -1;
    at += got;
  }
  return at;
}

void BandSnapper::FitOutline(const std::vector<CPoint>& points, double tolerance, BezierPath* path) {
  if (points.size() < 2) return;
  // The angle is measured between the legs to the two neighbouring points, so a bend sharper than
  // 120 degrees stays a corner and a wider one is smoothed.
  const CurveFitter fitter(int32_t(points.size()), points.data(), true, 120.0 * kPi / 180.0);
  const std::vector<CubicQuad> curves = fitter.Fit(float(tolerance));
  if (curves.empty()) return;
  auto R = [](const CPoint& p) { return RealPoint(p.x, p.y); };
  path->MoveTo(R(curves[0].P0), R(curves[0].P1), R(curves[0].P2), R(curves[0].P3));
  for (size_t i = 1; i < curves.size(); ++i) path->CurveTo(R(curves[i].P1), R(curves[i].P2), R(curves[i].P3));
  const RealPoint first = R(curves[0].P0), last = R(curves.back().P3);
  // A closing curve is added only when the last end misses the start, as can happen after Fit
  // drops a tiny curve at either end.
  if (std::fabs(last.x - first.x) >= 1e-12 || std::fabs(last.y - first.y) >= 1e-12) path->SmoothCurveTo(first, first);
}

BandSnapResult BandSnapper::Snap(const WidthPoint* ring, int32_t n, double tolerance, BezierPath* path) {
  sections_.Free();
  // Repeated points make no section of their own.
  std::vector<WidthPoint> distinct;
  for (int32_t i = 0; i < n; ++i) {
    const WidthPoint& p = ring[i];
    const WidthPoint* q = distinct.empty() ? nullptr : &distinct.back();
    // Compared with the last point kept, not the last one read, so a whole run of repeats
    // collapses into its first point.
    if (!q || std::fabs(double(p.x) - q->x) >= 1e-12 || std::fabs(double(p.y) - q->y) >= 1e-12) distinct.push_back(p);
  }
  // The ring closes by itself, so end points that repeat the first would only make a section of no
  // length.
  while (distinct.size() > 1 && std::fabs(double(distinct.back().x) - distinct.front().x) < 1e-12 &&
         std::fabs(double(distinct.back().y) - distinct.front().y) < 1e-12)
    distinct.pop_back();
  n = int32_t(distinct.size());
  if (n < 3) return BandSnapResult::kTooFewPoints;
  if (BuildStrokeOutline(sections_, distinct.data(), n) < n) return BandSnapResult::kNoMemory;
  if (sections_.Count() < 3) return BandSnapResult::kTooFewPoints;
  const BandSnapResult sampled = SamplePieces();
  if (sampled != BandSnapResult::kDone) return sampled;
  std::vector<CPoint> points;
  if (CollectPoints(&points) < 0) return BandSnapResult::kNoMemory;
  FitOutline(points, tolerance, path);
  return BandSnapResult::kDone;
}
