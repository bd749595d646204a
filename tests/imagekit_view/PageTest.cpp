#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "imagekit_core/MemoryImage.h"
#include "imagekit/view/PImageView.h"
#include "imagekit/view/PageTarn.h"

namespace {

constexpr uint32_t kBackground = 0x04030201;

class ImageViewPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolkitInit();
    gToolkitContext->SetTileMemory(1024);  // 16-pixel tiles
    const uint8_t bg[4] = {1, 2, 3, 4};
    std::memcpy(gToolkitContext->background, bg, 4);
    ToolkitInterpolate = 0;
  }
  void TearDown() override {
    ToolkitInterpolate = 0;
    ToolkitTerminate();
  }
  // w x h pattern image at one pixel per millimetre.
  std::unique_ptr<MemImage> Filled(int32_t w, int32_t h) {
    auto img = std::make_unique<MemImage>(w, h, 1.0f);
    auto src = PatternImage(w, h);
    EXPECT_EQ(img->WriteRectangle(0, 0, w - 1, h - 1, src.data(), -1, 0), 0);
    return img;
  }
  static PageDescription Description(PHierarchicalImage* img, int32_t w, int32_t h, float scale) {
    PageDescription d;
    d.image = img;
    d.width = w;
    d.height = h;
    d.scale = scale;
    return d;
  }
};

TEST_F(ImageViewPage, RectangleOfPagePixelsAtFullResolution) {
  auto img = Filled(64, 48);
  PageTarn page(Description(img.get(), 64, 48, 1.0f));
  std::vector<uint32_t> out(4 * 1, 0);
  ASSERT_EQ(page.ReadRectangle(5, 0, 9, 1, reinterpret_cast<uint8_t*>(out.data()), 4, 0), 1);
  EXPECT_EQ(page.bufferWidth, 8);  // two blocks from column 4
  EXPECT_EQ(page.cachedBlockRow, 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out[x], PatternPixel(5 + x, 0));
  EXPECT_EQ(img->offsetShift, 14);  // level 0, nearest

  std::vector<uint32_t> all(64 * 48);
  ASSERT_EQ(page.ReadPage(reinterpret_cast<uint8_t*>(all.data())), 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(all[y * 64 + x], PatternPixel(x, y)) << x << "," << y;
  EXPECT_EQ(page.bufferWidth, 64);
}

// Whole pages of any shape, bands of four rows and the rows left over, read whole; rows asked
// for afterwards come from the page's own buffer, not from the pixels it last wrote.
TEST_F(ImageViewPage, WholePagesOfEveryShapeLeaveTheBufferItsOwn) {
  auto img = Filled(40, 40);
  const struct {
    int32_t w, h;
  } shapes[] = {{32, 24}, {32, 22}, {30, 22}, {28, 5}, {40, 3}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    PageTarn page(Description(img.get(), s.w, s.h, 1.0f));
    std::vector<uint32_t> all(size_t(s.w) * s.h, 0xDEADBEEF);
    ASSERT_EQ(page.ReadPage(reinterpret_cast<uint8_t*>(all.data())), 0);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) ASSERT_EQ(all[size_t(y) * s.w + x], PatternPixel(x, y)) << x << "," << y;
    std::fill(all.begin(), all.end(), 0u);
    for (int y : {0, s.h / 2, s.h - 1}) {
      uint8_t ok = 0;
      const uint8_t* row = page.GetRow(y, ok);
      ASSERT_TRUE(row);
      EXPECT_TRUE(ok);
      const auto* first = reinterpret_cast<const uint8_t*>(all.data());
      EXPECT_FALSE(row >= first && row < first + all.size() * 4);
      for (int x = 0; x < s.w; ++x) ASSERT_EQ(PixelAt(row, x), PatternPixel(x, y)) << x << "," << y;
    }
  }
}

TEST_F(ImageViewPage, RowsComeFromAFourRowBuffer) {
  auto img = Filled(32, 32);
  PageTarn page(Description(img.get(), 30, 32, 1.0f));
  uint8_t ok = 0;
  uint8_t* row = page.GetRow(0, ok);
  ASSERT_TRUE(row);
  EXPECT_TRUE(ok);
  EXPECT_EQ(page.bufferWidth, 32);  // width rounded up to whole blocks
  const int32_t loads = img->L(0)->Tile(0)->loads;
  for (int r = 1; r < 4; ++r) {
    row = page.GetRow(r, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(PixelAt(row, 7), PatternPixel(7, r));
  }
  EXPECT_EQ(img->L(0)->Tile(0)->loads, loads);  // served from the buffer
  EXPECT_EQ(page.cachedBlockRow, 0);
  row = page.GetRow(4, ok);
  EXPECT_EQ(page.cachedBlockRow, 4);
  EXPECT_GT(img->L(0)->Tile(0)->loads, loads);
  EXPECT_EQ(PixelAt(row, 29), PatternPixel(29, 4));
  // A rectangle elsewhere on the same block row re-renders it, and rows read after it
  // are not taken from a buffer that starts at another column.
  uint32_t px[2];
  ASSERT_TRUE(page.ReadRectangle(9, 5, 11, 6, reinterpret_cast<uint8_t*>(px), 2, 0));
  EXPECT_EQ(px[0], PatternPixel(9, 5));
  EXPECT_EQ(px[1], PatternPixel(10, 5));
  row = page.GetRow(6, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(PixelAt(row, 0), PatternPixel(0, 6));
}

TEST_F(ImageViewPage, BeyondTheResultAreaShowsTheBackground) {
  auto img = Filled(20, 20);
  PageTarn page(Description(img.get(), 32, 24, 1.0f));
  std::vector<uint32_t> all(32 * 24);
  ASSERT_EQ(page.ReadPage(reinterpret_cast<uint8_t*>(all.data())), 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t expect = (x < 20 && y < 20) ? PatternPixel(x, y) : kBackground;
      ASSERT_EQ(all[y * 32 + x], expect) << x << "," << y;
    }
}

TEST_F(ImageViewPage, ZoomedOutPagesReadSmallerLevels) {
  auto img = Filled(64, 64);
  // Two image pixels per page pixel: three steps make 1.5 blocks of four, still level 0.
  PageTarn half(Description(img.get(), 32, 32, 0.5f));
  std::vector<uint32_t> all(32 * 32);
  ASSERT_EQ(half.ReadPage(reinterpret_cast<uint8_t*>(all.data())), 0);
  EXPECT_EQ(img->offsetShift, 14);
  // Each page pixel takes the image pixel under its centre.
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(all[i], PatternPixel(2 * (i % 32) + 1, 2 * (i / 32) + 1)) << i;
  // Four image pixels per page pixel: level 1, every other level pixel, again under the centres.
  PageTarn quarter(Description(img.get(), 16, 16, 0.25f));
  ASSERT_EQ(quarter.ReadPage(reinterpret_cast<uint8_t*>(all.data())), 0);
  EXPECT_EQ(img->offsetShift, 15);
  std::vector<uint8_t> l1(32 * 32 * 4);
  ASSERT_EQ(img->ReadRectangle(0, 0, 31, 31, l1.data(), 1), 0);
  for (int i = 0; i < 16 * 16; ++i)
    ASSERT_EQ(all[i], PixelAt(l1.data(), size_t(2 * (i / 16) + 1) * 32 + 2 * (i % 16) + 1)) << i;
  // Further out: the smallest level at most.
  PageTarn tiny(Description(img.get(), 4, 4, 0.01f));
  uint32_t px[16];
  tiny.ReadRectangle(0, 0, 4, 4, reinterpret_cast<uint8_t*>(px), 4, 0);
  EXPECT_EQ(img->offsetShift, 14 + img->levelCount - 1);
}

TEST_F(ImageViewPage, HighQualityUsesBilinearSamplingForTheCall) {
  auto img = Filled(64, 64);
  PageTarn page(Description(img.get(), 16, 16, 1.0f));
  uint32_t px[16 * 4];
  ASSERT_TRUE(page.ReadRectangle(0, 0, 16, 4, reinterpret_cast<uint8_t*>(px), 16, 1));
  EXPECT_EQ(img->offsetShift, 6);
  EXPECT_EQ(ToolkitInterpolate, 0);  // restored
  for (int i = 0; i < 16; ++i) EXPECT_EQ(px[16 + i], PatternPixel(i, 1)) << i;
  // Two page pixels per image pixel: odd page pixels mix two image pixels half and half.
  PageTarn zoomed(Description(img.get(), 16, 16, 2.0f));
  ASSERT_TRUE(zoomed.ReadRectangle(0, 0, 8, 1, reinterpret_cast<uint8_t*>(px), 8, 1));
  for (int i = 0; i < 4; ++i) {
    const uint32_t a = PatternPixel(i, 0), b = PatternPixel(i + 1, 0);
    uint32_t mix = 0;
    for (int k = 0; k < 4; ++k)
      mix |= ((((a >> (8 * k)) & 255) + ((b >> (8 * k)) & 255)) / 2) << (8 * k);
    EXPECT_EQ(px[2 * i], a) << i;
    EXPECT_EQ(px[2 * i + 1], mix) << i;
  }
}

TEST_F(ImageViewPage, TransformedPages) {
  auto img = Filled(32, 32);
  PageDescription d = Description(img.get(), 16, 16, 1.0f);
  d.transform.x0 = 8;  // output (x, y) shows image (x + 8, y + 3)
  d.transform.y0 = 3;
  d.xOrigin = 4;       // page pixel (0, 0) is output (4, 0)
  PageTarn page(d);
  uint32_t px[4];
  ASSERT_TRUE(page.ReadRectangle(0, 0, 4, 1, reinterpret_cast<uint8_t*>(px), 4, 0));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(px[x], PatternPixel(12 + x, 3));
}

// Pages at full size from origins on and off the blocks' and tiles' edges, read again after the
// page moves (as a scroll moves it) and after the view's transform moves the image under it: each
// read shows the image at its own place, none the columns of the read before.
TEST_F(ImageViewPage, FullSizePagesFromAnyOriginShowTheImageWhereItIs) {
  auto img = Filled(128, 40);
  const struct {
    float x, y;     // the page's origin (output pixels)
    float shiftX;   // the view's translation before the second read
  } cases[] = {{0, 0, 0}, {4, 0, 8}, {6, 3, 0}, {13, 1, 5}, {16, 8, 4}, {40, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "origin " << c.x << "," << c.y << " shift " << c.shiftX);
    PageDescription d = Description(img.get(), 48, 24, 1.0f);
    d.xOrigin = c.x;
    d.yOrigin = c.y;
    PageTarn page(d);
    const auto expect = [&](int32_t dx, int32_t dy) {
      std::vector<uint32_t> all(48 * 24, 0xDEADBEEF);
      ASSERT_EQ(page.ReadPage(reinterpret_cast<uint8_t*>(all.data())), 0);
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x)
          ASSERT_EQ(all[size_t(y) * 48 + x], PatternPixel(x + dx, y + dy)) << x << "," << y;
    };
    expect(int32_t(c.x), int32_t(c.y));
    page.xOrigin += 8;  // scrolled right by eight pixels
    expect(int32_t(c.x) + 8, int32_t(c.y));
    PerspectiveMatrix moved = page.View()->transform;
    moved.x0 = c.shiftX;  // output x shows image x + shift
    ASSERT_EQ(page.View()->SetTransform(moved), 0);
    expect(int32_t(c.x + c.shiftX) + 8, int32_t(c.y));
  }
}

TEST_F(ImageViewPage, FittedPagesOverAView) {
  auto img = Filled(32, 16);
  PImageView view(img.get());
  // Angle 0: the view's transform as it is, scale = page height.
  PageTarn straight(&view, 64, 32, 0.0f);
  EXPECT_EQ(straight.scale, 32.0f);
  EXPECT_EQ(straight.View()->transform.a, 1.0f);
  EXPECT_EQ(straight.View()->transform.x0, 0.0f);
  // Page pixel (px, py) shows output (px / 32, py / 32): all in the top-left image pixel.
  uint32_t px[4];
  ASSERT_TRUE(straight.ReadRectangle(0, 0, 4, 1, reinterpret_cast<uint8_t*>(px), 4, 0));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(px[x], PatternPixel(0, 0));

  // A quarter turn of a 32 x 16 image fits a 16 x 32 page completely.
  PageTarn turned(&view, 16, 32, float(M_PI / 2));
  std::vector<uint32_t> all(16 * 32);
  ASSERT_EQ(turned.ReadPage(reinterpret_cast<uint8_t*>(all.data())), 0);
  // Samples lie on page pixel corners, so the mirrored axis may lose its far edge line.
  int background = 0;
  for (int y = 1; y < 31; ++y)
    for (int x = 1; x < 15; ++x) background += all[y * 16 + x] == kBackground;
  EXPECT_EQ(background, 0);
  // Each image pixel appears once: the page is the image turned.
  std::vector<int> seen(32 * 16, 0);
  for (uint32_t p : all)
    for (int i = 0; i < 32 * 16; ++i)
      if (PatternPixel(i % 32, i / 32) == p) ++seen[i];
  int once = 0;
  for (int s : seen) once += s >= 1;
  EXPECT_GT(once, 32 * 16 * 9 / 10);
}

TEST_F(ImageViewPage, PageWithoutImageReadsNothing) {
  PageTarn page(Description(nullptr, 8, 8, 1.0f));
  uint32_t px[8];
  EXPECT_EQ(page.ReadRectangle(0, 0, 8, 1, reinterpret_cast<uint8_t*>(px), 8, 0), 0);
  uint8_t ok = 1;
  EXPECT_EQ(page.GetRow(0, ok), nullptr);
  EXPECT_EQ(ok, 0);
  std::vector<uint32_t> all(64);
  EXPECT_EQ(page.ReadPage(reinterpret_cast<uint8_t*>(all.data())), kPageRowUnreadable);
}

}  // namespace

namespace {

TEST_F(ImageViewPage, ImpossiblyWideRowsAreRefused) {
  auto img = Filled(16, 16);
  PageTarn page(Description(img.get(), 16, 16, 1.0f));
  EXPECT_EQ(page.ReadRectangle(0, 0, 0x7FFFFFF0, 1, nullptr, 0, 0), kTkOutOfMemory);
  EXPECT_EQ(page.rowBuffer, nullptr);
  EXPECT_EQ(page.cachedBlockRow, -1);
  uint32_t px[16];
  EXPECT_EQ(page.ReadRectangle(0, 0, 16, 1, reinterpret_cast<uint8_t*>(px), 16, 0), 1);
  EXPECT_EQ(px[3], PatternPixel(3, 0));
}

}  // namespace
