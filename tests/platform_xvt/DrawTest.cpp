// Drawing into backing images: primitives, clipping, exclusive-or, scrolling, update regions.
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "XvtFixture.h"
#include "xvt/xvt_native.h"

namespace {

// Red, green and blue in the low 24 bits with no alpha, the form in which pixels are compared
// below.
const uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

// Replaces the window's whole pen and leaves its brush and drawing mode alone, so a case can call
// it while exclusive-or is set.
void SolidPen(WINDOW w, COLOR c, int width = 1) {
  CPEN pen{};
  pen.width = static_cast<short>(width);
  pen.pat = PAT_SOLID;
  pen.style = P_SOLID;
  pen.color = c;
  xvt_dwin_set_cpen(w, &pen);
}

void Brush(WINDOW w, PAT_STYLE pat, COLOR c) {
  CBRUSH b{};
  b.pat = pat;
  b.color = c;
  xvt_dwin_set_cbrush(w, &b);
}

// Counts the pixels that differ from the color, with alpha masked off. A null area means the whole
// image; otherwise the area must lie within it. QRect's bottom and right are the last row and
// column inside, hence the inclusive loops.
int CountNot(WINDOW w, uint32_t color, QRect area = QRect()) {
  const QImage& img = xvt_test::BackingImage(w);
  if (area.isNull()) area = img.rect();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != color) ++n;
  return n;
}

// Every primitive draws something, all of it inside the clip rectangle.
using Draw = void (*)(WINDOW);
// The drawing is a plain function pointer, so the lambdas in the table cannot capture and get the
// window as their argument.
struct Primitive {
  const char* name;
  Draw draw;
};
inline void PrintTo(const Primitive& c, std::ostream* os) { *os << c.name; }

// Each figure has to touch pixels both inside and outside the clip (30, 20) to (60, 50) of a 100
// by 80 window, because the test checks for both. A new entry must do the same.
const Primitive kPrimitives[] = {
    {"line", [](WINDOW w) { xvt_dwin_draw_set_pos(w, Pt(0, 0)); xvt_dwin_draw_line(w, Pt(99, 79)); }},
    {"wide line", [](WINDOW w) { SolidPen(w, COLOR_RED, 5); xvt_dwin_draw_set_pos(w, Pt(0, 40)); xvt_dwin_draw_line(w, Pt(99, 40)); }},
    {"rect", [](WINDOW w) { Brush(w, PAT_SOLID, COLOR_BLUE); RCT r = Rect(0, 0, 100, 80); xvt_dwin_draw_rect(w, &r); }},
    {"oval", [](WINDOW w) { Brush(w, PAT_SOLID, COLOR_GREEN); RCT r = Rect(0, 0, 100, 80); xvt_dwin_draw_oval(w, &r); }},
    {"arc", [](WINDOW w) { RCT r = Rect(25, 15, 65, 55); xvt_dwin_draw_arc(w, &r, 65, 35, 25, 35); }},
    {"pie", [](WINDOW w) { Brush(w, PAT_SOLID, COLOR_RED); RCT r = Rect(0, 0, 100, 80); xvt_dwin_draw_pie(w, &r, 100, 40, 50, 0); }},
    {"polyline", [](WINDOW w) { PNT p[] = {Pt(0, 0), Pt(99, 79), Pt(0, 79)}; xvt_dwin_draw_polyline(w, p, 3); }},
    {"polygon", [](WINDOW w) { Brush(w, PAT_SOLID, COLOR_CYAN); PNT p[] = {Pt(0, 0), Pt(99, 40), Pt(0, 79)}; xvt_dwin_draw_polygon(w, p, 3); }},
    {"text", [](WINDOW w) { xvt_dwin_draw_text(w, 0, 50, "WWWWWWWWWWWWWWWWWW", -1); }},
    {"clear", [](WINDOW w) { xvt_dwin_clear(w, COLOR_GRAY); }},
    {"image", [](WINDOW w) {
       XVT_IMAGE img = xvt_image_create(XVT_IMAGE_RGB, 100, 80, 0);
       for (short y = 0; y < 80; ++y) for (short x = 0; x < 100; ++x) xvt_image_set_pixel(img, x, y, 0x123456);
       // Source and destination are the same rectangle, so the image is drawn without scaling.
       RCT r = Rect(0, 0, 100, 80);
       xvt_dwin_draw_image(w, img, &r, &r);
       // The image belongs to this lambda; the drawing is already in the window by now.
       xvt_image_destroy(img);
     }},
};

class ClipTest : public XvtTest, public ::testing::WithParamInterface<Primitive> {};

}  // namespace

TEST_P(ClipTest, ClipLimitsEveryPrimitive) {
  WINDOW w = MakeWindow(100, 80);
  xvt_test::Settle();
  // Cleared before the clip is set, because clear is itself limited by the clip.
  xvt_dwin_clear(w, COLOR_WHITE);
  RCT clip = Rect(30, 20, 60, 50);
  xvt_dwin_set_clip(w, &clip);
  RCT back;
  EXPECT_TRUE(xvt_dwin_get_clip(w, &back));
  EXPECT_EQ(back.left, 30);
  EXPECT_EQ(back.bottom, 50);
  GetParam().draw(w);
  // The same area as the clip in Qt's terms: Rect takes two corners, QRect a corner and a size, so
  // both cover columns 30 to 59 and rows 20 to 49.
  QRect inside(30, 20, 30, 30);
  EXPECT_GT(CountNot(w, kWhite, inside), 0) << GetParam().name;
  // All changed pixels less those inside leaves those outside, which must be none.
  EXPECT_EQ(CountNot(w, kWhite) - CountNot(w, kWhite, inside), 0) << GetParam().name;
  // Without the clip the same drawing reaches outside.
  xvt_dwin_set_clip(w, nullptr);
  // With no clip set the call returns FALSE.
  EXPECT_FALSE(xvt_dwin_get_clip(w, &back));
  xvt_dwin_clear(w, COLOR_WHITE);
  GetParam().draw(w);
  EXPECT_GT(CountNot(w, kWhite) - CountNot(w, kWhite, inside), 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Primitives, ClipTest, ::testing::ValuesIn(kPrimitives),
                         [](const auto& info) {
                           // GoogleTest does not accept spaces in test names, so "wide line"
                           // becomes "wide_line".
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

// A dashed polyline keeps its dashes where a clip leaves out a whole segment: the pixels inside
// the clip are those it has unclipped.
TEST_F(XvtTest, DashesRunOnThroughSegmentsOutsideTheClip) {
  WINDOW w = MakeWindow(100, 80);
  xvt_test::Settle();
  // Sets the pen on each call, so both drawings start with the same dashes.
  const auto draw = [w] {
    CPEN pen{1, PAT_SOLID, P_DASH, COLOR_BLACK};
    xvt_dwin_set_cpen(w, &pen);
    // 7 pixels first, outside the clip: not a whole dash period, so a lost count shifts the rest.
    PNT p[] = {Pt(2, 5), Pt(9, 5), Pt(9, 60), Pt(90, 60)};
    xvt_dwin_draw_polyline(w, p, 4);
  };
  xvt_dwin_clear(w, COLOR_WHITE);
  draw();
  // A copy of its own, because the next clear overwrites the window's image.
  const QImage whole = xvt_test::BackingImage(w).copy();
  xvt_dwin_clear(w, COLOR_WHITE);
  RCT clip = Rect(0, 20, 100, 80);
  xvt_dwin_set_clip(w, &clip);
  draw();
  const QImage& clipped = xvt_test::BackingImage(w);
  int drawn = 0;
  // Starts at row 20, the top of the clip; the rows above are checked at the end.
  for (int y = 20; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      ASSERT_EQ(clipped.pixel(x, y) & 0xFFFFFF, whole.pixel(x, y) & 0xFFFFFF) << x << "," << y;
      drawn += (whole.pixel(x, y) & 0xFFFFFF) == kBlack;
    }
  // Guards against comparing two empty drawings. The path inside the clip is about 40 pixels down
  // and 81 across, of which the dashes must show more than 40.
  EXPECT_GT(drawn, 40);
  EXPECT_EQ(CountNot(w, kWhite, QRect(0, 0, 100, 20)), 0);
}

// Exclusive-or feedback: drawn once it shows on white and on black, drawn twice it is gone.
struct XorCase {
  const char* name;
  COLOR background;
  Draw draw;
};
inline void PrintTo(const XorCase& c, std::ostream* os) { *os << c.name; }

class XorTest : public XvtTest, public ::testing::WithParamInterface<XorCase> {};

// Draws the case twice in exclusive-or mode over some content and compares the image before,
// between and after. The picture comes back only if both passes touch the same pixels with the
// same values.
TEST_P(XorTest, DrawnTwiceLeavesTheImageUnchanged) {
  const XorCase& c = GetParam();
  WINDOW w = MakeWindow(100, 80);
  xvt_test::Settle();
  xvt_dwin_clear(w, c.background);
  // Some content under the feedback.
  Brush(w, PAT_SOLID, 0x3366CC);
  RCT r = Rect(10, 10, 40, 70);
  xvt_dwin_draw_rect(w, &r);
  QImage before = xvt_test::BackingImage(w).copy();
  DRAW_CTOOLS t;
  xvt_dwin_get_draw_ctools(w, &t);
  // The tools are read, changed and written back, so fields not named here keep their values. A
  // case may replace the pen or brush afterwards, and the mode stays.
  t.mode = M_XOR;
  t.pen.color = COLOR_BLACK;
  t.pen.pat = PAT_RUBBER;
  t.brush.pat = PAT_HOLLOW;
  xvt_dwin_set_draw_ctools(w, &t);
  c.draw(w);
  QImage once = xvt_test::BackingImage(w).copy();
  EXPECT_NE(once, before) << c.name;
  c.draw(w);
  // Compares the whole image, so a single pixel left changed fails.
  EXPECT_EQ(xvt_test::BackingImage(w), before) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Xor, XorTest,
    ::testing::Values(
        XorCase{"rubber_rect_on_white", COLOR_WHITE, [](WINDOW w) { RCT r = Rect(5, 5, 95, 75); xvt_dwin_draw_rect(w, &r); }},
        XorCase{"rubber_rect_on_black", COLOR_BLACK, [](WINDOW w) { RCT r = Rect(5, 5, 95, 75); xvt_dwin_draw_rect(w, &r); }},
        XorCase{"solid_filled_rect", COLOR_WHITE, [](WINDOW w) {
          SolidPen(w, COLOR_BLACK, 3);
          Brush(w, PAT_SOLID, COLOR_BLACK);
          RCT r = Rect(5, 5, 95, 75);
          xvt_dwin_draw_rect(w, &r);
        }},
        XorCase{"polyline_closed", COLOR_WHITE, [](WINDOW w) {
          PNT p[] = {Pt(5, 5), Pt(90, 10), Pt(50, 70), Pt(5, 5)};
          xvt_dwin_draw_polyline(w, p, 4);
        }},
        XorCase{"lines_joined", COLOR_BLACK, [](WINDOW w) {
          SolidPen(w, COLOR_BLACK);
          // Drawing a line moves the position. Without this reset the second pass would start at
          // (99, 0), where the first one ended, and would not cancel it.
          xvt_dwin_draw_set_pos(w, Pt(0, 0));
          xvt_dwin_draw_line(w, Pt(50, 50));
          xvt_dwin_draw_line(w, Pt(99, 0));
        }},
        XorCase{"wide_line", COLOR_WHITE, [](WINDOW w) {
          SolidPen(w, COLOR_BLACK, 4);
          xvt_dwin_draw_set_pos(w, Pt(0, 0));
          xvt_dwin_draw_line(w, Pt(99, 79));
        }},
        XorCase{"oval_filled", COLOR_WHITE, [](WINDOW w) {
          // The outline and the filling have different colors, so both have to cancel.
          SolidPen(w, COLOR_BLACK, 2);
          Brush(w, PAT_SOLID, COLOR_RED);
          RCT r = Rect(5, 5, 95, 75);
          xvt_dwin_draw_oval(w, &r);
        }},
        XorCase{"text", COLOR_WHITE, [](WINDOW w) { xvt_dwin_draw_text(w, 2, 40, "Feedback", -1); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XvtTest, XorWithBlackInvertsPixels) {
  WINDOW w = MakeWindow(50, 50);
  xvt_dwin_clear(w, 0x123456);
  xvt_dwin_set_draw_mode(w, M_XOR);
  SolidPen(w, COLOR_BLACK);
  // A hollow brush leaves the inside alone, which the check of (15, 15) relies on.
  Brush(w, PAT_HOLLOW, 0);
  RCT r = Rect(10, 10, 20, 20);
  xvt_dwin_draw_rect(w, &r);
  // A black pen flips all 24 bits: 0x123456 turns into 0xEDCBA9.
  EXPECT_EQ(Px(w, 10, 10), 0x123456u ^ 0xFFFFFFu);
  EXPECT_EQ(Px(w, 15, 15), 0x123456u);
}

TEST_F(XvtTest, RectanglesCoverExactlyTheirPixels) {
  WINDOW w = MakeWindow(50, 50);
  xvt_dwin_clear(w, COLOR_WHITE);
  SolidPen(w, COLOR_BLACK);
  Brush(w, PAT_SOLID, COLOR_RED);
  RCT r = Rect(10, 10, 20, 15);  // right and bottom lie outside
  xvt_dwin_draw_rect(w, &r);
  EXPECT_EQ(Px(w, 10, 10), kBlack);
  EXPECT_EQ(Px(w, 19, 14), kBlack);
  EXPECT_EQ(Px(w, 20, 14), kWhite);
  EXPECT_EQ(Px(w, 19, 15), kWhite);
  EXPECT_EQ(Px(w, 15, 12), 0xFF0000u);
  // The outline lies within the rectangle, so pen and brush together cover 10 by 5 pixels and no
  // more.
  EXPECT_EQ(CountNot(w, kWhite), 10 * 5);
  // Hollow pen and brush draw nothing.
  xvt_dwin_clear(w, COLOR_WHITE);
  CPEN none{};
  none.pat = PAT_HOLLOW;
  xvt_dwin_set_cpen(w, &none);
  Brush(w, PAT_HOLLOW, COLOR_RED);
  xvt_dwin_draw_rect(w, &r);
  EXPECT_EQ(CountNot(w, kWhite), 0);
  // A line leaves out its end point; the next one starts there.
  SolidPen(w, COLOR_BLACK);
  xvt_dwin_draw_set_pos(w, Pt(0, 30));
  xvt_dwin_draw_line(w, Pt(10, 30));
  EXPECT_EQ(Px(w, 9, 30), kBlack);
  EXPECT_EQ(Px(w, 10, 30), kWhite);
  // From x = 0 to x = 10 the line covers columns 0 to 9, ten pixels.
  EXPECT_EQ(CountNot(w, kWhite), 10);
}

TEST_F(XvtTest, DrawingToolsRecordRoundTrips) {
  WINDOW w = MakeWindow();
  // Zeroed first, because the records are compared byte by byte below and unset bytes would make
  // that meaningless.
  DRAW_CTOOLS t{};
  t.pen = CPEN{3, PAT_RUBBER, P_DOT, COLOR_RED};
  t.brush = CBRUSH{PAT_HOLLOW, COLOR_BLUE};
  t.mode = M_XOR;
  t.fore_color = 0x112233;
  t.back_color = 0x445566;
  t.opaque_text = TRUE;
  xvt_dwin_set_draw_ctools(w, &t);
  DRAW_CTOOLS back;
  // The record read into is not initialized, so the comparison passes only if all its bytes are
  // filled in.
  xvt_dwin_get_draw_ctools(w, &back);
  EXPECT_EQ(std::memcmp(&t, &back, sizeof t), 0);
  // Pins the record's size: adding or widening a field fails here.
  EXPECT_EQ(sizeof(DRAW_CTOOLS), 40u);
}

TEST_F(XvtTest, OpaqueTextFillsTheBackground) {
  WINDOW w = MakeWindow(120, 40);
  xvt_dwin_clear(w, COLOR_WHITE);
  xvt_dwin_set_fore_color(w, COLOR_BLACK);
  // Read after the text color is set, so that writing the record back keeps it.
  DRAW_CTOOLS t;
  xvt_dwin_get_draw_ctools(w, &t);
  t.back_color = 0x00FF00;
  t.opaque_text = TRUE;
  xvt_dwin_set_draw_ctools(w, &t);
  int leading, ascent, descent;
  xvt_dwin_get_font_metrics(w, &leading, &ascent, &descent);
  // The vertical position is the baseline: 5 + ascent puts the top of the text at row 5, which
  // makes (5, 5) the first background pixel.
  xvt_dwin_draw_text(w, 5, 5 + ascent, "Hi", -1);
  int width = xvt_dwin_get_text_width(w, "Hi", -1);
  EXPECT_GT(width, 0);
  EXPECT_EQ(Px(w, 5, 5), 0x00FF00u);
  // Two pixels past the measured width the window is still white, so the filling ends with the
  // text.
  EXPECT_EQ(Px(w, 5 + width + 2, 5), kWhite);
}

struct ScrollCase {
  // Positive values move the contents right and down. With dv = -10 they move up, and rows 80 to
  // 89 of the rectangle 10 to 89 are uncovered.
  int dh, dv;
  QRect strip;  // exposed area, in window pixels
};
inline void PrintTo(const ScrollCase& c, std::ostream* os) { *os << "by " << c.dh << "," << c.dv; }

class ScrollTest : public XvtTest, public ::testing::WithParamInterface<ScrollCase> {};

// Fills the window with pixels that can be told apart, scrolls a rectangle inside it, and checks
// three things: the update covers just the uncovered strip, the rest of the rectangle moved by the
// given distance, and the sampled pixels outside stayed.
TEST_P(ScrollTest, MovesPixelsAndInvalidatesExactlyTheUncoveredStrip) {
  const ScrollCase& c = GetParam();
  WINDOW w = MakeWindow(100, 100);
  xvt_test::Settle();
  // A distinct colour per pixel inside the scrolled rectangle (10..89).
  QImage& img = const_cast<QImage&>(xvt_test::BackingImage(w));
  // Green holds x and blue holds y, so pixel (12, 34) is 0xFF000C22. Both stay below 100 and fit a
  // byte.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) img.setPixel(x, y, 0xFF000000u | (x << 8) | y);
  QImage before = img.copy();
  // Updates from before the scroll must not be counted.
  Log().clear();
  QRegion drawn;
  OnEvent() = [&](WINDOW win, EVENT* ev) {
    if (ev->type == E_UPDATE) {
      RCT r = ev->v.update.rct;
      // The toolkit's right and bottom lie outside the rectangle, while a QRect built from two
      // points includes both, hence the - 1.
      drawn |= QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
      EXPECT_TRUE(xvt_dwin_is_update_needed(win, &r));
      RCT outside = Rect(0, 0, 5, 5);
      EXPECT_FALSE(xvt_dwin_is_update_needed(win, &outside));
    }
    return 0L;
  };
  RCT r = Rect(10, 10, 90, 90);
  xvt_dwin_scroll_rect(w, &r, c.dh, c.dv);
  // The update came before scroll_rect returned.
  EXPECT_EQ(CountOf(w, E_UPDATE), 1);
  // Region equality is exact: a larger update fails just as a smaller one does.
  EXPECT_EQ(drawn, QRegion(c.strip));
  const QImage& after = xvt_test::BackingImage(w);
  for (int y = 10; y < 90; ++y)
    for (int x = 10; x < 90; ++x) {
      // The uncovered strip has no source pixels to compare with.
      if (c.strip.contains(x, y)) continue;
      // A pixel comes from where it was before the move: with dv = -10, row 10 now shows the old
      // row 20.
      ASSERT_EQ(after.pixel(x, y), before.pixel(x - c.dh, y - c.dv)) << x << "," << y;
    }
  // Outside the rectangle nothing moved.
  EXPECT_EQ(after.pixel(5, 5), before.pixel(5, 5));
  EXPECT_EQ(after.pixel(95, 50), before.pixel(95, 50));
}

// The strips follow from the edges 10 and 90. Moving left by 20 uncovers columns 70 to 89, moving
// right by 5 uncovers columns 10 to 14.
INSTANTIATE_TEST_SUITE_P(Scrolls, ScrollTest,
                         ::testing::Values(ScrollCase{0, -10, QRect(10, 80, 80, 10)},
                                           ScrollCase{0, 15, QRect(10, 10, 80, 15)},
                                           ScrollCase{-20, 0, QRect(70, 10, 20, 80)},
                                           ScrollCase{5, 0, QRect(10, 10, 5, 80)}));

// Two separate rectangles are invalidated and one update must cover them. The event carries their
// bounding rectangle, while the test for a needed update and the limit on drawing follow the exact
// region.
TEST_F(XvtTest, InvalidateThenUpdateDeliversOneUpdateAtOnce) {
  WINDOW w = MakeWindow(100, 100);
  xvt_test::Settle();
  Log().clear();
  RCT a = Rect(10, 10, 20, 20), b = Rect(50, 60, 70, 80);
  xvt_dwin_invalidate_rect(w, &a);
  xvt_dwin_invalidate_rect(w, &b);
  EXPECT_EQ(CountOf(w, E_UPDATE), 0);  // not yet: updates come from the loop
  // Filled in by the handler and checked after it, since the region can be asked about only while
  // the update runs.
  bool inUpdateNeeded[3] = {};
  OnEvent() = [&](WINDOW win, EVENT* ev) {
    if (ev->type == E_UPDATE) {
      // One rectangle inside the first invalid area, one in the gap between the two, and one
      // inside the second.
      RCT q = Rect(12, 12, 14, 14), gap = Rect(30, 30, 40, 40), other = Rect(60, 70, 61, 71);
      inUpdateNeeded[0] = xvt_dwin_is_update_needed(win, &q);
      inUpdateNeeded[1] = xvt_dwin_is_update_needed(win, &gap);
      inUpdateNeeded[2] = xvt_dwin_is_update_needed(win, &other);
      // Drawing is limited to the update region.
      xvt_dwin_clear(win, COLOR_RED);
    }
    return 0L;
  };
  xvt_dwin_update(w);
  ASSERT_EQ(CountOf(w, E_UPDATE), 1);
  // The smallest left and top and the largest right and bottom of the two areas: 10, 10, 70, 80.
  // The update must also be the last event logged.
  RCT u = Log().back().ev.v.update.rct;
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 10);
  EXPECT_EQ(u.right, 70);
  EXPECT_EQ(u.bottom, 80);
  EXPECT_TRUE(inUpdateNeeded[0]);
  EXPECT_FALSE(inUpdateNeeded[1]);
  EXPECT_TRUE(inUpdateNeeded[2]);
  EXPECT_EQ(Px(w, 15, 15), 0xFF0000u);
  // (35, 35) is inside the bounding rectangle but in neither area, so clearing the window must not
  // reach it.
  EXPECT_EQ(Px(w, 35, 35), kWhite);
  // Nothing pending afterwards; outside an update every rectangle needs drawing.
  xvt_test::Settle();
  // Still one: the direct update used up the invalid region, and the loop has nothing more to
  // deliver.
  EXPECT_EQ(CountOf(w, E_UPDATE), 1);
  EXPECT_TRUE(xvt_dwin_is_update_needed(w, &a));
}

// What is drawn outside the event loop reaches the screen at a flush, with no turn of the loop:
// a window drawn while the main thread is about to be busy shows at once.
TEST_F(XvtTest, FlushPutsWhatWasDrawnOnTheScreenWithoutTheLoop) {
  WINDOW w = MakeWindow(100, 100);
  xvt_test::Settle();
  QWidget* widget = xvt_native_widget(w);
  ASSERT_NE(widget, nullptr);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // Reads the pixel from a grab of the screen rather than from the window's image. The grab is of
  // the top-level window, so the point is first mapped from the widget to that window.
  const auto shown = [&] {
    const QPoint at = widget->mapTo(widget->window(), QPoint(30, 30));
    return screen->grabWindow(widget->window()->winId()).toImage().pixel(at) & 0xFFFFFFu;
  };
  // The starting state must be known, or the red found later would prove nothing.
  ASSERT_EQ(shown(), kWhite);
  Brush(w, PAT_SOLID, COLOR_RED);
  RCT r = Rect(10, 10, 60, 60);
  xvt_dwin_draw_rect(w, &r);
  EXPECT_EQ(shown(), kWhite);  // drawn into the window's image only
  xvt_dwin_flush(w);
  EXPECT_EQ(shown(), 0xFF0000u);
  // Nothing is left for the loop to paint again.
  xvt_test::Settle();
  EXPECT_EQ(shown(), 0xFF0000u);
}

TEST_F(XvtTest, PixmapsAreDrawableAndCopyIntoWindowsAndImages) {
  WINDOW w = MakeWindow(100, 100);
  XVT_PIXMAP pm = xvt_pmap_create(w, XVT_PIXMAP_DEFAULT, 40, 30, 0);
  ASSERT_NE(pm, NULL_PIXMAP);
  RCT c;
  xvt_vobj_get_client_rect(pm, &c);
  EXPECT_EQ(c.right, 40);
  EXPECT_EQ(c.bottom, 30);
  xvt_dwin_clear(pm, 0x0000FF);
  SolidPen(pm, COLOR_BLACK);
  xvt_dwin_draw_set_pos(pm, Pt(0, 0));
  // Covers columns 0 to 9 of row 0: pixel (0, 0) turns black and (20, 20) keeps the blue of the
  // clear.
  xvt_dwin_draw_line(pm, Pt(10, 0));
  XVT_IMAGE img = xvt_image_create(XVT_IMAGE_RGB, 40, 30, 0);
  RCT all = Rect(0, 0, 40, 30);
  xvt_image_get_from_pmap(img, pm, &all, &all);
  EXPECT_EQ(xvt_image_get_pixel(img, 0, 0), 0x000000u);
  EXPECT_EQ(xvt_image_get_pixel(img, 20, 20), 0x0000FFu);
  // Also 40 by 30, so nothing is scaled: window pixel (60, 60) comes from (10, 10) of the pixmap,
  // below the black line.
  RCT dest = Rect(50, 50, 90, 80);
  xvt_dwin_draw_pmap(w, pm, &dest, &all);
  EXPECT_EQ(Px(w, 60, 60), 0x0000FFu);
  xvt_image_destroy(img);
  xvt_pmap_destroy(pm);
  // The handle stops being valid once the pixmap is destroyed.
  EXPECT_FALSE(xvt_vobj_is_valid(pm));
  EXPECT_EQ(xvt_pmap_create(w, 2, 10, 10, 0), NULL_PIXMAP);
}

// Makes drawing calls on a button, then on a destroyed window. Most of them return nothing to
// check, so the test is chiefly that they come back.
TEST_F(XvtTest, DrawingOnControlsAndDeadHandlesDoesNothing) {
  WINDOW w = MakeWindow(100, 100);
  RCT r = Rect(10, 10, 60, 30);
  WINDOW btn = xvt_ctl_create(WC_PUSHBUTTON, &r, "B", w, 0, 0, 1);
  xvt_dwin_draw_rect(btn, &r);
  xvt_dwin_clear(btn, COLOR_RED);
  xvt_dwin_draw_text(btn, 1, 10, "x", -1);
  xvt_dwin_scroll_rect(btn, &r, 1, 1);
  // From here on w is a dead handle.
  xvt_vobj_destroy(w);
  xvt_dwin_draw_rect(w, &r);
  xvt_dwin_clear(w, COLOR_RED);
  xvt_dwin_set_clip(w, &r);
  // Zeroed beforehand, so a width of 0 shows that no pen was read from the dead window.
  DRAW_CTOOLS t{};
  xvt_dwin_get_draw_ctools(w, &t);
  EXPECT_EQ(t.pen.width, 0);
  EXPECT_TRUE(xvt_test::BackingImage(w).isNull());
}

// A window's backing image, whatever its size (small ones from the heap, large ones in memory of
// their own), starts white, takes drawing up to its last pixel and keeps it through resizes both
// ways.
TEST_F(XvtTest, BackingImagesOfAnySizeStartWhiteAndKeepTheirPixelsThroughResizes) {
  struct Case {
    const char* name;
    int width, height;        // at creation
    int toWidth, toHeight;    // after the resize
  };
  // The sizes lie around two megabytes at four bytes a pixel: 724 by 724 takes 2,096,704 bytes,
  // 448 short of 2,097,152, and 730 by 730 takes 2,131,600. The rows cross that size upwards and
  // downwards and also stay above it.
  const Case cases[] = {
      {"small, grown past a large page", 120, 90, 900, 700},
      {"just under two megabytes", 724, 724, 730, 730},
      {"large, shrunk to small", 1200, 900, 160, 100},
      {"large, grown larger", 1000, 700, 1400, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WINDOW w = MakeWindow(c.width, c.height);
    ASSERT_NE(w, NULL_WIN);
    RCT client{};
    xvt_vobj_get_client_rect(w, &client);
    // Taken from the window rather than from the table, so the checks hold for the client area it
    // really has.
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    EXPECT_EQ(CountNot(w, kWhite), 0);
    // The far corner and a mark near the origin, which every resize keeps.
    xvt_dwin_clear(w, COLOR_WHITE);
    SolidPen(w, COLOR_BLACK);
    Brush(w, PAT_SOLID, COLOR_BLUE);
    // The last four columns and rows. The black outline is one pixel wide and leaves a 2 by 2 blue
    // center, which holds (cw - 2, ch - 2).
    RCT corner = Rect(cw - 4, ch - 4, cw, ch);
    xvt_dwin_draw_rect(w, &corner);
    RCT mark = Rect(2, 2, 6, 6);
    xvt_dwin_draw_rect(w, &mark);
    EXPECT_EQ(Px(w, cw - 2, ch - 2), 0x0000FFu);
    // Two squares of 4 by 4 pixels, outline included.
    EXPECT_EQ(CountNot(w, kWhite), 2 * 16);
    RCT r = Rect(40, 60, 40 + c.toWidth, 60 + c.toHeight);
    xvt_vobj_move(w, &r);
    xvt_vobj_get_client_rect(w, &client);
    const int nw = client.right - client.left, nh = client.bottom - client.top;
    EXPECT_EQ(xvt_test::BackingImage(w).size(), QSize(nw, nh));
    // The mark covers 2 to 5 in both directions, so (4, 4) is in its blue center.
    EXPECT_EQ(Px(w, 4, 4), 0x0000FFu);
    // What was beyond the old image is white; the old corner shows where it still fits.
    if (nw > cw && nh > ch) {
      EXPECT_EQ(Px(w, nw - 1, nh - 1), kWhite);
      EXPECT_EQ(Px(w, cw - 2, ch - 2), 0x0000FFu);
    }
    // The rectangle is reused for the new corner. Its last pixel belongs to the outline, so it is
    // black.
    xvt_dwin_draw_rect(w, &(corner = Rect(nw - 4, nh - 4, nw, nh)));
    EXPECT_EQ(Px(w, nw - 1, nh - 1), kBlack);
    xvt_vobj_destroy(w);
  }
}

// A window's image is made by the first draw into it: until then the window shows white, and a
// resize and a scroll leave it without one. The first draw makes it at the window's size then,
// white but for what was drawn, and the window shows the drawing.
TEST_F(XvtTest, AWindowsImageIsMadeByTheFirstDrawIntoIt) {
  WINDOW w = MakeWindow(900, 700);
  ASSERT_NE(w, NULL_WIN);
  // Grabs the window as it is shown, which works whether or not it has an image.
  const auto shown = [&](int x, int y) {
    return xvt_test::Grab(w).convertToFormat(QImage::Format_RGB32).pixel(x, y) & 0xFFFFFFu;
  };
  EXPECT_FALSE(xvt_test::HasBackingImage(w));
  EXPECT_EQ(shown(450, 350), kWhite);
  EXPECT_EQ(shown(899, 699), kWhite);

  RCT r = Rect(40, 60, 40 + 1000, 60 + 760);
  xvt_vobj_move(w, &r);
  RCT all = Rect(0, 0, 1000, 760);
  // With no image there are no pixels to move, and the scroll must not create one for that.
  xvt_dwin_scroll_rect(w, &all, 30, 20);
  EXPECT_FALSE(xvt_test::HasBackingImage(w));
  EXPECT_EQ(shown(999, 759), kWhite);

  Brush(w, PAT_SOLID, COLOR_BLUE);
  // Pen and brush have the same color, so the whole mark is blue, its edge included.
  SolidPen(w, COLOR_BLUE);
  RCT mark = Rect(990, 750, 1000, 760);
  xvt_dwin_draw_rect(w, &mark);
  EXPECT_TRUE(xvt_test::HasBackingImage(w));
  // The size at the time of the first draw, not the 900 by 700 the window was created with.
  EXPECT_EQ(xvt_test::BackingImage(w).size(), QSize(1000, 760));
  // The mark is 10 by 10 pixels in the last corner; the rest of the new image must be white.
  EXPECT_EQ(CountNot(w, kWhite), 100);
  EXPECT_EQ(shown(995, 755), 0x0000FFu);
  EXPECT_EQ(shown(500, 380), kWhite);
  xvt_vobj_destroy(w);
}
