// The colour field content: pixels from its colour stages, masks, hard edges and its chunk.
#include <gtest/gtest.h>

#include <memory>

#include "engine/MemoryGridTable.h"
#include "engine/RenderHarness.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"
#include "engine/render/ColourFieldCalque.h"
#include "engine/render/FieldGrids.h"
#include "engine/render/GridCodecs.h"

namespace {

TPyramidFilter* LeftHalfMask() {
  auto* g = new TCellGrid(1, 2);
  g->MarkFull(0, 0);  // page [0, 8) of [0, 16)
  return new TPyramidFilter(g, PerspectiveMatrix(0.125f, 0, 0, 0.125f, 0, 0, 0, 0));
}

class ColourFieldTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    AllocateGridScratch();
  }
  void TearDown() override {
    FreeGridScratch();
    TempDirTest::TearDown();
  }
  Rendered Render(TCalque& c) { return RenderContents({&c}, 5, 5, 0, 0, 4, 10, 20, 30); }
  std::unique_ptr<TCalque> ThroughFile(TCalque& c) { return ThroughContentFile(Ref("content"), c, table); }
  MemoryGridTable table;
};

TEST_F(ColourFieldTest, PixelsFromStagesOpacityAndHardEdges) {
  struct Case {
    const char* name;
    int16_t alpha;
    int16_t opacity;
    bool hard;
    Rgb inside;
  } cases[] = {
      // Alpha 4096: the colour (4096 = 256 x 16) replaces: lanes 2048, 1024, 512.
      {"opaque", 4096, 4096, false, {128, 64, 32}},
      // Opacity 2048 halves the alpha: ((2048 x 160) >> 16) << 4 + (2048 x 2048 >> 12), ...
      {"half opacity", 4096, 2048, false, {(80 + 1024) >> 4, (160 + 512) >> 4, (240 + 256) >> 4}},
      // Hard edges: 2049 steps up to 4096, 2048 steps down to 0 (nothing drawn).
      {"hard 2049", 2049, 4096, true, {128, 64, 32}},
      {"hard 2048", 2048, 4096, true, {10, 20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TColourFieldCalque content;
    content.SetSource(FlatColourStage(2048, 1024, 512, c.alpha));
    content.opacity = c.opacity;
    content.hardEdges = c.hard;
    auto read = ThroughFile(content);
    ASSERT_NE(read, nullptr);
    read->opacity = c.opacity;
    Rendered r = Render(*read);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.At(3, 3), c.inside);
    EXPECT_EQ(r.At(15, 15), c.inside);
  }
}

TEST_F(ColourFieldTest, MaskModes) {
  struct Case {
    const char* name;
    int mode;
    bool offset;
    Rgb left, right;
  } cases[] = {
      {"plain", 1, false, {128, 64, 32}, {10, 20, 30}},
      {"inverted", 2, false, {10, 20, 30}, {128, 64, 32}},
      // The offset flag makes mask value 0 half: ((2048 x 160) >> 16) << 4 + 1024, ...
      {"offset", 1, true, {128, 64, 32}, {(80 + 1024) >> 4, (160 + 512) >> 4, (240 + 256) >> 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TColourFieldCalque content;
    content.SetSource(FlatColourStage(2048, 1024, 512, 4096));
    content.SetMask(LeftHalfMask());
    content.SetMaskMode(c.mode);
    content.biasedMask = c.offset;
    auto read = ThroughFile(content);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetMaskMode(), c.mode);
    Rendered r = Render(*read);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.At(2, 5), c.left);
    EXPECT_EQ(r.At(13, 5), c.right);
  }
}

TEST_F(ColourFieldTest, MaskThatMissesDrawsNothingAndEqualAlphasStayUniform) {
  TColourFieldCalque content;
  // Colours differ between the two tiles, alphas agree: TL's colour fills the cell.
  auto* grid = new ColourField();
  grid->Init(1, 3, false);
  for (int i = 0; i < 3; ++i) {
    auto* t = new ColourFieldTile();
    const int16_t v[4] = {int16_t(i ? 4000 : 2048), 0, 0, 4096};
    for (int ch = 0; ch < 4; ++ch) t->raw[ch] = new int16_t[1]{v[ch]};
    grid->SetTile(i, t);
  }
  auto* stage = new TColourStage();
  // Tiles 6 wide and 24 tall: the boundary between the first two lies at x = 6.
  stage->matrix = new PerspectiveMatrix(1.0f / 6, 0, 0, 1.0f / 24, 0, 0, 0, 0);
  stage->AttachGrid(grid);
  content.SetSource(stage);
  Rendered r = Render(content);
  // Grid point (4, 4) (tile 0) is TL of the cell x 4..8 that crosses into tile 1 at x = 6;
  // its corners and the one above-left agree in alpha, the surface is flat: one uniform record.
  EXPECT_EQ(r.At(7, 5).r, 128);
  EXPECT_EQ(r.At(8, 5).r, 4000 >> 4);
  auto* far = new TCellGrid(1, 1);
  far->MarkFull(0, 0);
  content.SetMask(new TPyramidFilter(far, PerspectiveMatrix(0.125f, 0, 0, 0.125f, -20, -20, 0, 0)));
  r = Render(content);
  for (const Rgb& p : r.px) ASSERT_EQ(p, (Rgb{10, 20, 30}));
  content.SetMaskMode(2);  // inverted: drawn unmasked
  r = Render(content);
  EXPECT_EQ(r.At(1, 1).r, 128);
}

TEST_F(ColourFieldTest, FirstVersionHasNoMaskOrHardEdges) {
  {
    ChunkStream s(Ref("v1"), BinaryStream::kCreate, 4096);
    s.BeginChunk(ChunkTag("Q004"), ChunkTag("0001"));
    const uint8_t zero = 0;
    s.Write(&zero, 1);
    for (int i = 0; i < 4; ++i) s.WriteFloat(0);
    s.Write(&zero, 1);
    s.EndChunk();
    s.EndFile();
  }
  ChunkStream s(Ref("v1"), BinaryStream::kRead, 4096);
  ChunkInfo* info = s.ReadChunkHeader();
  ASSERT_NE(info, nullptr);
  TColourFieldCalque c;
  c.ReadChunk(s, info->version);
  EXPECT_TRUE(c.readOk);
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_EQ(s.Tell(), info->end);
  s.FreeChunkInfo(info);
}

}  // namespace
