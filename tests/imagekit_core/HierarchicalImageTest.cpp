/*
 * Exercises an image stored as a chain of levels, each half the size of the one before, cut into
 * tiles. The fixture sets up a global toolkit context with small tiles, and many tests then write
 * a known pattern and read it back. Sample reads take four corners in 20.12 fixed point and return
 * a 4 x 4 grid, which is compared with the pattern or with a rectangle read from the same level.
 * Small subclasses with canned answers cover the base class, opening and file names. Tile size,
 * interpolation and progress hooks live in globals, so a test that changes them affects whatever
 * runs after it until they are reset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "MemoryImage.h"
#include "foundation/FicNom.h"
#include "imagekit/core/PImageFile.h"
#include "imagekit/core/TarnFileName.h"

namespace {

constexpr int32_t kPx = 4096;  // one pixel in 20.12

// The index counts pixels, not bytes. Copying avoids an unaligned read from the byte buffers, and
// the result is in host byte order, like the colour constants it is compared with.
uint32_t Get(const uint8_t* v, int32_t i) {
  uint32_t p;
  std::memcpy(&p, v + size_t(i) * 4, 4);
  return p;
}

// Corners of a square block of side s pixels at (x, y), in 20.12.
void Square(int32_t c[8], int32_t x, int32_t y, int32_t s) {
  // The corners go in the order top left, top right, bottom left, bottom right, so the second
  // gives the direction of a sample row and the third that of a column. With (5, 9) and side 4,
  // the first corner is (20480, 36864) and S is 16384.
  const int32_t X = x * kPx, Y = y * kPx, S = s * kPx;
  const int32_t v[8] = {X, Y, X + S, Y, X, Y + S, X + S, Y + S};
  std::memcpy(c, v, sizeof v);
}

class HierarchicalImageTest : public ::testing::Test {
 protected:
  // The context exists only after ToolkitInit, so the tile memory is set second. 1024 bytes hold
  // 16 x 16 pixels of 4 bytes. Tests build their images in the body, after this has run, and so
  // get that tile size.
  void SetUp() override {
    ToolkitInit();
    gToolkitContext->SetTileMemory(1024);  // 16-pixel tiles
    ToolkitInterpolate = 0;
  }
  // Runs even when an ASSERT ends the test early, so an interpolation setting left on does not
  // leak into the next test.
  void TearDown() override {
    ToolkitInterpolate = 0;
    ToolkitTerminate();
  }
  // 64 x 64 image with 3 levels (64, 32, 16), written with the pattern.
  std::unique_ptr<MemImage> Filled(int32_t w = 64, int32_t h = 64) {
    auto img = std::make_unique<MemImage>(w, h);
    auto src = PatternImage(w, h);
    // EXPECT is needed here because ASSERT can't be used in a function that returns a value. The
    // corners are inclusive, hence w - 1 and h - 1.
    EXPECT_EQ(img->WriteRectangle(0, 0, w - 1, h - 1, src.data(), -1, 0), 0);
    return img;
  }
};

// Supplies the two size queries with a fixed -4 so that the class can be instantiated; the other
// calls in the test reach the base class.
class TestImage : public PRIImage {
 public:
  TestImage(int32_t w, int32_t h) : PRIImage(w, h, 11.811024f) {}
  int32_t GetLevelInfo(int32_t, int32_t&, int32_t&, int32_t&, int32_t&) override { return -4; }
  int32_t GetInfo(int32_t&, int32_t&, int32_t&, int32_t&, int32_t&) override { return -4; }
};

TEST_F(HierarchicalImageTest, RasterBaseCropHotSpotAndErrors) {
  TestImage img(7, 40);
  int32_t x, y, x0, y0, x1, y1;
  // The hot spot starts at the middle with integer division: 7 / 2 = 3 and 40 / 2 = 20.
  img.GetHotSpot(x, y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 20);
  // Corners given in reverse order are sorted first: (10, 20) and (5, 2) become 5..10 by 2..20,
  // and then x is limited to the width of 7.
  img.SetCropRect(10, 20, 5, 2);
  img.GetCropRect(x0, y0, x1, y1);
  EXPECT_EQ(x0, 5);
  EXPECT_EQ(y0, 2);
  EXPECT_EQ(x1, 7);  // clamped to the width
  EXPECT_EQ(y1, 20);
  img.SetCropRect(-5, -5, 17, 50);
  img.GetCropRect(x0, y0, x1, y1);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(y1, 40);

  TestImage big(400, 400);
  // The fields hold full-image positions while the accessors work relative to the crop origin:
  // reading gives 150 - 100 = 50, and setting 0 stores 0 + 100 = 100.
  big.hotSpotX = big.hotSpotY = 150;
  big.SetCropRect(100, 100, 200, 200);
  big.GetHotSpot(x, y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 50);
  big.SetHotSpot(0, 0);
  EXPECT_EQ(big.hotSpotX, 100);
  big.ResetCropRect();
  big.GetCropRect(x0, y0, x1, y1);
  EXPECT_EQ(x1, 400);

  // Five counted errors are tolerated; the sixth turns the state to -1.
  for (int i = 0; i < 5; ++i) big.CountError();
  EXPECT_EQ(big.GetErrorState(), 0);
  big.CountError();
  EXPECT_EQ(big.GetErrorState(), -1);

  uint8_t px[64];
  int32_t c[8] = {};
  // 252 is what -4 becomes in an unsigned byte; the rectangle read below returns -4 itself.
  EXPECT_EQ(big.ReadSamples(c, px, 0), 252);
  EXPECT_EQ(big.ReadRectangle(0, 0, 1, 1, px, 0), -4);
  EXPECT_EQ(big.Reserved25(0, 0, 0), -4);
  EXPECT_TRUE(big.SetUseAlpha(1));
  // Starts at a value that can't be the answer, so the -1 proves the call wrote it.
  int32_t level = 5, status = 9;
  big.GetLastReadLevel(level, status);
  EXPECT_EQ(level, -1);
}

TEST_F(HierarchicalImageTest, TileSizeAndInfo) {
  MemImage img(64, 64);
  EXPECT_EQ(img.tileSide, 16);
  EXPECT_EQ(img.tileShift, 4);
  // The sizes follow from 4 bytes a pixel: a line is 128 x 4 = 512 bytes, a tile 512 x 64 = 32768,
  // and the mask is 128 - 1.
  img.SetTileSize(128, 64);
  EXPECT_EQ(img.tileSide, 128);
  EXPECT_EQ(img.tileBytes, 32768);
  EXPECT_EQ(img.tileLineBytes, 512);
  EXPECT_EQ(img.tileMask, 127);
  // Back to 16-pixel tiles, where 64 x 64 gives the levels 64, 32 and 16. Level 1 is then 32 / 16
  // = 2 tiles wide, and valid level numbers are 0 to 2.
  img.SetTileSize(16, 16);
  int32_t w, h, tw, th, comp, cols, rows;
  EXPECT_EQ(img.GetInfo(w, h, tw, th, comp), 0);
  EXPECT_EQ(tw, 16);
  EXPECT_EQ(img.levelCount, 3);
  EXPECT_EQ(img.GetLevelInfo(1, w, h, cols, rows), 0);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(img.GetLevelInfo(3, w, h, cols, rows), -1);
  EXPECT_EQ(img.GetLevelInfo(-1, w, h, cols, rows), -1);
}

TEST_F(HierarchicalImageTest, AutomaticLevelFromTheRowDirection) {
  auto img = Filled();
  uint8_t px[64];
  int32_t c[8], level, status;
  // The spacing of the samples, side / 4, picks the level, rounded down to a power of two. Sides 8
  // and 12 are 2 and 3 pixels apart and both give level 1; 16 gives level 2. Side 2 stays at level
  // 0, and 64, which would ask for level 4, stops at the last level.
  struct Case {
    int32_t side, level;
  } cases[] = {{4, 0}, {2, 0}, {8, 1}, {12, 1}, {16, 2}, {64, 2}};
  for (const Case& k : cases) {
    Square(c, 0, 0, k.side);
    EXPECT_TRUE(img->ReadSamples(c, px, -1));
    img->GetLastReadLevel(level, status);
    EXPECT_EQ(level, k.level) << k.side;
  }
}

TEST_F(HierarchicalImageTest, NearestSamplesOnAGrid) {
  auto img = Filled();
  uint8_t px[64];
  int32_t c[8];
  Square(c, 5, 9, 4);  // samples one pixel apart at level 0
  ASSERT_TRUE(img->ReadSamples(c, px, 0));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Get(px, i), PatternPixel(5 + i % 4, 9 + i / 4)) << i;
  // At level 1, full-resolution positions are halved: an 8-pixel block is 4 level pixels.
  Square(c, 8, 16, 8);
  ASSERT_TRUE(img->ReadSamples(c, px, 1));
  std::vector<uint8_t> l1(32 * 32 * 4);
  ASSERT_EQ(img->ReadRectangle(0, 0, 31, 31, l1.data(), 1), 0);
  // The block's origin (8, 16) becomes (4, 8) at level 1. The expected pixels come from a
  // rectangle read, since the decimation filter decides their values.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Get(px, i), Get(l1.data(), (8 + i / 4) * 32 + 4 + i % 4)) << i;
  // A block across tiles reads each sample from its own tile.
  Square(c, 14, 14, 4);
  ASSERT_TRUE(img->ReadSamples(c, px, 0));
  // The last sample is at 14 + 3 = 17 both ways, in tile column 1 and row 1, while the first is in
  // tile 0.
  EXPECT_EQ(Get(px, 15), PatternPixel(17, 17));
}

TEST_F(HierarchicalImageTest, RotatedQuadrilateralSamples) {
  auto img = Filled();
  uint8_t px[64];
  // P0 (20, 20), P1 (20, 24) (rows run down), P2 (16, 20), P3 (16, 24).
  const int32_t c[8] = {20 * kPx, 20 * kPx, 20 * kPx, 24 * kPx, 16 * kPx, 20 * kPx, 16 * kPx, 24 * kPx};
  ASSERT_TRUE(img->ReadSamples(c, px, 0));
  // Moving along a sample row raises y and moving to the next row lowers x, as the corners P1 and
  // P2 dictate. Sample 7, row 1 and column 3, is pixel (19, 23).
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Get(px, i), PatternPixel(20 - i / 4, 20 + i % 4)) << i;
}

TEST_F(HierarchicalImageTest, OutsideSamplesAndTheCheckPattern) {
  auto img = Filled();
  img->SetBackgroundColor(0, 0x55555555u);
  uint8_t px[64];
  // The marker shows which samples the read leaves untouched: columns 62 and 63 are inside, 64 and
  // 65 are not.
  std::memset(px, 0x11, sizeof px);
  int32_t c[8];
  Square(c, 62, 0, 4);  // two columns fall outside
  ASSERT_TRUE(img->ReadSamples(c, px, 0));
  EXPECT_EQ(Get(px, 1), PatternPixel(63, 0));
  EXPECT_EQ(Get(px, 2), 0x11111111u);  // fill-outside on: left alone
  gToolkitContext->SetFillOutside(0);
  ASSERT_TRUE(img->ReadSamples(c, px, 0));
  EXPECT_EQ(Get(px, 2), 0x55555555u);

  // A tile without pixels: the 2 x 2 check pattern and false.
  PTile::PurgeTiles(nullptr, true);
  // The purge above comes first because a tile still in memory has no need to load, and the forced
  // failure would go unnoticed.
  img->L(0)->Tile(0)->failLoad = true;
  Square(c, 0, 0, 4);
  EXPECT_FALSE(img->ReadSamples(c, px, 0));
  const uint32_t check[16] = {0, 0, ~0u, ~0u, 0, 0, ~0u, ~0u, ~0u, ~0u, 0, 0, ~0u, ~0u, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Get(px, i), check[i]) << i;

  MemImage none(64, 64);
  none.levelCount = 0;
  std::memset(px, 0x22, sizeof px);
  EXPECT_FALSE(none.ReadSamples(c, px, -1));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Get(px, i), check[i]);
  EXPECT_FALSE(none.VisitSampleTiles(c, [](int32_t, int32_t) {}, -1));
  uint8_t one[4];
  // Unlike the sample reads, a single pixel read still answers true when there are no levels.
  EXPECT_TRUE(none.ReadPixel(0, 0, one, 0));
}

TEST_F(HierarchicalImageTest, WrappedSamplesTakeTheModulus) {
  MemImage img(100, 20);
  auto src = PatternImage(100, 20);
  ASSERT_EQ(img.WriteRectangle(0, 0, 99, 19, src.data(), -1, 0), 0);
  uint8_t px[64];
  int32_t c[8];
  // Negative positions wrap to the far side: -1 becomes 99 of 100 and -2 becomes 18 of 20. Sample
  // 15 is at (-1 + 3, -2 + 3) = (2, 1). Neither size is a power of two, so a bit mask could not
  // give these results.
  Square(c, -1, -2, 4);
  ASSERT_TRUE(img.ReadSamplesWrapped(c, px, 0));
  EXPECT_EQ(Get(px, 0), PatternPixel(99, 18));
  EXPECT_EQ(Get(px, 1), PatternPixel(0, 18));
  EXPECT_EQ(Get(px, 15), PatternPixel(2, 1));
}

int gVisits[64];
int gVisitCount = 0;
void Visit(int32_t value, int32_t tile) {
  // Packs both arguments into one number, so level value 2 and tile 1 read 2001. The count goes on
  // past 64 although storing stops, so surplus visits still show.
  if (gVisitCount < 64) gVisits[gVisitCount] = value * 1000 + tile;
  ++gVisitCount;
}

TEST_F(HierarchicalImageTest, VisitingSampleTiles) {
  auto img = Filled();
  int32_t c[8];
  // The whole block lies in tile 0, so the tile is reported once instead of sixteen times.
  Square(c, 1, 1, 4);
  gVisitCount = 0;
  EXPECT_TRUE(img->VisitSampleTiles(c, Visit, 0));
  ASSERT_EQ(gVisitCount, 1);
  EXPECT_EQ(gVisits[0], 2 * 1000 + 0);  // level counted from the smallest
  // Columns 14 to 17 cross the tile edge at 16, which gives one visit per sample. Sample 2 is at
  // column 16, the first in tile 1.
  Square(c, 14, 1, 4);
  gVisitCount = 0;
  img->VisitSampleTiles(c, Visit, 0);
  EXPECT_EQ(gVisitCount, 16);
  EXPECT_EQ(gVisits[2], 2 * 1000 + 1);
  // With interpolation on, the call still succeeds but visits nothing.
  ToolkitInterpolate = 1;
  gVisitCount = 0;
  EXPECT_TRUE(img->VisitSampleTiles(c, Visit, 0));
  EXPECT_EQ(gVisitCount, 0);
}

TEST_F(HierarchicalImageTest, BilinearSamples) {
  MemImage img(32, 32);
  std::vector<uint8_t> src(32 * 32 * 4);
  // A horizontal ramp in byte 1, the same on each row, so only the x position affects the result.
  // The largest value, 31 x 8 = 248, still fits a byte.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) src[(y * 32 + x) * 4 + 1] = uint8_t(x * 8);
  ASSERT_EQ(img.WriteRectangle(0, 0, 31, 31, src.data(), -1, 0), 0);
  ToolkitInterpolate = 1;
  uint8_t px[64];
  int32_t c[8];
  // Sample centres: position p reads pixel p - 0.5 interpolated.
  Square(c, 4, 4, 4);
  ASSERT_TRUE(img.ReadSamples(c, px, 0));
  EXPECT_EQ(px[1], 28);  // between 3 (24) and 4 (32)
  EXPECT_EQ(px[4 + 1], 36);
  uint8_t one[4];
  // 2048 is half a pixel, so the position 10.5 is the centre of pixel 10 and gives 10 x 8 = 80
  // unmixed. The whole position 10 below falls midway between pixels 9 and 10: (72 + 80) / 2 = 76.
  ASSERT_TRUE(img.ReadPixel(10 * kPx + 2048, 5 * kPx, one, 1));  // level 0 after the step down
  EXPECT_EQ(one[1], 80);
  ASSERT_TRUE(img.ReadPixel(10 * kPx, 5 * kPx, one, 1));
  EXPECT_EQ(one[1], 76);
  // Slow path across tiles agrees with the formula.
  Square(c, 15, 15, 4);
  ASSERT_TRUE(img.ReadSamples(c, px, 0));
  EXPECT_EQ(px[1], (14 * 8 + 15 * 8) / 2);
  ToolkitInterpolate = 0;
  // Without interpolation the fraction is dropped, not rounded: 10 + 4095/4096 still reads pixel
  // 10, not 11, which would give 88.
  ASSERT_TRUE(img.ReadPixel(10 * kPx + 4095, 5 * kPx, one, 0));
  EXPECT_EQ(one[1], 80);
}

TEST_F(HierarchicalImageTest, OffsetTableReads) {
  auto img = Filled();
  for (int i = 0; i < 16; ++i) {
    img->offsetX[i] = (i % 4) << 15;  // shift 15: level 1 pixels
    img->offsetY[i] = (i / 4) << 15;
  }
  img->offsetShift = 15;
  uint8_t px[64];
  // Position and offset are added, then shifted down by 15 to a level 1 pixel: sample i is (3 + i
  // % 4, 2 + i / 4).
  ASSERT_TRUE(img->ReadSamplesAtOffsets(3 << 15, 2 << 15, px, 0));
  std::vector<uint8_t> l1(32 * 32 * 4);
  ASSERT_EQ(img->ReadRectangle(0, 0, 31, 31, l1.data(), 1), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Get(px, i), Get(l1.data(), (2 + i / 4) * 32 + 3 + i % 4));
  uint8_t r0[16], r1[16], r2[16], r3[16];
  uint8_t* rows[4] = {r0, r1, r2, r3};
  ASSERT_TRUE(img->ReadSamplesAtOffsetsRows(3 << 15, 2 << 15, rows, 0));
  // Row 2, column 1 is level 1 pixel (3 + 1, 2 + 2) = (4, 4), so each row went to its own buffer.
  EXPECT_EQ(Get(r2, 1), Get(l1.data(), 4 * 32 + 4));
  img->offsetShift = 40;  // no such level: check pattern
  EXPECT_FALSE(img->ReadSamplesAtOffsets(0, 0, px, 0));
  EXPECT_EQ(Get(px, 2), ~0u);
}

int32_t gProgressCalls = 0;
// Returning 0 lets the work go on; another value stops it and becomes the result of
// RegenerateLevels, as the 7 below shows.
int32_t CountProgress(ToolkitProgress*) {
  ++gProgressCalls;
  return 0;
}

TEST_F(HierarchicalImageTest, RegenerateLevelsReportsProgress) {
  MemImage img(64, 64);
  // Must come before the write, which would otherwise build the lower levels itself and leave
  // nothing to show for RegenerateLevels.
  img.SetAutoRegenerate(0);
  auto src = PatternImage(64, 64);
  ASSERT_EQ(img.WriteRectangle(0, 0, 63, 63, src.data(), -1, 0), 0);
  EXPECT_EQ(img.L(1)->Tile(0)->writes, 0);  // nothing propagated yet
  ToolkitProgress rec;
  rec.mode = 2;
  gToolkitContext->progressRecord = &rec;
  gToolkitContext->progressFunc = CountProgress;
  gProgressCalls = 0;
  EXPECT_EQ(img.RegenerateLevels(), 0);
  // The tiles counted are those that feed a smaller level: 4 x 4 at level 0 and 2 x 2 at level 1.
  // The last level feeds none. The callback runs once more than that.
  EXPECT_EQ(rec.total, 16 + 4);
  EXPECT_EQ(rec.remaining, 0);
  EXPECT_EQ(gProgressCalls, 1 + 20);
  EXPECT_EQ(img.autoRegenerate, 0);
  std::vector<uint8_t> l2(16 * 16 * 4);
  ASSERT_EQ(img.ReadRectangle(0, 0, 15, 15, l2.data(), 2), 0);
  // Pixel 17 is (1, 1) of the 16-pixel level, so content has come down through both reductions.
  EXPECT_NE(Get(l2.data(), 17), 0u);
  gToolkitContext->progressFunc = [](ToolkitProgress*) { return int32_t(7); };
  EXPECT_EQ(img.RegenerateLevels(), 7);
  // The record is a local variable, so the context must let go of it before the test returns.
  gToolkitContext->progressRecord = nullptr;
  gToolkitContext->progressFunc = nullptr;
  // Level 2 is the smallest, with no level below to build from it.
  EXPECT_EQ(img.RegenerateTile(2, 0), -1);
  EXPECT_EQ(img.RegenerateTile(0, 0), 0);
}

TEST_F(HierarchicalImageTest, CountedErrorsForgetTheLevels) {
  auto img = Filled();
  img->accessMode = 2;
  // The first error still returns 0, yet it already drops the level count and the access mode.
  // Five more make six, and the state becomes -1.
  EXPECT_EQ(img->CountError(), 0);
  EXPECT_EQ(img->levelCount, 0);
  EXPECT_EQ(img->accessMode, 0);
  for (int i = 0; i < 5; ++i) img->CountError();
  EXPECT_EQ(img->GetErrorState(), -1);
  uint8_t px[4] = {1, 1, 1, 1};
  img->SetBackgroundColor(0, 0x01020300u);
  // The failed image still answers true and delivers the background, while the histograms below
  // report an error.
  EXPECT_TRUE(img->ReadPixel(0, 0, px, 0));
  EXPECT_EQ(Get(px, 0), 0x01020300u);
  int32_t* ch[4] = {nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(img->ComputeHistograms(ch, nullptr, nullptr), -1);
}

TEST_F(HierarchicalImageTest, BackgroundFollowsThePixelTypes) {
  MemImage img(16, 16);
  // Set before the colour, which is converted for the tiles when it is given. The base keeps
  // 0x30201000; the tile form is moved down one byte with 0xFF on top, 0xFF302010.
  img.tilePixelType = 2;
  img.SetBackgroundColor(0, 0x30201000u);
  EXPECT_EQ(Get(img.baseBackground, 0), 0x30201000u);
  EXPECT_EQ(Get(img.tileBackground, 0), 0xFF302010u);
  EXPECT_TRUE(img.EnoughDiskSpace());
}

}  // namespace

namespace {

class NullFile : public PImageFile {
 public:
  int32_t GetError() override { return 0; }
};

// Opens a "file" that gives the size, then reads or creates its levels.
class OpeningImage : public MemImage {
 public:
  OpeningImage(int32_t access, int32_t knownLevels) : MemImage(8, 8) {
    // Discards the level the base constructor built, and clears the pointer so that no later step
    // meets freed memory. The size goes to zero so that it can only come from OpenFile.
    delete firstLevel;
    firstLevel = nullptr;
    levelCount = knownLevels;
    accessMode = access;
    width = height = 0;
  }
  int32_t OpenFile(int32_t) override {
    ++opens;
    file = new NullFile;
    width = 40;
    height = 20;
    resolution = 5.0f;
    return 0;
  }
  // Builds the same chain as the creating path, so the counter is what tells the two paths apart.
  int32_t ReadLevels() override {
    ++reads;
    return CreateLevels();
  }
  int32_t opens = 0;
  int32_t reads = 0;
};

TEST_F(HierarchicalImageTest, OpenImageReadsOrCreatesTheLevels) {
  OpeningImage known(0, 2);
  EXPECT_EQ(known.OpenImage(), 0);
  EXPECT_EQ(known.opens, 1);
  EXPECT_EQ(known.reads, 1);
  // Crop and hot spot are taken from the size OpenFile gave, 40 x 20, not from the 8 x 8 or zero
  // size before it.
  EXPECT_EQ(known.cropX1, 40);
  EXPECT_EQ(known.hotSpotY, 10);
  EXPECT_EQ(known.levelCount, 3);  // 40 x 20, 20 x 10, 10 x 5 in 16-pixel tiles
  ASSERT_NE(known.Level(1), nullptr);
  EXPECT_EQ(known.OpenImage(), 0);  // already open
  EXPECT_EQ(known.opens, 1);

  // Access 1 with no known levels creates them without ReadLevels; access 2 with none, below, does
  // neither and fails.
  OpeningImage created(1, 0);
  EXPECT_EQ(created.OpenImage(), 0);
  EXPECT_EQ(created.reads, 0);
  EXPECT_EQ(created.levelCount, 3);

  OpeningImage neither(2, 0);
  EXPECT_EQ(neither.OpenImage(), -1);
  EXPECT_EQ(neither.levels, nullptr);

  // A level count beyond the chain is cut to the chain.
  OpeningImage longer(0, 0);
  // Called directly, and first, because CreateLevels needs the size that OpenFile sets.
  longer.OpenFile(0);
  longer.CreateLevels();
  longer.levelCount = 9;
  longer.BuildLevelArray();
  EXPECT_EQ(longer.levelCount, 3);
}

// An image made for a named file keeps its name in a TARN file reference that copies the given
// reference's name and type; an empty TARN reference has the type TARN.
TEST_F(HierarchicalImageTest, ANamedImageKeepsItsFileNameAsATarnFileName) {
  // CreateLevels does nothing because only the handling of the name is tested.
  struct NamedImage : PHierarchicalImage {
    explicit NamedImage(const FicNom& name) : PHierarchicalImage(name, 0) {}
    int32_t CreateLevels() override { return 0; }
  };
  const FicNom named(NFSName("/tmp/photo.fpx"), FileTypePtr::ConstructFromCode(TypeCode("FPX ")));
  NamedImage image(named);
  const TarnFileName* kept = image.fileName;
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->Equals(named));
  EXPECT_EQ(kept->GetFileType()->GetTypeCode(), TypeCode("FPX "));
  FicNom back;
  image.GetFileName(back);
  EXPECT_TRUE(back.Equals(named));
  // A fresh reference has the type TARN, so the "FPX " found above must have been copied from the
  // given name.
  EXPECT_EQ(TarnFileName().GetFileType()->GetTypeCode(), TypeCode("TARN"));
}

}  // namespace
