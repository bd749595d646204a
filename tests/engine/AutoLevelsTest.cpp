// Automatic levels and photo matching, from images given as histograms and from a real
// multi-resolution image in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/masks/AutoLevels.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"

// The toolkit tests' in-memory image, kept apart from this folder's own image fixtures.
namespace toolkit_fixture {
#include "imagekit_core/MemoryImage.h"
}
using toolkit_fixture::MemImage;

namespace {

// An image that answers given red, green and blue counts, passed through the curves the way the
// toolkit's levels do it.
class HistogramImage : public PRIImage {
 public:
  HistogramImage() : PRIImage(1, 1, 11.811024f) {}
  int32_t GetLevelInfo(int32_t, int32_t&, int32_t&, int32_t&, int32_t&) override { return -4; }
  int32_t GetInfo(int32_t&, int32_t&, int32_t&, int32_t&, int32_t&) override { return -4; }
  int32_t ComputeHistograms(int32_t* ch[4], int32_t*, const ToolkitCurves* curves) override {
    for (int k = 0; k < 4; ++k)
      if (ch[k]) std::memset(ch[k], 0, 256 * sizeof(int32_t));
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) {
        const int level = curves && curves->enabled ? curves->tables[c][i] : i;
        if (ch[c + 1]) ch[c + 1][level] += counts[c][i];
      }
    return 0;
  }
  // n pixels of level v in every channel.
  HistogramImage& Add(int v, int32_t n) { return Add(v, v, v, n); }
  HistogramImage& Add(int r, int g, int b, int32_t n) {
    counts[0][r] += n;
    counts[1][g] += n;
    counts[2][b] += n;
    return *this;
  }
  int32_t counts[3][256] = {};
};

using Triple = std::vector<int>;
Triple T(const int16_t v[3]) { return {v[0], v[1], v[2]}; }

PickedColorSet Offset(int d) {
  uint8_t t[256];
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(std::clamp(i + d, 0, 255));
  return PickedColorSet(t, t, t);
}

class AutoLevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolkitInit();
    gToolkitContext->SetTileMemory(1024);
  }
  void TearDown() override { ToolkitTerminate(); }
};

TEST_F(AutoLevelsTest, OneLevelPhotoThroughAToolkitImage) {
  // 16 x 16 pixels of (red 60, green 120, blue 200) in one tile.
  MemImage img(16, 16);
  std::vector<uint8_t> px(16 * 16 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 255;
    px[i + 1] = 60;
    px[i + 2] = 120;
    px[i + 3] = 200;
  }
  ASSERT_EQ(img.WriteRectangle(0, 0, 15, 15, px.data(), -1, 0), 0);
  ASSERT_EQ(img.levelCount, 1);
  TAutoLevels levels(&img, nullptr);
  int16_t black[3], middle[3], white[3];
  ASSERT_TRUE(levels.ComputeLevels(black, middle, white, false));
  EXPECT_EQ(T(black), (Triple{61, 121, 201}));
  EXPECT_EQ(T(white), (Triple{59, 119, 199}));
  EXPECT_EQ(T(middle), (Triple{59, 119, 199}));
  int16_t lo[3], mid[3], hi[3];
  ASSERT_TRUE(levels.ComputePercentiles(lo, mid, hi));
  EXPECT_EQ(T(lo), (Triple{61, 121, 201}));
  EXPECT_EQ(T(mid), (Triple{62, 122, 202}));
  EXPECT_EQ(T(hi), (Triple{63, 123, 203}));
}

TEST_F(AutoLevelsTest, BlackAboveWhiteIsOrderedNotInverted) {
  HistogramImage img;
  img.Add(100, 5000);
  TAutoLevels levels(&img, nullptr);
  EXPECT_EQ(T(levels.blackPoint), (Triple{101, 101, 101}));
  EXPECT_EQ(T(levels.whitePoint), (Triple{99, 99, 99}));
  const PickedColorSet t = levels.GetTables();
  // The points 99 and 101 are used in order: level 100 lands in the middle, not at white.
  EXPECT_EQ(t.tables[0][100], 128);
  EXPECT_EQ(t.tables[1][99], 0);
  EXPECT_EQ(t.tables[2][101], 255);
}

TEST_F(AutoLevelsTest, ClippedPointsAndNeutralBalance) {
  // 1000 pixels: t = (int)(1000 x 0.005f) + 1 = 5, the float clip being just below 0.005.
  HistogramImage img;
  img.Add(10, 30, 20, 4).Add(12, 31, 25, 1).Add(100, 100, 100, 989).Add(240, 230, 250, 6);
  TAutoLevels levels(&img, nullptr);
  int16_t black[3], middle[3], white[3];
  ASSERT_TRUE(levels.ComputeLevels(black, middle, white, false));
  EXPECT_EQ(T(black), (Triple{13, 32, 26}));
  EXPECT_EQ(T(white), (Triple{239, 229, 249}));
  EXPECT_EQ(T(middle), (Triple{101, 101, 101}));
  ASSERT_TRUE(levels.ComputeLevels(black, middle, white, true));
  EXPECT_EQ(T(black), (Triple{13, 13, 13}));     // red is the lowest
  EXPECT_EQ(T(white), (Triple{249, 249, 249}));  // blue is the highest
  // The constructor applied the balanced points.
  EXPECT_EQ(levels.channels[LevelsSet::kGreen].inputBlack, 13);
  EXPECT_EQ(levels.channels[LevelsSet::kGreen].inputWhite, 249);
}

TEST_F(AutoLevelsTest, BalanceRules) {
  struct Case {
    Triple black, white, middle;
    int wantBlack, wantWhite, wantMiddle;
  } cases[] = {
      {{5, 9, 7}, {200, 240, 220}, {120, 127, 140}, 5, 240, 127},
      {{9, 5, 7}, {240, 200, 220}, {127, 120, 140}, 5, 240, 127},
      {{9, 7, 5}, {220, 200, 240}, {140, 120, 127}, 5, 240, 127},
      // Green below red but blue not above green: blue's.
      {{9, 5, 5}, {200, 230, 230}, {127, 127, 130}, 5, 230, 130},
      // Red equal to green, both below blue: neither is below the other, so blue's.
      {{5, 5, 9}, {230, 230, 200}, {120, 120, 126}, 9, 200, 126},
  };
  for (const auto& c : cases) {
    // One pixel just outside each end point and a mass just below the middle point, so that with
    // no clipping the per-channel points are the given ones.
    HistogramImage img;
    for (int k = 0; k < 3; ++k) {
      img.counts[k][c.black[k] - 1] = 1;
      img.counts[k][c.white[k] + 1] = 1;
      img.counts[k][c.middle[k] - 1] = 1000;
    }
    TAutoLevels probe(nullptr, nullptr);
    probe.sourceImage = &img;
    probe.hasSource = 1;
    probe.clip = 0;  // t = 1
    int16_t black[3], middle[3], white[3];
    ASSERT_TRUE(probe.ComputeLevels(black, middle, white, false));
    ASSERT_EQ(T(black), c.black);
    ASSERT_EQ(T(white), c.white);
    ASSERT_EQ(T(middle), c.middle);
    ASSERT_TRUE(probe.ComputeLevels(black, middle, white, true));
    EXPECT_EQ(T(black), Triple(3, c.wantBlack));
    EXPECT_EQ(T(white), Triple(3, c.wantWhite));
    EXPECT_EQ(T(middle), Triple(3, c.wantMiddle));
  }
}

TEST_F(AutoLevelsTest, EmptyImageLeavesTablesAlone) {
  HistogramImage empty;
  const PickedColorSet own = Offset(7);
  TAutoLevels levels(&empty, &own);
  EXPECT_EQ(levels.blackPoint[0], TAutoLevels::kUnset);
  int16_t a[3], b[3], c[3];
  EXPECT_FALSE(levels.ComputePercentiles(a, b, c));
  const PickedColorSet t = levels.GetTables();
  EXPECT_EQ(0, std::memcmp(t.tables, own.tables, sizeof t.tables));

  HistogramImage ref;
  ref.Add(50, 100);
  const TPhotoPair pair{&ref, nullptr, &empty, &own};
  const PickedColorSet bright = MatchBrightness(pair);  // no division by a zero count
  EXPECT_EQ(0, std::memcmp(bright.tables, own.tables, sizeof bright.tables));
  const PickedColorSet colour = MatchColor(pair);
  EXPECT_EQ(0, std::memcmp(colour.tables, own.tables, sizeof colour.tables));
}

TEST_F(AutoLevelsTest, WithoutImagesTheTablesPassThrough) {
  TAutoLevels none(nullptr, nullptr);
  EXPECT_FALSE(none.HasSource());
  EXPECT_EQ(none.GetTables().tables[0][77], 77);
  HistogramImage img;
  img.Add(50, 10);
  const PickedColorSet own = Offset(-3);
  EXPECT_EQ(MatchBrightness({nullptr, nullptr, &img, &own}).tables[0][50], 47);
  EXPECT_EQ(MatchBrightness({nullptr, nullptr, nullptr, nullptr}).tables[1][9], 9);
  EXPECT_EQ(MatchColor({nullptr, nullptr, &img, &own}).tables[0][50], 50);  // identity
}

TEST_F(AutoLevelsTest, BrightnessOffsetUsesEachPhotosOwnPixelCount) {
  struct Case {
    const char* name;
    int refLevel, refCount, photoLevel, photoCount, offset;
  } cases[] = {
      {"itself", 90, 400, 90, 400, 0},
      {"same size", 120, 400, 100, 400, 20},
      {"reference four times larger", 120, 1600, 100, 400, 20},
      {"photo four times larger", 100, 400, 120, 1600, -20},
      {"clamped", 250, 10, 10, 10, 240},
  };
  for (const auto& c : cases) {
    HistogramImage ref, photo;
    ref.Add(c.refLevel, c.refCount);
    photo.Add(c.photoLevel, c.photoCount);
    const PickedColorSet t = MatchBrightness({&ref, nullptr, &photo, nullptr});
    EXPECT_EQ(t.tables[0][100], std::clamp(100 + c.offset, 0, 255)) << c.name;
    EXPECT_EQ(t.tables[2][0], std::clamp(c.offset, 0, 255)) << c.name;
    EXPECT_EQ(t.tables[1][255], std::clamp(255 + c.offset, 0, 255)) << c.name;
  }
  // The photo is measured through its tables, and the offset applies after them.
  HistogramImage ref, photo;
  ref.Add(120, 100);
  photo.Add(100, 100);
  const PickedColorSet plus10 = Offset(10);
  const PickedColorSet t = MatchBrightness({&ref, nullptr, &photo, &plus10});
  EXPECT_EQ(t.tables[0][100], 120);  // 110 after the tables, +10
}

TEST_F(AutoLevelsTest, ColourMatchCarriesPercentilesToTheReference) {
  // Reference: levels 40, 120, 200 in equal parts; photo: 60, 100, 140.
  HistogramImage ref, photo;
  ref.Add(40, 100).Add(120, 100).Add(200, 100);
  photo.Add(60, 100).Add(100, 100).Add(140, 100);
  TAutoLevels r(&ref, nullptr);
  int16_t lo[3], mid[3], hi[3];
  ASSERT_TRUE(r.ComputePercentiles(lo, mid, hi));
  EXPECT_EQ(T(lo), (Triple{41, 41, 41}));
  EXPECT_EQ(T(mid), (Triple{121, 121, 121}));
  EXPECT_EQ(T(hi), (Triple{201, 201, 201}));
  // The photo's points (61, 101, 141) land on the reference's.
  const PickedColorSet t = MatchColor({&ref, nullptr, &photo, nullptr});
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(t.tables[c][61], 41) << c;
    EXPECT_EQ(t.tables[c][101], 121) << c;
    EXPECT_EQ(t.tables[c][141], 201) << c;
  }
  // Through the photo's own tables first.
  const PickedColorSet minus20 = Offset(-20);
  const PickedColorSet u = MatchColor({&ref, nullptr, &photo, &minus20});
  EXPECT_EQ(u.tables[0][61], 41);  // 41 after the tables, the photo's low point
  EXPECT_EQ(u.tables[0][141], 201);
}

}  // namespace
