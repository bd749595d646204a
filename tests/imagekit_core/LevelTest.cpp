#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "MemoryImage.h"
#include "imagekit/core/CombinMatrix.h"
#include "imagekit/core/PixelTypes.h"

namespace {

uint32_t At(const std::vector<uint8_t>& v, int32_t w, int32_t x, int32_t y) {
  uint32_t p;
  std::memcpy(&p, &v[(size_t(y) * w + x) * 4], 4);
  return p;
}

uint32_t Get(const uint8_t* v, int32_t i) {
  uint32_t p;
  std::memcpy(&p, v + size_t(i) * 4, 4);
  return p;
}

// Box reduction of a whole image as the tiles build it (even tile sides): odd edges take the
// last column or row, every second pixel.
std::vector<uint8_t> BoxHalf(const std::vector<uint8_t>& s, int32_t w, int32_t h) {
  const int32_t dw = (w + 1) / 2, dh = (h + 1) / 2;
  std::vector<uint8_t> d(size_t(dw) * dh * 4);
  for (int32_t y = 0; y < dh; ++y)
    for (int32_t x = 0; x < dw; ++x)
      for (int k = 0; k < 4; ++k) {
        int v;
        if (2 * x + 1 < w && 2 * y + 1 < h) {
          auto p = [&](int xx, int yy) { return int(s[(size_t(yy) * w + xx) * 4 + k]); };
          v = (p(2 * x, 2 * y) + p(2 * x + 1, 2 * y) + p(2 * x, 2 * y + 1) + p(2 * x + 1, 2 * y + 1)) >> 2;
        } else {
          v = s[(size_t(std::min(2 * y, h - 1)) * w + std::min(2 * x, w - 1)) * 4 + k];
          if (2 * x + 1 >= w) v = s[(size_t(2 * y) * w + (w - 1)) * 4 + k];
          if (2 * y + 1 >= h) v = s[(size_t(h - 1) * w + std::min(2 * x, w - 1)) * 4 + k];
        }
        d[(size_t(y) * dw + x) * 4 + k] = uint8_t(v);
      }
  return d;
}

class LevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolkitInit();
    gToolkitContext->SetTileMemory(16384);  // 64-pixel tiles
    ToolkitInterpolate = 0;
  }
  void TearDown() override {
    ToolkitInterpolate = 0;
    ToolkitTerminate();
  }
};

TEST_F(LevelTest, WritingLevelZeroBuildsTheLowerLevelsByBoxDecimation) {
  // Odd sizes at every level; levels that end one pixel high.
  const struct {
    int32_t W, H, levels;
  } cases[] = {{301, 203, 4}, {300, 5, 4}};
  for (const auto& c : cases) {
    const int32_t W = c.W, H = c.H;
    SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H));
    MemImage img(W, H);
    img.SetDecimationFilter(0);
    ASSERT_EQ(img.levelCount, c.levels);
    auto src = PatternImage(W, H);
    ASSERT_EQ(img.WriteRectangle(0, 0, W - 1, H - 1, src.data(), -1, 0), 0);

    std::vector<uint8_t> expect = src;
    int32_t w = W, h = H;
    for (int32_t n = 1; n < img.levelCount; ++n) {
      expect = BoxHalf(expect, w, h);
      w = (w + 1) / 2;
      h = (h + 1) / 2;
      ASSERT_EQ(img.L(n)->width, w);
      ASSERT_EQ(img.L(n)->height, h);
      std::vector<uint8_t> got(size_t(w) * h * 4);
      // Every pixel of the level reads, its odd last column and row too.
      ASSERT_EQ(img.ReadRectangle(0, 0, w - 1, h - 1, got.data(), n), 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          ASSERT_EQ(At(got, w, x, y), At(expect, w, x, y)) << "level " << n << " at " << x << "," << y;
      // The stored tiles hold the whole decimated level.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          PTile* t = img.L(n)->TileAt((y >> 6) * img.L(n)->columns + (x >> 6));
          t->Load();
          uint32_t v;
          std::memcpy(&v, t->pixels + ((y & 63) * t->width + (x & 63)) * 4, 4);
          ASSERT_EQ(v, At(expect, w, x, y)) << "stored level " << n << " at " << x << "," << y;
        }
    }
    std::vector<uint8_t> full(size_t(W) * H * 4);
    ASSERT_EQ(img.ReadRectangle(0, 0, W - 1, H - 1, full.data(), -1), 0);
    EXPECT_EQ(full, src);
  }
}

TEST_F(LevelTest, FourByFourFilterInsideBlocksAndBoxOnTheirEdges) {
  const int32_t W = 256, H = 128;
  MemImage img(W, H);
  ASSERT_EQ(img.decimationFilter, 1);
  auto src = PatternImage(W, H);
  ASSERT_EQ(img.WriteRectangle(0, 0, W - 1, H - 1, src.data(), -1, 0), 0);
  std::vector<uint8_t> got(128 * 64 * 4);
  ASSERT_EQ(img.ReadRectangle(0, 0, 127, 63, got.data(), 1), 0);
  // Source tile (1, 0) reduces into level-1 columns 32..63, rows 0..31.
  auto p = [&](int x, int y, int k) { return int(src[(size_t(y) * W + x) * 4 + k]); };
  for (int yl : {1, 15, 30}) {
    for (int xl : {1, 17, 30}) {
      for (int k = 0; k < 4; ++k) {
        const int bx = 64 + 2 * xl - 1, by = 2 * yl - 1;
        int S = 0, E = 0, K = 0;
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i) {
            int v = p(bx + i, by + j, k);
            bool ie = i == 0 || i == 3, je = j == 0 || j == 3;
            if (ie && je) K += v;
            else if (ie || je) E += v;
            else S += v;
          }
        int o = S + (E >> 1) + (K >> 2);
        int e = std::min((o >> 4) + ((25 * o) >> 9), 255);
        ASSERT_EQ(got[(size_t(yl) * 128 + 32 + xl) * 4 + k], e) << xl << "," << yl;
      }
    }
  }
  // First row of a block: box filter.
  for (int k = 0; k < 4; ++k) {
    int e = (p(70, 0, k) + p(71, 0, k) + p(70, 1, k) + p(71, 1, k)) >> 2;
    EXPECT_EQ(got[(35) * 4 + k], e);
  }
}

TEST_F(LevelTest, ReadRectangleFillsTheOutsideWithTheBackground) {
  MemImage img(100, 80);
  auto src = PatternImage(100, 80);
  ASSERT_EQ(img.WriteRectangle(0, 0, 99, 79, src.data(), -1, 0), 0);
  img.SetBackgroundColor(0, 0xAABBCCDDu);
  std::vector<uint8_t> buf(10 * 10 * 4);
  // Partly outside: the outside part is background and the answer is 0.
  EXPECT_EQ(img.ReadRectangle(95, 75, 104, 84, buf.data(), 0), 0);
  EXPECT_EQ(Get(buf.data(), 0), PatternPixel(95, 75));
  EXPECT_EQ(Get(buf.data(), 4 * 10 + 4), PatternPixel(99, 79));
  EXPECT_EQ(Get(buf.data(), 5), 0xAABBCCDDu);
  EXPECT_EQ(Get(buf.data(), 99), 0xAABBCCDDu);
  // Entirely outside: 1.
  EXPECT_EQ(img.ReadRectangle(200, 0, 209, 9, buf.data(), 0), 1);
  EXPECT_EQ(Get(buf.data(), 50), 0xAABBCCDDu);
  EXPECT_EQ(img.ReadRectangle(5, 5, 4, 9, buf.data(), 0), kTkBadRectangle);
  EXPECT_EQ(img.ReadRectangle(0, 0, 1, 1, buf.data(), 9), kTkNoSuchLevel);
  // The crop rectangle is the readable extent; positions are relative to its origin.
  img.SetCropRect(10, 20, 50, 60);
  EXPECT_EQ(img.ReadRectangle(0, 0, 1, 0, buf.data(), 0), 0);
  EXPECT_EQ(Get(buf.data(), 0), PatternPixel(10, 20));
  EXPECT_EQ(img.ReadRectangle(39, 0, 40, 0, buf.data(), 0), 0);
  EXPECT_EQ(Get(buf.data(), 0), PatternPixel(49, 20));
  EXPECT_EQ(Get(buf.data(), 1), 0xAABBCCDDu);
  int32_t lvl, st;
  img.GetLastReadLevel(lvl, st);
  EXPECT_EQ(lvl, 0);
}

TEST_F(LevelTest, WriteRectangleChecksItsCorners) {
  MemImage img(100, 80);
  std::vector<uint8_t> buf(16 * 16 * 4, 7);
  EXPECT_EQ(img.WriteRectangle(10, 10, 5, 20, buf.data(), -1, 0), kTkBadRectangle);
  EXPECT_EQ(img.WriteRectangle(100, 0, 110, 5, buf.data(), -1, 0), kTkOutside);
  EXPECT_EQ(img.WriteRectangle(-20, -20, -1, 5, buf.data(), -1, 0), kTkOutside);
  EXPECT_EQ(img.WriteRectangle(0, 0, 1, 1, buf.data(), -1, 7), kTkNoSuchLevel);
  // Negative corners skip the cut part of the source.
  std::vector<uint8_t> src(4 * 4 * 4);
  for (int i = 0; i < 16; ++i) src[i * 4] = uint8_t(i);
  ASSERT_EQ(img.WriteRectangle(-2, -1, 1, 2, src.data(), -1, 0), 0);
  uint8_t px[4];
  img.L(0)->ReadPixel(0, 0, px);
  EXPECT_EQ(px[0], 6);  // source row 1, column 2
  img.L(0)->ReadPixel(1, 1, px);
  EXPECT_EQ(px[0], 11);
  // Lines go to the line counter.
  std::vector<uint8_t> line(100 * 4, 3);
  EXPECT_EQ(img.WriteLine(line.data()), 0);
  EXPECT_EQ(img.L(0)->lineCounter, 1);
}

TEST_F(LevelTest, AlphaRules) {
  MemImage img(8, 8);
  MemLevel* l = img.L(0);
  img.tileAlphaIndex = 0;
  uint8_t px[4] = {0, 40, 40, 40};
  ASSERT_EQ(l->WriteRectangle(0, 0, 0, 0, px, -1), 0);
  uint8_t half[4] = {128, 64, 32, 128};
  ASSERT_EQ(l->WriteRectangle(1, 0, 1, 0, half, -1), 0);
  l->hasAlpha = 1;
  l->premultiplied = 1;
  uint8_t out[4];
  l->ReadPixel(0, 0, out);
  EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
  l->ReadPixel(1, 0, out);
  EXPECT_EQ(out[1], 127);  // 64 x 255 / 128
  EXPECT_EQ(out[2], 63);
  EXPECT_EQ(out[3], 255);
  EXPECT_EQ(out[0], 128);
  EXPECT_TRUE(img.HasPremultipliedAlpha());
  // Compositing a premultiplied pixel over the destination.
  img.composite = 1;
  uint8_t dst[4] = {255, 100, 100, 100};
  l->ReadPixel(1, 0, dst);
  EXPECT_EQ(dst[1], 64 + 100 * 127 / 255);
  EXPECT_EQ(dst[0], 255);
  // Not premultiplied: weighted mix.
  l->premultiplied = 0;
  uint8_t dst2[4] = {0, 100, 100, 100};
  l->ReadPixel(1, 0, dst2);
  EXPECT_EQ(dst2[1], (100 * 127 + 64 * 128) / 255);
  EXPECT_EQ(dst2[0], 128);
}

TEST_F(LevelTest, ReceiveQuadrantAddressesTileAndQuadrant) {
  MemImage img(256, 256);  // level 1: 128 x 128 in 2 x 2 tiles of 64
  MemLevel* l1 = img.L(1);
  std::vector<uint8_t> block(64 * 64 * 4, 90);
  ASSERT_EQ(l1->ReceiveQuadrant(3, 2, block.data(), 64, 64), 0);
  PTile* t = l1->TileAt(1 * 2 + 1);
  ASSERT_NE(t->pixels, nullptr);
  EXPECT_EQ(t->pixels[(0 * 64 + 32) * 4], 90);  // quadrant 1: upper right
  EXPECT_EQ(t->pixels[(0 * 64 + 31) * 4], 0);
  EXPECT_EQ(t->pixels[(32 * 64 + 32) * 4], 0);
  EXPECT_EQ(t->writtenCount, 32 * 32);
  EXPECT_EQ(l1->ReceiveQuadrant(9, 9, block.data(), 64, 64), 0);  // outside: ignored
  EXPECT_EQ(l1->PropagateTile(99), kTkNoSuchLevel);
}

TEST_F(LevelTest, DecimatingAnOddThreeByThreeBlock) {
  MemImage img(4, 4);
  PTile* t = img.L(0)->TileAt(0);
  std::vector<uint8_t> block(9 * 4);
  for (int i = 0; i < 9; ++i) block[i * 4] = uint8_t(10 * (i + 1));
  img.SetDecimationFilter(0);
  ASSERT_EQ(t->Decimate(block.data(), 3, 3, 0), 0);
  ASSERT_TRUE(t->Load());  // the 4 x 4 tile counted complete and was flushed
  EXPECT_EQ(t->pixels[0], (10 + 20 + 40 + 50) >> 2);
  EXPECT_EQ(t->pixels[1 * 4], 30);           // (1, 0) = block (2, 0)
  EXPECT_EQ(t->pixels[(1 * 4 + 0) * 4], 70);  // (0, 1) = block (0, 2)
  EXPECT_EQ(t->pixels[(1 * 4 + 1) * 4], 90);  // (1, 1) = block (2, 2)
}

TEST_F(LevelTest, ScaledReadsSelectPixelsThroughTheTable) {
  MemImage img(128, 64);
  auto src = PatternImage(128, 64);
  ASSERT_EQ(img.WriteRectangle(0, 0, 127, 63, src.data(), -1, 0), 0);
  std::vector<uint8_t> out(64 * 32 * 4);
  ASSERT_EQ(img.L(0)->ReadScaledRectangle(0, 0, 128, 64, out.data(), 64, 64, 32, 0, 0.5f), 0);
  // Each destination pixel takes the source pixel under its centre.
  EXPECT_EQ(Get(out.data(), 0), PatternPixel(1, 1));
  EXPECT_EQ(Get(out.data(), 1), PatternPixel(3, 1));
  EXPECT_EQ(Get(out.data(), 2), PatternPixel(5, 1));
  EXPECT_EQ(Get(out.data(), 64 * 3 + 40), PatternPixel(81, 7));
  // Scale 0 takes the smaller ratio.
  std::vector<uint8_t> out2(32 * 32 * 4);
  ASSERT_EQ(img.L(0)->ReadScaledRectangle(0, 0, 128, 64, out2.data(), 32, 32, 32, 0, 0.0f), 0);
  EXPECT_EQ(Get(out2.data(), 1), PatternPixel(6, 2));
  // The image picks level 1 for a half-size read and keeps its proportions check.
  std::vector<uint8_t> out3(64 * 32 * 4);
  EXPECT_EQ(img.ReadScaledRectangle(0, 0, 128, 64, out3.data(), 64, 64, 32, 0, 0.0f), 0);
  int32_t lvl, st;
  img.GetLastReadLevel(lvl, st);
  EXPECT_EQ(lvl, 1);
  EXPECT_EQ(img.ReadScaledRectangle(0, 0, 128, 64, out3.data(), 64, 64, 10, 0, 0.0f), kTkNoSuchLevel);
  // A tile that cannot be loaded fills the destination with the background.
  img.SetBackgroundColor(0, 0x01020304u);
  PTile::PurgeTiles(nullptr, true);
  img.L(0)->Tile(1)->failLoad = true;
  EXPECT_EQ(img.L(0)->ReadScaledRectangle(0, 0, 128, 64, out.data(), 64, 64, 32, 0, 0.5f), kTkNoSuchLevel);
  EXPECT_EQ(Get(out.data(), 0), 0x01020304u);
  img.L(0)->Tile(1)->failLoad = false;
  // Snapping moves back to the first destination pixel of the same source pixel.
  int32_t x = 5, y = 3;
  EXPECT_EQ(img.L(0)->SnapToSampleGrid(x, y, 2.0f), 0);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 2);
}

TEST_F(LevelTest, FittedReadsCentreAndApplyMatrixAndCurves) {
  MemImage img(64, 32);
  std::vector<uint8_t> src(64 * 32 * 4);
  for (size_t i = 0; i < src.size(); i += 4) {
    src[i + 1] = 100;
    src[i + 2] = 50;
    src[i + 3] = 10;
  }
  ASSERT_EQ(img.WriteRectangle(0, 0, 63, 31, src.data(), -1, 0), 0);
  std::vector<uint8_t> box(32 * 32 * 4, 0xEE);
  CombinMatrix m;
  m.active = 1;
  m.At(0, 0) = 512;  // red halves
  ToolkitCurves curves;
  curves.enabled = 1;
  for (int i = 0; i < 256; ++i) {
    curves.tables[0][i] = uint8_t(i);
    curves.tables[1][i] = uint8_t(255 - i);
    curves.tables[2][i] = uint8_t(i);
  }
  ASSERT_EQ(img.L(0)->ReadFitted(box.data(), 32, 32, 32, &curves, 0, &m), 0);
  // 64 x 32 into 32 x 32: scale 0.5, 16 rows used, centred from row 8.
  EXPECT_EQ(box[(0 * 32 + 5) * 4], 0xEE);
  EXPECT_EQ(box[(8 * 32 + 5) * 4 + 1], 50);
  EXPECT_EQ(box[(8 * 32 + 5) * 4 + 2], 205);
  EXPECT_EQ(box[(23 * 32 + 31) * 4 + 3], 10);
  EXPECT_EQ(box[(24 * 32 + 5) * 4], 0xEE);

  std::vector<uint8_t> buf(16 * 16 * 4, 0);
  EXPECT_EQ(img.ReadScaledImage(buf.data(), 16, 16, 16, nullptr, 0, nullptr), 0);
  EXPECT_EQ(buf[(8 * 16 + 8) * 4 + 1], 100);
}

TEST_F(LevelTest, HistogramsCountTheSmallestLevel) {
  MemImage img(64, 64);  // one level
  ASSERT_EQ(img.levelCount, 1);
  std::vector<uint8_t> src(64 * 64 * 4);
  for (size_t i = 0; i < src.size(); i += 4) {
    src[i] = 1;
    src[i + 1] = 4;
    src[i + 2] = 8;
    src[i + 3] = (i / 4) < 2048 ? 12 : 16;
  }
  ASSERT_EQ(img.WriteRectangle(0, 0, 63, 63, src.data(), -1, 0), 0);
  std::vector<int32_t> h[4], comb(256);
  int32_t* ch[4];
  for (int k = 0; k < 4; ++k) {
    h[k].assign(256, -1);
    ch[k] = h[k].data();
  }
  ASSERT_EQ(img.ComputeHistograms(ch, comb.data(), nullptr), 0);
  EXPECT_EQ(h[0][1], 4096);
  EXPECT_EQ(h[3][12], 2048);
  EXPECT_EQ(h[3][16], 2048);
  EXPECT_EQ(h[2][0], 0);
  EXPECT_EQ(comb[(12 + 16 + 4) / 4], 2048);
  EXPECT_EQ(comb[(16 + 16 + 4) / 4], 2048);
  img.L(0)->Tile(0)->incomplete = true;
  EXPECT_EQ(img.ComputeHistograms(ch, comb.data(), nullptr), kTkNoSuchLevel);
}

TEST_F(LevelTest, LowerLevelsFillMissingTiles) {
  MemImage img(128, 128);
  auto src = PatternImage(128, 128);
  ASSERT_EQ(img.WriteRectangle(0, 0, 127, 127, src.data(), -1, 0), 0);
  // Level 1 (64 x 64, one tile) is stored; enlarge it into level 0's tile 3.
  ASSERT_GT(img.L(1)->TileAt(0)->filePosition, 0);
  PTile* t = img.L(0)->TileAt(3);
  PTile::PurgeTiles(nullptr, true);
  ASSERT_TRUE(t->FillFromLowerLevels());
  EXPECT_EQ(t->subValues[2], -1);
  std::vector<uint8_t> l1(64 * 64 * 4);
  ASSERT_EQ(img.ReadRectangle(0, 0, 63, 63, l1.data(), 1), 0);
  // Tile (1, 1) covers level-1 pixels 32..63; each is doubled.
  EXPECT_EQ(Get(t->pixels, 0), At(l1, 64, 32, 32));
  EXPECT_EQ(Get(t->pixels, 1), At(l1, 64, 32, 32));
  EXPECT_EQ(Get(t->pixels, 2), At(l1, 64, 33, 32));
  EXPECT_EQ(Get(t->pixels, 64 + 2), At(l1, 64, 33, 32));
  EXPECT_EQ(Get(t->pixels, 64 * 63 + 63), At(l1, 64, 63, 63));
  EXPECT_FALSE(t->IsLocked());
  EXPECT_FALSE(img.L(1)->TileAt(0)->FillFromLowerLevels());  // nothing below
}

}  // namespace

namespace {

// A level numbered past the width of a coordinate: every shift by its number would be undefined.
TEST_F(LevelTest, LevelsPastThirtyOneReadAsBackground) {
  MemImage img(8, 8);
  int32_t counter = 40;
  MemLevel deep(&img, 1, 1, &counter);
  deep.InitTiles();
  uint8_t px[4] = {1, 2, 3, 4};
  EXPECT_NE(deep.ReadRectangle(0, 0, 0, 0, px), 0);
}

}  // namespace

namespace {

// A pixel that names its own place: x in byte 1 and the high bits of byte 2, y in byte 3 and the
// low bits of byte 2.
uint32_t CoordPixel(int32_t x, int32_t y) {
  const uint8_t b[4] = {255, uint8_t(x), uint8_t((x >> 8) << 4 | (y >> 8)), uint8_t(y)};
  uint32_t p;
  std::memcpy(&p, b, 4);
  return p;
}

void CoordOf(uint32_t p, int32_t* x, int32_t* y) {
  uint8_t b[4];
  std::memcpy(b, &p, 4);
  *x = b[1] | (b[2] >> 4) << 8;
  *y = b[3] | (b[2] & 15) << 8;
}

}  // namespace

// Every destination pixel of a reduced read takes a source pixel inside its own area: the
// destination pixel i of a read from x0 at scale s covers source [x0 + i / s, x0 + (i + 1) / s).
TEST_F(LevelTest, ReducedReadsTakeEachPixelFromInsideItsArea) {
  struct Case {
    int32_t width, height;  // the image, read whole and fitted into box x box
    int32_t boxWidth, boxHeight;
    int32_t x0, y0, x1, y1;  // or, with a scale, the rectangle read from level 0
    float scale;
  };
  const Case cases[] = {
      {500, 375, 400, 300, 0, 0, 0, 0, 0},       // the fitted preview's level of a 4000 x 3000 photo
      {700, 500, 400, 300, 0, 0, 0, 0, 0},       // fitted by the width, rows left over
      {130, 97, 100, 75, 0, 0, 0, 0, 0},
      {500, 375, 0, 0, 37, 21, 437, 321, 0.8f},  // a part, at a scale that is no power of two
      {300, 200, 0, 0, 5, 3, 290, 199, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " scale " << c.scale);
    MemImage img(c.width, c.height);
    std::vector<uint32_t> src(size_t(c.width) * c.height);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) src[size_t(y) * c.width + x] = CoordPixel(x, y);
    ASSERT_EQ(img.WriteRectangle(0, 0, c.width - 1, c.height - 1, reinterpret_cast<uint8_t*>(src.data()), -1, 0), 0);

    int32_t dw, dh, x0 = 0, y0 = 0, ox = 0, oy = 0;
    double scale;
    std::vector<uint32_t> out;
    if (c.scale == 0) {
      dw = c.boxWidth;
      dh = c.boxHeight;
      out.assign(size_t(dw) * dh, 0);
      ASSERT_EQ(img.ReadScaledImage(reinterpret_cast<uint8_t*>(out.data()), int16_t(dw), int16_t(dw), int16_t(dh),
                                    nullptr, 0, nullptr),
                0);
      int32_t level, status;
      img.GetLastReadLevel(level, status);
      ASSERT_EQ(level, 0);
      scale = std::min(double(dw) / c.width, double(dh) / c.height);
      // The picture is centred in the box.
      const int32_t uw = int32_t(std::lround(c.width * scale)), uh = int32_t(std::lround(c.height * scale));
      ox = (dw - uw) / 2;
      oy = (dh - uh) / 2;
      dw = uw;
      dh = uh;
    } else {
      scale = c.scale;
      x0 = c.x0;
      y0 = c.y0;
      dw = int32_t((c.x1 - c.x0) * scale);
      dh = int32_t((c.y1 - c.y0) * scale);
      out.assign(size_t(dw) * dh, 0);
      ASSERT_EQ(img.L(0)->ReadScaledRectangle(c.x0, c.y0, c.x1, c.y1, reinterpret_cast<uint8_t*>(out.data()), dw,
                                              dw, dh, 0, c.scale),
                0);
    }
    const int32_t stride = c.scale == 0 ? c.boxWidth : dw;
    int outside = 0;
    for (int32_t r = 0; r < dh; ++r)
      for (int32_t i = 0; i < dw; ++i) {
        int32_t sx, sy;
        CoordOf(out[size_t(r + oy) * stride + (i + ox)], &sx, &sy);
        // The area, widened by a thousandth of a pixel for the single-precision scale.
        const auto inside = [scale](int32_t s, int32_t from, int32_t d) {
          return s >= std::floor(from + d / scale - 1e-3) && s < from + (d + 1) / scale + 1e-3;
        };
        if (!inside(sx, x0, i) || !inside(sy, y0, r)) {
          if (outside < 5)
            ADD_FAILURE() << "pixel " << i << ", " << r << " takes source " << sx << ", " << sy;
          ++outside;
        }
      }
    EXPECT_EQ(outside, 0);
  }
}
