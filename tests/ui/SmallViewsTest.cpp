// Redrawing the union of two rectangles, the tabbed panel's band and the scanner message window.
#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "framework/core/CView.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "support/ShownDialogs.h"
#include "ui/ControlLayoutClasses.h"
#include "ui/SmallViews.h"
#include "ui/TTwainWin.h"
#include "xvt/xvt_test.h"

namespace {

struct Recorder : CView {
    using CView::CView;
    std::vector<CRect> redrawn;  // asked to draw later
    std::vector<CRect> drawn;    // asked to draw now
    void Invalidate(const CRect& r) override { redrawn.push_back(r); }
    void DoDraw(const CRect& r) override { drawn.push_back(r); }
};

struct SmallViewsTest : dialog_test::DialogTest {};

std::string Text(const CRect& r)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g %g %g %g", r.left, r.top, r.right, r.bottom);
    return buf;
}

}  // namespace

TEST_F(SmallViewsTest, UnionBands)
{
    auto* window = new CWindow(doc_, CRect(10, 10, 200, 200), "Bands");
    auto* v = new Recorder(window, CRect(0, 0, 100, 100));
    const struct {
        CRect a, b;
        std::vector<std::string> want;
    } cases[] = {
        {CRect(0, 0, 10, 10), CRect(20, 20, 30, 30), {"0 0 10 10", "20 20 30 30"}},
        {CRect(0, 0, 10, 10), CRect(5, 5, 15, 15), {"0 0 10 5", "0 5 15 10", "5 10 15 15"}},
        {CRect(2, 2, 8, 8), CRect(2, 2, 8, 8), {"2 2 8 2", "2 2 8 8", "2 8 8 8"}},
    };
    for (const auto& c : cases) {
        v->drawn.clear();
        RedrawUnionBands(v, c.a, c.b);
        std::vector<std::string> got;
        for (const CRect& r : v->drawn)
            got.push_back(Text(r));
        EXPECT_EQ(got, c.want) << Text(c.a) << " / " << Text(c.b);
    }
    window->Close();
}

// A window with the two looks of a tabbed panel's host.
struct HostWindow : CWindow, TabbedPanelHost {
    using CWindow::CWindow;
    short IsExpanded() const override { return expanded; }
    short expanded = 0;
};

// The band fills the panel inside its bevel in the host's colour; a window that is no host gets
// the plain colour.
TEST_F(SmallViewsTest, TabbedPanelBand)
{
    auto* host = new HostWindow(doc_, CRect(10, 10, 260, 220), "Gallery");
    auto* plain = new CWindow(doc_, CRect(300, 10, 550, 220), "Plain");
    new XTabbedView(host, CRect(20, 30, 120, 130));  // owned by its window
    auto* other = new XTabbedView(plain, CRect(20, 30, 120, 130));
    host->Show();
    plain->Show();
    auto rgb = [](CWindow* w, int x, int y) { return xvt_test::BackingImage(w->GetOwnXVTWindow()).pixel(x, y) & 0xFFFFFFu; };
    for (short expanded : {0, 1}) {
        host->expanded = expanded;
        host->Invalidate(CRect(0, 0, 250, 210));
        plain->Invalidate(CRect(0, 0, 250, 210));
        xvt_test::Settle();
        const unsigned band = expanded ? 0x98C8C8u : 0xA0A0C0u;
        EXPECT_EQ(rgb(host, 60, 80), band) << expanded;
        EXPECT_EQ(rgb(host, 22, 32), band) << expanded;
        EXPECT_EQ(rgb(host, 21, 80), 0xFFFFFFu) << expanded;  // the bevel's white line
        EXPECT_EQ(rgb(host, 60, 129), 0u) << expanded;        // the bevel's black line
        EXPECT_EQ(rgb(plain, 60, 80), 0xA0A0C0u);
        if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR"))
            xvt_test::BackingImage(host->GetOwnXVTWindow())
                .save(QString(dir) + "/tabbed-panel-" + QString::number(expanded) + ".png");
    }
    (void)other;
    host->Close();
    plain->Close();
}

// The scanner message window builds its layout's one text; commands 20002 and 20003 are ignored,
// any other reaching its report is noted as not handled.
TEST_F(SmallViewsTest, TTwainWin)
{
    // Layout 1837 as the application's tables give it: one line of text.
    static const bool registered = [] {
        EnsureViewFactory()->RegisterView(
            1841, 20, 3,
            [](PAFactory*, CObjectRWC* parent) -> CObjectRWC* {
                auto* text = new CView(dynamic_cast<CSubview*>(parent), CRect(27, 21, 264, 36));
                text->SetTitle("Please select your TWAIN driver from the Taskbar");
                return text;
            },
            nullptr, TTwainWin::kLayoutId, 0, 1, 1, 0);
        return true;
    }();
    (void)registered;
    xvt_test::ClearShownDialogs();
    auto* w = new TTwainWin(doc_, CRect(65, 122, 363, 184), "", 0x800, W_DOC, 0);
    ASSERT_EQ(w->SubviewCount(), 1u);
    EXPECT_EQ(std::string(w->SubviewAt(0)->GetTitle().c_str()), "Please select your TWAIN driver from the Taskbar");
    w->DoCommand(20002, nullptr);
    w->DoCommand(20003, nullptr);
    w->DoNotify(0, 20003, nullptr);
    EXPECT_TRUE(shown_dialogs::Texts("note").empty());
    w->DoNotify(0, 4711, nullptr);
    const std::vector<std::string> notes = shown_dialogs::Texts("note");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("Command (4711) not handled"), std::string::npos) << notes[0];
    w->Close();
    xvt_test::Settle();
}
