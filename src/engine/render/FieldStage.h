#pragma once
// A field stage places one shared grid on the page through a projective matrix from document
// coordinates into grid space (1.0 = one tile = 4096 units) and walks it along raster rows and
// 4 x 4 pixel blocks in fixed point. Stages form chains composed in order.
#include <cstdint>

#include "imagekit/core/PerspectiveMatrix.h"

class ChunkStream;
class TSharedGrid;

struct FieldPoint {
  float x = 0;
  float y = 0;
};

class TFieldStage {
 public:
  TFieldStage();
  TFieldStage(const TFieldStage& other);  // shares the grid (one more reference)
  TFieldStage& operator=(const TFieldStage&) = delete;
  virtual ~TFieldStage();

  virtual bool Lock();
  virtual void Unlock();
  virtual int32_t Kind() const { return 0; }
  virtual bool Write(ChunkStream& s);
  virtual bool Read(ChunkStream& s);
  // Grows [outMin, outMax] by the chain's extent inside the window; sets the detail levels.
  virtual void ComputeExtent(FieldPoint& outMin, FieldPoint& outMax, const FieldPoint& windowMin,
                             const FieldPoint& windowMax, float scale);
  virtual TFieldStage* Clone() const;
  virtual void SaveMatrix() {}
  virtual void RestoreMatrix() {}
  virtual void Reserved(int32_t) {}
  // The next stage of the chain (derived classes own it).
  virtual TFieldStage* NextStage() const { return nullptr; }

  // Whole-chain operations.
  void ComputeBounds(float& left, float& top, float& right, float& bottom);
  void ComputeExtentInRaster(int32_t rows, int32_t cols, float originX, float originY, float cell,
                             FieldPoint& outMin, FieldPoint& outMax);
  void MarkForSave(bool flag);
  void SaveToSpare(int which);
  void RestoreFromSpare(int which);
  void TransformBy(const PerspectiveMatrix& m);

  // Grid management.
  bool HasGrid() const { return gridId != 0; }
  int32_t GridId() const { return gridId; }
  // Registers the grid and holds one reference.
  bool AttachGrid(TSharedGrid* grid);
  void AttachGridId(int32_t id);  // one more reference
  void ReleaseGrid();

  // The stage's own part of the stored form and of a copy.
  bool WriteBasePart(ChunkStream& s) const { return WriteBase(s) && WriteGridRef(s); }
  bool ReadBasePart(ChunkStream& s, bool oldMatrix, bool inlineGrid, uint32_t inlineKind) {
    return ReadBase(s, oldMatrix) && ReadGridRef(s, inlineGrid, inlineKind);
  }
  void CopyPart(const TFieldStage& other);

  // Point position in grid units for a document point (projective division).
  void MapPoint(float x, float y, int32_t& gx, int32_t& gy) const;
  // Row stepping: BeginRowStep, then CurrentPosition and AdvanceRow per pixel.
  void BeginRowStep(float cell, float x, float y);
  void CurrentPosition(int32_t& gx, int32_t& gy) const { gx = posX, gy = posY; }
  void AdvanceRow();
  // Block stepping: positions of the 16 pixels of block (i, j), row by row.
  void BeginBlockStep(float cell, float x, float y);
  void BlockPositions(int32_t i, int32_t j, int32_t gx[16], int32_t gy[16]) const;

  PerspectiveMatrix* matrix = nullptr;  // owned; optional in the stored form
  PerspectiveMatrix spare1, spare2;
  int32_t posX = 0, posY = 0;
  int32_t gridId = 0;
  bool affine = true;
  int32_t numX = 0, numY = 0;
  int32_t stepX = 0, stepY = 0;
  int32_t fracX = 0, fracY = 0;
  int32_t fracStepX = 0, fracStepY = 0;
  int32_t blockX0 = 0, blockY0 = 0;
  int32_t blockInt[4] = {0, 0, 0, 0};   // a, b, c, d terms
  int32_t blockFrac[4] = {0, 0, 0, 0};
  int32_t blockPixel[4] = {0, 0, 0, 0};
  bool stepFlagX = false, stepFlagY = false;
  float w = 1, wStep = 0;
  double projX0 = 0, projY0 = 0, projW0 = 1, projTerm[6] = {0, 0, 0, 0, 0, 0};
  int16_t detailLevel = 32;
  int32_t mode = 0;
  int32_t flags = 0;
  TSharedGrid* lockedGrid = nullptr;

 protected:
  // The base part of the stored form (without chunk framing).
  bool WriteBase(ChunkStream& s) const;
  bool ReadBase(ChunkStream& s, bool oldMatrix);
  // Grid byte and id; oldInline: version "0001" with the grid's body inline of the given kind.
  bool WriteGridRef(ChunkStream& s) const;
  bool ReadGridRef(ChunkStream& s, bool inlineGrid, uint32_t inlineKind);
  // Applies a whole-chain operation.
  template <typename F>
  void ForChain(F f) {
    for (TFieldStage* s = this; s; s = s->NextStage()) f(*s);
  }
};

// Composes one sample into an accumulator of n channels; weight is the channel inverted by
// mode 2.
void ComposeSample(int32_t* acc, int32_t* sample, int32_t n, int32_t weightChannel, int32_t mode,
                   bool hasMasks, int32_t coverage);

class ColourField;
class DisplacementField;
class TPyramidFilter;

// Colour stages (chunk "MCK4") over colour fields: colour 0..2 and alpha.
class TColourStage : public TFieldStage {
 public:
  TColourStage() = default;
  TColourStage(const TColourStage& other);
  ~TColourStage() override;
  bool Lock() override;
  void Unlock() override;
  int32_t Kind() const override { return 3; }
  bool Write(ChunkStream& s) override;
  bool Read(ChunkStream& s) override;
  TFieldStage* Clone() const override { return new TColourStage(*this); }
  void SaveMatrix() override;
  void RestoreMatrix() override;
  TFieldStage* NextStage() const override { return next; }
  void TransformFromSaved(const PerspectiveMatrix& m);

  void BeginRow(float cell, float x, float y);
  void SampleNext(int32_t acc[4]);
  void BeginBlocks(float cell, float x, float y);
  void SampleBlock(int32_t acc[16][4], int32_t blockColumn, int32_t blockRow);
  void SamplePoint(int32_t acc[4], float x, float y);

  TColourStage* next = nullptr;
  ColourField* grid = nullptr;
  PerspectiveMatrix spare3;
};

// Displacement stages (chunk "MCK3") over displacement fields: x, y and weight.
class TDisplacementStage : public TFieldStage {
 public:
  TDisplacementStage() = default;
  TDisplacementStage(const TDisplacementStage& other);
  ~TDisplacementStage() override;
  bool Lock() override;
  void Unlock() override;
  int32_t Kind() const override { return 2; }
  bool Write(ChunkStream& s) override;
  bool Read(ChunkStream& s) override;
  TFieldStage* Clone() const override { return new TDisplacementStage(*this); }
  void SaveMatrix() override;
  void RestoreMatrix() override;
  TFieldStage* NextStage() const override { return next; }
  void TransformFromSaved(const PerspectiveMatrix& m);

  void BeginRow(float cell, float x, float y);
  void SampleNext(int32_t acc[3]);
  void BeginBlocks(float cell, float x, float y);
  void SampleBlockWeights(int32_t acc[16], int32_t blockColumn, int32_t blockRow);
  void SamplePoint(int32_t acc[3], float x, float y);
  // A displacement chain from a locked mask chain.
  static TDisplacementStage* FromPyramidFilter(TPyramidFilter& chain);

  TDisplacementStage* next = nullptr;
  DisplacementField* grid = nullptr;
  PerspectiveMatrix spare3;
};

// Detail level for a zoom value V: 32 above 2e9, else 1 + the bit length of its integer part.
int16_t DetailLevelFor(double v);
