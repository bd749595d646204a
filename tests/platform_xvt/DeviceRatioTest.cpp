// Window backing images at the screen's device pixels. These run at the ratio of the test run:
// ctest runs them at 1 and again at 1.5 and 2 (QT_SCALE_FACTOR), where the coordinates stay the
// program's logical pixels and what is drawn covers exactly the device pixels under them.
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <cmath>

#include "XvtFixture.h"
#include "xvt/xvt_native.h"
#include <QWidget>

namespace {

qreal ScreenRatio() { return qApp->devicePixelRatio(); }

// The device pixels of logical pixel (x, y) as the toolkit maps them (neighbours tile exactly).
QRect DevicePixels(int x, int y, qreal r) {
  auto at = [r](int v) { return static_cast<int>(std::floor(v * r + 1e-9)); };
  return QRect(QPoint(at(x), at(y)), QPoint(at(x + 1) - 1, at(y + 1) - 1));
}

// The one colour of all device pixels of a logical pixel, or -1 when they differ.
long BlockColour(const QImage& img, int x, int y) {
  QRect d = DevicePixels(x, y, img.devicePixelRatio());
  long c = -1;
  for (int dy = d.top(); dy <= d.bottom(); ++dy)
    for (int dx = d.left(); dx <= d.right(); ++dx) {
      long p = img.pixel(dx, dy) & 0xFFFFFF;
      if (c == -1) c = p;
      else if (c != p) return -1;
    }
  return c;
}

void SetTools(WINDOW w, int penWidth, PAT_STYLE brush, DRAW_MODE mode) {
  DRAW_CTOOLS t;
  xvt_dwin_get_draw_ctools(w, &t);
  t.pen = CPEN{static_cast<short>(penWidth), PAT_SOLID, P_SOLID, COLOR_BLACK};
  t.brush = CBRUSH{brush, COLOR_BLUE};
  t.mode = mode;
  t.fore_color = COLOR_BLACK;
  xvt_dwin_set_draw_ctools(w, &t);
}

}  // namespace

TEST_F(XvtTest, BackingImagesAreAtDevicePixels) {
  const qreal r = ScreenRatio();
  WINDOW w = MakeWindow(201, 150);
  const QImage& img = xvt_test::BackingImage(w);
  EXPECT_EQ(img.devicePixelRatio(), r);
  EXPECT_EQ(img.width(), static_cast<int>(std::ceil(201 * r)));
  EXPECT_EQ(img.height(), static_cast<int>(std::ceil(150 * r)));
  RCT c;
  xvt_vobj_get_client_rect(w, &c);  // the program's coordinates stay logical
  EXPECT_EQ(c.right, 201);
  EXPECT_EQ(c.bottom, 150);
  RCT m = Rect(40, 60, 341, 260);
  xvt_vobj_move(w, &m);
  EXPECT_EQ(xvt_test::BackingImage(w).width(), static_cast<int>(std::ceil(301 * r)));
  EXPECT_EQ(xvt_test::BackingImage(w).devicePixelRatio(), r);
}

// Pixel-exact figures cover whole logical pixels at device resolution, without gaps or spill.
TEST_F(XvtTest, PixelFiguresCoverTheirDevicePixels) {
  struct Case {
    const char* name;
    std::function<void(WINDOW)> draw;
    std::vector<QPoint> black, white;  // logical pixels
  };
  const std::vector<Case> cases = {
      {"outline",
       [](WINDOW w) {
         RCT r = Rect(21, 21, 61, 51);
         xvt_dwin_draw_rect(w, &r);
       },
       {{21, 21}, {60, 21}, {21, 50}, {60, 50}, {40, 21}, {21, 35}},
       {{20, 20}, {22, 22}, {59, 49}, {61, 51}, {40, 30}}},
      {"thin line",
       [](WINDOW w) {
         xvt_dwin_draw_set_pos(w, Pt(11, 71));
         xvt_dwin_draw_line(w, Pt(91, 71));
       },
       {{11, 71}, {50, 71}, {90, 71}},
       {{10, 71}, {91, 71}, {50, 70}, {50, 72}}},
      {"odd places",
       [](WINDOW w) {
         RCT r = Rect(101, 101, 104, 103);
         xvt_dwin_draw_rect(w, &r);
       },
       {{101, 101}, {102, 101}, {103, 101}, {101, 102}, {103, 102}},
       {{100, 101}, {104, 101}, {101, 103}, {101, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WINDOW w = MakeWindow(200, 150);
    xvt_dwin_clear(w, COLOR_WHITE);
    SetTools(w, 1, PAT_HOLLOW, M_COPY);
    c.draw(w);
    const QImage& img = xvt_test::BackingImage(w);
    for (QPoint p : c.black) EXPECT_EQ(BlockColour(img, p.x(), p.y()), 0x000000) << p.x() << "," << p.y();
    for (QPoint p : c.white) EXPECT_EQ(BlockColour(img, p.x(), p.y()), 0xFFFFFF) << p.x() << "," << p.y();
    xvt_vobj_destroy(w);
  }
}

// Text and curves are drawn at device resolution: at a ratio above 1 they have detail finer
// than a logical pixel (a logical image scaled up would have none).
TEST_F(XvtTest, TextAndCurvesAreDrawnAtDevicePixels) {
  const qreal r = ScreenRatio();
  WINDOW w = MakeWindow(200, 150);
  xvt_dwin_clear(w, COLOR_WHITE);
  SetTools(w, 1, PAT_HOLLOW, M_COPY);
  RCT o = Rect(10, 10, 90, 70);
  xvt_dwin_draw_oval(w, &o);
  xvt_dwin_draw_text(w, 10, 120, "Sharp text", -1);
  const QImage& img = xvt_test::BackingImage(w);
  auto mixedBlocks = [&](QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (BlockColour(img, x, y) == -1) ++n;
    return n;
  };
  int inked = 0;
  for (int y = 100; y < 130; ++y)
    for (int x = 10; x < 120; ++x)
      if (BlockColour(img, x, y) != 0xFFFFFF) ++inked;
  EXPECT_GT(inked, 20) << "the text was drawn";
  if (r > 1) {
    EXPECT_GT(mixedBlocks(QRect(8, 8, 85, 65)), 20) << "the oval's edge at device pixels";
    EXPECT_GT(mixedBlocks(QRect(10, 100, 110, 30)), 20) << "the text at device pixels";
  }
}

// Exclusive-or feedback drawn twice leaves the image as it was, at every ratio.
TEST_F(XvtTest, XorFiguresDrawnTwiceRestoreTheDevicePixels) {
  struct Case {
    const char* name;
    int pen;
    PAT_STYLE brush;
    std::function<void(WINDOW)> draw;
  };
  const std::vector<Case> cases = {
      {"oval", 1, PAT_SOLID, [](WINDOW w) { RCT r = Rect(13, 17, 70, 52); xvt_dwin_draw_oval(w, &r); }},
      {"wide line", 3, PAT_HOLLOW, [](WINDOW w) { xvt_dwin_draw_set_pos(w, Pt(5, 5)); xvt_dwin_draw_line(w, Pt(97, 61)); }},
      {"rectangle", 1, PAT_SOLID, [](WINDOW w) { RCT r = Rect(31, 41, 88, 99); xvt_dwin_draw_rect(w, &r); }},
      {"text", 1, PAT_HOLLOW, [](WINDOW w) { xvt_dwin_draw_text(w, 21, 83, "Feedback", -1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WINDOW w = MakeWindow(160, 120);
    xvt_dwin_clear(w, COLOR_WHITE);
    SetTools(w, 1, PAT_SOLID, M_COPY);
    RCT stripe = Rect(0, 30, 160, 60);
    xvt_dwin_draw_rect(w, &stripe);  // blue and black under part of the figure
    const QImage before = xvt_test::BackingImage(w).copy();
    SetTools(w, c.pen, c.brush, M_XOR);
    c.draw(w);
    EXPECT_NE(xvt_test::BackingImage(w), before);
    c.draw(w);
    EXPECT_EQ(xvt_test::BackingImage(w), before);
    xvt_vobj_destroy(w);
  }
}

// Scrolling moves device pixels when the distance is a whole number of them, and otherwise has
// the program draw the rectangle again.
TEST_F(XvtTest, ScrollingMovesDevicePixels) {
  const qreal r = ScreenRatio();
  for (int dv : {10, 1, -3}) {
    SCOPED_TRACE(dv);
    WINDOW w = MakeWindow(100, 100);
    xvt_test::Settle();
    xvt_dwin_clear(w, COLOR_WHITE);
    SetTools(w, 1, PAT_SOLID, M_COPY);
    RCT mark = Rect(20, 40, 30, 50);
    xvt_dwin_draw_rect(w, &mark);
    const QImage before = xvt_test::BackingImage(w).copy();
    Log().clear();
    RCT all = Rect(0, 0, 100, 100);
    xvt_dwin_scroll_rect(w, &all, 0, dv);
    const QImage& after = xvt_test::BackingImage(w);
    double shift = dv * r;
    if (shift == std::floor(shift)) {
      int s = static_cast<int>(shift);
      QRect d = DevicePixels(25, 45, r);
      EXPECT_EQ(after.pixel(d.left(), d.top() + s), before.pixel(d.left(), d.top()));
      RCT b = Log().empty() ? RCT{} : Log().back().ev.v.update.rct;
      ASSERT_EQ(CountOf(w, E_UPDATE), 1);
      EXPECT_EQ(b.bottom - b.top, std::abs(dv)) << "only the uncovered strip";
    } else {
      ASSERT_EQ(CountOf(w, E_UPDATE), 1);
      RCT b = Log().back().ev.v.update.rct;
      EXPECT_EQ(b.bottom - b.top, 100) << "the whole rectangle is drawn again";
    }
    xvt_vobj_destroy(w);
  }
}

// The screen shows the backing image pixel for pixel.
TEST_F(XvtTest, TheScreenShowsTheBackingImageAtDevicePixels) {
  WINDOW w = MakeWindow(120, 90, WSF_CLOSE);
  xvt_test::Settle();
  xvt_dwin_clear(w, COLOR_WHITE);
  SetTools(w, 1, PAT_SOLID, M_COPY);
  RCT o = Rect(10, 10, 100, 80);
  xvt_dwin_draw_oval(w, &o);
  xvt_dwin_draw_text(w, 20, 50, "Shown", -1);
  xvt_test::Settle();
  QImage shot = xvt_test::Grab(w).convertToFormat(QImage::Format_RGB32);
  QImage back = xvt_test::BackingImage(w).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), back.size());
  int differ = 0;
  for (int y = 0; y < back.height(); ++y)
    for (int x = 0; x < back.width(); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFF) != (back.pixel(x, y) & 0xFFFFFF)) ++differ;
  EXPECT_EQ(differ, 0);
}


// Framed controls keep all four frame lines at every ratio, wherever they are placed; the program
// keeps the rectangles it gave.
TEST_F(XvtTest, FramedControlsKeepTheirBordersAtDevicePixels) {
  WINDOW w = MakeWindow(300, 130, WSF_CLOSE);
  xvt_dwin_clear(w, COLOR_WHITE);
  struct Case {
    const char* name;
    QRect given;
    bool textEdit;
  };
  const std::vector<Case> cases = {
      {"list box at odd places", QRect(11, 11, 100, 70), false},
      {"list box at even places", QRect(130, 10, 60, 50), false},
      {"text edit at odd places", QRect(131, 71, 101, 41), true},
      {"text edit at even places", QRect(200, 10, 90, 50), true},
  };
  std::vector<WINDOW> made;
  for (const Case& c : cases) {
    RCT r = Rect(c.given.left(), c.given.top(), c.given.right() + 1, c.given.bottom() + 1);
    WINDOW ctl = c.textEdit ? static_cast<WINDOW>(xvt_tx_create(w, &r, TX_BORDER, nullptr, 0, 100))
                            : xvt_ctl_create(WC_LBOX, &r, "", w, 0, 0, 1);
    ASSERT_NE(ctl, NULL_WIN);
    made.push_back(ctl);
  }
  xvt_test::Settle();
  const QImage shot = xvt_test::Grab(w).convertToFormat(QImage::Format_RGB32);
  const qreal k = shot.devicePixelRatio();
  auto dev = [k](int v) { return static_cast<int>(std::floor(v * k + 1e-9)); };
  // Whether some line of device pixels within logical column (or row) `at`, between from and to,
  // is mostly frame-coloured.
  auto border = [&](bool column, int at, int from, int to) {
    for (int d = dev(at); d < std::max(dev(at) + 1, dev(at + 1)); ++d) {
      int dark = 0, all = 0;
      for (int e = dev(from); e < dev(to); ++e, ++all)
        if (qGray(column ? shot.pixel(d, e) : shot.pixel(e, d)) < 235) ++dark;
      if (dark * 2 > all) return true;
    }
    return false;
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    RCT o;
    xvt_vobj_get_outer_rect(made[i], &o);
    EXPECT_EQ(QRect(QPoint(o.left, o.top), QPoint(o.right - 1, o.bottom - 1)), cases[i].given);
    QRect box = xvt_native_widget(made[i])->geometry();  // where it shows: at most a pixel wider each side
    EXPECT_TRUE(box.contains(cases[i].given));
    EXPECT_TRUE(cases[i].given.adjusted(-1, -1, 1, 1).contains(box));
    const int v0 = box.top() + 10, v1 = box.bottom() - 10, h0 = box.left() + 10, h1 = box.right() - 10;
    EXPECT_TRUE(border(true, box.left(), v0, v1)) << "left";
    EXPECT_TRUE(border(true, box.right(), v0, v1)) << "right";
    EXPECT_TRUE(border(false, box.top(), h0, h1)) << "top";
    EXPECT_TRUE(border(false, box.bottom(), h0, h1)) << "bottom";
  }
}
