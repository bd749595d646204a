#pragma once
// Anti-aliased text masks: a text block drawn bi-level at a large size, chunk by chunk through a
// fixed pixmap, filtered by a binomial 8 x 8 window, toned by a 0.75 power into 12-bit samples
// and stored as cells of the engine's cell grid under a mask source.
#include <climits>
#include <cstdint>
#include <memory>

#include "engine/geometry/Geometry.h"

class FontDescription;
class TCellGrid;
class TPyramidFilter;

// Why a text mask could not be made.
enum class TextRasterStatus : int32_t {
  kOk = 0,
  kNoPixmap,   // the drawing pixmap or its sample image could not be made
  kNoFont,     // the font could not be made or measures nothing
  kNoMemory,   // tables, grid or mask source
  kTooLarge,   // the block needs more than 65535 cells across or down
  kBadSize,    // a text size that is not positive
};

// Bi-level text drawing: one byte per sample, 1 for ink, 0 for background.
class TextSampler {
 public:
  virtual ~TextSampler() = default;
  // The drawing surface; false when it cannot be made.
  virtual bool Open(int32_t width, int32_t height) = 0;
  // The face ("" for the default family) and style bits 0x1 bold, 0x2 italic, 0x10 underline;
  // false when no font could be made.
  virtual bool SetFont(const char* face, bool bold, bool italic, bool underline) = 0;
  // The drawing size; false when the font cannot be had at it.
  virtual bool SetSize(int32_t size, int32_t& ascent, int32_t& descent, int32_t& leading) = 0;
  // The largest drawing size the font engine draws true to size.
  virtual int32_t MaxSize() const { return INT32_MAX; }
  virtual int32_t TextWidth(const char* text, int32_t length) = 0;
  virtual void Clear() = 0;
  // Text with its baseline starting at (x, baseline).
  virtual void DrawText(int32_t x, int32_t baseline, const char* text, int32_t length) = 0;
  // The whole surface, rows of width bytes; false when it could not be read.
  virtual bool ReadSamples(uint8_t* samples) = 0;
};

// The toolkit's pixmap, font and 8-bit image.
std::unique_ptr<TextSampler> MakeToolkitTextSampler();
// Tests replace the sampler the rasteriser makes (null restores the toolkit's).
using TextSamplerMaker = std::unique_ptr<TextSampler> (*)();
void SetTextSamplerMaker(TextSamplerMaker maker);

class TTextRasterizer {
 public:
  static constexpr int32_t kPixmapWidth = 48 * 8 + 17;   // 401
  static constexpr int32_t kPixmapHeight = 24 * 8 + 17;  // 209
  static constexpr int32_t kChunkColumns = 48, kChunkRows = 24;
  static constexpr int32_t kMargin = 16;
  static constexpr int64_t kPixelBudget = 524288;

  // Builds the tables and opens the sampler; Status() tells whether it worked.
  explicit TTextRasterizer(std::unique_ptr<TextSampler> sampler);
  ~TTextRasterizer();
  TTextRasterizer(const TTextRasterizer&) = delete;
  TTextRasterizer& operator=(const TTextRasterizer&) = delete;

  // The grid of the block's mask (owned by the caller), or null (see Status()).
  TCellGrid* Rasterize(const FontDescription& text, uint16_t sizeCap);

  bool Prepare(const FontDescription& text, uint16_t sizeCap);
  void RenderChunk(int32_t col0, int32_t row0, int32_t nc, int32_t nr);
  void DrawLines(int32_t x0, int32_t y0);
  void FilterSamples(int32_t width, int32_t height);
  bool SetDrawSize(int32_t size);
  void MeasureLines();

  TCellGrid* GetGrid() const { return grid; }
  int32_t GetDrawSize() const { return drawSize; }
  uint32_t GetBlockWidth() const { return blockWidth; }
  uint32_t GetBlockHeight() const { return blockHeight; }
  uint32_t Columns() const { return columns; }
  uint32_t Rows() const { return rows; }
  TextRasterStatus Status() const { return status; }

  // The starting drawing size of a text size under a cap (0: none); Prepare keeps it within the
  // sampler's largest size.
  static int32_t StartingDrawSize(int32_t size, uint16_t sizeCap);
  // The drawing size that brings a block of `area` samples toward the budget.
  static int32_t BudgetDrawSize(int32_t size, int64_t area);

  const uint8_t* CoverageTable() const { return coverage.get(); }
  const uint16_t* ToneTable() const { return tone; }
  uint8_t* Samples() const { return samples.get(); }

 private:
  std::unique_ptr<TextSampler> sampler;
  std::unique_ptr<uint8_t[]> samples;
  std::unique_ptr<uint8_t[]> coverage;
  uint16_t tone[256] = {};
  const FontDescription* block = nullptr;
  std::unique_ptr<uint32_t[]> offsets;
  int32_t drawSize = 0;
  int32_t ascent = 0;
  int32_t lineHeight = 0;
  uint32_t blockWidth = 0;
  uint32_t blockHeight = 0;
  uint32_t columns = 0;
  uint32_t rows = 0;
  TCellGrid* grid = nullptr;
  TextRasterStatus status = TextRasterStatus::kOk;
};

// A mask source of the text block (owned by the caller), or null with *status set. With place
// set, the block is centred on origin and transform (text points to document units) is rebuilt;
// otherwise transform is read. bounds gets the block in text points.
TPyramidFilter* RasterizeText(const FontDescription& text, const RealPoint& origin,
                              uint16_t sizeCap, RealTransform& transform, RealRect& bounds,
                              bool place, TextRasterStatus* status = nullptr);
// RasterizeText at origin (0, 0) with a copy of transform, without placing.
TPyramidFilter* RasterizeTextWithTransform(const FontDescription& text, uint16_t sizeCap,
                                           const RealTransform& transform, RealRect& bounds,
                                           TextRasterStatus* status = nullptr);
