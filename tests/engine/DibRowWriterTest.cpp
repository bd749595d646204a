// Renderer runs written into a 24-bit bottom-up bitmap through the shared clamp table.
#include <gtest/gtest.h>

#include <vector>

#include "engine/images/DibRowWriter.h"
#include "engine/render/DitherTables.h"

namespace {

class DibRowWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DitherTables::ResetForTests();
    MakeDitherTables();  // start-up hands the clamp table over
  }
  void TearDown() override { DitherTables::ResetForTests(); }
};

TEST_F(DibRowWriterTest, RunsLandBottomUpAsBlueGreenRed) {
  // 3 x 4 pixels, rows of 9 bytes padded by 3.
  const int16_t w = 3, pad = 3, h = 4;
  std::vector<uint8_t> bmp(size_t(w * 3 + pad) * h, 0xAA);
  TDibRowWriter writer(static_cast<ProjectModel*>(nullptr), bmp.data(), w, pad, h);
  const int16_t run[2][4] = {{0, 4095, 2048, -7}, {0, 32767, 0, 16}};
  writer.WriteRun(&run[0][0], 1, 0, 2);  // top row: the last row in memory
  const size_t last = size_t(w * 3 + pad) * (h - 1);
  EXPECT_EQ(bmp[last + 2], 0xAA);  // pixel 0 untouched
  EXPECT_EQ(bmp[last + 3], 0);     // blue of -7
  EXPECT_EQ(bmp[last + 4], 128);   // green of 2048
  EXPECT_EQ(bmp[last + 5], 255);   // red of 4095
  EXPECT_EQ(bmp[last + 6], ClampTo8(16));
  EXPECT_EQ(bmp[last + 7], 0);
  EXPECT_EQ(bmp[last + 8], 255);
  EXPECT_EQ(bmp[last + 9], 0xAA);  // padding untouched

  writer.WriteRun(&run[0][0], 0, 3, 1);  // bottom row: the first in memory
  EXPECT_EQ(bmp[0], 0);
  EXPECT_EQ(bmp[2], 255);
  EXPECT_EQ(bmp[3], 0xAA);
}

}  // namespace
