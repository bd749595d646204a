// The print preview window, opened from the project window's File menu: the sheets it draws, its
// sizing choices, its tool column, Page Setup, printer margins and printing from it.
#include <QImage>
#include <QTimer>
#include <cmath>
#include <memory>

#include "engine/images/PixelBuffer.h"
#include "print/FakePageRaster.h"
#include "print/MarginSetupWin.h"
#include "print/PrintItemList.h"
#include "print/PrintPreviewWin.h"
#include "print/ProjectPrintFixture.h"
#include "ui/PaletteImageButton.h"
#include "ui/PreviewToolPanel.h"

using namespace project_print_test;

namespace {

// The project page drawn as a pattern of where each pixel lies: red in the left 40 mm, green in
// the top 30 mm, blue at half strength everywhere.
uint32_t PatternAt(double x, double y)
{
    const uint32_t r = x < 40 ? 255 : 0, g = y < 30 ? 255 : 0;
    return (r << 16) | (g << 8) | 128;
}

bool PatternRenderer(RenderContext&, const PixelBuffer& target, float x, float y, float cellSize)
{
    for (int32_t j = 0; j < target.height; ++j)
        for (int32_t i = 0; i < target.width; ++i)
            *target.PixelAddress(i, j) = PatternAt(x + (i + 0.5) * cellSize / 4, y + (j + 0.5) * cellSize / 4);
    return true;
}

class PreviewTest : public ProjectPrintTest {
protected:
    void SetUp() override
    {
        ProjectPrintTest::SetUp();
        SetPagePixelRenderer(&PatternRenderer);
    }

    TPrintPreviewWin* OpenPreview(TVarnekDoc* doc)
    {
        Choose(doc, 180);
        xvt_test::Pump(20);
        RWOrdered* windows = Desktop()->GetWindows();
        TPrintPreviewWin* found = nullptr;
        for (std::size_t i = 0; i < windows->entries(); ++i)
            if (auto* w = dynamic_cast<TPrintPreviewWin*>(static_cast<CWindow*>(windows->at(i))))
                found = w;
        delete windows;
        return found;
    }
    void Press(TPrintPreviewWin* w, long command)
    {
        w->DoCommand(command, nullptr);
        xvt_test::Pump(10);
        app_->ProcessQueuedMessages();
        xvt_test::Pump(10);
    }
    // A click at a point of the window, as the user makes it.
    void ClickAt(CWindow* w, int x, int y)
    {
        xvt_test::MouseDown(w->GetOwnXVTWindow(), x, y);
        xvt_test::MouseUp(w->GetOwnXVTWindow(), x, y);
        xvt_test::Pump(10);
        app_->ProcessQueuedMessages();
        xvt_test::Pump(10);
    }
    bool IsOpen(CWindow* window)
    {
        RWOrdered* windows = Desktop()->GetWindows();
        bool found = false;
        for (std::size_t i = 0; i < windows->entries(); ++i)
            found = found || static_cast<CWindow*>(windows->at(i)) == window;
        delete windows;
        return found;
    }
};

}  // namespace

// File > Print Preview opens the window titled with the project's name; its page view shows the
// sheets laid out for the print layout, and each pixel of a sheet is the pixel the band renderer
// prints at the same scale.
TEST_F(PreviewTest, APreviewSheetIsTheBandRenderersPage)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    GetPrintLayout(*doc->GetModel())->SetSizingMode(0);
    TPrintPreviewWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(std::string(preview->GetTitle().c_str()), "Print Preview: " + doc->GetTitle());
    PreviewPageView* view = preview->GetPageView();
    ASSERT_NE(view, nullptr);
    PageCanvas* canvas = doc->GetModel()->Settings().Canvas();
    ASSERT_TRUE(canvas->HasPageList());
    ASSERT_EQ(canvas->Pages().size(), 1u);

    const double z = view->GetZoom();
    ASSERT_GT(z, 0.5);
    TPrintLayout* layout = GetPrintLayout(*doc->GetModel());
    float paperW = 0, paperH = 0, top = 0, left = 0, bottom = 0, right = 0;
    layout->GetPaperSizeMm(&paperW, &paperH);
    layout->GetUnprintableMargins(&top, &left, &bottom, &right);

    // The band renderer's page at the preview's scale, printable area at the device origin.
    auto* sheet = dynamic_cast<TPrintItemList*>(canvas->Pages()[0].get());
    ASSERT_NE(sheet, nullptr);
    const int32_t dw = int32_t(std::ceil((paperW - left - right) * z)), dh = int32_t(std::ceil((paperH - top - bottom) * z));
    print_test::DevicePage device(dw, dh);
    PrinterDeviceContext record;
    record.device = &device;
    PrinterPort port;
    port.Attach(&record);
    ProjectPageRaster page(doc->GetModel());
    ASSERT_EQ(sheet->RenderBands(RealTransform::Affine(z, 0, 0, z, 0, 0), port, nullptr, page, 72), 0);

    // The same points in the window: paper millimetres through the view's transform.
    view->DoDraw(view->GetGlobalFrame());
    const QImage shown = xvt_test::BackingImage(preview->GetOwnXVTWindow());
    const RealTransform& toView = view->PageToView();
    int compared = 0, wrong = 0;
    for (int32_t y = 2; y < dh - 2; y += 3)
        for (int32_t x = 2; x < dw - 2; x += 3) {
            const double mmX = left + (x + 0.5) / z, mmY = top + (y + 0.5) / z;
            const RealPoint v = toView.MapPoint(RealPoint(mmX, mmY));
            if (v.x < 0 || v.y < 0 || v.x >= shown.width() || v.y >= shown.height())
                continue;
            const uint32_t band = device.At(x, y) & 0xFFFFFF;
            const uint32_t seen = shown.pixel(int(v.x), int(v.y)) & 0xFFFFFF;
            ++compared;
            if (band != seen)
                ++wrong;
        }
    ASSERT_GT(compared, 1000);
    // Pixels on the pattern's edges may round either way.
    EXPECT_LT(wrong, compared / 50) << wrong << " of " << compared;
}

// The three choices of a canvas that fits: actual size, fitted and repeated; choosing one sets
// the layout's sizing mode and lays the sheets out again.
TEST_F(PreviewTest, ChoicesSetTheSizingMode)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    TPrintLayout* layout = GetPrintLayout(*doc->GetModel());
    TPrintPreviewWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    TPrintOptionGroup* group = preview->GetOptionGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->IsLarger());
    EXPECT_EQ(layout->GetSizingMode(), 3);  // the project's repeat mode is the third button
    EXPECT_EQ(group->Button(2)->GetNormalId(), 15111);
    const struct {
        long command;
        int16_t mode;
    } cases[] = {{10501, 0}, {10502, 1}, {10503, 3}, {10502, 1}};
    for (const auto& c : cases) {
        Press(preview, c.command);
        EXPECT_EQ(layout->GetSizingMode(), c.mode) << c.command;
        EXPECT_TRUE(doc->GetModel()->Settings().Canvas()->HasPageList());
    }
    EXPECT_EQ(group->ModeForCommand(10504), 0);
}

// The tool column: the set-up ends on tool 1 after passing through tool 3; choosing the buttons
// sets the work area's modes; fit leaves tool 1 chosen and the page fitted.
TEST_F(PreviewTest, ToolColumnSetsTheWorkAreaModes)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    TPrintPreviewWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    PreviewToolPanel* tools = preview->GetToolPanel();
    PreviewPageView* view = preview->GetPageView();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(view->GetModeType(), 1);
    EXPECT_NE(tools->GetItem(PreviewToolPanel::kCommand), nullptr);
    EXPECT_EQ(tools->GetCurrentChoice(), tools->GetItem(PreviewToolPanel::kTool1));

    tools->GetItem(PreviewToolPanel::kTool3)->SelectAndRefresh();
    EXPECT_EQ(view->GetModeType(), 3);
    tools->GetItem(PreviewToolPanel::kTool2)->SelectAndRefresh();
    tools->GetItem(PreviewToolPanel::kFrame)->SelectAndRefresh();
    EXPECT_EQ(view->GetModeType(), 2);

    // Zoomed in twice, then fitted again by the fit button.
    const float fit = view->GetFitZoom();
    view->ZoomAround(CPoint(100, 100), fit * 2, 1);
    EXPECT_FLOAT_EQ(view->GetZoom(), fit * 2);
    tools->GetItem(PreviewToolPanel::kFit)->SelectAndRefresh();
    tools->GetItem(PreviewToolPanel::kFrame)->SelectAndRefresh();
    EXPECT_FLOAT_EQ(view->GetZoom(), view->GetFitZoom());
    EXPECT_EQ(view->GetModeType(), 1);
    EXPECT_EQ(tools->GetCurrentChoice(), tools->GetItem(PreviewToolPanel::kTool1));

    // A second build replaces the items, and without the margin button.
    tools->Build(view, false);
    EXPECT_EQ(tools->GetItem(PreviewToolPanel::kCommand), nullptr);
    EXPECT_EQ(tools->GetItem(PreviewToolPanel::kPicture), nullptr);
    EXPECT_EQ(view->GetModeType(), 1);
}

// Close closes the window; Print prints the project and keeps the window with its sheets.
TEST_F(PreviewTest, PrintFromThePreviewKeepsItOpen)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    TPrintPreviewWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    xvt_test::PushAnswer({0, true, {}});
    Press(preview, TPrintPreviewWin::kPrint);
    EXPECT_TRUE(Printed());
    EXPECT_TRUE(doc->GetModel()->Settings().Canvas()->HasPageList());
    // The top bar's Close button.
    ClickAt(preview, 535, 27);
    EXPECT_FALSE(IsOpen(preview));
}
