/*
 * Puts lambdas in place of the printer lookups and sends print jobs to out.pdf, so a test can
 * print through the project window and then look at what reached the file. SetUp installs hooks
 * that outlive the fixture object, and TearDown must take them back so the next test starts
 * without them.
 */
#pragma once
// A project window whose print layout has a fake printer; its print jobs become PDF files.
#include <fstream>
#include <vector>

#include "support/ShownDialogs.h"
#include "projectwin/ProjectWindowFixture.h"
#include "document/model/ProjectModel.h"
#include "foundation/ErrorReporter.h"
#include "print/PrintLayout.h"
#include "print/ProjectPrintCommands.h"
#include "print/ProjectPrintLayout.h"
#include "ui/ControlLayoutClasses.h"
#include "xvt/xvt_printers.h"

using namespace pwtest;

namespace project_print_test {

// Read at every printer lookup, not once at installation, so a test can take the printer away
// halfway through; SetUp puts it back.
inline bool gHasPrinter = true;

inline std::vector<uint8_t> A4Devmode()
{
    using namespace devmode;
    std::vector<uint8_t> b(kStandardSize, 0);
    // Low byte first: the resolution 100 is stored as 0x64, 0x00.
    auto put16 = [&](uint32_t at, int v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    put16(kSize, kStandardSize);
    // These bits mark which members of the record hold a value; a member written below without its
    // bit would count as not given.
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
        // Starting from the Qt system keeps its other entries working; just two are replaced.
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
        RegisterControlLayoutClasses();
        InstallProjectPrinting();
        SetErrorReporter(&reporter_);
        xvt_test::ClearShownDialogs();
    }
    void TearDown() override
    {
        // The reporter is a member of this fixture, so the global pointer must go before it does.
        SetErrorReporter(nullptr);
        RemoveProjectPrinting();
        // A test may have installed a renderer that fails; left in place, it would break the next
        // test's printing.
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
            // Tests check whether a command modifies the project, so the set-up must not count as
            // a change.
            doc->SetModified(0);
            xvt_test::ClearShownDialogs();
        }
        return doc;
    }
    bool Printed() const
    {
        // A missing file, or one shorter than four bytes, fails the read and counts as not
        // printed.
        std::ifstream in(pdf_, std::ios::binary);
        std::string head(4, '\0');
        return in.read(head.data(), 4) && head == "%PDF";
    }
    std::vector<std::string> Shown(const char* kind) const { return shown_dialogs::Texts(kind); }

    std::string pdf_;
    ErrorReporter reporter_;
};

}  // namespace project_print_test
