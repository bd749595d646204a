// A masked fill saved the way a project file holds it: the shared grids in the shared-object
// table's chunk, then the content's chunk; read back into a fresh table, it renders the same.
#include <gtest/gtest.h>

#include <memory>

#include "engine/RenderHarness.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/FillCalque.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"
#include "engine/render/GridCodecs.h"

namespace {

const int16_t kBordered[25] = {0, 0, 0,    0,    0,    0, 0, 1024, 4096, 4096, 0, 0, 2048,
                               4096, 4096, 0, 0, 2048, 4096, 4096, 0, 0, 2048, 4096, 4096};

class SharedMaskFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    AllocateGridScratch();
    SetSharedObjectFactory(CreateSharedObject);
  }
  void TearDown() override {
    TSharedObjectTable::SetGlobal(nullptr);
    FreeGridScratch();
    TempDirTest::TearDown();
  }
};

TEST_F(SharedMaskFileTest, GridsTravelThroughTheTable) {
  Rendered before;
  {
    TSharedObjectTable table;
    TSharedObjectTable::SetGlobal(&table);
    TFillCalque fill;
    ColorValue c;
    c.Set(200, 100, 50);
    fill.SetColour(c);
    fill.SetSource(new TPyramidFilter());
    auto* g = new TCellGrid(1, 1);
    g->CreateCell(0, 0, 2, kBordered, nullptr);
    fill.SetMask(new TPyramidFilter(g, PerspectiveMatrix(1.0f / 16, 0, 0, 1.0f / 16, 0, 0, 0, 0)));
    before = RenderContents({&fill}, 5, 5, 0, 0, 4, 10, 20, 30);
    ASSERT_TRUE(before.ok);
    fill.MarkForSave(true);
    ChunkStream s(Ref("p"), BinaryStream::kCreate, 131072);
    s.BeginChunk(ChunkTag("BDMQ"), ChunkTag("0001"));
    table.WriteAll(s);
    s.EndChunk();
    fill.WriteChunk(s);
    ASSERT_FALSE(s.EndFile());
    TSharedObjectTable::SetGlobal(nullptr);
  }
  TSharedObjectTable table;
  TSharedObjectTable::SetGlobal(&table);
  ChunkStream s(Ref("p"), BinaryStream::kRead, 65536);
  ChunkInfo* objects = s.ReadChunkHeader();
  ASSERT_NE(objects, nullptr);
  table.ReadAll(s);
  s.FreeChunkInfo(objects);
  ChunkInfo* info = s.ReadChunkHeader();
  ASSERT_NE(info, nullptr);
  std::unique_ptr<OperatorBase> made(CreateCalque(*info));
  ASSERT_NE(made, nullptr);
  made->ReadChunk(s, info->version);
  s.FreeChunkInfo(info);
  TCalque* back = made->AsCalque();
  ASSERT_NE(back->mask, nullptr);
  ASSERT_TRUE(back->mask->HasGrid());
  EXPECT_EQ(table.References(back->mask->GridId()), 1);
  Rendered after = RenderContents({back}, 5, 5, 0, 0, 4, 10, 20, 30);
  ASSERT_TRUE(after.ok);
  // The grid was packed on the way (values lowered to multiples of 4): within one step.
  for (size_t i = 0; i < before.px.size(); ++i) {
    ASSERT_NEAR(after.px[i].r, before.px[i].r, 1) << i;
    ASSERT_NEAR(after.px[i].b, before.px[i].b, 1) << i;
  }
  EXPECT_NE(before.At(0, 0), before.At(15, 15));  // the mask does vary over the area
  made.reset();
  TSharedObjectTable::SetGlobal(nullptr);
}

}  // namespace
