/*
 * Drives CPrintMgr directly: views are queued with AddView under a page code, and Print then draws
 * them into a print window and empties the queue. The outcome is checked from two sides, the PDF
 * file that was written and the log each window keeps of where it drew. A fixture provides a print
 * record, an output file in a temporary folder and three windows in different colours. Because the
 * manager is shared by the cases within a test, a job must leave no queue or print window behind,
 * even when it fails.
 */
#include <QTemporaryDir>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../views/AppFixture.h"
#include "CPrintMgrPdf.h"
#include "CPrintMgrWindows.h"
#include "framework/core/CPrintMgr.h"
#include "xvt/XvtInternal.h"

namespace {

using pdftest::PaintWin;

// Lies outside the page codes used in the tables, so it cannot be mistaken for one.
constexpr long kSkip = -1000;
constexpr COLOR kColors[] = {0x00D02020u, 0x0020A040u, 0x002040D0u};

class PrintMgrTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        pdf_ = dir_.filePath(QStringLiteral("out.pdf")).toStdString();
        xvt_print_set_pdf_file(pdf_.c_str());
        record_ = xvt_print_create(nullptr);
        ASSERT_NE(record_, nullptr);
        // Drops any printer name the new record came with, so the tests do not depend on the
        // printers of the machine.
        record_->printer[0] = '\0';
        doc_ = new TestDoc(app_, "d");
        for (int i = 0; i < 3; ++i) {
            // The boxes run from 10 to 50, 50 to 90 and 90 to 130 along one axis; they touch but
            // do not overlap, so all can be seen on a shared page.
            RCT box{static_cast<short>(10 + 40 * i), 10, static_cast<short>(50 + 40 * i), 60};
            wins_.push_back(new PaintWin(doc_, "w" + std::to_string(i), kColors[i], box));
        }
        pm_ = CGlobalClassLib::Get()->GetPrintMgr();
        ASSERT_NE(pm_, nullptr);
    }
    void TearDown() override
    {
        delete doc_;
        xvt_print_destroy(record_);
        // The path is set for the whole process, so it is withdrawn before the temporary folder
        // disappears.
        xvt_print_set_pdf_file(nullptr);
        AppTest::TearDown();
    }
    // Which of the three colours each page of the written file shows.
    std::vector<std::vector<int>> ColoursByPage() const
    {
        std::vector<std::vector<int>> pages;
        for (const QImage& img : pdftest::Images(pdftest::ReadAll(pdf_))) {
            std::vector<int> on;
            // The limit is low because a box of 40 by 50 covers only a small part of a page.
            for (int i = 0; i < 3; ++i)
                if (pdftest::Share(img, kColors[i]) > 0.001)
                    on.push_back(i);
            pages.push_back(on);
        }
        return pages;
    }
    bool PdfExists() const { return QFile::exists(QString::fromStdString(pdf_)); }

    CUnits units_;  // pixels on screen and on paper; outlives the windows
    QTemporaryDir dir_;
    std::string pdf_;
    PRINT_RCD* record_ = nullptr;
    TestDoc* doc_ = nullptr;
    std::vector<PaintWin*> wins_;
    CPrintMgr* pm_ = nullptr;
};

TEST_F(PrintMgrTest, PageCodesPlaceTheViewsOnPagesInPageOrder)
{
    struct Case {
        const char* name;
        std::vector<long> pages;  // one per window, kSkip = not handed over
        std::vector<std::vector<int>> expected;
    };
    // A positive code is a page number, and -2 opens a page after the highest one used so far:
    // with 3 queued, the next view goes to page 4. Pages come out in ascending order and unused
    // numbers yield no sheet, so codes 5 and 1 give two pages, with the window of page 1 first.
    const Case cases[] = {
        {"each on a new page", {-2, -2, -2}, {{0}, {1}, {2}}},
        {"two share the first page", {1, 1, 2}, {{0, 1}, {2}}},
        {"new page follows the highest used", {3, -2, kSkip}, {{0}, {1}}},
        {"printed in page order, not queue order", {2, 1, kSkip}, {{1}, {0}}},
        {"gaps are not printed", {5, kSkip, 1}, {{2}, {0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must be judged by its own file, not by the one left from the case before.
        QFile::remove(QString::fromStdString(pdf_));
        for (int i = 0; i < 3; ++i)
            if (c.pages[i] != kSkip) {
                EXPECT_TRUE(pm_->AddView(wins_[i], wins_[i]->GetFrame(), c.pages[i]));
            }
        EXPECT_TRUE(pm_->Print(record_, CGlobalClassLib::GetNullString()));
        EXPECT_EQ(pm_->CountQueued(), 0);
        QByteArray pdf = pdftest::ReadAll(pdf_);
        EXPECT_EQ(pdftest::CountPages(pdf), static_cast<int>(c.expected.size()));
        EXPECT_EQ(ColoursByPage(), c.expected);
    }
}

TEST_F(PrintMgrTest, RefusedInputPrintsNothingAndFails)
{
    // A record that xvt_print_create did not make; Print has to detect this and refuse it.
    PRINT_RCD bogus{};
    struct Case {
        const char* name;
        PRINT_RCD* record;
        std::optional<long> page;  // none: nothing handed over
        bool accepted;
    };
    // In the first two cases the view is queued and the record is refused; in the last three
    // AddView already refuses the page code, leaving Print with an empty queue. The case without a
    // page never looks at accepted.
    const Case cases[] = {
        {"null record", nullptr, -2, true},
        {"record that is not one", &bogus, -2, true},
        {"nothing queued", record_, std::nullopt, false},
        {"page zero", record_, 0, false},
        {"page -1", record_, -1, false},
        {"page -3", record_, -3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.page) {
            EXPECT_EQ(pm_->AddView(wins_[0], wins_[0]->GetFrame(), *c.page) != 0, c.accepted);
        }
        EXPECT_FALSE(pm_->Print(c.record, CGlobalClassLib::GetNullString()));
        // A failed job drops its views too. If it kept them, the case with nothing queued would
        // find the view from the first case and print it.
        EXPECT_EQ(pm_->CountQueued(), 0);
        EXPECT_FALSE(PdfExists());
        EXPECT_TRUE(wins_[0]->seen.empty());
    }
    EXPECT_FALSE(pm_->AddView(nullptr, CRect(0, 0, 10, 10), -2));
}

TEST_F(PrintMgrTest, UnwritableOutputFailsWithoutDrawing)
{
    // The folders in this path do not exist, so the output file cannot be created.
    std::string bad = dir_.filePath(QStringLiteral("missing/folder/out.pdf")).toStdString();
    xvt_print_set_pdf_file(bad.c_str());
    pm_->AddView(wins_[0], wins_[0]->GetFrame(), -2);
    EXPECT_FALSE(pm_->Print(record_, CGlobalClassLib::GetNullString()));
    EXPECT_TRUE(wins_[0]->seen.empty());
    // The failure path must also reset the print window, or windows would go on drawing into it.
    EXPECT_EQ(pm_->GetPrintWindow(), NULL_WIN);
}

TEST_F(PrintMgrTest, WindowsDrawIntoThePrintWindowOnlyWhilePrintingAndOutsideUpdates)
{
    // Only the first window gets units, so that the factors selected during drawing can be
    // compared with those after the job.
    wins_[0]->SetUnits(&units_);
    WINDOW own = wins_[0]->GetOwnXVTWindow();
    ASSERT_NE(own, NULL_WIN);
    EXPECT_EQ(wins_[0]->GetXVTWindow(), own);
    pm_->AddView(wins_[0], wins_[0]->GetFrame(), -2);
    pm_->AddView(wins_[1], wins_[1]->GetFrame(), -2);
    ASSERT_TRUE(pm_->Print(record_, CGlobalClassLib::GetNullString()));
    ASSERT_EQ(wins_[0]->seen.size(), 1u);
    ASSERT_EQ(wins_[1]->seen.size(), 1u);
    // Refers into the window's log, so the window must not draw again while s is in use: a new
    // entry could move the storage.
    const PaintWin::Seen& s = wins_[0]->seen[0];
    EXPECT_NE(s.into, own);
    EXPECT_NE(s.into, NULL_WIN);
    // During a screen update the window answers with its own handle even while a job runs, which
    // keeps screen painting off the page.
    EXPECT_EQ(s.duringUpdate, own);
    EXPECT_EQ(s.factors, 1);  // printing factors
    // The switch to printing factors is undone after the job, since the same units serve the
    // screen.
    EXPECT_EQ(units_.GetSelectedFactors(), 0);
    EXPECT_EQ(wins_[1]->seen[0].into, s.into);  // one print window for the job
    EXPECT_GT(s.client.right, 400);              // a page, not the window
    EXPECT_GT(s.client.bottom, s.client.right);  // portrait
    EXPECT_EQ(wins_[0]->GetXVTWindow(), own);
    EXPECT_EQ(pm_->GetPrintWindow(), NULL_WIN);
    EXPECT_EQ(xvt_vobj_get_type(s.into), 0);  // the print window is gone
}

TEST_F(PrintMgrTest, RecordSetUpChoosesOrientationAndAnUnknownQueueFallsBackToAFile)
{
    struct Case {
        const char* printer;
        int orientation;
        bool landscape;
    };
    // Orientation 1 gives a page taller than wide and 2 one wider than tall. An unknown queue name
    // is no error: the job succeeds and its page lands in the PDF file.
    const Case cases[] = {{"", 1, false}, {"", 2, true}, {"no-such-queue", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " " + std::to_string(c.orientation));
        QFile::remove(QString::fromStdString(pdf_));
        // Copies at most one byte less than the field holds and fills the rest with zeros, so
        // nothing of the previous case's name remains.
        std::strncpy(record_->printer, c.printer, sizeof record_->printer - 1);
        record_->orientation = c.orientation;
        wins_[0]->seen.clear();
        pm_->AddView(wins_[0], wins_[0]->GetFrame(), -2);
        ASSERT_TRUE(pm_->Print(record_, CGlobalClassLib::GetNullString()));
        ASSERT_EQ(wins_[0]->seen.size(), 1u);
        const RCT& page = wins_[0]->seen[0].client;
        EXPECT_EQ(page.right > page.bottom, c.landscape);
        EXPECT_EQ(pdftest::CountPages(pdftest::ReadAll(pdf_)), 1);
        char written[512];
        xvt_print_get_pdf_file(written, sizeof written);
        EXPECT_EQ(std::string(written), pdf_);
    }
}

TEST_F(PrintMgrTest, WithoutASetFileEachJobWritesANewFile)
{
    // Withdraws the path set by the fixture, so the toolkit has to choose a file name for each
    // job.
    xvt_print_set_pdf_file(nullptr);
    std::vector<std::string> written;
    for (int i = 0; i < 2; ++i) {
        pm_->AddView(wins_[0], wins_[0]->GetFrame(), -2);
        // The title contains a slash and a parent folder step, which must not find their way into
        // the path of the file.
        ASSERT_TRUE(pm_->Print(record_, CString("Holiday/../album")));
        char path[1024];
        xvt_print_get_pdf_file(path, sizeof path);
        written.push_back(path);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(written.back())));
        EXPECT_EQ(written.back().find("/../"), std::string::npos);
    }
    // The same title twice still gives two files, so a later job does not overwrite an earlier
    // one.
    EXPECT_NE(written[0], written[1]);
    // The toolkit chose where these files go, so the test removes them itself and does not rely on
    // the temporary folder's clean-up.
    for (const std::string& p : written)
        QFile::remove(QString::fromStdString(p));
}

}  // namespace
