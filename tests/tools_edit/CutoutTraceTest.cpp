#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "CutoutHostFake.h"
#include "PhotoScene.h"

namespace {

constexpr double kPi = 3.14159265358979;

// A disc on a textured, noisy ground, cut out with eight clicks near its edge using the
// edge-following variant: the outline lies within a few pixels of the true edge everywhere and
// the covered area differs from the disc's by a few percent.
TEST(CutoutTrace, EdgeFollowingCutoutOfADiscOnANoisyPhoto) {
  for (double zoom : {1.0, 2.0}) {
    const double cx = 200, cy = 190, r = 90;  // view pixels
    FakeCutoutHost host(420, 400, zoom);
    host.Fill([&](int32_t x, int32_t y) { return scene::DiscPhoto(x, y, cx, cy, r); });
    CutoutEditor editor(&host);
    host.editor = &editor;
    editor.SetMode(kCutoutTrace);
    // Clicks a little off the edge, as a hand would put them (page units = view / zoom).
    const double offsets[8] = {1.5, -2, 2, 0, -1.5, 2.5, -2.5, 1};
    auto click = [&](int i) {
      const double a = 2 * kPi * i / 8 + 0.2;
      return RealPoint((cx + (r + offsets[i % 8]) * std::cos(a)) / zoom, (cy + (r + offsets[i % 8]) * std::sin(a)) / zoom);
    };
    editor.BeginAnchorPath(click(0));
    for (int i = 1; i < 8; ++i) {
      editor.UpdateRubberBand(click(i), true, false);
      EXPECT_GT(editor.PointCount(), 2) << "traced piece " << i;
      ASSERT_EQ(editor.ClickAnchor(click(i), true, false), 1);
    }
    EXPECT_EQ(editor.ClickAnchor(editor.StartPoint(), true, false), 0);
    ASSERT_TRUE(editor.HasOutline()) << zoom;
    ASSERT_TRUE(host.object->HasCutout());

    // Largest distance of the outline from the true edge, in view pixels.
    const auto polys = scene::Flatten(*editor.Outline());
    double worst = 0;
    for (const auto& poly : polys)
      for (const RealPoint& p : poly) worst = std::max(worst, std::fabs(std::hypot(p.x * zoom - cx, p.y * zoom - cy) - r));
    EXPECT_LT(worst, 3.0) << zoom;
    std::printf("zoom %.0f: largest distance %.2f px\n", zoom, worst);
    // The covered area against the disc's, per view pixel.
    long covered = 0, disc = 0, differ = 0;
    for (int32_t y = 0; y < 400; ++y)
      for (int32_t x = 0; x < 420; ++x) {
        const bool in = scene::Inside(polys, (x + 0.5) / zoom, (y + 0.5) / zoom);
        const bool truth = std::hypot(x + 0.5 - cx, y + 0.5 - cy) < r;
        covered += in;
        disc += truth;
        differ += in != truth;
      }
    EXPECT_LT(std::fabs(double(covered - disc)) / disc, 0.025) << zoom;
    EXPECT_LT(double(differ) / disc, 0.04) << zoom;
    std::printf("zoom %.0f: area %+.2f %%, pixels differing %.2f %%\n", zoom, 100.0 * (covered - disc) / disc, 100.0 * differ / disc);
    RecordProperty("largest_distance_px_zoom" + std::to_string(int(zoom)), std::to_string(worst));
  }
}

// The straight variant on the same photo cuts corners: the traced outline is the better one.
TEST(CutoutTrace, StraightPiecesStayOnTheChords) {
  const double cx = 200, cy = 190, r = 90;
  FakeCutoutHost host(420, 400, 1.0);
  host.Fill([&](int32_t x, int32_t y) { return scene::DiscPhoto(x, y, cx, cy, r); });
  CutoutEditor editor(&host);
  editor.SetMode(kCutoutTrace);
  editor.BeginAnchorPath(RealPoint(cx + r, cy));
  for (int i = 1; i < 8; ++i)
    editor.ClickAnchor(RealPoint(cx + r * std::cos(2 * kPi * i / 8), cy + r * std::sin(2 * kPi * i / 8)), false, false);
  editor.ClickAnchor(RealPoint(cx + r, cy), false, false);
  ASSERT_TRUE(editor.HasOutline());
  EXPECT_EQ(editor.Outline()->Count(), 8);
  double worst = 0;
  for (const auto& poly : scene::Flatten(*editor.Outline()))
    for (const RealPoint& p : poly) worst = std::max(worst, std::fabs(std::hypot(p.x - cx, p.y - cy) - r));
  EXPECT_GT(worst, 5.0);
}

}  // namespace

namespace {

// The host's raster as the photo under the band (page = view / zoom = image pixels / zoom).
class RasterBandImage : public BandImageSource {
 public:
  RasterBandImage(FakeCutoutHost* host, double zoom) : host_(host), zoom_(zoom) {}
  RealPoint DocToImage(const RealPoint& p) const override { return p.Scaled(zoom_); }
  bool ReadBlock(const int32_t c[8], uint8_t out[64]) override {
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const double u = i / 4.0, v = j / 4.0;
        const double x = ((1 - u) * (1 - v) * c[0] + u * (1 - v) * c[2] + (1 - u) * v * c[4] + u * v * c[6]) / 4096.0;
        const double y = ((1 - u) * (1 - v) * c[1] + u * (1 - v) * c[3] + (1 - u) * v * c[5] + u * v * c[7]) / 4096.0;
        const uint32_t p = host_->PixelAt(int32_t(std::floor(x)), int32_t(std::floor(y)));
        uint8_t* o = out + (j * 4 + i) * 4;
        o[0] = 0;
        o[1] = uint8_t(p >> 16);
        o[2] = uint8_t(p >> 8);
        o[3] = uint8_t(p);
      }
    return true;
  }

 private:
  FakeCutoutHost* host_;
  double zoom_;
};

// A highlighter ring of twelve clicks painted over the disc's edge, closed on its first point:
// the outline follows the edge inside the band and the edit tool is chosen.
TEST(CutoutTrace, HighlighterRingSnapsToTheDiscEdge) {
  const double cx = 200, cy = 190, r = 90, zoom = 2.0;
  FakeCutoutHost host(420, 400, zoom);
  host.Fill([&](int32_t x, int32_t y) { return scene::DiscPhoto(x, y, cx, cy, r); });
  RasterBandImage image(&host, zoom);
  host.bandImage = &image;
  CutoutEditor editor(&host);
  host.editor = &editor;
  editor.SetMode(kCutoutHighlight);
  const float halfWidth = float(6 / zoom);  // a 12-pixel band
  auto click = [&](int i) {
    const double a = 2 * kPi * i / 12, off = (i % 3) - 1.0;  // the band drawn a little off the edge
    return RealPoint((cx + (r + off) * std::cos(a)) / zoom, (cy + (r + off) * std::sin(a)) / zoom);
  };
  editor.BeginStroke(click(0), halfWidth);
  for (int i = 1; i < 12; ++i) ASSERT_EQ(editor.AddStrokePoint(click(i), halfWidth), 1);
  ASSERT_EQ(editor.AddStrokePoint(click(0), halfWidth), 0);
  ASSERT_TRUE(editor.HasOutline());
  EXPECT_EQ(editor.StrokeCount(), 0);
  EXPECT_EQ(host.tools.back(), 11);
  double worst = 0;
  for (const auto& poly : scene::Flatten(*editor.Outline()))
    for (const RealPoint& p : poly) worst = std::max(worst, std::fabs(std::hypot(p.x * zoom - cx, p.y * zoom - cy) - r));
  std::printf("highlighter: largest distance %.2f px\n", worst);
  EXPECT_LT(worst, 3.0);
}

}  // namespace
