#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ImageFixtures.h"
#include "engine/images/ProjectImageSource.h"

namespace {

// A page that records how it is asked to render and paints each pixel with its page position.
class FakePage : public ProjectPageSource {
 public:
  float Resolution() override { return 150.0f; }
  double PageWidthInches() override { return 8.0; }
  double PageHeightInches() override { return 10.0; }
  bool RenderPage(const PixelBuffer& b, double left, double top, double ppmm) override {
    calls.push_back({left, top, ppmm});
    for (int32_t y = 0; y < b.height; ++y)
      for (int32_t x = 0; x < b.width; ++x)
        b.RowAddress(y)[x] = uint32_t(int32_t(left * ppmm) + x) << 12 | uint32_t(int32_t(top * ppmm) + y);
    return true;
  }
  bool RenderPageFitted(const PixelBuffer&, double ppmm) override {
    fitted = ppmm;
    return true;
  }
  struct Call {
    double left, top, scale;
  };
  std::vector<Call> calls;
  double fitted = 0;
};

TEST(ProjectImageSource, PageOpensAtItsResolutionAndRendersRectangles) {
  FakePage page;
  TProjectImageSource s(&page);
  ASSERT_EQ(s.OpenAsSource(), 0);
  EXPECT_EQ(s.GetWidth(), 1200u);
  EXPECT_EQ(s.GetHeight(), 1500u);
  EXPECT_EQ(s.GetResolution(), 150.0f);

  // Saved at its own size: one band, rendered at 150 / 25.4 pixels per millimetre.
  MemImage d(1200, 1500, 150.0f, false);
  d.anyRect = 1;
  int32_t err = 0;
  ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  ASSERT_EQ(page.calls.size(), 1u);
  EXPECT_NEAR(page.calls[0].scale, 150.0 / 25.4, 1e-9);
  EXPECT_EQ(d.At(1199, 1499), uint32_t(1199) << 12 | 1499u);

  // A buffer twice the rectangle's size renders at twice the scale.
  std::vector<uint32_t> px(200 * 200);
  PixelBuffer b{px.data(), 200, 200, 200};
  ASSERT_TRUE(s.GetRows(IntRect(254, 508, 354, 608), b, err));
  // The first pixel's centre, in millimetres.
  const double half = 0.5 / (2 * 150.0 / 25.4);
  EXPECT_NEAR(page.calls.back().left, 254 * 25.4 / 150 + half, 1e-9);
  EXPECT_NEAR(page.calls.back().top, 508 * 25.4 / 150 + half, 1e-9);
  EXPECT_NEAR(page.calls.back().scale, 2 * 150.0 / 25.4, 1e-9);

  ASSERT_TRUE(s.DrawPage(b, err));
  EXPECT_NEAR(page.fitted, 200.0 / 254.0, 1e-9);  // the height limits
}

// Exported at a resolution chosen in the save dialog (300 dpi for an 8 x 10 inch page of 150 dpi):
// the page fills the chosen 2400 x 3000 pixels, rendered at 300 dpi.
TEST(ProjectImageSource, AChosenResolutionFillsTheChosenSize) {
  FakePage page;
  TProjectImageSource s(&page);
  MemImage d(2400, 3000, 300.0f, false);
  d.anyRect = 1;
  int32_t err = 0;
  ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 2, nullptr, 0)) << err;
  EXPECT_EQ(s.GetWidth(), 2400u);
  EXPECT_EQ(s.GetResolution(), 300.0f);
  ASSERT_FALSE(page.calls.empty());
  double right = 0, bottom = 0;
  for (const FakePage::Call& c : page.calls) {
    EXPECT_NEAR(c.scale, 300.0 / 25.4, 1e-9);
    // From the first pixel's centre to the last pixel's far edge.
    right = std::max(right, c.left - 0.5 / c.scale + 2400 / c.scale);
    bottom = std::max(bottom, c.top - 0.5 / c.scale + 3000 / c.scale);
  }
  EXPECT_NEAR(right, 8 * 25.4, 1e-6);  // the whole page, in millimetres
  EXPECT_NEAR(bottom, 10 * 25.4, 1e-6);
}

TEST(ProjectImageSource, WithoutAViewNothingOpensOrRenders) {
  TProjectImageSource s(nullptr);
  EXPECT_EQ(s.OpenAsSource(), kErrFileNotFound);
  std::vector<uint32_t> px(4);
  PixelBuffer b{px.data(), 2, 2, 2};
  int32_t err = 0;
  EXPECT_FALSE(s.GetRows(IntRect(0, 0, 2, 2), b, err));
  EXPECT_EQ(err, kErrRead);
  EXPECT_FALSE(s.DrawPage(b, err));
  EXPECT_EQ(err, kErrFileNotFound);
}

}  // namespace
