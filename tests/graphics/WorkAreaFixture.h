/*
 * Gives work area tests a window with a root view to hang their areas on, and a log of the events
 * that reach the handlers. SetUp installs MakeMode, whose recorders write to the same log as the
 * tools a test creates itself, so the order of events across handlers can be compared. MakeMode is
 * static and finds that log through ModeLog, which SetUp fills and TearDown clears.
 * PatternWorkArea paints straight into the window's backing image, which At reads back for
 * comparison with Expected.
 */
#pragma once
// A real toolkit window holding a work area, and tool handlers that record what reaches them.

#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "framework/views/Fixture.h"
#include "framework/base/KeyEvent.h"
#include "graphics/workarea/ToolHandler.h"
#include "graphics/workarea/XWorkArea.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

// Each recorder writes "<name> <event>" lines into one shared log.
struct RecordingHandler : ToolHandlerInterface {
    std::string name;
    // Not owned. It must outlive the recorder, whose destructor still writes a line.
    std::vector<std::string>* log;
    // Fixed answers for CursorAt and StatusTipAt at any point. Those queries leave no line in the
    // log.
    short cursor = 0;
    long tip = 0;
    RecordingHandler(std::string n, std::vector<std::string>* l, short c = 0, long t = 0)
        : name(std::move(n)), log(l), cursor(c), tip(t)
    {
    }
    ~RecordingHandler() override { Note("deleted"); }
    void Note(const std::string& what) { log->push_back(name + " " + what); }
    // The casts cut fractions off towards zero, so 50.7 is logged as 50.
    static std::string At(const CPoint& p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }

    void Activate() override { Note("activate"); }
    void Deactivate() override { Note("deactivate"); }
    short IsOneShot() override { return 0; }
    void MouseDown(CPoint& p, short, short, short) override { Note("down " + At(p)); }
    void MouseMove(CPoint& p, short, short, short) override { Note("move " + At(p)); }
    void MouseUp(CPoint& p, short, short, short) override { Note("up " + At(p)); }
    void DoubleClick(CPoint& p, short, short, short) override { Note("double " + At(p)); }
    void KeyDown(const KeyEvent& k) override { Note("key " + std::to_string(k.code)); }
    short CursorAt(CPoint&, short, short, short) override { return cursor; }
    void RedrawFeedback() override { Note("feedback"); }
    void PanelCommand(long c, void*) override { Note("command " + std::to_string(c)); }
    long StatusTipAt(CPoint&, short, short, short) override { return tip; }
    long ReservedQueryA(CPoint&, short, short, short) override { return 0; }
    long ReservedQueryB(CPoint&, short, short, short) override { return 0; }
};

// A work area whose own drawing fills its clip with a colour per page position (so scrolled pixels
// can be checked against a fresh drawing) and records the clips it drew.
struct PatternWorkArea : XWorkArea {
    std::vector<CRect> drawn;
    using XWorkArea::XWorkArea;
    // The colour of the page pixel under view pixel (x, y).
    QRgb Expected(int x, int y) const
    {
        // Samples the middle of the pixel, so that rounding at a page pixel's edge cannot pick its
        // neighbour. Floor keeps negative positions in order: -0.5 belongs to page pixel -1.
        CPoint d = ViewToDocPoint(CPoint(x + 0.5, y + 0.5));
        int px = int(std::floor(d.x)), py = int(std::floor(d.y));
        // Neighbouring positions differ in red or green, so a shift by one pixel is noticed. Page
        // pixel (20, 3) gives red 140, green 15 and blue 200.
        return qRgb((px * 7) & 255, (py * 5) & 255, ((px / 16 + py / 16) & 1) ? 200 : 40);
    }
    void Draw(const CRect& clip) override
    {
        drawn.push_back(clip);
        WINDOW w = GetXVTWindow();
        QImage& img = const_cast<QImage&>(xvt_test::BackingImage(w));
        // Writing to the image bypasses the toolkit's clipping, so the clip is limited to the view
        // here.
        CRect c = clip.Intersection(GetVisibleFrame());
        CPoint o = GetSubviewOrigin();
        // The loop runs in window pixels. Subtracting the view's origin gives the view coordinates
        // Expected takes: for a view at (100, 50), window pixel (103, 52) is (3, 2).
        for (int y = int(c.top); y < int(c.bottom); ++y)
            for (int x = int(c.left); x < int(c.right); ++x)
                img.setPixel(x, y, Expected(x - int(o.x), y - int(o.y)));
    }
};

struct WorkAreaTest : FrameworkTest {
    WINDOW win = NULL_WIN;
    CSubview* root = nullptr;
    std::vector<std::string> log;

    static std::vector<std::string>*& ModeLog()
    {
        static std::vector<std::string>* l = nullptr;
        return l;
    }
    // mode indexes the tables unchecked and must be 1 to 3; entry 0 is a placeholder.
    static ToolHandlerInterface* MakeMode(XWorkArea*, int mode)
    {
        static const char* const names[] = {"", "zoomin", "zoomout", "pan"};
        static const short cursors[] = {0, 15002, 15003, 15000};
        static const long tips[] = {0, 19082, 19084, 19074};
        return new RecordingHandler(names[mode], ModeLog(), cursors[mode], tips[mode]);
    }

    void SetUp() override
    {
        FrameworkTest::SetUp();
        xvt_test::EnsureApp();
        RCT r{0, 0, 480, 640};  // top, left, bottom, right
        win = xvt_win_create(W_DOC, &r, "work area", 0, NULL_WIN, 0, EM_ALL, Quiet, 0);
        // A failure leaves root null, which the delete in TearDown accepts.
        ASSERT_NE(win, NULL_WIN);
        root = new CSubview(nullptr, CRect(0, 0, 640, 480));
        root->SetOwnXVTWindow(win);
        ModeLog() = &log;
        SetWorkAreaModeMaker(&MakeMode);
    }
    void TearDown() override
    {
        // The views go first, while the window and the log their recorders write to still exist.
        delete root;
        SetWorkAreaModeMaker(nullptr);
        ModeLog() = nullptr;
        xvt_test::Reset();
        FrameworkTest::TearDown();
    }
    static long Quiet(WINDOW, EVENT*) { return 0; }
    // Takes window coordinates, not view coordinates, and drops alpha.
    QRgb At(int x, int y) const { return xvt_test::BackingImage(win).pixel(x, y) & 0xFFFFFFu; }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        // The swap also empties the log, so the next call returns just the newer events.
        out.swap(log);
        return out;
    }
};
