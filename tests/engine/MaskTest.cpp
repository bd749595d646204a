// Mask cells, cell grids and mask stages.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/MemoryGridTable.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"
#include "engine/render/GridCodecs.h"

namespace {

// Level-2 input: a 3 x 3 interior with a one-sample border.
const int16_t kBordered[25] = {0, 0, 0,    0,    0,    0, 0, 1024, 4096, 4096, 0, 0, 2048,
                               4096, 4096, 0, 0, 2048, 4096, 4096, 0, 0, 2048, 4096, 4096};

// From golden_masks.py, which follows the pyramid rules independently of this code.
const int16_t kBuilt[39] = {1856, 128,  3200, 256,  3840, 128,  1280, 3200, 256,  1920,
                            3840, 256,  2048, 3840, 170,  512,  1280, 2218, 2986, 256,
                            768,  1706, 2816, 3669, 320,  938,  1920, 2986, 3733, 341,
                            1024, 2048, 3072, 3754, 341,  1024, 2048, 3072, 3754};

TEST(MaskCell, PyramidFromBorderedSamples) {
  TMaskCell* cell = TMaskCell::Build(2, kBordered);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->finestLevel, 3);
  ASSERT_EQ(cell->SampleCount(), 39);
  for (int i = 0; i < 39; ++i) EXPECT_EQ(cell->samples[i], kBuilt[i]) << i;
  struct {
    int32_t fx, fy, level, value;
  } cases[] = {{0, 0, 1, 128},        {2048, 2048, 1, 1856}, {1000, 3000, 2, 1097},
               {1000, 3000, 3, 1002}, {4095, 4095, 3, 3752}, {3000, 100, 0, 2390},
               {3000, 100, 9, 2209}};
  for (const auto& c : cases) EXPECT_EQ(cell->Sample(c.fx, c.fy, c.level), c.value) << c.fx << "," << c.fy << " @" << c.level;
  delete cell;
}

TEST(MaskCell, EqualInputGivesAConstantCell) {
  std::vector<int16_t> same(25, 3000);
  TMaskCell* cell = TMaskCell::Build(2, same.data());
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->finestLevel, 0);
  EXPECT_EQ(cell->Sample(17, 4000, 3), 3000);
  EXPECT_EQ(cell->Compact(), 0);  // one sample: nothing to pack
  delete cell;
}

TEST(MaskCell, DetailMapCorrectsTowardFullOrEmpty) {
  std::vector<int16_t> s35(35 * 35, 64);  // flat input scaled by 64: one detail step everywhere
  TMaskCell* cell = TMaskCell::Build(2, kBordered);
  ASSERT_TRUE(cell->BuildDetail(s35.data()));
  // Centre rule: 48 x 64 / 3072 = 1; edge rule 12 x 64 / 768 = 1; quarter 256 >> 8 = 1.
  EXPECT_EQ(cell->detail[0], 1);
  EXPECT_EQ(cell->detail[1], 1);
  EXPECT_EQ(cell->detail[66], 1);
  const int32_t v = 1002;  // the level-3 value at (1000, 3000)
  EXPECT_EQ(cell->Sample(1000, 3000, 3), 64 + v - ((v * 64) >> 12));
  delete cell;
}

TEST(MaskCell, CompactPacksOnlyWhenItShrinks) {
  AllocateGridScratch();
  // Steep values need an escape and a literal each: packing would not shrink them.
  std::unique_ptr<TMaskCell> steep(TMaskCell::Build(2, kBordered));
  EXPECT_EQ(steep->Compact(), 0);
  EXPECT_NE(steep->samples, nullptr);
  EXPECT_EQ(steep->packed, nullptr);
  // The samples it keeps are the ones its stored (packed) form reads back.
  for (int i = 0; i < 39; ++i) EXPECT_EQ(steep->samples[i], kBuilt[i] & ~3) << i;
  // A nearly flat cell packs into runs.
  std::vector<int16_t> flat(25, 4000);
  flat[12] = 4016;
  std::unique_ptr<TMaskCell> smooth(TMaskCell::Build(2, flat.data()));
  ASSERT_EQ(smooth->finestLevel, 3);
  const int16_t before = smooth->Sample(2048, 2048, 3);
  const int32_t freed = smooth->Compact();
  EXPECT_GT(freed, 0);
  EXPECT_EQ(smooth->samples, nullptr);
  // Sampling unpacks the values, lowered to multiples of 4.
  EXPECT_EQ(smooth->Sample(2048, 2048, 3), before & ~3);
  // Both forms held: compacting drops the unpacked array.
  EXPECT_EQ(smooth->Compact(), 2 * 39);
}

TEST(CellGrid, LookupsAndCoverage) {
  TCellGrid grid(2, 3);
  grid.MarkFull(1, 0);
  EXPECT_FALSE(grid.CreateCell(0, 1, 2, kBordered, nullptr));
  EXPECT_TRUE(grid.CreateCell(0, 1, 2, kBordered, nullptr));  // already set
  EXPECT_TRUE(grid.CreateCell(5, 0, 2, kBordered, nullptr));  // outside
  int32_t v = -1, c = -1;
  struct {
    int32_t x, y, level, value;
  } cases[] = {{-1, 0, 3, 0},         {0, 0, 3, 0},        {4096 + 5, 7, 1, 4096},
               {4096 + 5, 7, 8, 4096}, {1000, 4096 + 3000, 3, 1002}, {3 * 4096, 0, 3, 0},
               {0, 2 * 4096, 3, 0}};
  for (const auto& t : cases) {
    grid.Lookup(t.x, t.y, t.level, v, c);
    EXPECT_EQ(v, t.value) << t.x << "," << t.y;
    EXPECT_EQ(c, 0);
  }
  uint8_t flags[81] = {};
  flags[0] = 1;  // one covered corner
  grid.SetCoverageFlags(1, 0, flags);
  grid.Lookup(4096 + 100, 200, 1, v, c);
  EXPECT_EQ(c, ((512 - 100) * (512 - 200)) >> 6);
  grid.SetCoverageFlags(2, 0, static_cast<uint8_t*>(FullEntry()));
  grid.Lookup(2 * 4096 + 9, 9, 1, v, c);
  EXPECT_EQ(c, 4096);
  // A cell whose coverage flags are missing is not made once the flags exist.
  EXPECT_FALSE(grid.CreateCell(2, 1, 2, kBordered, nullptr));
  EXPECT_EQ(grid.CellAt(5), nullptr);
}

class MaskStageTest : public TempDirTest {
 protected:
  MemoryGridTable table;
};

TEST_F(MaskStageTest, StageWithoutGridReplacesOrAdds) {
  TPyramidFilter stage;
  int32_t v = 123;
  stage.ValueAt(v, 5, 5);
  EXPECT_EQ(v, 4096);
  stage.mode = 2;
  stage.ValueAt(v, 5, 5);
  EXPECT_EQ(v, 0);
  stage.mode = 0;
  int32_t block[16];
  for (int i = 0; i < 16; ++i) block[i] = 10;
  stage.Block4x4(block, 0, 0);
  EXPECT_EQ(block[7], 4106);
  v = 1;
  stage.BeginRowStep(4, 0, 0);
  stage.NextValue(v);
  EXPECT_EQ(v, 4097);
}

TEST_F(MaskStageTest, ChainComposesByCoverage) {
  // First stage: a full grid without coverage flags adds 4096. Second: half covered (flags on
  // the left column only) over an empty cell blends toward 0 by its coverage.
  auto* first = new TPyramidFilter(new TCellGrid(), PerspectiveMatrix(1.0f / 16, 0, 0, 1.0f / 16, 0, 0, 0, 0));
  auto* g2 = new TCellGrid(1, 1);
  uint8_t flags[81] = {};
  for (int j = 0; j < 9; ++j) flags[j * 9] = 1;
  g2->SetCoverageFlags(0, 0, flags);
  auto* second = new TPyramidFilter(g2, PerspectiveMatrix(1.0f / 16, 0, 0, 1.0f / 16, 0, 0, 0, 0));
  first->next = second;
  ASSERT_TRUE(first->Lock());
  int32_t v = 0;
  first->ValueAt(v, 0, 0);  // covered: replaced by the empty cell's 0
  EXPECT_EQ(v, 0);
  v = 0;
  first->ValueAt(v, 0.5f, 0);  // u = 128: coverage (512 - 128) x 512 >> 6 = 3072
  EXPECT_EQ(v, ((4096 - 3072) * 4096) >> 12);
  v = 0;
  first->ValueAt(v, 8, 8);  // beyond the first lattice step: no coverage, the first stage shows
  EXPECT_EQ(v, 4096);
  first->Unlock();
  first->ToggleInverted();
  EXPECT_EQ(first->mode, 2);
  EXPECT_EQ(second->mode, 2);
  delete first;
  EXPECT_TRUE(table.entries[0].grid == nullptr && table.entries[1].grid == nullptr);
}

TEST_F(MaskStageTest, ChunkRoundTripKeepsChainFlagsAndGrids) {
  auto* grid = new TCellGrid(1, 2);
  grid->CreateCell(0, 0, 2, kBordered, nullptr);
  auto* chain = new TPyramidFilter(grid, PerspectiveMatrix(0.25f, 0, 0, 0.25f, 1, 2, 0, 0));
  chain->exact = 1;
  chain->mode = 2;
  chain->next = new TPyramidFilter();
  chain->next->enabled = 0;
  const int32_t id = chain->GridId();
  {
    ChunkStream s(Ref("m"), BinaryStream::kCreate, 4096);
    s.BeginChunk(ChunkTag("TEST"), ChunkTag("0001"));
    ASSERT_TRUE(chain->Write(s));
    s.EndChunk();
    ASSERT_FALSE(s.EndFile());
  }
  // The reader maps the stored id through the table's stored indexes.
  table.entries[id - 1].stored = id;
  ChunkStream s(Ref("m"), BinaryStream::kRead, 4096);
  ChunkInfo* outer = s.ReadChunkHeader();
  ASSERT_NE(outer, nullptr);
  TPyramidFilter copy;
  ASSERT_TRUE(copy.Read(s));
  EXPECT_EQ(copy.GridId(), id);
  EXPECT_EQ(copy.mode, 2);
  EXPECT_EQ(copy.exact, 1);
  ASSERT_NE(copy.matrix, nullptr);
  EXPECT_FLOAT_EQ(copy.matrix->a, 0.25f);
  EXPECT_FLOAT_EQ(copy.matrix->y0, 2.0f);
  ASSERT_NE(copy.next, nullptr);
  EXPECT_EQ(copy.next->enabled, 0);
  EXPECT_EQ(copy.next->GridId(), 0);
  s.FreeChunkInfo(outer);
  delete chain;
}

TEST_F(MaskStageTest, OldStencilChunkCarriesItsGridInline) {
  // "STEN" "0001": base part (affine matrix), grid byte and an inline version-0001 grid, next.
  TCellGrid grid(1, 1);
  grid.MarkFull(0, 0);
  {
    ChunkStream s(Ref("old"), BinaryStream::kCreate, 4096);
    s.BeginChunk(ChunkTag("STEN"), ChunkTag("0001"));
    const uint8_t one = 1;
    s.Write(&one, 1);
    for (float f : {0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f}) s.WriteFloat(f);
    for (int i = 0; i < 4; ++i) s.WriteBE32(0);
    s.WriteBE16(3);
    s.WriteBE32(0);
    s.WriteBE32(0);
    s.Write(&one, 1);
    s.WriteBE32(1);
    s.WriteBE32(1);
    const uint8_t full = 2, zero = 0;
    s.Write(&full, 1);
    s.Write(&zero, 1);  // no next stage
    s.EndChunk();
    s.EndFile();
  }
  ChunkStream s(Ref("old"), BinaryStream::kRead, 4096);
  TPyramidFilter stage;
  ASSERT_TRUE(stage.Read(s));
  ASSERT_TRUE(stage.HasGrid());
  ASSERT_TRUE(stage.Lock());
  int32_t v = 0;
  stage.ValueAt(v, 1, 1);
  EXPECT_EQ(v, 4096);
  stage.Unlock();
}

}  // namespace
