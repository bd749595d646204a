// Creating, reopening and reading TARN files, and their byte layout.
#include <cmath>
#include <cstring>

#include "TarnFixture.h"
#include "imagekit/tarn/PFileTarn.h"
#include "win/SideFiles.h"

namespace {

// Takes a pixel index, not a byte offset. memcpy reads the bytes in machine order at any
// alignment, and CreatePattern hands over its rows in that order too, so results compare directly
// with PatternPixel.
uint32_t PixelAt(const Bytes& px, size_t i) {
  uint32_t v;
  std::memcpy(&v, px.data() + i * 4, 4);
  return v;
}

}  // namespace

// 257 is one more than the 256-pixel tile side, the smallest width that gives a second tile column
// and a second level.
TEST_F(TarnTest, LayoutOf257x1) {
  CreatePattern(257, 1, false, 10.0f);
  const Bytes f = ReadFile();
  // Directory: header offset, two levels.
  const uint32_t header = GetBE32(f, 0);
  ASSERT_EQ(GetBE32(f, 4), 2u);
  ASSERT_NE(header, 0u);
  const uint32_t l0 = GetBE32(f, 8), l1 = GetBE32(f, 12);

  // Level 0: 1 row, 2 columns, 1 x 257.
  EXPECT_EQ(GetBE32(f, l0), 0u);
  // A level record is its index, rows and columns as 16-bit fields, then height before width. Tile
  // offsets follow from byte 16, four bytes each, so tile 1 is found through l0 + 20.
  EXPECT_EQ(GetBE16(f, l0 + 4), 1);
  EXPECT_EQ(GetBE16(f, l0 + 6), 2);
  EXPECT_EQ(GetBE32(f, l0 + 8), 1u);
  EXPECT_EQ(GetBE32(f, l0 + 12), 257u);
  // Level 1: 129 x 1, one tile.
  EXPECT_EQ(GetBE32(f, l1), 1u);
  EXPECT_EQ(GetBE16(f, l1 + 4), 1);
  EXPECT_EQ(GetBE16(f, l1 + 6), 1);
  EXPECT_EQ(GetBE32(f, l1 + 8), 1u);
  EXPECT_EQ(GetBE32(f, l1 + 12), 129u);

  // Second tile of level 0: index 1, 1 x 1, kind 2 (no alpha), three bytes.
  const uint32_t t1 = GetBE32(f, l0 + 20);
  // A tile record has a 16-byte head: index, 16-bit height and width, kind, and the length of the
  // data that starts at byte 16.
  EXPECT_EQ(GetBE32(f, t1), 1u);
  EXPECT_EQ(GetBE16(f, t1 + 4), 1);
  EXPECT_EQ(GetBE16(f, t1 + 6), 1);
  EXPECT_EQ(GetBE32(f, t1 + 8), 2u);
  EXPECT_EQ(GetBE32(f, t1 + 12), 3u);
  const uint32_t p = PatternPixel(256, 0);
  EXPECT_EQ(f.at(t1 + 16), uint8_t(p >> 8));
  EXPECT_EQ(f.at(t1 + 17), uint8_t(p >> 16));
  EXPECT_EQ(f.at(t1 + 18), uint8_t(p >> 24));
  // First tile: 1 x 256 pixels, 768 bytes.
  const uint32_t t0 = GetBE32(f, l0 + 16);
  EXPECT_EQ(GetBE16(f, t0 + 6), 256);
  EXPECT_EQ(GetBE32(f, t0 + 12), 768u);

  // Header: version 2, 10 px/mm = 25400, no alpha, centre hot spot, full crop, no paths.
  const uint32_t want[12] = {2, 25400, 0, 128, 0, 0, 0, 0, 257, 1, 0, 0};
  // Twelve 32-bit words make the 48 bytes checked below. Resolution is stored as px/mm x 2540, so
  // 10 gives 25400; the hot spot is half of each side rounded down, 257 / 2 = 128 and 1 / 2 = 0.
  for (int i = 0; i < 12; ++i) {
    if (i == 5) continue;  // background
    EXPECT_EQ(GetBE32(f, header + 4 * i), want[i]) << "header field " << i;
  }
  // The header is the last thing written.
  EXPECT_EQ(f.size(), header + 48u);
}

// Each level halves both sides, rounding up, until both fit in one 256-pixel tile: 257 becomes
// 129, 700 becomes 350 and then 175, and a side of 1 stays 1.
TEST_F(TarnTest, CreatedLevelSizes) {
  struct Case {
    int32_t w, h;
    std::vector<std::pair<int32_t, int32_t>> levels;
  } cases[] = {
      {256, 256, {{256, 256}}},
      {1000, 700, {{1000, 700}, {500, 350}, {250, 175}}},
      {257, 1, {{257, 1}, {129, 1}}},
      {1, 600, {{1, 600}, {1, 300}, {1, 150}}},
  };
  for (const Case& c : cases) {
    PTarnImage img(Name(), c.w, c.h, 11.8f);
    ASSERT_EQ(img.OpenImage(), 0);
    ASSERT_EQ(img.levelCount, int32_t(c.levels.size())) << c.w << "x" << c.h;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      int32_t w, h, cols, rows;
      img.GetLevelInfo(int32_t(i), w, h, cols, rows);
      EXPECT_EQ(w, c.levels[i].first);
      EXPECT_EQ(h, c.levels[i].second);
      EXPECT_EQ(cols, (w + 255) / 256);
      EXPECT_EQ(rows, (h + 255) / 256);
    }
  }
}

// A header offset of 0 marks a file still being written; the real value appears once the image is
// destroyed, which is why the image lives in its own block.
TEST_F(TarnTest, DirectoryHoldsPlaceholdersUntilDestroyed) {
  {
    PTarnImage img(Name(), 1000, 700, 11.8f);
    ASSERT_EQ(img.OpenImage(), 0);
    img.Stream()->FlushChecked();
    // The name already held a (empty) file: the new one is written beside it until it is done.
    std::ifstream in(sidefile::NameFor(path_, "new"), std::ios::binary);
    const Bytes f{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(ReadFile().empty());
    ASSERT_GE(f.size(), 20u);
    // Header offset 0, three levels, then the level indices 0 to 2 standing where the level
    // offsets will go.
    const uint32_t want[5] = {0, 3, 0, 1, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetBE32(f, 4 * i), want[i]);
  }
  EXPECT_NE(GetBE32(ReadFile(), 0), 0u);
}

// Every level and every tile reads back: exactly at full resolution, and as the halved
// image below it.
TEST_F(TarnTest, ReopenReadsEveryLevelAndTile) {
  for (bool alpha : {true, false}) {
    SCOPED_TRACE(alpha ? "alpha" : "no alpha");
    CreatePattern(1000, 700, alpha);
    OpenedTarn t(Name());
    ASSERT_EQ(t.state, 0);
    PTarnImage& img = t.img;
    ASSERT_EQ(img.levelCount, 3);
    EXPECT_EQ(img.width, 1000);
    EXPECT_EQ(img.height, 700);
    EXPECT_EQ(img.useAlpha, alpha ? 1 : 0);
    EXPECT_EQ(img.compression, alpha ? 0 : 2);
    int32_t w, h, tw, th, kind;
    EXPECT_EQ(img.GetInfo(w, h, tw, th, kind), 0);
    EXPECT_EQ(tw, 256);
    EXPECT_EQ(th, 256);

    Bytes px(size_t(1000) * 700 * 4);
    ASSERT_GE(img.ReadRectangle(0, 0, 999, 699, px.data(), 0), 0);
    size_t bad = 0;
    for (int32_t y = 0; y < 700; ++y)
      for (int32_t x = 0; x < 1000; ++x) {
        uint32_t want = PatternPixel(x, y);
        if (!alpha) want &= 0xFFFFFF00u;  // byte 0 is not stored
        if (PixelAt(px, size_t(y) * 1000 + x) != want) ++bad;
      }
    EXPECT_EQ(bad, 0u);

    for (int32_t level = 1; level < 3; ++level) {
      PResolutionLevel* l = img.Level(level);
      ASSERT_NE(l, nullptr);
      for (int32_t i = 0; i < l->TileCount(); ++i) {
        PTile* tile = l->TileAt(i);
        ASSERT_TRUE(tile->Load()) << "level " << level << " tile " << i;
        // A tile without data in the file has position -1 and loads successfully too, so Load
        // alone would not prove that the tile was written.
        EXPECT_NE(tile->filePosition, -1);
      }
    }
    // A pixel of level 1 is near the average of its four parents.
    Bytes one(4);
    // Pixel (100, 100) of level 1 covers columns and rows 200 and 201 of level 0. Bytes 1 and 2
    // hold x and y, so their average is 200.5, within 2 of the 200 taken from one parent.
    ASSERT_GE(img.ReadRectangle(100, 100, 100, 100, one.data(), 1), 0);
    const uint32_t p = PixelAt(one, 0);
    const uint32_t q = PatternPixel(200, 200);
    EXPECT_NEAR(int((p >> 8) & 0xFF), int((q >> 8) & 0xFF), 2);
    EXPECT_NEAR(int((p >> 16) & 0xFF), int((q >> 16) & 0xFF), 2);
    ToolkitReleaseFileList();
  }
  EXPECT_EQ(ToolkitGetFileList(), nullptr);
}

// Crop and hot spot are set after OpenImage and still reach the file, because the header is
// written when the image is destroyed at the end of the block.
TEST_F(TarnTest, HeaderFieldsRoundTrip) {
  {
    PTarnImage img(Name(), 300, 200, 11.811024f);
    img.SetUseAlpha(1);
    ASSERT_EQ(img.OpenImage(), 0);
    img.cropX0 = 10;
    img.cropY0 = 20;
    img.cropX1 = 290;
    img.cropY1 = 180;
    img.hotSpotX = 40;
    img.hotSpotY = 50;
  }
  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  EXPECT_EQ(t.img.version, 2u);
  EXPECT_NEAR(t.img.resolution, 11.811024f, 1e-3f);
  EXPECT_EQ(t.img.useAlpha, 1);
  EXPECT_EQ(t.img.width, 300);
  EXPECT_EQ(t.img.height, 200);
  int32_t x0, y0, x1, y1;
  t.img.GetCropRect(x0, y0, x1, y1);
  EXPECT_EQ(x0, 10);
  EXPECT_EQ(y0, 20);
  EXPECT_EQ(x1, 290);
  EXPECT_EQ(y1, 180);
  EXPECT_EQ(t.img.hotSpotX, 40);
  EXPECT_EQ(t.img.hotSpotY, 50);
  // 11.811024 px/mm is 300 pixels per inch.
  const Bytes f = ReadFile();
  EXPECT_EQ(GetBE32(f, GetBE32(f, 0) + 4), 30000u);
}

// The file is written normally and then patched: 300 pixels make two tile columns, and all ones
// read as a signed position give -1, the mark of a tile without data. Load then fills the tile
// with the background colour.
TEST_F(TarnTest, NeverWrittenTileReadsBackgroundWithoutTheFile) {
  CreatePattern(300, 10, true);
  Bytes f = ReadFile();
  const uint32_t l0 = GetBE32(f, 8);
  PutBE32(f, l0 + 20, 0xFFFFFFFFu);  // second tile of level 0
  WriteFile(f);
  ASSERT_EQ(ToolkitSetBackgroundColor(0x11223344u), 0);
  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  PTile* tile = t.img.Level(0)->TileAt(1);
  ASSERT_TRUE(tile->Load());
  uint32_t v;
  std::memcpy(&v, tile->pixels, 4);
  EXPECT_EQ(v, 0x11223344u);
  EXPECT_EQ(ToolkitGetFileList(), nullptr);
}

// Write returns false on success. A tile keeps its position while the new data is no longer than
// the data last stored there; otherwise it goes to the end of the stream.
TEST_F(TarnTest, RewrittenTileStaysInPlaceUnlessLonger) {
  PTarnImage img(Name(), 256, 256, 11.8f);
  img.SetUseAlpha(1);
  ASSERT_EQ(img.OpenImage(), 0);
  auto* tile = static_cast<PTileTarn*>(img.Level(0)->TileAt(0));
  ASSERT_EQ(tile->AllocatePixels(), 0);
  ASSERT_FALSE(tile->Write());
  const int32_t first = tile->filePosition;
  ASSERT_GT(first, 0);
  // subValue is the stored byte length, 262144 with alpha.
  EXPECT_EQ(tile->subValue, 256 * 256 * 4);
  ASSERT_FALSE(tile->Write());
  EXPECT_EQ(tile->filePosition, first);
  // A kind-2 tile (shorter) also fits where it was.
  img.useAlpha = 0;
  // Write picks the kind from useAlpha, so it turns this 0 into 2 and stores 256 x 256 x 3 =
  // 196608 bytes.
  tile->codecKind = 0;
  ASSERT_FALSE(tile->Write());
  EXPECT_EQ(tile->filePosition, first);
  EXPECT_EQ(tile->codecKind, 2);
  // Longer data than stored moves to the end.
  img.useAlpha = 1;
  tile->codecKind = 0;
  // Taken before the write, since the tile lands at what was the end. The 262144 new bytes are
  // measured against the 196608 stored last, not against the room the first write had.
  const uint32_t end = img.Stream()->Size();
  ASSERT_FALSE(tile->Write());
  EXPECT_EQ(uint32_t(tile->filePosition), end);
}

// A refused compression makes Write return true, leaves the position at -1 and records an entry in
// the toolkit's file list.
TEST_F(TarnTest, TileThatCannotBeCompressedIsLeftOut) {
  ASSERT_EQ(ToolkitSetCompression(7, 0, 0), 0);  // JPEG refuses Compress
  PTarnImage img(Name(), 100, 100, 11.8f);
  img.SetUseAlpha(1);
  ASSERT_EQ(img.OpenImage(), 0);
  PTile* tile = img.Level(0)->TileAt(0);
  ASSERT_EQ(tile->AllocatePixels(), 0);
  EXPECT_TRUE(tile->Write());
  EXPECT_EQ(tile->filePosition, -1);
  ASSERT_NE(ToolkitGetFileList(), nullptr);
  EXPECT_EQ(ToolkitGetFileList()->code, -1);
}

TEST_F(TarnTest, InvertAlphaFlipsByteZeroOnRead) {
  CreatePattern(20, 20, true);
  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  t.img.SetInvertAlpha(1);
  PTile* tile = t.img.Level(0)->TileAt(0);
  // Inversion happens as tile data is read, so pixels held from before the switch are dropped to
  // make Load read again.
  tile->TryRelease(true, 0);
  ASSERT_TRUE(tile->Load());
  // Pixel (1, 1) is entry 1 x 20 + 1 = 21. Its byte 0 is 1 x 7 + 1 = 8, which inverts to 247,
  // while byte 1 stays 1.
  EXPECT_EQ(tile->pixels[4 * 21], uint8_t(255 - (PatternPixel(1, 1) & 0xFF)));
  EXPECT_EQ(tile->pixels[4 * 21 + 1], uint8_t(PatternPixel(1, 1) >> 8));
}

TEST_F(TarnTest, PathsRoundTrip) {
  Bytes records(3 * 26);
  for (size_t i = 0; i < records.size(); ++i) records[i] = uint8_t(i * 3);
  {
    PTarnImage img(Name(), 50, 50, 11.8f);
    ASSERT_EQ(img.OpenImage(), 0);
    EXPECT_EQ(img.WritePaths(records.data(), 0, 5), 0);
    EXPECT_EQ(img.pathCount, 0u);
    EXPECT_EQ(img.WritePaths(records.data(), 3, 0xCAFEF00Du), 0);
  }
  const Bytes f = ReadFile();
  const uint32_t header = GetBE32(f, 0);
  const uint32_t block = GetBE32(f, header + 40);
  EXPECT_EQ(GetBE32(f, header + 44), 3u);
  EXPECT_EQ(std::string(f.begin() + block, f.begin() + block + 8), "PATH0001");
  // The length field counts the records and 8 bytes more: 78 + 8 = 86.
  EXPECT_EQ(GetBE32(f, block + 8), 3u * 26 + 8);

  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  uint8_t* got = nullptr;
  int32_t count = 0;
  uint32_t value = 0;
  ASSERT_EQ(t.img.ReadPaths(got, count, value), 0);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(value, 0xCAFEF00Du);
  EXPECT_EQ(Bytes(got, got + 78), records);
  // ReadPaths allocates the buffer, and the caller frees it with ToolkitDelete.
  ToolkitDelete(got);
}

// The cases each change one byte of the tag PATH0001: byte 0 breaks the name, byte 7 the version
// digits. The image itself still opens, as ReadPaths does the checking.
TEST_F(TarnTest, DamagedPathBlocks) {
  Bytes records(26, 7);
  {
    PTarnImage img(Name(), 50, 50, 11.8f);
    ASSERT_EQ(img.OpenImage(), 0);
    ASSERT_EQ(img.WritePaths(records.data(), 1, 1), 0);
  }
  const Bytes good = ReadFile();
  const uint32_t block = GetBE32(good, GetBE32(good, 0) + 40);
  struct Case {
    size_t at;
    uint8_t value;
    int16_t status;
  } cases[] = {
      {0, 'X', PTarnImage::kPathBadTag},
      {7, '2', PTarnImage::kPathBadVersion},
  };
  for (const Case& c : cases) {
    Bytes f = good;
    f[block + c.at] = c.value;
    WriteFile(f);
    OpenedTarn t(Name());
    ASSERT_EQ(t.state, 0);
    // Start values other than null and zero prove that a failed read resets the pointer and the
    // count.
    uint8_t* got = reinterpret_cast<uint8_t*>(1);
    int32_t count = 9;
    uint32_t value = 9;
    EXPECT_EQ(t.img.ReadPaths(got, count, value), c.status);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(count, 0);
  }
  // A count larger than the file fails before allocating.
  Bytes f = good;
  // That many 26-byte records would take about 55.8 billion bytes, more than a 32-bit size can
  // hold.
  PutBE32(f, GetBE32(f, 0) + 44, 0x7FFFFFFF);
  WriteFile(f);
  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  uint8_t* got = nullptr;
  int32_t count = 0;
  uint32_t value = 0;
  EXPECT_EQ(t.img.ReadPaths(got, count, value), PTarnImage::kPathReadFailed);
  EXPECT_EQ(got, nullptr);
}

TEST_F(TarnTest, OpensOverADescriptor) {
  CreatePattern(40, 30, true);
  FILE* fp = std::fopen(path_.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  {
    // The image works on the descriptor owned by fp, so its block ends before fclose.
    PTarnImage img(fileno(fp));
    ASSERT_EQ(img.OpenImage(), 0);
    Bytes px(4);
    ASSERT_GE(img.ReadRectangle(5, 6, 5, 6, px.data(), 0), 0);
    EXPECT_EQ(PixelAt(px, 0), PatternPixel(5, 6));
  }
  std::fclose(fp);
  // Descriptor 0 is refused, and no file object is left behind.
  PTarnImage none(0);
  EXPECT_EQ(none.OpenImage(), -1);
  EXPECT_EQ(none.file, nullptr);
}

TEST_F(TarnTest, FileOverStreamReportsSizeAndError) {
  CreatePattern(10, 10, true);
  PFileTarn f(Name(), PFileTarn::kRead);
  EXPECT_EQ(f.GetError(), 0);
  EXPECT_EQ(f.GetFileSize(), int64_t(ReadFile().size()));
  FicNom missing(NFSName("/nonexistent-dir/x.trn"), FileTypePtr());
  PFileTarn g(missing, PFileTarn::kRead);
  EXPECT_NE(g.GetError(), 0);
}
