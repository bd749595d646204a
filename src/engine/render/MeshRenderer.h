#pragma once
// The page renderer: draws a document's render list band by band on the engine's render grid
// (one node every 4 pixels), resolves the nodes into 4 x 4-pixel cells and hands the pixels to
// its subclass one row at a time.
#include <cstdint>

#include "engine/render/PixelKernels.h"

struct RenderContext;
class RenderGrid;
class OutputCells;
class TCalque;

class MeshRenderer {
 public:
  // Steps of a band, counted down.
  enum Stage : int16_t { kBandDone = 0, kRasterise = 1, kFinalise = 2, kLayerPass = 3 };

  MeshRenderer(RenderContext* context, bool prepareFlag, bool directOutput);
  virtual ~MeshRenderer();
  MeshRenderer(const MeshRenderer&) = delete;
  MeshRenderer& operator=(const MeshRenderer&) = delete;

  // Called after each band's rows went out.
  virtual void BandDone(int32_t top, int32_t left, int32_t bottom, int32_t right);
  // count pixels of row y from column x. wide: the 12-bit pixels (four signed 16-bit lanes,
  // lanes 1..3 red, green, blue, 4095 = full); narrow: the same converted to four bytes (unused,
  // red, green, blue), or null for a renderer with direct output.
  virtual void WriteRow(const Pixel4* wide, const uint32_t* narrow, int32_t x, int32_t y,
                        int32_t count) = 0;
  // The first and the next band (top, left, bottom, right in pixels); true when there is none.
  virtual bool FirstBand(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) = 0;
  virtual bool NextBand(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) = 0;

  // Page position of pixel (0, 0), page size of 4 pixels, and the content that ends the layer
  // pass (null: the end of the list). True when there was no band.
  bool Begin(float originX, float originY, float cellSize, TCalque* stopLayer);
  // One step of the current band; true when the band is finished.
  bool Step();
  // A step, and the next band once this one is finished; true only when no band is left.
  bool StepBand();
  // Runs every band unless done, then frees the band's memory. False when memory ran out: the
  // band that failed and the bands after it wrote nothing.
  bool Run(bool done);

  // True once a band's grid, cells or row buffers could not be allocated.
  bool Failed() const { return failed; }

  // The 4 x 4 weights (4.12) spread from the coverage at the cell's corners: top-left,
  // top-right, bottom-left, bottom-right.
  static void WeightGrid(int32_t a, int32_t b, int32_t c, int32_t d, int16_t out[16]);

  uint32_t needs = 0;
  RenderContext* context;
  float originX = 0, originY = 0, cellSize = 4;
  TCalque* nextLayer = nullptr;
  TCalque* stopLayer = nullptr;
  int32_t layerIndex = 0;
  int32_t y0 = 0, x0 = 0, x1 = 0, y1 = 0;
  int32_t rows = 0, columns = 0;
  RenderGrid* arena = nullptr;
  OutputCells* cells = nullptr;
  uint8_t prepareFlag;
  uint8_t directOutput;
  int16_t stage = kBandDone;

 private:
  void SetUpBand(int32_t top, int32_t left, int32_t bottom, int32_t right);
  void LayerStep();
  void Finalise();
  void Rasterise();
  void ReleaseBand();
  void Fail();

  bool failed = false;
};

// Bands of 64 x 64 pixels over width x height, row by row, left to right; 12-bit output.
class TiledMeshRenderer : public MeshRenderer {
 public:
  TiledMeshRenderer(RenderContext* context, int32_t tag, int16_t width, int16_t tag2,
                    int16_t height);

  bool FirstBand(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) override;
  bool NextBand(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) override;

  int32_t tag;
  int16_t width;
  int16_t tag2;
  int16_t height;
  int32_t tileTop = 0, tileLeft = 0, tileRight = 0, tileBottom = 0;
};

// A renderer whose output is one area (its target area, drawn as one band) that it receives as
// spans of pixels.
class MeshTarget : public MeshRenderer {
 public:
  MeshTarget(RenderContext* context, bool prepareFlag, bool directOutput);

  // The area the renderer may write (top, left, bottom, right).
  virtual void GetTargetArea(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) = 0;
  // count pixels of row y from column x, as WriteRow gives them.
  virtual void WriteSpan(const Pixel4* wide, const uint32_t* narrow, int32_t x, int32_t y,
                         int32_t count) = 0;

  void WriteRow(const Pixel4* wide, const uint32_t* narrow, int32_t x, int32_t y,
                int32_t count) final {
    WriteSpan(wide, narrow, x, y, count);
  }
  bool FirstBand(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) final;
  bool NextBand(int32_t&, int32_t&, int32_t&, int32_t&) final { return true; }
};

// Renders the whole list at a scale of pixelsPerUnit, pixel (0, 0) at page (originX, originY):
// Begin with a cell of 4 / scale, then Run. False when the renderer ran out of memory.
bool RenderAll(MeshRenderer& renderer, float originX, float originY, float pixelsPerUnit);
