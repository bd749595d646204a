/*
 * These tests cover the busy cursor, whose state is global to the program: starting and cancelling
 * it, and setting it aside while a question is asked. Since that state would carry over, the
 * fixture resets it before and after each test. The flags are read through the busy cursor
 * functions, and the cursor really shown is read from Qt's override cursor.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "framework/base/BusyCursor.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

long Quiet(WINDOW, EVENT*) { return 0; }

struct BusyCursorTest : ::testing::Test {
    void SetUp() override
    {
        xvt_test::EnsureApp();
        ResetBusyCursor();
    }
    void TearDown() override
    {
        ResetBusyCursor();
        xvt_test::Reset();
    }
    static bool WatchShown() { return QApplication::overrideCursor() != nullptr; }
};

// Begins are not counted: after two of them a single cancel is enough.
TEST_F(BusyCursorTest, OneCancelEndsAnyNumberOfBegins)
{
    CancelBusyCursor();  // not busy: nothing
    EXPECT_FALSE(IsBusyCursorOn());
    BeginBusyCursor();
    BeginBusyCursor();
    EXPECT_TRUE(IsBusyCursorOn());
    EXPECT_TRUE(WatchShown());
    CancelBusyCursor();
    EXPECT_FALSE(IsBusyCursorOn());
}

TEST_F(BusyCursorTest, CancellingPutsTheFocusedWindowsCursorBack)
{
    RCT r{0, 0, 100, 100};
    WINDOW w = xvt_win_create(W_DOC, &r, "c", 0, NULL_WIN, 0, EM_ALL, Quiet, 0);
    xvt_scr_set_focus_vobj(w);
    SetWindowCursor(w, 0);
    BeginBusyCursor();
    EXPECT_TRUE(WatchShown());
    // Whether the window really gets the focus depends on the platform the test runs on, so both
    // outcomes are allowed. The visible cursor is checked only when the window has the focus.
    if (xvt_scr_get_focus_topwin() == w) {
        CancelBusyCursor();
        EXPECT_FALSE(WatchShown());
    } else {
        CancelBusyCursor();  // no focused window: only the flags change
    }
    EXPECT_FALSE(IsBusyCursorOn());
    // After the cancel the cursor is not only off but also marked as suspended.
    EXPECT_TRUE(IsBusyCursorSuspended());
}

TEST_F(BusyCursorTest, NegativeCursorIdIsIgnored)
{
    RCT r{0, 0, 100, 100};
    WINDOW w = xvt_win_create(W_DOC, &r, "c", 0, NULL_WIN, 0, EM_ALL, Quiet, 0);
    SetWindowCursor(w, 3);
    // The negative id must leave the cursor 3 set just before in place.
    SetWindowCursor(w, -1);
    EXPECT_EQ(xvt_win_get_cursor(w), 3);
}

TEST_F(BusyCursorTest, QuestionAskedWithoutTheBusyCursorBringsItBack)
{
    // Not busy: the cursor is left alone.
    xvt_test::PushButton(1);
    EXPECT_EQ(AskWithoutBusyCursor("Go on", "Cancel", nullptr, "Short of room"), 1);
    EXPECT_FALSE(IsBusyCursorOn());
    // Busy: off while asking, on again after the answer.
    BeginBusyCursor();
    // The scripted button number comes back as the result, counted from 1: 2 stands for "B".
    xvt_test::PushButton(2);
    EXPECT_EQ(AskWithoutBusyCursor("A", "B", "C", "Which?"), 2);
    EXPECT_TRUE(IsBusyCursorOn());
    EXPECT_TRUE(WatchShown());
    ASSERT_FALSE(xvt_test::ShownDialogs().empty());
    EXPECT_EQ(xvt_test::ShownDialogs().back().text, "Which?");
    EXPECT_EQ(xvt_test::ShownDialogs().back().buttons, (std::vector<std::string>{"A", "B", "C"}));
    CancelBusyCursor();
}

}  // namespace
