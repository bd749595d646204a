/*
 * Checks how containers initialise their subviews, how an arrow button holds and gives up its
 * pointer tracker, and how a variable grid works out bands, widths and cell contents. Probes
 * record calls in the shared journal or in a counter. A view is created with its enclosure and
 * deleted along with it, so the tests delete a view directly only to end its life early, and then
 * check that no tracker or grid cell still refers to it.
 */
#include "Fixture.h"
#include "framework/views/ArrowButton.h"
#include "framework/views/SubviewBase.h"
#include "framework/views/CVariableGrid.h"

namespace {

using ContainerTest = FrameworkTest;

// Marks both ends of an initialisation: "self" comes before the subviews are initialised and
// "done" after them.
struct InitProbe : SubviewBase {
    std::string name;
    InitProbe(CSubview* enc, std::string n) : SubviewBase(enc, CRect(0, 0, 10, 10)), name(std::move(n)) {}
    void InitializeSelf() override { Journal().push_back("self " + name); }
    void InitializeDone() override { Journal().push_back("done " + name); }
};

TEST_F(ContainerTest, InitialisationRunsOnceThroughPlainContainers)
{
    Journal().clear();
    InitProbe outer(nullptr, "outer");
    // This container has no initialisation hooks of its own, yet the probe inside it has to be
    // reached through it.
    auto* plain = new CSubview(&outer, CRect(0, 0, 5, 5));
    new InitProbe(plain, "inner");
    new InitProbe(&outer, "second");
    outer.Initialize();
    outer.Initialize();
    // The order is depth first: "inner" is finished before "second" starts, and "outer" is done
    // last. The second Initialize call adds nothing, or the six entries would appear twice.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"self outer", "self inner", "done inner", "self second",
                                                   "done second", "done outer"}));
    // A plain view passes the event up; an initialised enclosure ignores it.
    auto* leaf = new ProbeView(plain, CRect(0, 0, 1, 1), "leaf");
    short handled = 0;
    leaf->DoUser(SubviewBase::kInitEvent, &handled);
    EXPECT_EQ(handled, 0);
    SubviewBase::InitializeSubviews(leaf);  // no subviews: nothing
}

struct Stepper : ArrowButton {
    int actions = 0;
    using ArrowButton::ArrowButton;
    void Action() override { ++actions; }
};

TEST_F(ContainerTest, ArrowButtonPressesUntilTheSameButtonIsReleased)
{
    CSubview root(nullptr, CRect(0, 0, 100, 100));
    auto* arrow = new Stepper(&root, CRect(10, 10, 30, 30));
    // The action runs on the press itself, before any release. The tracker it creates is
    // registered for the root, the outermost view, and not for the button.
    root.DoMouseDown(CPoint(15, 15), 0, 0, 0);
    EXPECT_EQ(arrow->actions, 1);
    EXPECT_TRUE(arrow->IsPressed());
    ASSERT_NE(arrow->GetTracker(), nullptr);
    EXPECT_EQ(PointerDragHandler::CurrentFor(&root), arrow->GetTracker());
    // Another mouse button's release leaves it pressed; the pressing button ends it anywhere.
    arrow->GetTracker()->HandleMouseUp(CPoint(90, 90), 1, 0, 0);
    EXPECT_TRUE(arrow->IsPressed());
    arrow->GetTracker()->HandleMouseUp(CPoint(90, 90), 0, 0, 0);
    EXPECT_FALSE(arrow->IsPressed());
    EXPECT_EQ(arrow->GetTracker(), nullptr);
    EXPECT_EQ(PointerDragHandler::CurrentFor(&root), nullptr);
    // A double click is a second press.
    root.DoMouseDown(CPoint(15, 15), 0, 0, 0);
    // The tracked press has to end before the double click arrives. The count of 3 is made up of
    // the first press, this one and the double click.
    arrow->GetTracker()->HandleMouseUp(CPoint(15, 15), 0, 0, 0);
    root.DoMouseDouble(CPoint(15, 15), 0, 0, 0);
    EXPECT_EQ(arrow->actions, 3);
    delete arrow;  // deletes its tracker too
    EXPECT_EQ(PointerDragHandler::CurrentFor(&root), nullptr);
}

TEST_F(ContainerTest, TrackerOutlivingItsHostLeavesItAlone)
{
    auto* host = new CSubview(nullptr, CRect(0, 0, 100, 100));
    auto* arrow = new Stepper(host, CRect(10, 10, 30, 30));
    // Called on the button directly, so the point is relative to the button and not to the host.
    arrow->MouseDown(CPoint(5, 5), 0, 0, 0);
    EXPECT_EQ(PointerDragHandler::TrackingWindows(), 1);
    delete host;  // deletes the button and its tracker with it
    EXPECT_EQ(PointerDragHandler::TrackingWindows(), 0);
    // With both arguments null the call only has to return; no tracker is registered at this
    // point.
    PointerDragHandler::SetPointerTracker(nullptr, nullptr);
}

TEST_F(ContainerTest, ArrowCornersByDirection)
{
    Stepper a(nullptr, CRect(0, 0, 11, 21));
    // p0 is the tip: 0 points left, 1 up, 2 right and 3 down. The frame is 11 by 21, so the last
    // points inside are x 10 and y 20, and the middle is (5, 10).
    struct Case {
        long dir;
        CPoint p0, p1, p2;
    } cases[] = {
        {0, {0, 10}, {10, 0}, {10, 20}},
        {1, {5, 0}, {0, 20}, {10, 20}},
        {2, {10, 10}, {0, 0}, {0, 20}},
        {3, {5, 20}, {0, 0}, {10, 0}},
    };
    for (const Case& c : cases) {
        a.Set(c.dir, 1, COLOR_LTGRAY, COLOR_DKGRAY, COLOR_WHITE, COLOR_GRAY);
        CPoint p[3];
        a.GetCorners(p);
        EXPECT_EQ(p[0], c.p0);
        EXPECT_EQ(p[1], c.p1);
        EXPECT_EQ(p[2], c.p2);
    }
}

struct GridTest : FrameworkTest {
    CSubview* root = nullptr;
    void SetUp() override
    {
        FrameworkTest::SetUp();
        root = new CSubview(nullptr, CRect(0, 0, 1000, 1000));
    }
    void TearDown() override
    {
        // The root takes the grids still inside it along, and goes before the base fixture is torn
        // down.
        delete root;
        FrameworkTest::TearDown();
    }
};

TEST_F(GridTest, BandLookup)
{
    // The arguments after the position are cell height 10, cell width 20, 3 rows and 2 columns.
    // The frame is one unit larger than the cells each way: 2 * 20 + 1 = 41 wide and 3 * 10 + 1 =
    // 31 high.
    auto* g = new CVariableGrid(root, CPoint(0, 0), 10, 20, 3, 2);
    struct Case {
        // A band includes its upper edge but not its lower one: 10 is already in row 1, while 30,
        // the end of the last row, gives -1 just as a negative position does.
        float y;
        int row;
    } cases[] = {{0, 0}, {9.9f, 0}, {10, 1}, {29.9f, 2}, {30, -1}, {-0.5f, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(g->RowAt(c.y), c.row) << c.y;
    EXPECT_EQ(g->ColumnAt(25), 1);
    EXPECT_EQ(g->GetCellRect(1, 1), CRect(20, 10, 40, 20));
    EXPECT_EQ(g->GetCellRect(3, 0), CRect(0, 0, 0, 0));
    EXPECT_EQ(g->GetFrame(), CRect(0, 0, 41, 31));
}

TEST_F(GridTest, DistributionTable)
{
    // One unit of the frame is not available to cells. Of 201, 200 remain; the explicit 50 and 30
    // leave 120, so the two default columns get 60 each. Of 80, 79 remain; the default columns
    // drop to the minimum of 2, which leaves 75 for the explicit ones, and the 5 too many are
    // taken off in equal parts of 2.5.
    struct Case {
        float frameWidth;
        float defaultWidth, explicit0, explicit1;
    } cases[] = {
        {201, 60, 50, 30},
        {80, 2, 47.5f, 27.5f},
    };
    for (const Case& c : cases) {
        auto* g = new CVariableGrid(root, CRect(0, 0, c.frameWidth, 50), 1, 4);
        // Without this the frame would follow the column widths set below, and there would be no
        // fixed width to distribute.
        g->SetKeepFrame(1);
        g->SetColumnWidth(0, 50);
        g->SetColumnWidth(1, 30);
        g->DistributeColumnWidths();
        EXPECT_FLOAT_EQ(g->GetDefaultColumnWidth(), c.defaultWidth);
        EXPECT_FLOAT_EQ(g->GetColumnWidth(0), c.explicit0);
        EXPECT_FLOAT_EQ(g->GetColumnWidth(1), c.explicit1);
        EXPECT_FLOAT_EQ(g->GetColumnWidth(2), c.defaultWidth);
        delete g;
    }
}

TEST_F(GridTest, MinimumWidthAndFrameFollowsCells)
{
    auto* g = new CVariableGrid(root, CPoint(0, 0), 10, 20, 2, 3);
    g->SetColumnWidth(0, 1);
    EXPECT_FLOAT_EQ(g->GetColumnWidth(0), 2);
    EXPECT_FLOAT_EQ(g->GetFrame().Width(), 1 + 2 + 20 + 20);
    float w = 0, h = 0;
    // Either pointer may be null when only one of the two sizes is wanted.
    g->GetMinimumCellSize(&w, nullptr);
    g->GetMinimumCellSize(nullptr, &h);
    EXPECT_FLOAT_EQ(w, 2);
    EXPECT_FLOAT_EQ(h, 2);
    // A negative size or count ends the process with this message. The death test runs the call in
    // a child process, so the grid here stays as it was.
    EXPECT_DEATH(g->SetMinimumCellSize(-1, 0), "#726, File:XVTPatch/cvrblgrd, Line:731");
    EXPECT_DEATH(g->InsertColumns(0, -1), "#725, File:XVTPatch/cvrblgrd, Line:683");
}

TEST_F(GridTest, InsertColumnsMovesWidthsAndViews)
{
    auto* g = new CVariableGrid(root, CPoint(0, 0), 10, 20, 2, 3);
    auto* v = new ProbeView(g, CRect(0, 0, 5, 5), "v");
    g->SetView(v, 1, 2);
    g->SetColumnWidth(1, 40);
    // Two columns go in before column 1. The explicit width 40 moves from column 1 to 3, the view
    // from column 2 to 4, and the new columns 1 and 2 have the default width 20.
    g->InsertColumns(1, 2);
    EXPECT_EQ(g->GetColumns(), 5);
    EXPECT_FLOAT_EQ(g->GetColumnWidth(3), 40);
    EXPECT_FALSE(g->HasExplicitWidth(1));
    EXPECT_FLOAT_EQ(g->GetColumnWidth(2), 20);
    EXPECT_EQ(g->GetView(1, 4), v);
    EXPECT_EQ(v->GetFrame(), g->GetCellRect(1, 4));
    EXPECT_EQ(g->GetCells().Count(), 1);
    delete v;  // leaves the grid's cells too
    EXPECT_EQ(g->GetCells().Count(), 0);
}

TEST_F(GridTest, FitRowToViews)
{
    auto* g = new CVariableGrid(root, CPoint(0, 0), 10, 20, 2, 3);
    g->FitRowToViews(0, 1);  // no views: nothing
    EXPECT_FALSE(g->HasExplicitHeight(0));
    auto* a = new ProbeView(g, CRect(0, 0, 5, 30), "a");
    auto* b = new ProbeView(g, CRect(0, 0, 5, 12), "b");
    g->GetCells().Insert(a, 0, 0);
    g->GetCells().Insert(b, 0, 2);
    // The views are 30 and 12 high. With 1 as the second argument the row ends up 12 high, the
    // height of b, so the taller view does not decide here.
    g->FitRowToViews(0, 1);
    EXPECT_FLOAT_EQ(g->GetRowHeight(0), 12);
}

}  // namespace
