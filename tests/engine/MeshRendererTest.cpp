// The page renderer: bands, tiles, rows, the layer pass and what it does when memory runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "../engine/MemoryGridTable.h"
#include "engine/render/RenderContext.h"
#include "engine/images/DibRowWriter.h"
#include "engine/render/FillCalque.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/RenderGrid.h"
#include "engine/render/ScratchArena.h"
#include "engine/render/ShapeStyleCalque.h"
#include "foundation/Purge.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/GridCodecs.h"
#include "engine/render/DitherTables.h"
#include "graphics/render/MeshPixelBufferTarget.h"

namespace {

// The page ground of the two tests that fill with it.
constexpr uint16_t kOrange[3] = {255, 128, 0};


struct Written {
  int32_t x, y, count;
};

// Keeps every row it is given, as 12-bit pixels in a width x height image.
template <typename Base>
class Recorder : public Base {
 public:
  template <typename... A>
  explicit Recorder(int32_t w, int32_t h, A... args) : Base(args...), w(w), h(h), image(size_t(w) * h) {}
  // A failed assert leaves only this method, so the render goes on. Narrow pixels are appended as
  // they arrive, not placed by x and y: narrowImage lines up with image only when full-width rows
  // come from top to bottom.
  void Keep(const Pixel4* wide, const uint32_t* narrow, int32_t x, int32_t y, int32_t count) {
    rows.push_back({x, y, count});
    if (narrow) narrowSeen = true;
    for (int32_t i = 0; i < count; ++i) {
      ASSERT_LT(x + i, w);
      ASSERT_LT(y, h);
      image[size_t(y) * w + x + i] = wide[i];
      if (narrow) narrowImage.push_back(narrow[i]);
    }
  }
  void BandDone(int32_t top, int32_t left, int32_t bottom, int32_t right) override {
    bands.push_back({left, top, right, bottom});
  }
  int32_t w, h;
  std::vector<Pixel4> image;
  std::vector<uint32_t> narrowImage;
  std::vector<Written> rows;
  std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> bands;
  bool narrowSeen = false;
};

class AreaTarget : public Recorder<MeshTarget> {
 public:
  AreaTarget(int32_t w, int32_t h, RenderContext* c, bool direct = true)
      : Recorder<MeshTarget>(w, h, c, false, direct) {}
  void GetTargetArea(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) override {
    top = 0;
    left = 0;
    bottom = h;
    right = w;
  }
  void WriteSpan(const Pixel4* wide, const uint32_t* narrow, int32_t x, int32_t y,
                 int32_t count) override {
    Keep(wide, narrow, x, y, count);
  }
};

class Tiles : public Recorder<TiledMeshRenderer> {
 public:
  Tiles(int16_t w, int16_t h, RenderContext* c)
      : Recorder<TiledMeshRenderer>(w, h, c, int32_t(0), w, int16_t(0), h) {}
  void WriteRow(const Pixel4* wide, const uint32_t* narrow, int32_t x, int32_t y,
                int32_t count) override {
    Keep(wide, narrow, x, y, count);
  }
};

// A content that notes the purge mode and layer number it is drawn with.
class ProbeContent : public TCalque {
 public:
  ProbeContent() : TCalque(0) {}
  bool IsEmpty() const override { return false; }
  void Render(RenderGrid&, int32_t index) override {
    modes.push_back(GetPurgeMode());
    indexes.push_back(index);
  }
  std::vector<int32_t> modes, indexes;
};

// Cells of a smooth field f(x, y) in 0..4096, one cell per 256 x 256 page units.
TCellGrid* FieldGrid(int cols, int rows, double (*f)(double, double)) {
  auto* g = new TCellGrid(rows, cols);
  // Level 4 takes 9 x 9 samples with a border of one. Samples 1 and 9 lie on opposite edges of the
  // cell, so neighbours agree where they meet: column 0 with i = 9 and column 1 with i = 1 both
  // read x = 256.
  const int bw = 11;
  std::vector<int16_t> s(size_t(bw) * bw);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      for (int j = 0; j < bw; ++j)
        for (int i = 0; i < bw; ++i)
          s[size_t(j) * bw + i] = int16_t(std::lround(f((c + (i - 1) / 8.0) * 256, (r + (j - 1) / 8.0) * 256)));
      g->CreateCell(c, r, 4, s.data(), nullptr);
    }
  return g;
}

double Wave(double x, double y) { return 2048 + 2047 * std::sin(x / 90.0) * std::cos(y / 70.0); }
// Full up to 52 units from (70, 80), then falling by 512 a unit to 0 at 60: at 56 the value is 4 x
// 512 = 2048.
double Disc(double x, double y) {
  return std::fmin(4096, std::fmax(0, (60 - std::hypot(x - 70, y - 80)) * 512));
}

class MeshRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AllocateGridScratch();
    DitherTables::ResetForTests();
    MakeDitherTables();
  }
  void TearDown() override {
    FreeGridScratch();
    DitherTables::ResetForTests();
    // A failed assert can end a test with the limited allocator still in place; clearing it here
    // keeps that from reaching the next test.
    ScratchArena::SetAllocator(nullptr, nullptr);
  }
  // Links the contents into the context's render list.
  void List(std::vector<TCalque*> contents) {
    context.head = context.tail = nullptr;
    for (size_t i = 0; i < contents.size(); ++i) {
      contents[i]->previous = i ? contents[i - 1] : nullptr;
      contents[i]->next = i + 1 < contents.size() ? contents[i + 1] : nullptr;
    }
    if (!contents.empty()) {
      context.head = contents.front();
      context.tail = contents.back();
    }
  }
  // A wavy red wash under a blue disc.
  void Scene() {
    ColorValue c;
    c.Set(200, 40, 20);
    fill.SetColour(c);
    // A stage without a grid gives 4096 everywhere, so the mask alone shapes the wash.
    fill.SetSource(new TPyramidFilter());
    // Page units to cells: page 128 becomes 0.5, the middle of the first cell, and two cells reach
    // to page 512.
    const PerspectiveMatrix toCells(1.0f / 256, 0, 0, 1.0f / 256, 0, 0, 0, 0);
    fill.SetMask(new TPyramidFilter(FieldGrid(2, 2, Wave), toCells));
    disc.style = 4;
    c.Set(20, 60, 220);
    disc.SetColour(c);
    disc.SetSource(new TPyramidFilter(FieldGrid(2, 2, Disc), toCells));
    List({&fill, &disc});
  }
  // Declared first so that it is destroyed last: references the contents let go of still find a
  // live table.
  MemoryGridTable table;
  RenderContext context;
  TFillCalque fill;
  TShapeStyleCalque disc;
};

TEST_F(MeshRendererTest, EveryRowOfTheAreaGoesOutOnceAtFullWidth) {
  std::copy_n(kOrange, 3, context.colour.values);
  for (auto [w, h] : {std::pair{10, 10}, {1, 1}, {4, 4}, {5, 7}, {13, 3}, {64, 65}}) {
    AreaTarget t(w, h, &context);
    ASSERT_TRUE(RenderAll(t, 0, 0, 1)) << w << "x" << h;
    ASSERT_EQ(int(t.rows.size()), h) << w << "x" << h;
    for (int y = 0; y < h; ++y) {
      EXPECT_EQ(t.rows[y].y, y);
      EXPECT_EQ(t.rows[y].x, 0);
      EXPECT_EQ(t.rows[y].count, w);
    }
    for (const Pixel4& p : t.image) {  // the document's colour, 12-bit
      EXPECT_EQ(p.lane[1], 255 << 4);
      EXPECT_EQ(p.lane[2], 128 << 4);
      EXPECT_EQ(p.lane[3], 0);
    }
    EXPECT_FALSE(t.narrowSeen);
    EXPECT_EQ(t.bands.size(), 1u);
  }
}

TEST_F(MeshRendererTest, TilesGoRowByRowLeftToRight) {
  Tiles t(100, 130, &context);
  ASSERT_TRUE(RenderAll(t, 0, 0, 1));
  using B = std::tuple<int32_t, int32_t, int32_t, int32_t>;
  // Each entry is left, top, right, bottom. Tiles are 64 a side and the last ones are cut: 100
  // gives 64 + 36 across, 130 gives 64 + 64 + 2 down.
  const std::vector<B> expected = {{0, 0, 64, 64},    {64, 0, 100, 64},   {0, 64, 64, 128},
                                   {64, 64, 100, 128}, {0, 128, 64, 130}, {64, 128, 100, 130}};
  EXPECT_EQ(t.bands, expected);
  EXPECT_EQ(t.rows.size(), size_t(64 + 64 + 64 + 64 + 2 + 2));
}

TEST_F(MeshRendererTest, TiledRenderMatchesOneBandPixelForPixel) {
  Scene();
  // At 150 x 170 the tiled target splits at 64 and 128 both ways, so sampling that depended on
  // where a tile starts would show as a difference. Lane 0 is not compared.
  for (float scale : {1.0f, 0.5f, 2.5f}) {
    AreaTarget whole(150, 170, &context);
    Tiles tiles(150, 170, &context);
    ASSERT_TRUE(RenderAll(whole, -3, 5, scale));
    ASSERT_TRUE(RenderAll(tiles, -3, 5, scale));
    int differ = 0;
    for (size_t i = 0; i < whole.image.size(); ++i)
      for (int l = 1; l < 4; ++l) differ += whole.image[i].lane[l] != tiles.image[i].lane[l];
    EXPECT_EQ(differ, 0) << "scale " << scale;
  }
}

TEST_F(MeshRendererTest, ContentsAreDrawnAtThePageScale) {
  Scene();
  ColorValue c;
  c.Set(20, 60, 220);
  fill.SetColour(c);
  const PerspectiveMatrix toCells(1.0f / 256, 0, 0, 1.0f / 256, 0, 0, 0, 0);
  fill.SetMask(nullptr);
  fill.SetSource(new TPyramidFilter(FieldGrid(2, 2, Disc), toCells));
  List({&fill});
  // Page (70, 80) is the disc's centre: pixel (35, 40) at 0.5 pixels per unit from the origin.
  AreaTarget t(80, 80, &context);
  ASSERT_TRUE(RenderAll(t, 0, 0, 0.5f));
  const Pixel4 centre = t.image[size_t(40) * 80 + 35];
  EXPECT_NEAR(centre.lane[1] >> 4, 20, 2);
  EXPECT_NEAR(centre.lane[3] >> 4, 220, 2);
  // About 118 units from the centre, past the radius of 60, so Disc is 0 there.
  const Pixel4 corner = t.image[size_t(79) * 80 + 79];  // page (158, 158): outside, background
  EXPECT_EQ(corner.lane[1], 255 << 4);
  EXPECT_EQ(corner.lane[3], 255 << 4);
}

TEST_F(MeshRendererTest, NarrowRowsFollowTheWideOnes) {
  Scene();
  AreaTarget t(40, 30, &context, false);
  ASSERT_TRUE(RenderAll(t, 0, 0, 1));
  ASSERT_TRUE(t.narrowSeen);
  ASSERT_EQ(t.narrowImage.size(), t.image.size());
  // Comparing by index works because this target's rows come full width and in order. A signed
  // lane can lie outside 0 to 4095, hence the clamp; the tolerance of 2 leaves room for the
  // reduction to 8 bits.
  for (size_t i = 0; i < t.image.size(); ++i) {
    const auto* b = reinterpret_cast<const uint8_t*>(&t.narrowImage[i]);
    for (int l = 1; l < 4; ++l)
      EXPECT_NEAR(b[l], std::clamp(t.image[i].lane[l] / 16, 0, 255), 2) << i;
  }
}

TEST_F(MeshRendererTest, LayerPassNumbersContentsStopsAtTheStopLayerAndSetsThePurgeMode) {
  ProbeContent a, b, c;
  a.opacity = 0;  // skipped: draws nothing
  List({&a, &b, &c});
  AreaTarget t(8, 8, &context);
  // Begin has to answer false here and Run true: the two report in opposite senses.
  ASSERT_FALSE(t.Begin(0, 0, 4, &c));
  ASSERT_TRUE(t.Run(false));
  EXPECT_TRUE(a.indexes.empty());
  // The skipped content still takes number 0, so the second one is drawn as 1.
  EXPECT_EQ(b.indexes, std::vector<int32_t>{1});
  EXPECT_EQ(b.modes, std::vector<int32_t>{5});
  EXPECT_TRUE(c.indexes.empty());
  EXPECT_EQ(GetPurgeMode(), 0);
}

TEST_F(MeshRendererTest, StepsOfABandCountDown) {
  ProbeContent a, b;
  List({&a, &b});
  AreaTarget t(8, 8, &context);
  ASSERT_FALSE(t.Begin(0, 0, 4, nullptr));
  // The first entry is the stage Begin leaves. The loop adds the stage after each step that
  // returns false, and the push below it the one reached by the step that returns true: five
  // steps, six entries.
  std::vector<int16_t> stages{t.stage};
  while (!t.Step()) stages.push_back(t.stage);
  stages.push_back(t.stage);
  EXPECT_EQ(stages, (std::vector<int16_t>{3, 3, 3, 2, 1, 0}));
  EXPECT_TRUE(t.StepBand());  // one band only
}

TEST_F(MeshRendererTest, WeightGridSpreadsTheCornerCoverage) {
  int16_t w[16];
  MeshRenderer::WeightGrid(4096, 0, 0, 0, w);
  // The middle of the top edge is 2048, and w1 and w3 lie halfway from it to the corners. The mean
  // of all four corners is 1024: w5 is halfway between 4096 and that, w15 halfway between that and
  // 0. A plain bilinear spread would give 2304 for w5, not 2560.
  const std::vector<std::pair<int, int>> cases = {{0, 4096}, {1, 3072}, {2, 2048},
                                                   {3, 1024}, {5, 2560}, {15, 512}};
  for (auto [i, v] : cases) EXPECT_EQ(w[i], v) << "w" << i;
  MeshRenderer::WeightGrid(4096, 4096, 4096, 4096, w);
  for (int16_t v : w) EXPECT_EQ(v, 4096);
}

int gAllowed = 0;
// The count goes down on refusals too, so once memory has run out every later request fails until
// a test sets gAllowed again.
void* LimitedAllocate(size_t n) { return gAllowed-- > 0 ? ::operator new(n) : nullptr; }
void PlainRelease(void* p) { ::operator delete(p); }

TEST_F(MeshRendererTest, RunningOutOfMemoryIsReportedAndNothingIsWrittenFromIt) {
  Scene();
  // Each allowance moves the failure to a later allocation. None of them may let a row out, since
  // its pixels would come from memory that was never obtained.
  for (int allowed : {0, 1, 2, 3}) {
    ScratchArena::SetAllocator(LimitedAllocate, PlainRelease);
    gAllowed = allowed;
    AreaTarget t(400, 300, &context);
    EXPECT_FALSE(RenderAll(t, 0, 0, 1)) << allowed;
    EXPECT_TRUE(t.Failed());
    EXPECT_TRUE(t.rows.empty());
    ScratchArena::SetAllocator(nullptr, nullptr);
  }
  // The renderer and the arena recover once memory is back.
  AreaTarget t(400, 300, &context);
  EXPECT_TRUE(RenderAll(t, 0, 0, 1));
  EXPECT_EQ(t.rows.size(), 300u);
}

TEST_F(MeshRendererTest, TiledFailureStopsTheTilesAfterIt) {
  Scene();
  ScratchArena::SetAllocator(LimitedAllocate, PlainRelease);
  gAllowed = 0;
  Tiles t(200, 200, &context);
  EXPECT_FALSE(RenderAll(t, 0, 0, 1));
  EXPECT_TRUE(t.bands.empty());
  ScratchArena::SetAllocator(nullptr, nullptr);
  // Not even the arena's first page could be had: the next render starts afresh all the same.
  Tiles again(200, 200, &context);
  EXPECT_TRUE(RenderAll(again, 0, 0, 1));
  // 200 is 3 x 64 + 8, so there are four tiles each way.
  EXPECT_EQ(again.bands.size(), 16u);
}

TEST_F(MeshRendererTest, PixelBufferTargetWritesBlueGreenRedAndKeepsTheSpareByte) {
  std::copy_n(kOrange, 3, context.colour.values);
  std::vector<uint32_t> pixels(size_t(12) * 9, 0xAB000000u);
  PixelBuffer buffer;
  buffer.pixels = pixels.data();
  buffer.width = 10;  // a window of 10 x 7 inside rows of 12
  buffer.height = 7;
  buffer.stride = 12;
  MeshPixelBufferTarget target(&context, buffer);
  ASSERT_TRUE(RenderAll(target, 0, 0, 1));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      // Red goes to bits 16 to 23, green to 8 to 15 and blue to the low byte: 0xABFF8000 inside
      // the window. Columns 10 and 11 and rows 7 and 8 must keep their first value.
      const uint32_t want = (x < 10 && y < 7) ? (0xAB000000u | (255u << 16) | (128u << 8)) : 0xAB000000u;
      EXPECT_EQ(pixels[size_t(y) * 12 + x], want) << x << "," << y;
    }
}

// Spans handed past the buffer's edges are cut to it: nothing outside the window is written.
TEST_F(MeshRendererTest, PixelBufferTargetCutsSpansToTheBuffer) {
  std::vector<uint32_t> pixels(size_t(6) * 4, 0);
  PixelBuffer buffer;
  // Row 0, row 3 and columns 4 and 5 surround the buffer, so a span that is not cut shows up
  // there.
  buffer.pixels = pixels.data() + 6;  // rows 1 and 2 of a 6-wide block, 4 pixels each
  buffer.width = 4;
  buffer.height = 2;
  buffer.stride = 6;
  MeshPixelBufferTarget target(&context, buffer);
  Pixel4 span[8];
  for (auto& p : span) p.lane[0] = 0, p.lane[1] = 4095, p.lane[2] = 0, p.lane[3] = 0;
  // The first span covers x from -3 to 1 and leaves columns 0 and 1; the second leaves 2 and 3.
  // The others write nothing: above, below, starting just past the right edge, and ending just
  // before column 0.
  struct Case {
    int32_t x, y, count;
  } cases[] = {{-3, 0, 5}, {2, 1, 8}, {0, -1, 8}, {0, 2, 8}, {4, 0, 2}, {-8, 1, 8}};
  for (const Case& c : cases) target.WriteSpan(span, nullptr, c.x, c.y, c.count);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool written = (y == 1 && x < 2) || (y == 2 && x >= 2 && x < 4);
      EXPECT_EQ(pixels[size_t(y) * 6 + x], written ? 0x00FF0000u : 0u) << x << "," << y;
    }
}

TEST_F(MeshRendererTest, DibRowWriterRendersTheListBottomUp) {
  Scene();
  // A row takes 70 x 3 + 2 = 212 bytes, a multiple of four as a DIB needs.
  const int16_t w = 70, h = 50, pad = 2;
  std::vector<uint8_t> bmp(size_t(w * 3 + pad) * h, 0);
  TDibRowWriter writer(&context, bmp.data(), w, pad, h);
  AreaTarget reference(w, h, &context);
  ASSERT_TRUE(RenderAll(writer, 10, 20, 1));
  ASSERT_TRUE(RenderAll(reference, 10, 20, 1));
  const uint8_t* clamp = ClampTo8();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The bottom row is stored first, so y = 0 is found at byte 212 x 49. Lanes 3, 2 and 1
      // become blue, green and red, and the match is exact, without a tolerance.
      const uint8_t* px = &bmp[size_t(w * 3 + pad) * (h - 1 - y) + size_t(x) * 3];
      const Pixel4& p = reference.image[size_t(y) * w + x];
      ASSERT_EQ(px[0], clamp[p.lane[3]]);
      ASSERT_EQ(px[1], clamp[p.lane[2]]);
      ASSERT_EQ(px[2], clamp[p.lane[1]]);
    }
}

}  // namespace
