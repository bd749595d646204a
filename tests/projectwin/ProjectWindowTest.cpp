// The project window as a user drives it: a new project through the canvas set-up, the page in the
// work area, Save As, close and open again through the window's menus.
#include <fstream>

#include "ProjectWindowFixture.h"

using namespace pwtest;

namespace {

bool IsWhite(QRgb p) { return (p & 0xFFFFFF) == 0xFFFFFF; }

}  // namespace

// New (A4) -> the empty page shows -> Save As "a.voxa" -> close -> Open "a.voxa" -> the same page.
TEST_F(ProjectWindowTest, NewSaveCloseOpenShowsThePageAgain)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(TVarnekDoc::Count(), 1);
    EXPECT_EQ(doc->GetTitle(), "Untitled - 1");
    EXPECT_EQ(doc->GetModel()->Settings().PaperFormat(), 300);  // A4 on a metric system
    EXPECT_NEAR(doc->GetModel()->Settings().Width(LengthUnit::Centimetre), 17.85, 1e-4);
    EXPECT_NEAR(doc->GetModel()->Settings().Height(LengthUnit::Centimetre), 26.91, 1e-4);
    TVarnekWin* win = doc->GetProjectWindow();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->GetId(), TVarnekWin::kWindowId);

    const QImage before = WorkAreaImage(doc);
    ASSERT_FALSE(before.isNull());
    // The fitted page sits in the middle, white on the grey desk.
    EXPECT_TRUE(IsWhite(before.pixel(before.width() / 2, before.height() / 2)));
    EXPECT_FALSE(IsWhite(before.pixel(2, 2)));
    EXPECT_EQ(win->GetStatusText().rfind("Size: 17.9 x 26.9, zoom ", 0), 0u) << win->GetStatusText();

    const std::string path = File("a.voxa");
    xvt_test::PushAnswer({0, true, path});
    Choose(doc, 32005);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(doc->GetTitle(), "a.voxa");
    EXPECT_EQ(doc->GetFileName(), path);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    Choose(doc, 32003);  // File > Close: the window and then its document go from the queue
    app_->ProcessQueuedMessages();
    EXPECT_EQ(TVarnekDoc::Count(), 0);

    auto* again = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    ASSERT_TRUE(projectwin::OpenProject(again, "a.voxa", -1, path));
    ASSERT_NE(again->GetProjectWindow(), nullptr);
    EXPECT_EQ(again->GetTitle(), "a.voxa");
    EXPECT_EQ(again->GetModel()->Settings().PaperFormat(), 300);
    const QImage after = WorkAreaImage(again);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before);
}

// The window's views come from its description: the work area at its place below the top bar and
// right of the tool palette, the size and zoom text a right-aligned field of the status bar.
TEST_F(ProjectWindowTest, TheWindowsViewsComeFromItsDescription)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    TVarnekWin* win = doc->GetProjectWindow();
    ASSERT_NE(win, nullptr);
    ProjectWorkArea* area = win->GetWorkArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->GetEnclosure(), win);
    EXPECT_EQ(area->GetFrame().left, 46);
    EXPECT_EQ(area->GetFrame().top, 44);
    EXPECT_EQ(area->GetGlue(), static_cast<long>(0xFFFFFFFFu));
    CView* text = win->FindSubviewById(TVarnekWin::kStatusTextId);
    auto* field = dynamic_cast<CText*>(text);
    ASSERT_NE(field, nullptr);
    auto* bar = dynamic_cast<CStatusBar*>(field->GetEnclosure());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetField(2), field);
    EXPECT_EQ(field->GetMode(), 2);
    EXPECT_EQ(field->IsOpaque(), 1);
    // The bar lies along the bottom of the window, under the work area.
    EXPECT_EQ(bar->GetFrame().top, area->GetFrame().bottom);
}

// A new project starts on the paper of the project's printer, which decides over the measurement
// system; an opened project whose page has no size takes that paper too.
TEST_F(ProjectWindowTest, ProjectsTakeThePrintersPaper)
{
    static double paperWidth = 0, paperHeight = 0;
    // The slot goes back to what it was however the test ends.
    struct Restore {
        decltype(ProjectPrintSlots::paperSizeMm) saved = GetProjectPrintSlots().paperSizeMm;
        ~Restore() { GetProjectPrintSlots().paperSizeMm = saved; }
    } restore;
    GetProjectPrintSlots().paperSizeMm = [](TVarnekDoc*, double* width, double* height) {
        *width = paperWidth;
        *height = paperHeight;
        return paperWidth > 0 && paperHeight > 0;
    };
    struct Case {
        double width, height;
        int32_t paper;
        double pageWidth, pageHeight;  // millimetres
    };
    const Case cases[] = {
        {0, 0, 300, 178.5, 269.1},         // no paper: A4 on a metric system
        {215.9, 279.4, 600, 184.4, 251.5},  // U.S. Letter: its printable area
        {100, 100, 0, 100, 100},            // no sheet of that size: Custom
    };
    for (const Case& c : cases) {
        paperWidth = c.width;
        paperHeight = c.height;
        TVarnekDoc* doc = NewProject(1);
        ASSERT_NE(doc, nullptr) << c.width;
        EXPECT_EQ(doc->GetModel()->Settings().PaperFormat(), c.paper) << c.width;
        EXPECT_NEAR(doc->GetModel()->Settings().Width(LengthUnit::Millimetre), c.pageWidth, 0.1) << c.width;
        EXPECT_NEAR(doc->GetModel()->Settings().Height(LengthUnit::Millimetre), c.pageHeight, 0.1) << c.width;
        CloseAll();
    }

    // A project file whose page has no size.
    paperWidth = 0;
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    doc->GetModel()->Settings().SetWidth(0, LengthUnit::Millimetre);
    doc->GetModel()->Settings().SetHeight(0, LengthUnit::Millimetre);
    doc->SetFileName(File("empty.voxa"));
    ASSERT_TRUE(doc->WriteProjectFile());
    CloseAll();
    paperWidth = 150;
    paperHeight = 120;
    auto* again = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    ASSERT_TRUE(projectwin::OpenProject(again, "empty.voxa", -1, File("empty.voxa")));
    EXPECT_NEAR(again->GetModel()->Settings().Width(LengthUnit::Millimetre), 150, 0.01);
    EXPECT_NEAR(again->GetModel()->Settings().Height(LengthUnit::Millimetre), 120, 0.01);
}
