#pragma once
// The cloning overlay of a picture: a chain of clone stages, each a coverage grid over the picture
// with the displacement (and scale) from the painted place to the place copied. Reading a pixel
// through a stage blends, by its coverage, the pixel at the place with the pixel it copies, both
// read through the stages below. Stages are shared (reference counted): overlays kept by undo
// steps and by the picture hold the same stages safely. A stage's grid is an entry of the shared
// grid table (written with the project's grids); without a table the stage keeps the grid itself.
// In a project file each stage is an "MCLN" "0001" record of the picture's chunk.
#include <cstdint>

#include "foundation/RefObject.h"

class ChunkStream;
class TCellGrid;
class TImagePicture;

class CloneStage : public TRefObject {
 public:
  // Takes the grid (its samples kept as a project file stores them). Origin and offset in 20.12 picture units; unit: picture pixels per grid cell,
  // kept as a project file stores it; factor: 256 x the source's size per destination size (256
  // copies unscaled).
  CloneStage(TCellGrid* grid, int32_t originX, int32_t originY, float unit, int32_t offsetX,
             int32_t offsetY, int32_t factor);
  // The longest chain a project file may hold.
  static constexpr int32_t kMaxChain = 4096;
  ~CloneStage() override;
  CloneStage(const CloneStage&) = delete;
  CloneStage& operator=(const CloneStage&) = delete;

  // Coverage 0..4096 at a 20.12 picture position.
  int32_t CoverageAt(int32_t x, int32_t y) const;
  // Where the pixel at a 20.12 position is copied from.
  void SourceOf(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const;
  // Reads through this stage and the ones below (the picture's image at the bottom); raw pixels,
  // 4 bytes each (byte 0 nothing, then red, green, blue).
  bool Read16(const TImagePicture& picture, const int32_t corners[8], uint8_t* pixels) const;
  bool Read1(const TImagePicture& picture, int32_t x, int32_t y, uint8_t* pixel) const;

  const PSmartPtr& Next() const { return next; }
  void SetNext(const PSmartPtr& n) { next = n; }
  int32_t StageCount() const;
  // The grid's entry in the shared grid table; 0 when the stage keeps its grid itself.
  int32_t GridEntry() const { return entry_; }
  // Whether the grids of the chain from this stage on are written with the project.
  void MarkForSave(bool flag) const;

  // The chain from this stage on, one "MCLN" "0001" chunk a stage; the last one's more byte says
  // whether further records follow. True when every chunk went out.
  bool WriteChain(ChunkStream& s, bool moreAfter) const;
  // A chain of records into top; refuses (the stream's error 13032, false) a record that is not
  // a stage, a unit or factor that cannot be used, a grid the file does not hold and a chain
  // longer than kMaxChain.
  static bool ReadChain(ChunkStream& s, PSmartPtr& top);

  int32_t originX, originY;
  float unit;
  int32_t offsetX, offsetY;
  int32_t factor;

 private:
  class GridUse;
  CloneStage(int32_t entry, int32_t originX, int32_t originY, float unit, int32_t offsetX,
             int32_t offsetY, int32_t factor);
  static int32_t Coverage(const TCellGrid* grid, int32_t x, int32_t y, int32_t originX, int32_t originY,
                          float unit);

  TCellGrid* own_ = nullptr;
  int32_t entry_ = 0;
  PSmartPtr next;
};

// Puts a stage on top of the picture's cloning overlay (the old overlay becomes its next stage).
void PushCloneStage(TImagePicture& picture, CloneStage* stage);

// A soft round dab of a size (8..80) stamped into an 8-bit coverage mask.
class BrushDab {
 public:
  explicit BrushDab(int32_t size);
  int32_t Size() const { return size_; }
  // trunc(size / (2 sqrt(ln 255))).
  int32_t Spacing() const;
  // Raises the (2 size - 1)^2 bytes around centre (row stride given) toward 255 by strength s.
  void Stamp(int32_t s, uint8_t* centre, int32_t stride) const;
  uint8_t At(int32_t i, int32_t j) const { return table_[size_t(j) * size_t(size_) + size_t(i)]; }

 private:
  int32_t size_;
  uint8_t table_[80 * 80];
};
