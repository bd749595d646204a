// The multi-resolution colour content: its samples, hard edges, strength, masks and chunk.
#include <gtest/gtest.h>

#include <memory>

#include "document/layers/MultiresColourCalque.h"
#include "engine/MemoryGridTable.h"
#include "engine/RenderHarness.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"
#include "engine/render/GridCodecs.h"

namespace {

class MultiresTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    AllocateGridScratch();
  }
  void TearDown() override {
    FreeGridScratch();
    TempDirTest::TearDown();
  }
  MemoryGridTable table;
};

TEST_F(MultiresTest, SamplesCoarseEdgesAndStrength) {
  struct Case {
    const char* name;
    int16_t c, alpha;
    bool coarse;
    int16_t strength;
    Rgb inside;
  } cases[] = {
      // Colour without coverage: the marker bit makes the coverage 1 and the node stays:
      // ((4095 x 160) >> 16) << 4 + 2048 = 2192, ...
      {"marker", 2048, 0, false, 4096, {2192 >> 4, (304 + 2048) >> 4, (464 + 2048) >> 4}},
      // Coarse: coverage 2047 is dropped, 2048 (2049 with its marker) stays, not thresholded.
      {"coarse 2047", 1024, 2047, true, 4096, {10, 20, 30}},
      {"coarse 2048", 1024, 2048, true, 4096, {(64 + 1024) >> 4, (144 + 1024) >> 4, (224 + 1024) >> 4}},
      {"strength 0", 2048, 4096, false, 0, {10, 20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMultiresColourCalque content;
    content.SetSource(FlatColourStage(c.c, c.c, c.c, c.alpha));
    content.hardEdges = c.coarse;
    content.opacity = c.strength;
    auto back = ThroughContentFile(Ref("q6"), content, table);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetHardEdges(), c.coarse);
    Rendered r = RenderContents({back.get()}, 5, 5, 0, 0, 4, 10, 20, 30);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.At(6, 6), c.inside);
  }
}

TEST_F(MultiresTest, MasksAndAMaskOutsideTheRange) {
  auto make = [] {
    auto c = std::make_unique<TMultiresColourCalque>();
    // Coverage 4095: odd, so the marker bit leaves it as it is; the background's weight 1 then
    // vanishes in the kept bits and the colour shows as stored.
    c->SetSource(FlatColourStage(2048, 1024, 512, 4095));
    return c;
  };
  auto half = [] {
    auto* g = new TCellGrid(1, 2);
    g->MarkFull(0, 0);
    return new TPyramidFilter(g, PerspectiveMatrix(0.125f, 0, 0, 0.125f, 0, 0, 0, 0));
  };
  auto plain = make();
  plain->SetMask(half());
  Rendered r = RenderContents({plain.get()}, 5, 5, 0, 0, 4, 10, 20, 30);
  EXPECT_EQ(r.At(2, 5), (Rgb{128, 64, 32}));
  EXPECT_EQ(r.At(13, 5), (Rgb{10, 20, 30}));
  auto inverted = make();
  inverted->SetMask(half());
  inverted->SetMaskMode(2);
  r = RenderContents({inverted.get()}, 5, 5, 0, 0, 4, 10, 20, 30);
  EXPECT_EQ(r.At(2, 5), (Rgb{10, 20, 30}));
  EXPECT_EQ(r.At(13, 5), (Rgb{128, 64, 32}));
  // An inverted mask wholly right of the range: everything built without it.
  auto away = make();
  auto* g = new TCellGrid(1, 1);
  g->MarkFull(0, 0);
  away->SetMask(new TPyramidFilter(g, PerspectiveMatrix(0.125f, 0, 0, 0.125f, -40, 0, 0, 0)));
  away->SetMaskMode(2);
  r = RenderContents({away.get()}, 5, 5, 0, 0, 4, 10, 20, 30);
  EXPECT_EQ(r.At(2, 5), (Rgb{128, 64, 32}));
  EXPECT_EQ(r.At(13, 13), (Rgb{128, 64, 32}));
}

TEST_F(MultiresTest, EmptyContentAndFirstVersion) {
  TMultiresColourCalque empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_FALSE(empty.HitTest(1, 1));
  {
    ChunkStream s(Ref("e"), BinaryStream::kCreate, 4096);
    empty.WriteChunk(s);
    s.EndFile();
  }
  // Header, then 0, four zero bytes (no mask) and the coarse byte.
  const auto bytes = Bytes("e");
  ASSERT_GE(bytes.size(), 18u);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 12, bytes.begin() + 18),
            (std::vector<unsigned char>{0, 0, 0, 0, 0, 0}));

  TMultiresColourCalque full;
  full.SetSource(FlatColourStage(0, 0, 0, 4096));
  EXPECT_TRUE(full.HitTest(3, 3));
  EXPECT_FALSE(full.HitTest(30, 3));
  {
    ChunkStream s(Ref("v1"), BinaryStream::kCreate, 4096);
    s.BeginChunk(ChunkTag("Q006"), ChunkTag("0001"));
    const uint8_t zero = 0;
    s.Write(&zero, 1);
    s.EndChunk();
    s.EndFile();
  }
  ChunkStream s(Ref("v1"), BinaryStream::kRead, 4096);
  ChunkInfo* info = s.ReadChunkHeader();
  ASSERT_NE(info, nullptr);
  std::unique_ptr<OperatorBase> made(CreateCalque(*info));
  ASSERT_NE(made, nullptr);
  made->ReadChunk(s, info->version);
  auto* back = static_cast<TMultiresColourCalque*>(made.get());
  EXPECT_TRUE(back->readOk);
  EXPECT_EQ(back->hardEdges, 0);
  EXPECT_EQ(back->mask, nullptr);
  EXPECT_EQ(s.Tell(), info->end);
  s.FreeChunkInfo(info);
}

}  // namespace
