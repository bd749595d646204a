#pragma once
// Projects built in code over photo files written for the test (FlashPix and TARN), rendered
// through the project model: the services a page render needs, set up and torn down.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include "document/model/ProjectModel.h"
#include "RenderServices.h"
#include "engine/images/Picture.h"
#include "foundation/StreamFixture.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/tarn/PTarnImage.h"

namespace project_render {

// Fills one row of a photo: pixels 0, red, green, blue.
using RowPattern = std::function<void(int32_t w, int32_t h, int32_t y, uint32_t* row)>;

// A photo pixel as the toolkit writes it.
inline uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  uint32_t v = 0;
  uint8_t* p = reinterpret_cast<uint8_t*>(&v);
  p[1] = r;
  p[2] = g;
  p[3] = b;
  return v;
}

class ProjectRenderFixture : public TempDirTest, protected RenderServices {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    InstallRenderServices();
  }
  void TearDown() override {
    RemoveRenderServices();
    TempDirTest::TearDown();
  }
  FicNom Ref(const char* name, const char* type) const { return FileRef(Path(name), type); }
  // A smooth colour ramp with a diagonal band.
  static RowPattern Ramp(int salt) {
    return [salt](int32_t w, int32_t h, int32_t y, uint32_t* row) {
      for (int32_t x = 0; x < w; ++x)
        row[x] = Rgb(uint8_t(255 * x / w), uint8_t(255 * y / h), uint8_t(((x + y) / 8 % 2) ? 200 : salt));
    };
  }
  void MakeFlashPix(const char* name, int32_t w, int32_t h, const RowPattern& pattern = Ramp(40)) {
    auto* v = new FPXImageView(Ref(name, "FPix"), w, h, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0);
    ASSERT_EQ(v->errorNumber, 0u);
    std::vector<uint32_t> px(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y) pattern(w, h, y, px.data() + size_t(y) * w);
    ASSERT_EQ(v->Image()->WriteRectangle(0, 0, w - 1, h - 1, reinterpret_cast<uint8_t*>(px.data()), -1, 0), 0);
    v->Close();
    delete v;
  }
  void MakeTarn(const char* name, int32_t w, int32_t h, const RowPattern& pattern = Ramp(120)) {
    PTarnImage img(Ref(name, "TARN"), w, h, 11.811024f);
    ASSERT_EQ(img.OpenImage(), 0);
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
      pattern(w, h, y, row.data());
      ASSERT_EQ(img.WriteRectangle(0, y, w - 1, y, reinterpret_cast<uint8_t*>(row.data()), -1, 0), 0);
    }
  }
  GraphicObjectRef Photo(const char* name, const char* type, const RealRect& frame) {
    TImagePicture* picture = service->OpenImage(Ref(name, type), nullptr, nullptr, nullptr, false, false);
    EXPECT_NE(picture, nullptr) << name;
    GraphicObjectRef o(2);
    o->SetFrame(frame, RealTransform());
    if (picture) static_cast<LayeredImageObject*>(o.Get())->SetPicture(picture, nullptr, false);
    return o;
  }
  // The area (left, top, right, bottom in millimetres) rendered at zoom pixels a millimetre.
  static std::vector<uint32_t> Render(ProjectModel& model, const RealRect& area, float zoom) {
    const int32_t w = int32_t(std::lround(area.Width() * zoom)), h = int32_t(std::lround(area.Height() * zoom));
    std::vector<uint32_t> pixels(size_t(w) * h, 0);
    PixelBuffer target{pixels.data(), w, h, w};
    EXPECT_TRUE(model.RenderToPixels(target, float(area.left), float(area.top), zoom));
    return pixels;
  }
  static void WritePng(const std::vector<uint32_t>& pixels, int w, int h, const char* name) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.setPixel(x, y, 0xFF000000u | (pixels[size_t(y) * w + x] & 0xFFFFFF));
    image.save(name);
  }

  // 256 small flat photos side by side on a 32 x 32 mm page, one for each level of red and green
  // (blue falls), 2 mm square, 16 to a row: at 8 pixels a millimetre each is 16 pixels, four
  // output cells across.
  void AddLevelPhotos(ProjectModel& model) {
    model.Settings().SetWidth(32, LengthUnit::Millimetre);
    model.Settings().SetHeight(32, LengthUnit::Millimetre);
    for (int32_t i = 0; i < 256; ++i) {
      const std::string name = "level" + std::to_string(i) + ".fpx";
      MakeFlashPix(name.c_str(), 16, 16, [i](int32_t w, int32_t, int32_t, uint32_t* row) {
        for (int32_t x = 0; x < w; ++x) row[x] = Rgb(uint8_t(i), uint8_t(i), uint8_t(255 - i));
      });
      const double left = 2 * (i % 16), top = 2 * (i / 16);
      model.GetObjectStorage()->AddChild(Photo(name.c_str(), "FPix", RealRect(left, top, left + 2, top + 2)));
    }
    model.RebuildContentChain();
  }
  // Over the middle cells of each level photo of a page drawn at 8 pixels a millimetre (at(x, y)
  // gives the pixel), the largest distance of a channel's mean from the photo's level; levels gets
  // the rounded red means.
  template <typename At>
  static double LevelError(At at, std::vector<bool>& levels) {
    levels.assign(256, false);
    double worst = 0;
    for (int32_t i = 0; i < 256; ++i) {
      double sum[3] = {0, 0, 0};
      int n = 0;
      for (int32_t y = 16 * (i / 16) + 4; y < 16 * (i / 16) + 12; ++y)
        for (int32_t x = 16 * (i % 16) + 4; x < 16 * (i % 16) + 12; ++x, ++n)
          for (int c = 0; c < 3; ++c) sum[c] += double(at(x, y) >> (16 - 8 * c) & 0xFF);
      const double want[3] = {double(i), double(i), double(255 - i)};
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(sum[c] / n - want[c]));
      levels[size_t(std::lround(sum[0] / n))] = true;
    }
    return worst;
  }
};

}  // namespace project_render
