// Print Setup, Print and Print Preview chosen from the project window's File menu reach the
// project's print layout; the printer is a fake whose jobs become PDF files.
#include "print/ProjectPrintFixture.h"

using namespace project_print_test;

// Print Setup, Print and Print Preview are there once printing is installed.
TEST_F(ProjectPrintTest, PrintItemsFollowThePrintServices)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(Enabled(doc, 32007));
    EXPECT_TRUE(Enabled(doc, 32008));
    EXPECT_TRUE(Enabled(doc, 180));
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
