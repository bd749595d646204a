// The masked picture record over one output cell: a cell without a pixel array gets one of zero
// pixels before the blend, and a picture that cannot be read leaves the cell as it was.
#include "PictureRenderFixture.h"
#include "engine/render/PictureNodes.h"

namespace {

class PictureRenderNodeTest : public PictureRenderTest {
 protected:
  // A record at picture pixel (2, 3) over a 4 x 4 pixel block, with the given per-pixel weights
  // (none: the uniform step only).
  static void Apply(CellAccumulator& cell, TImagePicture* picture, const int16_t weights[16], bool& answer) {
    static PictureCellSource source;
    source.picture = picture;
    PictureRenderNode node(1, 1, &source, 2 << 12, 3 << 12, 2048);
    if (weights) {
      node.perPixel = ArenaCopy16(weights);
      ASSERT_NE(node.perPixel, nullptr);
    }
    const int32_t r[2] = {6 << 12, 3 << 12}, b[2] = {2 << 12, 7 << 12}, br[2] = {6 << 12, 7 << 12};
    ASSERT_TRUE(node.SetCorners(r, b, br));
    answer = node.Composite(cell);
  }
  static constexpr int16_t kWeights[16] = {4096, 2048, 0, 1000, 4096, 2048, 0, 1000,
                                           4096, 2048, 0, 1000, 4096, 2048, 0, 1000};
};

TEST_F(PictureRenderNodeTest, CellWithoutPixelsGetsZeroPixelsBeforeTheBlend) {
  std::unique_ptr<TImagePicture, void (*)(TImagePicture*)> picture(OpenPicture(), [](TImagePicture* p) { ClosePicture(p); });
  ASSERT_NE(picture, nullptr);
  picture->SetLevel(0);
  uint8_t samples[64] = {};
  const int32_t at[8] = {2 << 12, 3 << 12, 6 << 12, 3 << 12, 2 << 12, 7 << 12, 6 << 12, 7 << 12};
  ASSERT_TRUE(picture->ReadPixels16(at, samples));
  OutputCells cells(1, 1, Pixel4());
  ASSERT_TRUE(cells.Ok());
  CellAccumulator& cell = cells.At(0);
  ASSERT_FALSE(cell.HasPixels());
  bool answer = true;
  Apply(cell, picture.get(), kWeights, answer);
  EXPECT_FALSE(answer);
  ASSERT_TRUE(cell.HasPixels());
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 4; ++k) {
      const int s = samples[4 * i + k];
      // From a zero pixel: floor(w s / 4096) whole channel units (4096 gives 16 s, 0 gives 0).
      EXPECT_EQ(cell.pixels[i].lane[k], 16 * (kWeights[i] * s / 4096)) << i << " " << k;
    }
  EXPECT_EQ(cell.pixels[1].lane[1], 16 * (2048 * samples[5] / 4096));
  EXPECT_EQ(cell.pixels[0].lane[3], 16 * samples[3]);
  EXPECT_EQ(cell.pixels[2].lane[2], 0);
}

TEST_F(PictureRenderNodeTest, PictureThatCannotBeReadLeavesTheCellAsItWas) {
  TImagePicture unreadable(nullptr, nullptr, FicNom(), true);
  Pixel4 under;
  under.lane[1] = 200 * 16, under.lane[2] = 100 * 16, under.lane[3] = 50 * 16;
  // A refined cell keeps its pixels; a cell without pixels keeps the value its chain has after
  // the record's uniform step, as if the record had no per-pixel weights.
  for (bool refined : {true, false}) {
    OutputCells cells(1, 2, Pixel4());
    ASSERT_TRUE(cells.Ok());
    CellAccumulator& cell = cells.At(0);
    CellAccumulator& twin = cells.At(1);
    for (CellAccumulator* c : {&cell, &twin}) {
      if (refined) {
        Pixel4* px = c->Pixels();
        ASSERT_NE(px, nullptr);
        for (int i = 0; i < 16; ++i) px[i] = under;
      } else {
        c->BlendColor(0, under);
      }
    }
    bool answer = true;
    Apply(cell, &unreadable, kWeights, answer);
    EXPECT_FALSE(answer);
    EXPECT_EQ(cell.HasPixels(), refined);
    Apply(twin, &unreadable, nullptr, answer);
    Pixel4 out[16], expect[16];
    cell.Resolve(out);
    twin.Resolve(expect);
    for (int i = 0; i < 16; ++i)
      for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(out[i].lane[k], expect[i].lane[k]) << refined << " " << i << " " << k;
        if (refined) { EXPECT_EQ(out[i].lane[k], under.lane[k]) << i << " " << k; }
      }
  }
}

}  // namespace
