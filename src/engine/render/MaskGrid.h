#pragma once
// Multi-resolution masks: a sparse grid of square cells (empty, full, or a pyramid of samples)
// sampled through mask stages that map page positions into it. 4096 = fully shown.
#include <cstddef>
#include <cstdint>

#include "engine/render/FieldGrids.h"
#include "engine/render/FieldStage.h"

class BinaryStream;
class ChunkStream;
struct CurveSegment;

class TMaskCell {
 public:
  TMaskCell() = default;
  ~TMaskCell();
  TMaskCell(const TMaskCell&) = delete;
  TMaskCell& operator=(const TMaskCell&) = delete;

  // From level-L samples with a one-sample border ((2^(L-1) + 3)^2 values); null without memory.
  static TMaskCell* Build(int32_t level, const int16_t* bordered);
  // The 65 x 65 detail map from 35 x 35 samples (a 33 x 33 grid with a border, scaled by 64).
  bool BuildDetail(const int16_t* samples35);
  int32_t Sample(int32_t fx, int32_t fy, int32_t level);
  int32_t Compact();
  bool EnsureUnpacked();
  int32_t SampleCount() const { return kLevelStart[finestLevel + 1]; }
  bool Write(BinaryStream& s);
  // oldForm: finest level and raw samples only (versions up to "0004").
  static TMaskCell* Read(BinaryStream& s, bool oldForm);

  int16_t finestLevel = 0;
  int16_t* samples = nullptr;
  int8_t* detail = nullptr;
  uint8_t* packed = nullptr;
  uint16_t packedLength = 0;
};

class TCellGrid : public TSharedGrid {
 public:
  enum Unread { kUnread };
  TCellGrid();  // 16 x 16 full cells
  TCellGrid(int32_t rows, int32_t cols);  // empty cells
  explicit TCellGrid(Unread);  // ready to be read
  ~TCellGrid() override;

  uint32_t Kind() const override { return FourCharCode("MSQ2"); }
  bool Write(BinaryStream& s) override;
  bool Read(BinaryStream& s, uint32_t version) override;
  int32_t Compact() override;

  // True (and nothing done) outside the grid or for a set cell; false otherwise, also when the
  // coverage flags exist and the cell has none (nothing made then).
  bool CreateCell(int32_t col, int32_t row, int32_t level, const int16_t* samples,
                  const int16_t* detailSamples);
  void MarkFull(int32_t col, int32_t row);
  // Keeps rows firstRow.. and columns firstCol.. of the given counts and frees the other cells;
  // false (grid unchanged) for a range outside the grid, a grid with coverage flags or no memory.
  bool Crop(int32_t firstRow, int32_t firstCol, int32_t keepRows, int32_t keepCols);
  void Lookup(int32_t x, int32_t y, int32_t level, int32_t& value, int32_t& coverage) const;
  bool HasCoverageFlags() const { return masks != nullptr; }
  // Whether mask position (x, y) in units lies on one of the grid's cells.
  bool Contains(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && (x >> 12) < cols && (y >> 12) < rows;
  }
  bool HasCells() const { return tiles != nullptr; }
  // Coverage flags of a cell: null, FullEntry() or 81 bytes; the table is made on first use.
  void SetCoverageFlags(int32_t col, int32_t row, const uint8_t* flags81);
  TMaskCell* CellAt(int32_t index) const { return static_cast<TMaskCell*>(tiles[index]); }
  const uint8_t* FlagsAt(int32_t index) const { return masks ? masks[index] : nullptr; }
  // Takes the outline over (the old one is freed).
  void SetOutline(CurveSegment* list);
  // About how wide the outline's strokes are, in tiles: twice the covered area over the outline's
  // length (a long stroke's width, a disc's radius); 0 without an outline or coverage.
  float StrokeWidth();
  // Whether a tile of rows r0..r1 and columns c0..c1 (clipped to the grid) holds coverage.
  bool AnyCellIn(int32_t c0, int32_t c1, int32_t r0, int32_t r1) const;
  CurveSegment* outline = nullptr;

 private:
  void FreeCells();
  float strokeWidth_ = -1;  // unknown until asked, again after a change of cells or outline
};

// One mask stage (chunk "MCK2") over a cell grid; stages chain and are composed in order.
class TPyramidFilter : public TFieldStage {
 public:
  TPyramidFilter();
  // Registers the grid in the shared-object table and holds a reference.
  explicit TPyramidFilter(TCellGrid* grid, const PerspectiveMatrix& pageToMask);
  explicit TPyramidFilter(int32_t gridIndex);
  ~TPyramidFilter() override;

  bool Lock() override;
  // Lock for sampling as a content's coverage source: until Unlock, a stage leaves the value
  // alone outside its grid, so an inverted stage covers nothing there.
  bool LockAsSource();
  void Unlock() override;
  int32_t Kind() const override { return 1; }
  bool Write(ChunkStream& s) override;
  bool Read(ChunkStream& s) override;
  TFieldStage* Clone() const override;
  TFieldStage* NextStage() const override { return next; }
  TPyramidFilter* CloneChain() const;

  // One pixel (replaces v where a stage has no grid), the next pixel of a row, a 4 x 4 block.
  void ValueAt(int32_t& v, float x, float y);
  void NextValue(int32_t& v);
  void Block4x4(int32_t v[16], int32_t bx, int32_t by);
  // A 4 x 4 block held to 16 bits, its edges sharpened when asked.
  void Block4x4(int16_t v[16], int32_t bx, int32_t by, bool sharpen);
  // Row and block set-up of every stage with a grid.
  void ForEachStageA(float step, float x, float y);
  void ForEachStageB(float step, float x, float y);
  void ToggleInverted();
  void InsertChainAfter(TPyramidFilter* chain);
  CurveSegment* GetOutline();
  void PrepareDisplace();
  bool Displace(float& x, float& y);

  // Whether a stage's outline has strokes narrower than twice the distance that the page step
  // spans in its grid near page point (x, y): such strokes can pass between points a step apart.
  bool HasStrokesNarrowerThan(float step, float x, float y);
  // Whether the locked chain can give coverage inside the page square of side step at (x, y):
  // false only when every stage reads empty cells of its grid (or lies outside it) there.
  bool MayCover(float x, float y, float step);

  bool Enabled() const { return enabled != 0; }
  bool Inverted() const { return mode == 2; }
  bool Exact() const { return exact != 0; }

  TPyramidFilter* next = nullptr;
  uint8_t enabled = 1;
  uint8_t exact = 0;
  uint8_t asSource = 0;  // set between LockAsSource and Unlock
  float displacementScale = 0;
  PerspectiveMatrix inverse;

 private:
  TCellGrid* Grid() const;
  void Compose(int32_t& v, int32_t gx, int32_t gy, int32_t level, bool replaceWithoutGrid);
};

// A new empty mask object for a chunk tag: "MCK2" gives a stage, other tags none.
TPyramidFilter* CreateMaskByCode(uint32_t tag);
