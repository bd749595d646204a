#pragma once
// Output cells of 4 x 4 pixels: each collects, content by content, a chain of linear terms
// (constant colours, weighted picture samples) and colour operations, refined into 16 pixels
// when a blend leaves the 16-bit range. Weights and gains are 4.12; colour lanes are 12-bit.
#include <cstddef>
#include <cstdint>

#include "engine/render/PixelKernels.h"
#include "engine/render/ScratchArena.h"

// What a weighted sample reads: four bytes (alpha, red, green, blue) at a position in the
// picture's sampling units (20.12 for pictures).
class CellPicture {
 public:
  virtual ~CellPicture() = default;
  virtual void ReadPixel(int32_t x, int32_t y, uint8_t argb[4]) = 0;
  // The 16 pixels of a cell from its four corner positions (x, y of the cell's own, right, below
  // and below-right points); false when the source has no such read (argb untouched).
  virtual bool ReadPixels16(const int32_t at[8], uint8_t argb[64]) {
    (void)at, (void)argb;
    return false;
  }
};

// The program-wide background pixel that cells and nodes start empty cells from.
Pixel4& BackgroundPixel();

// The accumulators' own arena.
ScratchArena& CellScratchArena();

// v scaled by a 4.12 factor: saturated at 2^27, overflow beyond +-2^26.
int16_t ScaleValue(int32_t w, int32_t v, bool* overflow);

// One table entry (c, d1, d2, d3) over a pixel's lanes 1..3: c = 0 replaces by d, c = 4096 adds d,
// otherwise d + c x lane >> 12; saturated. The index is clamped to 0..4095.
void ApplyTableEntry(const int16_t (*table)[4], int32_t index, Pixel4& p);

class CellColorOp {
 public:
  virtual ~CellColorOp() = default;
  virtual void ApplyPixel(Pixel4& p) const = 0;
  // n x n pixels; indexes (one per pixel) where the operation takes them.
  virtual void ApplyBlock(Pixel4* pixels, const int16_t* indexes, int32_t n) const = 0;
  // The one-pixel form over the 16 pixels of a cell.
  virtual void ApplyCell(Pixel4 pixels[16]) const {
    for (int i = 0; i < 16; ++i) ApplyPixel(pixels[i]);
  }
  static void* operator new(size_t n);
  static void operator delete(void*) {}
  int16_t gain = 4096;
};

// Entry layout of a table: (c, dr, dg, db), c being the transmittance of what lies beneath.
class CellTableOp : public CellColorOp {
 public:
  void ApplyPixel(Pixel4& p) const override;
  void ApplyCell(Pixel4 pixels[16]) const override;
  void ApplyBlock(Pixel4* pixels, const int16_t* indexes, int32_t n) const override;
  int16_t index = 0;
  int16_t depth = 0;
  const int16_t (*table)[4] = nullptr;
};

class CellColorAddOp : public CellColorOp {
 public:
  void ApplyPixel(Pixel4& p) const override;
  void ApplyBlock(Pixel4* pixels, const int16_t* indexes, int32_t n) const override;
  int16_t weight = 0;
  int16_t depth = 0;
  Pixel4 colour;
  CellPicture* source = nullptr;
};

struct WeightedSample {
  CellPicture* picture = nullptr;
  Pixel4 cached;  // lane 1 is 0x7fff until fetched
  int32_t x = 0, y = 0;
  int32_t weight = 0;
  int32_t depth = 0;
  WeightedSample* next = nullptr;
  // Picture positions of the cell's right, below and below-right points (six values), or null:
  // with them the sample is read pixel by pixel across the cell.
  const int32_t* corners = nullptr;
};

struct CellChainNode {
  Pixel4* colour = nullptr;
  WeightedSample* firstSample = nullptr;
  WeightedSample* lastSample = nullptr;
  CellColorOp* op = nullptr;
  CellChainNode* next = nullptr;
  CellChainNode* previous = nullptr;
};

namespace CellChain {
// Adds every node's terms and samples to p and applies its operation, node by node.
void Evaluate(CellChainNode* first, Pixel4& p);
// The chain over the cell's 16 pixels: pixel by pixel when a sample carries its cell's corners,
// else the one value of Evaluate everywhere.
void EvaluateCell(CellChainNode* first, Pixel4 out[16]);
}

class CellAccumulator {
 public:
  // Starts an empty chain of one node holding the background pixel.
  bool Reset();
  void Release();

  // The uniform blends; true when the cell should be refined. corners (six values, kept by the
  // caller until the cell is resolved) make the sample cover the cell pixel by pixel.
  bool BlendTintedPicture(int32_t w, const Pixel4& term, CellPicture* picture, int32_t x,
                          int32_t y, int32_t sampleWeight, int32_t depth,
                          const int32_t* corners = nullptr);
  bool BlendPicture(int32_t w, CellPicture* picture, int32_t x, int32_t y, int32_t sampleWeight,
                    int32_t depth, const int32_t* corners = nullptr);
  bool BlendColor(int32_t w, const Pixel4& premultiplied);
  bool BlendTable(const int16_t (*table)[4], int16_t index, int16_t depth);
  bool BlendColorAdd(const Pixel4& colour, CellPicture* source, int16_t weight, int16_t depth);
  // A colour operation of the caller's kind (arena-allocated) applied to what lies beneath.
  bool BlendOperation(CellColorOp* op) { return AppendOp(op); }

  // The refined cell's 16 pixels, made from the background pixel on first use; null when
  // memory ran out.
  Pixel4* Pixels();
  bool HasPixels() const { return pixels != nullptr; }
  // 16 records of five values {transmittance, four components}, {4096, 0, 0, 0, 0} at first.
  int16_t (*Alternate())[5];
  bool HasAlternate() const { return alternate != nullptr; }

  // The cell's 16 output pixels: the refined pixels, else the chain's value everywhere.
  void Resolve(Pixel4 out[16]) const;

  Pixel4* pixels = nullptr;
  void* pixelBlock = nullptr;
  int16_t (*alternate)[5] = nullptr;
  CellChainNode* first = nullptr;
  CellChainNode* last = nullptr;
  bool failed = false;

 private:
  bool Blend(int32_t w, const Pixel4* term, bool mmxScale, WeightedSample* sample);
  WeightedSample* NewSample(CellPicture* picture, int32_t x, int32_t y, int32_t weight,
                            int32_t depth, const int32_t* corners);
  bool Append(CellChainNode* node);
  bool AppendOp(CellColorOp* op);
};

class OutputCells {
 public:
  OutputCells(int32_t rows, int32_t cols, const Pixel4& background);
  ~OutputCells();
  OutputCells(const OutputCells&) = delete;
  OutputCells& operator=(const OutputCells&) = delete;

  // False when an allocation failed while building or filling the cells.
  bool Ok() const;
  CellAccumulator& At(int32_t index) { return mCells[index]; }
  int32_t Rows() const { return mRows; }
  int32_t Cols() const { return mCols; }

 private:
  int32_t mRows;
  int32_t mCols;
  CellAccumulator* mCells = nullptr;
  bool mFailed = false;
};
