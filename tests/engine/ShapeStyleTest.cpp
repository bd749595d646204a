// The shape style content: its tables, rendered pixels and chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/MemoryGridTable.h"
#include "engine/RenderHarness.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/ShapeStyleCalque.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"

namespace {

// One expected entry: a table built for this style and edge setting must hold the lanes e at index
// f.
struct Spot {
  int style;
  bool hard;
  int f;
  // Lane 0 is the share of the background that stays, in 4096ths; lanes 1 to 3 are added to it in
  // sixteenths of an 8-bit level and can be negative, as in style 4.
  int16_t e[4];
};
// From golden_styles.py (written from the table of styles), colour (200, 100, 50).
const Spot kSpots[] = {
    {0, false, 700, {5496, 0, 0, 0}},       {0, false, 2600, {0, 1312, 0, 0}},
    {0, false, 4095, {1023, 4095, 3646, 2846}}, {1, true, 2600, {1104, 958, 0, 0}},
    {1, true, 700, {2696, 0, 0, 0}},        {2, false, 700, {3396, 2224, 1104, 544}},
    {2, false, 4095, {1, 48, 4064, 2032}},  {4, false, 2600, {6388, -142, -396, -523}},
    {5, false, 2600, {1726, 2017, 956, 507}}, {5, false, 4095, {3222, 1946, 341, 84}},
    {8, true, 2600, {0, 950, 475, 237}},    {10, false, 2600, {1496, 158, 79, 39}},
    {12, false, 2600, {1656, 958, 0, 0}},   {17, false, 700, {4096, 401, 200, 100}},
    {17, false, 2600, {0, 317, 158, 79}},   {21, false, 700, {4096, 200, 100, 50}},
    {6, true, 700, {3396, 0, 0, 0}},        {6, true, 2600, {1496, 317, 158, 79}},
};

TEST(StyleTable, EntriesFromTheStyleFormulas) {
  static StyleTable t;
  for (const Spot& s : kSpots) {
    BuildStyleTable(s.style, t, 200, 100, 50, s.hard);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t[s.f][k], s.e[k]) << "style " << s.style << " entry " << s.f << " lane " << k;
  }
  // In these styles the background either stays whole or goes entirely, with no weight in between.
  for (int style : {17, 20, 21}) {
    BuildStyleTable(style, t, 9, 99, 199, false);
    for (int f = 0; f < 4096; ++f) ASSERT_TRUE(t[f][0] == 0 || t[f][0] == 4096) << style << " " << f;
  }
  // Hard edges: the first half is a straight ramp from (4096, 0, 0, 0) to entry 2048.
  BuildStyleTable(3, t, 200, 100, 50, true);
  // With lane 0 of entry 2048 at 2048, for example, entry 700 would be 4096 - (700 x 2048 >> 11) =
  // 3396.
  for (int i = 0; i < 2048; ++i) {
    ASSERT_EQ(t[i][0], 4096 - ((i * (4096 - t[2048][0])) >> 11));
    ASSERT_EQ(t[i][1], (i * t[2048][1]) >> 11);
  }
  // A marker that survives only if the next call leaves the table alone.
  t[5][0] = 77;
  BuildStyleTable(22, t, 1, 2, 3, false);  // no such style: nothing written
  EXPECT_EQ(t[5][0], 77);
}

class StyleTest : public TempDirTest {
 protected:
  MemoryGridTable table;
};

// A null table must not stop either path: rendering has to come up with the entries itself, and a
// chunk written without a table must still read back with a complete one.
TEST_F(StyleTest, WithoutATableItStillRendersAndSaves) {
  TShapeStyleCalque c;
  c.style = 0;
  c.colour.Set(200, 100, 50);  // colour set directly: no table yet
  // A filter without a grid covers the whole area, so the pixel checked below takes the highest
  // index.
  c.SetSource(new TPyramidFilter());
  ASSERT_EQ(c.table, nullptr);
  Rendered r = RenderContents({&c}, 3, 3, 0, 0, 4, 10, 20, 30);
  ASSERT_TRUE(r.ok);
  // Index 4096 (clamped to 4095): entry (1023, 4095, 3646, 2846) over the background lanes
  // (160, 320, 480): d + (1023 x lane >> 12).
  EXPECT_EQ(r.At(3, 3), (Rgb{(4095 + 39) >> 4, (3646 + 79) >> 4, (2846 + 119) >> 4}));

  TShapeStyleCalque fresh;
  fresh.colour.Set(1, 2, 3);
  {
    // The inner scope destroys the writing stream before the same file is opened for reading.
    ChunkStream s(Ref("t"), BinaryStream::kCreate, 65536);
    fresh.WriteChunk(s);
    s.EndFile();
  }
  ChunkStream s(Ref("t"), BinaryStream::kRead, 65536);
  ChunkInfo* info = s.ReadChunkHeader();
  ASSERT_NE(info, nullptr);
  std::unique_ptr<OperatorBase> made(CreateCalque(*info));
  ASSERT_NE(made, nullptr);
  made->ReadChunk(s, info->version);
  auto* back = static_cast<TShapeStyleCalque*>(made.get());
  EXPECT_TRUE(back->readOk);
  ASSERT_NE(back->table, nullptr);
  StyleTable expected;
  // The style was never set on the content, so 11 is the default that has to come back, with the
  // colour from the chunk.
  BuildStyleTable(11, expected, 1, 2, 3, false);
  EXPECT_EQ(std::memcmp(back->table, expected, sizeof expected), 0);
  s.FreeChunkInfo(info);
}

TEST_F(StyleTest, HardSquareRendersPerPixelAtItsEdge) {
  TShapeStyleCalque c;
  c.style = 21;
  ColorValue colour;
  colour.Set(200, 100, 50);
  // The style is already 21 here, so a table built along with the colour is built for the right
  // style.
  c.SetColour(colour);
  auto* g = new TCellGrid(1, 1);
  g->MarkFull(0, 0);
  // The scale of 1/8 puts pixels 0 to 7 inside the single full cell (7 maps to 0.875) and pixel 8
  // on its far edge, outside.
  c.SetSource(new TPyramidFilter(g, PerspectiveMatrix(0.125f, 0, 0, 0.125f, 0, 0, 0, 0)));
  Rendered r = RenderContents({&c}, 5, 5, 0, 0, 4, 10, 20, 30);
  ASSERT_TRUE(r.ok);
  // Entry 4095 of style 21 is (0, 0, 0, 0): covered pixels become black.
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      ASSERT_EQ(r.At(x, y), (x < 8 && y < 8) ? (Rgb{0, 0, 0}) : (Rgb{10, 20, 30})) << x << "," << y;
}

TEST_F(StyleTest, OldChunksWithoutStyleOrWithObsoleteSubChunk) {
  // Each flag adds a part to the hand-written body, in the order style and table, mask, sub-chunk,
  // hard edges; the reader has to expect the same parts from the version alone.
  struct Case {
    const char* version;
    bool withTable;
    bool maskByte;
    bool obsolete;
    bool hardByte;
  } cases[] = {{"0001", false, false, false, false}, {"0003", true, true, false, false},
               {"0004", true, true, true, false},    {"0006", true, false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    {
      ChunkStream s(Ref("o"), BinaryStream::kCreate, 65536);
      // ChunkTag takes an array of five characters, so the pointer is viewed as one; this holds
      // because each version is four characters and a terminator.
      s.BeginChunk(ChunkTag("Q007"), ChunkTag(reinterpret_cast<const char(&)[5]>(*c.version)));
      for (int16_t v : {int16_t(5), int16_t(6), int16_t(7), int16_t(-32768), int16_t(-32768), int16_t(-32768), int16_t(-32768)})
        s.WriteBE16(uint16_t(v));
      const uint8_t zero = 0, style = 3, one = 1;
      s.Write(&zero, 1);  // no shape
      if (c.withTable) {
        s.Write(&style, 1);
        // Filler of 32768 bytes. Its values are not checked, but a reader that skipped the table
        // would miss the end position tested below.
        for (int i = 0; i < 4096 * 4; ++i) s.WriteBE16(uint16_t(i & 0xFF));
      }
      if (c.maskByte) s.Write(&zero, 1);
      // The mask is one presence byte in 0003 and 0004 but a four-byte value in 0006, zero for
      // none; 0001 has neither, hence the test of withTable.
      if (!c.maskByte && c.withTable) s.WriteBE32(0);
      if (c.obsolete) {
        // In 0006 the hard edge byte follows this sub-chunk, so the reader must step over all of
        // it to find that byte.
        s.BeginChunk(ChunkTag("OBSO"), ChunkTag("0001"));
        s.Write("xyz", 3);
        s.EndChunk();
      }
      if (c.hardByte) s.Write(&one, 1);
      s.EndChunk();
      s.EndFile();
    }
    ChunkStream s(Ref("o"), BinaryStream::kRead, 65536);
    ChunkInfo* info = s.ReadChunkHeader();
    ASSERT_NE(info, nullptr);
    TShapeStyleCalque back;
    back.ReadChunk(s, info->version);
    EXPECT_TRUE(back.readOk);
    EXPECT_EQ(back.table != nullptr, c.withTable);
    // Without a style byte the default of 11 has to stay.
    EXPECT_EQ(back.style, c.withTable ? 3 : 11);
    EXPECT_EQ(back.hardEdges, c.hardByte ? 1 : 0);
    // The whole body was read; a chunk with a sub-chunk ends with the children's end mark.
    EXPECT_EQ(s.Tell() + (c.obsolete ? 8u : 0u), info->end);
    s.FreeChunkInfo(info);
  }
}

}  // namespace
