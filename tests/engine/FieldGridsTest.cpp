// Field grids: sampling, masks, detail corrections, and their stored forms.
#include <gtest/gtest.h>

#include <memory>

#include "engine/MemoryGridTable.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"
#include "engine/render/FieldGrids.h"
#include "engine/render/FieldStage.h"
#include "engine/render/GridCodecs.h"

namespace {

// A displacement tile with one value per channel, or with level-1 weights (2 x 2 lattice).
DisplacementFieldTile* FlatTile(int16_t x, int16_t y, int16_t w) {
  // The level counts are left as they are, so the value at index 0 of each channel holds for the
  // whole tile. The weight is channel 2 here, whereas a colour tile has its alpha in channel 3.
  auto* t = new DisplacementFieldTile();
  t->raw[0] = new int16_t[1]{x};
  t->raw[1] = new int16_t[1]{y};
  t->raw[2] = new int16_t[1]{w};
  return t;
}

ColourFieldTile* RampTile() {
  // Alpha and colours of level count 1: lattice 2 x 2 (at 0 and 4096), after the level-0 value.
  auto* t = new ColourFieldTile();
  t->weightLevels = 1;
  t->otherLevels = 1;
  // Index 0 is the level-0 value, then the lattice follows row by row: 0, 4096 and again 0, 4096.
  // The value therefore rises with u and does not change with v, so a sample at u = 1024 gives
  // 1024.
  for (int ch = 0; ch < 4; ++ch) t->raw[ch] = new int16_t[5]{0, 0, 4096, 0, 4096};
  return t;
}

TEST(FieldGridSampling, LevelsMasksAndFullTiles) {
  DisplacementField f;
  // One row of three columns, each 4096 units wide: column 0 gets real data, column 1 is marked
  // full and column 2 stays null.
  ASSERT_TRUE(f.Init(1, 3, true));
  f.SetTile(0, FlatTile(10, -20, 3000));
  f.SetFullTile(1);
  // The 81 flags form a 9 x 9 lattice with 512 units between points. Flag 0 covers the corner at
  // (0, 0), and its influence fades to nothing one step away.
  uint8_t corner[81] = {};
  corner[0] = 1;
  f.SetMask(0, corner);
  f.SetMask(1, static_cast<uint8_t*>(FullEntry()));
  int32_t v[3], c = -1;
  bool masked = false;
  f.Sample(1000, 4000, 0, v, &c, &masked);  // level counts 0: the single values everywhere
  EXPECT_EQ(v[0], 10);
  EXPECT_EQ(v[1], -20);
  EXPECT_EQ(v[2], 3000);
  EXPECT_TRUE(masked);
  EXPECT_EQ(c, 0);  // beyond the one covered corner's lattice step
  f.Sample(100, 200, 5, v, &c, &masked);
  // 412 x 312 = 128544, shifted by 6 gives 2008. On the covered point itself 512 x 512 >> 6 gives
  // 4096, which is full coverage.
  EXPECT_EQ(c, ((512 - 100) * (512 - 200)) >> 6);
  f.Sample(4096 + 7, 9, 3, v, &c, &masked);  // "full" tile and mask
  EXPECT_EQ(v[2], 4096);
  EXPECT_EQ(c, 4096);
  f.Sample(2 * 4096, 0, 3, v, &c, &masked);  // null tile and mask
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(c, 0);
  f.Sample(3 * 4096, 0, 3, v, &c, &masked);  // outside
  EXPECT_EQ(v[2], 0);
  f.Sample(-1, 0, 3, v, &c, &masked);
  EXPECT_EQ(v[2], 0);
}

TEST(FieldGridSampling, BilinearLevelsAndTheEdgeOfTheFinest) {
  ColourField f;
  ASSERT_TRUE(f.Init(1, 1, false));
  f.SetTile(0, RampTile());
  int32_t v[4];
  bool masked = true;
  // Level 1 at u = 1024: weights (3072 x 4096) >> 10 and (1024 x 4096) >> 10, sum >> 14.
  f.Sample(1024, 0, 1, v, nullptr, &masked);
  EXPECT_FALSE(masked);
  // The two weights are 12288 and 4096, together 16384, which is why the sum is shifted by 14. The
  // left value is 0, so 4096 x 4096 >> 14 = 1024 remains.
  EXPECT_EQ(v[3], ((1024 * 4096) >> 10) * 4096 >> 14);
  f.Sample(1024, 0, 0, v, nullptr, nullptr);  // level 0 asked: level 1
  EXPECT_EQ(v[3], 1024);
  f.Sample(1024, 0, 8, v, nullptr, nullptr);  // above the count: the count
  EXPECT_EQ(v[3], 1024);

  // Level 8: 129 x 129, u = 4095 lies between columns 127 and 128 without crossing the tile.
  auto* t = new ColourFieldTile();
  t->weightLevels = 8;
  // kLevelStart[8] is where the finest lattice begins and kLevelStart[9] is the length of the
  // whole array. The coarser levels before it are zeroed, so reading the wrong level would show as
  // 0.
  t->raw[3] = new int16_t[kLevelStart[9]]();
  for (int j = 0; j < 129; ++j)
    for (int i = 0; i < 129; ++i) t->raw[3][kLevelStart[8] + j * 129 + i] = int16_t(i * 32);
  // The three colour channels stay at level 0 and need a single value each, independent of the
  // eight levels of the alpha.
  for (int ch = 0; ch < 3; ++ch) t->raw[ch] = new int16_t[1]{0};
  f.SetTile(0, t);
  f.Sample(4095, 4095, 8, v, nullptr, nullptr);
  // fu = 31 of 32: (1 x 4064 + 31 x 4096) x 32 >> 10 (the weights total 1024).
  EXPECT_EQ(v[3], ((1 * 32) * 4064 + (31 * 32) * 4096) >> 10);
}

TEST(FieldGridSampling, DetailCorrectsTheWeightChannel) {
  struct Case {
    bool colour;
    int16_t weight;
    // A detail value of 1 moves a weight of 0 by 64, upwards for displacement and downwards for
    // colour, where the negative result is passed on. A full weight of 4096 stays as it is in
    // both.
    int32_t expected;
  } cases[] = {{false, 4096, 4096}, {true, 4096, 4096}, {false, 0, 64}, {true, 0, -64}};
  for (const Case& c : cases) {
    int32_t v[4] = {};
    if (c.colour) {
      ColourField f;
      f.Init(1, 1, false);
      auto* t = new ColourFieldTile();
      for (int ch = 0; ch < 4; ++ch) t->raw[ch] = new int16_t[1]{ch == 3 ? c.weight : int16_t(0)};
      t->detail = new int8_t[kDetailBytes];
      // The same correction everywhere makes the result independent of which detail entry the
      // sample point selects.
      std::fill(t->detail, t->detail + kDetailBytes, int8_t(1));
      f.SetTile(0, t);
      f.Sample(100, 100, 1, v, nullptr, nullptr);
      EXPECT_EQ(v[3], c.expected) << "colour " << c.weight;
    } else {
      DisplacementField f;
      f.Init(1, 1, false);
      auto* t = FlatTile(0, 0, c.weight);
      t->detail = new int8_t[kDetailBytes];
      std::fill(t->detail, t->detail + kDetailBytes, int8_t(1));
      f.SetTile(0, t);
      f.Sample(100, 100, 1, v, nullptr, nullptr);
      EXPECT_EQ(v[2], c.expected) << "displacement " << c.weight;
    }
  }
}

class FieldGridFiles : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The scratch buffers have to exist before a grid is read or written in these tests, and they
    // are released before the base fixture is torn down.
    AllocateGridScratch();
  }
  void TearDown() override {
    FreeGridScratch();
    TempDirTest::TearDown();
  }
  // The body is stored without a chunk header, so the caller has to name the version that Write
  // produces. It must be a four-character literal, because the cast reads those characters and the
  // terminator.
  template <typename Grid>
  std::unique_ptr<Grid> RoundTrip(Grid& g, const char* version) {
    {
      // The inner scope closes the writing stream before the same file is opened for reading.
      ChunkStream s(Ref("g"), BinaryStream::kCreate, 65536);
      EXPECT_TRUE(g.Write(s));
    }
    ChunkStream s(Ref("g"), BinaryStream::kRead, 65536);
    auto out = std::make_unique<Grid>();
    EXPECT_TRUE(out->Read(s, ChunkTag(reinterpret_cast<const char(&)[5]>(*version))));
    return out;
  }
};

TEST_F(FieldGridFiles, CurrentVersionsRoundTrip) {
  DisplacementField d;
  d.Init(2, 2, true);
  auto* t = new DisplacementFieldTile();
  t->weightLevels = 2;
  t->otherLevels = 1;
  // Two levels take 1 + 4 + 9 = 14 values: the level-0 value, a 2 x 2 lattice and a 3 x 3 lattice.
  t->raw[2] = new int16_t[14];
  for (int i = 0; i < 14; ++i) t->raw[2][i] = int16_t(300 * i);
  t->raw[0] = new int16_t[5]{1, 3, 5, 7, 9};  // fine codec: odd values lowered by one
  t->raw[1] = new int16_t[5]{-2, -4, -6, -8, -10};
  d.SetTile(0, t);
  d.SetFullTile(3);
  uint8_t flags[81] = {};
  // Flag 40 is row 4, column 4 of the 9 x 9 lattice, so it sits at 4 x 512 = 2048 both ways, the
  // middle of the tile.
  flags[40] = 1;
  d.SetMask(0, flags);
  d.SetMask(3, static_cast<uint8_t*>(FullEntry()));
  auto back = RoundTrip(d, "0005");
  int32_t v[3], c;
  bool masked;
  back->Sample(2048, 2048, 2, v, &c, &masked);  // lattice point (1, 1) of level 2: value 12th
  // The level-2 lattice starts at index 5, and point (1, 1) lies 3 + 1 further on, at index 9: 300
  // x 9 = 2700.
  EXPECT_EQ(v[2], 300 * 9);
  EXPECT_EQ(c, (512 * 512) >> 6);  // on the covered lattice point (4, 4)
  back->Sample(0, 0, 1, v, &c, &masked);
  // The point (0, 0) of level 1 is index 1, after the level-0 value, so the stored 3 and -4 are
  // read. The even -4 comes back unchanged.
  EXPECT_EQ(v[0], 2);  // 3 -> 2
  EXPECT_EQ(v[1], -4);
  back->Sample(4096 + 5, 4096 + 5, 1, v, &c, &masked);
  EXPECT_EQ(v[2], 4096);
  EXPECT_EQ(c, 4096);

  ColourField col;
  col.Init(1, 1, false);
  auto* flatAlpha = RampTile();
  for (int i = 1; i < 5; ++i) flatAlpha->raw[3][i] = 4095;
  col.SetTile(0, flatAlpha);
  auto cb = RoundTrip(col, "0004");
  int32_t cv[4];
  cb->Sample(0, 0, 1, cv, nullptr, &masked);  // a lattice point: no weight truncation
  EXPECT_FALSE(masked);
  EXPECT_EQ(cv[3], 4092);  // 4095 lowered to a multiple of 4
}

TEST_F(FieldGridFiles, OldDisplacementTilesStoreYBeforeX) {
  // Version "0001": rows, columns, tile byte (any non-zero), level counts, weight, y, x raw.
  {
    ChunkStream s(Ref("old"), BinaryStream::kCreate, 4096);
    s.WriteBE32(1);
    s.WriteBE32(1);
    // The reader of this version takes 7 as a tile that is present, while the current versions
    // refuse an unknown tag such as the 5 in the damaged headers below.
    const uint8_t tag = 7;
    s.Write(&tag, 1);
    s.WriteBE16(0);
    s.WriteBE16(0);
    s.WriteBE16(4000);
    s.WriteBE16(uint16_t(-40));  // y
    s.WriteBE16(80);             // x
  }
  ChunkStream s(Ref("old"), BinaryStream::kRead, 4096);
  DisplacementField f;
  ASSERT_TRUE(f.Read(s, ChunkTag("0001")));
  int32_t v[3];
  f.Sample(10, 10, 1, v, nullptr, nullptr);
  // Samples come out as x, y, weight whatever the order in the file, so the reader has to put the
  // two displacement channels back in place.
  EXPECT_EQ(v[0], 80);
  EXPECT_EQ(v[1], -40);
  EXPECT_EQ(v[2], 4000);
}

TEST_F(FieldGridFiles, DamagedHeadersAreRefused) {
  // The first header claims 4096 x 4096 tiles with one byte left, so the size must be checked
  // against the remaining data. The third announces level count 1 for both groups and then ends
  // after a single byte. Both grid types start with the same fields, which lets one set of bytes
  // serve for both.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"more tiles than bytes", {0, 0, 0x10, 0, 0, 0, 0x10, 0, 1}},
      {"level count above 8", {0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 9, 0, 0}},
      {"cut short", {0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0}},
      {"bad tile tag", {0, 0, 0, 1, 0, 0, 0, 1, 5}},
  };
  for (const Case& c : cases) {
    Put("bad", c.bytes);
    ChunkStream s(Ref("bad"), BinaryStream::kRead, 4096);
    ColourField f;
    EXPECT_FALSE(f.Read(s, ChunkTag("0004"))) << c.name;
    DisplacementField d;
    // The first read has moved its stream on, so the second grid needs a stream that starts at the
    // beginning.
    ChunkStream s2(Ref("bad"), BinaryStream::kRead, 4096);
    EXPECT_FALSE(d.Read(s2, ChunkTag("0005"))) << c.name;
  }
}

class FieldStageTest : public TempDirTest {
 protected:
  MemoryGridTable table;
  // The scale is in tiles per page unit: with 1/16 a tile spans 16 page units, so page x = 4 is a
  // quarter of a tile, u = 1024.
  TColourStage* Stage(ColourField* grid, float scale) {
    auto* s = new TColourStage();
    s->matrix = new PerspectiveMatrix(scale, 0, 0, scale, 0, 0, 0, 0);
    s->AttachGrid(grid);
    return s;
  }
};

TEST_F(FieldStageTest, ChainsComposeInOrder) {
  auto* g1 = new ColourField();
  g1->Init(1, 2, false);
  g1->SetTile(0, RampTile());
  g1->SetTile(1, RampTile());
  std::unique_ptr<TColourStage> chain(Stage(g1, 1.0f / 16));
  // A chain is locked before it is sampled and unlocked afterwards. It is locked anew once the
  // second stage is linked, since the first lock was taken without that stage.
  ASSERT_TRUE(chain->Lock());
  int32_t acc[4] = {};
  chain->SamplePoint(acc, 4, 0);  // u = 1024: the grid's own value
  EXPECT_EQ(acc[3], 1024);
  chain->Unlock();

  // A second, masked stage: coverage 4096 replaces, 0 lets the first show.
  auto* g2 = new ColourField();
  g2->Init(1, 2, true);
  auto* t = new ColourFieldTile();
  for (int ch = 0; ch < 4; ++ch) t->raw[ch] = new int16_t[1]{int16_t(ch == 3 ? 4096 : 500)};
  g2->SetTile(0, t);
  g2->SetMask(0, static_cast<uint8_t*>(FullEntry()));
  chain->next = Stage(g2, 1.0f / 16);
  chain->next->mode = 2;  // inverts the alpha before composing: 4096 -> 0
  ASSERT_TRUE(chain->Lock());
  int32_t a[4] = {};
  chain->SamplePoint(a, 4, 0);
  EXPECT_EQ(a[0], 500);
  EXPECT_EQ(a[3], 0);
  int32_t b[4] = {};
  chain->SamplePoint(b, 20, 0);  // the second grid's empty tile, mask null: coverage 0
  // x = 20 is u = 5120, 1024 into the second column. Inverting alone would turn the empty weight
  // into a full one; the zero coverage keeps it out, and the first stage's 1024 stays.
  EXPECT_EQ(b[3], 1024);
  chain->Unlock();
}

TEST_F(FieldStageTest, RowSteppingBorrowsForNegativeSteps) {
  TFieldStage s;
  s.matrix = new PerspectiveMatrix(-0.3f, 0, 0, 1, 0, 0, 0, 0);
  s.BeginRowStep(1.0f, 10, 0);
  // X = -3 x 4096 = -12288.00...; step -0.3 x 4096 = -1228.8: integer -1229, fraction 819.
  EXPECT_EQ(s.stepX, -1229);
  EXPECT_EQ(s.fracStepX, int32_t((-1228.8 + 1229) * 4096));
  const int32_t start = s.posX;
  for (int i = 0; i < 10; ++i) s.AdvanceRow();
  // Ten fractions of 819 add up to 8190, just short of two whole units, so the end can miss the
  // exact -12288 by a unit or so.
  EXPECT_NEAR(s.posX, start - 12288, 2);
}

// The expected levels follow floor(log2(zoom)) + 2: 1024 gives 10 + 2 = 12 and 0.5 gives -1 + 2 =
// 1. For 2.5e9 the rule would give 33, and the level stops at 32.
TEST(FieldStageLevels, DetailLevelForZoom) {
  EXPECT_EQ(DetailLevelFor(0.5), 1);
  EXPECT_EQ(DetailLevelFor(3), 3);
  EXPECT_EQ(DetailLevelFor(2.5e9), 32);
  EXPECT_EQ(DetailLevelFor(1024), 12);
}

TEST_F(FieldStageTest, ExtentsAndChunks) {
  auto* g = new ColourField();
  g->Init(2, 3, false);
  std::unique_ptr<TColourStage> chain(Stage(g, 0.25f));  // 3 x 2 tiles over page 12 x 8
  float l, t, r, b;
  chain->ComputeBounds(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 0);
  EXPECT_FLOAT_EQ(r, 12);
  EXPECT_FLOAT_EQ(b, 8);
  chain->next = new TColourStage();  // without a grid: the whole window
  FieldPoint lo, hi;
  // A stage without a grid has no edge of its own, so the extent grows past the 12 x 8 of the
  // first stage to the window, 10 x 4 = 40 each way.
  chain->ComputeExtentInRaster(10, 10, 0, 0, 4, lo, hi);
  EXPECT_FLOAT_EQ(hi.x, 40);
  EXPECT_FLOAT_EQ(hi.y, 40);

  chain->next->mode = 2;
  {
    ChunkStream s(Ref("c"), BinaryStream::kCreate, 4096);
    // The stages are written inside an enclosing chunk. Its header is read first, before the copy
    // reads the chain, and its info is freed at the end.
    s.BeginChunk(ChunkTag("HOLD"), ChunkTag("0001"));
    ASSERT_TRUE(chain->Write(s));
    s.EndChunk();
    s.EndFile();
  }
  // The grid is stored by number, so its table entry must carry that number before the copy is
  // read.
  table.entries[0].stored = 1;
  ChunkStream s(Ref("c"), BinaryStream::kRead, 4096);
  ChunkInfo* hold = s.ReadChunkHeader();
  TColourStage copy;
  ASSERT_TRUE(copy.Read(s));
  EXPECT_EQ(copy.GridId(), 1);
  // The written stage and the copy now share one table entry, and each holds a reference to it.
  EXPECT_EQ(table.entries[0].refs, 2);
  ASSERT_NE(copy.next, nullptr);
  EXPECT_EQ(copy.next->mode, 2);
  EXPECT_EQ(copy.next->next, nullptr);
  ASSERT_NE(copy.matrix, nullptr);
  EXPECT_FLOAT_EQ(copy.matrix->d, 0.25f);
  s.FreeChunkInfo(hold);
}

}  // namespace

#include "engine/render/MaskGrid.h"

namespace {

TEST_F(FieldStageTest, DisplacementChainFromALockedMaskChain) {
  auto* cells = new TCellGrid(1, 2);
  // Cell 0 is full and has no flags, cell 1 has just its first corner covered, so each cell tests
  // a different part of the conversion.
  cells->MarkFull(0, 0);
  uint8_t flags[81] = {};
  flags[0] = 1;
  cells->SetCoverageFlags(1, 0, flags);
  TPyramidFilter mask(cells, PerspectiveMatrix(0.25f, 0, 0, 0.25f, 0, 0, 0, 0));
  mask.mode = 2;
  ASSERT_TRUE(mask.Lock());
  std::unique_ptr<TDisplacementStage> chain(TDisplacementStage::FromPyramidFilter(mask));
  // The mask has to be locked during the conversion but not after it: the new chain has a grid of
  // its own, as the differing grid id shows.
  mask.Unlock();
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->mode, 2);
  ASSERT_NE(chain->GridId(), mask.GridId());
  ASSERT_TRUE(chain->Lock());
  // The grid pointer is looked at between Lock and Unlock of the new chain.
  ASSERT_NE(chain->grid, nullptr);
  int32_t rows = 0, cols = 0;
  chain->grid->GetSize(rows, cols);
  EXPECT_EQ(cols, 2);
  int32_t v[3], c;
  bool masked;
  chain->grid->Sample(100, 100, 3, v, &c, &masked);  // the full cell stays full
  EXPECT_EQ(v[2], 4096);
  EXPECT_TRUE(masked);
  chain->grid->Sample(4096 + 100, 100, 3, v, &c, &masked);  // its coverage flags were copied
  // The point is 100 units into cell 1, so the coverage is 412 x 412 >> 6 = 2652, from the one
  // covered corner.
  EXPECT_EQ(c, ((512 - 100) * (512 - 100)) >> 6);
  chain->Unlock();
}

}  // namespace
