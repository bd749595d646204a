/*
 * Checks how a scroller turns line, page, thumb and key actions into a scroll origin, for a
 * content of 500 by 400 seen through a frame of 200 by 100. Scrolling right or down makes the
 * origin negative, while the bars show the same distance as a positive number. The fixture builds
 * a document, a window in it and a scroller in that window, and the tests call the scroller
 * directly. The last test builds a second scroller on a window's own bars and reaches it through
 * toolkit events instead.
 */
#include "AppFixture.h"
#include "XVTCustom/CScroller.h"
#include "graphics/KeyEvent.h"

namespace {

struct CScrollerTest : AppTest {
    TestDoc* doc = nullptr;
    TestWin* win = nullptr;
    CScroller* s = nullptr;
    void SetUp() override
    {
        AppTest::SetUp();
        doc = new TestDoc(app_, "d");
        win = new TestWin(doc, "w", 3, W_DOC, NULL_WIN, CRect(0, 0, 400, 300));
        s = new CScroller(win, CRect(0, 0, 200, 100), 500, 400);
    }
    void TearDown() override
    {
        // The document was made with the base fixture's app_, so it goes before the base
        // tear-down.
        delete doc;
        AppTest::TearDown();
    }
    // Horizontal bar only: the visible width is the frame's.
    void HorizontalBar() { s->SetScrollBars(true, false, 0, 8, 80, 1, 0); }
};

TEST_F(CScrollerTest, LineAndPageActions)
{
    HorizontalBar();
    struct Case {
        float from;
        int action;
        float want;
    };
    // Actions 1 and 2 step a line of 8 back and forward, 3 and 4 a page of 80. The origin stays
    // between 200 - 500 = -300 and 0, so a line forward from -296 stops at -300 instead of -304,
    // and a line back from -4 stops at 0 instead of 4.
    const Case cases[] = {
        {0, 2, -8}, {-296, 4, -300}, {-4, 1, 0}, {-100, 3, -20}, {-296, 2, -300}, {0, 1, 0},
    };
    for (const Case& c : cases) {
        s->ScrollTo(CPoint(c.from, 0));
        s->DoHScroll(c.action, 0);
        EXPECT_EQ(s->GetScrollOrigin().x, c.want) << c.from << " action " << c.action;
    }
}

TEST_F(CScrollerTest, ThumbSnapsToLineSteps)
{
    HorizontalBar();
    struct Case {
        long thumb;
        float want;
    };
    // A thumb position goes to the nearest line step: 13 is 1.625 lines and becomes 16, 100 is
    // 12.5 lines and becomes 104. At the end the limit counts, not the step: 299 gives 300, which
    // is no multiple of 8.
    for (const Case& c : {Case{13, -16}, Case{3, 0}, Case{299, -300}, Case{100, -104}}) {
        s->DoHScroll(5, c.thumb);
        EXPECT_EQ(s->GetScrollOrigin().x, c.want) << c.thumb;
    }
    s->ScrollTo(CPoint(0, 0));
    s->DoHScroll(6, 13);  // dragging without thumb tracking
    EXPECT_EQ(s->GetScrollOrigin().x, 0);
    // With tracking on, the same drag moves the content and snaps as action 5 does.
    s->SetThumbTracking(1);
    s->DoHScroll(6, 13);
    EXPECT_EQ(s->GetScrollOrigin().x, -16);
}

TEST_F(CScrollerTest, BarsFollowTheOrigin)
{
    HorizontalBar();
    // One page forward puts the origin at -80 and the bar at 80. The range is the content's width
    // and the proportion the visible width, so the last position in reach is 500 - 200 = 300.
    s->DoHScroll(4, 0);
    long min = -1, max = -1;
    s->GetHBar()->GetRange(&min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 500);
    EXPECT_EQ(s->GetHBar()->GetPosition(), 80);
    EXPECT_EQ(s->GetHBar()->GetProportion(), 200);
}

TEST_F(CScrollerTest, ScrollMovesSubviewsByWholePixelsAndSubPixelScrollsNothing)
{
    // Two pixels to a unit, so a quarter unit is half a pixel. Such a move is dropped whole: the
    // origin stays 0 and keeps no fraction.
    CUnits units(2.0, 2.0);
    s->SetUnits(&units);
    auto* inner = new CView(s, CRect(10, 10, 20, 20));
    CRect before = inner->GetGlobalFrame();
    s->ScrollTo(CPoint(-0.25f, 0));  // half a pixel
    EXPECT_EQ(s->GetScrollOrigin().x, 0);
    EXPECT_EQ(inner->GetGlobalFrame(), before);
    s->ScrollTo(CPoint(-5, -1));
    EXPECT_EQ(s->GetScrollOrigin(), CPoint(-5, -1));
    CRect after = inner->GetGlobalFrame();
    EXPECT_EQ(after.left, before.left - 5);
    EXPECT_EQ(after.top, before.top - 1);
    // The units object is a local and the scroller stays until TearDown, so the scroller must let
    // go of it here.
    s->SetUnits(nullptr);
}

TEST_F(CScrollerTest, ScrollByKeysAndFrameWidening)
{
    s->SetScrollBars(true, true, 0, 8, 80, 1, 0);
    // A request of 5 becomes one full line of 8. The result is the distance moved, positive
    // although the origin goes to -8.
    CPoint moved = s->ScrollBy(5, 0);
    EXPECT_EQ(s->GetScrollOrigin().x, -8);
    EXPECT_EQ(moved.x, 8);
    s->DoKey(KeyEvent(static_cast<unsigned>(K_DOWN)));
    EXPECT_EQ(s->GetScrollOrigin().y, -8);
    // A page down adds 80 to the line already scrolled, -8 to -88, and a line up then gives -80.
    s->DoKey(KeyEvent(static_cast<unsigned>(K_NEXT)));
    EXPECT_EQ(s->GetScrollOrigin().y, -88);
    s->DoKey(KeyEvent(static_cast<unsigned>(K_UP)));
    EXPECT_EQ(s->GetScrollOrigin().y, -80);
    EXPECT_EQ(s->GetVBar()->GetPosition(), 80);
    // A frame too small for its bars is widened to at least the bar's thickness plus 2 in each
    // direction.
    s->SetFrame(CRect(0, 0, 5, 5));
    EXPECT_GE(s->GetFrame().Width(), xvt_vobj_get_attr(NULL_WIN, ATTR_VSCROLL_WIDTH) + 2);
    EXPECT_GE(s->GetFrame().Height(), xvt_vobj_get_attr(NULL_WIN, ATTR_HSCROLL_HEIGHT) + 2);
}

TEST_F(CScrollerTest, BarsAreNotScrolledContent)
{
    // The bars have the scroller as their enclosure but do not count as its subviews.
    s->SetScrollBars(true, true, 0, 8, 80, 1, 0);
    EXPECT_EQ(s->SubviewCount(), 0u);
    EXPECT_EQ(s->GetVBar()->GetEnclosure(), s);
}

}  // namespace

namespace {

TEST_F(CScrollerTest, WindowFormUsesTheWindowsOwnBars)
{
    auto* w = new TestWin(doc, "bars", CWindow::kHScroll | CWindow::kVScroll | 3, W_DOC, NULL_WIN,
                          CRect(0, 0, 300, 200));
    // Without a rectangle the scroller adopts the bars of its window, which the two scroll flags
    // above ask for. They take no room from it, so its visible area is its whole frame.
    auto* ws = new CScroller(w, 1000, 1000);
    EXPECT_TRUE(ws->HasWindowBars());
    EXPECT_EQ(ws->GetHBar(), w->GetHScrollBar());
    EXPECT_EQ(ws->GetVisibleArea(), ws->GetFrame());
    ws->SetScrollBars(true, true, 0, 10, 100, 1, 0);
    EVENT ev{};
    ev.type = E_VSCROLL;
    ev.v.scroll.what = SC_LINE_DOWN;
    // Dispatching to the window checks the way from the window's bar to the scroller: a line down
    // moves y by 10, a page right moves x by 100.
    xvt_win_dispatch_event(w->GetOwnXVTWindow(), &ev);
    EXPECT_EQ(ws->GetScrollOrigin().y, -10);
    ev.type = E_HSCROLL;
    ev.v.scroll.what = SC_PAGE_DOWN;
    xvt_win_dispatch_event(w->GetOwnXVTWindow(), &ev);
    EXPECT_EQ(ws->GetScrollOrigin().x, -100);
    EXPECT_EQ(ws->GetHBar()->GetPosition(), 100);
    delete ws;  // the window's bars stay with the window
    EXPECT_NE(w->GetHScrollBar(), nullptr);
    EXPECT_TRUE(w->Close());
}

}  // namespace
