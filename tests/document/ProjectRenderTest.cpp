// A project built in code (an A4 page, a FlashPix photo, a TARN photo, a shape with a shadow and a
// line of text) is saved, opened again and rendered: the two renders agree pixel for pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/CanvasKinds.h"
#include "document/model/ProjectModel.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/FillCalque.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/PixelKernels.h"
#include "foundation/ChunkStream.h"
#include "foundation/FileThumbnail.h"
#include "foundation/StreamFixture.h"
#include "PageScene.h"
#include "ProjectRenderFixture.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/LayeredImageObject.h"
#include "graphics/render/TextRasterizer.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/tarn/PTarnImage.h"
#include "engine/render/GridCodecs.h"
#include "engine/geometry/FontDescription.h"
#include "xvt/xvt_test.h"

namespace {

constexpr float kA4Width = 210, kA4Height = 297;
// The fixed zoom of the comparison: 2 pixels a millimetre.
constexpr float kZoom = 2;

class ProjectRenderTest : public project_render::ProjectRenderFixture {
 protected:
  using ProjectRenderFixture::Render;
  std::vector<uint32_t> Render(ProjectModel& model) {
    return ProjectRenderFixture::Render(model, RealRect(0, 0, kA4Width, kA4Height), kZoom);
  }
  static void WritePng(const std::vector<uint32_t>& pixels, const char* name) {
    ProjectRenderFixture::WritePng(pixels, int(std::lround(kA4Width * kZoom)), int(std::lround(kA4Height * kZoom)),
                                   name);
  }
};

// Channel differences between two renders: the count of pixels that differ and the largest step.
struct Difference {
  size_t pixels = 0;
  int largest = 0;
};
Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  Difference d;
  for (size_t i = 0; i < a.size(); ++i) {
    if ((a[i] & 0xFFFFFF) == (b[i] & 0xFFFFFF)) continue;
    ++d.pixels;
    for (int shift = 0; shift < 24; shift += 8)
      d.largest = std::max(d.largest, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
  }
  return d;
}

TEST_F(ProjectRenderTest, ASavedProjectOpensAndRendersTheSame) {
  MakeFlashPix("beach.fpx", 300, 200);
  ProjectModel model;
  model.Settings().SetCanvas(CreatePageCanvas(kCanvasPortrait, false), kCanvasPortrait);
  model.Settings().SetWidth(kA4Width, LengthUnit::Millimetre);
  model.Settings().SetHeight(kA4Height, LengthUnit::Millimetre);
  model.Settings().SetResolution(11.811f, LengthUnit::Millimetre);
  GraphicObjectRef root = model.GetObjectStorage();
  root->AddChild(Photo("beach.fpx", "FPix", RealRect(15, 40, 135, 120)));
  root->AddChild(page_scene::Ellipse(RealRect(30, 150, 90, 200), 16.5, 13.75, 4, 5));
  TextRasterStatus status = TextRasterStatus::kOk;
  // Half a millimetre a text point, the block's corner right of the shape.
  root->AddChild(page_scene::TextLine("Summer 2026", 12, RealTransform::Affine(0.5, 0, 0, 0.5, 110, 160), &status));
  EXPECT_EQ(status, TextRasterStatus::kOk);
  model.RebuildContentChain();
  const std::vector<uint32_t> before = Render(model);
  WritePng(before, "project_render.png");
  // The page is not blank: the photo, the shape, its shadow and the text left their colours.
  // The text lies where it was placed (from 220, 320 in pixels), not at the page's corner.
  size_t blue = 0, dark = 0, red = 0, redElsewhere = 0, photo = 0;
  for (int32_t y = 0; y < int32_t(std::lround(kA4Height * kZoom)); ++y)
    for (int32_t x = 0; x < int32_t(std::lround(kA4Width * kZoom)); ++x) {
      const uint32_t p = before[size_t(y) * size_t(std::lround(kA4Width * kZoom)) + size_t(x)] & 0xFFFFFF;
      blue += p == 0x1E5AC8;
      // The shadow, black at 3000 of 4096 over the white page: about 0x454545.
      dark += (p & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p >> 16) < 0x50 && (p & 0xFF) > 0x38;
      const bool reddish = (p >> 16) > 110 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 120;
      const bool inBlock = x >= 220 && x < 330 && y >= 320 && y < 345;
      red += inBlock && reddish;
      redElsewhere += y < 75 && reddish;  // above the photo, where the page's corner is
      photo += y > 90 && y < 230 && x > 40 && x < 260 && p != 0xFFFFFF;
    }
  EXPECT_GT(blue, 5000u);
  EXPECT_GT(dark, 500u);
  EXPECT_GT(red, 100u);
  EXPECT_EQ(redElsewhere, 0u);
  EXPECT_GT(photo, 20000u);

  auto saveAndOpen = [&](ProjectModel& from, const char* name, ProjectModel& to) {
    {
      ChunkStream s(Ref(name, "VOX2"), BinaryStream::kCreate);
      ASSERT_EQ(from.Write(s), 0);
    }
    ChunkStream s(Ref(name, "VOX2"), BinaryStream::kRead);
    ASSERT_EQ(to.Read(s, nullptr), 0);
  };
  ProjectModel back;
  saveAndOpen(model, "page.vox", back);
  {
    // The file-name list names the photo's file once, with its thumbnail.
    ChunkStream s(Ref("page.vox", "VOX2"), BinaryStream::kRead);
    ASSERT_TRUE(s.IsLayeredFile());
    FileThumbnailList names;
    while (ChunkInfo* c = s.ReadChunkHeader()) {
      if (c->tag == ChunkTag("IMTH")) names.Read(s, true);
      s.FreeChunkInfo(c);
    }
    ASSERT_EQ(names.Count(), 1u);
    EXPECT_EQ(names.At(0)->Width(), 80);
    EXPECT_EQ(names.At(0)->Height(), 53);
    EXPECT_TRUE(names.At(0)->File().Equals(Ref("beach.fpx", "FPix")));
  }
  ASSERT_EQ(back.GetObjectStorage()->ChildCount(), 3);
  EXPECT_FLOAT_EQ(back.Settings().Width(LengthUnit::Millimetre), kA4Width);
  const std::vector<uint32_t> after = Render(back);
  // The file keeps the page as it was drawn: reopened, it draws the same, pixel for pixel.
  const Difference opened = Compare(before, after);
  EXPECT_EQ(opened.pixels, 0u) << "largest step " << opened.largest;
  if (opened.pixels) WritePng(after, "project_render_reopened.png");
  // Saved and opened once more, the page draws exactly the same, pixel for pixel.
  ProjectModel again;
  saveAndOpen(back, "page2.vox", again);
  const Difference resaved = Compare(after, Render(again));
  EXPECT_EQ(resaved.pixels, 0u);
}

}  // namespace

namespace {

// Every level of a photo is kept: 256 small flat photos, one for each level, drawn at their own
// size, show their own level (the output's dither moves single pixels a little), never one cut
// to four bits.
TEST_F(ProjectRenderTest, EveryLevelOfAPhotoIsKept) {
  ProjectModel model;
  AddLevelPhotos(model);
  const std::vector<uint32_t> px = Render(model, RealRect(0, 0, 32, 32), 8);
  std::vector<bool> levels;
  EXPECT_LT(LevelError([&](int32_t x, int32_t y) { return px[size_t(y) * 256 + size_t(x)]; }, levels), 1.5);
  EXPECT_EQ(std::count(levels.begin(), levels.end(), true), 256);
}

// A photo whose frame's top edge lies on the renderer's 4-pixel grid at 2 and 8 pixels a
// millimetre (20 mm: 40 and 160 pixels) draws the same after save and reopen at those zooms.
TEST_F(ProjectRenderTest, AReopenedProjectRendersTheSameWithEdgesOnTheCellGrid) {
  MakeFlashPix("photo.fpx", 1600, 1200);
  ProjectModel model;
  model.Settings().SetCanvas(CreatePageCanvas(kCanvasPortrait, false), kCanvasPortrait);
  model.Settings().SetWidth(kA4Width, LengthUnit::Millimetre);
  model.Settings().SetHeight(kA4Height, LengthUnit::Millimetre);
  model.GetObjectStorage()->AddChild(Photo("photo.fpx", "FPix", RealRect(5, 20, 205, 170)));
  model.RebuildContentChain();
  {
    ChunkStream s(Ref("grid.vox", "VOX2"), BinaryStream::kCreate);
    ASSERT_EQ(model.Write(s), 0);
  }
  ProjectModel back;
  {
    ChunkStream s(Ref("grid.vox", "VOX2"), BinaryStream::kRead);
    ASSERT_EQ(back.Read(s, nullptr), 0);
  }
  for (const float zoom : {2.0f, 8.0f}) {
    const RealRect area(0, 0, kA4Width, 180);
    const Difference d = Compare(Render(model, area, zoom), Render(back, area, zoom));
    EXPECT_EQ(d.pixels, 0u) << "at " << zoom << " px/mm, largest step " << d.largest;
  }
}

}  // namespace
