// pkg-config: GraphicsMagick++
// Photos into projects through the project window: File > Insert with the open dialog (several
// files, one undoable step), a photo opened as a new project of its size and seen on the page,
// and the open dialog's preview of the selected photo.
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

namespace {

class Sink : public ReportSink {
 public:
  int32_t Report(int32_t code, int32_t) override { return codes.push_back(code), 0; }
  int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t code, int32_t) override {
    return codes.push_back(code), 0;
  }
  std::vector<int32_t> codes;
};

void MakeFlatPhoto(const std::string& path, int w, int h, const char* colour, double dpi) {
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
      QCoreApplication::sendPostedEvents();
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
      poll.stop();
      look(dialog);
      guard.start();
    });
    poll.start();
    const int32_t err = services->AskFilesToOpen("Insert", type, chosen, names);
    xvt_test::SetRealFileDialogs(false);
    return err;
  }
  void TearDown() override {
    CloseAll();
    RemovePhotoImport();
    TImageFileService::SetGlobal(nullptr);
    pictures.reset();
    services.reset();
    ProjectWindowTest::TearDown();
  }
  static int Photos(TVarnekDoc* doc) { return doc->GetModel()->GetObjectStorage()->ChildCount(); }
  static RealRect Frame(TVarnekDoc* doc, int i) {
    return GraphicObjectList::At(doc->GetModel()->GetObjectStorage()->Children(), uint32_t(i))->GetFrameShape().GetBounds();
  }

  Sink sink;
  std::unique_ptr<TFileServices> services;
  std::unique_ptr<TImageFileService> pictures;
};

TEST_F(PhotoInsertTest, InsertPlacesSeveralPhotosInOneUndoableStep) {
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  MakeFlatPhoto(File("wide.jpg"), 300, 200, "red", 72);
  MakeFlatPhoto(File("tall.jpg"), 200, 300, "blue", 72);
  MakeFlatPhoto(File("square.jpg"), 100, 100, "green", 72);
  ASSERT_TRUE(Enabled(doc, 175));
  xvt_test::PushAnswer({0, true, File("wide.jpg") + "\n" + File("tall.jpg") + "\n" + File("square.jpg")});
  Choose(doc, 175);
  ASSERT_EQ(Photos(doc), 3);
  EXPECT_TRUE(sink.codes.empty());
  // Each photo fitted into the middle half of the page, keeping its aspect.
  const float w = doc->GetModel()->Settings().Width(LengthUnit::Millimetre);
  const float h = doc->GetModel()->Settings().Height(LengthUnit::Millimetre);
  // Each keeps its aspect.
  const RealRect wide = Frame(doc, 0);
  EXPECT_NEAR((wide.right - wide.left) / (wide.bottom - wide.top), 1.5, 0.01);
  // Drawn where they were placed, the last on top: green in the middle, white at the corner.
  std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
  PixelBuffer page{px.data(), int32_t(w), int32_t(h), int32_t(w)};
  ASSERT_TRUE(doc->GetModel()->RenderToPixels(page, 0, 0, 1.0f));
  const uint32_t centre = px[size_t(h / 2) * size_t(w) + size_t(w / 2)], corner = px[size_t(3) * size_t(w) + 3];
  EXPECT_LT((centre >> 16) & 255, 60u);
  EXPECT_GT((centre >> 8) & 255, 100u);
  EXPECT_GT(corner & 255, 200u);
  EXPECT_GT((corner >> 16) & 255, 200u);
  // Nothing outside the middle half of the page.
  const uint32_t outside = px[size_t(h / 2) * size_t(w) + size_t(w / 4 - 3)];
  EXPECT_EQ(outside & 0xFFFFFF, 0xFFFFFFu);
  RWCString name;
  doc->GetUndoName(name);
  EXPECT_NE(std::string(name.data()).find("Image Insertion"), std::string::npos);
  doc->Undo();
  EXPECT_EQ(Photos(doc), 0);
  doc->Redo();
  EXPECT_EQ(Photos(doc), 3);
}

// A picture dropped from another program, once saved, lies at the drop point at its pixel size (a
// pixel a point) and is one "Paste" step.
TEST_F(PhotoInsertTest, APictureDroppedLiesAtThePointAtItsSizeAsOnePaste) {
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  std::vector<uint32_t> px(144 * 72, 0xFF0000u);
  const std::string bitmap = MakeBmp(px.data(), 144, 72).substr(14);
  xvt_test::PushAnswer({0, true, ""});                  // save the picture first: yes
  xvt_test::PushAnswer({0, true, File("dropped.fpx")});  // as this file
  ASSERT_TRUE(GetProjectToolSlots().dropPicture(doc, bitmap, RealPoint(10, 20)));
  app_->ProcessQueuedMessages();
  xvt_test::Pump(5);
  ASSERT_EQ(Photos(doc), 1);
  const RealRect f = Frame(doc, 0);
  EXPECT_NEAR(f.left, 10, 0.01);
  EXPECT_NEAR(f.top, 20, 0.01);
  EXPECT_NEAR(f.right - f.left, 50.8, 0.01);
  EXPECT_NEAR(f.bottom - f.top, 25.4, 0.01);
  RWCString name;
  doc->GetUndoName(name);
  EXPECT_NE(std::string(name.data()).find("Paste"), std::string::npos) << name.data();
  doc->Undo();
  EXPECT_EQ(Photos(doc), 0);
}

TEST_F(PhotoInsertTest, AFileThatIsNoPhotoIsReportedAndTheOthersArePlaced) {
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  MakeFlatPhoto(File("good.jpg"), 60, 40, "red", 72);
  std::ofstream(File("bad.jpg")) << "not a photo";
  xvt_test::PushAnswer({0, true, File("bad.jpg") + "\n" + File("good.jpg")});
  Choose(doc, 175);
  EXPECT_EQ(Photos(doc), 1);
  ASSERT_EQ(sink.codes.size(), 1u);
  EXPECT_EQ(sink.codes[0], 13032);
}

TEST_F(PhotoInsertTest, APhotoOpensAsANewProjectOfItsSizeAndIsSeenOnThePage) {
  MakeFlatPhoto(File("photo.jpg"), 720, 360, "#FF0000", 72);
  auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(projectwin::OpenProject(doc, "photo", int32_t(TypeCode("JPEG")), File("photo.jpg")));
  xvt_test::Pump(20);
  ASSERT_NE(doc->GetProjectWindow(), nullptr);
  EXPECT_NEAR(doc->GetModel()->Settings().Width(LengthUnit::Millimetre), 254.0, 0.1);
  EXPECT_NEAR(doc->GetModel()->Settings().Height(LengthUnit::Millimetre), 127.0, 0.1);
  ASSERT_EQ(Photos(doc), 1);
  // The photo fills the page: red at its corners.
  std::vector<uint32_t> px(254 * 127, 0);
  PixelBuffer page{px.data(), 254, 127, 254};
  ASSERT_TRUE(doc->GetModel()->RenderToPixels(page, 0, 0, 1.0f));
  for (size_t at : {size_t(2 * 254 + 2), size_t(124 * 254 + 251), size_t(63 * 254 + 127)})
    EXPECT_GT((px[at] >> 16) & 255, 200u) << at;
  // The work area shows the photo: red in the middle of the page.
  const QImage shown = WorkAreaImage(doc);
  int red = 0;
  for (int y = 0; y < shown.height(); y += 4)
    for (int x = 0; x < shown.width(); x += 4) {
      const QRgb c = shown.pixel(x, y);
      if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60) ++red;
    }
  EXPECT_GT(red, 50);
  if (const char* out = std::getenv("TESSALY_SCREENSHOTS")) shown.save(QString::fromStdString(std::string(out) + "/photo-page.png"));
}

// The same photo opened as a new project again and again: each project gets a title of its own; a
// photo of the same name in another folder keeps the plain one.
TEST_F(PhotoInsertTest, PhotosOpenedAsProjectsTwiceGetNumberedTitles) {
  MakeFlatPhoto(File("photo.jpg"), 60, 40, "#FF0000", 72);
  std::filesystem::create_directories(File("other"));
  MakeFlatPhoto(File("other/photo.jpg"), 60, 40, "#00FF00", 72);
  const struct {
    std::string file;
    const char* title;
  } cases[] = {
      {File("photo.jpg"), "photo.jpg"},
      {File("photo.jpg"), "photo.jpg - 1"},
      {File("other/photo.jpg"), "photo.jpg"},
      {File("photo.jpg"), "photo.jpg - 2"},
  };
  for (const auto& c : cases) {
    auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(projectwin::OpenProject(doc, "photo", int32_t(TypeCode("JPEG")), c.file));
    xvt_test::Pump(20);
    ASSERT_NE(doc->GetProjectWindow(), nullptr) << c.title;
    EXPECT_EQ(doc->GetTitle(), c.title);
    EXPECT_EQ(doc->GetFileName(), "");
  }
}

TEST_F(PhotoInsertTest, AProjectWithAPhotoIsSavedAndReopenedWithoutASecondConversion) {
  MakeFlatPhoto(File("photo.jpg"), 360, 240, "#00C000", 72);
  auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(projectwin::OpenProject(doc, "photo", int32_t(TypeCode("JPEG")), File("photo.jpg")));
  xvt_test::Pump(20);
  ASSERT_EQ(services->EntryCount(), 1u);
  doc->SetFileName(File("album.tyi"));
  ASSERT_TRUE(doc->WriteProjectFile());
  doc->SetModified(0);
  CloseAll();
  xvt_test::Pump(20);
  auto* again = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(projectwin::OpenProject(again, "album", int32_t(TVarnekDoc::kProjectType), File("album.tyi")));
  xvt_test::Pump(20);
  ASSERT_EQ(Photos(again), 1);
  // The working copy made the first time serves again.
  EXPECT_EQ(services->EntryCount(), 1u);
  std::vector<uint32_t> px(127 * 85, 0);
  PixelBuffer page{px.data(), 127, 85, 127};
  ASSERT_TRUE(again->GetModel()->RenderToPixels(page, 0, 0, 1.0f));
  const uint32_t middle = px[size_t(42) * 127 + 63];
  EXPECT_GT((middle >> 8) & 255, 150u);
  EXPECT_LT((middle >> 16) & 255, 60u);
  EXPECT_TRUE(sink.codes.empty());
}

TEST_F(PhotoInsertTest, AProjectFileGivesItsPageSizeAndThumbnailWithoutBeingOpened) {
  MakeFlatPhoto(File("photo.jpg"), 360, 240, "#0000FF", 72);
  auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(projectwin::OpenProject(doc, "photo", int32_t(TypeCode("JPEG")), File("photo.jpg")));
  xvt_test::Pump(20);
  doc->SetFileName(File("p.tyi"));
  ASSERT_TRUE(doc->WriteProjectFile());
  TProjectFileImage project(NFSName(File("p.tyi").c_str()));
  ASSERT_EQ(project.OpenAsSource(), 0);
  EXPECT_EQ(project.GetWidth(), 360u);
  EXPECT_EQ(project.GetHeight(), 240u);
  EXPECT_NEAR(project.GetResolution(), 72.0f, 0.01f);
  std::vector<uint32_t> px(30 * 20, 0);
  PixelBuffer b{px.data(), 30, 20, 30};
  int32_t err = 0;
  ASSERT_TRUE(project.DrawFittedInto(b, err, nullptr, &sink));
  EXPECT_GT(px[10 * 30 + 15] & 255, 200u);  // the blue photo
  EXPECT_LT((px[10 * 30 + 15] >> 16) & 255, 60u);
  // A project is no photo: not read as one, and a damaged project is refused.
  std::ofstream(File("bad.tyi")) << "VOXA but not really a project file";
  EXPECT_EQ(TProjectFileImage(NFSName(File("bad.tyi").c_str())).OpenAsSource(), 13032);
}

// The open dialog's own controls by id, and what its owner-drawn ones show once drawn.
template <class W = QWidget>
W* FormControl(QFileDialog* dialog, int id) {
  return dialog->findChild<W*>(QStringLiteral("control%1").arg(id));
}
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}
QImage Drawn(QFileDialog* dialog, int id) {
  Settle();
  QWidget* w = FormControl(dialog, id);
  return w ? w->grab().toImage() : QImage();
}
QString Text(QFileDialog* dialog, int id) {
  auto* label = FormControl<QLabel>(dialog, id);
  return label ? label->text() : QStringLiteral("<none>");
}
// Accepts the dialog with the file's name, as a user who types it and presses Return: the name is
// put in the field in the same step as the accept, so that the list's loading in between (which
// can empty the field) cannot leave the dialog without a name.
void AcceptWith(QFileDialog* dialog, const std::string& path) {
  const QString name = QString::fromStdString(std::filesystem::path(path).filename().string());
  QMetaObject::invokeMethod(
      dialog,
      [dialog, name] {
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(name);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
      },
      Qt::QueuedConnection);
}

void Select(QFileDialog* dialog, const std::string& path) {
  emit dialog->currentChanged(QString::fromStdString(path));
  Settle();
}
bool Near(QRgb c, int r, int g, int b) {
  return std::abs(qRed(c) - r) < 40 && std::abs(qGreen(c) - g) < 40 && std::abs(qBlue(c) - b) < 40;
}
std::string ByteSize(const std::string& path) {
  std::string text;
  FormatByteSize(text, std::filesystem::file_size(path));
  return text;
}

// The selected photo is drawn fitted and centred in the preview area with white margins, beside
// its title, the type it is identified as and its size; a folder empties them all.
TEST_F(PhotoInsertTest, TheOpenDialogPreviewsTheSelectedPhotoWithItsTitleTypeAndSize) {
  MakeFlatPhoto(File("preview.jpg"), 400, 300, "orange", 96);
  bool seen = false;
  const auto check = [&](QFileDialog* dialog) {
    dialog->selectFile(QString::fromStdString(File("preview.jpg")));
    Select(dialog, File("preview.jpg"));
    const QImage area = Drawn(dialog, 1002);
    ASSERT_FALSE(area.isNull());
    // A 4:3 photo in a squarer area: white above and below, orange in the middle.
    EXPECT_GT(area.width() * 3, area.height() * 3 / 2);
    EXPECT_TRUE(Near(area.pixel(area.width() / 2, area.height() / 2), 255, 165, 0));
    EXPECT_EQ(area.pixel(area.width() / 2, 0) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(area.pixel(area.width() / 2, area.height() - 1) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(Text(dialog, 1004), "Title :");
    EXPECT_EQ(Text(dialog, 1007), "preview");
    EXPECT_EQ(Text(dialog, 1008), QString(FileTypePtr::ConstructFromCode(TypeCode("JPEG"))->GetName().CStr()));
    EXPECT_EQ(Text(dialog, 1009).toStdString(), ByteSize(File("preview.jpg")));
    auto* list = FormControl<QComboBox>(dialog, 1011);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->itemText(0), "Auto");
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_GT(list->count(), 10);
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
      dialog->grab().save(QString::fromStdString(std::string(out) + "/open-dialog.png"));
    // A folder: no title, type or size, and a white area.
    Select(dialog, File(""));
    EXPECT_EQ(Text(dialog, 1007), "");
    EXPECT_EQ(Text(dialog, 1008), "");
    EXPECT_EQ(Text(dialog, 1009), "");
    const QImage blank = Drawn(dialog, 1002);
    EXPECT_EQ(blank.pixel(blank.width() / 2, blank.height() / 2) & 0xFFFFFFu, 0xFFFFFFu);
    Select(dialog, File("preview.jpg"));
    seen = true;
  };
  const auto look = [&](QFileDialog* dialog) {
    check(dialog);
    AcceptWith(dialog, File("preview.jpg"));
  };
  FileTypePtr type = FileTypePtr::ConstructUnknown();
  int16_t chosen = 0;
  std::vector<std::string> names;
  const int32_t err = OpenWithDialog(look, names, type, chosen);
  EXPECT_TRUE(seen);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(type->GetTypeCode(), TypeCode("JPEG"));
}

// The size line is the program's byte-size text, whatever the file holds.
TEST_F(PhotoInsertTest, TheOpenDialogsSizeLineIsTheProgramsByteSize) {
  const struct {
    const char* name;
    uint64_t bytes;
    const char* line;
  } table[] = {
      {"small.dat", 1000, "1000 bytes"},
      {"five.dat", 5000, "4.9 KB"},
      {"middle.dat", 500000, "488 KB"},
      {"nine.dat", 9500000, "9.1 MB"},
      {"large.dat", 16u << 20, "16 MB"},
  };
  for (const auto& row : table) {
    { std::ofstream touch(File(row.name)); }
    std::filesystem::resize_file(File(row.name), row.bytes);
  }
  std::vector<std::string> lines;
  const auto look = [&](QFileDialog* dialog) {
    for (const auto& row : table) {
      Select(dialog, File(row.name));
      lines.push_back(Text(dialog, 1009).toStdString());
    }
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  };
  FileTypePtr type = FileTypePtr::ConstructUnknown();
  int16_t chosen = 0;
  std::vector<std::string> names;
  OpenWithDialog(look, names, type, chosen);
  std::vector<std::string> expected;
  for (const auto& row : table) expected.push_back(row.line);
  EXPECT_EQ(lines, expected);
}

// The list gives a project file the project type's name, not the desktop's "unknown".
TEST_F(PhotoInsertTest, TheOpenDialogNamesTheTypeOfProjectFiles) {
  {
    std::ofstream project(File("trip.tyi"), std::ios::binary);
    project << std::string("VOXA\0\0\0\x10\x01\x02\x03\xFF", 12);
  }
  QString shown;
  const auto look = [&](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(File("")));
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QString path = QString::fromStdString(File("trip.tyi"));
    QElapsedTimer t;
    t.start();
    while (!model->index(path).isValid() && t.elapsed() < 30000) QCoreApplication::processEvents();
    shown = model->type(model->index(path));
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  };
  FileTypePtr type = FileTypePtr::ConstructUnknown();
  int16_t chosen = 0;
  std::vector<std::string> names;
  OpenWithDialog(look, names, type, chosen);
  EXPECT_EQ(shown.toStdString(), std::string(FileTypeName(TypeCode("VOX2")).CStr()));
}

// A name typed into the file name field is previewed without a click in the list.
TEST_F(PhotoInsertTest, TheOpenDialogPreviewsATypedName) {
  MakeFlatPhoto(File("typed.jpg"), 300, 300, "orange", 96);
  bool previewed = false;
  const auto look = [&](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(File("")));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name) {
      name->setFocus();
      name->clear();
      for (QChar c : QStringLiteral("typed.jpg")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(name, &press);
      }
      const QImage area = Drawn(dialog, 1002);
      previewed = !area.isNull() && Near(area.pixel(area.width() / 2, area.height() / 2), 255, 165, 0);
    }
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  };
  FileTypePtr type = FileTypePtr::ConstructUnknown();
  int16_t chosen = 0;
  std::vector<std::string> names;
  OpenWithDialog(look, names, type, chosen);
  EXPECT_TRUE(previewed);
}

// With the Preview box cleared nothing is drawn, the texts still follow the selection, and the
// box's state is the next dialog's.
TEST_F(PhotoInsertTest, TheOpenDialogsPreviewBoxIsRememberedAndOffDrawsNothing) {
  MakeFlatPhoto(File("first.jpg"), 200, 200, "orange", 96);
  MakeFlatPhoto(File("second.jpg"), 200, 200, "blue", 96);
  bool boxWasOn = false, boxWasOff = false;
  QRgb off = 0, offAgain = 0, onAgain = 0;
  QString offTitle;
  const auto clearing = [&](QFileDialog* dialog) {
    Select(dialog, File("first.jpg"));
    auto* box = FormControl<QCheckBox>(dialog, 1003);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Preview");
    boxWasOn = box->isChecked();
    box->click();
    QImage area = Drawn(dialog, 1002);
    off = area.pixel(area.width() / 2, area.height() / 2);
    Select(dialog, File("second.jpg"));
    area = Drawn(dialog, 1002);
    offAgain = area.pixel(area.width() / 2, area.height() / 2);
    offTitle = Text(dialog, 1007);
  };
  const auto clear = [&](QFileDialog* dialog) {
    clearing(dialog);
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  };
  const auto setting = [&](QFileDialog* dialog) {
    auto* box = FormControl<QCheckBox>(dialog, 1003);
    ASSERT_NE(box, nullptr);
    boxWasOff = !box->isChecked();
    Select(dialog, File("second.jpg"));
    box->click();
    const QImage area = Drawn(dialog, 1002);
    onAgain = area.pixel(area.width() / 2, area.height() / 2);
  };
  const auto set = [&](QFileDialog* dialog) {
    setting(dialog);
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  };
  FileTypePtr type = FileTypePtr::ConstructUnknown();
  int16_t chosen = 0;
  std::vector<std::string> names;
  OpenWithDialog(clear, names, type, chosen);
  OpenWithDialog(set, names, type, chosen);
  EXPECT_TRUE(boxWasOn);
  EXPECT_EQ(off & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(offAgain & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(offTitle, "second");
  EXPECT_TRUE(boxWasOff);
  EXPECT_TRUE(Near(onAgain, 0, 0, 255));
}

// A type chosen in "Open As:" is the one the preview is drawn as and the file opened as; while the
// same file stays selected (or a type of the same code is chosen) the preview is not drawn again.
TEST_F(PhotoInsertTest, TheOpenDialogOpensAsTheChosenTypeAndKeepsThePreviewOfTheSameFile) {
  // A PNG photo under a JPEG name: "Auto" takes it for a JPEG, which it is not.
  const auto png = [&](const char* colour) {
    Magick::Image img{Magick::Geometry(120, 120), Magick::Color(colour)};
    img.write("png:" + File("misnamed.jpg"));
  };
  png("green");
  QRgb asAuto = 0, asPng = 0, sameFile = 0, sameCode = 0, reselected = 0;
  QString typeText;
  const auto check = [&](QFileDialog* dialog) {
    Select(dialog, File("misnamed.jpg"));
    QImage area = Drawn(dialog, 1002);
    asAuto = area.pixel(area.width() / 2, area.height() / 2);
    auto* list = FormControl<QComboBox>(dialog, 1011);
    ASSERT_NE(list, nullptr);
    const int pngAt = list->findText(FileTypePtr::ConstructFromCode(TypeCode("PNGf"))->GetName().CStr());
    ASSERT_GT(pngAt, 0) << FileTypePtr::ConstructFromCode(TypeCode("PNGf"))->GetName().CStr();
    list->setCurrentIndex(pngAt);
    emit list->activated(pngAt);
    area = Drawn(dialog, 1002);
    asPng = area.pixel(area.width() / 2, area.height() / 2);
    typeText = Text(dialog, 1008);
    // The file changes on disk; selected again, and chosen again as PNG, it keeps its preview.
    png("blue");
    Select(dialog, File("misnamed.jpg"));
    area = Drawn(dialog, 1002);
    sameFile = area.pixel(area.width() / 2, area.height() / 2);
    emit list->activated(pngAt);
    area = Drawn(dialog, 1002);
    sameCode = area.pixel(area.width() / 2, area.height() / 2);
    Select(dialog, File(""));
    Select(dialog, File("misnamed.jpg"));
    area = Drawn(dialog, 1002);
    reselected = area.pixel(area.width() / 2, area.height() / 2);
  };
  const auto look = [&](QFileDialog* dialog) {
    // Accepted also when a check fails midway: the test fails instead of waiting on the dialog.
    struct Accept {
      QFileDialog* dialog;
      std::string path;
      ~Accept() { AcceptWith(dialog, path); }
    } accept{dialog, File("misnamed.jpg")};
    dialog->selectFile(QString::fromStdString(File("misnamed.jpg")));
    check(dialog);
  };
  FileTypePtr type = FileTypePtr::ConstructUnknown();
  int16_t chosen = 0;
  std::vector<std::string> names;
  ASSERT_EQ(OpenWithDialog(look, names, type, chosen), 0);
  EXPECT_TRUE(Near(asAuto, 0, 128, 0)) << "a PNG named .jpg not read as the PNG it is";
  EXPECT_TRUE(Near(asPng, 0, 128, 0));
  EXPECT_EQ(typeText, QString(FileTypePtr::ConstructFromCode(TypeCode("JPEG"))->GetName().CStr()));
  EXPECT_TRUE(Near(sameFile, 0, 128, 0));
  EXPECT_TRUE(Near(sameCode, 0, 128, 0));
  EXPECT_TRUE(Near(reselected, 0, 0, 255));
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(type->GetTypeCode(), TypeCode("PNGf"));
}

// The preview's progress is drawn under the picture: a black frame, blue for the part done (at the
// halved proportion), white for the rest; nothing once it ends.
TEST_F(PhotoInsertTest, TheOpenDialogDrawsThePreviewsProgress) {
  bool seen = false;
  TPreviewOpenDialog preview(services.get());
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = static_cast<QFileDialog*>(xvt_file_choice_widget());
    if (!dialog || !dialog->isVisible()) return;
    poll.stop();
    if (QWidget* bar = FormControl(dialog, 1012)) {
      preview.StartProgress(100000, 400000);
      const QImage drawn = bar->grab().toImage();
      preview.EndProgress();
      const QImage ended = Drawn(dialog, 1012);
      const int right = drawn.width() - 1, bottom = drawn.height() - 1, inner = drawn.width() - 2;
      const int quarter = (inner * 25000 + 50000) / 100000;
      const std::tuple<int, int, QRgb> cases[] = {
          {0, 0, qRgb(0, 0, 0)},         {right, bottom, qRgb(0, 0, 0)},      {1, 2, qRgb(0, 0, 255)},
          {quarter, 2, qRgb(0, 0, 255)}, {quarter + 1, 2, qRgb(255, 255, 255)}, {right - 1, 2, qRgb(255, 255, 255)},
      };
      for (const auto& [x, y, rgb] : cases)
        EXPECT_EQ(drawn.pixel(x, y) & 0xFFFFFFu, rgb & 0xFFFFFFu) << x << "," << y;
      EXPECT_NE(ended.pixel(0, 0) & 0xFFFFFFu, 0u);
      EXPECT_NE(ended.pixel(1, 2) & 0xFFFFFFu, 0x0000FFu);
      seen = true;
    }
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  });
  poll.start();
  xvt_test::SetRealFileDialogs(true);
  preview.Open("Open", kPreviewOpenTemplate, false);
  xvt_test::SetRealFileDialogs(false);
  EXPECT_TRUE(seen);
}

// While an open or a save dialog is up, the busy cursor is off and the low-memory warnings wait;
// both come back once it closes.
TEST(FileDialogRun, TheBusyCursorAndTheMemoryWarningsPauseWhileTheDialogIsUp) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    BeginBusyCursor();
    DialogFreeFlag() = 1;
    bool looked = false, busyDuring = true;
    short flagDuring = 1;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = static_cast<QFileDialog*>(xvt_file_choice_widget());
      if (!dialog || !dialog->isVisible()) return;
      poll.stop();
      looked = true;
      busyDuring = IsBusyCursorOn();
      flagDuring = DialogFreeFlag();
      QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    poll.start();
    TFileDialog d;
    d.AddType(FileTypePtr::ConstructFromCode(TypeCode("JPEG")));
    xvt_test::SetRealFileDialogs(true);
    const short confirmed = save ? d.Save("Save", "photo.jpg") : d.Open("Open", 0, false);
    xvt_test::SetRealFileDialogs(false);
    EXPECT_EQ(confirmed, 0);
    ASSERT_TRUE(looked);
    EXPECT_FALSE(busyDuring) << "the busy cursor stayed on over the dialog";
    EXPECT_EQ(flagDuring, 0) << "the memory warnings could come over the dialog";
    EXPECT_TRUE(IsBusyCursorOn()) << "the busy cursor did not come back";
    EXPECT_EQ(DialogFreeFlag(), 1);
    CancelBusyCursor();
  }
}

TEST(FileDialogFilter, GroupEntryFirstThenEachTypeThenAllFiles) {
  TFileDialog d;
  d.AddType(FileTypePtr::ConstructFromCode(TypeCode("JPEG")));
  d.AddType(FileTypePtr::ConstructFromCode(TypeCode("PNGf")));
  d.PrependType(FileTypePtr::ConstructFromCode(TypeCode("TIFF")));
  d.SetDefaultType(FileTypePtr::ConstructFromCode(TypeCode("PNGf")));
  int32_t index = 0;
  std::vector<XvtFileFilter> f = d.BuildFilter(&index);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].description, "TIFF files");
  EXPECT_EQ(f[0].pattern, "*.tif");
  EXPECT_EQ(index, 3);  // the default type's entry
  d.EnableGroupEntry();
  d.EnableAllFilesEntry();
  f = d.BuildFilter(&index);
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0].description, "Common Files");
  EXPECT_EQ(f[0].pattern, "*.tif;*.jpg;*.png");
  EXPECT_EQ(f[4].description, "All files");
  EXPECT_EQ(f[4].pattern, "*.*");
  EXPECT_EQ(index, 1);  // the group entry, whatever the default
  TFileDialog one;
  one.AddType(FileTypePtr::ConstructFromCode(TypeCode("JPEG")));
  one.EnableGroupEntry();
  EXPECT_EQ(one.BuildFilter(&index).size(), 1u);
}

TEST(InsertFit, WideTallAndEqualPhotosInASquare) {
  const RealRect square(0, 0, 100, 100);
  const RealRect wide = FitInto(square, 300, 200);
  EXPECT_DOUBLE_EQ(wide.right - wide.left, 100);
  EXPECT_NEAR(wide.top, (100 - 100.0 * 2 / 3) / 2, 1e-9);
  const RealRect tall = FitInto(square, 200, 300);
  EXPECT_DOUBLE_EQ(tall.bottom - tall.top, 100);
  EXPECT_NEAR(tall.left, (100 - 100.0 * 2 / 3) / 2, 1e-9);
  const RealRect same = FitInto(RealRect(0, 0, 400, 200), 800, 400);
  EXPECT_DOUBLE_EQ(same.right, 400);
  EXPECT_DOUBLE_EQ(same.bottom, 200);
}

// A WordPerfect graphic whose one record holds another format's content (PostScript, an SVG
// drawing): GraphicsMagick's reader of the graphic hands such content on to other readers.
std::string WpgHolding(const std::string& content) {
  std::string f("\xFFWPC\x10\0\0\0\x01\x16\x01\0\0\0\0\0", 16);
  const std::string body = std::string(8, '\0') + content;
  f += '\x11';
  f += '\xFF';
  f += char(body.size() & 255);
  f += char(body.size() >> 8);
  f += body;
  f += std::string("\x10\0", 2);
  return f;
}

// A PNG of a few bytes whose header declares width x height pixels.
std::string PngDeclaring(uint32_t width, uint32_t height) {
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : type + data) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return be32(uint32_t(data.size())) + type + data + be32(crc ^ 0xFFFFFFFFu);
  };
  const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\0\0\0", 5);
  // One compressed block of zero rows, far too short for the pixels declared.
  const std::string idat("\x78\x9C\x63\x60\x18\x05\x00\x00\x00\x00\x00\x01", 12);
  return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

// Programs an outside format could start: stand-ins on PATH that record that they were started.
class StandInPrograms {
 public:
  explicit StandInPrograms(const std::string& folder) : dir(folder), log(folder + "/started") {
    std::filesystem::create_directories(dir);
    for (const char* name : {"gs", "gsc", "gsx", "pdftoppm", "pdftocairo", "rsvg-convert", "inkscape", "dcraw",
                             "dot", "html2ps", "hp2xx", "ralcgm", "fig2dev", "dvips", "mpeg2decode", "xdg-open",
                             "gm", "convert", "curl", "wget", "ilbmtoppm", "gimp", "xterm"}) {
      const std::string p = dir + "/" + name;
      std::ofstream(p) << "#!/bin/dash\necho \"$0 $*\" >> '" << log << "'\nexit 1\n";
      ::chmod(p.c_str(), 0755);
    }
    old = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir + ":" + old).c_str(), 1);
  }
  ~StandInPrograms() { ::setenv("PATH", old.c_str(), 1); }
  bool AnyStarted() const { return std::filesystem::exists(log); }
  std::string dir, log, old;
};

// No content of a file starts a program or opens another file: a WordPerfect graphic holding
// PostScript (under its own name and as .jpg) and one holding an SVG drawing that names a photo
// beside it are refused, and the stand-in programs are never started nor the photo opened.
TEST_F(PhotoInsertTest, InsertedFilesStartNoProgramAndOpenNoOtherFile) {
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  StandInPrograms programs(File("bin"));
  MakeFlatPhoto(File("secret.jpg"), 20, 20, "red", 72);
  const std::string ps = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\nnewpath 0 0 moveto 10 10 lineto stroke showpage\n";
  const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"20\" height=\"20\"><image x=\"0\" "
                          "y=\"0\" width=\"20\" height=\"20\" xlink:href=\"" + File("secret.jpg") + "\"/></svg>\n";
  std::ofstream(File("page.jpg"), std::ios::binary) << WpgHolding(ps);
  std::ofstream(File("page.wpg"), std::ios::binary) << WpgHolding(ps);
  std::ofstream(File("drawing.wpg"), std::ios::binary) << WpgHolding(svg);
  std::ofstream(File("drawing.jpg"), std::ios::binary) << WpgHolding(svg);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, File("secret.jpg").c_str(), IN_OPEN | IN_ACCESS), 0);
  xvt_test::PushAnswer({0, true, File("page.jpg") + "\n" + File("page.wpg") + "\n" + File("drawing.wpg") + "\n" +
                                     File("drawing.jpg")});
  Choose(doc, 175);
  EXPECT_EQ(Photos(doc), 0);
  EXPECT_EQ(sink.codes.size(), 4u);
  EXPECT_FALSE(programs.AnyStarted());
  char events[4096];
  EXPECT_LE(::read(watch, events, sizeof events), 0) << "the photo the drawing names was opened";
  ::close(watch);
}

// A FIFO and a character device given as photos are refused at once with their own message; the
// photo beside them is placed.
TEST_F(PhotoInsertTest, APipeOrADeviceIsRefusedAtOnce) {
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  MakeFlatPhoto(File("good.jpg"), 60, 40, "red", 72);
  ASSERT_EQ(::mkfifo(File("pipe.jpg").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", File("zero.png"));
  xvt_test::PushAnswer({0, true, File("pipe.jpg") + "\n" + File("zero.png") + "\n" + File("good.jpg")});
  Choose(doc, 175);
  EXPECT_EQ(Photos(doc), 1);
  EXPECT_EQ(sink.codes, (std::vector<int32_t>{13035, 13035}));
  // A project that is a FIFO is refused as well.
  ASSERT_EQ(::mkfifo(File("pipe.tyi").c_str(), 0600), 0);
  auto* project = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
  ASSERT_NE(project, nullptr);
  EXPECT_FALSE(projectwin::OpenProject(project, "pipe", int32_t(TVarnekDoc::kProjectType), File("pipe.tyi")));
}

// Little-endian bytes of a value.
std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
  return s;
}

// Files of a few bytes whose header declares 60000 x 60000 pixels (BMP, GIF, TIFF, Targa and PNG)
// are refused before a working copy is begun: the image cache stays empty.
TEST_F(PhotoInsertTest, ATinyFileDeclaringAHugeImageIsRefusedBeforeAnyCopy) {
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  const uint32_t n = 60000;
  const std::string bmp = "BM" + Le(54, 4) + Le(0, 4) + Le(54, 4) + Le(40, 4) + Le(n, 4) + Le(n, 4) + Le(1, 2) +
                          Le(24, 2) + Le(0, 4) + Le(0, 4) + Le(2835, 4) + Le(2835, 4) + Le(0, 4) + Le(0, 4);
  const std::string gif = "GIF89a" + Le(n, 2) + Le(n, 2) + std::string(3, '\0') + "," + Le(0, 4) + Le(n, 2) +
                          Le(n, 2) + std::string("\0\x02\x02\x4C\x01\0;", 7);
  std::string tif = "II*" + std::string(1, '\0') + Le(8, 4) + Le(9, 2);
  for (const auto& [tag, type, value] : std::vector<std::tuple<int, int, uint32_t>>{
           {256, 3, n}, {257, 3, n}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {273, 4, 8}, {277, 3, 1}, {278, 3, n},
           {279, 4, 100}})
    tif += Le(uint32_t(tag), 2) + Le(uint32_t(type), 2) + Le(1, 4) + Le(value, 4);
  tif += Le(0, 4);
  const std::string tga = std::string("\0\0\x02", 3) + std::string(9, '\0') + Le(n, 2) + Le(n, 2) + "\x18" + '\0';
  const std::vector<std::pair<std::string, std::string>> bombs = {
      {"bomb.bmp", bmp}, {"bomb.gif", gif}, {"bomb.tif", tif}, {"bomb.tga", tga}, {"bomb.png", PngDeclaring(n, n)}};
  std::string names;
  for (const auto& [name, bytes] : bombs) {
    std::ofstream(File(name.c_str()), std::ios::binary) << bytes;
    names += (names.empty() ? "" : "\n") + File(name.c_str());
  }
  xvt_test::PushAnswer({0, true, names});
  Choose(doc, 175);
  EXPECT_EQ(Photos(doc), 0);
  EXPECT_EQ(sink.codes, std::vector<int32_t>(bombs.size(), 13037));
  uint64_t cached = 0;
  if (std::filesystem::exists(File("cache")))
    for (const auto& e : std::filesystem::directory_iterator(File("cache")))
      if (e.is_regular_file()) cached += e.file_size();
  EXPECT_LT(cached, 4096u);
}

// A photo whose header reads but whose pixels do not, opened as a project, is reported once.
TEST_F(PhotoInsertTest, APhotoWhosePixelsDoNotReadIsReportedOnce) {
  std::ofstream(File("cut.png"), std::ios::binary) << PngDeclaring(64, 48);
  auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
  ASSERT_NE(doc, nullptr);
  projectwin::OpenProject(doc, "cut", int32_t(TypeCode("PNGf")), File("cut.png"));
  xvt_test::Pump(20);
  EXPECT_EQ(sink.codes.size(), 1u);
}

}  // namespace

namespace {

// Volumes that are folders of the test.
class FakeVolumes : public WinVolumeProvider {
 public:
  std::vector<WinVolumeInfo> vols;
  std::vector<WinVolumeInfo> Volumes() override { return vols; }
  bool FreeSpace(const std::string&, uint64_t* f, uint64_t* t) override { return *f = *t = uint64_t(1) << 40, true; }
  bool SetLabel(const std::string&, const std::string&) override { return false; }
};

std::vector<std::string> gQuestions;
short gAnswer = 0;
short Answer(const String& message, const String&, const String&) {
  gQuestions.push_back(message.CStr());
  return gAnswer;
}

// A project read while its photo is missing: the locator of the program is asked.
class MissingPhotoTest : public PhotoInsertTest {
 protected:
  void SetUp() override {
    PhotoInsertTest::SetUp();
    RegisterControlLayoutClasses();
    RegisterExchangeLayoutClasses();
    // The test's own folder stays on the root volume.
    volumes.vols.push_back(WinVolumeInfo{"/", "/dev/root", "ext4", "", 0xFFFFFFFFu, false, false});
    for (const char* v : {"volA", "volB", "volC"}) {
      std::filesystem::create_directories(File(v));
      WinVolumeInfo info;
      info.mountPoint = File(v);
      info.label = v;
      volumes.vols.push_back(info);
    }
    // The services know their folders by the volumes they lie on: made again over these.
    WinSetVolumeProvider(&volumes);
    RemovePhotoImport();
    TImageFileService::SetGlobal(nullptr);
    pictures.reset();
    services = std::make_unique<TFileServices>(NFSName(File("cache").c_str()), 1u << 30);
    services->RegisterHandlers();
    locator = std::make_unique<TPhotoLocator>(services.get());
    pictures = std::make_unique<TImageFileService>(services.get(), locator.get(), nullptr, &sink);
    TImageFileService::SetGlobal(pictures.get());
    InstallPhotoImport(services.get(), pictures.get(), &sink);
    gQuestions.clear();
    SetLocatePrompt(&Answer);
  }
  void TearDown() override {
    PhotoInsertTest::TearDown();
    SetLocatePrompt(nullptr);
    WinSetVolumeProvider(nullptr);
    locator.reset();
  }

  // A project of one photo (a new project from the photo) saved as project, then closed.
  void SaveProjectOfPhoto(const std::string& photo, const std::string& project) {
    auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(projectwin::OpenProject(doc, "photo", int32_t(TypeCode("JPEG")), photo));
    xvt_test::Pump(20);
    doc->SetFileName(project);
    ASSERT_TRUE(doc->WriteProjectFile());
    doc->SetModified(0);
    CloseAll();
    xvt_test::Pump(20);
  }
  // Opens the project as the user does, with another project in front (the program's windows,
  // the search dialog among them, belong to the document in front; these tests have no task
  // window); a search dialog that comes is noted and answered with the button (after its image is
  // kept).
  struct Reopened {
    TVarnekDoc* doc = nullptr;
    bool dialogShown = false;
    bool dialogImage = false;   // the dialog showed an image of the stored thumbnail's size
    uint32_t dialogMiddle = 0;  // that image's middle pixel
  };
  Reopened Reopen(const std::string& project, long button = TARNSearchDialog::kIgnore) {
    Reopened r;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (TARNSearchDialog* d = TARNSearchDialog::Running()) {
        r.dialogShown = true;
        auto* picture = dynamic_cast<CPicture*>(d->Views().view1654);
        if (const CImage* image = picture ? picture->GetImage() : nullptr; image && image->GetWidth() == 80) {
          r.dialogImage = picture->IsVisible() != 0;
          r.dialogMiddle = xvt_image_get_pixel(image->GetXVTImage(), image->GetWidth() / 2, image->GetHeight() / 2);
        }
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
          xvt_test::Grab(d->GetOwnXVTWindow()).save(QString::fromStdString(std::string(out) + "/search-dialog-thumbnail.png"));
        pwtest::ClickButton(d, button);
      }
    });
    watch.start();
    if (!NewProject(2)) return r;
    r.doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    if (r.doc) projectwin::OpenProject(r.doc, "album", int32_t(TVarnekDoc::kProjectType), project);
    xvt_test::Pump(20);
    watch.stop();
    return r;
  }
  // Whether the reopened page shows the green photo in its middle.
  static bool ShowsThePhoto(TVarnekDoc* doc) {
    std::vector<uint32_t> px(127 * 85, 0);
    PixelBuffer page{px.data(), 127, 85, 127};
    doc->GetModel()->RenderToPixels(page, 0, 0, 1.0f);
    const uint32_t middle = px[size_t(42) * 127 + 63];
    return ((middle >> 8) & 255) > 150 && ((middle >> 16) & 255) < 60;
  }

  FakeVolumes volumes;
  std::unique_ptr<TPhotoLocator> locator;
};

}  // namespace

TEST_F(MissingPhotoTest, APhotoMovedToTheSamePathOnAnotherVolumeIsOfferedBeforeTheDialog) {
  struct Case {
    const char* name;
    short answer;     // to "Use ... instead?": 0 Use, 1 Skip
    long button;      // the answer to the dialog that follows a Skip ("Locate Photo": the file)
    bool used;        // the page shows the photo found
  };
  const Case cases[] = {{"used", 0, TARNSearchDialog::kIgnore, true},
                        {"skipped", 1, TARNSearchDialog::kIgnore, false},
                        {"skipped, then searched", 1, TARNSearchDialog::kSearch, false},
                        {"skipped, then located", 1, TARNSearchDialog::kLocate, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(File("volA/photos"));
    std::filesystem::remove_all(File("volB/photos"));
    std::filesystem::create_directories(File("volA/photos"));
    MakeFlatPhoto(File("volA/photos/p.jpg"), 360, 240, "#00C000", 72);
    SaveProjectOfPhoto(File("volA/photos/p.jpg"), File("volA/album.tyi"));
    // The photo's folder moves to the second volume.
    std::filesystem::rename(File("volA/photos"), File("volB/photos"));

    gAnswer = c.answer;
    gQuestions.clear();
    if (c.button == TARNSearchDialog::kLocate) xvt_test::PushAnswer({0, true, File("volB/photos/p.jpg")});
    // The search finds nothing; the progress window shows the stored thumbnail meanwhile.
    bool progressImage = false;
    locator->SetVolumeSearch([&](bool, const MBString&, const FileTypePtr&, NFSName&, ListHandle*,
                                 SearchObserver* observer) -> int32_t {
      observer->BeginVolume(MBString("/"));
      TTARNSearchWin* w = locator->ProgressWindow();
      auto* picture = w ? dynamic_cast<CPicture*>(w->Views().view1155) : nullptr;
      const CImage* image = picture ? picture->GetImage() : nullptr;
      progressImage = image && image->GetWidth() == 80 && picture->IsVisible();
      observer->EndVolume();
      return kSearchNothing;
    });
    const Reopened again = Reopen(File("volA/album.tyi"), c.button);
    ASSERT_NE(again.doc, nullptr);

    ASSERT_EQ(gQuestions.size(), 1u);
    EXPECT_EQ(gQuestions[0], "The file \"p.jpg\" was not found. Use \"" + File("volB/photos/p.jpg") + "\" instead?");
    // Found quietly, the search dialog never comes; skipped, the dialog follows, showing the
    // project's stored thumbnail of the photo.
    EXPECT_EQ(again.dialogShown, c.answer == 1);
    EXPECT_EQ(progressImage, c.button == TARNSearchDialog::kSearch);
    EXPECT_EQ(again.dialogImage, c.answer == 1);
    if (c.answer == 1) { EXPECT_TRUE(((again.dialogMiddle >> 8) & 255) > 150 && ((again.dialogMiddle >> 16) & 255) < 60); }
    EXPECT_EQ(ShowsThePhoto(again.doc), c.used);
    // The photo's new place is the project's to save.
    EXPECT_EQ(again.doc->IsModified() != 0, c.used);
    again.doc->SetModified(0);
    CloseAll();
    xvt_test::Pump(20);
  }
}

TEST_F(MissingPhotoTest, APhotoMovedTogetherWithItsProjectIsFoundNextToItWithoutAsking) {
  struct Case {
    const char* name;
    const char* photo;    // below the test folder
    const char* project;
    const char* movedProject;
    bool found;           // found quietly next to the moved project; else the dialog comes
  };
  const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e');
  const Case cases[] = {
      {"photos below the project's folder", "trip/photos/p.jpg", "trip/album.tyi", "moved/trip/album.tyi", true},
      {"photos beside the project's folder", "all/pics/p.jpg", "all/projects/album.tyi", "moved/all/projects/album.tyi", true},
      // A stored path of 255 bytes may have been cut: nothing is looked for next to the project.
      {"saved path cut", "long/p.jpg", "long/x/album.tyi", "moved/long/x/album.tyi", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = c.found ? std::string() : deep + "/";
    const std::string top = std::string(c.project).substr(0, std::string(c.project).find('/'));
    std::filesystem::remove_all(File("moved"));
    std::filesystem::remove_all(File(deep.substr(0, 120).c_str()));
    std::filesystem::create_directories(std::filesystem::path(File((base + c.photo).c_str())).parent_path());
    std::filesystem::create_directories(std::filesystem::path(File((base + c.project).c_str())).parent_path());
    MakeFlatPhoto(File((base + c.photo).c_str()), 360, 240, "#00C000", 72);
    SaveProjectOfPhoto(File((base + c.photo).c_str()), File((base + c.project).c_str()));
    // The project's folder and its photos move together to another folder.
    std::filesystem::create_directories(std::filesystem::path(File((base + c.movedProject).c_str())).parent_path().parent_path());
    const std::string from = File((base + top).c_str());
    std::filesystem::path to = File((base + c.movedProject).c_str());
    while (to.filename() != top) to = to.parent_path();
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::rename(from, to);

    gQuestions.clear();
    const Reopened again = Reopen(File((base + c.movedProject).c_str()));
    ASSERT_NE(again.doc, nullptr);
    EXPECT_TRUE(gQuestions.empty()) << gQuestions.front();
    EXPECT_EQ(again.dialogShown, !c.found);
    EXPECT_EQ(ShowsThePhoto(again.doc), c.found);
    EXPECT_EQ(again.doc->IsModified() != 0, c.found);
    again.doc->SetModified(0);
    CloseAll();
    xvt_test::Pump(20);
  }
}
