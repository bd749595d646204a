// Fixed-point cell expressions and the 4 x 4 cell kernels of the 12-bit renderers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/images/Picture.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "engine/render/FixedPointStages.h"
#include "engine/render/TwelveBitKernels.h"

// The toolkit tests' in-memory image.
namespace toolkit_fixture {
#include "imagekit_core/MemoryImage.h"
}

namespace {

// Pictures are stand-in addresses; the reader answers a pixel made of the coordinates and
// counts reads.
std::map<std::pair<int32_t, int32_t>, int> gReads;
uint32_t ReadPixel(TImagePicture*, int32_t x, int32_t y) {
  ++gReads[{x, y}];
  return uint32_t(x) | uint32_t(y) << 8 | 200u << 16 | 255u << 24;
}
int gPictureTag;
TImagePicture* Pic() { return reinterpret_cast<TImagePicture*>(&gPictureTag); }

using L4 = std::array<int16_t, 4>;
L4 A(const int16_t v[4]) { return {v[0], v[1], v[2], v[3]}; }

class StagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReads.clear();
    SetPicturePixelReader(ReadPixel);
  }
  void TearDown() override {
    SetPicturePixelReader(nullptr);
    ResetStageScratch();
  }
};

TEST_F(StagesTest, ScalingSaturatesAndFlagsOverflow) {
  struct Case {
    int16_t s, a, want;
    bool overflow;
  } cases[] = {{0x2000, 0x2000, 0x4000, true},   {0x2000, 0x1000, 0x2000, false},
               {0x7000, 0x7000, 0x7FFF, true},   {0x3FFF, 0x1000, 0x3FFF, false},
               {-0x4000, 0x1000, -0x4000, false}, {-0x4000, 0x1001, -16388, true},
               {-0x8000, 0x7FFF, -0x8000, true}};
  for (const auto& c : cases) {
    int16_t s = c.s;
    EXPECT_EQ(ScaleFixed(s, c.a), c.overflow) << c.s << " x " << c.a;
    EXPECT_EQ(s, c.want) << c.s << " x " << c.a;
  }
}

TEST_F(StagesTest, SamplesSkipTinyWeightsAndReadEachPixelOnce) {
  FixedPointScaler cell;
  const int16_t zero[4] = {0, 0, 0, 0};
  cell.Start(zero);
  EXPECT_FALSE(cell.ScaleAndAddSample(0x1000, Pic(), 1, 2, 3, 0));     // never read
  EXPECT_FALSE(cell.ScaleAndAddSample(0x1000, Pic(), 4, 5, -1, 0));    // evaluated
  EXPECT_FALSE(cell.ScaleAndAddSample(0x1000, Pic(), 6, 0, 0x4000, 0));
  int16_t acc[4] = {0, 0, 0, 0};
  cell.Evaluate(acc);
  cell.Evaluate(acc);
  EXPECT_EQ(gReads.count({1, 2}), 0u);
  EXPECT_EQ((gReads[{4, 5}]), 1);
  EXPECT_EQ((gReads[{6, 0}]), 1);
  // Per evaluation: mulhi(v, w) << 8; weight -1 gives -1 << 8 for every non-zero byte, 0x4000
  // gives v / 4 << 8.
  const int16_t once[4] = {int16_t(-256 + (6 >> 2 << 8)), int16_t(-256 + 0), int16_t(-256 + (200 >> 2 << 8)),
                           int16_t(-256 + (255 >> 2 << 8))};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(acc[k], int16_t(2 * once[k])) << k;
  const SampleTerm* t = cell.firstStage->firstTerm->next;
  EXPECT_EQ(A(t->cached), (L4{4, 5, 200, 255}));
}

TEST_F(StagesTest, TermsReadTheirPicture) {
  ToolkitInit();
  {
    auto* img = new toolkit_fixture::MemImage(16, 16);  // the picture deletes it
    std::vector<uint8_t> px(16 * 16 * 4, 100);
    ASSERT_EQ(img->WriteRectangle(0, 0, 15, 15, px.data(), -1, 0), 0);
    TImagePicture picture(img, nullptr, FicNom(), true);
    SetPicturePixelReader(nullptr);  // the picture's own read
    FixedPointScaler cell;
    const int16_t zero[4] = {0, 0, 0, 0};
    cell.Start(zero);
    cell.ScaleAndAddSample(0x1000, &picture, 3 << 12, 5 << 12, 0x4000, 0);
    int16_t acc[4] = {0, 0, 0, 0};
    cell.Evaluate(acc);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(acc[k], 25 << 8) << k;  // mulhi(100, 0x4000) << 8
  }
  ToolkitTerminate();
}

TEST_F(StagesTest, ScaleOnAnOpenStage) {
  FixedPointScaler cell;
  const int16_t c[4] = {0, 0x1000, -0x800, 100};
  cell.Start(c);
  cell.ScaleAndAddSample(0x1000, Pic(), 0, 0, 0x2000, 0);
  const int16_t v[4] = {0, 10, 20, 30};
  EXPECT_TRUE(cell.Scale(0x2000, v));  // the weight 2.0 doubles to 4.0
  EXPECT_EQ(cell.firstStage, cell.lastStage);
  // constant: addsat(shl4(mulhi(c, a)), v)
  EXPECT_EQ(A(cell.firstStage->constant), (L4{0, 0x2000 + 10, -0x1000 + 20, 192 + 30}));
  EXPECT_EQ(cell.firstStage->firstTerm->weight, 0x4000);
  // Adding a sample scales the constant with nothing added.
  EXPECT_FALSE(cell.ScaleAndAddSample(0x800, Pic(), 1, 1, 0x1000, 0));
  EXPECT_EQ(cell.firstStage->constant[1], 0x1000);  // shl4(mulhi(0x200A, 0x800))
  EXPECT_EQ(cell.firstStage->firstTerm->weight, 0x2000);
  EXPECT_EQ(cell.firstStage->lastTerm->weight, 0x1000);
}

TEST_F(StagesTest, ScaleOnAClosedStageAppendsOne) {
  FixedPointScaler cell;
  const int16_t c[4] = {0, 1, 2, 3};
  cell.Start(c);
  auto* op = new VectorOperator;
  cell.Close(op);
  const int16_t v[4] = {0, 7, 8, 9};
  EXPECT_FALSE(cell.Scale(0x800, v));
  EXPECT_EQ(op->scale, 0x800);
  ASSERT_NE(cell.firstStage, cell.lastStage);
  EXPECT_EQ(A(cell.lastStage->constant), (L4{0, 7, 8, 9}));
  // Now the open stage's previous operator takes the scale, and its overflow counts.
  EXPECT_FALSE(cell.Scale(0x7FFF, v));
  EXPECT_EQ(op->scale, 0x3FFF);
  EXPECT_TRUE(cell.Scale(0x2000, v));
  EXPECT_EQ(op->scale, 0x7FFE);
  cell.Close(new VectorOperator);
  EXPECT_FALSE(cell.ScaleAndAddSample(0x1000, Pic(), 0, 0, 0x1000, 0));
  EXPECT_EQ(cell.lastStage->constant, nullptr);
  EXPECT_EQ(cell.lastStage->firstTerm->weight, 0x1000);
}

TEST_F(StagesTest, VectorOperatorApply) {
  struct Case {
    int16_t factor, scale;
    L4 acc, want;
  } cases[] = {
      // addsat(shl4(mulhi(vector, factor)), acc); scale 0x1000: no second step.
      {0x1000, 0x1000, {0, 100, 200, 32760}, {0, 100 + 0x1000, 200 - 0x1000, 32767}},
      // Any other scale multiplies, even with factor 0: shl4(mulhi(acc, scale)).
      {0, 0x800, {0, 0x1000, -0x1000, 64}, {0, 0x800, -0x800, 32}},
  };
  for (const auto& c : cases) {
    VectorOperator op;
    const int16_t vec[4] = {0, 0x1000, -0x1000, 0x1000};
    std::copy(vec, vec + 4, op.vector);
    op.factor = c.factor;
    op.scale = c.scale;
    L4 acc = c.acc;
    op.Apply(acc.data());
    EXPECT_EQ(acc, c.want);
  }
}

struct AddOne : StageValueMapping {
  void Map(const int16_t value[4], int16_t out[4]) override {
    for (int k = 0; k < 4; ++k) out[k] = int16_t(value[k] + 0x100);
  }
};

TEST_F(StagesTest, VectorOperatorBlock) {
  VectorOperator a, b, c0, d;
  const int16_t corner = 0x400;
  for (auto* o : {&a, &b, &c0, &d}) o->vector[1] = o->vector[2] = o->vector[3] = corner;
  int16_t values[16][4] = {};
  int16_t weights[16];
  for (auto& w : weights) w = 0x1000;
  // Uniform values and corners: the bilinear block of the corners.
  a.ApplyBlock(values, weights, 4, &b, &c0, &d);
  for (auto& v : values) EXPECT_EQ(v[1], int16_t((corner * 0x1000 >> 16) << 4));
  // Varying values: the mapping object gives each entry.
  AddOne map;
  a.mapping = &map;
  values[3][1] = 0x1000;
  weights[3] = 0x2000;
  const int16_t before = values[3][1];
  a.ApplyBlock(values, weights, 4, &b, &c0, &d);
  EXPECT_EQ(values[3][1], int16_t(before + (((before + 0x100) * 0x2000 >> 16) << 4)));

  // Values that differ only below the high byte, or only at entries the test does not sample
  // (every third of 16), still count as uniform: the corners are used, not the mapping.
  struct Case {
    const char* name;
    int index;
    int16_t value;
  } cases[] = {{"low byte only", 3, 0x4FF}, {"unsampled entry", 1, 0x7000}};
  for (const auto& c : cases) {
    int16_t v[16][4] = {};
    for (auto& e : v) e[1] = e[2] = e[3] = 0x400;
    v[c.index][1] = c.value;
    const int16_t keep = v[5][1];
    a.ApplyBlock(v, weights, 4, &b, &c0, &d);
    EXPECT_EQ(v[5][1], int16_t(keep + ((corner * 0x1000 >> 16) << 4))) << c.name;
  }
}

// --- kernels ---------------------------------------------------------------------------------

TEST(TwelveBitKernelsTest, CornerExpansion) {
  // Corners TL 0, TR 64, BL 128, BR 256 in lane 1.
  const int16_t corners[4][4] = {{0, 0, 0, 0}, {0, 64, 0, 0}, {0, 128, 0, 0}, {0, 256, 0, 0}};
  int16_t block[16][4];
  ExpandCornerColours(corners, block);
  // H 32, V 64, M 112, E 184.
  const int want[16] = {0, 16, 32, 48, 32, 56, 72, 88, 64, 88, 112, 136, 96, 120, 152, 184};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i][1], want[i]) << i;
  const int16_t w[4] = {0, 64, 128, 256};
  int16_t wb[16];
  ExpandCornerWeights(w, wb);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(wb[i], want[i]) << i;
  // Weights sum in 32 bits; colours wrap in 16.
  const int16_t big[4] = {30000, 30000, 30000, 30000};
  ExpandCornerWeights(big, wb);
  EXPECT_EQ(wb[5], 30000);
}

TEST(TwelveBitKernelsTest, AccumulationSaturates) {
  int16_t acc[16][4] = {};
  acc[0][1] = 32000;
  acc[15][2] = -32000;
  const int16_t corners[4][4] = {{0, 1000, -1000, 5}, {0, 1000, -1000, 5}, {0, 1000, -1000, 5},
                                 {0, 1000, -1000, 5}};
  AddCornerBlend(acc, corners);
  EXPECT_EQ(acc[0][1], 32767);
  EXPECT_EQ(acc[15][2], -32768);
  EXPECT_EQ(acc[7][3], 5);

  int16_t sum[16][4] = {};
  uint8_t px[16][4];
  for (auto& p : px) p[0] = p[1] = p[2] = p[3] = 255;
  const int16_t full[4] = {4096, 4096, 4096, 4096};
  AddWeightedPixels(sum, full, px);
  EXPECT_EQ(sum[9][1], 4080);  // 255 becomes the 12-bit scale
  for (int i = 0; i < 8; ++i) AddWeightedPixels(sum, full, px);
  EXPECT_EQ(sum[9][2], 32767);
}

}  // namespace
