// Printing and exporting a project as a user does on a real X server, with keys and clicks from
// xdotool: a label sheet printed with Ctrl+P through Qt's Print dialog into the PDF file typed in
// its output field, and a page saved as a photo at the resolution clicked in its options window; the files are read back with pdfinfo, pdftoppm and GraphicsMagick.
// pkg-config: GraphicsMagick++
#include <Magick++.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Preferences.h"
#include "framework/core/CRadioGroup.h"
#include "framework/views/EditField.h"
#include "framework/core/CDesktop.h"
#include "engine/images/ReportSink.h"
#include "exchange/actions/PhotoImport.h"
#include "exchange/actions/ProjectExport.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "exchange/dialogs/SaveAsWindows.h"
#include "exchange/services/FileServices.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "print/CanvasLayout.h"
#include "print/DoubleSidedPrintWin.h"
#include "print/FakePageRaster.h"
#include "print/PrintJob.h"
#include "print/PaperChoice.h"
#include "print/PrintLayout.h"
#include "print/RedAreas.h"
#include "print/ProjectPrintCommands.h"
#include "projectwin/PaperTable.h"
#include "tools_edit/EditingFixture.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_printers.h"
#include "xvt/xvt_test.h"
#include "x11/XInput.h"

namespace {

class Sink : public ReportSink {
public:
    int32_t Report(int32_t code, int32_t) override { return codes.push_back(code), 0; }
    int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t code, int32_t) override
    {
        return codes.push_back(code), 0;
    }
    std::vector<int32_t> codes;
};

std::string Output(const std::string& cmd) { return CommandOutput(cmd); }

QPoint CentreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// The centre of a view of a program window on the screen.
QPoint CentreOf(CView* view, WINDOW window)
{
    const CRect f = view->GetGlobalFrame();
    PNT p{short((f.top + f.bottom) / 2), short((f.left + f.right) / 2)};
    xvt_vobj_translate_points(window, static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &p, 1);
    return QPoint(p.h, p.v);
}

CView* OkButton(CSubview* w)
{
    for (std::size_t i = 0; i < w->SubviewCount(); ++i)
        if (w->SubviewAt(i)->GetTitle().str() == "OK")
            return w->SubviewAt(i);
    return nullptr;
}

class PrintExportX11Test : public edittest::EditingTest {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
        static const bool magick = (Magick::InitializeMagick(nullptr), true);
        (void)magick;
        EditingTest::SetUp();
        SetPrinterSystem(PdfPrinterSystem());
        InstallProjectPrinting();
        services = std::make_unique<TFileServices>(NFSName(File("cache").c_str()), 1u << 30);
        services->RegisterHandlers();
        RegisterExchangeLayoutClasses();
        InstallProjectExport(services.get(), &sink);
    }
    void TearDown() override
    {
        if (!services)
            return;
        xvt_test::SetRealPrintDialogs(false);
        CloseAll();
        RemoveProjectExport();
        RemoveProjectPrinting();
        services.reset();
        EditingTest::TearDown();
        SetPrinterSystem(QtPrinterSystem());
    }
    // A new project on the paper of the id, in front, with a red photo over its whole page.
    void LabelProject(int32_t id)
    {
        TVarnekDoc* doc = NewProject(2, ChoosePaper(id));
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetModel()->Settings().PaperFormat(), id);
        doc_ = doc;
        const PageSettings& page = doc_->GetModel()->Settings();
        AddPhoto(RealRect(0, 0, float(page.Width(LengthUnit::Millimetre)), float(page.Height(LengthUnit::Millimetre))),
                 220, 20, 20);
        EXPECT_TRUE(WaitShown(xvt_native_widget(Win()))) << "the project window never showed";
    }
    // The project window with the keyboard focus, after a click on it through the X server.
    void FocusProject()
    {
        ClickScreen(CentreOf(Area(), Win()));
        xvt_scr_set_focus_vobj(Win());
        EXPECT_TRUE(WaitActive(xvt_native_widget(Win())));
    }
    // Types the file into the output field of the Print dialog that the keys open, and Enter; true
    // when the field had the file. Runs from inside the dialog's own loop.
    static bool TypeIntoPrintDialog(const std::string& pdf)
    {
        auto* dialog = static_cast<QWidget*>(xvt_print_dialog_widget());
        WaitShown(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        if (!field || !WaitFor([&] { return field->isVisible(); })) {
            ADD_FAILURE() << "no output file field";
            KeyToPrintDialog(dialog, "Escape");
            return false;
        }
        ClickScreen(CentreOf(field));
        WaitFor([&] { return field->hasFocus(); });
        Xdotool("key ctrl+a BackSpace");
        Xdotool("type --delay 20 '" + pdf + "'");
        WaitFor([&] { return field->text().toStdString() == pdf; });
        const bool typed = field->text().toStdString() == pdf;
        KeyToPrintDialog(dialog, "Return");
        return typed;
    }
    // A key to the print dialog once it has the keys; it must close the dialog within a minute, or
    // the test fails and closes the dialog itself: one left open would hold the test in its loop.
    static void KeyToPrintDialog(QWidget* widget, const std::string& key)
    {
        QPointer<QWidget> dialog(widget->window());
        WaitShown(dialog);
        if (dialog && QApplication::activeWindow() != dialog) {
            const std::string id = std::to_string(dialog->winId());
            std::system(("xdotool windowactivate --sync " + id + " >/dev/null 2>&1 || xdotool windowfocus --sync " +
                         id + " >/dev/null 2>&1")
                            .c_str());
        }
        EXPECT_TRUE(WaitActive(dialog)) << "the print dialog never took the keys";
        Xdotool("key " + key);
        if (!WaitFor([&] { return !dialog || !dialog->isVisible(); })) {
            ADD_FAILURE() << key << " did not close the print dialog";
            if (auto* d = qobject_cast<QDialog*>(dialog.data()))
                d->reject();
            else if (dialog)
                dialog->close();
        }
    }
    template <class Done>
    static bool Until(Done done, int ms = kPatienceSeconds * 1000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            xvt_app_process_pending_events();
        return done();
    }

    Sink sink;
    std::unique_ptr<TFileServices> services;
};

// Ctrl+P on a sheet of ten 4 x 2 inch labels, the file typed into the Print dialog's output field
// and Enter: the PDF is there, one US Letter page, with the photo on all ten labels.
TEST_F(PrintExportX11Test, ALabelSheetPrintsToTheFileChosenInThePrintDialog)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer queue is installed: the dialog would not start on its PDF output";
    LabelProject(4400);
    const std::string pdf = File("chosen labels.pdf");
    xvt_test::SetRealPrintDialogs(true);
    bool typed = false;
    FocusProject();
    // The dialog is driven from inside its own loop, once the keys have opened it.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!xvt_print_dialog_widget())
            return;
        poll.stop();
        typed = TypeIntoPrintDialog(pdf);
    });
    poll.start();
    Xdotool("key ctrl+p");
    // Printing ends before the loop that waits here goes on: the file is whole once it is there.
    ASSERT_TRUE(Until([&] { return std::filesystem::exists(pdf) && xvt_print_dialog_widget() == nullptr; }));
    EXPECT_TRUE(typed);
    const std::string info = Output("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    const std::string base = File("labels");
    ASSERT_EQ(std::system(("pdftoppm -r 40 -png -singlefile '" + pdf + "' '" + base + "'").c_str()), 0);
    EXPECT_EQ(RedAreas(QImage(QString::fromStdString(base + ".png"))).size(), 10u);
    // Nothing went to a file the user did not choose.
    EXPECT_FALSE(std::filesystem::exists(File("out.pdf")));
}

// A folded card printed on both sides into the file chosen in the Print dialog, with a red photo
// over its outside: File > Print by the keys, the file typed. A file has no sheet to turn over: the
// question between the sides never shows, and the PDF has both sides in order: the outside with
// the photo, then the blank inside.
TEST_F(PrintExportX11Test, BothSidesOfADoubleSidedCardReachTheFileChosenWithoutAQuestion)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer queue is installed: the dialog would not start on its PDF output";
    // The question's picture is there: the question could show if it were asked.
    PrefKeyRef paths;
    GetPrefSection(paths, "Paths", kPrefMachine);
    ASSERT_TRUE(paths);
    paths->WriteString(String("TipsFolder"), String(TESSALY_SOURCE_DIR "/resources/TipsFolder"));
    struct Forget {
        PrefKeyRef& paths;
        ~Forget() { paths->WriteString(String("TipsFolder"), String("")); }
    } forget{paths};
    TVarnekDoc* card = NewProject(1, [](TCanvasSetupDialog& d) {
        xvt_test::Click(d.Control(TCanvasSetupDialog::kTwoFoldHorizontal));
        xvt_test::Click(d.Control(TCanvasSetupDialog::kTwoSidedBox));
    });
    ASSERT_NE(card, nullptr);
    doc_ = card;
    const PageSettings& page = doc_->GetModel()->Settings();
    ASSERT_TRUE(page.Canvas() && page.Canvas()->IsTwoSided());
    // The outside is the page's left half.
    const float w = float(page.Width(LengthUnit::Millimetre)), h = float(page.Height(LengthUnit::Millimetre));
    AddPhoto(RealRect(0, 0, w / 2, h), 220, 20, 20);
    EXPECT_TRUE(WaitShown(xvt_native_widget(Win()))) << "the card's window never showed";
    const std::string folder = File("cards");
    std::filesystem::create_directories(folder);
    const std::string pdf = folder + "/card.pdf";
    xvt_test::SetRealPrintDialogs(true);
    bool typed = false, asked = false;
    FocusProject();
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!typed && xvt_print_dialog_widget()) {
            typed = true;
            EXPECT_TRUE(TypeIntoPrintDialog(pdf));
            return;
        }
        // A question asked anyway is answered, or the print would wait for it.
        if (TDoubleSidedPrintDialog* question = TDoubleSidedPrintDialog::Running(); question && question->IsVisible()) {
            asked = true;
            xvt_test::Click(question->Control(TDoubleSidedPrintDialog::kOk));
        }
    });
    poll.start();
    // File > Print: the File menu opened by its key, then the item's.
    Xdotool("key alt+f");
    ASSERT_TRUE(Until([] { return QApplication::activePopupWidget() != nullptr; })) << "the File menu did not open";
    Xdotool("key p");
    ASSERT_TRUE(Until([&] {
        return typed && xvt_print_dialog_widget() == nullptr && std::filesystem::exists(pdf) &&
               Output("pdfinfo '" + pdf + "' 2>&1").find("Pages:") != std::string::npos;
    })) << "nothing was printed to the file";
    // The print has ended once the program has no print job left (its "Printing" window gone).
    ASSERT_TRUE(Until([] { return TPrintJob::AbortWindow() == NULL_WIN; }));
    poll.stop();
    EXPECT_FALSE(asked) << "the question to turn the sheet over showed for a file";
    const std::string info = Output("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    // The text of each side, read from the file: both pages are there (pdftotext separates them
    // with a form feed).
    const std::string text = Output("pdftotext '" + pdf + "' - | tr -dc '\\f' | wc -c");
    EXPECT_EQ(text, "2\n") << "pages read from the file";
    const std::string base = folder + "/side";
    ASSERT_EQ(std::system(("pdftoppm -r 20 -png '" + pdf + "' '" + base + "'").c_str()), 0);
    EXPECT_FALSE(RedAreas(QImage(QString::fromStdString(base + "-1.png"))).empty()) << "the outside lost its photo";
    EXPECT_TRUE(RedAreas(QImage(QString::fromStdString(base + "-2.png"))).empty()) << "the inside is not blank";
    // One file only: the second side did not go to another.
    int pdfs = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        pdfs += e.path().extension() == ".pdf";
    EXPECT_EQ(pdfs, 1);
    xvt_test::SetRealPrintDialogs(false);
}

// Esc in the "Printing" window stops the print as its Cancel button does: it takes a dialog's keys.
TEST_F(PrintExportX11Test, EscapeInThePrintingWindowStopsThePrint)
{
    // Keys reaching any window of the program.
    struct Keys : QObject {
        bool escape = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                escape = true;
            return false;
        }
    } keys;
    qApp->installEventFilter(&keys);
    print_test::FakePage page;
    page.c.finishAtOnce = false;
    bool pressed = false;
    page.c.duringRaster = [&] {
        WINDOW abort = TPrintJob::AbortWindow();
        if (pressed || !abort)
            return;
        pressed = true;
        QWidget* cancel = xvt_native_widget(TPrintJob::AbortControl(2));
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(Until([&] { return cancel->isVisible() && cancel->hasFocus(); })) << "Cancel does not have the keys";
        const std::string id = std::to_string(cancel->window()->winId());
        std::system(("xdotool windowactivate --sync " + id + " >/dev/null 2>&1 || xdotool windowfocus --sync " + id +
                     " >/dev/null 2>&1")
                        .c_str());
        Xdotool("key Escape");
        EXPECT_TRUE(Until([&] { return keys.escape; })) << "the key did not arrive";
    };
    TPrintLayout layout;
    layout.SetPageSource(&page);
    TCanvasLayout canvas;
    canvas.SetPageRect(RealRect(0, 0, 100, 100));
    ASSERT_TRUE(canvas.PreparePrint(layout));
    xvt_print_set_pdf_file(File("stopped.pdf").c_str());
    const int result = canvas.PrintPages(PrintServicesFor(layout), "Stopped");
    xvt_print_set_pdf_file(nullptr);
    qApp->removeEventFilter(&keys);
    EXPECT_TRUE(pressed) << "no piece was rasterised with the Printing window up";
    EXPECT_EQ(result, -1) << "Esc did not stop the print";
    EXPECT_FALSE(std::filesystem::exists(File("stopped.pdf")));
}

// Ctrl+P on the PDF printer: the dialog proposes a file named after the project, not "print.pdf".
TEST_F(PrintExportX11Test, ThePrintDialogProposesAPdfNamedAfterTheProject)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer queue is installed: the dialog would not start on its PDF output";
    LabelProject(4400);
    std::string title = doc_->GetTitle();
    if (const std::size_t dot = title.rfind('.'); dot != std::string::npos && dot > 0)
        title.erase(dot);
    ASSERT_FALSE(title.empty());
    xvt_test::SetRealPrintDialogs(true);
    std::string proposed = "(no output file field)";
    FocusProject();
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!xvt_print_dialog_widget())
            return;
        poll.stop();
        auto* dialog = static_cast<QWidget*>(xvt_print_dialog_widget());
        // The dialog fills its output file field once it is on the screen.
        WaitFor([&] {
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            return field && field->isVisible() && !field->text().isEmpty();
        });
        if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("filename")); field && field->isVisible())
            proposed = field->text().toStdString();
        KeyToPrintDialog(dialog, "Escape");
    });
    poll.start();
    Xdotool("key ctrl+p");
    ASSERT_TRUE(Until([&] { return !poll.isActive() && xvt_print_dialog_widget() == nullptr; }));
    EXPECT_EQ(std::filesystem::path(proposed).filename().string(), title + ".pdf") << proposed;
}

// File > Save As (Alt+F, A) of a 12 x 8 inch page at 100 dpi as PNG: "Print Fast" clicked in the
// options window, then OK clicked; again with "Print High Quality". The photos have 1800 x 1200 and
// 3600 x 2400 pixels at those resolutions, and the estimate changed.
TEST_F(PrintExportX11Test, TheResolutionClickedReachesTheSavedPhoto)
{
    PageSettings& page = doc_->GetModel()->Settings();
    page.SetWidth(12, LengthUnit::Inch);
    page.SetHeight(8, LengthUnit::Inch);
    page.SetResolution(100, LengthUnit::Inch);
    struct Case {
        const char* file;
        uint32_t columns, rows;
        double dpi;
    } cases[] = {{"fast.png", 1800, 1200, 150}, {"high.png", 3600, 2400, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string before, after;
        bool shown = false;
        FocusProject();
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            SaveAsWindow* w = nullptr;
            std::unique_ptr<RWOrdered> windows(CGlobalClassLib::Get()->GetDesktop()->GetWindows());
            for (std::size_t i = 0; i < windows->entries() && !w; ++i)
                w = dynamic_cast<SaveAsWindow*>((*windows)[i]);
            if (shown || !w || !w->GetChooser() || !w->GetSizeText())
                return;
            poll.stop();
            shown = true;
            ASSERT_TRUE(WaitShown(xvt_native_widget(w->GetOwnXVTWindow()))) << "the options window never showed";
            before = w->GetSizeText()->GetTitle().str();
            TResolutionChooser* chooser = w->GetChooser();
            const int choice = c.dpi == 150 ? TResolutionChooser::kPrintFast : TResolutionChooser::kPrintHigh;
            const QPoint at = CentreOf(chooser->GetChoices()->ButtonAt(choice), w->GetOwnXVTWindow());
            EXPECT_TRUE(XdotoolTaken("mousemove " + std::to_string(at.x() + 1) + " " + std::to_string(at.y() + 1) +
                                     " mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                                     " click 1"))
                << "the click on the resolution was not taken";
            WaitFor([&] { return w->GetSizeText()->GetTitle().str() != before; });
            after = w->GetSizeText()->GetTitle().str();
            if (CView* ok = OkButton(w))
                ClickScreen(CentreOf(ok, w->GetOwnXVTWindow()));
        });
        int entry = 1;
        for (uint32_t i = 0; i < services->TypeCount(); ++i) {
            if (!(services->TypeFlags(i) & 2))
                continue;
            ++entry;
            if (services->TypeAt(i)->GetTypeCode() == 0x504E4766u)  // "PNGf"
                break;
        }
        xvt_test::PushAnswer({entry, true, File(c.file)});
        poll.start();
        Xdotool("key --delay 80 alt+f a");
        // The export ends before the loop that waits here goes on: the file is whole once it is there.
        ASSERT_TRUE(Until([&] { return std::filesystem::exists(File(c.file)); }));
        EXPECT_TRUE(shown);
        EXPECT_NE(before, after);
        Magick::Image back(File(c.file));
        EXPECT_EQ(back.columns(), c.columns);
        EXPECT_EQ(back.rows(), c.rows);
        const double perInch = back.resolutionUnits() == Magick::PixelsPerCentimeterResolution ? 2.54 : 1.0;
        EXPECT_NEAR(back.xResolution() * perInch, c.dpi, 0.5);
    }
    EXPECT_TRUE(sink.codes.empty());
}

}  // namespace
