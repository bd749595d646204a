#pragma once
// One resolution of a hierarchical image: a grid of tiles that answers the image's pixel
// requests at its own scale and pushes finished tiles down to the next smaller level.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imagekit/core/PRIImage.h"

class PHierarchicalImage;
class PTile;
class PixelRowVisitor;
class CombinMatrix;

class PResolutionLevel {
 public:
  PResolutionLevel(PHierarchicalImage* image, int32_t width, int32_t height, int32_t* levelCounter);
  PResolutionLevel(PHierarchicalImage* image, int32_t value, int32_t levelNumber);
  virtual ~PResolutionLevel();
  PResolutionLevel(const PResolutionLevel&) = delete;
  PResolutionLevel& operator=(const PResolutionLevel&) = delete;

  virtual int32_t WriteLine(const uint8_t* pixels, int32_t channel);
  virtual int32_t WriteRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                 const uint8_t* pixels, int32_t channel);
  virtual int32_t ReadRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* pixels);
  // As ReadRectangle, for a rectangle inside the readable area (else kTkBadRectangle, nothing
  // read), and WriteRectangle of every channel: the pixels handed to the visitor in the tiles.
  // whole: the visitor sets every byte of every pixel.
  virtual int32_t ReadRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixelRowVisitor& visitor);
  virtual int32_t WriteRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixelRowVisitor& visitor,
                                     bool whole);
  virtual int32_t ReadScaledRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                      uint8_t* pixels, int32_t rowStride, int32_t width,
                                      int32_t height, uint8_t option, float scale);
  virtual uint8_t VisitSampleTiles(const int32_t xs[16], const int32_t ys[16], int32_t value,
                                   SampleTileVisitor callback);
  virtual bool ReadDescription();
  virtual uint8_t ReadSamplesRows(const int32_t positions[32], uint8_t* rows[4]);
  // Blocks of 4 x 4 samples one pixel apart, block n at columns x[n] .. x[n] + 3 of rows
  // y .. y + 3, each 16 bytes into the four rows from rows[r] + 16 n. Reads the leading blocks
  // that lie in one tile inside the readable area, with results[n] as ReadSamplesRows gives;
  // returns how many, or -1 when no block of these rows can be read so.
  virtual int32_t ReadBlockSpanRows(const int32_t* x, int32_t count, int32_t y, uint8_t* rows[4],
                                    uint8_t* results);
  virtual uint8_t ReadSamples(const int32_t xs[16], const int32_t ys[16], uint8_t* pixels);
  virtual uint8_t ReadSamplesInterpolatedRows(const int32_t xs[16], const int32_t ys[16],
                                              uint8_t* rows[4]);
  virtual uint8_t ReadSamplesInterpolated(const int32_t xs[16], const int32_t ys[16],
                                          uint8_t* pixels);
  virtual uint8_t ReadPixel(int32_t x, int32_t y, uint8_t* pixel);
  virtual uint8_t ReadPixelInterpolated(int32_t x, int32_t y, uint8_t* pixel);
  virtual int32_t ComputeHistograms(int32_t* channels[4], int32_t* combined,
                                    const ToolkitCurves* curves);
  virtual int32_t InvertAlpha();
  virtual bool IsNearCropEdge(int32_t x, int32_t y);
  virtual int32_t SnapToSampleGrid(int32_t& x, int32_t& y, float scale);
  virtual int32_t GetInfo(int32_t& width, int32_t& height, int32_t& columns, int32_t& rows);
  virtual bool HasTiles();
  virtual uint8_t HasAlpha();
  virtual void Hook20();
  virtual void Hook21();
  // Creates the tile objects (tiles, rows x columns of them); nothing here.
  virtual void AllocateTiles();
  // The tile object for an empty slot of a level whose tiles are made as they are reached (see
  // lazyTiles); null when it cannot be made. Nothing here.
  virtual PTile* MakeTile(int32_t index);
  virtual int32_t ReadFitted(uint8_t* pixels, int32_t rowStride, int32_t boxWidth,
                             int32_t boxHeight, const ToolkitCurves* curves, uint8_t option,
                             const CombinMatrix* matrix);
  virtual bool Commit();
  virtual int32_t ReceiveQuadrant(int32_t column, int32_t row, const uint8_t* pixels,
                                  int32_t width, int32_t height);
  virtual int32_t ReceiveQuadrantHooked(int32_t column, int32_t row, const uint8_t* pixels,
                                        int32_t width, int32_t height);
  virtual int32_t PropagateAll();
  virtual int32_t PropagateTile(int32_t index);
  virtual int32_t PropagateTileHooked(int32_t index);

  void InitTiles();
  bool FlushChain();
  int32_t TileCount() const { return int32_t(rows) * int32_t(columns); }
  PResolutionLevel* PreviousLevel() const;
  int32_t PropagateMarked();
  PTile* TileAt(int32_t index) const;

  // Fields.
  PHierarchicalImage* image = nullptr;
  int32_t keptValue = 0;
  int32_t levelNumber = 0;
  int16_t rows = 0;
  int16_t columns = 0;
  int32_t height = 0;
  int32_t width = 0;
  PTile** tiles = nullptr;  // rows x columns, row by row; owned
  // Set while tiles holds only the tile objects reached so far (the others null): TileAt makes
  // them; loops over tiles skip the empty slots. The slots of such a level come from
  // AllocateTileSlots (large tables are mapped pages the system zero-fills as they are touched).
  uint8_t lazyTiles = 0;
  size_t mappedSlotBytes = 0;  // the slots' mapping, when they are mapped
  // Slots for count tiles, all empty, made as they are reached; false when out of memory.
  bool AllocateTileSlots(int64_t count);
  uint8_t hasAlpha = 0;
  uint8_t premultiplied = 0;
  uint8_t alphaIndex = 0;
  uint8_t subclassBytes[4] = {0, 0, 0, 0};
  int32_t lineCounter = 0;
  int32_t status = 0;
  PResolutionLevel* next = nullptr;

 protected:
  // Deletes the tile objects and the array.
  void FreeTiles();
  // Tile objects made side by side in one block (tiles[0 .. count - 1] point into it): FreeTiles
  // ends each and frees the block once.
  void* tileBlock = nullptr;
  int32_t tileBlockCount = 0;
  // The slots TileAt filled, while lazyTiles is set.
  std::vector<int32_t> madeTiles;
  // Readable area: the crop rectangle at this level (x1, y1 excluded).
  void ReadableArea(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const;
  // Applies the alpha rules to one stored pixel written to dst.
  void PutPixel(uint8_t* dst, const uint8_t* src) const;
  const uint8_t* Background() const;
  bool Compositing() const;
  bool Premultiplied() const;

 private:
  int ReadGridRows(const int32_t positions[32], uint8_t* rows[4]);
  int32_t ScaledWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* pixels,
                     int32_t rowStride, int32_t width, int32_t height, float scale,
                     uint8_t option, const ToolkitCurves* curves, const CombinMatrix* matrix,
                     bool fitted);
  bool InterpolatedAt(int32_t X, int32_t Y, uint8_t* pixel, bool& complete);
};
