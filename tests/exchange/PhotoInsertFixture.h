/*
 * Sets up a project window with working photo import for the tests built on it. SetUp adds file
 * services with a cache in the test's folder, an image file service on top of them and the import
 * that uses both; what they report lands in one sink. Tests make their photos with MakeFlatPhoto,
 * insert them through the window or through OpenWithDialog, and then look at the document with
 * Photos and Frame. TearDown takes the parts down in reverse, windows first.
 */
#pragma once
// A project window with real photo files made by GraphicsMagick, and the reports made on them.

#include <Magick++.h>

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "projectwin/ProjectClipboard.h"
#include "../projectwin/ProjectWindowFixture.h"
#include "../projectwin/WindowButtons.h"
#include "framework/base/BusyCursor.h"
#include "framework/core/CPicture.h"
#include "engine/images/ByteSize.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/ReportSink.h"
#include "exchange/actions/InsertImagesAction.h"
#include "exchange/actions/PhotoImport.h"
#include "exchange/dialogs/FileDialog.h"
#include "foundation/MemoryPool.h"
#include "exchange/dialogs/PhotoSearch.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "exchange/formats/ProjectFileImage.h"
#include "exchange/services/FileServices.h"
#include "foundation/FicNom.h"
#include "graphics/objects/LayeredImageObject.h"
#include "ui/ControlLayoutClasses.h"
#include "win/WinVolumes.h"
#include "xvt/xvt_files.h"

namespace photoinserttest {

class Sink : public ReportSink {
 public:
  int32_t Report(int32_t code, int32_t) override { return codes.push_back(code), 0; }
  int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t code, int32_t) override {
    return codes.push_back(code), 0;
  }
  std::vector<int32_t> codes;
};

// The density gives the photo its physical size: 720 pixels at 72 dpi are 10 inches or 254 mm.
// Fractions of dpi are cut off, and the format is JPEG whatever the file's extension.
inline void MakeFlatPhoto(const std::string& path, int w, int h, const char* colour, double dpi) {
  Magick::Image img{Magick::Geometry(unsigned(w), unsigned(h)), Magick::Color(colour)};
  img.resolutionUnits(Magick::PixelsPerInchResolution);
  img.density(Magick::Geometry(unsigned(dpi), unsigned(dpi)));
  img.magick("JPEG");
  img.quality(95);
  img.write(path);
}

class PhotoInsertTest : public pwtest::ProjectWindowTest {
 protected:
  void SetUp() override {
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    ProjectWindowTest::SetUp();
    InstallLayeredImageObjects();
    services = std::make_unique<TFileServices>(NFSName(File("cache").c_str()), 1u << 30);
    services->RegisterHandlers();
    // The image file service keeps working with the file services and the sink by pointer, so both
    // must outlive it.
    pictures = std::make_unique<TImageFileService>(services.get(), nullptr, nullptr, &sink);
    TImageFileService::SetGlobal(pictures.get());
    InstallPhotoImport(services.get(), pictures.get(), &sink);
  }
  // Runs the real open dialog: look acts on it once it shows; the names chosen.
  int32_t OpenWithDialog(const std::function<void(QFileDialog*)>& look, std::vector<std::string>& names,
                         FileTypePtr& type, int16_t& chosen) {
    xvt_test::SetRealFileDialogs(true);
    QTimer poll;
    poll.setInterval(20);
    // Each look ends with the dialog's answer posted. A dialog that does not take it (a message
    // box over it about a file it cannot take, or a name it goes into as a folder) would wait for
    // ever: it fails the test, with what it showed, and is closed.
    QTimer guard;
    guard.setInterval(20);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      // Delivers the posted answer before judging, or a dialog about to close would count as
      // stuck.
      QCoreApplication::sendPostedEvents();
      // A message box is dealt with first; the guard keeps ticking, so a dialog left beneath it is
      // closed on a later tick.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ADD_FAILURE() << "the dialog asked: " << box->text().toStdString();
        box->reject();
      } else if (auto* dialog = static_cast<QFileDialog*>(xvt_file_choice_widget()); dialog && dialog->isVisible()) {
        const auto* edit = dialog->findChild<QLineEdit*>();
        ADD_FAILURE() << "the dialog stayed after its answer, in " << dialog->directory().path().toStdString()
                      << " with the name \"" << (edit ? edit->text().toStdString() : std::string()) << "\"";
        dialog->reject();
      }
    });
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = static_cast<QFileDialog*>(xvt_file_choice_widget());
      if (!dialog || !dialog->isVisible()) return;
      // Stopped before look runs, so that look acts only once even if it lets events through.
      poll.stop();
      look(dialog);
      guard.start();
    });
    poll.start();
    // Blocks until the dialog is answered; the two timers fire from the event loop running
    // meanwhile.
    const int32_t err = services->AskFilesToOpen("Insert", type, chosen, names);
    // Switched back so that later calls take the queued answers again.
    xvt_test::SetRealFileDialogs(false);
    return err;
  }
  void TearDown() override {
    // Open projects may still use the services, so the windows close first.
    CloseAll();
    RemovePhotoImport();
    // The global pointer is cleared before its object is destroyed, so it never dangles.
    TImageFileService::SetGlobal(nullptr);
    pictures.reset();
    services.reset();
    ProjectWindowTest::TearDown();
  }
  // Counts every top-level object, so it equals the number of photos only in a project that holds
  // nothing else.
  static int Photos(TVarnekDoc* doc) { return doc->GetModel()->GetObjectStorage()->ChildCount(); }
  static RealRect Frame(TVarnekDoc* doc, int i) {
    return GraphicObjectList::At(doc->GetModel()->GetObjectStorage()->Children(), uint32_t(i))->GetFrameShape().GetBounds();
  }

  Sink sink;
  std::unique_ptr<TFileServices> services;
  std::unique_ptr<TImageFileService> pictures;
};

}  // namespace photoinserttest
