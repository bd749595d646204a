// A photo with detail down to single pixels, placed on a page and drawn through the project model
// at its own size and at half its size: the page shows the photo's pixels (and at half size the
// pixels of its half-size level), not a coarser level spread over whole output cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProjectRenderFixture.h"
#include "document/model/ProjectModel.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/flashpix/FPXImageView.h"

namespace {

using project_render::Rgb;

// Blocks of 2 x 2 pixels, alternately dark and light in red, green and blue changing from block to
// block: neighbouring pixels of the photo and of its half-size level differ strongly.
uint32_t BlockColour(int32_t bx, int32_t by) {
  return Rgb(uint8_t((bx + by) % 2 ? 230 : 20), uint8_t(bx * 53 % 256), uint8_t(by * 71 % 256));
}

class PhotoDetailRenderTest : public project_render::ProjectRenderFixture {};

// Photo 512 x 384 in a 64 x 48 mm frame at (4, 4) mm: at 8 pixels a millimetre it is drawn at its
// own size, at 4 at half its size. Over the photo (a margin of one output cell kept off its edges)
// every output pixel lies within the output's dither of the pixel it covers of the photo's level
// of that size.
TEST_F(PhotoDetailRenderTest, APhotoIsDrawnWithItsOwnPixels) {
  constexpr int32_t kW = 512, kH = 384;
  MakeFlashPix("detail.fpx", kW, kH, [](int32_t w, int32_t, int32_t y, uint32_t* row) {
    for (int32_t x = 0; x < w; ++x) row[x] = BlockColour(x / 2, y / 2);
  });
  ProjectModel model;
  model.Settings().SetWidth(72, LengthUnit::Millimetre);
  model.Settings().SetHeight(56, LengthUnit::Millimetre);
  model.GetObjectStorage()->AddChild(Photo("detail.fpx", "FPix", RealRect(4, 4, 68, 52)));
  model.RebuildContentChain();

  struct Case {
    const char* name;
    float zoom;
    int32_t level;
  } cases[] = {{"own size", 8, 0}, {"half size", 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t w = int32_t(std::lround(72 * c.zoom)), h = int32_t(std::lround(56 * c.zoom));
    const int32_t left = int32_t(std::lround(4 * c.zoom)), top = left;
    const int32_t pw = kW >> c.level, ph = kH >> c.level;
    std::vector<uint32_t> source(size_t(pw) * size_t(ph));
    {
      FPXImageView view(Ref("detail.fpx", "FPix"), nullptr, nullptr);
      ASSERT_NE(view.Image(), nullptr);
      ASSERT_EQ(view.Image()->ReadRectangle(0, 0, pw - 1, ph - 1, reinterpret_cast<uint8_t*>(source.data()), c.level),
                0);
    }
    if (c.level == 0) { ASSERT_EQ(source[size_t(3) * size_t(pw) + 5], BlockColour(2, 1)); }
    const std::vector<uint32_t> px = Render(model, RealRect(0, 0, 72, 56), c.zoom);
    size_t checked = 0, wrong = 0;
    int worst = 0;
    std::string first;
    for (int32_t y = top + 4; y < top + ph - 4; ++y)
      for (int32_t x = left + 4; x < left + pw - 4; ++x, ++checked) {
        const uint32_t want = source[size_t(y - top) * size_t(pw) + size_t(x - left)];
        const uint32_t got = px[size_t(y) * size_t(w) + size_t(x)];
        // The toolkit's pixel keeps red, green, blue in bytes 1..3; the page's pixel is 0xRRGGBB.
        const int wr = int(want >> 8 & 0xFF), wg = int(want >> 16 & 0xFF), wb = int(want >> 24);
        const int d = std::max({std::abs(int(got >> 16 & 0xFF) - wr), std::abs(int(got >> 8 & 0xFF) - wg),
                                std::abs(int(got & 0xFF) - wb)});
        worst = std::max(worst, d);
        if (d <= 3) continue;
        if (!wrong++)
          first = std::to_string(x) + "," + std::to_string(y) + " got " + std::to_string(got & 0xFFFFFF) +
                  " want " + std::to_string(wr << 16 | wg << 8 | wb);
      }
    EXPECT_GT(checked, 10000u);
    EXPECT_EQ(wrong, 0u) << "of " << checked << ", largest step " << worst << ", first at " << first;
    if (wrong) WritePng(px, w, h, (std::string("photo_detail_") + std::to_string(int(c.zoom)) + ".png").c_str());
  }
}

}  // namespace
