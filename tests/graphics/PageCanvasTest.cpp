/*
 * Checks the printable-area arithmetic of a page canvas against a table of printers, and the guide
 * painter against pixel values. The painter is tested first on a few pixels worked out by hand,
 * then on whole pictures against ShadedPixel, a slow reference that decides one pixel at a time.
 * Both painter tests change the picture in place, so whatever is expected must be known before the
 * call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graphics/canvas/PageCanvas.h"
#include "BandedPictureFixture.h"

namespace {

// A printer with fixed answers. The constructor takes the device margins as top, left, bottom,
// right, but the paper margins are reported as left, top, right, bottom. Paper margins start at 0,
// and a table row that needs one sets it on the object.
struct Printer : PrintAreaSource {
  float W, H, t, l, b, r, pl = 0, pt = 0, pr = 0, pb = 0;
  Printer(float w, float h, float top, float left, float bottom, float right)
      : W(w), H(h), t(top), l(left), b(bottom), r(right) {}
  void GetPrintableSizeMm(float* w, float* h) const override { *w = W; *h = H; }
  void GetUnprintableMargins(float* top, float* left, float* bottom, float* right) const override {
    *top = t, *left = l, *bottom = b, *right = r;
  }
  void GetPaperMargins(float* left, float* top, float* right, float* bottom) const override {
    *left = pl, *top = pt, *right = pr, *bottom = pb;
  }
};

struct Plain : PageCanvas {};

TEST(PageCanvasTest, PrintableAreaTable) {
  // On each side the larger of device and paper margin counts. Equal margins then raise the
  // smaller of left and right, and of top and bottom, to the larger: with top 12 and bottom 4 the
  // bottom becomes 12 and the height shrinks by 8, from 280 to 272.
  struct Case {
    const char* name;
    Printer p;
    bool equal;
    // The origin is the corner of the device's own printable area, so an edge moves only by what a
    // margin adds to the device's: paper left 10 over device left 3 gives 7, and equal margins
    // also pull the right edge in, 204 - 7 = 197.
    RealRect rect;
    float L, T, R, B;
  } cases[] = {
      {"even device margins", Printer(200, 287, 5, 5, 5, 5), true, RealRect(0, 0, 200, 287), 5, 5, 5, 5},
      {"left 3 right 7, equal", Printer(200, 287, 5, 3, 5, 7), true, RealRect(4, 0, 200, 287), 7, 5, 7, 5},
      {"left 3 right 7, unequal", Printer(200, 287, 5, 3, 5, 7), false, RealRect(0, 0, 200, 287), 3, 5, 7, 5},
      {"paper left 10, unequal", [] { Printer p(204, 291, 3, 3, 3, 3); p.pl = 10; return p; }(), false,
       RealRect(7, 0, 204, 291), 10, 3, 3, 3},
      {"paper left 10, equal", [] { Printer p(204, 291, 3, 3, 3, 3); p.pl = 10; return p; }(), true,
       RealRect(7, 0, 197, 291), 10, 3, 10, 3},
      {"paper margin equal to the device's", [] { Printer p(204, 291, 3, 3, 3, 3); p.pl = 3; return p; }(), false,
       RealRect(0, 0, 204, 291), 3, 3, 3, 3},
      {"top 12 bottom 4, equal", Printer(200, 280, 12, 5, 4, 5), true, RealRect(0, 0, 200, 272), 5, 12, 5, 12},
  };
  for (const Case& c : cases) {
    Plain canvas;
    canvas.SetEqualMargins(c.equal);
    RealRect r;
    float L, T, R, B;
    canvas.ComputePrintableArea(c.p, &r, &L, &T, &R, &B);
    EXPECT_EQ(r, c.rect) << c.name;
    EXPECT_EQ(L, c.L) << c.name;
    EXPECT_EQ(T, c.T) << c.name;
    EXPECT_EQ(R, c.R) << c.name;
    EXPECT_EQ(B, c.B) << c.name;
  }
  Plain canvas;
  // Each output pointer may be null; the call only has to return.
  canvas.ComputePrintableArea(Printer(1, 1, 0, 0, 0, 0), nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(PageCanvasTest, GuidePainter) {
  const uint32_t grey = 0xFF808080;
  const IntRect panel(2, 2, 8, 8), shadow(8, 4, 10, 10), surround(0, 0, 12, 12), caption(2, 9, 6, 10);
  const uint8_t bits[] = {0xA0};  // columns 0 and 2 set
  Picture pic(IntRect(0, 0, 12, 12), grey);
  PageCanvas::ShadeOutsideAreas(pic, panel, shadow, surround, caption, bits, 1);
  EXPECT_EQ(pic.At(4, 4), grey);                            // panel: untouched
  // 0x80 / 16 = 8, and 8 + 0x46 = 0x4E in each channel. The top byte of a changed pixel becomes 0,
  // while untouched pixels keep their 0xFF.
  EXPECT_EQ(pic.At(9, 5), 0x4E4E4Eu);                       // shadow: c / 16 + 0x46
  EXPECT_EQ(pic.At(2, 9), grey);                            // caption bit set
  EXPECT_EQ(pic.At(3, 9), 0x7F7F7Fu);                       // caption bit clear: inverted
  EXPECT_EQ(pic.At(0, 0), 0x8A8A8Au);                       // surround: c / 8 + 0x7A
  // Wholly inside the panel: nothing; meeting only the surround: dimmed throughout the overlap.
  Picture inside(IntRect(3, 3, 6, 6), grey);
  PageCanvas::ShadeOutsideAreas(inside, panel, shadow, surround, caption, bits, 1);
  EXPECT_EQ(inside.At(4, 4), grey);
  Picture outer(IntRect(10, 0, 16, 3), grey);
  // An empty caption needs no bits, so null is accepted here.
  PageCanvas::ShadeOutsideAreas(outer, panel, IntRect(), surround, IntRect(), nullptr, 0);
  EXPECT_EQ(outer.At(11, 2), 0x8A8A8Au);
  // The surround ends before x = 12: right and bottom edges are exclusive, so this pixel keeps its
  // value although its left neighbour is dimmed.
  EXPECT_EQ(outer.At(12, 2), grey);
}

// Every pixel as the guides give it, one at a time: the panel kept, then the shadow darkened, the
// caption box inverted where its bit is clear, the rest of the surround dimmed.
uint32_t ShadedPixel(uint32_t p, int32_t x, int32_t y, const IntRect& panel, const IntRect& shadow,
                     const IntRect& surround, const IntRect& caption, const uint8_t* bits, int32_t rowBytes) {
  const auto c = [p](int shift) { return (p >> shift) & 255; };
  // The order of these tests settles overlaps: panel before shadow, shadow before caption, caption
  // before surround. In the third case below, pixel (10, 9) lies in both shadow and caption and is
  // therefore darkened, not inverted.
  if (panel.ContainsPoint(x, y)) return p;
  if (shadow.ContainsPoint(x, y)) return ((c(16) / 16 + 0x46) << 16) | ((c(8) / 16 + 0x46) << 8) | (c(0) / 16 + 0x46);
  if (caption.ContainsPoint(x, y)) {
    const int32_t cx = x - caption.left, cy = y - caption.top;
    // The leftmost pixel is the highest bit of its byte. Null bits count as all clear, which
    // inverts the whole caption.
    const bool set = bits && (bits[cy * rowBytes + cx / 8] & (0x80 >> (cx % 8)));
    return set ? p : (~p) & 0xFFFFFF;
  }
  if (surround.ContainsPoint(x, y)) return ((c(16) / 8 + 0x7A) << 16) | ((c(8) / 8 + 0x7A) << 8) | (c(0) / 8 + 0x7A);
  return p;
}

TEST(PageCanvasTest, GuidePainterShadesEveryPixelOfEveryBandAsItsArea) {
  // A caption of 20 x 5 pixels, 3 bytes a row, in a pattern.
  std::vector<uint8_t> bits(15);
  // The cast keeps the low byte only, so the pattern runs 0x5B, 0xB6, 0x11 and the caption rows
  // differ.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(0x5B * (i + 1));
  struct Case {
    const char* name;
    IntRect picture, panel, shadow, surround, caption;
  };
  const Case cases[] = {
      {"all areas across", IntRect(0, 0, 40, 30), IntRect(5, 4, 25, 20), IntRect(25, 6, 28, 23),
       IntRect(0, 0, 36, 28), IntRect(6, 22, 26, 27)},
      {"picture within the panel's edge", IntRect(20, 10, 33, 26), IntRect(5, 4, 25, 20), IntRect(25, 6, 28, 23),
       IntRect(0, 0, 36, 28), IntRect(6, 22, 26, 27)},
      {"caption over the shadow", IntRect(-3, -2, 30, 30), IntRect(2, 2, 10, 10), IntRect(10, 3, 14, 12),
       IntRect(-1, 0, 29, 29), IntRect(8, 9, 28, 14)},
      {"surround only (no panel here)", IntRect(50, 0, 64, 9), IntRect(5, 4, 25, 20), IntRect(25, 6, 28, 23),
       IntRect(0, 0, 60, 28), IntRect(6, 22, 26, 27)},
      {"empty shadow and caption", IntRect(0, 0, 17, 13), IntRect(3, 3, 9, 9), IntRect(), IntRect(1, 1, 16, 12),
       IntRect()},
  };
  for (const Case& c : cases) {
    Picture pic(c.picture, 0);
    for (size_t i = 0; i < pic.px.size(); ++i)  // runs of equal pixels, and some that differ
      pic.px[i] = (i / 7) % 3 == 0 ? 0x0BFFFFFFu : uint32_t(0xFF000000u | (i * 0x010307u));
    // Filled before the painter runs, because it overwrites the pixels this is computed from.
    std::vector<uint32_t> want(pic.px.size());
    const IntRect& b = c.picture;
    for (int32_t y = b.top; y < b.bottom; ++y)
      for (int32_t x = b.left; x < b.right; ++x) {
        // Areas are in absolute coordinates and the picture may start anywhere: with the origin at
        // (-3, -2) and a width of 33, point (0, 0) is index 2 * 33 + 3 = 69.
        const size_t i = size_t((y - b.top) * b.Width() + (x - b.left));
        want[i] = ShadedPixel(pic.px[i], x, y, c.panel, c.shadow, c.surround, c.caption, bits.data(), 3);
      }
    // A picture that misses the surround or lies wholly inside the panel is expected back
    // unchanged, even if the shadow or caption reaches it.
    const bool touched = b.Intersects(c.surround) && !c.panel.ContainsRect(b);
    if (!touched) want = pic.px;
    PageCanvas::ShadeOutsideAreas(pic, c.panel, c.shadow, c.surround, c.caption, bits.data(), 3);
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(pic.px[i], want[i]) << c.name << ": pixel " << int(i % size_t(b.Width())) + b.left << ","
                                    << int(i / size_t(b.Width())) + b.top;
  }
}

}  // namespace
