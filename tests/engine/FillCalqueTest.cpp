// The fill content: rendered pixels, masks, chunks of every version.
#include <gtest/gtest.h>

#include <memory>

#include "engine/MemoryGridTable.h"
#include "engine/RenderHarness.h"
#include "engine/render/FillCalque.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"

namespace {

const Rgb kBg{10, 20, 30};
const Rgb kFull{200, 100, 50};
// 50 % of the colour over the background, in the kernels' kept bits:
// red ((3200 x 2048) >> 16) << 4 = 1600 plus ((160 x 2048) >> 16) << 4 = 80, over 16: 105.
const Rgb kHalf{105, 60, 40};

// A stage over one full cell covering page [0, 8) x [0, 8).
TPyramidFilter* Square8() {
  auto* g = new TCellGrid(1, 1);
  g->MarkFull(0, 0);
  return new TPyramidFilter(g, PerspectiveMatrix(0.125f, 0, 0, 0.125f, 0, 0, 0, 0));
}

class FillTest : public TempDirTest {
 protected:
  std::unique_ptr<TFillCalque> Fill(TPyramidFilter* shape) {
    auto f = std::make_unique<TFillCalque>();
    ColorValue c;
    c.Set(int16_t(kFull.r), int16_t(kFull.g), int16_t(kFull.b));
    f->SetColour(c);
    f->SetSource(shape ? shape : new TPyramidFilter());
    return f;
  }
  std::unique_ptr<TCalque> ThroughFile(TCalque& c) { return ThroughContentFile(Ref("content"), c, table); }
  Rendered Render(TCalque& c) { return RenderContents({&c}, 5, 5, 0, 0, 4, 10, 20, 30); }
  MemoryGridTable table;
};

TEST_F(FillTest, UniformShapeAtHalfOpacity) {
  auto f = Fill(nullptr);
  f->opacity = 2048;
  Rendered r = Render(*f);
  ASSERT_TRUE(r.ok);
  for (const Rgb& p : r.px) ASSERT_EQ(p, kHalf);
}

TEST_F(FillTest, HardShapeEdgeAndMaskModes) {
  enum Expect { kInside, kOutside, kInsideBiased };
  struct Case {
    const char* name;
    bool shapeSquare;  // else the shape is everywhere and a mask makes the square
    int maskMode;
    bool biased;
    bool hardEdges;
    Expect expect;
  } cases[] = {
      {"shape", true, 0, false, false, kInside},
      {"hard shape", true, 0, false, true, kInside},
      {"mask", false, 1, false, false, kInside},
      {"inverted mask", false, 2, false, false, kOutside},
      {"biased mask", false, 1, true, false, kInsideBiased},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = Fill(c.shapeSquare ? Square8() : nullptr);
    f->SetHardEdges(c.hardEdges);
    if (!c.shapeSquare) {
      f->SetMask(Square8());
      ASSERT_TRUE(f->SetMaskMode(c.maskMode));
      f->biasedMask = c.biased;
    }
    auto read = ThroughFile(*f);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetMaskMode(), c.shapeSquare ? 0 : c.maskMode);
    Rendered r = Render(*read);
    ASSERT_TRUE(r.ok);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const bool in = x < 8 && y < 8;
        Rgb want = kBg;
        if (c.expect == kInside) want = in ? kFull : kBg;
        if (c.expect == kOutside) want = in ? kBg : kFull;
        if (c.expect == kInsideBiased) want = in ? kFull : kHalf;
        ASSERT_EQ(r.At(x, y), want) << x << "," << y;
      }
  }
}

TEST_F(FillTest, MaskThatMissesTheShapeDrawsNothing) {
  auto f = Fill(Square8());
  auto* far = new TCellGrid(1, 1);
  far->MarkFull(0, 0);
  // Mask over page [100, 108): no overlap with the square.
  f->SetMask(new TPyramidFilter(far, PerspectiveMatrix(0.125f, 0, 0, 0.125f, -12.5f, -12.5f, 0, 0)));
  Rendered r = Render(*f);
  for (const Rgb& p : r.px) ASSERT_EQ(p, kBg);
  f->biasedMask = 1;  // drawn everywhere at half coverage where the mask is empty
  r = Render(*f);
  EXPECT_EQ(r.At(0, 0), kHalf);
  EXPECT_EQ(r.At(12, 12), kBg);
}

TEST_F(FillTest, InvertedFillPaintsTheComplementWithNegativeCoverage) {
  auto f = Fill(nullptr);
  f->invert = 1;
  Rendered r = RenderContents({f.get()}, 2, 2, 0, 0, 4, 100, 100, 100);
  // Weight 8192 on the background ((8192 x 1600) >> 16) << 4 = 3200; colour lanes (255 - c) << 4
  // at coverage -4096: red -880, green -2480, blue -3280.
  EXPECT_EQ(r.At(1, 1), (Rgb{(3200 - 880) >> 4, (3200 - 2480) >> 4, (3200 - 3280) >> 4}));
}

// An inverted source (the stored grid holds paper at 4096 and ink at 0, as text masks do) paints
// its ink and nothing else: the grid points the fill samples just beyond the source's grid are
// outside the shape, not ink.
TEST_F(FillTest, InvertedSourceCoversNothingOutsideItsGrid) {
  struct Case {
    const char* name;
    bool paperCell;  // the grid's left cell is paper (full), its right cell ink (empty)
    bool hardEdges;
  } cases[] = {
      {"all ink", false, false},
      {"all ink, hard edges", false, true},
      {"paper and ink", true, false},
      {"paper and ink, hard edges", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two cells of 8 x 8 page units over page [4, 20) x [4, 12).
    auto* g = new TCellGrid(1, 2);
    if (c.paperCell) g->MarkFull(0, 0);
    auto* shape = new TPyramidFilter(g, PerspectiveMatrix(0.125f, 0, 0, 0.125f, -0.5f, -0.5f, 0, 0));
    shape->ToggleInverted();
    auto f = Fill(shape);
    f->SetHardEdges(c.hardEdges);
    auto read = ThroughFile(*f);
    ASSERT_NE(read, nullptr);
    Rendered r = RenderContents({read.get()}, 5, 7, 0, 0, 4, 10, 20, 30);
    ASSERT_TRUE(r.ok);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const bool ink = x >= (c.paperCell ? 12 : 4) && x < 20 && y >= 4 && y < 12;
        ASSERT_EQ(r.At(x, y), ink ? kFull : kBg) << x << "," << y;
      }
    // Hit testing agrees: ink inside, nothing on the paper cell.
    EXPECT_TRUE(read->HitTestContent(16, 8));
    EXPECT_EQ(read->HitTestContent(8, 8), !c.paperCell);
  }
}

TEST_F(FillTest, OlderChunkVersions) {
  struct Case {
    const char* version;
    std::vector<uint8_t> body;
    int32_t parameter2;
    uint8_t hardEdges;
  } cases[] = {
      // colour words, then by version: shape presence; mask presence from 0002; hardEdges from
      // 0003; parameter2 from 0006; tags from 0005; invert from 0007.
      {"0001", {0, 1, 0, 2, 0, 3, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0}, 0, 0},
      {"0004", {0, 1, 0, 2, 0, 3, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0, 0, 1}, 0, 1},
      {"0005", {0, 1, 0, 2, 0, 3, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 1},
      {"0006", {0, 1, 0, 2, 0, 3, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    {
      ChunkStream s(Ref("v"), BinaryStream::kCreate, 4096);
      s.BeginChunk(ChunkTag("Q001"), ChunkTag(reinterpret_cast<const char(&)[5]>(*c.version)));
      s.Write(c.body.data(), uint32_t(c.body.size()));
      s.EndChunk();
      s.EndFile();
    }
    ChunkStream s(Ref("v"), BinaryStream::kRead, 4096);
    ChunkInfo* info = s.ReadChunkHeader();
    ASSERT_NE(info, nullptr);
    std::unique_ptr<OperatorBase> made(CreateCalque(*info));
    ASSERT_NE(made, nullptr);
    made->ReadChunk(s, info->version);
    auto* fill = static_cast<TFillCalque*>(made.get());
    EXPECT_TRUE(fill->readOk);
    EXPECT_EQ(fill->colour.Blue(), 3);
    EXPECT_EQ(fill->parameter2, c.parameter2);
    EXPECT_EQ(fill->hardEdges, c.hardEdges);
    EXPECT_TRUE(fill->IsEmpty());
    EXPECT_EQ(s.Tell(), info->end);  // the whole body and nothing more
    s.FreeChunkInfo(info);
  }
}

TEST_F(FillTest, UnknownMaskTagIsSkippedWithItsChunk) {
  {
    ChunkStream s(Ref("u"), BinaryStream::kCreate, 4096);
    s.BeginChunk(ChunkTag("Q001"), ChunkTag("0007"));
    for (int16_t v : {int16_t(1), int16_t(2), int16_t(3), int16_t(-32768), int16_t(-32768), int16_t(-32768), int16_t(-32768)})
      s.WriteBE16(uint16_t(v));
    s.WriteBE32(0);                 // parameter2
    s.WriteBE32(0);                 // no shape
    s.WriteBE32(ChunkTag("MCK9"));  // a mask kind without a class, then its chunk
    s.BeginChunk(ChunkTag("MCK9"), ChunkTag("0001"));
    s.Write("abcdef", 6);
    s.EndChunk();
    const uint8_t tail[2] = {1, 1};
    s.Write(tail, 2);
    s.EndChunk();
    s.EndFile();
  }
  ChunkStream s(Ref("u"), BinaryStream::kRead, 4096);
  ChunkInfo* info = s.ReadChunkHeader();
  ASSERT_NE(info, nullptr);
  TFillCalque fill;
  fill.ReadChunk(s, info->version);
  EXPECT_TRUE(fill.readOk);
  EXPECT_EQ(fill.mask, nullptr);
  EXPECT_EQ(fill.hardEdges, 1);
  EXPECT_EQ(fill.invert, 1);
  s.FreeChunkInfo(info);
}

}  // namespace
