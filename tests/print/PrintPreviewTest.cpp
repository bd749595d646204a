// The print preview window, opened from the project window's File menu: the sheets it draws, its
// sizing choices, its tool column, Page Setup, printer margins and printing from it.
#include <QImage>
#include <cmath>
#include <memory>

#include "engine/images/PixelBuffer.h"
#include "framework/core/CKitViews.h"
#include "print/FakePageRaster.h"
#include "print/MarginSetupWin.h"
#include "print/PaperChoice.h"
#include "print/PrintItemList.h"
#include "print/PrintPreviewWin.h"
#include "print/ProjectPrintFixture.h"
#include "win/WinRegistry.h"
#include "win/WinFiles.h"
#include "foundation/NFSName.h"
#include "framework/base/KeyEvent.h"
#include "print/DoubleSidedPrintWin.h"
#include "print/PrintJob.h"
#include "print/PrinterSideJob.h"
#include "support/WhenShown.h"
#include "ui/TestBmp.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "xvt/xvt_native.h"
#include <filesystem>
#include "ui/PaletteImageButton.h"
#include "ui/PrvwSideBar.h"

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

    TVarnekPrvwWin* OpenPreview(TVarnekDoc* doc)
    {
        Choose(doc, 180);
        xvt_test::Settle();
        RWOrdered* windows = Desktop()->GetWindows();
        TVarnekPrvwWin* found = nullptr;
        for (std::size_t i = 0; i < windows->entries(); ++i)
            if (auto* w = dynamic_cast<TVarnekPrvwWin*>(static_cast<CWindow*>(windows->at(i))))
                found = w;
        delete windows;
        return found;
    }
    void Press(TVarnekPrvwWin* w, long command)
    {
        w->DoCommand(command, nullptr);
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }
    // A click at a point of the window, as the user makes it.
    void ClickAt(CWindow* w, int x, int y)
    {
        xvt_test::MouseDown(w->GetOwnXVTWindow(), x, y);
        xvt_test::MouseUp(w->GetOwnXVTWindow(), x, y);
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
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
    TVarnekPrvwWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(std::string(preview->GetTitle().c_str()), "Print Preview: " + doc->GetTitle());
    PrvwPageArea* view = preview->GetPageView();
    ASSERT_NE(view, nullptr);
    PageCanvas* canvas = doc->GetModel()->Settings().Canvas();
    ASSERT_TRUE(canvas->HasPageList());
    ASSERT_EQ(canvas->Pages().size(), 1u);

    const double z = view->GetZoom();
    ASSERT_GT(z, 0.5);
    EXPECT_EQ(z, view->GetFitZoom());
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
    const CRect frame = view->GetGlobalFrame();
    const RealTransform toView = RealTransform::Translation(frame.left, frame.top).Compose(view->PageToView());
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
    // A picture of the window for a look (under a real X server: xvfb-run with QT_QPA_PLATFORM=xcb).
    if (const char* shot = std::getenv("TESSALY_SCREENSHOT"))
        xvt_test::Grab(preview->GetOwnXVTWindow()).save(shot);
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
    TVarnekPrvwWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    PrvwLayout* group = preview->GetOptionGroup();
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
    doc->GetModel()->Settings().Canvas()->SetUsePrintOffsets(true);
    TVarnekPrvwWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    PrvwSideBar* tools = preview->GetToolPanel();
    PrvwPageArea* view = preview->GetPageView();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(view->GetModeType(), 1);
    EXPECT_NE(tools->GetItem(PrvwSideBar::kCommand), nullptr);
    EXPECT_EQ(tools->GetCurrentChoice(), tools->GetItem(PrvwSideBar::kTool1));

    tools->GetItem(PrvwSideBar::kTool3)->SelectAndRefresh();
    EXPECT_EQ(view->GetModeType(), 3);
    tools->GetItem(PrvwSideBar::kTool2)->SelectAndRefresh();
    tools->GetItem(PrvwSideBar::kFrame)->SelectAndRefresh();
    EXPECT_EQ(view->GetModeType(), 2);

    // Zoomed in twice, then fitted again by the fit button.
    const float fit = view->GetFitZoom();
    view->ZoomAround(CPoint(100, 100), fit * 2, 1);
    EXPECT_FLOAT_EQ(view->GetZoom(), fit * 2);
    tools->GetItem(PrvwSideBar::kFit)->SelectAndRefresh();
    tools->GetItem(PrvwSideBar::kFrame)->SelectAndRefresh();
    EXPECT_FLOAT_EQ(view->GetZoom(), view->GetFitZoom());
    EXPECT_EQ(view->GetModeType(), 1);
    EXPECT_EQ(tools->GetCurrentChoice(), tools->GetItem(PrvwSideBar::kTool1));

    // A second build replaces the items, and without the margin button.
    tools->Build(view, false);
    EXPECT_EQ(tools->GetItem(PrvwSideBar::kCommand), nullptr);
    EXPECT_EQ(tools->GetItem(PrvwSideBar::kPicture), nullptr);
    EXPECT_EQ(view->GetModeType(), 1);
}

// The printer-margin button is offered only for a canvas whose repeated copies follow the
// printer's soft shift.
TEST_F(PreviewTest, TheMarginButtonFollowsTheCanvasSoftShift)
{
    for (bool shifted : {false, true}) {
        TVarnekDoc* doc = PrintableProject();
        ASSERT_NE(doc, nullptr);
        doc->GetModel()->Settings().Canvas()->SetUsePrintOffsets(shifted);
        TVarnekPrvwWin* preview = OpenPreview(doc);
        ASSERT_NE(preview, nullptr);
        PrvwSideBar* tools = preview->GetToolPanel();
        ASSERT_NE(tools, nullptr);
        EXPECT_EQ(tools->GetItem(PrvwSideBar::kCommand) != nullptr, shifted);
        EXPECT_EQ(tools->GetItem(PrvwSideBar::kPicture) != nullptr, shifted);
        EXPECT_EQ(tools->GetCurrentChoice(), tools->GetItem(PrvwSideBar::kTool1));
        ClickAt(preview, 535, 27);  // Close
        EXPECT_FALSE(IsOpen(preview));
    }
}

// Page Setup turning the paper so that the canvas no longer fits: the choices become fit, actual
// size and poster, the explanation changes, and the current mode's button stays chosen.
TEST_F(PreviewTest, PageSetupThatMakesTheCanvasLargerSwapsTheChoices)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    TPrintLayout* layout = GetPrintLayout(*doc->GetModel());
    layout->SetSizingMode(1);
    TVarnekPrvwWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    PrvwLayout* group = preview->GetOptionGroup();
    ASSERT_FALSE(group->IsLarger());
    EXPECT_EQ(group->Button(0)->GetNormalId(), 15107);
    EXPECT_EQ(group->SelectedMode(), 1);

    xvt_test::PushAnswer({0, true, {}});
    XvtPrintChoice landscape;
    landscape.printer = "Test Printer";
    landscape.landscape = true;
    landscape.paper = XvtPaper{9, 2100, 2970};
    xvt_test::PushPrintChoice(landscape);
    Press(preview, TVarnekPrvwWin::kPageSetup);
    ASSERT_EQ(layout->GetOrientation(), 1);
    const bool larger = doc->GetModel()->Settings().Canvas()->DoesNotFit(*layout);
    EXPECT_EQ(group->IsLarger(), larger);
    if (larger) {
        EXPECT_EQ(group->Button(0)->GetNormalId(), 15102);
        EXPECT_EQ(group->Button(2)->GetNormalId(), 15104);
        EXPECT_EQ(group->SelectedMode(), 1);  // fit is now the first button
        EXPECT_EQ(group->ModeForCommand(10503), 2);
    }
    EXPECT_EQ(layout->GetSizingMode(), group->SelectedMode());
    EXPECT_TRUE(doc->GetModel()->Settings().Canvas()->HasPageList());
}

// Close closes the window; Print prints the project and keeps the window with its sheets.
TEST_F(PreviewTest, PrintFromThePreviewKeepsItOpen)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    TVarnekPrvwWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    xvt_test::PushAnswer({0, true, {}});
    Press(preview, TVarnekPrvwWin::kPrint);
    EXPECT_TRUE(Printed());
    EXPECT_TRUE(doc->GetModel()->Settings().Canvas()->HasPageList());
    // The top bar's Close button.
    ClickAt(preview, 535, 27);
    EXPECT_FALSE(IsOpen(preview));
}

namespace {

// The margin set-up's buttons, in window coordinates.
constexpr int kDecreaseX = 300, kIncreaseX = 345, kButtonY = 60, kOkX = 418, kOkY = 280, kCancelX = 295;

class MarginTest : public PreviewTest {
protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        WinRegSetFolders(File("config"), File("system"));
    }
    void TearDown() override
    {
        WinRegSetFolders("", "");
        PreviewTest::TearDown();
    }
    // Runs the margin dialog of RunMarginSetup, acting inside its modal loop.
    bool RunMargins(double* x, double* y, bool landscape, TVarnekDoc* doc, std::function<void(PMSDDialog*)> act)
    {
        WhenModal<PMSDDialog> answer(act);
        const bool stored = RunMarginSetup(x, y, landscape, doc);
        EXPECT_TRUE(answer.Acted()) << "the margin set-up did not run";
        return stored;
    }
};

}  // namespace

TEST(MarginStepsTest, StoredShiftsBecomeHalfMillimetreSteps)
{
    const struct {
        double mm;
        int16_t steps;
    } cases[] = {{1.3, 2}, {-1.3, -2}, {1.0, 2}, {0.49, 0}, {3.0, 6}, {-3.0, -6}, {10.0, 6}, {-250.0, -6},
                 {std::nan(""), 0}, {1e300, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(MarginSteps(c.mm), c.steps) << c.mm;
}

// The sheet moves 5 pixels a step over the paper; along its right and bottom edges the shadow
// blends toward grey by the paper's first channel (192 there: all grey).
TEST(MarginPictureTest, SheetMovesAndCastsAShadow)
{
    xvt_test::EnsureApp();
    XVT_IMAGE paper = xvt_image_create(XVT_IMAGE_RGB, 40, 30, 0);
    XVT_IMAGE sheet = xvt_image_create(XVT_IMAGE_RGB, 10, 10, 0);
    for (short y = 0; y < 30; ++y)
        for (short x = 0; x < 40; ++x)
            xvt_image_set_pixel(paper, x, y, 0xC032FA);  // (192, 50, 250)
    for (short y = 0; y < 10; ++y)
        for (short x = 0; x < 10; ++x)
            xvt_image_set_pixel(sheet, x, y, 0x102030);
    XVT_IMAGE out = TOffsetPanel::Compose(paper, sheet, 1, true);
    ASSERT_NE(out, nullptr);
    auto rgb = [&](short x, short y) { return xvt_image_get_pixel(out, x, y) & 0xFFFFFF; };
    EXPECT_EQ(rgb(20, 10), 0x102030u);  // centred at 15, moved by 5
    EXPECT_EQ(rgb(29, 19), 0x102030u);
    EXPECT_EQ(rgb(19, 10), 0xC032FAu);
    EXPECT_EQ(rgb(30, 15), 0xC0C0C0u);  // shadow right of the sheet
    EXPECT_EQ(rgb(25, 20), 0xC0C0C0u);  // and below it
    EXPECT_EQ(rgb(38, 15), 0xC032FAu);  // 8 pixels wide at most
    xvt_image_destroy(out);
    XVT_IMAGE down = TOffsetPanel::Compose(paper, sheet, -2, false);
    EXPECT_EQ(xvt_image_get_pixel(down, 15, 0) & 0xFFFFFF, 0x102030u);  // 10 pixels up from 10
    xvt_image_destroy(down);
    xvt_image_destroy(paper);
    xvt_image_destroy(sheet);
}

// From the preview's margin button: the stored 1.3 mm opens at 2 steps; Close of the preview is
// refused while the dialog is open; five more steps stop at +6; OK stores 3 mm, and the axis left
// alone keeps its value (not its rounding).
TEST_F(MarginTest, MarginsFromThePreview)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    TPrintLayout* layout = GetPrintLayout(*doc->GetModel());
    layout->SetSoftShiftX(1.3);
    layout->SetSoftShiftY(-0.6);
    TVarnekPrvwWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    std::vector<int16_t> steps;
    bool refused = false;
    WhenModal<PMSDDialog> answer([&](PMSDDialog* m) {
        steps.push_back(m->HorizontalPanel()->Steps());
        steps.push_back(m->VerticalPanel()->Steps());
        EXPECT_TRUE(preview->IsBusy());
        ClickAt(preview, 535, 27);  // the preview's Close
        refused = IsOpen(preview);
        for (int i = 0; i < 5; ++i)
            ClickAt(m, kIncreaseX, kButtonY);
        steps.push_back(m->HorizontalPanel()->Steps());
        // A picture of the dialog for a look (under a real X server).
        if (const char* shot = std::getenv("TESSALY_SCREENSHOT_MARGINS"))
            xvt_test::Grab(m->GetOwnXVTWindow()).save(shot);
        ClickAt(m, kOkX, kOkY);
    });
    Press(preview, TVarnekPrvwWin::kMargins);
    EXPECT_EQ(steps, (std::vector<int16_t>{2, -1, 6}));
    EXPECT_TRUE(refused);
    ASSERT_TRUE(IsOpen(preview));
    EXPECT_FALSE(preview->IsBusy());
    EXPECT_DOUBLE_EQ(layout->GetSoftShiftX(false), 3.0);
    EXPECT_DOUBLE_EQ(layout->GetSoftShiftY(false), -0.6);
    EXPECT_EQ(preview->GetToolPanel()->GetCurrentChoice(), preview->GetToolPanel()->GetItem(PrvwSideBar::kTool1));
    ClickAt(preview, 535, 27);
    EXPECT_FALSE(IsOpen(preview));
}

// A project on the sticker sheet takes the print offsets: its preview has the margin button, and a
// click on it opens the margin set-up with each page's "(Top of Paper)".
TEST_F(MarginTest, AStickerSheetProjectOpensTheMarginSetupFromItsButton)
{
    TVarnekDoc* doc = NewProject(1, ChoosePaper(1800));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetModel()->Settings().PaperFormat(), 1800);
    TVarnekPrvwWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    CView* button = preview->GetToolPanel()->GetItem(PrvwSideBar::kCommand);
    ASSERT_NE(button, nullptr) << "the sticker sheet's preview has no margin button";
    std::vector<std::string> texts;
    bool ran = false;
    WhenModal<PMSDDialog> answer([&](PMSDDialog* m) {
        ran = true;
        for (TOffsetPanel* page : {m->HorizontalPanel(), m->VerticalPanel()}) {
            auto* top = page ? dynamic_cast<CText*>(page->SubviewAt(4)) : nullptr;
            texts.push_back(top ? top->GetTitle().c_str() : "none");
        }
        ClickAt(m, kCancelX, kOkY);
    });
    const CRect f = button->GetGlobalFrame();
    ClickAt(preview, int(f.left + f.Width() / 2), int(f.top + f.Height() / 2));
    EXPECT_TRUE(ran) << "the margin button opened no margin set-up";
    EXPECT_EQ(texts, (std::vector<std::string>{"(Top of Paper)", "(Top of Paper)"}));
    ClickAt(preview, 535, 27);
    EXPECT_FALSE(IsOpen(preview));
}

// In landscape the horizontal steps are negated both ways: +1 mm shows as -2 steps and comes back
// as +1 mm; a step down gives +1.5 mm. Cancel hands nothing back.
TEST_F(MarginTest, LandscapeRoundTripAndCancel)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    for (bool landscape : {true, false}) {
        double x = 1.0, y = 0.5;
        int16_t shown = 0;
        EXPECT_TRUE(RunMargins(&x, &y, landscape, doc, [&](PMSDDialog* m) {
            shown = m->HorizontalPanel()->Steps();
        EXPECT_EQ(m->HorizontalPanel()->SubviewCount(), 5u);  // paper, line, two buttons, text
        EXPECT_TRUE(m->HorizontalPanel()->IsHorizontal());
        EXPECT_FALSE(m->VerticalPanel()->IsHorizontal());
            ClickAt(m, kOkX, kOkY);
        }));
        EXPECT_EQ(shown, landscape ? -2 : 2);
        EXPECT_DOUBLE_EQ(x, 1.0);
        EXPECT_DOUBLE_EQ(y, 0.5);
        EXPECT_TRUE(RunMargins(&x, &y, landscape, doc, [&](PMSDDialog* m) {
            ClickAt(m, kDecreaseX, kButtonY);
            ClickAt(m, kOkX, kOkY);
        }));
        EXPECT_DOUBLE_EQ(x, landscape ? 1.5 : 0.5) << landscape;
    }
    double x = 2.0, y = 1.0;
    EXPECT_FALSE(RunMargins(&x, &y, false, doc, [&](PMSDDialog* m) {
        ClickAt(m, kDecreaseX, kButtonY);
        ClickAt(m, kCancelX, kOkY);
    }));
    EXPECT_DOUBLE_EQ(x, 2.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
}

namespace {

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        if (pclose(p) != 0)
            return "failed";
    }
    return out;
}

// Acts on the double-sided question once its loop runs; without an answer that loop would never end.
using WhenAsked = WhenModal<TDoubleSidedPrintDialog>;

// A two-sided card, with the picture of the double-sided question in the tips folder.
class TwoSidedTest : public MarginTest {
protected:
    void SetUp() override
    {
        MarginTest::SetUp();
        std::filesystem::create_directories(File("app/TipsFolder"));
        std::ofstream(File("app/tessaly")) << "";
        test_bmp::WriteBmp(File("app/TipsFolder/dspp"), 40, 30);
        WinSetCommandLine(("\"" + File("app/tessaly") + "\"").c_str());
        ResetNameDataCache();
    }
    void TearDown() override
    {
        WinSetCommandLine(nullptr);
        ResetNameDataCache();
        MarginTest::TearDown();
    }
    TVarnekDoc* Card()
    {
        TVarnekDoc* doc = NewProject(1, [](TCanvasSetupDialog& d) {
            xvt_test::Click(d.Control(TCanvasSetupDialog::kTwoFoldVertical));
            xvt_test::Settle();
            xvt_test::Click(d.Control(TCanvasSetupDialog::kTwoSidedBox));
            xvt_test::Settle();
        });
        if (doc)
            xvt_test::ClearShownDialogs();
        return doc;
    }
    // Prints from the preview; a question shown meanwhile is counted and answered with OK (the
    // answer ends with the print: nothing is left to act in a later test).
    void PrintFromPreview(TVarnekPrvwWin* preview, int* asked)
    {
        WhenAsked answer([asked](TDoubleSidedPrintDialog* q) {
            ++*asked;
            xvt_test::Click(q->Control(TDoubleSidedPrintDialog::kOk));
        });
        xvt_test::PushAnswer({0, true, {}});
        Press(preview, TVarnekPrvwWin::kPrint);
    }
};

}  // namespace

TEST(ModifierKeysTest, ShiftAndControlFromTheKeyState)
{
    xvt_test::EnsureApp();
    for (int keys = 0; keys < 4; ++keys) {
        xvt_native_clear_input();
        xvt_native_set_key(VK_SHIFT, keys & 1);
        xvt_native_set_key(VK_CONTROL, keys & 2);
        bool shift = false, control = false;
        GetModifierKeys(&shift, &control);
        EXPECT_EQ(shift, (keys & 1) != 0) << keys;
        EXPECT_EQ(control, (keys & 2) != 0) << keys;
    }
    xvt_native_clear_input();
}

// A two-sided card printed from its preview into a PDF file: the outer faces, then the inside,
// both sides in the one file, in order, and no question: a file has no sheet to turn over. The
// preview offers no poster for a card.
TEST_F(TwoSidedTest, CardPrintsBothSidesFromThePreview)
{
    if (RunCommand("pdfinfo -v") == "failed")
        GTEST_SKIP() << "poppler-utils missing";
    TVarnekDoc* doc = Card();
    ASSERT_NE(doc, nullptr);
    PageCanvas* canvas = doc->GetModel()->Settings().Canvas();
    ASSERT_TRUE(canvas->IsTwoSided());
    TVarnekPrvwWin* preview = OpenPreview(doc);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(canvas->Pages().size(), 2u);
    int asked = 0;
    PrintFromPreview(preview, &asked);
    EXPECT_EQ(asked, 0);
    const std::string info = RunCommand("pdfinfo '" + pdf_ + "'");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    // Pictures of both sides for a look (kept when TESSALY_KEEP_PDF names a folder).
    if (const char* keep = std::getenv("TESSALY_KEEP_PDF"))
        RunCommand("pdftoppm -r 30 -png '" + pdf_ + "' '" + std::string(keep) + "/side'");
    const std::string pixels = RunCommand("pdftoppm -r 10 -png '" + pdf_ + "' '" + File("side") + "'");
    EXPECT_NE(pixels, "failed");
}

// On a printer, Cancel in the question ends the run as stopped: the first side is printed,
// nothing more.
TEST_F(TwoSidedTest, CancelBetweenTheSidesStopsTheRun)
{
    if (RunCommand("pdfinfo -v") == "failed")
        GTEST_SKIP() << "poppler-utils missing";
    TVarnekDoc* doc = Card();
    ASSERT_NE(doc, nullptr);
    TPrintLayout* layout = GetPrintLayout(*doc->GetModel());
    PageCanvas* canvas = doc->GetModel()->Settings().Canvas();
    ASSERT_TRUE(canvas->PreparePrint(*layout));
    int asked = 0;
    WhenAsked answer([&](TDoubleSidedPrintDialog* q) {
        ++asked;
        xvt_test::Click(q->Control(TDoubleSidedPrintDialog::kCancel));
    });
    ProjectPageRaster page(doc->GetModel());
    layout->SetPageSource(&page);
    EXPECT_EQ(canvas->PrintPages(AsPrinterSides(PrintServicesFor(*layout)), "Card"), -1);
    layout->SetPageSource(nullptr);
    canvas->DropPageList();
    EXPECT_EQ(asked, 1);
    const std::string info = RunCommand("pdfinfo '" + pdf_ + "'");
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
}

// The question is the window of its description: its caption, its buttons and the picture of the
// sheet's orientation in its picture view; OK answers 1. Without the picture ("dspl" is missing
// here) the window closes at once.
TEST_F(TwoSidedTest, TheQuestionComesFromItsDescription)
{
    TVarnekDoc* doc = Card();
    ASSERT_NE(doc, nullptr);
    TDoubleSidedPrintDialog* upright = MakeDoubleSidedPrintWin(doc);
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(std::string(upright->GetTitle()), "Double-Sided Printing");
    EXPECT_NE(upright->Control(TDoubleSidedPrintDialog::kOk), NULL_WIN);
    EXPECT_NE(upright->Control(TDoubleSidedPrintDialog::kCancel), NULL_WIN);
    ASSERT_TRUE(upright->Init(false));
    short w = 0, h = 0;
    xvt_image_get_dimensions(upright->Picture(), &w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    bool keptOpen = false;
    WhenAsked answer([&keptOpen, this](TDoubleSidedPrintDialog* q) {
        if (const char* shot = std::getenv("TESSALY_SCREENSHOT_DOUBLE_SIDED"))
            xvt_test::Grab(q->GetOwnXVTWindow()).save(shot);
        // Commands 20002 and 20003 and the menu's 20003 are not the window's.
        q->DoCommand(20002, nullptr);
        q->DoCommand(20003, nullptr);
        q->DoMenuCommand(20003, 0, 0);
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        keptOpen = IsOpen(q);
        xvt_test::Click(q->Control(TDoubleSidedPrintDialog::kOk));
    });
    EXPECT_EQ(upright->Run(), 1);
    EXPECT_TRUE(keptOpen);
    EXPECT_FALSE(IsOpen(upright));

    TDoubleSidedPrintDialog* turned = MakeDoubleSidedPrintWin(doc);
    ASSERT_NE(turned, nullptr);
    EXPECT_FALSE(turned->Init(true));
    xvt_test::Settle();
    app_->ProcessQueuedMessages();
    EXPECT_FALSE(IsOpen(turned));
}
