// The application life inside xvt_app_create, and the small demo window (kept as a screenshot
// test: the picture is written to xvt_demo.png beside the test program).
#include <QImage>
#include <QWidget>
#include <filesystem>

#include "XvtFixture.h"
#include "xvt/xvt_native.h"

namespace {

struct AppRun {
  bool running = false;
  WINDOW task = NULL_WIN;
  WINDOW doc = NULL_WIN;
  int ticks = 0;
  long timer = 0;
  std::vector<std::string> files;
  bool print = false;
  int filesCount = 0;
  int mainLoopTurns = 0;
  PNT docOrigin{};
  bool dialogOwnedByTask = false;
  RCT docOuter{};
  QRect docSubwindow;  // the document's frame in the task window's client area, caption included
  bool docsInsideTask = false;
  WINDOW docParent = NULL_WIN;
  WINDOW second = NULL_WIN;
  WINDOW focusTop = NULL_WIN;
  QSize taskIcon;  // the largest size of the task window's icon
};
AppRun* gRun;

long DocHandler(WINDOW w, EVENT* ev) { return Recorder(w, ev); }

long TaskHandler(WINDOW w, EVENT* ev) {
  Recorder(w, ev);
  AppRun& r = *gRun;
  switch (ev->type) {
    case E_CREATE: {
      r.task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
      XVT_BOOLEAN print = FALSE;
      r.filesCount = xvt_app_get_files_count(&print);
      r.print = print;
      FILE_SPEC fs;
      while (xvt_app_get_file(&fs)) {
        r.files.push_back(std::string(fs.dir.path) + "|" + fs.name + "|" + fs.type);
        xvt_app_set_file_processed();
      }
      RCT rc = Rect(10, 10, 210, 110);
      r.doc = xvt_win_create(W_DOC, &rc, "Document", 0, r.task, WSF_SIZE | WSF_CLOSE, EM_ALL,
                             DocHandler, 0);
      {
        // A window made on the screen while the task window runs is owned by it: it stays above.
        RCT dr = Rect(300, 50, 400, 120);
        WINDOW dlg = xvt_win_create(W_DBL, &dr, "Tool", 0, NULL_WIN, WSF_CLOSE, EM_ALL, DocHandler, 0);
        r.dialogOwnedByTask = xvt_native_widget(dlg)->parentWidget() == xvt_native_widget(r.task);
        xvt_vobj_destroy(dlg);
      }
      {
        // Windows of the task window are placed in its client area.
        PNT p = Pt(0, 0);
        xvt_vobj_translate_points(r.doc, r.task, &p, 1);
        r.docOrigin = p;
        RCT o;
        xvt_vobj_get_outer_rect(r.doc, &o);
        r.docOuter = o;
        QWidget* taskW = xvt_native_widget(r.task);
        for (QSize s : taskW->window()->windowIcon().availableSizes())
          if (s.width() > r.taskIcon.width()) r.taskIcon = s;
        QWidget* frame = xvt_native_widget(r.doc);
        r.docSubwindow = frame->parentWidget()->geometry();
        // A document named without a parent is the task window's too.
        RCT sr = Rect(60, 40, 260, 140);
        r.second = xvt_win_create(W_DOC, &sr, "Second", 0, NULL_WIN, WSF_SIZE | WSF_CLOSE, EM_ALL,
                                  DocHandler, 0);
        r.docParent = xvt_vobj_get_parent(r.second);
        r.docsInsideTask = !frame->isWindow() && taskW->isAncestorOf(frame) &&
                           taskW->isAncestorOf(xvt_native_widget(r.second)) &&
                           !xvt_native_widget(r.second)->isWindow();
        xvt_vobj_raise(r.doc);
        xvt_test::Settle();
        r.focusTop = xvt_scr_get_focus_topwin();
      }
      // The program's own main loop. The timer that ends it starts here: started before the set-up
      // above, a slow machine let it tick three times inside the pumping there, so the application
      // was gone before the loop began and the loop never ended.
      r.running = true;
      r.timer = xvt_timer_create(r.task, 5);
      while (r.running) {
        ++r.mainLoopTurns;
        xvt_app_process_pending_events();
      }
      return 0;
    }
    case E_TIMER:
      if (++r.ticks == 3) xvt_app_destroy();
      return 0;
    case E_DESTROY:
      r.running = false;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

TEST_F(XvtTest, ApplicationRunsInsideCreateUntilDestroyed) {
  AppRun run;
  gRun = &run;
  std::string cwd = std::filesystem::current_path().string();
  std::vector<std::string> args = {"tessaly", "/p", "photo.vox", "-Bbatch.txt", "-N"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  XVT_CONFIG cfg{};
  cfg.menu_bar_ID = 7502;
  cfg.about_box_ID = 1807;
  cfg.base_appl_name = "Tessaly";
  cfg.appl_name = "Tessaly";
  cfg.taskwin_title = "Tessaly";
  xvt_vobj_set_attr(NULL_WIN, ATTR_APP_713, 1);
  xvt_app_create(static_cast<int>(argv.size()), argv.data(), 0, TaskHandler, &cfg);
  // Back from the application.
  ASSERT_NE(run.task, NULL_WIN);
  EXPECT_EQ(run.ticks, 3);
  EXPECT_GT(run.mainLoopTurns, 0);
  EXPECT_FALSE(xvt_vobj_is_valid(run.task));
  EXPECT_FALSE(xvt_vobj_is_valid(run.doc));
  EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW), NULL_WIN);
  auto t = TypesFor(run.task);
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.front(), E_CREATE);
  EXPECT_EQ(t.back(), E_DESTROY);
  EXPECT_EQ(CountOf(run.task, E_DESTROY), 1);
  EXPECT_EQ(CountOf(run.doc, E_CREATE), 1);
  EXPECT_TRUE(run.dialogOwnedByTask);
  EXPECT_EQ(run.taskIcon, QSize(64, 64)) << "the task window shows the program's icon";
  EXPECT_EQ(run.docOrigin.h, 10);
  EXPECT_EQ(run.docOrigin.v, 10);
  // Documents live in the task window's client area; their outer rectangle is the subwindow with
  // its real caption, above and round the client area.
  EXPECT_TRUE(run.docsInsideTask);
  EXPECT_EQ(run.docParent, run.task);
  QRect outer(QPoint(run.docOuter.left, run.docOuter.top), QPoint(run.docOuter.right - 1, run.docOuter.bottom - 1));
  EXPECT_EQ(outer, run.docSubwindow);
  EXPECT_TRUE(outer.contains(QRect(10, 10, 200, 100)));
  EXPECT_LT(outer.top(), 10 - 10) << "a caption above the client area";
  // Raising a document activates it: focus events follow, and it is the focused top window.
  auto second = TypesFor(run.second);
  EXPECT_NE(std::find(second.begin(), second.end(), E_FOCUS), second.end());
  EXPECT_GE(CountOf(run.doc, E_FOCUS), 1);
  EXPECT_EQ(run.focusTop, run.doc);
  EXPECT_EQ(xvt_vobj_get_parent(run.doc), NULL_WIN);  // gone with the application
  EXPECT_EQ(run.filesCount, 3);
  EXPECT_TRUE(run.print);
  ASSERT_EQ(run.files.size(), 3u);
  EXPECT_EQ(run.files[0], cwd + "|photo.vox|vox");
  EXPECT_EQ(run.files[1], "|-Bbatch.txt|");
  EXPECT_EQ(run.files[2], "|-N|");
  EXPECT_EQ(*reinterpret_cast<short*>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_MENU_BAR)), 7502);
}

TEST_F(XvtTest, ClosingTheTaskWindowAsksToQuit) {
  static int quits;
  quits = 0;
  XVT_CONFIG cfg{};
  cfg.appl_name = "Tessaly";
  cfg.taskwin_title = "Tessaly";
  char arg0[] = "tessaly";
  char* argv[] = {arg0, nullptr};
  xvt_app_create(1, argv, 0, [](WINDOW w, EVENT* ev) -> long {
    Recorder(w, ev);
    if (ev->type == E_CREATE) xvt_timer_create(w, 5);
    if (ev->type == E_TIMER) xvt_native_widget(w)->close();  // the user closes the frame
    if (ev->type == E_QUIT && ++quits == 2) xvt_app_destroy();
    return 0;
  }, &cfg);
  EXPECT_EQ(quits, 2);
}

namespace {

long DemoHandler(WINDOW w, EVENT* ev) {
  Recorder(w, ev);
  if (ev->type == E_UPDATE) {
    xvt_dwin_clear(w, COLOR_LTGRAY);
    DRAW_CTOOLS t;
    xvt_dwin_get_draw_ctools(w, &t);
    t.pen = CPEN{2, PAT_SOLID, P_SOLID, COLOR_BLACK};
    t.brush = CBRUSH{PAT_SOLID, COLOR_BLUE};
    xvt_dwin_set_draw_ctools(w, &t);
    RCT r = Rect(250, 20, 380, 80);
    xvt_dwin_draw_rect(w, &r);
    t.brush.color = COLOR_RED;
    xvt_dwin_set_draw_ctools(w, &t);
    RCT o = Rect(250, 100, 380, 170);
    xvt_dwin_draw_oval(w, &o);
    XVT_FNTID f = xvt_font_create();
    xvt_font_set_descriptor(f, "01\\MS Sans Serif\\1\\10\\NT_01/-13/0/0/0/700/0/0/0/0/1/2/1/34/MS Sans Serif");
    xvt_dwin_set_font(w, f);
    xvt_font_destroy(f);
    xvt_dwin_set_fore_color(w, COLOR_BLACK);
    xvt_dwin_draw_text(w, 250, 200, "Drawn text", -1);
  }
  return 0;
}

// Share of pixels in a rectangle that differ from a colour.
double Differs(const QImage& img, QRect r, QRgb c) {
  int n = 0, all = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x, ++all)
      if ((img.pixel(x, y) & 0xFFFFFF) != (c & 0xFFFFFF)) ++n;
  return all ? double(n) / all : 0;
}

}  // namespace

TEST_F(XvtTest, DemoWindowWithControlsLooksRight) {
  RCT frame = Rect(50, 50, 450, 330);
  WINDOW w = xvt_win_create(W_DOC, &frame, "Toolkit demo", 0, NULL_WIN, WSF_SIZE | WSF_CLOSE,
                            EM_ALL, DemoHandler, 0);
  ASSERT_NE(w, NULL_WIN);
  RCT r;
  WINDOW ok = xvt_ctl_create(WC_PUSHBUTTON, &(r = Rect(10, 10, 110, 40)), "OK", w, CTL_FLAG_DEFAULT, 0, 1);
  xvt_ctl_create(WC_PUSHBUTTON, &(r = Rect(120, 10, 220, 40)), "Cancel", w, 0, 0, 2);
  WINDOW chk = xvt_ctl_create(WC_CHECKBOX, &(r = Rect(10, 50, 220, 72)), "Show preview", w, CTL_FLAG_CHECKED, 0, 3);
  xvt_ctl_create(WC_GROUPBOX, &(r = Rect(10, 78, 220, 150)), "Units", w, 0, 0, 4);
  WINDOW ra = xvt_ctl_create(WC_RADIOBUTTON, &(r = Rect(20, 98, 210, 120)), "Inches", w, 0, 0, 5);
  WINDOW rb = xvt_ctl_create(WC_RADIOBUTTON, &(r = Rect(20, 122, 210, 144)), "Centimetres", w, 0, 0, 6);
  WINDOW group[] = {ra, rb};
  xvt_ctl_check_radio_button(rb, group, 2);
  WINDOW lb = xvt_ctl_create(WC_LISTBUTTON, &(r = Rect(10, 158, 220, 184)), "", w, 0, 0, 7);
  for (const char* s : {"Auto", "JPEG", "TIFF"}) xvt_list_add(lb, -1, s);
  xvt_list_set_sel(lb, 1, TRUE);
  xvt_ctl_create(WC_TEXT, &(r = Rect(10, 192, 220, 210)), "Name:", w, 0, 0, 8);
  xvt_ctl_create(WC_EDIT, &(r = Rect(10, 212, 220, 236)), "Holiday 1998", w, 0, 0, 9);
  TXEDIT tx = xvt_tx_create(w, &(r = Rect(250, 210, 390, 270)), TX_BORDER | TX_WRAP, nullptr, 0, 200);
  xvt_tx_add_par(tx, TX_END_PAR, "A text edit with two paragraphs.");
  xvt_tx_add_par(tx, TX_END_PAR, "Second one.");
  xvt_test::Settle();
  EXPECT_GE(CountOf(w, E_UPDATE), 1);

  // The grab is at the screen's device pixels (ratio k); places below are logical pixels.
  QImage shot = xvt_test::Grab(w);
  ASSERT_FALSE(shot.isNull());
  const qreal k = shot.devicePixelRatio();
  ASSERT_EQ(shot.size(), QSize(qRound(400 * k), qRound(280 * k)));
  std::string name = k == 1 ? "xvt_demo.png" : "xvt_demo@" + QString::number(k).toStdString() + ".png";
  std::string path = (std::filesystem::current_path() / name).string();
  EXPECT_TRUE(shot.save(QString::fromStdString(path)));
  auto at = [k](QRect c) { return QRect(int(c.x() * k), int(c.y() * k), int(c.width() * k), int(c.height() * k)); };
  auto pixel = [&](int x, int y) { return shot.pixel(int(x * k), int(y * k)) & 0xFFFFFF; };

  // What was drawn shows: the blue rectangle with its black frame, the red oval, the text.
  EXPECT_EQ(pixel(300, 50), 0x0000FFu);
  EXPECT_EQ(pixel(250, 20), 0x000000u);
  EXPECT_EQ(pixel(315, 135), 0xFF0000u);
  EXPECT_GT(Differs(shot, at(QRect(250, 186, 80, 16)), 0xC0C0C0), 0.05);
  // The controls cover the backing image where they stand, each drawn with some detail.
  for (QRect logical : {QRect(10, 10, 100, 30), QRect(10, 50, 210, 22), QRect(10, 158, 210, 26),
                        QRect(10, 212, 210, 24), QRect(250, 210, 140, 60)}) {
    QRect c = at(logical);
    double d = Differs(shot, c, 0xC0C0C0);
    EXPECT_GT(d, 0.1) << c.x() << "," << c.y();  // not just the grey background
    const QImage& img = shot;
    int dark = 0;
    for (int y = c.top(); y <= c.bottom(); ++y)
      for (int x = c.left(); x <= c.right(); ++x)
        if (qGray(img.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 10) << c.x() << "," << c.y();  // text or frame lines
  }
  EXPECT_TRUE(xvt_ctl_is_checked(chk));
  EXPECT_TRUE(xvt_ctl_is_checked(rb));
  Log().clear();
  xvt_test::Click(ok);
  EXPECT_EQ(CountOf(w, E_CONTROL), 1);
}
