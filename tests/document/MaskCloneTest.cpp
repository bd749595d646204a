// Clone records: coverage states, shifted reads, the chain's chunks and the mask's use count.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "document/model/MaskClone.h"
#include "engine/MemoryGridTable.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"

namespace {

// Pixels named by their position; counts reads and can be told to fail.
class PositionSource : public CloneSource {
 public:
  // Coordinates keep just their low eight bits, so positions 256 apart share a colour: x = 1500
  // gives 220 in byte 1. Tests that must tell such positions apart compare the recorded reads
  // instead.
  static void Colour(int32_t x, int32_t y, uint8_t p[4]) {
    p[0] = 7;
    p[1] = uint8_t(x);
    p[2] = uint8_t(y);
    p[3] = uint8_t(x + y);
  }
  bool ReadPixel(int32_t x, int32_t y, uint8_t pixel[4]) override {
    // The position is recorded before the failure check, so a refused read is counted as well.
    reads.push_back({x, y});
    if (fail) return false;
    Colour(x, y, pixel);
    return true;
  }
  // Only the first corner matters here: pixel i lies at x + i % 4, y + i / 4, whatever the other
  // three corners say. Expected blocks must be worked out from points[0] and points[1] alone.
  bool ReadPixels16(const int32_t points[8], uint8_t pixels[64]) override {
    reads.push_back({points[0], points[1]});
    if (fail) return false;
    for (int i = 0; i < 16; ++i) Colour(points[0] + i % 4, points[1] + i / 4, pixels + 4 * i);
    return true;
  }
  std::vector<std::pair<int32_t, int32_t>> reads;
  bool fail = false;
};

// Mask cells: column 0 empty, column 1 full, column 2 half covered; at a scale of 0.25 each
// cell spans 1024 picture units.
TCellGrid* StripedMask() {
  auto* g = new TCellGrid(1, 3);
  g->MarkFull(1, 0);
  // Coverage runs from 0 to 4096, so 2048 weighs the plain and the shifted pixel equally.
  std::vector<int16_t> half(121, 2048);
  g->CreateCell(2, 0, 4, half.data(), nullptr);
  return g;
}

class MaskCloneTest : public TempDirTest {
 protected:
  // Each call makes a grid of its own, so chained records never share a table entry. The default
  // factor of 256 leaves distances unscaled, and only dx and dy move a pixel.
  std::unique_ptr<MaskClone> Record(int32_t dx, int32_t dy, int32_t factor = 256) {
    return std::make_unique<MaskClone>(StripedMask(), 0, 0, 0.25f, dx, dy, factor);
  }
  // Records made in a test body are locals or owned by locals, so they go before this table does
  // and can still give their entries back.
  MemoryGridTable table;
  PositionSource source;
};

TEST_F(MaskCloneTest, CoverageDecidesWhichPixelsAreRead) {
  auto r = Record(100, 50);
  struct Case {
    int32_t x;
    std::vector<std::pair<int32_t, int32_t>> reads;
    int32_t wantX, wantY;  // the pixel that comes back, or -1 for the blend
  };
  // At a scale of 0.25, x = 500 becomes 125, in the first 256-unit cell; 1500 becomes 375, in the
  // second; 2500 becomes 625, in the third.
  const std::vector<Case> cases = {
      {500, {{500, 3}}, 500, 3},              // outside: the pixel itself, never the shifted one
      {1500, {{1600, 53}}, 1600, 53},         // inside: only the shifted pixel
      {2500, {{2500, 3}, {2600, 53}}, -1, 0}, // half: both, blended
  };
  for (const Case& c : cases) {
    source.reads.clear();
    uint8_t px[4] = {};
    ASSERT_TRUE(r->ReadPixel(c.x, 3, source, px)) << c.x;
    EXPECT_EQ(source.reads, c.reads) << c.x;
    uint8_t want[4];
    if (c.wantX >= 0) {
      PositionSource::Colour(c.wantX, c.wantY, want);
    } else {
      uint8_t a[4], b[4];
      PositionSource::Colour(2500, 3, a);
      PositionSource::Colour(2600, 53, b);
      want[0] = a[0];
      // For byte 1, 2500 and 2600 wrap to 196 and 40, and (40 x 2048 + 196 x 2048) >> 12 = 118.
      // Byte 0 is 7 in both pixels, so it can't show which one it came from.
      for (int k = 1; k < 4; ++k) want[k] = uint8_t((b[k] * 2048 + a[k] * 2048) >> 12);
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(px[k], want[k]) << c.x << " byte " << k;
  }
}

TEST_F(MaskCloneTest, FactorScalesTheOffsetFromTheOrigin) {
  // The distance from the origin is shifted down by 8 before it is multiplied by the factor, so
  // the remainder is lost: 255 counts as 0, and -1 as -1 rather than 0.
  MaskClone r(nullptr, 1000, -40, 1, 5, 7, 512);
  const std::vector<std::array<int32_t, 4>> cases = {
      {1300, -40, 1000 + 512 + 5, -40 + 7},          // (300 >> 8) = 1
      {1000 + 255, -40 + 256, 1000 + 5, -40 + 512 + 7},
      {999, -41, 1000 - 512 + 5, -40 - 512 + 7},     // arithmetic shift of -1
  };
  for (auto [x, y, wx, wy] : cases) {
    r.Shift(x, y);
    EXPECT_EQ(x, wx);
    EXPECT_EQ(y, wy);
  }
  // A factor of 256 must not go through that rounding: 1300 becomes 1305, whereas shifting first
  // would give 1000 + 256 + 5 = 1261.
  MaskClone plain(nullptr, 1000, -40, 1, 5, 7, 256);
  int32_t x = 1300, y = 9;
  plain.Shift(x, y);
  EXPECT_EQ(x, 1305);
  EXPECT_EQ(y, 16);
}

TEST_F(MaskCloneTest, AZeroOrBrokenScaleCoversNothing) {
  for (float scale : {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
    MaskClone r(StripedMask(), 0, 0, scale, 100, 50, 256);
    source.reads.clear();
    uint8_t px[4] = {};
    // With a scale of 0.25 this point would be fully covered and read at 1600. Here one unshifted
    // read is expected, and byte 1 is 1500 wrapped to 220.
    ASSERT_TRUE(r.ReadPixel(1500, 3, source, px));
    EXPECT_EQ(source.reads.size(), 1u);
    EXPECT_EQ(px[1], uint8_t(1500));
    uint8_t block[64];
    const int32_t pts[8] = {1500, 3, 1504, 3, 1500, 7, 1504, 7};
    ASSERT_TRUE(r.ReadPixels16(pts, source, block));
  }
}

TEST_F(MaskCloneTest, SixteenPixelsBlendWithSpreadCoverage) {
  auto r = Record(100, 0);
  // Corners over an empty and a full mask cell: s1 = s3 = 0, s2 = s4 = 4096.
  const int32_t pts[8] = {0, 0, 1024, 0, 0, 1, 1024, 1};
  uint8_t block[64];
  ASSERT_TRUE(r->ReadPixels16(pts, source, block));
  const int32_t coverage[4] = {0, 1024, 2048, 3072};  // row 0: s1, (H+s1)/2, H, (s2+H)/2
  // For i = 1 the plain byte 1 is 1, the shifted one 101 and the coverage 1024: (101 x 1024 + 1 x
  // 3072) >> 12 = 26. Only the first row of the block is compared.
  for (int i = 0; i < 4; ++i) {
    uint8_t a[4], b[4];
    PositionSource::Colour(i, 0, a);
    PositionSource::Colour(100 + i, 0, b);
    for (int k = 1; k < 4; ++k)
      EXPECT_EQ(block[4 * i + k], uint8_t((b[k] * coverage[i] + a[k] * (4096 - coverage[i])) >> 12)) << i;
  }
  // Every corner outside: the unmasked block only; every corner inside: the shifted block only.
  for (auto [x, want] : {std::pair{0, 0}, {1024, 1124}}) {
    source.reads.clear();
    // Repeating one point gives all four corners the same coverage, so a single block is enough
    // and a second read would be an error.
    const int32_t same[8] = {x, 0, x, 0, x, 0, x, 0};
    ASSERT_TRUE(r->ReadPixels16(same, source, block));
    ASSERT_EQ(source.reads.size(), 1u);
    EXPECT_EQ(source.reads[0].first, want);
  }
}

TEST_F(MaskCloneTest, MaskIsReleasedOnEveryPath) {
  auto r = Record(100, 0);
  // The mask field is a one-based number into the table, hence the - 1 wherever its entry is
  // looked up.
  const int32_t entry = r->mask;
  ASSERT_GT(entry, 0);
  const int32_t pts[8] = {0, 0, 1024, 0, 0, 1, 1024, 1};
  uint8_t px[4], block[64];
  // The three x values reach an empty, a full and a half-covered cell, each with a working and a
  // failing source. The lock count has to return to 0 even when a read gives up early.
  for (bool fail : {false, true})
    for (int32_t x : {0, 1024, 2048}) {
      source.fail = fail;
      EXPECT_EQ(r->ReadPixel(x, 0, source, px), !fail);
      EXPECT_EQ(table.entries[entry - 1].locks, 0) << x << fail;
      const int32_t at[8] = {x, 0, x, 0, x, 0, x, 0};
      EXPECT_EQ(r->ReadPixels16(at, source, block), !fail);
      EXPECT_EQ(r->ReadPixels16(pts, source, block), !fail);
      EXPECT_EQ(table.entries[entry - 1].locks, 0) << x << fail;
    }
  EXPECT_EQ(r->maskObject, nullptr);
}

TEST_F(MaskCloneTest, ChainReadsThroughEveryRecord) {
  // The front record clones from 10 to the right; the one behind it from 100 down.
  auto front = Record(10, 0);
  front->SetNext(Record(0, 100).release());
  uint8_t px[4];
  // 1500 and the shifted 1510 both lie in the full column, so the second record applies too. The
  // source sees just the final position, not one read per record.
  ASSERT_TRUE(front->ReadPixel(1500, 2, source, px));  // both records inside: both shifts
  EXPECT_EQ(source.reads, (std::vector<std::pair<int32_t, int32_t>>{{1510, 102}}));
  source.reads.clear();
  ASSERT_TRUE(front->ReadPixel(500, 2, source, px));  // outside both
  EXPECT_EQ(source.reads, (std::vector<std::pair<int32_t, int32_t>>{{500, 2}}));
}

TEST_F(MaskCloneTest, ChainOfThreeGoesOutAndComesBack) {
  auto chain = Record(1, 2, 256);
  // The middle record has no mask, and its negative origin and offset check that signs survive the
  // file.
  chain->SetNext(new MaskClone(nullptr, -5, 6, 0.25f, 7, -8, 512));
  chain->next->SetNext(Record(9, 10, 300).release());
  {
    ChunkStream s(Ref("c"), BinaryStream::kCreate, 4096);
    ASSERT_TRUE(chain->Write(s));
    s.EndFile();
  }
  // Three chunks whose last body bytes (more) are 1, 1, 0.
  {
    ChunkStream s(Ref("c"), BinaryStream::kRead, 4096);
    std::vector<int> more;
    while (ChunkInfo* info = s.ReadChunkHeader()) {
      if (info->tag == ChunkTag("MCLN")) {
        // The starting value 9 is neither of the valid flags, so a byte that was never filled in
        // would show up in the comparison.
        uint8_t b = 9;
        EXPECT_FALSE(s.ReadAt(&b, 1, info->end - 1));
        more.push_back(b);
      }
      s.FreeChunkInfo(info);
      if (more.size() == 3) break;
    }
    EXPECT_EQ(more, (std::vector<int>{1, 1, 0}));
  }

  // Every entry gets its own one-based number as its stored number before reading, so the records
  // read back are expected to name the same entries as the originals.
  for (size_t i = 0; i < table.entries.size(); ++i) table.entries[i].stored = int32_t(i + 1);
  MaskClone read;
  {
    ChunkStream s(Ref("c"), BinaryStream::kRead, 4096);
    ASSERT_TRUE(read.Read(s));
  }
  std::vector<const MaskClone*> a, b;
  for (const MaskClone* r = chain.get(); r; r = r->next) a.push_back(r);
  for (const MaskClone* r = &read; r; r = r->next) b.push_back(r);
  ASSERT_EQ(b.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(b[i]->x0, a[i]->x0);
    EXPECT_EQ(b[i]->y0, a[i]->y0);
    EXPECT_FLOAT_EQ(b[i]->scale, a[i]->scale);
    EXPECT_EQ(b[i]->dx, a[i]->dx);
    EXPECT_EQ(b[i]->dy, a[i]->dy);
    EXPECT_EQ(b[i]->factor, a[i]->factor);
    EXPECT_EQ(b[i]->mask, a[i]->mask);
  }
  // Each record holds one reference of its own.
  EXPECT_EQ(table.entries[size_t(chain->mask) - 1].refs, 2);
}

TEST_F(MaskCloneTest, CopiesAndDestructionKeepTheReferencesCounted) {
  auto chain = Record(1, 2);
  chain->SetNext(Record(3, 4).release());
  const int32_t first = chain->mask, second = chain->next->mask;
  {
    // The copy takes references for the whole chain, not just its first record, and gives them
    // back when this scope ends.
    std::unique_ptr<PictureClip> copy(chain->Clone());
    EXPECT_EQ(table.entries[size_t(first) - 1].refs, 2);
    EXPECT_EQ(table.entries[size_t(second) - 1].refs, 2);
  }
  EXPECT_EQ(table.entries[size_t(first) - 1].refs, 1);
  // Both numbers were saved earlier because the records holding them are gone after this; the last
  // references go with them, so the grids must be freed.
  chain.reset();
  EXPECT_EQ(table.entries[size_t(first) - 1].grid, nullptr);
  EXPECT_EQ(table.entries[size_t(second) - 1].grid, nullptr);
}

TEST_F(MaskCloneTest, ALongChainIsFreedWithoutDeepRecursion) {
  MaskClone head;
  MaskClone* last = &head;
  for (int i = 0; i < 200000; ++i) {
    // Linking at the tail keeps the setup linear; walking from the head for every record would
    // not.
    last->next = new MaskClone();
    last = last->next;
  }
  // Copying must also cope with 200000 records. Both chains are destroyed after SUCCEED, when the
  // test returns, so one nested call per record there could exhaust the stack.
  MaskClone copy(head);
  SUCCEED();
}

TEST_F(MaskCloneTest, OtherChunksWhereARecordIsExpectedAreSkipped) {
  {
    ChunkStream s(Ref("o"), BinaryStream::kCreate, 4096);
    s.BeginChunk(ChunkTag("XXXX"), ChunkTag("0001"));
    s.WriteBE32(77);
    s.EndChunk();
    s.BeginChunk(ChunkTag("MCLN"), ChunkTag("0001"));
    s.EndChunk();
    s.EndFile();
  }
  ChunkStream s(Ref("o"), BinaryStream::kRead, 4096);
  MaskClone r;
  // This call uses up the foreign chunk alone and succeeds with the record's defaults. The empty
  // record chunk is left for the next call, which has to fail.
  ASSERT_TRUE(r.Read(s));
  EXPECT_EQ(r.factor, 256);
  EXPECT_EQ(r.next, nullptr);
  MaskClone truncated;  // a record chunk too short for its fields
  EXPECT_FALSE(truncated.Read(s));
}

}  // namespace
