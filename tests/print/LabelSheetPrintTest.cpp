// Every label sheet of the paper table, chosen in File > New and printed with File > Print on the
// PDF printer of a machine without a printer: the PDF page is the sheet's paper and every label of
// the sheet carries the page, on the paper (read back with pdftoppm).
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/CanvasSetupDialog.h"
#include "print/PaperChoice.h"
#include "print/ProjectPrintFixture.h"
#include "print/RedAreas.h"
#include "projectwin/PaperLayouts.h"
#include "projectwin/PaperTable.h"

using namespace project_print_test;

namespace {

// The whole page red.
bool RedRenderer(RenderContext&, const PixelBuffer& target, float, float, float)
{
    for (int32_t j = 0; j < target.height; ++j)
        for (int32_t i = 0; i < target.width; ++i)
            *target.PixelAddress(i, j) = 0xFF0000;
    return true;
}

class LabelSheetPrintTest : public ProjectPrintTest {
protected:
    void SetUp() override
    {
        ProjectPrintTest::SetUp();
        SetPrinterSystem(PdfPrinterSystem());
        SetPagePixelRenderer(&RedRenderer);
    }
    // The printed PDF's first page as a picture at 50 dots an inch.
    QImage Sheet()
    {
        const std::string base = File("sheet");
        std::filesystem::remove(base + ".png");
        const std::string cmd = "pdftoppm -r 50 -png -singlefile '" + pdf_ + "' '" + base + "'";
        if (std::system(cmd.c_str()) != 0)
            return {};
        return QImage(QString::fromStdString(base + ".png"));
    }
};

}  // namespace

TEST_F(LabelSheetPrintTest, EveryLabelOfEverySheetPrintsOnTheSheetsPaper)
{
    if (std::system("command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "pdftoppm missing";
    std::size_t count = 0;
    const PaperRow* papers = PaperRows(&count);
    int sheets = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const PaperLayoutRow& layout = FindPaperLayout(papers[index].id);
        if (layout.labelColumns == 0 || layout.labelRows == 0)
            continue;
        ++sheets;
        SCOPED_TRACE(papers[index].id);
        TVarnekDoc* doc = NewProject(1, ChoosePaper(papers[index].id));
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetModel()->Settings().PaperFormat(), papers[index].id);
        std::filesystem::remove(pdf_);
        xvt_test::PushAnswer({0, true, {}});
        Choose(doc, 32008);
        ASSERT_TRUE(Printed());
        // Without a printer the user is told where the pages went.
        const std::vector<std::string> notes = Shown("note");
        ASSERT_FALSE(notes.empty());
        EXPECT_NE(notes.back().find(pdf_), std::string::npos) << notes.back();
        const QImage sheet = Sheet();
        ASSERT_FALSE(sheet.isNull());

        // The sheet's paper, upright or turned.
        double first = 0, second = 0;
        bool turned = false;
        ASSERT_TRUE(PaperSheetSize(papers[index].id, &first, &second, &turned));
        const int shortSide = std::min(sheet.width(), sheet.height()), longSide = std::max(sheet.width(), sheet.height());
        EXPECT_NEAR(shortSide, first / 25.4 * 50, 1.5);
        EXPECT_NEAR(longSide, second / 25.4 * 50, 1.5);

        // One red area per label, each a label's size, none cut at the paper's edge.
        const std::vector<QRect> labels = RedAreas(sheet);
        EXPECT_EQ(labels.size(), size_t(layout.labelColumns) * layout.labelRows);
        const double mmToPx = 50 / 25.4;
        const double labelW = doc->GetModel()->Settings().Width(LengthUnit::Millimetre) * mmToPx;
        const double labelH = doc->GetModel()->Settings().Height(LengthUnit::Millimetre) * mmToPx;
        for (const QRect& l : labels) {
            EXPECT_NEAR(l.width(), labelW, 2.5);
            EXPECT_LE(l.height(), labelH + 2.5);
            // Only the printable area may cut a label, and by little.
            EXPECT_GE(l.height(), labelH * 0.9);
            EXPECT_GT(l.left(), 0);
            EXPECT_GT(l.top(), 0);
            EXPECT_LT(l.right(), sheet.width() - 1);
            EXPECT_LT(l.bottom(), sheet.height() - 1);
        }
        doc->SetModified(0);
        CloseAll();
        if (HasFailure())
            break;
    }
    EXPECT_GT(sheets, 40);
}

// Print Preview on the PDF printer, before anything was printed, shows the sheet's paper.
TEST_F(LabelSheetPrintTest, PreviewOpensOnThePdfPrintersPaperBeforeTheFirstPrint)
{
    TVarnekDoc* doc = NewProject(1, ChoosePaper(4400));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetModel()->Settings().PaperFormat(), 4400);
    Choose(doc, 180);
    EXPECT_TRUE(Shown("error").empty());
    bool found = false;
    std::unique_ptr<RWOrdered> windows(Desktop()->GetWindows());
    for (std::size_t i = 0; i < windows->entries(); ++i)
        if (auto* w = dynamic_cast<CWindow*>((*windows)[i]))
            found |= w->GetTitle().str().find("Print Preview") == 0;
    EXPECT_TRUE(found);
    float w = 0, h = 0;
    GetPrintLayout(*doc->GetModel())->GetPaperSizeMm(&w, &h);
    EXPECT_NEAR(w, 215.9, 0.5);
    EXPECT_NEAR(h, 279.4, 0.5);
}
