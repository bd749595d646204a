/*
 * Checks what a view tree paints, and which area it invalidates, by reading pixels of the window's
 * backing image and the update rectangles its handler received. The tests build panels under a
 * root view tied to a native window, call DoDraw on the root themselves and compare colours
 * through At. The null rectangle passed to DoDraw or Invalidate stands for the whole view.
 */
#include <QColor>
#include <QImage>

#include "Fixture.h"
#include "framework/views/FilledPanel.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

std::vector<RCT>& Updates()
{
    static std::vector<RCT> u;
    return u;
}

// Records update rectangles and draws nothing, so the panels' colours reach the window through the
// explicit DoDraw calls.
long Quiet(WINDOW, EVENT* ev)
{
    if (ev->type == E_UPDATE)
        Updates().push_back(ev->v.update.rct);
    return 0;
}

struct DrawTest : FrameworkTest {
    WINDOW win = NULL_WIN;
    CSubview* root = nullptr;
    void SetUp() override
    {
        FrameworkTest::SetUp();
        xvt_test::EnsureApp();
        RCT r{0, 0, 200, 200};
        win = xvt_win_create(W_DOC, &r, "draw", 0, NULL_WIN, 0, EM_ALL, Quiet, 0);
        ASSERT_NE(win, NULL_WIN);
        root = new CSubview(nullptr, CRect(0, 0, 200, 200));
        root->SetOwnXVTWindow(win);
    }
    void TearDown() override
    {
        delete root;
        xvt_test::Reset();
        FrameworkTest::TearDown();
    }
    QRgb At(int x, int y) const { return xvt_test::BackingImage(win).pixel(x, y) & 0xFFFFFFu; }
    static CEnvironment Filled(COLOR back)
    {
        CEnvironment e;
        e.SetBackgroundColor(back);
        return e;
    }
};

TEST_F(DrawTest, PanelFillsItsFrameInItsOwnColourClippedByItsEnclosure)
{
    auto* box = new CSubview(root, CRect(20, 20, 120, 120));
    // Frames are relative to the enclosure: in window coordinates the panel covers 70 to 170, and
    // the box cuts it off at 120.
    auto* panel = new FilledPanel(box, CRect(50, 50, 150, 150));  // sticks out of the box
    panel->SetEnvironment(Filled(0xFF0000), 0);
    root->DoDraw(CGlobalClassLib::GetNullRect());
    EXPECT_EQ(At(100, 100), 0xFF0000u);
    EXPECT_NE(At(130, 130), 0xFF0000u);  // outside the box: clipped
    EXPECT_NE(At(60, 60), 0xFF0000u);    // not in the panel
    // The bevel's black line runs along the bottom edge inside the clip.
    EXPECT_EQ(At(100, 119), 0xFF0000u);
}

TEST_F(DrawTest, LaterSubviewsDrawOverEarlierOnes)
{
    auto* under = new FilledPanel(root, CRect(10, 10, 100, 100));
    auto* over = new FilledPanel(root, CRect(50, 50, 150, 150));
    under->SetEnvironment(Filled(0x00FF00), 0);
    over->SetEnvironment(Filled(0x0000FF), 0);
    root->DoDraw(CGlobalClassLib::GetNullRect());
    // (30, 30) lies in the first panel alone, (70, 70) in both, so the second point shows which
    // was drawn last.
    EXPECT_EQ(At(30, 30), 0x00FF00u);
    EXPECT_EQ(At(70, 70), 0x0000FFu);
    root->BringToFront(under);
    root->DoDraw(CGlobalClassLib::GetNullRect());
    EXPECT_EQ(At(70, 70), 0x00FF00u);
}

// A panel that takes other views away when it draws.
struct RemovingPanel : FilledPanel {
    using FilledPanel::FilledPanel;
    std::vector<CView*> doomed;
    void Draw(const CRect& clip) override
    {
        for (CView* v : doomed)
            delete v;
        // Emptied so that a second draw does not delete the same views again. A panel must not
        // list itself, as it goes on drawing below.
        doomed.clear();
        FilledPanel::Draw(clip);
    }
};

TEST_F(DrawTest, ViewsRemovedWhileTheirSiblingsDrawAreSkippedAndTheRestDrawn)
{
    // Left to right: a, b (removes a and d), c, d, e; each 30 wide.
    FilledPanel* p[5] = {};
    RemovingPanel* remover = nullptr;
    for (int i = 0; i < 5; ++i) {
        const CRect r(float(10 + i * 35), 10, float(40 + i * 35), 40);
        p[i] = i == 1 ? (remover = new RemovingPanel(root, r)) : new FilledPanel(root, r);
        p[i]->SetEnvironment(Filled(0x0000FF), 0);
    }
    // At this point a has already painted, so its pixels would prove nothing; d still waits for
    // its turn.
    remover->doomed = {p[0], p[3]};
    root->DoDraw(CGlobalClassLib::GetNullRect());
    EXPECT_EQ(root->SubviewCount(), 3u);
    EXPECT_EQ(At(60, 25), 0x0000FFu);   // b
    EXPECT_EQ(At(95, 25), 0x0000FFu);   // c: after an earlier view went
    EXPECT_NE(At(130, 25), 0x0000FFu);  // d: removed before its turn
    EXPECT_EQ(At(165, 25), 0x0000FFu);  // e
}

TEST_F(DrawTest, InvalidateWithTheNullRectangleCoversTheViewOnly)
{
    auto* box = new CSubview(root, CRect(30, 40, 80, 90));
    // Flushes the updates left over from creating the window, so that the recorded rectangle stems
    // from the Invalidate below.
    xvt_test::Settle();
    Updates().clear();
    box->Invalidate(CGlobalClassLib::GetNullRect());
    xvt_test::Settle();
    ASSERT_FALSE(Updates().empty());
    const RCT& u = Updates().back();
    EXPECT_EQ(u.left, 30);
    EXPECT_EQ(u.top, 40);
    EXPECT_EQ(u.right, 80);
    EXPECT_EQ(u.bottom, 90);
}

}  // namespace
