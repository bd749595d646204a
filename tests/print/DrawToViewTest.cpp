/*
 * Tests that DrawToView puts a print list's pieces on a view in tiles of the right place, size and
 * content. Each test builds a Scene, in which a tile cache joins a fake page to a 64 x 64 picture
 * in memory, and passes that cache to DrawToView. The picture copies what it is told to draw into
 * a plain vector of pixels and records the rectangles. The tests then compare the records with
 * worked-out rectangles, or the pixels with the page's colour at the matching point in
 * millimetres.
 */
#include <gtest/gtest.h>

#include <vector>

#include "print/FakePageRaster.h"
#include "print/PrintItemList.h"

namespace {
using namespace print_test;

// A picture in memory that hands rows over in two pieces (columns below 32, then the rest) and
// draws into a view kept as pixels.
class MemoryPicture : public TilePixmap {
 public:
  MemoryPicture(int32_t w, int32_t h, std::vector<uint32_t>* view, int32_t viewWidth)
      : w(w), h(h), pixels(size_t(w) * size_t(h)), view(view), viewWidth(viewWidth) {}
  IntRect Bounds() const override { return IntRect(0, 0, w, h); }
  // Pieces are cut to the requested area. Index 0 can come back empty and still return true: with
  // a width of 64 and columns 40 to 64 wanted, the left piece has no columns, but the right one is
  // still to come. So a caller has to go by the return value, not by an empty strip, to know when
  // to stop. The stride is in bytes, 256 for a 64-pixel row.
  bool GetStrip(int32_t index, const IntRect& within, IntRect* strip, uint8_t** first, long* stride) override {
    const int32_t split = std::min(32, w);
    IntRect part = index == 0 ? IntRect(0, 0, split, h) : IntRect(split, 0, w, h);
    part = IntRect(std::max(part.left, within.left), std::max(part.top, within.top),
                   std::min(part.right, within.right), std::min(part.bottom, within.bottom));
    const bool empty = part.left >= part.right || part.top >= part.bottom || index > 1;
    *strip = empty ? IntRect() : part;
    *first = empty ? nullptr : reinterpret_cast<uint8_t*>(&pixels[size_t(part.top) * size_t(w) + size_t(part.left)]);
    *stride = long(w) * 4;
    return index == 0 && within.right > split;
  }
  // True for any window, so NULL_WIN is enough and the drawing lands in the vector.
  bool CanDrawInto(WINDOW) const override { return true; }
  void DrawInto(WINDOW, const IntRect& source, const IntRect& dest, int) override {
    // Recorded before the bounds check below, so the lists hold the rectangles exactly as asked
    // for, even where they leave the view.
    draws.push_back(dest);
    sources.push_back(source);
    for (int32_t y = dest.top; y < dest.bottom; ++y)
      for (int32_t x = dest.left; x < dest.right; ++x) {
        // Copies one to one from the source's top left corner; the size comes from dest alone,
        // with no scaling.
        const int32_t u = source.left + (x - dest.left), v = source.top + (y - dest.top);
        // Without the test against viewWidth, a pixel past the right edge would land at the start
        // of the next row.
        if (x >= 0 && y >= 0 && x < viewWidth && size_t(y) * size_t(viewWidth) + size_t(x) < view->size())
          (*view)[size_t(y) * size_t(viewWidth) + size_t(x)] = pixels[size_t(v) * size_t(w) + size_t(u)];
      }
  }
  int32_t w, h;
  std::vector<uint32_t> pixels;
  // Not owned; it has to outlive the picture.
  std::vector<uint32_t>* view;
  int32_t viewWidth;
  std::vector<IntRect> draws, sources;
};

// The picture and the cache hold pointers to members of the same Scene, so a copied Scene would
// still point into the first one. 0xDEAD marks pixels that nothing has drawn.
struct Scene {
  std::vector<uint32_t> view = std::vector<uint32_t>(size_t(400) * 300, 0xDEAD);
  FakePage page;
  MemoryPicture picture{64, 64, &view, 400};
  PrintTileCache cache{&picture, &page};
  uint32_t At(int32_t x, int32_t y) const { return view[size_t(y) * 400 + size_t(x)]; }
};

// A 75 x 40 mm piece at 2 pixels a millimetre is 150 x 80 pixels: each row draws two 64-pixel
// tiles and one of 22 pixels, and a last row 16 pixels tall.
TEST(DrawToViewTest, TilesCoverThePieceExactly) {
  Scene s;
  TPrintItemList list;
  list.AppendNew(RealRect(0, 0, 75, 40));
  ASSERT_TRUE(list.DrawToView(RealTransform::Affine(2, 0, 0, 2, 10, 20), IntRect(0, 0, 400, 300), NULL_WIN, 0,
                              s.cache));
  const IntRect expected[] = {{10, 20, 74, 84},  {74, 20, 138, 84},  {138, 20, 160, 84},
                              {10, 84, 74, 100}, {74, 84, 138, 100}, {138, 84, 160, 100}};
  ASSERT_EQ(s.picture.draws.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(s.picture.draws[i] == expected[i]) << i;
  EXPECT_TRUE(s.picture.sources[2] == IntRect(0, 0, 22, 64));
  EXPECT_TRUE(s.picture.sources[5] == IntRect(0, 0, 22, 16));
  int wrong = 0;
  for (int32_t y = 20; y < 100; ++y)
    for (int32_t x = 10; x < 160; ++x) {
      // Takes the pixel's centre back to millimetres: x = 10 gives 0.25.
      const double px = (x - 10 + 0.5) / 2, py = (y - 20 + 0.5) / 2;
      // Leaves out columns 109 and 110 and rows 79 and 80, whose centres lie 0.25 mm from the 50
      // and 30 mm lines.
      if (std::abs(px - 50) < 0.5 || std::abs(py - 30) < 0.5) continue;
      if (s.At(x, y) != PageColour(px, py)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  // The piece covers columns 10 to 159, so its neighbours on both sides must keep the fill.
  EXPECT_EQ(s.At(9, 50), 0xDEADu);
  EXPECT_EQ(s.At(160, 50), 0xDEADu);
}

// Mirrored pieces start their tiles from the far edge and fill them mirrored: the view shows the
// page mirrored.
TEST(DrawToViewTest, MirroredPiecesShowThePageMirrored) {
  struct Case {
    bool h, v;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    Scene s;
    TPrintItemList list;
    TPrintPlacement* item = list.AppendNew(RealRect(0, 0, 75, 40));
    if (c.h) item->placement.FlipHorizontal();
    if (c.v) item->placement.FlipVertical();
    ASSERT_TRUE(list.DrawToView(RealTransform::Affine(2, 0, 0, 2, 0, 0), IntRect(0, 0, 400, 300), NULL_WIN, 0,
                                s.cache));
    int wrong = 0;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 150; ++x) {
        const double vx = (x + 0.5) / 2, vy = (y + 0.5) / 2;
        // With a horizontal flip, column 0 has its centre at 0.25 mm and must show the page at
        // 74.75 mm.
        const double px = c.h ? 75 - vx : vx, py = c.v ? 40 - vy : vy;
        if (std::abs(px - 50) < 0.6 || std::abs(py - 30) < 0.6) continue;
        if (s.At(x, y) != PageColour(px, py)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.h << c.v;
  }
}

TEST(DrawToViewTest, ClipAndRepeatGrid) {
  {  // a clip that misses the piece draws nothing
    Scene s;
    TPrintItemList list;
    list.AppendNew(RealRect(0, 0, 75, 40));
    EXPECT_TRUE(list.DrawToView(RealTransform::Affine(2, 0, 0, 2, 0, 0), IntRect(200, 200, 300, 300), NULL_WIN, 0,
                                s.cache));
    EXPECT_TRUE(s.picture.draws.empty());
    TPrintItemList empty;
    EXPECT_TRUE(empty.DrawToView(RealTransform(), IntRect(0, 0, 10, 10), NULL_WIN, 0, s.cache));
  }
  {  // a 2 x 1 grid draws the piece twice, the second copy a step to the right; the clip keeps
     // only what is needed
    Scene s;
    TPrintItemList list;
    list.AppendNew(RealRect(0, 0, 20, 20));
    list.SetGrid(2, 1);
    list.SetGridSteps(50, 0);
    ASSERT_TRUE(list.DrawToView(RealTransform::Affine(2, 0, 0, 2, 0, 0), IntRect(0, 0, 400, 20), NULL_WIN, 0,
                                s.cache));
    // Each 40-pixel copy fits in one tile. The 50 mm step puts the second at x = 100, and the clip
    // cuts both from 40 rows to 20.
    ASSERT_EQ(s.picture.draws.size(), 2u);
    EXPECT_TRUE(s.picture.draws[0] == IntRect(0, 0, 40, 20));
    EXPECT_TRUE(s.picture.draws[1] == IntRect(100, 0, 140, 20));
  }
}

}  // namespace
