// A photo that fills its page, its picture replaced by another of the same size (as a filter's
// result replaces it): the page drawn pixel for pixel, each pixel taken at its centre as an export
// takes it, shows the new picture at every pixel of its four edges and corners, nothing of the
// page behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ProjectRenderFixture.h"
#include "document/model/ProjectModel.h"
#include "graphics/objects/LayeredImageObject.h"

namespace {

using project_render::Rgb;

// Red from 215 to 255 across, green 0 to 40 down, blue varying along both: no two neighbours alike,
// every pixel far from the white page and from its inverse.
uint32_t EdgeColour(int32_t x, int32_t y, int32_t w, int32_t h, bool inverted) {
  const int32_t r = 215 + x * 40 / std::max(1, w - 1), g = y * 40 / std::max(1, h - 1), b = (x + 3 * y) % 41;
  return inverted ? Rgb(uint8_t(255 - r), uint8_t(255 - g), uint8_t(255 - b)) : Rgb(uint8_t(r), uint8_t(g), uint8_t(b));
}

// Red, green or blue of a photo pixel and of a drawn pixel (0xRRGGBB).
int PhotoChannel(uint32_t v, int k) { return int(reinterpret_cast<const uint8_t*>(&v)[1 + k]); }
int DrawnChannel(uint32_t v, int k) { return int((v >> (16 - 8 * k)) & 0xFF); }

class ReplacedPhotoEdgesTest : public project_render::ProjectRenderFixture {};

TEST_F(ReplacedPhotoEdgesTest, EveryEdgePixelShowsTheNewPicture) {
  // Photos at 4 pixels a millimetre, the page their size.
  constexpr float kZoom = 4;
  const struct Size {
    int32_t w, h;
  } sizes[] = {{1001, 65}, {193, 65}, {65, 193}, {64, 64}, {66, 67}, {1003, 3}, {1, 65}, {65, 1}, {1, 1}};
  for (const Size& s : sizes) {
    const std::string tag = std::to_string(s.w) + "x" + std::to_string(s.h);
    SCOPED_TRACE(tag);
    const std::string before = "before" + tag + ".fpx", after = "after" + tag + ".fpx";
    auto pattern = [](bool inverted) {
      return [inverted](int32_t w, int32_t h, int32_t y, uint32_t* row) {
        for (int32_t x = 0; x < w; ++x) row[x] = EdgeColour(x, y, w, h, inverted);
      };
    };
    ASSERT_NO_FATAL_FAILURE(MakeFlashPix(before.c_str(), s.w, s.h, pattern(false)));
    ASSERT_NO_FATAL_FAILURE(MakeFlashPix(after.c_str(), s.w, s.h, pattern(true)));
    const RealRect page(0, 0, s.w / kZoom, s.h / kZoom);
    ProjectModel model;
    model.Settings().SetWidth(page.Width(), LengthUnit::Millimetre);
    model.Settings().SetHeight(page.Height(), LengthUnit::Millimetre);
    GraphicObjectRef photo = Photo(before.c_str(), "FPix", page);
    model.GetObjectStorage()->AddChild(photo);
    model.RebuildContentChain();

    // Each pixel taken at its centre.
    auto render = [&] {
      std::vector<uint32_t> pixels(size_t(s.w) * size_t(s.h), 0);
      PixelBuffer target{pixels.data(), s.w, s.h, s.w};
      const float half = 0.5f / kZoom;
      EXPECT_TRUE(model.RenderToPixels(target, half, half, kZoom));
      return pixels;
    };
    // The pixels of the four edges that differ from the photo by more than the output's dither.
    auto wrongEdges = [&](const std::vector<uint32_t>& pixels, bool inverted) {
      std::ostringstream wrong;
      int faults = 0;
      for (int32_t y = 0; y < s.h; ++y)
        for (int32_t x = 0; x < s.w; ++x) {
          if (x != 0 && y != 0 && x != s.w - 1 && y != s.h - 1) continue;
          const uint32_t got = pixels[size_t(y) * size_t(s.w) + size_t(x)], due = EdgeColour(x, y, s.w, s.h, inverted);
          bool off = false;
          for (int k = 0; k < 3; ++k) off |= std::abs(DrawnChannel(got, k) - PhotoChannel(due, k)) > 2;
          if (off && faults++ < 4)
            wrong << "(" << x << "," << y << "): (" << DrawnChannel(got, 0) << "," << DrawnChannel(got, 1) << ","
                  << DrawnChannel(got, 2) << ") where (" << PhotoChannel(due, 0) << "," << PhotoChannel(due, 1)
                  << "," << PhotoChannel(due, 2) << ") is due; ";
        }
      return faults ? std::to_string(faults) + " wrong: " + wrong.str() : std::string();
    };
    EXPECT_EQ(wrongEdges(render(), false), "") << "the first picture";

    TImagePicture* next = service->OpenImage(Ref(after.c_str(), "FPix"), nullptr, nullptr, nullptr, false, false);
    ASSERT_NE(next, nullptr);
    static_cast<LayeredImageObject*>(photo.Get())->SetPicture(next, nullptr, false);
    model.RebuildContentChain();
    EXPECT_EQ(wrongEdges(render(), true), "") << "the picture that replaced it";
  }
}

}  // namespace
