// Pixel kernels, the scratch arena, output cells and the render grid's resolve pass.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/render/CellAccumulator.h"
#include "engine/render/PixelKernels.h"
#include "engine/render/RenderGrid.h"
#include "engine/render/ScratchArena.h"
#include "engine/render/GridCodecs.h"

namespace {

TEST(EdgeKernel, ThresholdAndRampCases) {
  struct {
    int16_t in[4];
    int16_t out[4];
  } rows[] = {
      // Flat blocks take the threshold table: +2048 gives 0, -2048 gives -4096.
      {{2048, 2048, 2048, 2048}, {0, 0, 0, 0}},
      {{-2048, -2048, -2048, -2048}, {-4096, -4096, -4096, -4096}},
      // A row crossing the threshold: gradients 200, 100, 200, 200 (worked out by hand:
      // k = 9216 x 1024 / 10000 = 943, R = 64 sqrt(943) + 2048 = 4013; k = 276, R = 3111).
      {{1800, 2000, 2100, 2300}, {0, 83, 3111, 4096}},
  };
  for (const auto& r : rows) {
    int16_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = r.in[i % 4];
    EdgeSharpen4x4(block);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], r.out[i % 4]) << r.in[0] << " #" << i;
  }
  // On the threshold with a gradient: the ramp's centre.
  int16_t b[16];
  for (int i = 0; i < 16; ++i) b[i] = int16_t(2048 + 64 * (i % 4) - 64);
  b[1] = 2048;
  EdgeSharpen4x4(b);
  EXPECT_EQ(b[1], 2048);
  EXPECT_EQ(EdgeThreshold(-2048), -4096);
  EXPECT_EQ(EdgeThreshold(2048), 0);
  EXPECT_EQ(EdgeThreshold(2049), 4096);
  EXPECT_EQ(EdgeRamp(1023), 2046 + 2048);  // 64 sqrt(1023) = 2046.99...
}

TEST(LaneKernels, FourLaneInterpolationEqualsScalarOnRandomInput) {
  std::mt19937 rng(3);
  for (int round = 0; round < 2000; ++round) {
    Pixel4 c[4];
    for (auto& p : c)
      for (auto& l : p.lane) l = int16_t(int32_t(rng() % 16384) - 8192);
    Pixel4 out[16];
    InterpolateQuad4x4Lanes(c[0], c[1], c[2], c[3], out);
    for (int k = 0; k < 4; ++k) {
      int16_t scalar[16];
      InterpolateQuad4x4(c[0].lane[k], c[1].lane[k], c[2].lane[k], c[3].lane[k], scalar);
      for (int i = 0; i < 16; ++i) ASSERT_EQ(out[i].lane[k], scalar[i]) << round << " " << k << " " << i;
    }
  }
}

TEST(LaneKernels, ColoursDifferLooksAtEveryThirdPixelFromFifteen) {
  std::vector<Pixel4> run(16);
  for (auto& p : run) p.lane[1] = 0x100;
  run[4].lane[1] = 0x300;  // index 4 is skipped with a step of 3
  EXPECT_FALSE(ColoursDiffer(run.data(), 16));
  EXPECT_TRUE(ColoursDiffer(run.data(), 14));
  run[3].lane[2] = 0x0FF;  // low byte only: no difference in the high byte
  run[3].lane[3] = 0x0FF;
  EXPECT_FALSE(ColoursDiffer(run.data(), 16));
  run[6].lane[3] = 0x1FF;
  EXPECT_TRUE(ColoursDiffer(run.data(), 16));
}

// Gives out blocks until a count runs out.
int gAllowed = 0;
void* LimitedAllocate(size_t n) { return gAllowed-- > 0 ? ::operator new(n) : nullptr; }
void PlainRelease(void* p) { ::operator delete(p); }

TEST(ScratchArenaTest, BlocksAndIndexPages) {
  ScratchArena arena;
  ASSERT_TRUE(arena.Init());
  auto* a = static_cast<uint8_t*>(arena.Alloc(8184));  // 8192 with the rounding and the 8
  auto* b = static_cast<uint8_t*>(arena.Alloc(8184));  // would end exactly at 16384: new block
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(arena.BlockCount(), 2u);
  EXPECT_EQ(arena.Alloc(3) , b + 8192);  // 3 -> 12 bytes
  EXPECT_EQ(static_cast<uint8_t*>(arena.Alloc(1)), b + 8192 + 12);
  // 127 block slots per page: the 128th block chains a second page.
  for (size_t i = arena.BlockCount(); i < 127; ++i) arena.Alloc(16000);
  EXPECT_EQ(arena.PageCount(), 1u);
  uint8_t* last = static_cast<uint8_t*>(arena.Alloc(16000));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(arena.BlockCount(), 128u);
  EXPECT_EQ(arena.PageCount(), 2u);
  last[15999] = 1;  // zero-filled, writable to its end
  EXPECT_EQ(arena.Alloc(16376), nullptr);  // larger than a block can hold
  arena.Reset();
  EXPECT_EQ(arena.BlockCount(), 0u);
  ASSERT_NE(arena.Alloc(8), nullptr);  // starts over with a fresh page and block
  EXPECT_EQ(arena.PageCount(), 1u);
}

TEST(ScratchArenaTest, FailedBlockIsReportedNotUsed) {
  ScratchArena::SetAllocator(LimitedAllocate, PlainRelease);
  {
    ScratchArena arena;
    gAllowed = 2;  // the first page and block
    ASSERT_NE(arena.Alloc(16000), nullptr);
    EXPECT_EQ(arena.Alloc(16000), nullptr);
    EXPECT_TRUE(arena.Failed());
  }
  ScratchArena::SetAllocator(nullptr, nullptr);
}

class TestPicture : public CellPicture {
 public:
  void ReadPixel(int32_t, int32_t, uint8_t argb[4]) override {
    ++reads;
    argb[0] = 255;
    argb[1] = 32;
    argb[2] = 64;
    argb[3] = 160;
  }
  int reads = 0;
};

class CellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bg.lane[1] = 160;
    bg.lane[2] = 320;
    bg.lane[3] = 480;
    cells = new OutputCells(1, 2, bg);
    ASSERT_TRUE(cells->Ok());
  }
  void TearDown() override { delete cells; }
  Pixel4 Value(CellAccumulator& c) {
    Pixel4 out[16];
    c.Resolve(out);
    return out[5];
  }
  Pixel4 bg;
  OutputCells* cells = nullptr;
};

TEST_F(CellTest, FreshCellEvaluatesToBackground) {
  Pixel4 v = Value(cells->At(1));
  EXPECT_EQ(v.lane[1], 160);
  EXPECT_EQ(v.lane[3], 480);
}

TEST_F(CellTest, PictureBlendKeepsTheChainAndAddsItsSample) {
  TestPicture pic;
  Pixel4 zero;
  CellAccumulator& c = cells->At(0);
  EXPECT_FALSE(c.BlendTintedPicture(4096, zero, &pic, 0, 0, 4096, 1));
  Pixel4 v = Value(c);
  // ((4096 x channel) >> 16) << 8 per lane: 32 -> 512, 64 -> 1024, 160 -> 2560.
  EXPECT_EQ(v.lane[1], 160 + 512);
  EXPECT_EQ(v.lane[2], 320 + 1024);
  EXPECT_EQ(v.lane[3], 480 + 2560);
  // Half the weight over it: terms and the first sample halved, a second sample added.
  EXPECT_FALSE(c.BlendTintedPicture(2048, zero, &pic, 0, 0, 2048, 2));
  v = Value(c);
  EXPECT_EQ(v.lane[1], 80 + ((2048 * 32) >> 16 << 8) * 2);
  EXPECT_EQ(pic.reads, 2);  // each sample fetched once, then cached
  Value(c);
  EXPECT_EQ(pic.reads, 2);
}

// A picture whose 16-pixel read gives pixel i the channels (i, 16 i, 255 - i); it records the
// corners it was asked for. Without the read (answering false) the sample's one pixel is spread.
class CellReadPicture : public TestPicture {
 public:
  bool ReadPixels16(const int32_t at[8], uint8_t argb[64]) override {
    for (int k = 0; k < 8; ++k) asked[k] = at[k];
    if (!answer) return false;
    for (int i = 0; i < 16; ++i) {
      argb[4 * i] = 255;
      argb[4 * i + 1] = uint8_t(i);
      argb[4 * i + 2] = uint8_t(16 * i);
      argb[4 * i + 3] = uint8_t(255 - i);
    }
    return true;
  }
  int32_t asked[8] = {};
  bool answer = true;
};

// A sample that carries its cell's corners is read pixel by pixel when the cell resolves: each
// pixel gets (weight x byte) >> 8 per lane over the chain's terms, saturated as one pixel would be,
// at every weight (negative ones too); lane 0 stays as it was.
TEST_F(CellTest, SamplesWithCornersSpreadOverTheCell) {
  const int32_t corners[6] = {40960, 0, 0, 40960, 40960, 40960};
  struct Case {
    const char* name;
    int32_t weight;  // of the sample; the background is scaled by 4096 - weight
    int16_t term;    // colour term added with the sample, every lane
  } cases[] = {{"full", 4096, 0}, {"half", 2048, 0}, {"negative", -3000, 0}, {"saturated", 4096, 32000}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Pixel4 term;
    for (int k = 1; k < 4; ++k) term.lane[k] = t.term;
    CellReadPicture pic;
    CellAccumulator& c = cells->At(0);
    ASSERT_TRUE(c.Reset());
    c.BlendTintedPicture(4096 - t.weight, term, &pic, 4096, 8192, t.weight, 1, corners);
    Pixel4 out[16];
    c.Resolve(out);
    EXPECT_EQ(pic.asked[0], 4096);
    EXPECT_EQ(pic.asked[1], 8192);
    EXPECT_EQ(pic.asked[7], 40960);
    // The chain's value without the picture, one pixel for the cell.
    CellAccumulator& base = cells->At(1);
    ASSERT_TRUE(base.Reset());
    base.BlendTintedPicture(4096 - t.weight, term, nullptr, 0, 0, t.weight, 1);
    Pixel4 under[16];
    base.Resolve(under);
    for (int i = 0; i < 16; ++i) {
      const int bytes[3] = {i, 16 * i, 255 - i};
      EXPECT_EQ(out[i].lane[0], 0);
      for (int k = 1; k < 4; ++k)
        EXPECT_EQ(out[i].lane[k], Saturate16(under[0].lane[k] + ((t.weight * bytes[k - 1]) >> 8)))
            << "pixel " << i << " lane " << k;
    }
    if (t.term) { EXPECT_EQ(out[15].lane[3], 32767); }
  }
  CellReadPicture refusing;
  refusing.answer = false;
  CellAccumulator& c = cells->At(0);
  ASSERT_TRUE(c.Reset());
  c.BlendPicture(0, &refusing, 0, 0, 4096, 1, corners);
  Pixel4 out[16];
  c.Resolve(out);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i].lane[1], 32 << 4);  // the one pixel's red, everywhere
  EXPECT_EQ(refusing.reads, 1);
}

// A stack of pictures in one cell: each sample keeps its weight scaled by every blend above it, as
// 4.12 products truncated one blend at a time; samples whose weight fell to 3 or less add nothing
// and are not read. Opaque stacks (each picture hides the ones beneath) among them.
TEST_F(CellTest, StackedPicturesKeepEachSampleScaledByTheBlendsAbove) {
  struct Case {
    const char* name;
    std::vector<int32_t> blends;  // the transmittance of each picture, bottom first
  } cases[] = {{"opaque", std::vector<int32_t>(60, 0)},
               {"half", std::vector<int32_t>(40, 2048)},
               {"mixed", {4096, 1000, 0, 3000, 4096, 2048, 0, 4095, 1, 4096, 3500, 3500, 3500, 100}}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    TestPicture pic;
    Pixel4 zero;
    CellAccumulator& c = cells->At(0);
    ASSERT_TRUE(c.Reset());
    const size_t n = t.blends.size();
    for (size_t i = 0; i < n; ++i) c.BlendTintedPicture(t.blends[i], zero, &pic, 0, 0, 4096 - t.blends[i], 1);
    int32_t expect[4] = {0, bg.lane[1], bg.lane[2], bg.lane[3]};
    for (int32_t w : t.blends)
      for (int k = 1; k < 4; ++k) expect[k] = ScaleValue(w, int16_t(expect[k]), nullptr);
    const int32_t bytes[4] = {255, 32, 64, 160};
    int visible = 0;
    for (size_t i = 0; i < n; ++i) {
      int32_t weight = 4096 - t.blends[i];
      for (size_t j = i + 1; j < n; ++j) weight = ScaleValue(t.blends[j], weight, nullptr);
      if (uint16_t(weight) <= 3) continue;
      ++visible;
      for (int k = 1; k < 4; ++k) expect[k] += (weight * bytes[k]) >> 8;
    }
    const Pixel4 v = Value(c);
    for (int k = 1; k < 4; ++k) EXPECT_EQ(v.lane[k], expect[k]) << "lane " << k;
    EXPECT_EQ(pic.reads, visible);
  }
}

TEST_F(CellTest, WeightOverflowAsksForRefinement) {
  TestPicture pic;
  Pixel4 zero;
  CellAccumulator& c = cells->At(0);
  c.BlendTintedPicture(4096, zero, &pic, 0, 0, 20000, 1);
  // 4096 x 20000 = 81920000 > 2^26 - 1.
  EXPECT_TRUE(c.BlendTintedPicture(4096, zero, &pic, 0, 0, 10, 2));
  Pixel4 big;
  big.lane[1] = 16300;
  CellAccumulator& d = cells->At(1);
  EXPECT_TRUE(d.BlendTintedPicture(4096, big, &pic, 0, 0, 10, 1));  // 160 + 16300 > 16383
}

TEST_F(CellTest, TableOperationsAgreeOnePixelAndBlock) {
  static int16_t table[4096][4];
  for (int i = 0; i < 4096; ++i) {
    table[i][0] = int16_t(i == 10 ? 0 : (i == 20 ? 4096 : 2048));
    table[i][1] = 100;
    table[i][2] = -50;
    table[i][3] = 30000;
  }
  for (int16_t index : {int16_t(10), int16_t(20), int16_t(30), int16_t(-5), int16_t(5000)}) {
    CellTableOp op;
    op.table = table;
    op.index = index;
    Pixel4 one = bg;
    op.ApplyPixel(one);
    Pixel4 block[1] = {bg};
    op.ApplyBlock(block, &index, 1);
    for (int k = 1; k < 4; ++k) EXPECT_EQ(one.lane[k], block[0].lane[k]) << index << " lane " << k;
    if (index == 20) {
      EXPECT_EQ(one.lane[1], 160 + 100);  // c = 4096 adds d
      EXPECT_EQ(one.lane[3], 30480);
    }
    if (index == 10) {
      EXPECT_EQ(one.lane[2], -50);  // c = 0 replaces by d
    }
  }
  CellAccumulator& c = cells->At(0);
  EXPECT_FALSE(c.BlendTable(table, 30, 1));
  Pixel4 v = Value(c);
  EXPECT_EQ(v.lane[1], ((2048 * 160) >> 12) + 100);
}

// A node that records what the grid asks of it.
class ProbeNode : public TArenaNode {
 public:
  ProbeNode(int32_t depth, bool refine, int* interpolations)
      : TArenaNode(depth, 0), refine(refine), interpolations(interpolations) {}
  bool Composite(CellAccumulator& cell) override {
    Pixel4 p;
    p.lane[1] = 16;
    cell.BlendColor(4096, p);
    return refine;
  }
  void Interpolate(TArenaNode*, TArenaNode*, TArenaNode*) override { ++*interpolations; }
  bool refine;
  int* interpolations;
};

TEST(RenderGridTest, ThreeCornersGetNoPerPixelValues) {
  // One grid at a time: the arena is shared.
  int calls = 0;
  {
    RenderGrid grid(3, 3, 0, 0, 4);
    for (int p : {0, 1, 3}) grid.Append(p, new ProbeNode(1, false, &calls));
    grid.Append(4, new ProbeNode(2, false, &calls));  // another content at the fourth corner
    grid.InterpolateCell(0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(grid.IsRefined(0));
  }
  {
    RenderGrid grid(3, 3, 0, 0, 4);
    for (int p : {0, 1, 3, 4}) grid.Append(p, new ProbeNode(1, false, &calls));
    grid.InterpolateCell(0);
    EXPECT_EQ(calls, 1);
  }
}

TEST(RenderGridTest, ResolveRefinesTheNeighbourhoodOfARefusingCell) {
  int calls = 0;
  RenderGrid grid(3, 3, 0, 0, 4);
  grid.background.Set(1, 2, 3);
  for (int p = 0; p < 9; ++p) grid.Append(p, new ProbeNode(1, p == 4, &calls));
  OutputCells* out = grid.Resolve();
  ASSERT_NE(out, nullptr);
  // Point 4 (row 1, column 1) refines up-left 0, above 1, left 3 and itself.
  for (int p : {0, 1, 3, 4}) EXPECT_TRUE(grid.IsRefined(p)) << p;
  for (int p : {2, 5, 6, 7, 8}) EXPECT_FALSE(grid.IsRefined(p)) << p;
  EXPECT_EQ(calls, 4);
  Pixel4 px[16];
  out->At(8).Resolve(px);
  EXPECT_EQ(px[0].lane[1], ((4096 * 16) >> 16 << 4) + 16);  // background scaled, colour added
  delete out;
}

TEST(RenderGridTest, AllocationFailureIsReported) {
  ScratchArena::SetAllocator(LimitedAllocate, PlainRelease);
  {
    gAllowed = 2;
    int calls = 0;
    RenderGrid grid(40, 40, 0, 0, 4);
    ASSERT_TRUE(grid.Ok());
    for (int p = 0; p < 1600; ++p) grid.Append(p, new ProbeNode(1, false, &calls));
    EXPECT_FALSE(grid.Ok());
    EXPECT_EQ(grid.Resolve(), nullptr);
  }
  ScratchArena::SetAllocator(nullptr, nullptr);
}

}  // namespace

namespace {

class MemoryBlock : public PixelBlock {
 public:
  MemoryBlock(uint16_t w, uint16_t h) : PixelBlock(w, h), pixels(size_t(w) * h) {}
  void Reserved() override {}
  void Lock() override {
    PixelBlock::Lock();
    ++locks;
  }
  uint32_t* RowPointer(int32_t row) override { return &pixels[size_t(row) * width]; }
  std::vector<uint32_t> pixels;
  int locks = 0;
};

TEST(PixelBlockTest, SwapsBytesInsideTheRectangleOnly) {
  MemoryBlock b(4, 3);
  for (size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = 0x11223300u + uint32_t(i);
  b.SwapPixelBytes(1, 1, 3, 9);  // right beyond the block: stops at its width
  EXPECT_EQ(b.pixels[0], 0x11223300u);
  EXPECT_EQ(b.pixels[4], 0x11223304u);                // column 0 untouched
  EXPECT_EQ(b.pixels[5], 0x05332211u);                // row 1, column 1
  EXPECT_EQ(b.pixels[11], 0x0B332211u);
  EXPECT_FALSE(b.locked);
  EXPECT_EQ(b.locks, 1);
  b.Lock();
  b.SwapPixelBytes(-1, 0, 1, 1);  // a negative top compares as a huge row: nothing
  EXPECT_EQ(b.pixels[0], 0x11223300u);
  EXPECT_TRUE(b.locked);  // locked by the caller: stays locked
}

}  // namespace
