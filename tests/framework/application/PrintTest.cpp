/*
 * Prints whole documents and the whole application to a PDF file and reads the pages back. Two
 * documents own three windows, each painted in its own colour, so the colour on a page tells which
 * window was printed there. The windows also log where they drew, which separates drawing into the
 * page from the redraw on the screen that follows once pending events are processed.
 */
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "../classlib/CPrintMgrPdf.h"
#include "../classlib/CPrintMgrWindows.h"

namespace {

using pdftest::PaintWin;

// An application whose print record can be withheld, as when none could be made.
struct PrintApp : TestApp {
    bool noRecord = false;
    PRINT_RCD* GetPrintRecord() override { return noRecord ? nullptr : TestApp::GetPrintRecord(); }
};

// Each pair differs by more than the default tolerance of Share in at least one channel, so no
// pixel counts for two colours.
constexpr COLOR kRed = 0x00D02020u, kBlue = 0x002040D0u, kGreen = 0x0020A040u;

class PrintTest : public AppTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the documents below need app_.
        AppTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        pdf_ = dir_.filePath(QStringLiteral("print.pdf")).toStdString();
        xvt_print_set_pdf_file(pdf_.c_str());
        // The first document has two windows, the second one.
        a_ = new TestDoc(app_, "a");
        b_ = new TestDoc(app_, "b");
        const RCT whole{0, 0, 200, 150};
        wins_ = {new PaintWin(a_, "a1", kRed, whole), new PaintWin(a_, "a2", kBlue, whole),
                 new PaintWin(b_, "b1", kGreen, whole)};
    }
    void TearDown() override
    {
        delete a_;
        delete b_;
        xvt_print_set_pdf_file(nullptr);
        AppTest::TearDown();
    }

    QTemporaryDir dir_;
    std::string pdf_;
    // Supplies the application for the fixture and keeps a typed pointer to it, through which a
    // test can switch noRecord.
    TestApp* MakeApp() override { return papp_ = new PrintApp; }
    PrintApp* papp_ = nullptr;
    TestDoc* a_ = nullptr;
    TestDoc* b_ = nullptr;
    std::vector<PaintWin*> wins_;
};

TEST_F(PrintTest, PrintPutsEachWindowOnItsOwnPageAndRedrawsThem)
{
    struct Case {
        const char* name;
        bool fromDocument;  // the first document's print, else the application's
        bool noRecord;
        short result;
        std::vector<COLOR> pages;       // the colour of each page
        std::vector<bool> invalidated;  // per window
    };
    // Without a record the result is 0 and no page is written, yet the windows in scope are still
    // invalidated. A document's print leaves the third window alone, since it belongs to the other
    // document.
    const Case cases[] = {
        {"application", false, false, 1, {kRed, kBlue, kGreen}, {true, true, true}},
        {"document", true, false, 1, {kRed, kBlue}, {true, true, false}},
        {"application without a record", false, true, 0, {}, {true, true, true}},
        {"document without a record", true, true, 0, {}, {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the previous case; otherwise a case that prints nothing would read
        // the old pages instead of finding none.
        QFile::remove(QString::fromStdString(pdf_));
        papp_->noRecord = c.noRecord;
        // Paints still pending from creation or from the previous case are handled first, so that
        // seen holds only what this case causes.
        xvt_app_process_pending_events();
        for (PaintWin* w : wins_)
            w->seen.clear();

        short result = c.fromDocument ? a_->DoPrint() : app_->DoPrint();

        EXPECT_EQ(result, c.result);
        QByteArray pdf = pdftest::ReadAll(pdf_);
        EXPECT_EQ(pdftest::CountPages(pdf), static_cast<int>(c.pages.size()));
        std::vector<QImage> images = pdftest::Images(pdf);
        ASSERT_EQ(images.size(), c.pages.size());
        for (std::size_t p = 0; p < images.size(); ++p) {
            EXPECT_GT(pdftest::Share(images[p], c.pages[p]), 0.02) << "page " << p;
            for (COLOR other : {kRed, kBlue, kGreen}) {
                if (other != c.pages[p]) {
                    EXPECT_EQ(pdftest::Share(images[p], other), 0.0) << "page " << p;
                }
            }
        }
        for (PaintWin* w : wins_) {
            // Once the job is over, drawing must go to the window itself again.
            EXPECT_EQ(w->GetXVTWindow(), w->GetOwnXVTWindow());
            for (const PaintWin::Seen& s : w->seen)
                EXPECT_NE(s.into, w->GetOwnXVTWindow());  // printing drew into the page only
            w->seen.clear();
        }
        // Invalidated windows draw themselves again on the screen.
        xvt_app_process_pending_events();
        for (std::size_t i = 0; i < wins_.size(); ++i) {
            bool redrawn = false;
            for (const PaintWin::Seen& s : wins_[i]->seen)
                redrawn = redrawn || s.into == wins_[i]->GetOwnXVTWindow();
            EXPECT_EQ(redrawn, c.invalidated[i]) << "window " << i;
        }
    }
}

TEST_F(PrintTest, PrintMenuCommandReachesTheDocumentOrTheApplication)
{
    struct Case {
        CBoss* target;
        int pages;
    };
    // The same command covers what its target owns: two windows for a_, one for b_, and all three
    // for the application.
    const Case cases[] = {{a_, 2}, {b_, 1}, {app_, 3}};
    for (const Case& c : cases) {
        QFile::remove(QString::fromStdString(pdf_));
        c.target->DoMenuCommand(32008, 0, 0);
        EXPECT_EQ(pdftest::CountPages(pdftest::ReadAll(pdf_)), c.pages);
    }
}

}  // namespace
