// A page shown through the page tile cache in a work area of a real toolkit window, scrolled with the pan
// mode's drag and zoomed with clicks: once the idle refresh is done the window's backing image must
// equal a direct render of the area.

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/views/AppFixture.h"
#include "graphics/render/OffscreenPool.h"
#include "graphics/render/PageTileCache.h"
#include "graphics/render/TilePixmap.h"
#include "graphics/workarea/ToolHandler.h"
#include "graphics/workarea/XWorkArea.h"

namespace {

// A page of a few "photos" on white, in page units; colours vary per unit so that any misplaced
// pixel shows.
struct FakePage {
    struct Photo {
        int left, top, right, bottom;
    };
    std::vector<Photo> photos{{20, 20, 180, 140}, {200, 30, 330, 200}, {40, 170, 170, 290}};
    QRgb At(int x, int y) const
    {
        for (const Photo& p : photos)
            if (x >= p.left && x < p.right && y >= p.top && y < p.bottom)
                return qRgb((x * 3) & 255, (y * 5) & 255, ((x ^ y) * 7) & 255);
        return qRgb(255, 255, 255);
    }
};

// The page at the view's zoom and origin: view pixel (x, y) shows the page point under its centre.
QRgb RenderPixel(const FakePage& page, const XWorkArea& area, int x, int y)
{
    CPoint d = area.ViewToDocPoint(CPoint(x + 0.5, y + 0.5));
    return page.At(int(std::floor(d.x)), int(std::floor(d.y)));
}

// The project document as the page tile cache sees it: the page rendered from the fake page.
struct FakeDocument : PageTileDocument {
    const FakePage* page;
    int renders = 0;
    explicit FakeDocument(const FakePage* p) : page(p) {}
    void RenderPage(TilePixmap* pixmap, const CPoint& topLeft, float scale, int16_t) override
    {
        ++renders;
        for (int y = 0; y < pixmap->Height(); ++y)
            for (int x = 0; x < pixmap->Width(); ++x) {
                double px = std::floor(topLeft.x + (x + 0.5) / scale), py = std::floor(topLeft.y + (y + 0.5) / scale);
                pixmap->WritePixel(x, y, page->At(int(px), int(py)) & 0xFFFFFF);
            }
    }
    RealRect ObjectBounds() override { return RealRect(20, 20, 330, 290); }
};

// The project window's work area: the page through the page tile cache (no disk file).
struct PageWorkArea : XWorkArea {
    FakeDocument document;
    PageTileCache tiles;  // owns its disk cache
    PageWorkArea(CSubview* enclosure, const CRect& frame, const FakePage* p)
        : XWorkArea(enclosure, frame), document(p), tiles(this, &document, new TileDiskCache(TempCacheFileRef()))
    {
        tiles.SetTiling(64, 64, nullptr);
    }
    std::vector<CRect> drawn;  // the clips drawn, in order
    void Draw(const CRect& clip) override
    {
        drawn.push_back(clip);
        tiles.Draw(clip);
    }
};

// The pan and zoom modes as the editing tools drive them: a drag pans, a click zooms by 2 (Ctrl: 0.5).
struct TestMode : ToolHandlerInterface {
    XWorkArea* area;
    int mode;
    bool dragging = false;
    TestMode(XWorkArea* a, int m) : area(a), mode(m) {}
    void Activate() override {}
    void Deactivate() override {}
    short IsOneShot() override { return 0; }
    void MouseDown(CPoint& p, short, short, short control) override
    {
        if (mode == 3) {
            dragging = true;
            area->BeginPan(p);
        } else {
            area->ZoomByFactorAt(p, (mode == 1) != (control != 0) ? 2.0f : 0.5f);
        }
    }
    void MouseMove(CPoint& p, short, short, short) override
    {
        if (dragging)
            area->PanTo(p);
    }
    void MouseUp(CPoint& p, short, short, short) override
    {
        if (dragging)
            area->EndPan(p);
        dragging = false;
    }
    void DoubleClick(CPoint&, short, short, short) override {}
    void KeyDown(const KeyEvent&) override {}
    short CursorAt(CPoint&, short, short, short) override { return 0; }
    void RedrawFeedback() override {}
    void PanelCommand(long, void*) override {}
    long StatusTipAt(CPoint&, short, short, short) override { return 0; }
    long ReservedQueryA(CPoint&, short, short, short) override { return 0; }
    long ReservedQueryB(CPoint&, short, short, short) override { return 0; }
};

ToolHandlerInterface* MakeTestMode(XWorkArea* area, int mode) { return new TestMode(area, mode); }

struct WorkAreaWindowTest : AppTest {
    FakePage page;
    TestDoc* doc = nullptr;
    CWindow* window = nullptr;
    PageWorkArea* area = nullptr;
    WINDOW win = NULL_WIN;

    void SetUp() override
    {
        AppTest::SetUp();
        SetWorkAreaModeMaker(&MakeTestMode);
        doc = new TestDoc(app_, "page");
        window = new CWindow(doc, CRect(20, 20, 660, 500), "page", CWindow::kSizable, W_DOC, 0);
        area = new PageWorkArea(window, CRect(40, 30, 600, 450), &page);
        win = window->GetXVTWindow();
        ASSERT_NE(win, NULL_WIN);
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_test::Settle();
        Refresh();
    }
    void TearDown() override
    {
        SetWorkAreaModeMaker(nullptr);
        AppTest::TearDown();
        OffscreenPool::Instance().Reset();
    }
    // What the idle loop does: tiles rendered one a tick until none waits.
    void Refresh()
    {
        for (int i = 0; i < 10000 && !RefreshGroup::ActiveGroups().empty(); ++i)
            RefreshGroup::Tick();
        xvt_test::Settle();
    }

    // Pixels of the view's part of the backing image that differ from a direct render.
    int Mismatches(int* firstX = nullptr, int* firstY = nullptr) const
    {
        const QImage& img = xvt_test::BackingImage(win);
        CRect g = area->GetGlobalFrame();
        int wrong = 0;
        for (int y = int(g.top); y < int(g.bottom); ++y)
            for (int x = int(g.left); x < int(g.right); ++x) {
                QRgb want = RenderPixel(page, *area, x - int(g.left), y - int(g.top)) & 0xFFFFFF;
                if ((img.pixel(x, y) & 0xFFFFFF) != want) {
                    if (wrong++ == 0 && firstX) {
                        *firstX = x;
                        *firstY = y;
                    }
                }
            }
        return wrong;
    }
    // Pixels of the view that show a photo rather than the white page.
    int PhotoPixels() const
    {
        const QImage& img = xvt_test::BackingImage(win);
        CRect g = area->GetGlobalFrame();
        int n = 0;
        for (int y = int(g.top); y < int(g.bottom); ++y)
            for (int x = int(g.left); x < int(g.right); ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    }
    void Drag(CPoint from, CPoint to, int steps)
    {
        xvt_test::MouseDown(win, int(from.x), int(from.y));
        for (int i = 1; i <= steps; ++i) {
            CPoint p = from + CPoint((to.x - from.x) * i / steps, (to.y - from.y) * i / steps);
            xvt_test::MouseMove(win, int(p.x), int(p.y));
        }
        xvt_test::MouseUp(win, int(to.x), int(to.y));
        xvt_test::Settle();
        Refresh();
    }
    void Click(CPoint at, bool control = false)
    {
        xvt_test::MouseDown(win, int(at.x), int(at.y), 0, false, control);
        xvt_test::MouseUp(win, int(at.x), int(at.y), 0, false, control);
        xvt_test::Settle();
        Refresh();
    }
};

TEST_F(WorkAreaWindowTest, ScrolledAndZoomedPageMatchesADirectRender)
{
    int x = -1, y = -1;
    ASSERT_EQ(Mismatches(&x, &y), 0) << "at " << x << "," << y;

    area->SetToolMode(3, nullptr, 0);
    struct Pan {
        CPoint from, to;
        int steps;
    };
    const Pan pans[] = {
        {CPoint(300, 300), CPoint(250, 270), 5},  // up and left, in steps
        {CPoint(200, 200), CPoint(260, 200), 6},  // right only
        {CPoint(400, 100), CPoint(390, 160), 3},  // down
        {CPoint(60, 40), CPoint(580, 450), 1},    // further than the view in one move, and back
        {CPoint(580, 450), CPoint(60, 40), 2},
    };
    CPoint expected = area->GetPageOrigin();
    for (const Pan& p : pans) {
        Drag(p.from, p.to, p.steps);
        expected += p.to - p.from;
        EXPECT_EQ(area->GetPageOrigin(), expected);
        EXPECT_EQ(Mismatches(&x, &y), 0) << "after pan to " << p.to.x << "," << p.to.y << ": at " << x << "," << y;
        if (p.to.x < p.from.x + 100) {
            EXPECT_GT(PhotoPixels(), 20000);
        }
    }

    area->SetToolMode(1, nullptr, 0);
    const struct {
        CPoint at;
        bool control;
        float zoom;
    } clicks[] = {{CPoint(140, 130), false, 2.0f}, {CPoint(320, 240), false, 4.0f}, {CPoint(320, 240), true, 2.0f}};
    for (const auto& c : clicks) {
        CPoint page = area->ViewToDocPoint(c.at - area->GetGlobalFrame().TopLeft());
        int rendersBefore = area->document.renders;
        Click(c.at, c.control);
        // A new zoom renders the tiles over the photos again.
        EXPECT_GT(area->document.renders, rendersBefore);
        EXPECT_EQ(area->GetZoom(), c.zoom);
        CPoint shown = area->DocToViewPoint(page);
        EXPECT_NEAR(shown.x, 280, 1.0);
        EXPECT_NEAR(shown.y, 210, 1.0);
        EXPECT_EQ(Mismatches(&x, &y), 0) << "after zoom to " << c.zoom << ": at " << x << "," << y;
        EXPECT_GT(PhotoPixels(), 20000);
    }
    if (const char* shot = std::getenv("TESSALY_WORKAREA_SHOT"))
        xvt_test::BackingImage(win).save(shot);
}

// A scroll moves the window's pixels and draws what it exposes once: the toolkit's update of the
// exposed part and the view's drawing of its bands never both draw the same pixels.
TEST_F(WorkAreaWindowTest, AScrollDrawsWhatItExposesOnce)
{
    const CRect g = area->GetGlobalFrame();
    const CPoint moves[] = {
        CPoint(0, -37), CPoint(0, 52), CPoint(45, 0), CPoint(-60, 0),  // one band
        CPoint(-23, 31), CPoint(17, -9),                                // two bands
        CPoint(700, -500), CPoint(-700, 500),                           // further than the view
    };
    for (const CPoint& by : moves) {
        SCOPED_TRACE(testing::Message() << "by " << by.x << "," << by.y);
        area->drawn.clear();
        area->ScrollTo(area->GetPageOrigin() + by, 1);
        ASSERT_FALSE(area->drawn.empty());
        float covered = 0;
        for (size_t i = 0; i < area->drawn.size(); ++i) {
            const CRect& d = area->drawn[i];
            EXPECT_EQ(d.Intersection(g), d);
            covered += d.Width() * d.Height();
            for (size_t j = 0; j < i; ++j)
                EXPECT_TRUE(area->drawn[j].Intersection(d).IsEmpty()) << "drawn twice: clip " << i << " and " << j;
        }
        // At least the exposed area was drawn.
        const float w = g.Width(), h = g.Height();
        const float exposed = std::min(w * h, std::fabs(by.y) * w + std::fabs(by.x) * std::max(0.0f, h - std::fabs(by.y)));
        EXPECT_GE(covered, exposed);
        Refresh();
        int x = -1, y = -1;
        EXPECT_EQ(Mismatches(&x, &y), 0) << "at " << x << "," << y;
    }
}

}  // namespace
