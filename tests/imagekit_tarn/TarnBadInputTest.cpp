// Damaged and hostile TARN files: errors and the damaged-tile pattern, never a crash.
#include <cstring>
#include <functional>

#include "TarnFixture.h"

namespace {

// Copies four bytes in the machine's own byte order, so the result compares directly with pixel
// values held as uint32_t. Going through memcpy puts no alignment demand on the pointer.
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Takes the tile's own width as the row stride, at 4 bytes per pixel, and stops at the first pixel
// that differs. The tile must already have pixels, so callers check for null first.
bool IsDamagedPattern(const PTile* t) {
  for (int32_t y = 0; y < t->height; ++y)
    for (int32_t x = 0; x < t->width; ++x)
      if (Word(t->pixels + (size_t(y) * t->width + x) * 4) != PTileTarn::DamagedPixel(x, y))
        return false;
  return true;
}

}  // namespace

TEST(TarnDamagedPattern, DiagonalStripesOfPeriodEight) {
  // The colour depends on (x - y) modulo 8. For (0, 1) that is -1, which wraps to entry 7 and
  // gives 0; (1, 1) gives entry 0, and (5, 3) gives entry 2, the same as (2, 0).
  const uint32_t row0[8] = {0x7F7F7F, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x7F7F7F, 0, 0, 0};
  for (int x = 0; x < 16; ++x) EXPECT_EQ(PTileTarn::DamagedPixel(x, 0), row0[x % 8]) << x;
  // Row 1 starts one step back.
  EXPECT_EQ(PTileTarn::DamagedPixel(0, 1), 0u);
  EXPECT_EQ(PTileTarn::DamagedPixel(1, 1), 0x7F7F7Fu);
  EXPECT_EQ(PTileTarn::DamagedPixel(5, 3), PTileTarn::DamagedPixel(2, 0));
}

// Broken directories and headers: the open fails with -1 and leaves no levels or file.
TEST_F(TarnTest, BadDirectoriesFailToOpen) {
  // 600 pixels need three 256-pixel tiles side by side, and the file gets three levels, so there
  // are lower levels and later tiles to damage.
  CreatePattern(600, 10, true);
  const Bytes good = ReadFile();
  const uint32_t header = GetBE32(good, 0);
  // The directory holds the header offset at byte 0, the level count at 4 and the level offsets
  // from 8 on, so byte 12 locates level 1. Cutting the file to 6 bytes splits the count; cutting
  // it to 14 splits this offset.
  const uint32_t l1 = GetBE32(good, 12);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"level count 41", [](Bytes& f) { PutBE32(f, 4, 41); }},
      {"level count 0", [](Bytes& f) { PutBE32(f, 4, 0); }},
      {"level count negative", [](Bytes& f) { PutBE32(f, 4, 0xFFFFFFFFu); }},
      {"truncated directory", [](Bytes& f) { f.resize(6); }},
      {"truncated level offsets", [](Bytes& f) { f.resize(14); }},
      {"empty file", [](Bytes& f) { f.clear(); }},
      {"header past the end", [](Bytes& f) { PutBE32(f, 0, uint32_t(f.size()) + 100); }},
      {"truncated header", [header](Bytes& f) { f.resize(header + 20); }},
      {"unknown version", [header](Bytes& f) { PutBE32(f, header, 3); }},
      {"level 0 past the end", [](Bytes& f) { PutBE32(f, 8, 0x7FFFFFF0u); }},
      {"level grid not matching its height", [](Bytes& f) { PutBE16(f, GetBE32(f, 8) + 4, 5); }},
      {"level width 0", [](Bytes& f) { PutBE32(f, GetBE32(f, 8) + 12, 0); }},
      {"huge grid, small file",
       [](Bytes& f) {
         // A level record has rows at +4, columns at +6, height at +8, width at +12 and tile
         // offsets from +16. The sizes are raised along with the grid, so the two still agree and
         // the mismatch case above is not what gets tested. The offset table alone would need
         // 32767 * 32767 * 4 bytes, close to 4 GB.
         const uint32_t l0 = GetBE32(f, 8);
         PutBE16(f, l0 + 4, 32767);
         PutBE16(f, l0 + 6, 32767);
         PutBE32(f, l0 + 8, 32767u * 256);
         PutBE32(f, l0 + 12, 32767u * 256);
       }},
      {"grid above the limit",
       [](Bytes& f) {
         const uint32_t l0 = GetBE32(f, 8);
         PutBE16(f, l0 + 6, 40000);
         // The width is changed to fit 40000 columns, which leaves the column count itself as the
         // reason to refuse the level.
         PutBE32(f, l0 + 12, 40000u * 256);
       }},
      {"lower level unreadable", [l1](Bytes& f) { PutBE32(f, l1 + 8, 0); }},
      {"first tile past the end", [](Bytes& f) { PutBE32(f, GetBE32(f, 8) + 16, 0x7FFFFFF0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages its own copy, so the damage does not add up from case to case.
    Bytes f = good;
    c.damage(f);
    WriteFile(f);
    OpenedTarn t(Name());
    EXPECT_EQ(t.state, -1);
    EXPECT_EQ(t.img.GetErrorState(), -1);
    // The error list outlives the image, so it is emptied before the next case opens its file.
    ToolkitReleaseFileList();
  }
}

TEST_F(TarnTest, LevelCountFailureLeavesNoLevels) {
  CreatePattern(40, 40, true);
  Bytes f = ReadFile();
  PutBE32(f, 4, 41);
  WriteFile(f);
  OpenedTarn t(Name());
  EXPECT_EQ(t.state, -1);
  EXPECT_EQ(t.img.levelCount, 0);
  EXPECT_EQ(t.img.file, nullptr);
  EXPECT_EQ(t.img.Level(0), nullptr);
}

TEST_F(TarnTest, MissingHeaderReadsAs300PixelsPerInch) {
  // The stored resolution of 4 differs from the default on purpose; otherwise the test could not
  // tell a default from a value read out of the header.
  CreatePattern(64, 32, true, 4.0f);
  Bytes f = ReadFile();
  // A header offset of 0 means there is no header, which is accepted, unlike an offset past the
  // end of the file.
  PutBE32(f, 0, 0);
  WriteFile(f);
  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  // Resolution is in pixels per millimetre: 300 / 25.4 is about 11.811.
  EXPECT_NEAR(t.img.resolution, 30000.0f / 2540.0f, 1e-4f);
  EXPECT_EQ(t.img.width, 64);
  EXPECT_EQ(t.img.height, 32);
}

// With version 0 the stored alpha, crop and hot spot are ignored: alpha is off, the crop is the
// whole 64 x 30 image and the hot spot is its centre, (32, 15). The resolution is replaced because
// 0 is stored.
TEST_F(TarnTest, VersionZeroHeaderDefaults) {
  {
    PTarnImage img(Name(), 64, 30, 11.8f);
    img.SetUseAlpha(1);
    ASSERT_EQ(img.OpenImage(), 0);
    // These fields are set after the open and reach the file when the image is destroyed, so the
    // file must not be read before the enclosing block ends.
    img.cropX0 = 5;
    img.hotSpotX = 1;
  }
  Bytes f = ReadFile();
  const uint32_t header = GetBE32(f, 0);
  PutBE32(f, header, 0);
  PutBE32(f, header + 4, 0);  // stored resolution 0
  WriteFile(f);
  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  EXPECT_EQ(t.img.useAlpha, 0);
  EXPECT_EQ(t.img.background, 0u);
  EXPECT_EQ(t.img.cropX0, 0);
  EXPECT_EQ(t.img.cropY0, 0);
  EXPECT_EQ(t.img.cropX1, 64);
  EXPECT_EQ(t.img.cropY1, 30);
  EXPECT_EQ(t.img.hotSpotX, 32);
  EXPECT_EQ(t.img.hotSpotY, 15);
  EXPECT_NEAR(t.img.resolution, 30000.0f / 2540.0f, 1e-4f);
}

TEST_F(TarnTest, EmptyStoredCropIsReplaced) {
  CreatePattern(64, 60, true);
  Bytes f = ReadFile();
  const uint32_t header = GetBE32(f, 0);
  // Stored as x0, y0, x1, y1, so x runs from 10 to 10 and the rectangle has no width. The hot spot
  // falls back together with the crop: the 3 written at +12 is dropped for the centre, 32.
  const uint32_t crop[4] = {10, 10, 10, 50};
  for (int i = 0; i < 4; ++i) PutBE32(f, header + 24 + 4 * i, crop[i]);
  PutBE32(f, header + 12, 3);
  WriteFile(f);
  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  EXPECT_EQ(t.img.cropX0, 0);
  EXPECT_EQ(t.img.cropX1, 64);
  EXPECT_EQ(t.img.cropY1, 60);
  EXPECT_EQ(t.img.hotSpotX, 32);
  EXPECT_EQ(t.img.hotSpotY, 30);
  EXPECT_EQ(t.img.useAlpha, 1);
}

// Hostile tile records give the damaged pattern and a data error (a record that cannot be read
// leaves the tile empty); the open itself succeeds.
TEST_F(TarnTest, DamagedTilesShowThePattern) {
  CreatePattern(600, 10, true);
  const Bytes good = ReadFile();
  const uint32_t l0 = GetBE32(good, 8);
  // Tile offsets start at +16 of the level record, so +20 belongs to tile 1. A tile record has its
  // height at +4, width at +6, kind at +8 and data length at +12.
  const uint32_t tile1 = GetBE32(good, l0 + 20);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool unreadable = false;  // the tile's record itself lies past the end of the file
  } cases[] = {
      {"offset past the end", [l0](Bytes& f) { PutBE32(f, l0 + 20, uint32_t(f.size()) + 1000); }, true},
      {"offset near 4 GB", [l0](Bytes& f) { PutBE32(f, l0 + 20, 0xFFFFFFF0u); }, true},
      {"height larger than a tile", [tile1](Bytes& f) { PutBE16(f, tile1 + 4, 300); }},
      {"width larger than a tile", [tile1](Bytes& f) { PutBE16(f, tile1 + 6, 0xFFFF); }},
      {"kind 0 longer than the tile",
       [tile1](Bytes& f) {
         // The tile is 256 x 10 pixels, or 10240 bytes, and the length claims 10244. The file
         // grows by 8 bytes so that the extra 4 exist and the length is wrong for the tile, not
         // for the file.
         PutBE32(f, tile1 + 12, 256 * 10 * 4 + 4);
         f.resize(f.size() + 8);
       }},
      {"length past the end", [tile1](Bytes& f) { PutBE32(f, tile1 + 12, 0xFFFFFFF0u); }},
      {"packed length past the end",
       [tile1](Bytes& f) {
         PutBE32(f, tile1 + 8, 2);
         PutBE32(f, tile1 + 12, 0x7FFFFFFFu);
       }},
      {"unknown kind", [tile1](Bytes& f) { PutBE32(f, tile1 + 8, 9); }},
      {"kind past the codec table", [tile1](Bytes& f) { PutBE32(f, tile1 + 8, 0xFFFFFFFFu); }},
      {"record cut by the end of the file",
       [l0](Bytes& f) { PutBE32(f, l0 + 20, uint32_t(f.size()) - 10); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = good;
    c.damage(f);
    WriteFile(f);
    OpenedTarn t(Name());
    // Damage to tile 1 goes unnoticed here and shows up only in Load; a bad offset for the first
    // tile already fails the open.
    ASSERT_EQ(t.state, 0);
    PTile* tile = t.img.Level(0)->TileAt(1);
    EXPECT_FALSE(tile->Load());
    if (c.unreadable) {
      // No record to read: the tile stays empty and other tiles are still read.
      EXPECT_EQ(tile->pixels, nullptr);
      // An unreadable record adds nothing to the error list, and an entry in that list is what
      // would hold back the other tiles.
      EXPECT_EQ(ToolkitGetFileList(), nullptr);
    } else {
      ASSERT_NE(tile->pixels, nullptr);
      EXPECT_TRUE(IsDamagedPattern(tile));
      EXPECT_NE(ToolkitGetFileList(), nullptr);
    }
    ToolkitReleaseFileList();
  }
}

TEST_F(TarnTest, FileErrorsStopFurtherTileReadsUntilReleased) {
  CreatePattern(600, 10, true);
  Bytes f = ReadFile();
  const uint32_t l0 = GetBE32(f, 8);
  // 300 rows exceed the 256 of a tile, so loading tile 1 records an error. Tile 1 has to be loaded
  // first for the rest of the test to mean anything.
  PutBE16(f, GetBE32(f, l0 + 20) + 4, 300);
  WriteFile(f);
  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  PResolutionLevel* level = t.img.Level(0);
  EXPECT_FALSE(level->TileAt(1)->Load());
  // A damaged tile keeps its pattern and reads as present from now on.
  EXPECT_TRUE(level->TileAt(1)->Load());
  // Tile 2 is intact, but the pending error refuses it and leaves it without pixels. The refusal
  // is not remembered: the same tile loads once the list is released.
  EXPECT_FALSE(level->TileAt(2)->Load());
  EXPECT_EQ(level->TileAt(2)->pixels, nullptr);
  ToolkitReleaseFileList();
  ASSERT_TRUE(level->TileAt(2)->Load());
  // Tile 2 begins at x = 2 * 256 = 512.
  EXPECT_EQ(Word(level->TileAt(2)->pixels), PatternPixel(512, 0));
}

TEST_F(TarnTest, UnreadableRecordDoesNotStopOtherTiles) {
  CreatePattern(600, 10, true);
  Bytes f = ReadFile();
  const uint32_t l0 = GetBE32(f, 8);
  // Only 4 bytes remain from this offset, too few for a record. No error is recorded, so tile 2
  // loads without a release in between, unlike in the previous test.
  PutBE32(f, l0 + 20, uint32_t(f.size()) - 4);
  WriteFile(f);
  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  PResolutionLevel* level = t.img.Level(0);
  EXPECT_FALSE(level->TileAt(1)->Load());
  EXPECT_EQ(level->TileAt(1)->pixels, nullptr);
  ASSERT_TRUE(level->TileAt(2)->Load());
  EXPECT_EQ(Word(level->TileAt(2)->pixels), PatternPixel(512, 0));
}

TEST_F(TarnTest, CreateInMissingFolderFails) {
  // Passing a size makes OpenImage create the file, which cannot work without its folder. The
  // failure is reported three ways: the return value, a null file and an entry in the error list.
  PTarnImage img(FicNom(NFSName("/nonexistent-dir/new.trn"), FileTypePtr()), 10, 10, 11.8f);
  EXPECT_EQ(img.OpenImage(), -1);
  EXPECT_EQ(img.file, nullptr);
  ASSERT_NE(ToolkitGetFileList(), nullptr);
}

TEST_F(TarnTest, CreateRejectsEmptySizes) {
  PTarnImage img(Name(), 0, 10, 11.8f);
  EXPECT_EQ(img.OpenImage(), -1);
  EXPECT_EQ(img.levelCount, 0);
}

TEST_F(TarnTest, VersionOneHeaderHasNoPathFields) {
  {
    PTarnImage img(Name(), 64, 30, 11.8f);
    img.SetUseAlpha(1);
    ASSERT_EQ(img.OpenImage(), 0);
    img.cropX0 = 4;
    img.cropX1 = 60;
    img.hotSpotX = 9;
  }
  Bytes f = ReadFile();
  const uint32_t header = GetBE32(f, 0);
  PutBE32(f, header, 1);
  // These two words would be taken as path data in a later version. Version 1 has to ignore them
  // while still reading alpha, crop and hot spot from the same header.
  PutBE32(f, header + 40, 8);  // would be a path block offset from version 2 on
  PutBE32(f, header + 44, 1000);
  WriteFile(f);
  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  EXPECT_EQ(t.img.version, 1u);
  EXPECT_EQ(t.img.useAlpha, 1);
  EXPECT_EQ(t.img.cropX0, 4);
  EXPECT_EQ(t.img.cropX1, 60);
  EXPECT_EQ(t.img.hotSpotX, 9);
  EXPECT_EQ(t.img.pathCount, 0u);
  uint8_t* records = nullptr;
  int32_t count = 0;
  uint32_t value = 0;
  // Having no paths counts as success: the result is 0 and the record pointer stays null.
  EXPECT_EQ(t.img.ReadPaths(records, count, value), 0);
  EXPECT_EQ(records, nullptr);
}

TEST_F(TarnTest, StoredCropIsKeptInsideTheImage) {
  CreatePattern(64, 60, true);
  Bytes f = ReadFile();
  const uint32_t header = GetBE32(f, 0);
  // The y values are in reverse order and two edges lie outside the 64 x 60 image. Put in order, y
  // runs from 5 to 70 and is cut to 60, while x starts at 0 instead of -16.
  const uint32_t crop[4] = {0xFFFFFFF0u, 70, 30, 5};  // (-16, 70) - (30, 5)
  for (int i = 0; i < 4; ++i) PutBE32(f, header + 24 + 4 * i, crop[i]);
  PutBE32(f, header + 12, 0x80000000u);  // hot spot x
  WriteFile(f);
  OpenedTarn t(Name());
  ASSERT_EQ(t.state, 0);
  int32_t x0, y0, x1, y1, hx, hy;
  t.img.GetCropRect(x0, y0, x1, y1);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(y0, 5);
  EXPECT_EQ(x1, 30);
  EXPECT_EQ(y1, 60);
  EXPECT_EQ(t.img.GetHotSpot(hx, hy), 0);
  // The stored value is -2^31 as a signed number. The hot spot may lie outside the image, but it
  // is held to -2^30.
  EXPECT_EQ(hx, -(1 << 30));
}

// A directory of n levels: the created three, then empty ones (offset 0, nothing to read).
TEST_F(TarnTest, LevelsPastThe32ndCannotBeAddressed) {
  CreatePattern(600, 10, true);
  const Bytes good = ReadFile();
  auto withLevels = [&](uint32_t n) {
    // Each added directory entry takes 4 bytes and moves everything behind the directory: 32
    // levels shift it by 116 bytes. n must be at least 3, or the unsigned subtraction wraps.
    const uint32_t shift = (n - 3) * 4;
    Bytes f;
    AppendBE32(f, GetBE32(good, 0) + shift);
    AppendBE32(f, n);
    for (uint32_t i = 0; i < n; ++i) AppendBE32(f, i < 3 ? GetBE32(good, 8 + 4 * i) + shift : 0);
    // The original directory ends at 8 + 3 * 4 = 20, so the copy starts with the first byte behind
    // it.
    f.insert(f.end(), good.begin() + 20, good.end());
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t l = GetBE32(f, 8 + 4 * i);
      const uint32_t tiles = uint32_t(GetBE16(f, l + 4)) * GetBE16(f, l + 6);
      // Tile offsets count from the start of the file, so they need the same shift as the header
      // and level offsets; without it the tiles would be looked for in the wrong place.
      for (uint32_t k = 0; k < tiles; ++k) PutBE32(f, l + 16 + 4 * k, GetBE32(f, l + 16 + 4 * k) + shift);
    }
    return f;
  };
  WriteFile(withLevels(32));
  {
    // The inner block closes this image before the file is rewritten with 33 levels.
    OpenedTarn t(Name());
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(t.img.levelCount, 32);
    Bytes px(4);
    // Index 31 is the last of the 32 levels. It is empty, yet asking for it must not give a
    // negative result.
    EXPECT_GE(t.img.ReadRectangle(0, 0, 0, 0, px.data(), 31), 0);
  }
  WriteFile(withLevels(33));
  OpenedTarn t(Name());
  EXPECT_EQ(t.state, -1);
}
