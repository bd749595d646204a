/*
 * Turns a block of text into a grid of smoothed mask cells and wraps it in a filter placed in
 * document units. RasterizeText copies the text and runs a rasterizer over a sampler, which draws
 * and measures through the toolkit unless another maker is set. Prepare settles the drawing size,
 * line offsets and grid, and must come before the chunks are rendered. Each chunk is drawn into
 * the one pixmap, read into the shared sample buffer, filtered there and cut into cells. A failure
 * is kept in the status, which stops the later steps and makes the result null.
 */
#include "graphics/render/TextRasterizer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/render/MaskGrid.h"
#include "graphics/render/StoredMask.h"
#include "imagekit/core/PerspectiveMatrix.h"
#include "engine/geometry/FontDescription.h"
#include "xvt/xvt.h"

namespace {

// Document units per text point (25.4 / 72.27).
constexpr float kPointToDocument = 0.3514598f;
constexpr int32_t kCellSide = 8;
// A cell holds 11 x 11 samples but advances by 8, so its last three rows and columns repeat the
// first three of the next cell.
constexpr int32_t kCellSamples = kCellSide + 3;
constexpr uint32_t kMaxCells = 65535;

bool LineEmpty(const MBString& s) { return s.ByteLength() == 0; }

// The toolkit's pixmap drawn black on white and read back through a two-colour 8-bit image.
class ToolkitTextSampler : public TextSampler {
 public:
  ~ToolkitTextSampler() override {
    // Open or SetFont may have stopped halfway, so each handle is released only if it was
    // obtained.
    if (font) xvt_font_destroy(font);
    if (image) xvt_image_destroy(image);
    if (pixmap != NULL_PIXMAP) xvt_pmap_destroy(pixmap);
  }
  bool Open(int32_t w, int32_t h) override {
    width = w;
    height = h;
    pixmap = xvt_pmap_create(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW), XVT_PIXMAP_DEFAULT,
                             short(w), short(h), 0);
    if (pixmap == NULL_PIXMAP) return false;
    image = xvt_image_create(XVT_IMAGE_CL8, short(w), short(h), 0);
    if (!image) return false;
    const COLOR clut[2] = {0x00FFFFFFu, 0x00000000u};  // 0 background, 1 ink
    // The 8-bit image yields one byte per pixel holding the index of its colour, so a nonzero
    // sample is ink; FilterSamples relies on that.
    xvt_image_set_ncolors(image, 2);
    xvt_image_set_clut(image, clut, 2);
    RCT all{0, 0, short(h), short(w)};
    xvt_dwin_set_clip(pixmap, &all);
    xvt_dwin_set_fore_color(pixmap, COLOR_BLACK);
    return true;
  }
  bool SetFont(const char* face, bool bold, bool italic, bool underline) override {
    font = xvt_font_create();
    if (!font) return false;
    xvt_font_set_family(font, face);
    // Bold, italic and underline are cleared first, so they depend on the arguments alone while
    // other style bits of the new font are kept.
    XVT_FONT_STYLE_MASK style = xvt_font_get_style(font) & ~XVT_FONT_STYLE_MASK(0x1 | 0x2 | 0x10);
    if (bold) style |= 0x1;
    if (italic) style |= 0x2;
    if (underline) style |= 0x10;
    xvt_font_set_style(font, style);
    xvt_dwin_set_font(pixmap, font);
    return true;
  }
  bool SetSize(int32_t size, int32_t& ascentOut, int32_t& descentOut, int32_t& leadingOut) override {
    xvt_font_set_size(font, size);
    // TextWidth and DrawText work through the pixmap, so it is given the font again at the new
    // size.
    xvt_dwin_set_font(pixmap, font);
    int leading = 0, ascent = 0, descent = 0;
    xvt_font_get_metrics(font, &leading, &ascent, &descent);
    ascentOut = ascent;
    descentOut = descent;
    leadingOut = leading;
    // A font without height counts as a failure, which Prepare reports as kNoFont.
    return ascent + descent > 0;
  }
  // The toolkit draws fonts up to 2000 pixels high, 1500 points at its 96 pixels per inch;
  // larger sizes come out at that height.
  int32_t MaxSize() const override { return 1500; }
  int32_t TextWidth(const char* text, int32_t length) override {
    return xvt_dwin_get_text_width(pixmap, text, length);
  }
  void Clear() override { xvt_dwin_clear(pixmap, COLOR_WHITE); }
  void DrawText(int32_t x, int32_t baseline, const char* text, int32_t length) override {
    xvt_dwin_draw_text(pixmap, x, baseline, text, length);
  }
  bool ReadSamples(uint8_t* out) override {
    RCT all{0, 0, short(height), short(width)};
    xvt_image_get_from_pmap(image, pixmap, &all, &all);
    for (int32_t y = 0; y < height; ++y) {
      const unsigned char* row = xvt_image_get_scanline(image, short(y));
      if (!row) return false;
      // Rows are packed width bytes apart in the output, whatever the image's own row length is.
      std::copy_n(row, width, out + size_t(y) * width);
    }
    return true;
  }

 private:
  int32_t width = 0, height = 0;
  XVT_PIXMAP pixmap = NULL_PIXMAP;
  XVT_IMAGE image = nullptr;
  XVT_FNTID font = nullptr;
};

TextSamplerMaker gSamplerMaker = nullptr;

}  // namespace

std::unique_ptr<TextSampler> MakeToolkitTextSampler() { return std::make_unique<ToolkitTextSampler>(); }
// A null maker brings back the toolkit sampler.
void SetTextSamplerMaker(TextSamplerMaker maker) { gSamplerMaker = maker; }

TTextRasterizer::TTextRasterizer(std::unique_ptr<TextSampler> s) : sampler(std::move(s)) {
  // One entry for each 16-bit pattern of a 4 x 4 quadrant, so the filter looks its weights up
  // instead of summing them for every sample.
  coverage.reset(new (std::nothrow) uint8_t[65536]);
  samples.reset(new (std::nothrow) uint8_t[size_t(kPixmapWidth) * kPixmapHeight]);
  if (!coverage || !samples || !sampler) {
    status = TextRasterStatus::kNoMemory;
    return;
  }
  // A quadrant pattern's weight: bit 4a + b weighs w[a] x w[b], the outer corner nothing.
  static constexpr int32_t w[4] = {1, 7, 21, 35};
  for (int32_t pattern = 0; pattern < 65536; ++pattern) {
    int32_t sum = 0;
    // Starting at bit 1 keeps the sum in range: the weights add up to 64 x 64 = 4096, or 4095
    // without the corner, and 4095 / 16 = 255 gives 0 for full ink. With the corner it would be
    // 256, and the byte would wrap to 255. No ink gives 255.
    for (int bit = 1; bit < 16; ++bit)
      if (pattern & (1 << bit)) sum += w[bit / 4] * w[bit % 4];
    coverage[pattern] = uint8_t(255 - sum / 16);
  }
  const double scale = std::pow(1.0 / 255, 0.75) * 4096;
  // Maps 0..255 onto 0..4096 along a power curve. The tiny addition keeps a result just below a
  // whole number, such as 4096 for 255, from being cut to the one before.
  for (int v = 0; v < 256; ++v) tone[v] = uint16_t(std::pow(double(v), 0.75) * scale + 1e-9);
  if (!sampler->Open(kPixmapWidth, kPixmapHeight)) status = TextRasterStatus::kNoPixmap;
}

// Deletes a grid left by a failed run; Rasterize clears the pointer when it hands the grid over.
TTextRasterizer::~TTextRasterizer() { delete grid; }

int32_t TTextRasterizer::StartingDrawSize(int32_t size, uint16_t sizeCap) {
  // In 64 bits: the square of a size read from a file does not fit in 32.
  const int64_t s = std::max<int64_t>(size, 0);
  // Small text is drawn much larger than its size: 12 gives 144 / 64 + 79 = 81, and 64 gives 143.
  int64_t d = std::min<int64_t>(s * s / 64 + 79, INT32_MAX);
  // A higher cap means a smaller drawing: 512 limits the size to 128. A cap of 0 sets no limit,
  // and a 16-bit cap cannot bring the size below 1.
  if (sizeCap != 0 && 65536 / sizeCap < d) d = 65536 / sizeCap;
  return int32_t(d);
}

int32_t TTextRasterizer::BudgetDrawSize(int32_t d, int64_t area) {
  if (area <= kPixelBudget) return d;
  int32_t floor = std::min(d, 60);
  // The area grows with the square of the size, hence the root: size 200 at four times the budget
  // becomes 100.
  const auto m = int32_t(double(d) * std::sqrt(double(kPixelBudget) / double(area)));
  // The floor of 60 keeps text legible but may exceed the reduced size by half at most: size 200
  // at a hundred times the budget gives m = 20, so the floor drops to 30 and 30 is used.
  if (2 * floor > 3 * m) floor = 3 * m / 2;
  return std::max({m, floor, 1});  // a size of 0 would draw nothing
}

bool TTextRasterizer::SetDrawSize(int32_t size) {
  drawSize = size;
  int32_t a = 0, descent = 0, leading = 0;
  if (!sampler->SetSize(size, a, descent, leading)) return false;
  ascent = a;
  // The distance between baselines includes the leading, and MeasureLines and DrawLines both use
  // it, so they agree on where a line lies.
  lineHeight = a + descent + leading;
  return true;
}

void TTextRasterizer::MeasureLines() {
  const int32_t count = block->LineCount();
  uint32_t widest = 0;
  for (int32_t i = 0; i < count; ++i) {
    const MBString& line = block->Line(i);
    // This pass stores line widths in offsets; the second pass can turn them into starting
    // positions only once the widest line is known.
    offsets[i] = LineEmpty(line) ? 0 : uint32_t(std::max(0, sampler->TextWidth(line.CStr(), int32_t(line.ByteLength()))));
    widest = std::max(widest, offsets[i]);
  }
  blockWidth = widest;
  const uint32_t alignment = uint32_t(std::clamp(block->choice, 0, 2));
  // Choice 0 aligns left, 1 centres and 2 aligns right: with a widest line of 100, a line of 60
  // starts at 0, 20 or 40.
  for (int32_t i = 0; i < count; ++i) offsets[i] = alignment * (widest - offsets[i]) / 2;
  blockHeight = uint32_t(std::max(0, lineHeight)) * uint32_t(count);
}

bool TTextRasterizer::Prepare(const FontDescription& text, uint16_t sizeCap) {
  // Only the address is kept, so the description must live until the rendering is done.
  block = &text;
  offsets.reset(new (std::nothrow) uint32_t[size_t(std::max(1, text.LineCount()))]);
  if (!offsets) {
    status = TextRasterStatus::kNoMemory;
    return false;
  }
  if (!sampler->SetFont(text.face.CStr(), text.switches[0] != 0, text.switches[1] != 0,
                        text.switches[2] != 0) ||
      !SetDrawSize(std::min(StartingDrawSize(text.size, sizeCap), std::max(1, sampler->MaxSize())))) {
    status = TextRasterStatus::kNoFont;
    return false;
  }
  MeasureLines();
  const int32_t budgeted = BudgetDrawSize(drawSize, int64_t(blockWidth) * blockHeight);
  if (budgeted != drawSize) {
    if (!SetDrawSize(budgeted)) {
      status = TextRasterStatus::kNoFont;
      return false;
    }
    // The widths are measured afresh at the new size, since the offsets still belong to the old
    // one.
    MeasureLines();
  }
  // Counted in 32 bits: a wide line must not wrap around to a narrow grid.
  columns = (blockWidth + 18 + 7) / 8;
  // Rounded up to whole cells with 18 extra pixels for the border: a block 100 pixels high needs
  // 118, so 15 cells.
  rows = (blockHeight + 18 + 7) / 8;
  if (columns > kMaxCells || rows > kMaxCells) {
    status = TextRasterStatus::kTooLarge;
    return false;
  }
  grid = new (std::nothrow) TCellGrid(int32_t(rows), int32_t(columns));
  if (!grid || !grid->HasCells()) {
    status = TextRasterStatus::kNoMemory;
    return false;
  }
  return true;
}

TCellGrid* TTextRasterizer::Rasterize(const FontDescription& text, uint16_t sizeCap) {
  if (status != TextRasterStatus::kOk) return nullptr;
  if (!Prepare(text, sizeCap)) return nullptr;
  const int32_t c = int32_t(columns), r = int32_t(rows);
  // Whole chunks cover the cells up to these limits; the remainder in each direction gets a
  // narrower or lower chunk.
  const int32_t fullRows = r - r % kChunkRows, fullCols = c - c % kChunkColumns;
  // No status check is needed between chunks here, because RenderChunk returns at once after a
  // failure.
  auto band = [&](int32_t row0, int32_t nr) {
    int32_t col0 = 0;
    for (; col0 < fullCols; col0 += kChunkColumns) RenderChunk(col0, row0, kChunkColumns, nr);
    if (c % kChunkColumns) RenderChunk(col0, row0, c % kChunkColumns, nr);
  };
  int32_t row0 = 0;
  for (; row0 < fullRows && status == TextRasterStatus::kOk; row0 += kChunkRows) band(row0, kChunkRows);
  if (r % kChunkRows && status == TextRasterStatus::kOk) band(row0, r % kChunkRows);
  if (status != TextRasterStatus::kOk) return nullptr;
  TCellGrid* done = grid;
  // Ownership passes to the caller; without this the destructor would delete the returned grid.
  grid = nullptr;
  return done;
}

void TTextRasterizer::DrawLines(int32_t x0, int32_t y0) {
  // The pixmap is reused for every chunk, so the ink of the previous one must go first.
  sampler->Clear();
  const int32_t count = block->LineCount();
  for (int32_t i = 0; i < count; ++i) {
    const MBString& line = block->Line(i);
    if (LineEmpty(line)) continue;
    // In 64 bits, because a late line of a tall block can lie far outside the pixmap before it is
    // skipped.
    const int64_t baseline = int64_t(y0) + int64_t(i) * lineHeight;
    // Lines wholly above or below the pixmap leave no ink on it.
    if (baseline + lineHeight < 0 || baseline - lineHeight > kPixmapHeight) continue;
    sampler->DrawText(int32_t(int64_t(x0) + offsets[i]), int32_t(baseline), line.CStr(),
                      int32_t(line.ByteLength()));
  }
  if (!sampler->ReadSamples(samples.get())) status = TextRasterStatus::kNoPixmap;
}

void TTextRasterizer::FilterSamples(int32_t width, int32_t height) {
  // Four-sample runs of every row, read left to right (ahead) and right to left (back).
  const int32_t W = kPixmapWidth, H = kPixmapHeight;
  // The ink is taken into these buffers first because the results are written over the samples,
  // while later windows still need the original ink of the same pixels.
  std::unique_ptr<uint8_t[]> ahead(new (std::nothrow) uint8_t[size_t(W) * H]);
  std::unique_ptr<uint8_t[]> back(new (std::nothrow) uint8_t[size_t(W) * H]);
  if (!ahead || !back) {
    status = TextRasterStatus::kNoMemory;
    return;
  }
  const uint8_t* s = samples.get();
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x + 3 < W; ++x) {
      const uint8_t* p = s + size_t(y) * W + x;
      const int a = p[0] != 0, b = p[1] != 0, c = p[2] != 0, d = p[3] != 0;
      // Bit 0 is the leftmost sample here and the rightmost one in back. Ink in the first sample
      // alone gives 1 ahead and 8 back.
      ahead[size_t(y) * W + x] = uint8_t(a | b << 1 | c << 2 | d << 3);
      back[size_t(y) * W + x] = uint8_t(d | c << 1 | b << 2 | a << 3);
    }
  // A window reaches seven samples right and down, so the last start is 8 short of the pixmap's
  // size. The extra 9 covers the three samples that the last cell takes beyond the chunk.
  const int32_t lastY = std::min(height + 9, H - 8), lastX = std::min(width + 9, W - 8);
  for (int32_t y = 0; y <= lastY; ++y)
    for (int32_t x = 0; x <= lastX; ++x) {
      uint32_t tl = 0, tr = 0, bl = 0, br = 0;
      for (int a = 0; a < 4; ++a) {
        // The lower rows are read from the bottom up and the right half through back, so bit 0 is
        // the outer corner in all four quadrants and one table serves them all.
        const size_t upper = size_t(y + a) * W, lower = size_t(y + 7 - a) * W;
        tl |= uint32_t(ahead[upper + x]) << (4 * a);
        tr |= uint32_t(back[upper + x + 4]) << (4 * a);
        bl |= uint32_t(ahead[lower + x]) << (4 * a);
        br |= uint32_t(back[lower + x + 4]) << (4 * a);
      }
      // The mean of the four quadrants: 255 where the window has no ink, 0 where it is full.
      samples[size_t(y) * W + x] =
          uint8_t((coverage[tl] + coverage[tr] + coverage[bl] + coverage[br]) >> 2);
    }
}

void TTextRasterizer::RenderChunk(int32_t col0, int32_t row0, int32_t nc, int32_t nr) {
  if (status != TextRasterStatus::kOk) return;
  // The text is shifted by the chunk's position, so that the chunk's first cell begins at the
  // pixmap's origin: a chunk starting at column 4 moves it 32 pixels left.
  DrawLines(kMargin - kCellSide * col0, ascent + kMargin - kCellSide * row0);
  if (status != TextRasterStatus::kOk) return;
  FilterSamples(kCellSide * nc, kCellSide * nr);
  if (status != TextRasterStatus::kOk) return;
  int16_t cell[kCellSamples * kCellSamples];
  for (int32_t i = 0; i < nr; ++i)
    for (int32_t j = 0; j < nc; ++j) {
      // Neighbouring cells read overlapping samples: cell 0 takes columns 0 to 10 and cell 1 takes
      // 8 to 18.
      for (int k = 0; k < kCellSamples; ++k)
        for (int m = 0; m < kCellSamples; ++m)
          cell[k * kCellSamples + m] =
              int16_t(tone[samples[size_t(kCellSide * i + k) * kPixmapWidth + kCellSide * j + m]]);
      grid->CreateCell(col0 + j, row0 + i, 4, cell, nullptr);
    }
}

// With place set, the transform is output and centres the block on the origin; otherwise it is
// input and the origin is ignored. The caller owns the returned filter, and null comes with a
// reason in the status.
TPyramidFilter* RasterizeText(const FontDescription& text, const RealPoint& origin,
                              uint16_t sizeCap, RealTransform& transform, RealRect& bounds,
                              bool place, TextRasterStatus* statusOut) {
  auto report = [&](TextRasterStatus s) {
    if (statusOut) *statusOut = s;
    return nullptr;
  };
  if (text.size <= 0) return report(TextRasterStatus::kBadSize);
  // Lines are changed below, so the caller's text is left alone by working on a copy.
  FontDescription copy(text);
  if (copy.LineCount() > 0 && !copy.lines) return report(TextRasterStatus::kNoMemory);
  // The added space counts in the measured width, and so in the alignment and the bounds. Empty
  // lines stay empty, because DrawLines skips them.
  for (int32_t i = 0; i < copy.LineCount(); ++i)
    if (!LineEmpty(copy.Line(i))) copy.lines[i] += MBString(" ");

  TCellGrid* grid = nullptr;
  float s = 0;
  uint32_t w = 0, h = 0;
  {
    // The block ends the rasterizer's life, and with it the pixmap and buffers, before the filter
    // is built; the sizes have to be read before that.
    TTextRasterizer rasterizer(gSamplerMaker ? gSamplerMaker() : MakeToolkitTextSampler());
    grid = rasterizer.Rasterize(copy, sizeCap);
    if (!grid) return report(rasterizer.Status());
    // Text points per drawn pixel: size 12 drawn at 81 gives 0.148, so a block 405 pixels wide is
    // 60 points.
    s = float(text.size) / float(rasterizer.GetDrawSize());
    w = rasterizer.GetBlockWidth();
    h = rasterizer.GetBlockHeight();
  }
  const double k = kPointToDocument;
  // Half the block's size in document units is taken off the origin: 60 points are about 21.1
  // units, so the left edge lies about 10.5 before it.
  if (place)
    transform = RealTransform::Affine(k, 0, 0, k, origin.x - 0.5 * w * s * k, origin.y - 0.5 * h * s * k);
  // The bounds are in text points from (0, 0); the transform carries them into the document.
  bounds = RealRect(0, 0, double(w) * s, double(h) * s);

  // Grid units to text points, then to document units; inverted for the mask source.
  const RealTransform toText = RealTransform::Affine(8.0 * s, 0, 0, 8.0 * s, -11.0 * s, -11.0 * s);
  // A grid unit is one 8-pixel cell, and the shift of 11 pixels puts the text's own origin at 11 /
  // 8 = 1.375 in the grid.
  PerspectiveMatrix m = transform.Compose(toText).ToPerspectiveMatrix();
  m.Inverse();
  auto* filter = new (std::nothrow) TPyramidFilter(grid, m);
  if (!filter) {
    // The filter was never constructed, so the grid still has to be deleted here.
    delete grid;
    return report(TextRasterStatus::kNoMemory);
  }
  // Cell values are high where there is no ink, the reverse of a mask of the text, so the filter
  // is inverted.
  filter->ToggleInverted();
  // Comes last, so that the finished inverse matrix is what gets rounded.
  HoldMaskAsStored(filter);
  if (statusOut) *statusOut = TextRasterStatus::kOk;
  return filter;
}

TPyramidFilter* RasterizeTextWithTransform(const FontDescription& text, uint16_t sizeCap,
                                           const RealTransform& transform, RealRect& bounds,
                                           TextRasterStatus* status) {
  // RasterizeText takes a transform it may write to, so it gets a copy; with placing off, the copy
  // is only read.
  RealTransform copy(transform);
  return RasterizeText(text, RealPoint(0, 0), sizeCap, copy, bounds, false, status);
}
