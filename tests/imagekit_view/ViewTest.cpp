/*
 * Checks an image view laid over an in-memory image: its size in millimetres, effect settings with
 * their revision count, the transform from output space to image space, cropping to a region, and
 * sampling in blocks of 4 x 4. The tests change a view and then read back both its own fields and
 * the crop fields of the image, since a region set on the view is stored in the image as pixels.
 * Views on one image are linked: a later view copies the settings of the first, and a region reset
 * takes the first view's transform.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "imagekit_core/MemoryImage.h"
#include "imagekit/core/ColorTwist.h"
#include "imagekit/view/PImageView.h"

namespace {

class ImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolkitInit();
    // A tile of 16 x 16 pixels at four bytes each fills 1024 bytes.
    gToolkitContext->SetTileMemory(1024);  // 16-pixel tiles
    // The sampling mode is a global, so it is set before each test; the exact pixel comparisons
    // below rely on nearest sampling.
    ToolkitInterpolate = 0;
  }
  void TearDown() override { ToolkitTerminate(); }
};

// Maps an output point to image space, both in millimetres, the direction in which a view's
// transform is stored.
PerspectivePoint Apply(const PerspectiveMatrix& m, float x, float y) {
  PerspectivePoint r;
  PerspectiveMatrix::TransformPoint(r, m, {x, y});
  return r;
}

TEST_F(ImageViewTest, NewViewTakesTheImageSizeInMillimetres) {
  // No resolution is given here, and the expected 254 mm for 3000 pixels amounts to 300 pixels per
  // inch: 3000 / 300 * 25.4.
  MemImage img(3000, 2000);
  PImageView view(&img);
  EXPECT_EQ(PImageView::FirstViewOf(&img), &view);
  EXPECT_NEAR(view.imageWidth, 254.0f, 1e-3);
  EXPECT_NEAR(view.imageHeight, 169.333f, 1e-3);
  EXPECT_EQ(view.regionX0, 0.0f);
  EXPECT_NEAR(view.regionX1, 254.0f, 1e-3);
  EXPECT_NEAR(view.regionY1, 169.333f, 1e-3);
  float w, h;
  view.GetResultSize(w, h);
  EXPECT_NEAR(w, 254.0f, 1e-3);
  EXPECT_NEAR(h, 169.333f, 1e-3);
  EXPECT_EQ(view.borrowed, 1);
}

TEST_F(ImageViewTest, EffectsActivityAndRevision) {
  MemImage img(64, 64);
  PImageView view(&img);
  // A difference of 0.000005 from the neutral value counts as no effect, while 0.00002 further
  // down counts as one. The revision rises by one per setter call either way, which is why four
  // calls give 4.
  view.SetContrast(1.000005f);
  EXPECT_FALSE(view.ContrastActive());
  EXPECT_EQ(view.GetRevision(), 1);
  view.SetContrast(1.2f);
  EXPECT_TRUE(view.ContrastActive());
  view.SetFilteringValue(-0.00002f);
  EXPECT_TRUE(view.FilteringActive());
  view.SetFilteringValue(0.000005f);
  EXPECT_FALSE(view.FilteringActive());
  EXPECT_EQ(view.GetRevision(), 4);

  PColorTwist twist;
  twist.m[0][0] = 0.5f;
  view.SetColorTwist(&twist);
  EXPECT_TRUE(view.ColorTwistActive());
  EXPECT_EQ(view.GetRevision(), 5);
  PColorTwist out;
  view.GetColorTwist(out);
  EXPECT_EQ(out.m[0][0], 0.5f);
  view.SetColorTwist(nullptr);  // nothing changes
  EXPECT_TRUE(view.ColorTwistActive());
  EXPECT_EQ(view.GetRevision(), 5);
  // An identity twist is the way to remove the effect: the view drops its twist object, and this
  // counts as a change. A null pointer, as above, leaves both the twist and the revision alone.
  PColorTwist identity;
  view.SetColorTwist(&identity);
  EXPECT_FALSE(view.ColorTwistActive());
  EXPECT_EQ(view.colorTwist, nullptr);
  EXPECT_EQ(view.GetRevision(), 6);
  view.GetColorTwist(out);
  EXPECT_TRUE(out.IsIdentity());
}

TEST_F(ImageViewTest, SecondViewCopiesTheFirstAndDetaches) {
  MemImage img(64, 64);
  auto first = std::make_unique<PImageView>(&img);
  PColorTwist twist;
  twist.m[1][1] = 2.0f;
  first->SetColorTwist(&twist);
  first->SetFilteringValue(12.5f);
  first->ApplyAffine(1, 2, 2, 0, 0, 2);
  PImageView second(&img);
  EXPECT_EQ(PImageView::FirstViewOf(&img), first.get());
  EXPECT_TRUE(second.ColorTwistActive());
  // The twist is copied into an object of its own, so the second view does not depend on the
  // lifetime of the first.
  EXPECT_NE(second.colorTwist, first->colorTwist);
  EXPECT_EQ(second.colorTwist->m[1][1], 2.0f);
  EXPECT_EQ(second.filteringValue, 12.5f);
  EXPECT_TRUE(second.FilteringActive());
  EXPECT_EQ(second.GetRevision(), first->GetRevision());
  EXPECT_EQ(second.transform.a, first->transform.a);
  EXPECT_EQ(second.resultWidth, first->resultWidth);
  // Destroying the first view does not promote the second, which is still alive: the image is left
  // with no first view.
  first.reset();
  EXPECT_EQ(PImageView::FirstViewOf(&img), nullptr);

  img.errorState = 3;  // an image in error is not taken
  PImageView refused(&img);
  EXPECT_EQ(refused.Image(), nullptr);
  EXPECT_EQ(PImageView::FirstViewOf(&img), nullptr);
}

TEST_F(ImageViewTest, TransformsMoveTheResultSize) {
  MemImage img(100, 50, 10.0f);  // 10 x 5 mm
  PImageView view(&img);
  // Output to image at half scale: the output is twice the image.
  view.ApplyAffine(0, 0, 0.5f, 0, 0, 0.5f);
  float w, h;
  view.GetResultSize(w, h);
  EXPECT_NEAR(w, 20.0f, 1e-4);
  EXPECT_NEAR(h, 10.0f, 1e-4);
  view.Translate(3, 4);  // the image moves by (3, 4) in output space
  // Corner 0 is the top left and corner 3 the bottom right. The 20 x 10 output moved by (3, 4)
  // therefore ends at (23, 14), and the result size, measured from the output origin, grows to 23.
  PerspectivePoint c[4];
  view.GetImageCorners(c);
  EXPECT_NEAR(c[0].x, 3.0f, 1e-4);
  EXPECT_NEAR(c[0].y, 4.0f, 1e-4);
  EXPECT_NEAR(c[3].x, 23.0f, 1e-4);
  EXPECT_NEAR(c[3].y, 14.0f, 1e-4);
  view.GetResultSize(w, h);
  EXPECT_NEAR(w, 23.0f, 1e-4);
  float x0, y0, x1, y1;
  view.GetOutputBox(x0, y0, x1, y1);
  EXPECT_NEAR(x0, 3.0f, 1e-4);
  EXPECT_NEAR(y1, 14.0f, 1e-4);
  // Set replaces the transform but leaves the result size alone.
  view.SetTransform(PerspectiveMatrix());
  view.GetResultSize(w, h);
  EXPECT_NEAR(w, 23.0f, 1e-4);
  PerspectiveMatrix m;
  view.GetTransform(&m);
  EXPECT_EQ(m.a, 1.0f);
  // A null destination must be accepted; the test only needs the call to return.
  view.GetTransform(nullptr);
}

TEST_F(ImageViewTest, RegionOfInterestCropsAndRebases) {
  MemImage img(1000, 800, 10.0f);  // 100 x 80 mm
  PImageView view(&img);
  // The right edge 5 lies left of the left edge 10, so the region is refused before the image's
  // crop is touched.
  EXPECT_EQ(view.SetRegionOfInterest(10, 10, 5, 20), -2);
  EXPECT_EQ(img.cropX1, 1000);
  ASSERT_EQ(view.SetRegionOfInterest(10, 20, 50, 60), 0);
  EXPECT_EQ(img.cropX0, 100);
  EXPECT_EQ(img.cropY0, 200);
  EXPECT_EQ(img.cropX1, 500);
  EXPECT_EQ(img.cropY1, 600);
  EXPECT_NEAR(view.regionX0, 10.0f, 1e-4);
  EXPECT_NEAR(view.regionY1, 60.0f, 1e-4);
  // The transform is rebased on the crop: the region's top left corner in output space now maps to
  // image point (0, 0). The region stays where it was in the output, so the result still reaches
  // to 50 x 60 although the cropped image is only 40 mm wide.
  const PerspectivePoint p = Apply(view.transform, 10, 20);
  EXPECT_NEAR(p.x, 0.0f, 1e-4);
  EXPECT_NEAR(p.y, 0.0f, 1e-4);
  EXPECT_NEAR(view.imageWidth, 40.0f, 1e-4);
  float w, h;
  view.GetResultSize(w, h);
  EXPECT_NEAR(w, 50.0f, 1e-4);
  EXPECT_NEAR(h, 60.0f, 1e-4);

  // Reset: the whole image again, still in place in output space.
  ASSERT_EQ(view.ResetRegion(), 0);
  EXPECT_EQ(img.cropX0, 0);
  EXPECT_EQ(img.cropX1, 1000);
  const PerspectivePoint q = Apply(view.transform, 10, 20);
  EXPECT_NEAR(q.x, 10.0f, 1e-4);
  EXPECT_NEAR(q.y, 20.0f, 1e-4);
  EXPECT_NEAR(view.imageWidth, 100.0f, 1e-4);

  // Larger than the image: clipped to the image's output corners.
  ASSERT_EQ(view.SetRegionOfInterest(-50, -50, 500, 70), 0);
  EXPECT_EQ(img.cropX0, 0);
  EXPECT_EQ(img.cropY0, 0);
  EXPECT_EQ(img.cropX1, 1000);
  EXPECT_EQ(img.cropY1, 700);
}

TEST_F(ImageViewTest, RegionOfInterestUnderAScaledTransform) {
  MemImage img(1000, 800, 10.0f);  // 100 x 80 mm
  PImageView view(&img);
  view.ApplyAffine(0, 0, 0.5f, 0, 0, 0.5f);  // output is twice the image: 200 x 160
  // The region is given in output space. Its x range 20 to 100 is halved to 10 to 50 mm in the
  // image, which at ten pixels per millimetre gives crop columns 100 to 500.
  ASSERT_EQ(view.SetRegionOfInterest(20, 40, 100, 120), 0);
  EXPECT_EQ(img.cropX0, 100);
  EXPECT_EQ(img.cropY0, 200);
  EXPECT_EQ(img.cropX1, 500);
  EXPECT_EQ(img.cropY1, 600);
  PerspectivePoint p = Apply(view.transform, 20, 40);
  EXPECT_NEAR(p.x, 0.0f, 1e-4);
  EXPECT_NEAR(p.y, 0.0f, 1e-4);
  // The far corner lies 80 output units from the near one on both axes, hence 40 mm in the cropped
  // image.
  p = Apply(view.transform, 100, 120);
  EXPECT_NEAR(p.x, 40.0f, 1e-4);
  EXPECT_NEAR(p.y, 40.0f, 1e-4);
  float w, h;
  view.GetResultSize(w, h);
  EXPECT_NEAR(w, 100.0f, 1e-3);
  EXPECT_NEAR(h, 120.0f, 1e-3);
  ASSERT_EQ(view.ResetRegion(), 0);
  p = Apply(view.transform, 20, 40);
  EXPECT_NEAR(p.x, 10.0f, 1e-4);
  EXPECT_NEAR(p.y, 20.0f, 1e-4);
  view.GetResultSize(w, h);
  EXPECT_NEAR(w, 200.0f, 1e-3);
}

TEST_F(ImageViewTest, ResetRegionTakesTheFirstViewsTransform) {
  MemImage img(100, 100, 1.0f);
  PImageView first(&img);
  first.ApplyAffine(5, 6, 1, 0, 0, 1);
  PImageView second(&img);
  // This differs from the first view's transform in scale and offset, so equality after the reset
  // can only come from taking over the first view's values.
  second.SetTransform(PerspectiveMatrix(2, 0, 0, 2, 0, 0, 0, 0));
  ASSERT_EQ(second.ResetRegion(), 0);
  EXPECT_EQ(second.transform.a, first.transform.a);
  EXPECT_EQ(second.transform.x0, first.transform.x0);
  EXPECT_EQ(second.transform.y0, first.transform.y0);
}

TEST_F(ImageViewTest, SixteenSamplesKeepTheBackgroundOutsideTheResult) {
  MemImage img(16, 16, 1.0f);  // one pixel per millimetre
  auto src = PatternImage(16, 16);
  ASSERT_EQ(img.WriteRectangle(0, 0, 15, 15, src.data(), -1, 0), 0);
  PImageView view(&img);
  view.UpdateFixedScale();
  EXPECT_EQ(view.fixedScale, 4096.0f);
  EXPECT_EQ(view.UpdateRotatedFlag(), 0);
  for (int i = 0; i < 16; ++i) {  // one pixel steps, nearest sampling at level 0
    // With a shift of 14, one pixel is 16384 units, and 8192 puts the sample in the pixel's
    // centre. Sample 2 has x offset 2 * 16384 + 8192 = 40960, and 40960 >> 14 is column 2. Samples
    // run row by row, four to a row.
    img.offsetX[i] = (i % 4) * 16384 + 8192;
    img.offsetY[i] = (i / 4) * 16384 + 8192;
  }
  img.offsetShift = 14;
  uint8_t block[64];
  // The fill makes pixels that the call leaves unwritten recognisable afterwards.
  std::memset(block, 0xAB, sizeof block);
  ASSERT_TRUE(view.Read16Samples(4, 8, 8, 12, block));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PixelAt(block, i), PatternPixel(4 + i % 4, 8 + i / 4));
  // Straddling the right edge of the 16 mm result: columns beyond keep the caller's pixels.
  std::memset(block, 0xAB, sizeof block);
  view.Read16Samples(13, 0, 17, 4, block);
  for (int i = 0; i < 16; ++i) {
    if (i % 4 < 3)
      EXPECT_EQ(PixelAt(block, i), PatternPixel(13 + i % 4, i / 4)) << i;
    else
      EXPECT_EQ(PixelAt(block, i), 0xABABABABu) << i;
  }
}

TEST_F(ImageViewTest, ViewWithoutImageKeepsItsDefaults) {
  PImageView view;
  EXPECT_EQ(view.Image(), nullptr);
  EXPECT_EQ(view.borrowed, 0);
  // Without an image, region calls report success and do nothing, while a sample read returns 0
  // for nothing read.
  EXPECT_EQ(view.SetRegionOfInterest(0, 0, 1, 1), 0);
  EXPECT_EQ(view.ResetRegion(), 0);
  uint8_t block[64] = {};
  EXPECT_EQ(view.Read16Samples(0, 0, 1, 1, block), 0);
  float c;
  view.GetContrast(c);
  EXPECT_EQ(c, 1.0f);
}

}  // namespace
