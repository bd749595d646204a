// Print Setup, Print and Print Preview chosen from the project window's File menu reach the
// project's print layout; the printer is a fake whose jobs become PDF files.
#include <fstream>
#include <vector>

#include "support/ShownDialogs.h"
#include "projectwin/ProjectWindowFixture.h"
#include "document/model/ProjectModel.h"
#include "foundation/ErrorReporter.h"
#include "print/PrintLayout.h"
#include "print/ProjectPrintCommands.h"
#include "print/ProjectPrintLayout.h"
#include "xvt/xvt_printers.h"

using namespace pwtest;

namespace {

bool gHasPrinter = true;

std::vector<uint8_t> A4Devmode()
{
    using namespace devmode;
    std::vector<uint8_t> b(kStandardSize, 0);
    auto put16 = [&](uint32_t at, int v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    put16(kSize, kStandardSize);
    const uint32_t fields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_YRESOLUTION;
    for (int i = 0; i < 4; ++i)
        b[kFields + i] = uint8_t(fields >> (8 * i));
    put16(kOrientation, DMORIENT_PORTRAIT);
    put16(kPaperSize, 9);  // A4
    put16(kCopies, 1);
    put16(kYResolution, 100);
    return b;
}

class ProjectPrintTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        gHasPrinter = true;
        PrinterSystem sys = QtPrinterSystem();
        sys.exists = [](const char*) { return gHasPrinter; };
        sys.defaultPrinter = [](std::vector<uint8_t>& dm, char* driver, char* device, char* port) {
            if (!gHasPrinter)
                return false;
            dm = A4Devmode();
            std::snprintf(driver, 256, "Test Driver");
            std::snprintf(device, 256, "Test Printer");
            std::snprintf(port, 256, "CUPS");
            return true;
        };
        SetPrinterSystem(sys);
        pdf_ = File("out.pdf");
        xvt_print_set_pdf_file(pdf_.c_str());
        InstallProjectPrinting();
        SetErrorReporter(&reporter_);
        xvt_test::ClearShownDialogs();
    }
    void TearDown() override
    {
        SetErrorReporter(nullptr);
        RemoveProjectPrinting();
        SetPagePixelRenderer(nullptr);
        xvt_print_set_pdf_file(nullptr);
        ProjectWindowTest::TearDown();
        SetPrinterSystem(QtPrinterSystem());
    }
    // A new project whose canvas repeats on the sheet.
    TVarnekDoc* PrintableProject()
    {
        TVarnekDoc* doc = NewProject(1);
        if (doc) {
            GetPrintLayout(*doc->GetModel())->SetSizingMode(3);
            doc->SetModified(0);
            xvt_test::ClearShownDialogs();
        }
        return doc;
    }
    bool Printed() const
    {
        std::ifstream in(pdf_, std::ios::binary);
        std::string head(4, '\0');
        return in.read(head.data(), 4) && head == "%PDF";
    }
    std::vector<std::string> Shown(const char* kind) const { return shown_dialogs::Texts(kind); }

    std::string pdf_;
    ErrorReporter reporter_;
};

}  // namespace

// Print Setup and Print are there once printing is installed; the preview window is not yet.
TEST_F(ProjectPrintTest, PrintItemsFollowThePrintServices)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(Enabled(doc, 32007));
    EXPECT_TRUE(Enabled(doc, 32008));
    EXPECT_FALSE(Enabled(doc, 180));
    RemoveProjectPrinting();
    doc->UpdateMenus(doc->GetProjectWindow()->GetMenuBar());
    for (MENU_TAG item : {32007, 32008, 180})
        EXPECT_FALSE(Enabled(doc, item)) << item;
}

// File > Print: the print dialog, confirmed, prints the page; cancelled, prints nothing.
TEST_F(ProjectPrintTest, PrintFromTheMenuPrintsThePage)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    xvt_test::PushAnswer({0, false, {}});
    Choose(doc, 32008);
    EXPECT_EQ(Shown("print").size(), 1u);
    EXPECT_FALSE(Printed());

    xvt_test::PushAnswer({0, true, {}});
    Choose(doc, 32008);
    EXPECT_EQ(Shown("print").size(), 2u);
    EXPECT_TRUE(Printed());
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_FALSE(doc->GetModel()->Settings().Canvas()->HasPageList());
    EXPECT_FALSE(IsBusyCursorOn());
}

// A page that cannot be rendered stops the job and the user is told; nothing is left printed.
TEST_F(ProjectPrintTest, AFailedPrintIsReported)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    SetPagePixelRenderer([](RenderContext&, const PixelBuffer&, float, float, float) { return false; });
    xvt_test::PushAnswer({0, true, {}});
    xvt_test::PushAnswer({});
    Choose(doc, 32008);
    EXPECT_FALSE(Printed());
    const std::vector<std::string> errors = Shown("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Not enough memory"), std::string::npos) << errors[0];
}

// File > Print Setup: confirmed with a changed printer choice the project is modified; without
// any printer the user is told and no dialog opens.
TEST_F(ProjectPrintTest, PrintSetupFromTheMenu)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    TPrintLayout* layout = GetPrintLayout(*doc->GetModel());
    xvt_test::PushAnswer({0, true, {}});
    XvtPrintChoice landscape;
    landscape.printer = "Test Printer";
    landscape.landscape = true;
    landscape.paper = XvtPaper{9, 2100, 2970};
    xvt_test::PushPrintChoice(landscape);
    Choose(doc, 32007);
    EXPECT_EQ(Shown("print_setup").size(), 1u);
    EXPECT_EQ(layout->GetOrientation(), 1);
    EXPECT_TRUE(doc->IsModified());

    gHasPrinter = false;
    doc->SetModified(0);
    layout->SetDevmode({});
    xvt_test::ClearShownDialogs();
    xvt_test::PushAnswer({});
    Choose(doc, 32007);
    EXPECT_TRUE(Shown("print_setup").empty());
    const std::vector<std::string> errors = Shown("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "There is no default printer.");
    EXPECT_FALSE(doc->IsModified());
}

// A new project's print layout starts fitted to the sheet, with 5 mm spacing and 10 mm poster
// overlap.
TEST_F(ProjectPrintTest, ANewProjectsPrintLayoutStartValues)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    const TPrintLayout* layout = GetPrintLayout(*doc->GetModel());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->GetSizingMode(), 1);
    EXPECT_EQ(layout->GetPosterOverlap(), 10.0);
    EXPECT_EQ(layout->GetSettings().hSpacing, 5.0);
    EXPECT_EQ(layout->GetSettings().vSpacing, 5.0);
}
