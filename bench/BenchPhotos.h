#pragma once
// Large FlashPix photos written for the benchmarks (a gradient with a fine ripple, in bands of 256
// rows), and an A4 page of such photos in two columns.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/document/RenderServices.h"
#include "document/model/ProjectModel.h"
#include "engine/images/Picture.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/flashpix/FPXImageView.h"

namespace bench_photos {

inline void WritePhoto(const std::string& path, int w, int h) {
  auto* v = new FPXImageView(project_render::FileRef(path, "FPix"), w, h, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0);
  std::vector<uint8_t> band(size_t(w) * 256 * 4);
  for (int y0 = 0; y0 < h; y0 += 256) {
    const int rows = std::min(256, h - y0);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &band[(size_t(y) * w + x) * 4];
        p[0] = 0;
        p[1] = uint8_t(x * 255 / w);
        p[2] = uint8_t((y0 + y) * 255 / h);
        p[3] = uint8_t(128 + 100 * std::sin(x / 9.0) * std::cos((y0 + y) / 7.0));
      }
    v->Image()->WriteRectangle(0, y0, w - 1, y0 + rows - 1, band.data(), -1, 0);
  }
  v->Close();
  delete v;
}

// Writes count copies of one w x h photo into dir (photo0.fpx, photo1.fpx, ...) and places them on
// an A4 page of model, 93 x 50 mm each, in two columns.
inline void PlacePhotos(ProjectModel& model, TImageFileService& service, const std::string& dir, int count, int w,
                        int h) {
  WritePhoto(dir + "/photo0.fpx", w, h);
  for (int i = 1; i < count; ++i)
    std::filesystem::copy_file(dir + "/photo0.fpx", dir + "/photo" + std::to_string(i) + ".fpx");
  model.Settings().SetWidth(210, LengthUnit::Millimetre);
  model.Settings().SetHeight(297, LengthUnit::Millimetre);
  GraphicObjectRef root = model.GetObjectStorage();
  for (int i = 0; i < count; ++i) {
    const double x = 10 + (i % 2) * 97, y = 16 + (i / 2) * 51;
    GraphicObjectRef o(2);
    o->SetFrame(RealRect(x, y, x + 93, y + 50), RealTransform());
    TImagePicture* p = service.OpenImage(project_render::FileRef(dir + "/photo" + std::to_string(i) + ".fpx", "FPix"),
                                         nullptr, nullptr, nullptr, false, false);
    if (p) static_cast<LayeredImageObject*>(o.Get())->SetPicture(p, nullptr, false);
    root->AddChild(o);
  }
}

}  // namespace bench_photos
