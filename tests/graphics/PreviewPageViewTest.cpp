/*
 * Checks how the print preview fits, limits, pans and draws a grid of sheets, using a fake project
 * that supplies the paper size and the grid and counts draw calls. Tests call Refresh before
 * anything else, because that prepares the pages and fits the zoom, and then read the zoom, the
 * page origin or the project's counters. A changed paper size is followed by another Refresh here,
 * while a missing canvas takes effect without one.
 */
#include <cmath>

#include "WorkAreaFixture.h"
#include "graphics/canvas/PageCanvas.h"
#include "graphics/workarea/PrvwPageArea.h"

namespace {

struct FakeProject : PreviewProject {
    PageCanvas canvas;
    bool hasCanvas = true;
    bool prepares = true;
    // The default grid is two A4 sheets side by side, 420 x 297 mm without the gap; the expected
    // zooms below are worked out from it.
    int columns = 2, rows = 1;
    float paperWidth = 210, paperHeight = 297;
    float canvasWidth = 210, canvasHeight = 297;
    int drawn = 0;
    RealTransform lastTransform;

    PageCanvas* Canvas() override { return hasCanvas ? &canvas : nullptr; }
    bool PreparePrint() override
    {
        if (!prepares)
            return false;
        canvas.ResetPageList();
        // Rows go first here, the reverse of the argument order in GridCentreInView.
        canvas.SetSheetGrid(uint16_t(rows), uint16_t(columns));
        return true;
    }
    void GetPaperSizeMm(float* w, float* h) override
    {
        *w = paperWidth;
        *h = paperHeight;
    }
    void GetUnprintableMargins(float* top, float* left) override { *top = *left = 4; }
    float GetPrintOffsetX() override { return 0; }
    float GetPrintOffsetY() override { return 0; }
    int GetSizingMode() override { return 0; }
    float CanvasWidth() override { return canvasWidth; }
    float CanvasHeight() override { return canvasHeight; }
    bool DrawSheetPreview(const RealTransform& t, const RealRect&, XWorkArea*, float) override
    {
        ++drawn;
        lastTransform = t;
        return true;
    }
};

struct PreviewTest : WorkAreaTest {
    FakeProject project;
    PrvwPageArea* view = nullptr;
    void SetUp() override
    {
        WorkAreaTest::SetUp();
        view = new PrvwPageArea(root, CRect(0, 0, 700, 500));
        // The project has to outlive the view, because taking the view down also drops the page
        // list held by the project's canvas.
        view->SetProject(&project);
    }
    // Where the middle of the sheet grid (gaps included) shows in the view.
    CPoint GridCentreInView(int columns, int rows) const
    {
        float z = view->GetZoom();
        // A gap is 20 view units at any zoom, so it is divided by the zoom to get paper units: at
        // zoom 2 it adds 10 to the width.
        float w = columns * project.paperWidth + (columns - 1) * 20 / z;
        float h = rows * project.paperHeight + (rows - 1) * 20 / z;
        return view->DocToViewPoint(CPoint(w / 2, h / 2));
    }
};

TEST_F(PreviewTest, FitsTheSheetGridAndKeepsTheUsersZoom)
{
    view->Refresh();
    // The width decides the fit: 700 less 60 leaves 640 for two sheets of 210. The 60 includes the
    // 20 unit gap between the sheets.
    EXPECT_NEAR(view->GetZoom(), 640.0 / 420.0, 1e-5);
    EXPECT_EQ(view->GetFitZoom(), view->GetZoom());
    CPoint c = GridCentreInView(2, 1);
    EXPECT_NEAR(c.x, 350, 1.0);
    EXPECT_NEAR(c.y, 250, 1.0);
    // The page-to-view transform follows the origin and zoom.
    RealPoint p = view->PageToView().MapPoint(RealPoint(10, 20));
    CPoint q = view->DocToViewPoint(CPoint(10, 20));
    EXPECT_NEAR(p.x, q.x, 1e-3);
    EXPECT_NEAR(p.y, q.y, 1e-3);

    // A fitted preview is fitted again when resized.
    view->SetFrame(CRect(0, 0, 400, 500));
    EXPECT_NEAR(view->GetZoom(), (400.0 - 60) / 420.0, 1e-5);

    // After the user zoomed, neither a resize nor a refresh with nothing changed refits.
    view->ZoomAround(CPoint(100, 100), 3.0f, 0);
    view->SetFrame(CRect(0, 0, 700, 500));
    view->Refresh();
    // The comparison is exact because the user's zoom must be kept as it was, not computed again.
    EXPECT_EQ(view->GetZoom(), 3.0f);
    // A new paper does.
    project.paperWidth = 297;
    project.paperHeight = 210;
    view->Refresh();
    EXPECT_NEAR(view->GetZoom(), 640.0 / 594.0, 1e-5);
}

TEST_F(PreviewTest, ZoomIsLimitedWithABeep)
{
    view->Refresh();
    int beeps = xvt_test::BeepCount();
    struct Case {
        float asked, got;
        int beeps;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0},
        {1e7f, PrvwPageArea::kMaxZoom, 1},
        {0.001f, 8.0f / 297.0f, 1},  // the shorter side of the 2 x 1 grid stays 8 units long
        {0.0f, 8.0f / 297.0f, 1},
    };
    for (const Case& c : cases) {
        view->ZoomAround(CPoint(0, 0), c.asked, 0);
        EXPECT_FLOAT_EQ(view->GetZoom(), c.got) << c.asked;
        EXPECT_EQ(xvt_test::BeepCount() - beeps, c.beeps) << c.asked;
        // The count is cumulative, so it is taken again after each case and every row states only
        // its own beeps.
        beeps = xvt_test::BeepCount();
    }
    // Without a canvas the grid counts as one sheet.
    project.hasCanvas = false;
    view->ZoomAround(CPoint(0, 0), 0.001f, 0);
    // One sheet is 210 x 297, so the shorter side is now 210 and the lower limit rises from 8 /
    // 297 to 8 / 210.
    EXPECT_FLOAT_EQ(view->GetZoom(), 8.0f / 210.0f);
}

TEST_F(PreviewTest, WithoutPrinterInformationTheZoomStaysFinite)
{
    project.paperWidth = project.paperHeight = 0;
    view->Refresh();
    EXPECT_TRUE(std::isfinite(view->GetZoom()));
    EXPECT_GT(view->GetZoom(), 0.0f);
    for (float z : {0.5f, 0.0f, 4.0f}) {
        view->ZoomAround(CPoint(0, 0), z, 1);
        EXPECT_TRUE(std::isfinite(view->GetZoom())) << z;
        EXPECT_GT(view->GetZoom(), 0.0f) << z;
        EXPECT_TRUE(std::isfinite(view->GetPageOrigin().x)) << z;
    }
    // Only one side known: the limit comes from it.
    project.paperWidth = 100;
    view->Refresh();
    view->ZoomAround(CPoint(0, 0), 0.001f, 0);
    // Two columns of 100 make a known side of 200; the zero height is left out, or the limit would
    // divide by zero.
    EXPECT_FLOAT_EQ(view->GetZoom(), 8.0f / 200.0f);
}

TEST_F(PreviewTest, PanKeepsPartOfThePageInSight)
{
    view->Refresh();
    view->ZoomAround(CPoint(0, 0), 1.0f, 0);
    view->ScrollTo(CPoint(100, 100), 0);
    view->BeginPan(CPoint(300, 300));
    view->PanTo(CPoint(2000, 300));
    // The drag of 1700 would put the origin at 1800, but 16 units of the page must stay inside the
    // 700 wide view.
    EXPECT_EQ(view->GetPageOrigin(), CPoint(700 - 16, 100));
    view->PanTo(CPoint(-2000, 300));
    // The page's right edge (origin + 210) stops at 16.
    EXPECT_EQ(view->GetPageOrigin(), CPoint(16 - 210, 100));
    // Pan positions count from the BeginPan point, not from the previous move, so x returns to 100
    // here although the last call was clamped at -194.
    view->PanTo(CPoint(300, -2000));
    EXPECT_EQ(view->GetPageOrigin(), CPoint(100, 16 - 297));
    view->EndPan(CPoint(310, 290));
    EXPECT_EQ(view->GetPageOrigin(), CPoint(110, 90));
}

TEST_F(PreviewTest, DrawsAGreyBackgroundAndTheSheets)
{
    view->Refresh();
    view->DoDraw(view->GetVisibleFrame());
    EXPECT_EQ(At(5, 5), 0x999999u);
    EXPECT_EQ(At(635, 475), 0x999999u);
    EXPECT_EQ(project.drawn, 1);
    EXPECT_EQ(project.lastTransform, view->PageToView());
    project.hasCanvas = false;
    view->DoDraw(view->GetVisibleFrame());
    // The count stays at 1 from the first draw: without a canvas the project is not asked for
    // sheets.
    EXPECT_EQ(project.drawn, 1);
}

TEST_F(PreviewTest, DroppingTheViewDropsThePreparedPages)
{
    view->Refresh();
    ASSERT_TRUE(project.canvas.HasPageList());
    // The view is detached before it is deleted so that the root is not left holding a dead
    // subview.
    root->RemoveSubview(view);
    delete view;
    EXPECT_FALSE(project.canvas.HasPageList());
}

}  // namespace
