// pkg-config: GraphicsMagick++
// Scanning through the window on a real X server: File > Single Scan with SANE's test device,
// the device's settings dialog answered by a click, the scan saved and inserted as a photo, and
// the insertion undone from the keyboard.
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <Magick++.h>

#include <cstdlib>
#include <filesystem>
#include <dlfcn.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/images/ImageFileService.h"
#include "engine/images/ReportSink.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/GridCodecs.h"
#include "graphics/objects/LayeredImageObject.h"
#include "exchange/actions/PhotoImport.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "exchange/services/FileServices.h"
#include "plugins/SaneTestDevice.h"
#include "plugins/scan/ScanSlots.h"
#include "plugins/scan/TwainScanner.h"
#include "plugins/scan/TwainSources.h"
#include "projectwin/ProjectWindowFixture.h"
#include "xvt/xvt_native.h"
#include "x11/XInput.h"

namespace {

using Sink = sanetest::Reports;

TFileServices* gServices = nullptr;

QAction* ActionTitled(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->text().remove('&').startsWith(title))
            return a;
    return nullptr;
}

class ScanX11Test : public pwtest::ProjectWindowTest {
protected:
    void SetUp() override
    {
        static const bool started = (Magick::InitializeMagick(nullptr), true);
        (void)started;
        ProjectWindowTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
        // SANE reads the folder's name once a process: one folder with the test device.
        static const std::string conf = [] {
            char tmpl[] = "/tmp/scan_x11_sane_XXXXXX";
            const std::string made = mkdtemp(tmpl) ? tmpl : "/tmp";
            std::ofstream(made + "/dll.conf") << "test\n";
            std::ofstream(made + "/test.conf") << "number_of_devices 1\ntest-picture \"Grid\"\n";
            // The test device stays loaded to the end, so that what it keeps is told by name.
            for (const char* at : {"/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", "/usr/lib/sane/libsane-test.so.1"})
                if (dlopen(at, RTLD_NOW | RTLD_NODELETE))
                    break;
            return made;
        }();
        // Only for this test: the programs later tests start inherit this process's environment.
        setenv("SANE_CONFIG_DIR", conf.c_str(), 1);
        TSharedObjectTable::SetGlobal(&table);
        AllocateGridScratch();
        InstallLayeredImageObjects();
        InstallFlashPixWriter();
        services = std::make_unique<TFileServices>(NFSName(File("cache").c_str()), 1u << 30);
        services->RegisterHandlers();
        gServices = services.get();
        pictures = std::make_unique<TImageFileService>(services.get(), nullptr, nullptr, &sink);
        TImageFileService::SetGlobal(pictures.get());
        InstallPhotoImport(services.get(), pictures.get(), &sink);
        InstallProjectScanning([]() -> TFileServices* { return gServices; }, &sink);
        ResetTwainSources();
        UseScanningServices();
        ASSERT_EQ(ProbeScanning(), 1);  // at start-up
    }
    void TearDown() override
    {
        if (!services) {
            ProjectWindowTest::TearDown();
            return;
        }
        unsetenv("SANE_CONFIG_DIR");
        CloseAll();
        RemoveProjectScanning();
        ResetTwainSources();
        RemovePhotoImport();
        TImageFileService::SetGlobal(nullptr);
        pictures.reset();
        services.reset();
        gServices = nullptr;
        FreeGridScratch();
        TSharedObjectTable::SetGlobal(nullptr);
        ProjectWindowTest::TearDown();
    }

    Sink sink;
    TSharedObjectTable table;
    std::unique_ptr<TFileServices> services;
    std::unique_ptr<TImageFileService> pictures;
};

TEST_F(ScanX11Test, SingleScanInsertsTheScannedPhotoAndUndoRemovesIt)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    RCT place{60, 60, 560, 760};
    xvt_vobj_move(Native(doc), &place);
    EXPECT_TRUE(WaitShown(xvt_native_widget(Native(doc))) && WaitPlaced(xvt_native_widget(Native(doc))));
    EXPECT_TRUE(Enabled(doc, 182));
    EXPECT_EQ(Title(doc, 9001).find("Noname frontend-tester") != std::string::npos, true) << Title(doc, 9001);

    // File > Single Scan > the device, with the pointer.
    PNT inside{100, 100};
    xvt_vobj_translate_points(Native(doc), static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)),
                              &inside, 1);
    ClickScreen(QPoint(inside.h, inside.v));
    ASSERT_TRUE(WaitActive(xvt_native_widget(Native(doc))));
    Xdotool("key alt+f");
    WaitFor([] { return QApplication::activePopupWidget() != nullptr; });
    auto* file = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(file, nullptr) << "no File menu";
    QAction* single = ActionTitled(file, "Single Scan");
    ASSERT_NE(single, nullptr);
    ClickScreen(file->mapToGlobal(file->actionGeometry(single).center()));
    QMenu* sources = single->menu();
    ASSERT_NE(sources, nullptr);
    ASSERT_TRUE(WaitFor([&] { return sources->isVisible(); }));
    QAction* device = ActionTitled(sources, "Noname frontend-tester");
    ASSERT_NE(device, nullptr);

    // The device's dialog is answered with a click on Scan; the save dialog by its script.
    const std::string saved = File("scanned.fpx");
    xvt_test::PushAnswer({0, true, saved});
    bool dialogSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "ScanSettingsDialog" || dialogSeen)
            return;
        dialogSeen = true;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Scan")
                ClickScreenNoWait(b->mapToGlobal(b->rect().center()));
    });
    poll.start(200);
    ClickScreen(sources->mapToGlobal(sources->actionGeometry(device).center()));
    QElapsedTimer t;
    t.start();
    while (doc->GetModel()->GetObjectStorage()->ChildCount() == 0 && t.elapsed() < kPatienceSeconds * 1000)
        xvt_app_process_pending_events();
    poll.stop();
    EXPECT_TRUE(dialogSeen);
    ASSERT_EQ(doc->GetModel()->GetObjectStorage()->ChildCount(), 1) << (sink.codes.empty() ? 0 : sink.codes[0]);

    // The saved photo is a compound file with FlashPix's streams, as another reader sees it.
    ASSERT_TRUE(std::filesystem::exists(saved));
    const std::string check = "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                              "sys.exit(0 if any('Resolution' in '/'.join(e) for e in o.listdir()) else 1)\" '" +
                              saved + "'";
    EXPECT_EQ(std::system(check.c_str()), 0);

    // Undone from the keyboard.
    EXPECT_TRUE(XdotoolTaken("mousemove " + std::to_string(inside.h + 301) + " " + std::to_string(inside.v + 251) +
                             " mousemove --sync " + std::to_string(inside.h + 300) + " " + std::to_string(inside.v + 250) +
                             " click 1"));
    ASSERT_TRUE(WaitActive(xvt_native_widget(Native(doc))));
    Xdotool("key ctrl+z");
    WaitFor([&] { return doc->GetModel()->GetObjectStorage()->ChildCount() == 0; });
    EXPECT_EQ(doc->GetModel()->GetObjectStorage()->ChildCount(), 0);
    // No menu of the scan is left open (it would keep the keyboard from every other program).
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
