// Text masks: drawing sizes, the budget, the filter and tone tables, chunking, placement, very
// wide lines and what happens when the toolkit cannot draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../engine/MemoryGridTable.h"
#include "engine/render/RenderContext.h"
#include "engine/images/PixelBuffer.h"
#include "engine/render/FillCalque.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/MeshRenderer.h"
#include "graphics/render/MeshPixelBufferTarget.h"
#include <QImage>
#include "graphics/render/TextRasterizer.h"
#include "engine/render/GridCodecs.h"
#include "engine/geometry/FontDescription.h"

namespace {

// Glyphs as solid boxes: every byte but a blank inks `advance` samples from ascent above the
// baseline to descent below it. Sizes do not change the metrics, so a test sets them directly.
struct BoxFont {
  int32_t advance = 10, ascent = 15, descent = 5, leading = 0;
  enum Fail { kNone, kOpen, kFont, kSize, kRead } fail = kNone;
  std::vector<std::string> faces;
  std::vector<int32_t> sizes;
  std::vector<std::pair<int32_t, std::string>> firstChunkDraws;
  int32_t clears = 0;
};
BoxFont gFont;

class BoxSampler : public TextSampler {
 public:
  bool Open(int32_t w, int32_t h) override {
    width = w;
    height = h;
    ink.assign(size_t(w) * h, 0);
    return gFont.fail != BoxFont::kOpen;
  }
  bool SetFont(const char* face, bool, bool, bool) override {
    gFont.faces.push_back(face);
    return gFont.fail != BoxFont::kFont;
  }
  bool SetSize(int32_t size, int32_t& a, int32_t& d, int32_t& l) override {
    gFont.sizes.push_back(size);
    a = gFont.ascent;
    d = gFont.descent;
    l = gFont.leading;
    return gFont.fail != BoxFont::kSize;
  }
  int32_t TextWidth(const char*, int32_t length) override { return length * gFont.advance; }
  void Clear() override {
    ++gFont.clears;
    std::fill(ink.begin(), ink.end(), 0);
  }
  void DrawText(int32_t x, int32_t baseline, const char* text, int32_t length) override {
    if (gFont.clears == 1) gFont.firstChunkDraws.push_back({x, std::string(text, size_t(length))});
    const int32_t top = std::max(0, baseline - gFont.ascent);
    const int32_t bottom = std::min(height, baseline + gFont.descent);
    // Only the glyphs that reach the surface.
    const int32_t first = std::max(0, -x / gFont.advance - 1);
    const int32_t last = std::min(length, (width - x) / gFont.advance + 1);
    for (int32_t i = first; i < last; ++i) {
      if (text[i] == ' ') continue;
      const int32_t left = std::max(0, x + i * gFont.advance);
      const int32_t right = std::min(width, x + (i + 1) * gFont.advance);
      for (int32_t y = top; y < bottom; ++y)
        for (int32_t c = left; c < right; ++c) ink[size_t(y) * width + c] = 1;
    }
  }
  bool ReadSamples(uint8_t* out) override {
    std::copy(ink.begin(), ink.end(), out);
    return gFont.fail != BoxFont::kRead;
  }
  int32_t width = 0, height = 0;
  std::vector<uint8_t> ink;
};

std::unique_ptr<TextSampler> MakeBoxSampler() { return std::make_unique<BoxSampler>(); }

FontDescription Block(const std::vector<std::string>& lines, int32_t size = 12, int32_t align = 0) {
  FontDescription f;
  f.SetLineCount(int32_t(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) f.SetLine(int32_t(i), MBString(lines[i].c_str()));
  f.SetSize(size);
  f.SetChoice(align);
  f.SetFace(MBString(""));
  return f;
}

// The 12-bit sample of a grid at sample (x, y) of the block's sample space (cell = 8 samples).
int32_t GridSample(const TCellGrid& g, int32_t x, int32_t y) {
  int32_t v = 0, c = 0;
  g.Lookup(x * 512, y * 512, 4, v, c);
  return v;
}

class TextRasterizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gFont = BoxFont();
    SetTextSamplerMaker(MakeBoxSampler);
    AllocateGridScratch();
  }
  void TearDown() override {
    SetTextSamplerMaker(nullptr);
    FreeGridScratch();
  }
  std::unique_ptr<TCellGrid> Rasterize(TTextRasterizer& r, const FontDescription& text, uint16_t cap = 0) {
    return std::unique_ptr<TCellGrid>(r.Rasterize(text, cap));
  }
  MemoryGridTable table;
};

TEST_F(TextRasterizerTest, DrawingSizeFollowsTheTextSizeAndTheCap) {
  struct Case {
    int32_t size;
    uint16_t cap;
    int32_t want;
  };
  for (const Case& c : std::vector<Case>{{8, 0, 80}, {12, 0, 81}, {24, 0, 88}, {72, 0, 160},
                                         {8, 1024, 64}, {72, 1024, 64}, {72, 40, 160}, {400, 40, 1638}})
    EXPECT_EQ(TTextRasterizer::StartingDrawSize(c.size, c.cap), c.want) << c.size << " cap " << c.cap;
}

TEST_F(TextRasterizerTest, BudgetShrinksLargeBlocksDownToTheFloor) {
  struct Case {
    int32_t size;
    int64_t area;
    int32_t want;
  };
  for (const Case& c : std::vector<Case>{{100, 2097152, 60}, {200, 52428800, 30}, {100, 524288, 100},
                                         {50, 2097152, 37}, {80, int64_t(1) << 50, 1}})
    EXPECT_EQ(TTextRasterizer::BudgetDrawSize(c.size, c.area), c.want) << c.size << " " << c.area;
}

TEST_F(TextRasterizerTest, CoverageAndToneTables) {
  TTextRasterizer r(MakeBoxSampler());
  const uint8_t* cov = r.CoverageTable();
  EXPECT_EQ(cov[0], 255);
  EXPECT_EQ(cov[0xFFFF], 0);
  EXPECT_EQ(cov[1], 255);                   // the outer corner weighs nothing
  EXPECT_EQ(cov[1 << 15], 255 - 35 * 35 / 16);
  EXPECT_EQ(cov[(1 << 4) | (1 << 1)], 255 - 14 / 16);
  const uint16_t* tone = r.ToneTable();
  EXPECT_EQ(tone[0], 0);
  EXPECT_EQ(tone[255], 4096);
  EXPECT_EQ(tone[16], uint16_t(4096 * std::pow(16 / 255.0, 0.75)));
  for (int v = 1; v < 256; ++v) EXPECT_GT(tone[v], tone[v - 1]);
}

TEST_F(TextRasterizerTest, BlocksWithoutInkReadAsNoInkEverywhere) {
  for (auto lines : {std::vector<std::string>{}, std::vector<std::string>{"", "", ""}}) {
    TTextRasterizer r(MakeBoxSampler());
    auto grid = Rasterize(r, Block(lines));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(r.GetBlockWidth(), 0u);
    EXPECT_EQ(r.Columns(), 3u);
    EXPECT_EQ(r.GetBlockHeight(), 20u * lines.size());
    for (int32_t y = 0; y < int32_t(r.Rows()) * 8; y += 3)
      for (int32_t x = 0; x < 24; x += 3) ASSERT_EQ(GridSample(*grid, x, y), 4096) << x << "," << y;
  }
}

TEST_F(TextRasterizerTest, InkFiltersToZeroAndPaperToFull) {
  TTextRasterizer r(MakeBoxSampler());
  auto grid = Rasterize(r, Block({"XXXX"}));  // ink at block x 0..40, y 0..20 (margin 16)
  ASSERT_NE(grid, nullptr);
  // The grid's samples start 16 - 11 + ... : sample (m) of cell j is filtered window 8j + m, whose
  // centre lies 4 samples right of it; the block starts 16 samples in.
  EXPECT_EQ(GridSample(*grid, 16 + 20 - 4, 16 + 10 - 4), 0);   // middle of the ink
  EXPECT_EQ(GridSample(*grid, 16 + 44, 16 + 10 - 4), 4096);    // right of the text
  EXPECT_EQ(GridSample(*grid, 2, 2), 4096);                    // the margin
}

TEST_F(TextRasterizerTest, AlignmentOffsetsLines) {
  // Widths 30 and 70 after the appended blank: "ab " and "abcdef ".
  struct Case {
    int32_t align;
    std::vector<int32_t> xs;
  };
  for (const Case& c : std::vector<Case>{{0, {16, 16}}, {1, {16 + 20, 16}}, {2, {16 + 40, 16}}}) {
    gFont = BoxFont();
    RealTransform t;
    RealRect bounds;
    std::unique_ptr<TPyramidFilter> mask(
        RasterizeText(Block({"ab", "abcdef"}, 12, c.align), RealPoint(0, 0), 0, t, bounds, true));
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(gFont.firstChunkDraws.size(), 2u);
    EXPECT_EQ(gFont.firstChunkDraws[0].first, c.xs[0]) << c.align;
    EXPECT_EQ(gFont.firstChunkDraws[1].first, c.xs[1]) << c.align;
    EXPECT_EQ(gFont.firstChunkDraws[0].second, "ab ");
  }
}

TEST_F(TextRasterizerTest, ChunksCoverOddColumnsAndRows) {
  // 36 letters and a blank of 10: W = 370, 49 columns; 9 lines of 20: H = 180, 25 rows.
  gFont.ascent = 15;
  std::vector<std::string> lines(9, std::string(36, 'x'));
  TTextRasterizer r(MakeBoxSampler());
  FontDescription text = Block(lines);
  for (int32_t i = 0; i < text.LineCount(); ++i) text.lines[i] += MBString(" ");
  auto grid = Rasterize(r, text);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(r.Columns(), 49u);
  EXPECT_EQ(r.Rows(), 25u);
  EXPECT_EQ(gFont.clears, 4);  // 48 + 1 columns in each of 24 + 1 rows
  // The last column and the last row of cells were filled.
  int32_t rows = 0, cols = 0;
  grid->GetSize(rows, cols);
  EXPECT_NE(grid->CellAt((rows - 1) * cols + cols - 1), nullptr);
  EXPECT_NE(grid->CellAt(cols - 1), nullptr);
}

TEST_F(TextRasterizerTest, AVeryWideLineIsNotWrappedAndKeepsItsLastLetters) {
  // 8000 letters of 10 samples: the block is wider than 65536 samples.
  std::string line(8000, 'x');
  line[7990] = ' ';  // a gap near the end shows where the grid is
  TTextRasterizer r(MakeBoxSampler());
  auto grid = Rasterize(r, Block({line}));
  ASSERT_NE(grid, nullptr) << int(r.Status());
  EXPECT_EQ(r.GetBlockWidth(), 80000u);
  EXPECT_EQ(r.Columns(), (80000u + 18 + 7) / 8);
  const int32_t y = 16 + 10 - 4;
  EXPECT_LT(GridSample(*grid, 16 + 79995 - 4, y), 64);    // the last letter
  EXPECT_GT(GridSample(*grid, 16 + 79905 - 4, y), 4032);  // the gap
  EXPECT_LT(GridSample(*grid, 16 + 79885 - 4, y), 64);
}

TEST_F(TextRasterizerTest, BlocksBeyondTheGridLimitAreRefused) {
  gFont.advance = 600;
  TTextRasterizer r(MakeBoxSampler());
  EXPECT_EQ(Rasterize(r, Block({std::string(1000, 'x')})), nullptr);
  EXPECT_EQ(r.Status(), TextRasterStatus::kTooLarge);
}

TEST_F(TextRasterizerTest, ToolkitFailuresAreReportedNotUsed) {
  struct Case {
    BoxFont::Fail fail;
    int32_t size;
    TextRasterStatus want;
  };
  for (const Case& c : std::vector<Case>{{BoxFont::kOpen, 12, TextRasterStatus::kNoPixmap},
                                         {BoxFont::kFont, 12, TextRasterStatus::kNoFont},
                                         {BoxFont::kSize, 12, TextRasterStatus::kNoFont},
                                         {BoxFont::kRead, 12, TextRasterStatus::kNoPixmap},
                                         {BoxFont::kNone, 0, TextRasterStatus::kBadSize}}) {
    gFont = BoxFont();
    gFont.fail = c.fail;
    RealTransform t = RealTransform::Translation(3, 4);
    const RealTransform before = t;
    RealRect bounds(1, 2, 3, 4);
    TextRasterStatus status = TextRasterStatus::kOk;
    TPyramidFilter* mask = RasterizeText(Block({"abc"}, c.size), RealPoint(5, 5), 0, t, bounds, true, &status);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(status, c.want);
    EXPECT_TRUE(t == before);
  }
}

TEST_F(TextRasterizerTest, PlacedMaskCentresTheBlockOnTheOrigin) {
  // "XXXXXXXXX" and a blank: W = 100, H = 20 at drawing size 81 for size 12.
  RealTransform t;
  RealRect bounds;
  std::unique_ptr<TPyramidFilter> mask(
      RasterizeText(Block({"XXXXXXXXX"}), RealPoint(200, 100), 0, t, bounds, true));
  ASSERT_NE(mask, nullptr);
  const double s = double(12.0f / 81.0f), k = double(0.3514598f);
  EXPECT_NEAR(bounds.right, 100 * s, 1e-4);
  EXPECT_NEAR(bounds.bottom, 20 * s, 1e-4);
  EXPECT_NEAR(t.m00, k, 1e-7);
  EXPECT_NEAR(t.tx, 200 - 0.5 * 100 * s * k, 1e-4);
  EXPECT_NEAR(t.ty, 100 - 0.5 * 20 * s * k, 1e-4);
  ASSERT_TRUE(mask->Lock());
  int32_t inside = 0, outside = 0;
  mask->ValueAt(inside, 200.0f - float(40 * s * k), 100.0f);   // on the ink
  mask->ValueAt(outside, 200.0f + float(47 * s * k), 100.0f);  // on the appended blank
  mask->Unlock();
  EXPECT_GT(inside, 3500);
  EXPECT_LT(outside, 600);

  // Without placing, the transform given is used and left as it was.
  const RealTransform given = RealTransform::Affine(0.5, 0, 0, 0.5, 10, 10);
  RealRect b2;
  std::unique_ptr<TPyramidFilter> again(RasterizeTextWithTransform(Block({"XXXXXXXXX"}), 0, given, b2));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(given.tx, 10);
  EXPECT_NEAR(b2.right, bounds.right, 1e-9);
}

TEST_F(TextRasterizerTest, ToolkitDrawsRealGlyphs) {
  SetTextSamplerMaker(nullptr);
  TTextRasterizer r(MakeToolkitTextSampler());
  auto grid = Rasterize(r, Block({"Hello", "", "Tessaly"}, 10, 1));
  ASSERT_NE(grid, nullptr) << int(r.Status());
  EXPECT_GT(r.GetBlockWidth(), 100u);
  EXPECT_EQ(r.GetDrawSize(), 10 * 10 / 64 + 79);
  int32_t ink = 0, paper = 0;
  for (int32_t y = 0; y < int32_t(r.Rows()) * 8; y += 2)
    for (int32_t x = 0; x < int32_t(r.Columns()) * 8; x += 2) {
      const int32_t v = GridSample(*grid, x, y);
      ink += v < 1024;
      paper += v == 4096;
    }
  EXPECT_GT(ink, 50);
  EXPECT_GT(paper, ink);
}

TEST_F(TextRasterizerTest, TextPaintsThroughItsMaskOnThePage) {
  SetTextSamplerMaker(nullptr);
  RealTransform t;
  RealRect bounds;
  TextRasterStatus status = TextRasterStatus::kOk;
  // 24-point text centred on page (60, 20) in document units (millimetres).
  TPyramidFilter* mask = RasterizeText(Block({"Tessaly", "photo"}, 24, 1), RealPoint(60, 20), 0, t, bounds, true, &status);
  ASSERT_NE(mask, nullptr) << int(status);
  TFillCalque ink;
  ColorValue c;
  c.Set(20, 40, 160);
  ink.SetColour(c);
  ink.SetSource(mask);
  RenderContext page;
  page.head = page.tail = &ink;
  const int w = 480, h = 160;  // 4 pixels per millimetre
  std::vector<uint32_t> pixels(size_t(w) * h, 0);
  PixelBuffer buffer;
  buffer.pixels = pixels.data();
  buffer.width = w;
  buffer.height = h;
  buffer.stride = w;
  MeshPixelBufferTarget target(&page, buffer);
  ASSERT_TRUE(RenderAll(target, 0, 0, 4));
  QImage(reinterpret_cast<const uchar*>(pixels.data()), w, h, QImage::Format_RGB32).save("text-on-page.png");
  // Ink inside the block's bounds and paper everywhere around it, up to the grid's edge and past
  // it (outside its grid the inverted mask is not ink).
  const RealRect block = t.MapRect(bounds);
  int inkInside = 0, inkOutside = 0, tintedOutside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool dark = (pixels[size_t(y) * w + x] & 0xFF) < 200 && ((pixels[size_t(y) * w + x] >> 16) & 0xFF) < 128;
      const double px = (x + 0.5) / 4, py = (y + 0.5) / 4;
      const bool inside = px >= block.left && px <= block.right && py >= block.top && py <= block.bottom;
      (inside ? inkInside : inkOutside) += dark;
      // Paper within a level of white (rounding in the paper cells' interpolation).
      const uint32_t p = pixels[size_t(y) * w + x];
      if (!inside) tintedOutside += (p & 0xFF) < 254 || ((p >> 8) & 0xFF) < 254 || ((p >> 16) & 0xFF) < 254;
    }
  EXPECT_GT(inkInside, 500);
  EXPECT_EQ(inkOutside, 0);
  EXPECT_EQ(tintedOutside, 0);
}

// Black ink painted at pixelsPerUnit (document units are millimetres), as grey levels (0 ink,
// 255 paper) of a w x h page.
std::vector<int> PaintText(TFillCalque& ink, int w, int h, float pixelsPerUnit) {
  RenderContext page;
  page.head = page.tail = &ink;
  std::vector<uint32_t> pixels(size_t(w) * h, 0);
  PixelBuffer buffer;
  buffer.pixels = pixels.data();
  buffer.width = w;
  buffer.height = h;
  buffer.stride = w;
  MeshPixelBufferTarget target(&page, buffer);
  EXPECT_TRUE(RenderAll(target, 0, 0, pixelsPerUnit));
  std::vector<int> grey(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) grey[i] = int(pixels[i] & 0xFF);
  return grey;
}

// Small text (strokes thinner than the render grid's step of 4 pixels) keeps every stroke: the
// render at screen size matches the same text rendered 8 times finer and averaged down, so the
// stem of the "T" does not break below its crossbar and no stroke between grid points is lost.
TEST_F(TextRasterizerTest, SmallTextKeepsItsThinStrokes) {
  SetTextSamplerMaker(nullptr);
  struct Case {
    int32_t size;
    float pixelsPerUnit;
    double originX, originY;
  };
  const Case cases[] = {{24, 1.3936f, 30, 10}, {24, 1.0f, 30.3, 10.2}, {12, 2.0f, 30, 10.1}, {18, 1.5f, 29.7, 9.6}};
  for (const Case& k : cases) {
    RealTransform t;
    RealRect bounds;
    TPyramidFilter* mask =
        RasterizeText(Block({"Tessaly"}, k.size), RealPoint(k.originX, k.originY), 0, t, bounds, true);
    ASSERT_NE(mask, nullptr);
    TFillCalque ink;
    ColorValue black;
    black.Set(0, 0, 0);
    ink.SetColour(black);
    ink.SetSource(mask);
    const int w = int(60 * k.pixelsPerUnit), h = int(20 * k.pixelsPerUnit);
    const std::vector<int> small = PaintText(ink, w, h, k.pixelsPerUnit);
    const std::vector<int> fine = PaintText(ink, 8 * w, 8 * h, 8 * k.pixelsPerUnit);
    // Per 4 x 4 block of pixels (a cell of the render grid), the ink the small render lacks
    // against the fine one averaged down: a stroke lost between grid points leaves a block short
    // by a whole stroke, sampling differences only shift ink between neighbouring pixels.
    int worst = 0, inkRows = 0;
    for (int y = 0; y < h; ++y) {
      bool ink = false;
      for (int x = 0; x < w; ++x) ink |= small[size_t(y) * w + x] < 128;
      inkRows += ink;
    }
    for (int by = 0; by + 4 <= h; by += 2)
      for (int bx = 0; bx + 4 <= w; bx += 2) {
        int lack = 0;
        for (int y = by; y < by + 4; ++y)
          for (int x = bx; x < bx + 4; ++x) {
            int sum = 0;
            for (int j = 0; j < 8; ++j)
              for (int i = 0; i < 8; ++i) sum += fine[size_t(8 * y + j) * 8 * w + 8 * x + i];
            lack += small[size_t(y) * w + x] - sum / 64;
          }
        worst = std::max(worst, lack);
      }
    EXPECT_GT(inkRows, 2) << k.size << " pt at " << k.pixelsPerUnit;
    EXPECT_LT(worst, 750) << k.size << " pt at " << k.pixelsPerUnit;
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR")) {
      QImage im(w, h, QImage::Format_Grayscale8);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.setPixel(x, y, qRgb(small[size_t(y) * w + x], small[size_t(y) * w + x], small[size_t(y) * w + x]));
      im.scaled(8 * w, 8 * h).save(QString("%1/small-text-%2pt.png").arg(dir).arg(k.size));
    }
  }
}

// Sizes past any text size a user types: the starting size is computed without overflow, and the
// toolkit's font engine keeps the block's width per point at every size.
TEST_F(TextRasterizerTest, LargeSizesKeepTheirProportions) {
  for (int32_t size : {46341, 100000, 0x7FFFFFFF}) {
    const int32_t d = TTextRasterizer::StartingDrawSize(size, 0);
    EXPECT_GT(d, 0) << size;
    EXPECT_EQ(TTextRasterizer::StartingDrawSize(size, 40), std::min(d, 65536 / 40)) << size;
    RealTransform t;
    RealRect bounds;
    std::unique_ptr<TPyramidFilter> mask(RasterizeText(Block({"XXXXXXXXX"}, size), RealPoint(0, 0), 0, t, bounds, true));
    ASSERT_NE(mask, nullptr) << size;
    EXPECT_GT(bounds.right, 0) << size;
  }

  SetTextSamplerMaker(nullptr);
  auto widthPerPoint = [](int32_t size) {
    RealTransform t;
    RealRect bounds;
    std::unique_ptr<TPyramidFilter> mask(RasterizeText(Block({"Tessaly"}, size), RealPoint(0, 0), 0, t, bounds, true));
    return mask ? bounds.right / size : 0.0;
  };
  const double reference = widthPerPoint(100);
  ASSERT_GT(reference, 0);
  for (int32_t size : {400, 700, 1000, 3000, 20000})
    EXPECT_NEAR(widthPerPoint(size) / reference, 1.0, 0.05) << size;
}

}  // namespace
