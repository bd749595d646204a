#pragma once
// Turns a closed highlighter band into an outline along the object's edge inside it: the band is
// cut into pieces between consecutive stroke points, each piece resampled from the photo into a
// grid (columns along the band, rows across), the row of the strongest brightness step taken in
// every column, and the edge points of all pieces fitted with a closed Bezier path.
#include <cstdint>
#include <vector>

#include "engine/geometry/FloatGeometry.h"
#include "engine/geometry/Geometry.h"
#include "engine/render/QuadMapping.h"

class BezierPath;

// The photo under the band.
class BandImageSource {
 public:
  virtual ~BandImageSource() = default;
  virtual RealPoint DocToImage(const RealPoint& p) const = 0;
  // The 16 pixels of a 4 x 4 block spread over the image quadrilateral given in 20.12 values
  // (x, y of top-left, top-right, bottom-left, bottom-right), row by row, 4 bytes each: one
  // unused byte, then red, green, blue. False when the read failed.
  virtual bool ReadBlock(const int32_t corners[8], uint8_t pixels[64]) = 0;
};

enum class BandSnapResult { kDone, kTooFewPoints, kNoMemory, kReadFailed };

class BandPiece {
 public:
  BandPiece() = default;
  ~BandPiece();
  BandPiece(const BandPiece&) = delete;
  BandPiece& operator=(const BandPiece&) = delete;

  // Corners: section A's two points, then section B's. False when the grid cannot be allocated.
  bool Init(BandImageSource* image, int32_t index, const CPoint corners[4], int32_t columns, int32_t rows);
  bool Sample();
  // Writes W - 2 edge points (page coordinates) and answers their number; -1 when the detector
  // could not allocate its working blocks.
  int32_t EdgePoints(CPoint* out) const;
  // The page point of a grid point.
  CPoint GridToDoc(float x, float y) const;

  int32_t Columns() const { return W_ - 2; }
  int32_t Rows() const { return H_ - 2; }
  const uint8_t* Grid() const { return grid_; }

 private:
  BandImageSource* image_ = nullptr;
  uint8_t* grid_ = nullptr;
  CPoint corners_[4];
  int32_t index_ = 0;
  int32_t W_ = 0, H_ = 0;
  QuadMapping toDoc_, toImage_, resultToDoc_;
};

class BandSnapper {
 public:
  // Pieces keep at most this many columns and rows (the detector's per-column arrays).
  static constexpr int32_t kMaxPieceColumns = 9998;
  static constexpr int32_t kMaxPieceRows = 1022;

  explicit BandSnapper(BandImageSource* image) : image_(image) {}
  ~BandSnapper() { DropPieces(); }
  BandSnapper(const BandSnapper&) = delete;
  BandSnapper& operator=(const BandSnapper&) = delete;

  // The ring's points (the closing repeat left out) with their full widths; the edge outline is
  // appended to path as one closed subpath (tolerance in page units).
  BandSnapResult Snap(const WidthPoint* ring, int32_t n, double tolerance, BezierPath* path);

  BandSnapResult SamplePieces();
  int32_t PointCount() const;
  // Every piece's edge points in piece order; -1 when a piece could not be measured.
  int32_t CollectPoints(std::vector<CPoint>* out) const;
  int32_t PieceCount() const { return int32_t(pieces_.size()); }
  const BandPiece& Piece(int32_t i) const { return *pieces_[size_t(i)]; }
  const OffsetPairList& Sections() const { return sections_; }

  // Fits the points with a closed path appended to path.
  static void FitOutline(const std::vector<CPoint>& points, double tolerance, BezierPath* path);

 private:
  bool BuildPieces();
  void DropPieces();

  BandImageSource* image_;
  float columnScale_ = 1.0f;
  float rowScale_ = 1.0f;
  OffsetPairList sections_;
  std::vector<BandPiece*> pieces_;
};
