// Clone records read through: coverage states, shifted reads, the chain, the mask's use count and
// the references records hold.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "MemoryGridTable.h"
#include "engine/images/MaskClone.h"
#include "engine/images/Picture.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

// Pixels named by their position; counts reads and can be told to fail.
class PositionSource : public CloneSource {
 public:
  static void Colour(int32_t x, int32_t y, uint8_t p[4]) {
    p[0] = uint8_t(7 + x);
    p[1] = uint8_t(x);
    p[2] = uint8_t(y);
    p[3] = uint8_t(x + y);
  }
  bool ReadPixel(int32_t x, int32_t y, uint8_t pixel[4]) override {
    reads.push_back({x, y});
    if (fail) return false;
    Colour(x, y, pixel);
    return true;
  }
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
  std::vector<int16_t> half(121, 2048);
  g->CreateCell(2, 0, 4, half.data(), nullptr);
  return g;
}

class MaskCloneTest : public TempDirTest {
 protected:
  static MaskClone* Of(const PSmartPtr& p) { return static_cast<MaskClone*>(p.Get()); }
  PSmartPtr Record(int32_t dx, int32_t dy, int32_t factor = 256) {
    return PSmartPtr(new MaskClone(StripedMask(), 0, 0, 0.25f, dx, dy, factor));
  }
  MemoryGridTable table;
  PositionSource source;
};

// Byte 0 comes from the unmasked read, or from the copied one where the mask covers fully.
TEST_F(MaskCloneTest, CoverageDecidesWhichPixelsAreRead) {
  const PSmartPtr hold = Record(100, 50);
  auto r = Of(hold);
  struct Case {
    int32_t x;
    std::vector<std::pair<int32_t, int32_t>> reads;
    int32_t wantX, wantY;  // the pixel that comes back, or -1 for the blend
  };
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
      for (int k = 1; k < 4; ++k) want[k] = uint8_t((b[k] * 2048 + a[k] * 2048) >> 12);
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(px[k], want[k]) << c.x << " byte " << k;
  }
}

// An image whose pixel at (x, y) in whole pixels is (100 + x, x, y, 9), whatever its size.
struct NamedPixels : PHierarchicalImage {
  NamedPixels() : PHierarchicalImage(0, 8, 8, 11.811024f) {}
  uint8_t ReadPixel(int32_t x, int32_t y, uint8_t* p, int32_t) override {
    p[0] = uint8_t(100 + (x >> 12));
    p[1] = uint8_t(x >> 12);
    p[2] = uint8_t(y >> 12);
    p[3] = 9;
    return 1;
  }
  uint8_t ReadSamples(const int32_t c[8], uint8_t* px, int32_t level) override {
    for (int i = 0; i < 16; ++i) ReadPixel(c[0] + (i % 4) * 4096, c[1] + (i / 4) * 4096, px + 4 * i, level);
    return 1;
  }
};

// A picture's reads go through its chain; where the record covers fully every byte, byte 0 too,
// is the copied pixel's.
TEST_F(MaskCloneTest, ThePictureReadsThroughItsChainByteForByte) {
  ToolkitInit();
  {
    TImagePicture picture(new NamedPixels(), nullptr, FicNom(), true);
    // Cells of 1024 pixels: the second full, the third half covered; copies from 30 pixels right.
    PushMaskClone(picture, new MaskClone(StripedMask(), 0, 0, 1024.0f, 30 << 12, 0, 256));
    uint8_t got[4], want[4], copied[4];
    ASSERT_TRUE(picture.ReadPixel(1500 << 12, 2 << 12, got));
    ASSERT_TRUE(picture.ReadImage1(1530 << 12, 2 << 12, want));
    EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(want, want + 4));
    ASSERT_TRUE(picture.ReadPixel(2500 << 12, 2 << 12, got));
    ASSERT_TRUE(picture.ReadImage1(2500 << 12, 2 << 12, want));
    ASSERT_TRUE(picture.ReadImage1(2530 << 12, 2 << 12, copied));
    EXPECT_EQ(got[0], want[0]) << "byte 0 as the unmasked read gives it";
    EXPECT_EQ(got[1], uint8_t((copied[1] * 2048 + want[1] * 2048) >> 12));
    uint8_t block[64], image[64];
    const int32_t at[8] = {1500 << 12, 0, 1504 << 12, 0, 1500 << 12, 4 << 12, 1504 << 12, 4 << 12};
    const int32_t from[8] = {1530 << 12, 0, 1534 << 12, 0, 1530 << 12, 4 << 12, 1534 << 12, 4 << 12};
    ASSERT_TRUE(picture.ReadPixels16(at, block));
    ASSERT_TRUE(picture.ReadImage16(from, image));
    EXPECT_EQ(std::vector<uint8_t>(block, block + 64), std::vector<uint8_t>(image, image + 64));
  }
  ToolkitTerminate();
}

TEST_F(MaskCloneTest, FactorScalesTheOffsetFromTheOrigin) {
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
    ASSERT_TRUE(r.ReadPixel(1500, 3, source, px));
    EXPECT_EQ(source.reads.size(), 1u);
    EXPECT_EQ(px[1], uint8_t(1500));
    uint8_t block[64];
    const int32_t pts[8] = {1500, 3, 1504, 3, 1500, 7, 1504, 7};
    ASSERT_TRUE(r.ReadPixels16(pts, source, block));
  }
}

TEST_F(MaskCloneTest, SixteenPixelsBlendWithSpreadCoverage) {
  const PSmartPtr hold = Record(100, 0);
  auto r = Of(hold);
  // Corners over an empty and a full mask cell: s1 = s3 = 0, s2 = s4 = 4096.
  const int32_t pts[8] = {0, 0, 1024, 0, 0, 1, 1024, 1};
  uint8_t block[64];
  ASSERT_TRUE(r->ReadPixels16(pts, source, block));
  const int32_t coverage[4] = {0, 1024, 2048, 3072};  // row 0: s1, (H+s1)/2, H, (s2+H)/2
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
    const int32_t same[8] = {x, 0, x, 0, x, 0, x, 0};
    ASSERT_TRUE(r->ReadPixels16(same, source, block));
    ASSERT_EQ(source.reads.size(), 1u);
    EXPECT_EQ(source.reads[0].first, want);
  }
}

TEST_F(MaskCloneTest, MaskIsReleasedOnEveryPath) {
  const PSmartPtr hold = Record(100, 0);
  auto r = Of(hold);
  const int32_t entry = r->MaskEntry();
  ASSERT_GT(entry, 0);
  const int32_t pts[8] = {0, 0, 1024, 0, 0, 1, 1024, 1};
  uint8_t px[4], block[64];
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
}

TEST_F(MaskCloneTest, ChainReadsThroughEveryRecord) {
  // The front record clones from 10 to the right; the one behind it from 100 down.
  const PSmartPtr hold = Record(10, 0);
  auto front = Of(hold);
  front->SetNext(Record(0, 100));
  uint8_t px[4];
  ASSERT_TRUE(front->ReadPixel(1500, 2, source, px));  // both records inside: both shifts
  EXPECT_EQ(source.reads, (std::vector<std::pair<int32_t, int32_t>>{{1510, 102}}));
  source.reads.clear();
  ASSERT_TRUE(front->ReadPixel(500, 2, source, px));  // outside both
  EXPECT_EQ(source.reads, (std::vector<std::pair<int32_t, int32_t>>{{500, 2}}));
}

// Records are shared: a copied picture holds the same chain, and each mask entry goes with the
// last holder of its record.
TEST_F(MaskCloneTest, SharedRecordsKeepTheirMasksUntilTheLastHolderGoes) {
  auto picture = std::make_unique<TImagePicture>(nullptr, nullptr, FicNom(), true);
  PushMaskClone(*picture, new MaskClone(StripedMask(), 0, 0, 0.25f, 3, 4, 256));
  PushMaskClone(*picture, new MaskClone(StripedMask(), 0, 0, 0.25f, 1, 2, 256));
  const int32_t first = Of(picture->cloningOverlay)->MaskEntry();
  const int32_t second = Of(Of(picture->cloningOverlay)->Next())->MaskEntry();
  ASSERT_EQ(Of(picture->cloningOverlay)->RecordCount(), 2);
  auto copy = std::make_unique<TImagePicture>(*picture);
  EXPECT_EQ(copy->cloningOverlay.Get(), picture->cloningOverlay.Get());
  picture.reset();
  EXPECT_NE(table.entries[size_t(first) - 1].grid, nullptr);
  EXPECT_NE(table.entries[size_t(second) - 1].grid, nullptr);
  copy.reset();
  EXPECT_EQ(table.entries[size_t(first) - 1].grid, nullptr);
  EXPECT_EQ(table.entries[size_t(second) - 1].grid, nullptr);
}

// Forty records half covering one place: each partly covered record reads twice below it, so
// the reads are bounded past a dozen such records rather than doubling forty times.
TEST_F(MaskCloneTest, AReadThroughManyHalfCoveredRecordsStaysBounded) {
  PSmartPtr head = Record(0, 1);
  for (int i = 1; i < 40; ++i) {
    PSmartPtr front = Record(0, 1);
    Of(front)->SetNext(head);
    head = front;
  }
  uint8_t px[4];
  ASSERT_TRUE(Of(head)->ReadPixel(2500, 2, source, px));
  EXPECT_EQ(source.reads.size(), 4096u);
  // Half of each read comes from 0 to 12 rows down: the first dozen records still blend.
  EXPECT_EQ(source.reads.front(), (std::pair<int32_t, int32_t>{2500, 2 + 28}));
  EXPECT_EQ(source.reads.back(), (std::pair<int32_t, int32_t>{2500, 2 + 40}));
  source.reads.clear();
  const int32_t corners[8] = {2500, 2, 2504, 2, 2500, 6, 2504, 6};
  uint8_t block[64];
  ASSERT_TRUE(Of(head)->ReadPixels16(corners, source, block));
  EXPECT_EQ(source.reads.size(), 4096u);
}

TEST_F(MaskCloneTest, ALongChainIsFreedWithoutDeepRecursion) {
  PSmartPtr head(new MaskClone());
  for (int i = 0; i < 200000; ++i) {
    PSmartPtr front(new MaskClone());
    Of(front)->SetNext(head);
    head = front;
  }
  EXPECT_EQ(Of(head)->RecordCount(), 200001);
  head = PSmartPtr();
}

}  // namespace
