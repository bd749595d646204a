// The image content drawn over small grids: a real FlashPix picture through transforms, warp
// displacements, opacity and masks, to the pixels the blend rules give.
#include "engine/PictureRenderFixture.h"
#include "engine/render/ImageCalque.h"

namespace {

class ImageRenderTest : public PictureRenderTest {
 protected:
  // An image content over the test picture with a full warp map and the identity transform.
  std::unique_ptr<TImageCalque> Image(TDisplacementStage* warp = nullptr) {
    auto c = std::make_unique<TImageCalque>();
    c->SetPicture(OpenPicture());
    c->SetSource(warp ? warp : Warp(0, 0, 4096));
    c->SetTransform(PerspectiveMatrix());
    return c;
  }
};

// Uniform cells show the picture pixel by pixel: the grid point's pixel at their corner (picture
// position = current (grid point plus displacement x displacement step), or, affine, originPic +
// steps + dispMatrix terms) and the pixels between their four grid points' positions across them.
TEST_F(ImageRenderTest, UniformCellsShowThePictureAcrossTheirGridPoints) {
  struct Case {
    const char* name;
    PerspectiveMatrix current;
    int16_t dx, dy;
    int32_t dispMatrix[4];
    std::function<Rgb(int, int)> pixel;  // colour of output pixel (x, y)
  } cases[] = {
      {"identity", PerspectiveMatrix(), 0, 0, {0, 0, 0, 0}, [](int x, int y) { return PicturePixel(x, y); }},
      {"scaled and moved", PerspectiveMatrix(2, 0, 0, 2, 1, 0, 0, 0), 0, 0, {0, 0, 0, 0},
       [](int x, int y) { return PicturePixel(2 * x + 1, 2 * y); }},
      // dx moves one picture pixel per unit along x, dy one along y.
      {"displaced", PerspectiveMatrix(), 2, 1, {4096, 0, 0, 4096},
       [](int x, int y) { return PicturePixel(x + 2, y + 1); }},
      // Projective: x / (1 + x / 16): grid point 4 -> 3.2, truncated to pixel 3.
      {"projective", PerspectiveMatrix(1, 0, 0, 1, 0, 0, 1.0f / 16, 0), 0, 0, {0, 0, 0, 0},
       [](int x, int y) { return CellSample(ProjectivePoint, x, y); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = Image(Warp(c.dx, c.dy, 4096));
    img->SetTransform(c.current);
    for (int k = 0; k < 4; ++k) img->dispMatrix[k] = c.dispMatrix[k];
    ExpectPixels(Render(*img, 3), c.pixel);
  }
  // The projective grid points as worked by hand.
  EXPECT_EQ(CellSample(ProjectivePoint, 4, 0), PicturePixel(3, 0));
  EXPECT_EQ(CellSample(ProjectivePoint, 4, 4), PicturePixel(3, 3));
  EXPECT_EQ(CellSample(ProjectivePoint, 0, 4), PicturePixel(0, 4));
}

// At half opacity the background keeps half ((2048 x lane) >> 16) << 4 and the picture sample
// adds (2048 x channel) >> 8 per lane (all eight bits of the channel kept).
TEST_F(ImageRenderTest, HalfOpacityBlendsOverTheBackground) {
  auto img = Image();
  img->opacity = 2048;
  const auto half = [](int bg, int c) { return ((((2048 * (bg << 4)) >> 16) << 4) + ((2048 * c) >> 8)) >> 4; };
  ExpectPixels(Render(*img, 3), [&](int x, int y) {
    const Rgb p = PicturePixel(x, y);
    return Rgb{half(kBg.r, p.r), half(kBg.g, p.g), half(kBg.b, p.b)};
  });
  EXPECT_EQ(half(kBg.r, 64), 112);  // worked by hand: 1280 + 512 = 1792 -> 112
  EXPECT_EQ(half(kBg.r, 16), 88);   // 1280 + 128 = 1408 -> 88
}

// Exact cells read 16 picture pixels each (full resolution): a mask with its exact flag makes
// every cell exact; a mask edge inside cells samples them exactly; an inverted mask draws the
// outside, its far cells uniform again and showing the same pixels.
TEST_F(ImageRenderTest, ExactCellsAndMasks) {
  const auto pic = [](int x, int y) { return PicturePixel(x, y); };
  {
    SCOPED_TRACE("exact flag");
    auto img = Image();
    TPyramidFilter* m = SquareMask(64);
    m->exact = 1;
    img->SetMask(m);
    ExpectPixels(Render(*img, 3), pic);
  }
  {
    SCOPED_TRACE("mask edge at 6");
    auto img = Image();
    img->SetMask(SquareMask(8, 2));
    ExpectPixels(Render(*img, 3), [&](int x, int y) { return x < 6 && y < 6 ? pic(x, y) : kBg; });
  }
  {
    SCOPED_TRACE("inverted mask");
    auto img = Image();
    img->SetMask(SquareMask(8, 2));
    ASSERT_TRUE(img->SetMaskMode(2));
    ExpectPixels(Render(*img, 4), [&](int x, int y) { return x < 6 && y < 6 ? kBg : pic(x, y); });
  }
}

TEST_F(ImageRenderTest, NothingIsDrawnWithoutPictureOrCoverage) {
  auto none = std::make_unique<TImageCalque>();
  none->SetSource(Warp(0, 0, 4096));
  none->SetTransform(PerspectiveMatrix());
  ExpectPixels(Render(*none, 3), [](int, int) { return kBg; });
  auto empty = Image(Warp(0, 0, 0));
  ExpectPixels(Render(*empty, 3), [](int, int) { return kBg; });
  // A mask that misses the page draws nothing; with the biased mask everything at half.
  auto far = Image();
  far->SetMask(new TPyramidFilter(
      [] {
        auto* g = new TCellGrid(1, 1);
        g->MarkFull(0, 0);
        return g;
      }(),
      PerspectiveMatrix(0.125f, 0, 0, 0.125f, -12.5f, -12.5f, 0, 0)));
  ExpectPixels(Render(*far, 3), [](int, int) { return kBg; });
}

}  // namespace

namespace {

// A picture with an alpha channel (opaque left of x = 8, transparent from it): coverage is scaled
// by alpha / 255 read half a pixel up and left of the sample (a nearest read then takes the pixel
// up and left), so column 8 still takes column 7's alpha, and row and column 0 read outside the
// picture (alpha 0). Every cell is exact where coverage changes. FlashPix colours are kept
// premultiplied: column 8 (alpha 0) shows black at that borrowed coverage.
TEST_F(ImageRenderTest, AlphaChannelLimitsCoverage) {
  auto* v = new FPXImageView(Ref("a.fpx"), kSide, kSide, 11.811024f, 1, 0xFFFFFF00u, 0, 0, 0);
  ASSERT_EQ(v->errorNumber, 0u);
  std::vector<uint8_t> px(size_t(kSide * kSide) * 4);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = px.data() + size_t(y * kSide + x) * 4;
      const Rgb c = PicturePixel(x, y);
      p[0] = x < 8 ? 255 : 0, p[1] = uint8_t(c.r), p[2] = uint8_t(c.g), p[3] = uint8_t(c.b);
    }
  ASSERT_EQ(v->Image()->WriteRectangle(0, 0, kSide - 1, kSide - 1, px.data(), -1, 0), 0);
  v->Close();
  delete v;
  auto img = std::make_unique<TImageCalque>();
  TImagePicture* p = service->OpenImage(Ref("a.fpx"), nullptr, nullptr, nullptr, false, false);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->UsesAlpha());
  img->SetPicture(p);
  img->SetSource(Warp(0, 0, 4096));
  img->SetTransform(PerspectiveMatrix());
  ExpectPixels(Render(*img, 4), [](int x, int y) {
    if (x < 1 || x > 8 || y < 1) return kBg;
    return x == 8 ? Rgb{0, 0, 0} : PicturePixel(x, y);
  });
}

}  // namespace
