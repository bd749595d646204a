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

// Uniform cells take the picture at their grid point: picture position = current (grid point
// plus displacement x displacement step), or, affine, originPic + steps + dispMatrix terms.
TEST_F(ImageRenderTest, UniformCellsShowThePictureAtTheirGridPoint) {
  struct Case {
    const char* name;
    PerspectiveMatrix current;
    int16_t dx, dy;
    int32_t dispMatrix[4];
    std::function<Rgb(int, int)> cell;  // colour of cell (i, j)
  } cases[] = {
      {"identity", PerspectiveMatrix(), 0, 0, {0, 0, 0, 0},
       [](int i, int j) { return PicturePixel(4 * i, 4 * j); }},
      {"scaled and moved", PerspectiveMatrix(2, 0, 0, 2, 1, 3, 0, 0), 0, 0, {0, 0, 0, 0},
       [](int i, int j) { return PicturePixel(8 * i + 1, 8 * j + 3); }},
      // dx moves one picture pixel per unit along x, dy one along y.
      {"displaced", PerspectiveMatrix(), 2, 1, {4096, 0, 0, 4096},
       [](int i, int j) { return PicturePixel(4 * i + 2, 4 * j + 1); }},
      // Projective: x / (1 + x / 16): grid point 4 -> 3.2, truncated to pixel 3.
      {"projective", PerspectiveMatrix(1, 0, 0, 1, 0, 0, 1.0f / 16, 0), 0, 0, {0, 0, 0, 0},
       [](int i, int j) { return PicturePixel(3 * i, j ? (i ? 3 : 4) : 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = Image(Warp(c.dx, c.dy, 4096));
    img->SetTransform(c.current);
    for (int k = 0; k < 4; ++k) img->dispMatrix[k] = c.dispMatrix[k];
    ExpectPixels(Render(*img, 3), [&](int x, int y) { return c.cell(x / 4, y / 4); });
  }
}

// At half opacity the background keeps half ((2048 x lane) >> 16) << 4 and the picture sample
// adds ((2048 x channel) >> 16) << 8 per lane.
TEST_F(ImageRenderTest, HalfOpacityBlendsOverTheBackground) {
  auto img = Image();
  img->opacity = 2048;
  const auto half = [](int bg, int c) { return ((((2048 * (bg << 4)) >> 16) << 4) + (((2048 * c) >> 16) << 8)) >> 4; };
  ExpectPixels(Render(*img, 3), [&](int x, int y) {
    const Rgb p = PicturePixel(x / 4 * 4, y / 4 * 4);
    return Rgb{half(kBg.r, p.r), half(kBg.g, p.g), half(kBg.b, p.b)};
  });
  EXPECT_EQ(half(kBg.r, 64), 112);  // worked by hand: 1280 + 512 = 1792 -> 112
}

// Exact cells read 16 picture pixels each (full resolution): a mask with its exact flag makes
// every cell exact; a mask edge inside cells samples them exactly; an inverted mask draws the
// outside, its far cells uniform again.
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
    ExpectPixels(Render(*img, 4), [&](int x, int y) {
      if (x < 6 && y < 6) return kBg;
      const int i = x / 4, j = y / 4;
      // The three cells that the mask's edge crosses are exact; the others are uniform.
      if (i + j >= 1 && i <= 1 && j <= 1) return pic(x, y);
      return pic(4 * i, 4 * j);
    });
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
