/*
 * Windows made by MakeWindow deliver their events to Recorder, which appends them to Log and then
 * lets OnEvent, when set, decide the return value. TypesFor and CountOf read the log back by
 * window. Log and hook are statics shared by the whole test program, so SetUp and TearDown clear
 * both.
 */
#pragma once
// Shared fixture: a clean toolkit per test and a handler that records what windows receive.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

struct Seen {
  WINDOW win;
  EVENT ev;
};

inline std::vector<Seen>& Log() {
  static std::vector<Seen> log;
  return log;
}

// Extra behaviour a test attaches to the recording handler.
inline std::function<long(WINDOW, EVENT*)>& OnEvent() {
  static std::function<long(WINDOW, EVENT*)> f;
  return f;
}

inline long Recorder(WINDOW win, EVENT* ev) {
  // Logged before the hook runs, so it precedes events the hook sets off.
  Log().push_back(Seen{win, *ev});
  if (OnEvent()) return OnEvent()(win, ev);
  return 0;
}

inline std::vector<EVENT_TYPE> TypesFor(WINDOW win) {
  std::vector<EVENT_TYPE> t;
  for (auto& s : Log())
    if (s.win == win) t.push_back(s.ev.type);
  return t;
}

inline int CountOf(WINDOW win, EVENT_TYPE type) {
  int n = 0;
  for (auto& s : Log())
    if (s.win == win && s.ev.type == type) ++n;
  return n;
}

inline RCT Rect(int left, int top, int right, int bottom) {
  RCT r;
  xvt_rect_set(&r, static_cast<short>(left), static_cast<short>(top), static_cast<short>(right),
               static_cast<short>(bottom));
  return r;
}

inline PNT Pt(int h, int v) {
  PNT p;
  p.h = static_cast<short>(h);
  p.v = static_cast<short>(v);
  return p;
}

inline uint32_t Px(WINDOW w, int x, int y) {
  // Drops the top byte: 0xFF102030 compares as 0x102030.
  return xvt_test::BackingImage(w).pixel(x, y) & 0xFFFFFFu;
}

class XvtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xvt_test::EnsureApp();
    xvt_test::Reset();
    Log().clear();
    OnEvent() = nullptr;
  }
  void TearDown() override {
    // The hook goes first, since it may capture locals of the finished test body; the log goes
    // last, dropping whatever Reset delivers.
    OnEvent() = nullptr;
    xvt_test::Reset();
    Log().clear();
  }
  // A top-level document window on the screen, created with the recording handler.
  WINDOW MakeWindow(int w = 200, int h = 150, long flags = WSF_SIZE | WSF_CLOSE,
                    WINDOW parent = NULL_WIN, WIN_TYPE type = W_DOC) {
    // The defaults give left 40, top 60, right 240, bottom 210.
    RCT r = Rect(40, 60, 40 + w, 60 + h);
    return xvt_win_create(type, &r, "test", 0, parent, flags, EM_ALL, Recorder, 0);
  }
};
