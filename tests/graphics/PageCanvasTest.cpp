#include <gtest/gtest.h>

#include <vector>

#include "graphics/canvas/PageCanvas.h"
#include "BandedPictureFixture.h"

namespace {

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
  struct Case {
    const char* name;
    Printer p;
    bool equal;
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
  canvas.ComputePrintableArea(Printer(1, 1, 0, 0, 0, 0), nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(PageCanvasTest, GuidePainter) {
  const uint32_t grey = 0xFF808080;
  const IntRect panel(2, 2, 8, 8), shadow(8, 4, 10, 10), surround(0, 0, 12, 12), caption(2, 9, 6, 10);
  const uint8_t bits[] = {0xA0};  // columns 0 and 2 set
  Picture pic(IntRect(0, 0, 12, 12), grey);
  PageCanvas::ShadeOutsideAreas(pic, panel, shadow, surround, caption, bits, 1);
  EXPECT_EQ(pic.At(4, 4), grey);                            // panel: untouched
  EXPECT_EQ(pic.At(9, 5), 0x4E4E4Eu);                       // shadow: c / 16 + 0x46
  EXPECT_EQ(pic.At(2, 9), grey);                            // caption bit set
  EXPECT_EQ(pic.At(3, 9), 0x7F7F7Fu);                       // caption bit clear: inverted
  EXPECT_EQ(pic.At(0, 0), 0x8A8A8Au);                       // surround: c / 8 + 0x7A
  // Wholly inside the panel: nothing; meeting only the surround: dimmed throughout the overlap.
  Picture inside(IntRect(3, 3, 6, 6), grey);
  PageCanvas::ShadeOutsideAreas(inside, panel, shadow, surround, caption, bits, 1);
  EXPECT_EQ(inside.At(4, 4), grey);
  Picture outer(IntRect(10, 0, 16, 3), grey);
  PageCanvas::ShadeOutsideAreas(outer, panel, IntRect(), surround, IntRect(), nullptr, 0);
  EXPECT_EQ(outer.At(11, 2), 0x8A8A8Au);
  EXPECT_EQ(outer.At(12, 2), grey);
}

}  // namespace
