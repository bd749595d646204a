#pragma once
// A real 16 x 16 FlashPix picture opened through the image-file service, warp maps and square
// masks for rendering the picture contents over small grids.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "engine/MemoryGridTable.h"
#include "engine/RenderHarness.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/render/MaskGrid.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/flashpix/FPXImageView.h"


inline constexpr int kSide = 16;
inline const Rgb kBg{160, 80, 32};

// Picture pixel (x, y): red 16 x, green 16 y, blue 128.
inline Rgb PicturePixel(int x, int y) { return Rgb{16 * x, 16 * y, 128}; }

// The picture pixel that output pixel (x, y) shows: the hierarchical image's 16 samples of its cell,
// at fractions 0, 1/4, 1/2 and 3/4 between the picture positions (20.12, from at) of the cell's
// four grid points, read at full resolution (the test picture has no other level).
inline Rgb CellSample(const std::function<void(int col, int row, int64_t out[2])>& at, int x, int y) {
  int64_t P[4][2];
  const int i = x / 4, j = y / 4;
  at(i, j, P[0]);
  at(i + 1, j, P[1]);
  at(i, j + 1, P[2]);
  at(i + 1, j + 1, P[3]);
  int pos[2];
  for (int k = 0; k < 2; ++k) {
    const int64_t p0 = P[0][k], p1 = P[1][k], p2 = P[2][k], p3 = P[3][k];
    const int64_t t = (p0 + p3) >> 1, u = (p0 + p1) >> 1, v = (p0 + p2) >> 1;
    const int64_t r[16] = {p0 >> 12,       (p0 + u) >> 13, u >> 12,       (p1 + u) >> 13,
                           (p0 + v) >> 13, (p0 + t) >> 13, (t + u) >> 13, (p1 + t) >> 13,
                           v >> 12,        (t + v) >> 13,  t >> 12,       (p1 + p0 + 2 * p3) >> 14,
                           (p2 + v) >> 13, (p2 + t) >> 13, (p0 + 2 * p3 + p2) >> 14, (p3 + t) >> 13};
    pos[k] = int(r[(y % 4) * 4 + x % 4]);
  }
  return PicturePixel(pos[0], pos[1]);
}

// Grid point (col, row), one grid step 4, through x' = x / (1 + x / 16), y' = y / (1 + x / 16).
inline void ProjectivePoint(int col, int row, int64_t out[2]) {
  const double den = 1 + 4 * col / 16.0;
  out[0] = int64_t(4 * col / den * 4096);
  out[1] = int64_t(4 * row / den * 4096);
}

// A warp map of one tile over page [0, size) x [0, size): constant displacement and coverage.
inline TDisplacementStage* Warp(int16_t dx, int16_t dy, int16_t coverage, float size = 64) {
  auto* grid = new DisplacementField();
  grid->Init(1, 1, false);
  auto* t = new DisplacementFieldTile();
  const int16_t v[3] = {dx, dy, coverage};
  for (int ch = 0; ch < 3; ++ch) t->raw[ch] = new int16_t[1]{v[ch]};
  grid->SetTile(0, t);
  auto* s = new TDisplacementStage();
  s->matrix = new PerspectiveMatrix(1 / size, 0, 0, 1 / size, 0, 0, 0, 0);
  s->AttachGrid(grid);
  return s;
}

// A mask stage over one full cell covering page [-shift, size - shift) in x and y (sizes that are
// powers of two keep the stage's fixed-point pixel steps exact).
inline TPyramidFilter* SquareMask(float size, float shift = 0) {
  auto* g = new TCellGrid(1, 1);
  g->MarkFull(0, 0);
  return new TPyramidFilter(
      g, PerspectiveMatrix(1 / size, 0, 0, 1 / size, shift / size, shift / size, 0, 0));
}

class PictureRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/image_render_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    service = new TImageFileService(nullptr, nullptr, nullptr, &reporter);
    TImageFileService::SetGlobal(service);
    auto* v = new FPXImageView(Ref("p.fpx"), kSide, kSide, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0);
    ASSERT_EQ(v->errorNumber, 0u);
    std::vector<uint8_t> px(size_t(kSide * kSide) * 4);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        uint8_t* p = px.data() + size_t(y * kSide + x) * 4;
        const Rgb c = PicturePixel(x, y);
        p[0] = 0, p[1] = uint8_t(c.r), p[2] = uint8_t(c.g), p[3] = uint8_t(c.b);
      }
    ASSERT_EQ(v->Image()->WriteRectangle(0, 0, kSide - 1, kSide - 1, px.data(), -1, 0), 0);
    v->Close();
    delete v;
  }
  void TearDown() override {
    TImageFileService::SetGlobal(nullptr);
    delete service;
    PTile::FreeCacheTables();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  FicNom Ref(const std::string& name) const {
    return FicNom(NFSName((dir + "/" + name).c_str()), FileTypePtr::ConstructFromCode(TypeCode("FPix")));
  }
  TImagePicture* OpenPicture() {
    TImagePicture* p = service->OpenImage(Ref("p.fpx"), nullptr, nullptr, nullptr, false, false);
    EXPECT_NE(p, nullptr);
    return p;
  }
  // grid x grid points, step 4 from the page origin.
  static Rendered Render(TCalque& c, int grid) {
    return RenderContents({&c}, grid, grid, 0, 0, 4, int16_t(kBg.r), int16_t(kBg.g), int16_t(kBg.b));
  }
  static void ExpectPixels(const Rendered& r, const std::function<Rgb(int, int)>& want) {
    ASSERT_TRUE(r.ok);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) ASSERT_EQ(r.At(x, y), want(x, y)) << x << "," << y;
  }

  std::string dir;
  RecordingReporter reporter;
  TImageFileService* service = nullptr;
  MemoryGridTable table;
};

