/*
 * These tests check the scroller in both its forms: one with bars of its own inside a window, and
 * one that uses the window's bars. Scroll origins are zero or negative, while bar positions are
 * the same distances as positive numbers. The first tests look at the numbers alone; the later
 * ones also read pixels from the window's backing image and the native places of the bars. The
 * fixture's scroller shows 200 by 100 of a 500 by 400 area, which sets the limits the expected
 * values run into.
 */
#include <QImage>

#include <string>
#include <utility>
#include <vector>

#include "AppFixture.h"
#include "framework/core/CScroller.h"
#include "framework/base/ControlRect.h"
#include "app/ControlRectNormaliser.h"
#include "power/CEnvironment.h"
#include "framework/base/KeyEvent.h"

namespace {

// Adds a document, a window and a scroller to the running application. Deleting the document in
// TearDown is enough to remove the window and what is in it, and it has to come before the
// application is shut down.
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
    // Actions 1 and 2 go a line of 8 back and forward, 3 and 4 a page of 80. The origin stays
    // between 0 and 200 - 500 = -300, so a page from -296 stops at -300 and a line back from -4
    // stops at 0.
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
    // The thumb goes to the nearest multiple of the line step 8: 13 to 16, 3 to 0, and 100,
    // halfway between, up to 104. Near the end the limit wins: 299 gives 300, not 296.
    for (const Case& c : {Case{13, -16}, Case{3, 0}, Case{299, -300}, Case{100, -104}}) {
        s->DoHScroll(5, c.thumb);
        EXPECT_EQ(s->GetScrollOrigin().x, c.want) << c.thumb;
    }
    s->ScrollTo(CPoint(0, 0));
    // Action 6 is the thumb while it is being dragged. It is ignored until tracking is switched
    // on, and then snaps as action 5 does.
    s->DoHScroll(6, 13);  // dragging without thumb tracking
    EXPECT_EQ(s->GetScrollOrigin().x, 0);
    s->SetThumbTracking(1);
    s->DoHScroll(6, 13);
    EXPECT_EQ(s->GetScrollOrigin().x, -16);
}

TEST_F(CScrollerTest, BarsFollowTheOrigin)
{
    HorizontalBar();
    s->DoHScroll(4, 0);
    long min = -1, max = -1;
    s->GetHBar()->GetRange(&min, &max);
    EXPECT_EQ(min, 0);
    // The range is the whole virtual width and the proportion is the visible 200. The position,
    // 80, is the origin -80 with its sign turned.
    EXPECT_EQ(max, 500);
    EXPECT_EQ(s->GetHBar()->GetPosition(), 80);
    EXPECT_EQ(s->GetHBar()->GetProportion(), 200);
}

TEST_F(CScrollerTest, ScrollMovesSubviewsByWholePixelsAndSubPixelScrollsNothing)
{
    CUnits units(2.0, 2.0);
    s->SetUnits(&units);
    auto* inner = new CView(s, CRect(10, 10, 20, 20));
    CRect before = inner->GetGlobalFrame();
    // At two pixels a unit this is half a pixel. The origin does not move at all, so it cannot
    // drift away from the pixels on the screen.
    s->ScrollTo(CPoint(-0.25f, 0));  // half a pixel
    EXPECT_EQ(s->GetScrollOrigin().x, 0);
    EXPECT_EQ(inner->GetGlobalFrame(), before);
    s->ScrollTo(CPoint(-5, -1));
    EXPECT_EQ(s->GetScrollOrigin(), CPoint(-5, -1));
    CRect after = inner->GetGlobalFrame();
    EXPECT_EQ(after.left, before.left - 5);
    EXPECT_EQ(after.top, before.top - 1);
    // The units are local to this test and the scroller lives until TearDown, so the pointer has
    // to be taken back.
    s->SetUnits(nullptr);
}

TEST_F(CScrollerTest, ScrollByKeysAndFrameWidening)
{
    s->SetScrollBars(true, true, 0, 8, 80, 1, 0);
    // Positive amounts scroll forward. The 5 becomes a whole line step of 8, and the distance
    // really moved is returned, also as a positive number.
    CPoint moved = s->ScrollBy(5, 0);
    EXPECT_EQ(s->GetScrollOrigin().x, -8);
    EXPECT_EQ(moved.x, 8);
    s->DoKey(KeyEvent(static_cast<unsigned>(K_DOWN)));
    EXPECT_EQ(s->GetScrollOrigin().y, -8);
    // Page down adds 80 to the 8 already scrolled, and the line up below takes 8 off again.
    s->DoKey(KeyEvent(static_cast<unsigned>(K_NEXT)));
    EXPECT_EQ(s->GetScrollOrigin().y, -88);
    s->DoKey(KeyEvent(static_cast<unsigned>(K_UP)));
    EXPECT_EQ(s->GetScrollOrigin().y, -80);
    EXPECT_EQ(s->GetVBar()->GetPosition(), 80);
    // A frame too small for the bars is enlarged, so that each bar's thickness plus 2 still fits.
    s->SetFrame(CRect(0, 0, 5, 5));
    EXPECT_GE(s->GetFrame().Width(), xvt_vobj_get_attr(NULL_WIN, ATTR_VSCROLL_WIDTH) + 2);
    EXPECT_GE(s->GetFrame().Height(), xvt_vobj_get_attr(NULL_WIN, ATTR_HSCROLL_HEIGHT) + 2);
}

TEST_F(CScrollerTest, BarsAreNotScrolledContent)
{
    s->SetScrollBars(true, true, 0, 8, 80, 1, 0);
    // Both bars name the scroller as their enclosure but are not in its list of subviews;
    // otherwise they would scroll along with the contents.
    EXPECT_EQ(s->SubviewCount(), 0u);
    EXPECT_EQ(s->GetVBar()->GetEnclosure(), s);
}

}  // namespace

namespace {

TEST_F(CScrollerTest, WindowFormUsesTheWindowsOwnBars)
{
    auto* w = new TestWin(doc, "bars", CWindow::kHScroll | CWindow::kVScroll | 3, W_DOC, NULL_WIN,
                          CRect(0, 0, 300, 200));
    auto* ws = new CScroller(w, 1000, 1000);
    EXPECT_TRUE(ws->HasWindowBars());
    // This form makes no horizontal bar of its own but works with the window's.
    EXPECT_EQ(ws->GetHBar(), w->GetHScrollBar());
    EXPECT_EQ(ws->GetVisibleArea(), ws->GetFrame());
    ws->SetScrollBars(true, true, 0, 10, 100, 1, 0);
    EVENT ev{};
    ev.type = E_VSCROLL;
    ev.v.scroll.what = SC_LINE_DOWN;
    // The event enters through the native window, so this tests the whole path from the window to
    // the scroller. A line is 10 here and a page 100.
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

namespace {

// A square in one colour; while a scroll's exposed strip is drawn it asks to be drawn after the scroll.
struct Square : CView {
    COLOR colour;
    std::vector<std::string>* log;
    Square(CSubview* enc, const CRect& f, COLOR c, std::vector<std::string>* l) : CView(enc, f), colour(c), log(l) {}
    void Draw(const CRect&) override
    {
        // The check has to come before any drawing: when it answers true the view is drawn again
        // after the scroll, so this call must leave the window untouched.
        if (CScroller::DeferRedraw(this)) {
            log->push_back("deferred");
            return;
        }
        log->push_back("drawn");
        DRAW_CTOOLS t{};
        xvt_dwin_get_draw_ctools(GetXVTWindow(), &t);
        t.brush.color = colour;
        t.brush.pat = PAT_SOLID;
        // Without a pen there is no outline, so the whole rectangle has the brush colour.
        t.pen.pat = PAT_HOLLOW;
        xvt_dwin_set_draw_ctools(GetXVTWindow(), &t);
        RCT r;
        // The global frame includes the scroll origin, so the square is drawn where it currently
        // appears.
        CRectToRct(GetGlobalFrame(), &r);
        xvt_dwin_draw_rect(GetXVTWindow(), &r);
    }
};

struct ScrollerOnScreenTest : CScrollerTest {
    unsigned At(int x, int y) const { return xvt_test::BackingImage(win->GetOwnXVTWindow()).pixel(x, y) & 0xFFFFFFu; }
    // Marks the whole window for drawing and lets the pending events run, so the pixels are up to
    // date when it returns.
    void Update()
    {
        xvt_dwin_invalidate_rect(win->GetOwnXVTWindow(), nullptr);
        xvt_test::Settle();
    }
};

TEST_F(ScrollerOnScreenTest, ScrollingMovesPixelsAndRedrawsDeferredViewsAfterwards)
{
    std::vector<std::string> moved, edge;
    new Square(s, CRect(20, 20, 40, 40), 0xFF0000, &moved);
    new Square(s, CRect(195, 20, 215, 40), 0x0000FF, &edge);  // partly beyond the right edge
    Update();
    ASSERT_EQ(At(25, 25), 0xFF0000u);
    // The first full drawing has filled both logs; they are emptied so that they hold just what
    // the scroll causes.
    moved.clear();
    edge.clear();
    s->ScrollTo(CPoint(-10, -5));
    // The red square moves from 20..40 by 20..40 to 10..30 by 15..35. (12, 17) is inside its new
    // place, and (35, 37) was inside the old one.
    EXPECT_EQ(At(12, 17), 0xFF0000u) << "the pixels moved by whole pixels";
    EXPECT_NE(At(35, 37), 0xFF0000u);
    EXPECT_TRUE(moved.empty()) << "a view outside the exposed strip is not drawn again";
    EXPECT_EQ(edge, (std::vector<std::string>{"deferred", "drawn"})) << "drawn once the scroll is over";
    // The scroll exposes the strip from 190 to 200. The blue square now covers 185..205, so this
    // pixel comes from the drawing done after the scroll.
    EXPECT_EQ(At(192, 25), 0x0000FFu);
}

TEST_F(ScrollerOnScreenTest, OneOriginSeenThroughEitherClass)
{
    s->ScrollTo(CPoint(-40, -8));
    CVirtualFrame* base = s;
    EXPECT_EQ(base->GetScrollOrigin(), CPoint(-40, -8));
    // The limits become 200 - 250 = -50 and 100 - 150 = -50, which the origin (-40, -8) still
    // meets, so it stays.
    base->SetVirtualSize(250, 150);  // shrinks under the origin: pulled back
    EXPECT_EQ(s->GetScrollOrigin(), CPoint(-40, -8));
    // Now the limits are -20 and -4, and the origin is pulled back to them.
    base->SetVirtualSize(220, 104);
    EXPECT_EQ(s->GetScrollOrigin(), CPoint(-20, -4));
    base->SetVirtualSize(100, 50);  // smaller than the view
    EXPECT_EQ(s->GetScrollOrigin(), CPoint(0, 0));
}

TEST_F(ScrollerOnScreenTest, WindowFormClearsTheWindowInItsOwnColour)
{
    auto* w = new TestWin(doc, "bars", CWindow::kVScroll | 3, W_DOC, NULL_WIN, CRect(0, 0, 300, 200));
    CEnvironment red;
    red.SetBackgroundColor(0xFF0000);
    w->SetEnvironment(red, 0);
    auto* ws = new CScroller(w, 1000, 1000);
    CEnvironment blue;
    blue.SetBackgroundColor(0x0000FF);
    // Window and scroller get different colours, so the pixel tells which of the two was used for
    // clearing: the scroller's blue.
    ws->SetEnvironment(blue, 0);
    xvt_dwin_invalidate_rect(w->GetOwnXVTWindow(), nullptr);
    xvt_test::Settle();
    EXPECT_EQ(xvt_test::BackingImage(w->GetOwnXVTWindow()).pixel(50, 50) & 0xFFFFFFu, 0x0000FFu);
}

// The native bar covers only what its scroller's enclosure shows; nothing shown sends it out of sight.
TEST_F(ScrollerOnScreenTest, BarsArePlacedInsideTheEnclosureAndFollowAMove)
{
    // The normaliser is a global setting that decides where native controls are placed. It is
    // removed at the end, so that it does not affect other tests.
    SetControlRectNormaliser(&ControlRectNormaliser);
    auto* narrow = new CSubview(win, CRect(0, 150, 150, 260));  // shows x 0..150 only
    auto* inner = new CScroller(narrow, CRect(0, 0, 200, 100), 500, 500);
    inner->SetScrollBars(false, true, 0, 8, 80, 1, 0);
    // Gives the place of a view's native window in its parent's coordinates, by translating the
    // top left corner of its client area. PNT holds the vertical value first, hence the order top,
    // left.
    auto nativeLeftTop = [](CView* v) {
        RCT r;
        xvt_vobj_get_client_rect(v->GetOwnXVTWindow(), &r);
        PNT p{r.top, r.left};
        xvt_vobj_translate_points(v->GetOwnXVTWindow(), xvt_vobj_get_parent(v->GetOwnXVTWindow()), &p, 1);
        return std::make_pair(static_cast<int>(p.h), static_cast<int>(p.v));
    };
    // The bar sits at the right edge of a scroller 200 wide, beyond the 150 its enclosure shows,
    // so nothing of it is visible and it is put at (-50, -50).
    EXPECT_EQ(nativeLeftTop(inner->GetVBar()), std::make_pair(-50, -50));
    auto* wide = new CSubview(win, CRect(100, 0, 400, 140));
    // The new enclosure starts at 100 and is 300 wide, so the whole scroller fits. The bar's right
    // edge is then at 100 + 200, and the native bar must have followed it there.
    inner->SetEnclosure(wide);
    CRect g = inner->GetVBar()->GetGlobalFrame();
    EXPECT_EQ(g.left, 100 + 200 - xvt_vobj_get_attr(NULL_WIN, ATTR_VSCROLL_WIDTH));
    EXPECT_EQ(g.top, 0);
    EXPECT_EQ(nativeLeftTop(inner->GetVBar()), std::make_pair(static_cast<int>(g.left), 0));
    EXPECT_EQ(inner->SubviewCount(), 0u) << "bars stay out of the scrolled content";
    CEnvironment own;
    own.SetBackgroundColor(0x00FF00);
    inner->GetVBar()->SetEnvironment(own, 0);
    CEnvironment next;
    next.SetBackgroundColor(0x123456);
    inner->SetEnvironment(next, 0);
    // Setting the scroller's environment passes it on to the bar and replaces the one the bar was
    // given just before.
    EXPECT_EQ(inner->GetVBar()->GetEnvironment()->GetBackgroundColor(), 0x123456);
    SetControlRectNormaliser(nullptr);
}

}  // namespace
