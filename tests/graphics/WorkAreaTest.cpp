#include <cmath>

#include "WorkAreaFixture.h"
#include "graphics/CursorQuery.h"
#include "graphics/workarea/WorkAreaPort.h"

namespace {

using Log = std::vector<std::string>;

// The view sits at (100, 50) of its window, 400 x 300.
struct WorkAreaModes : WorkAreaTest {
    XWorkArea* area = nullptr;
    void SetUp() override
    {
        WorkAreaTest::SetUp();
        area = new XWorkArea(root, CRect(100, 50, 500, 350));
    }
    RecordingHandler* Tool(const std::string& name) { return new RecordingHandler(name, &log, 0, 0); }
};

TEST_F(WorkAreaModes, SwitchingModesActivatesAndDeactivatesEachHandlerOnce)
{
    struct Step {
        int mode;
        const char* tool;  // a new tool handed over, or null
        short replace;
        Log expected;
    };
    const Step steps[] = {
        {0, "select", 1, {"select activate"}},
        {3, nullptr, 0, {"select deactivate", "pan activate"}},
        // From pan to zoom in: the tool below was deactivated already.
        {1, nullptr, 0, {"pan deactivate", "pan deleted", "zoomin activate"}},
        {1, nullptr, 0, {}},
        {2, nullptr, 0, {"zoomin deactivate", "zoomin deleted", "zoomout activate"}},
        // An ordinary tool while a mode is active: the old tool goes without a second deactivation.
        {0, "text", 1, {"zoomout deactivate", "zoomout deleted", "select deleted", "text activate"}},
        // Reinstalling the current tool without a mode activates it again.
        {0, nullptr, 0, {"text activate"}},
        {3, nullptr, 0, {"text deactivate", "pan activate"}},
        // Back to the same tool: the mode goes and the tool comes back.
        {0, nullptr, 0, {"pan deactivate", "pan deleted", "text activate"}},
        {0, nullptr, 1, {"text deactivate", "text deleted"}},
        {3, nullptr, 0, {"pan activate"}},
    };
    for (const Step& s : steps) {
        area->SetToolMode(s.mode, s.tool ? Tool(s.tool) : nullptr, s.replace);
        EXPECT_EQ(Take(), s.expected) << "mode " << s.mode << " tool " << (s.tool ? s.tool : "-");
        EXPECT_EQ(area->GetModeType(), s.mode);
    }
    EXPECT_EQ(area->GetToolHandler(), nullptr);
}

TEST_F(WorkAreaModes, DestroyingUnderAModeDeactivatesEachHandlerOnce)
{
    area->SetToolMode(0, Tool("select"), 1);
    area->SetToolMode(1, nullptr, 0);
    Take();
    root->RemoveSubview(area);
    delete area;
    EXPECT_EQ(Take(), (Log{"zoomin deactivate", "zoomin deleted", "select deleted"}));
}

TEST_F(WorkAreaModes, WithoutAModeMakerEventsGoToTheTool)
{
    SetWorkAreaModeMaker(nullptr);
    area->SetToolMode(0, Tool("select"), 1);
    area->SetToolMode(3, nullptr, 0);
    EXPECT_EQ(area->GetModeType(), 3);
    EXPECT_EQ(area->GetModeHandler(), nullptr);
    Take();
    root->DoMouseDown(CPoint(110, 60), 0, 0, 0);
    EXPECT_EQ(Take(), (Log{"select down 10,10"}));
}

TEST_F(WorkAreaModes, PointerGoesToTheModeKeysAndCommandsToTheTool)
{
    // No handler at all: everything is dropped and queries answer 0.
    root->DoMouseDown(CPoint(150, 100), 0, 0, 0);
    area->DoKey(KeyEvent('a', 0, 0));
    area->DoCommand(4711, nullptr);
    EXPECT_EQ(area->CursorAt(CPoint(1, 1), 0, 0, 0), 0);
    EXPECT_EQ(area->StatusTextAt(CPoint(1, 1), 0, 0, 0), 0);
    EXPECT_TRUE(log.empty());

    area->SetToolMode(0, new RecordingHandler("select", &log, 7, 19000), 1);
    area->SetToolMode(3, nullptr, 0);
    Take();
    // The window's dispatch hands the work area points in its own coordinates.
    root->DoMouseDown(CPoint(150, 100), 0, 0, 0);
    root->DoMouseMove(CPoint(160, 110), 0, 0, 0);
    root->DoMouseUp(CPoint(170, 120), 0, 0, 0);
    root->DoMouseDouble(CPoint(170, 120), 0, 0, 0);
    area->DoKey(KeyEvent('a', 0, 0));
    area->DoCommand(4711, nullptr);
    EXPECT_EQ(Take(), (Log{"pan down 50,50", "pan move 60,60", "pan up 70,70", "pan double 70,70", "select key 97",
                           "select command 4711"}));
    EXPECT_EQ(area->CursorAt(CPoint(1, 1), 0, 0, 0), 15000);
    EXPECT_EQ(XWorkArea::HelpTextAt(area, CPoint(1, 1), 0, 0, 0), 19074);
    area->DrawHandlers();
    EXPECT_EQ(Take(), (Log{"pan feedback", "select feedback"}));

    area->SetToolMode(0, nullptr, 0);
    Take();
    root->DoMouseDown(CPoint(150, 100), 0, 0, 0);
    EXPECT_EQ(Take(), (Log{"select down 50,50"}));
    EXPECT_EQ(area->CursorAt(CPoint(1, 1), 0, 0, 0), 7);
    EXPECT_EQ(XWorkArea::HelpTextAt(area, CPoint(1, 1), 0, 0, 0), 19000);
    EXPECT_EQ(XWorkArea::HelpTextAt(root, CPoint(1, 1), 0, 0, 0), 0);
}

TEST_F(WorkAreaModes, CursorQueriesForOtherViewsAreIgnored)
{
    area->SetToolMode(0, new RecordingHandler("select", &log, 15100, 0), 1);
    CursorQuery q;
    q.cursor = -1;
    q.view = root;
    area->DoUser(XWorkArea::kCursorQueryEvent, &q);
    EXPECT_EQ(q.cursor, -1);
    q.view = area;
    area->DoUser(USER_CURSOR_QUERY_VIEW, &q);
    EXPECT_EQ(q.cursor, 15100);
}

TEST_F(WorkAreaModes, IsRegisteredAsItsOwnClass)
{
    const ClassInfo* info = ClassInfo::FindById(21006);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetName(), "XWorkArea");
    EXPECT_TRUE(PwrIsKindOf<CSubview>(area));
    EXPECT_EQ(info->GetBase(0), CSubview::ClassDescriptor());
}

TEST_F(WorkAreaModes, MapsPageToViewAndWindow)
{
    area->ZoomAround(CPoint(0, 0), 2.0f, 0);
    area->ScrollTo(CPoint(10, 20), 0);
    EXPECT_EQ(area->DocToViewPoint(CPoint(5, 5)), CPoint(20, 30));
    EXPECT_EQ(area->ViewToDocPoint(CPoint(20, 30)), CPoint(5, 5));
    EXPECT_EQ(area->GetVisibleDocRect(), CRect(-5, -10, 195, 140));

    WorkAreaPort* port = area->GetFeedbackDrawer();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->ToDevice(RealPoint(5, 5)), RealPoint(120, 80));
    EXPECT_DOUBLE_EQ(port->PixelScale(), 0.5);
    RealRect d = port->ToDeviceRect(RealRect::Raw(10, 10, 0, 0));
    EXPECT_EQ(d.left, 110);
    EXPECT_EQ(d.right, 130);
    EXPECT_EQ(d.top, 70);
    EXPECT_EQ(d.bottom, 90);
}

TEST_F(WorkAreaModes, PortClipFollowsTheFrame)
{
    WorkAreaPort* port = area->GetFeedbackDrawer();
    auto clip = [&] { return port->Clip().ToCRect(); };
    EXPECT_EQ(clip(), CRect(100, 50, 500, 350));
    area->SetPortClip(CRect(50, 100, 200, 400));
    EXPECT_EQ(clip(), CRect(100, 100, 200, 350));
    area->SetPortClip(CRect(0, 0, 20, 20));
    EXPECT_EQ(clip(), CRect(0, 0, 0, 0));
    area->ResetPortClip();
    EXPECT_EQ(clip(), CRect(100, 50, 500, 350));
    area->SetFrame(CRect(20, 30, 220, 130));
    EXPECT_EQ(clip(), CRect(20, 30, 220, 130));
    EXPECT_EQ(port->DeviceClip().ToCRect(), CRect(20, 30, 220, 130));
}

TEST_F(WorkAreaModes, PortDrawsInPageCoordinatesInsideTheView)
{
    area->ZoomAround(CPoint(0, 0), 2.0f, 0);
    area->ScrollTo(CPoint(10, 20), 0);
    WorkAreaPort* port = area->GetFeedbackDrawer();
    const int32_t green = 3;
    // Page (-60, -40)-(10, 10) is window (-10, -10)-(130, 90): only the part inside the view shows.
    port->DrawRect(RealRect(-60, -40, 10, 10), green, green);
    EXPECT_EQ(At(115, 70), 0x00FF00u);
    EXPECT_EQ(At(129, 89), 0x00FF00u);
    EXPECT_NE(At(95, 45), 0x00FF00u);
    EXPECT_NE(At(131, 91), 0x00FF00u);
    // A tool's own clip narrows it further.
    area->SetPortClip(CRect(200, 100, 220, 120));
    port->DrawRect(RealRect(40, 30, 120, 80), green, green);  // window (190, 130)-(350, 230)
    EXPECT_NE(At(210, 135), 0x00FF00u);
    area->SetPortClip(CRect(200, 100, 260, 160));
    port->DrawRect(RealRect(40, 30, 120, 80), green, green);
    EXPECT_EQ(At(210, 140), 0x00FF00u);
    EXPECT_NE(At(270, 140), 0x00FF00u);
    area->ResetPortClip();
}

}  // namespace

namespace {

struct WorkAreaScroll : WorkAreaTest {
    PatternWorkArea* area = nullptr;
    void SetUp() override
    {
        WorkAreaTest::SetUp();
        area = new PatternWorkArea(root, CRect(100, 50, 500, 350));
        area->DoDraw(area->GetVisibleFrame());
        area->drawn.clear();
    }
    // Every window pixel of the view shows the page pixel it should.
    int WrongPixels() const
    {
        int wrong = 0;
        for (int y = 50; y < 350; ++y)
            for (int x = 100; x < 500; ++x)
                if (At(x, y) != (area->Expected(x - 100, y - 50) & 0xFFFFFFu))
                    ++wrong;
        return wrong;
    }
};

TEST_F(WorkAreaScroll, ScrollMovesPixelsAndDrawsOnlyTheExposedBands)
{
    ASSERT_EQ(WrongPixels(), 0);
    area->ScrollTo(CPoint(10.7, -3.2), 1);
    EXPECT_EQ(area->GetPageOrigin(), CPoint(10, -4));
    // The 4-unit band along the bottom, then the 10-unit band along the left without those 4 units.
    ASSERT_EQ(area->drawn.size(), 2u);
    EXPECT_EQ(area->drawn[0], CRect(100, 346, 500, 350));
    EXPECT_EQ(area->drawn[1], CRect(100, 50, 110, 346));
    EXPECT_EQ(WrongPixels(), 0);

    // Within the same whole unit nothing happens, nor for a target that is no number or too far.
    area->drawn.clear();
    for (CPoint t : {CPoint(10.2, -3.9), CPoint(std::nan(""), 5), CPoint(10, INFINITY), CPoint(1e12, 0)}) {
        area->ScrollTo(t, 1);
        EXPECT_EQ(area->GetPageOrigin(), CPoint(10, -4));
    }
    EXPECT_TRUE(area->drawn.empty());

    struct Case {
        CPoint by;
        std::vector<CRect> bands;
    };
    const Case cases[] = {
        {CPoint(-7, 5), {CRect(100, 50, 500, 55), CRect(493, 55, 500, 350)}},
        {CPoint(0, -300), {CRect(100, 50, 500, 350)}},  // at least the height: the whole view, once
        {CPoint(25, 0), {CRect(100, 50, 125, 350)}},
    };
    for (const Case& c : cases) {
        area->drawn.clear();
        area->ScrollTo(area->GetPageOrigin() + c.by, 1);
        EXPECT_EQ(area->drawn, c.bands) << c.by.x << "," << c.by.y;
        EXPECT_EQ(WrongPixels(), 0) << c.by.x << "," << c.by.y;
    }
}

TEST_F(WorkAreaScroll, PanFollowsThePointerFromWhereItStarted)
{
    area->ScrollTo(CPoint(100, 50), 1);
    area->BeginPan(CPoint(200, 100));
    for (int x = 190; x <= 260; x += 7)
        area->PanTo(CPoint(x, 100 + (x % 3)));
    area->EndPan(CPoint(230, 100));
    EXPECT_EQ(area->GetPageOrigin(), CPoint(130, 50));
    EXPECT_EQ(WrongPixels(), 0);
}

TEST_F(WorkAreaScroll, ZoomKeepsThePointAndInvalidatesOnce)
{
    area->ZoomAround(CPoint(50, 25), 2.0f, 0);
    EXPECT_EQ(area->GetPageOrigin(), CPoint(100, 100));
    EXPECT_EQ(area->GetZoom(), 2.0f);
    EXPECT_TRUE(area->drawn.empty());

    // A 100 x 10 drag at zoom 1: the heights decide (300 / 10).
    area->ZoomAround(CPoint(200, 150), 1.0f, 0);
    EXPECT_EQ(area->GetPageOrigin(), CPoint(0, 0));
    area->ZoomToRect(CRect(50, 50, 150, 60));
    EXPECT_FLOAT_EQ(area->GetZoom(), 30.0f);
    CPoint centre = area->DocToViewPoint(CPoint(100, 55));
    EXPECT_NEAR(centre.x, 200, 1.0);
    EXPECT_NEAR(centre.y, 150, 1.0);

    // Zooming out into a band shrinks the visible area to the band around the same centre.
    area->ZoomAround(CPoint(200, 150), 1.0f, 0);
    area->ZoomOutToRect(CRect(150, 112.5, 250, 187.5));
    EXPECT_FLOAT_EQ(area->GetZoom(), 0.25f);
    CPoint kept = area->ViewToDocPoint(CPoint(200, 150));
    EXPECT_NEAR(kept.x, 200, 4.0);
    EXPECT_NEAR(kept.y, 150, 4.0);

    // A click with zoom out halves the zoom and centres the clicked page point.
    area->ZoomAround(CPoint(200, 150), 2.0f, 0);
    CPoint clicked = area->ViewToDocPoint(CPoint(300, 60));
    area->ZoomByFactorAt(CPoint(300, 60), 0.5f);
    EXPECT_FLOAT_EQ(area->GetZoom(), 1.0f);
    CPoint shown = area->DocToViewPoint(clicked);
    EXPECT_NEAR(shown.x, 200, 1.0);
    EXPECT_NEAR(shown.y, 150, 1.0);

    // With redraw the next update draws the whole view at the new zoom.
    area->drawn.clear();
    area->ZoomByFactorAt(CPoint(10, 10), 2.0f);
    EXPECT_TRUE(area->drawn.empty());
    xvt_test::Settle();
    root->DoDraw(CGlobalClassLib::GetNullRect());
    EXPECT_EQ(WrongPixels(), 0);
}

}  // namespace
