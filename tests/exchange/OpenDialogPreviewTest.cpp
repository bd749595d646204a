// pkg-config: GraphicsMagick++
// The open dialog's preview of the selected photo, its title, type and size lines, the type it
// opens a file as, and its filters; the busy cursor and memory warnings while it is up.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCompleter>

#include <array>
#include <map>

#include "exchange/PhotoInsertFixture.h"
#include "x11/Patience.h"

namespace {

using namespace photoinserttest;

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
// Types the text into the widget a key at a time, as the keyboard does.
void Type(QWidget* to, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(to, &press);
  }
}
// Return on the name's field, sent from the loop, so that a question the dialog asks meets the
// fixture's guard.
void ReturnFromTheLoop(QLineEdit* name) {
  QMetaObject::invokeMethod(
      name,
      [name] {
        QKeyEvent end(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(name, &end);
      },
      Qt::QueuedConnection);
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

// A 1600 x 800 photo of four coloured quarters (red, green / blue, yellow), baseline or
// progressive, with an Exif segment giving the orientation in Intel or Motorola byte order after
// its start marker and `padding` bytes of other segments.
void MakeTurnedPhoto(const std::string& path, int orientation, bool progressive, bool intel, size_t padding) {
  Magick::Image img{Magick::Geometry(1600, 800), Magick::Color("red")};
  const std::pair<const char*, std::array<int, 2>> quarters[] = {{"#00ff00", {800, 0}}, {"blue", {0, 400}},
                                                                {"yellow", {800, 400}}};
  for (const auto& [colour, at] : quarters) {
    img.fillColor(Magick::Color(colour));
    img.strokeColor(Magick::Color(colour));
    img.draw(Magick::DrawableRectangle(at[0], at[1], at[0] + 799, at[1] + 399));
  }
  img.magick("JPEG");
  img.quality(95);
  if (progressive) img.interlaceType(Magick::LineInterlace);
  Magick::Blob blob;
  img.write(&blob);
  const std::string jpeg(static_cast<const char*>(blob.data()), blob.length());
  const auto u16 = [intel](int v) {
    return intel ? std::string{char(v & 255), char(v >> 8)} : std::string{char(v >> 8), char(v & 255)};
  };
  const auto u32 = [&](int v) { return intel ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); };
  // One directory of one entry: Orientation, a SHORT, then no next directory.
  std::string tiff = std::string(intel ? "II" : "MM") + u16(42) + u32(8) + u16(1);
  tiff += u16(0x0112) + u16(3) + u32(1) + u16(orientation) + u16(0) + u32(0);
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  const size_t length = body.size() + 2;
  const std::string app1 = std::string("\xFF\xE1") + char(length >> 8) + char(length & 255) + body;
  std::string pad;
  for (size_t left = padding; left > 0;) {
    const size_t n = std::min<size_t>(left, 65533);
    pad += std::string("\xFF\xE2") + char((n + 2) >> 8) + char((n + 2) & 255) + std::string(n, 'p');
    left -= n;
  }
  std::ofstream(path, std::ios::binary) << jpeg.substr(0, 2) << pad << app1 << jpeg.substr(2);
}

// A photo without a thumbnail is previewed from its reduced picture turned upright as its Exif
// orientation says, baseline and progressive, also with segments of over 256 KB before the Exif
// one: the preview's corners show the upright photo's colours, and a photo turned a quarter is
// previewed taller than wide.
TEST_F(PhotoInsertTest, TheOpenDialogPreviewsAPhotoUprightInEachExifOrientation) {
  // The colours of the upright photo's top left, top right, bottom left and bottom right, as each
  // orientation turns the stored red, green / blue, yellow.
  using Corners = std::array<const char*, 4>;
  const std::pair<int, Corners> table[] = {
      {1, {"red", "green", "blue", "yellow"}}, {2, {"green", "red", "yellow", "blue"}},
      {3, {"yellow", "blue", "green", "red"}}, {4, {"blue", "yellow", "red", "green"}},
      {5, {"red", "blue", "green", "yellow"}}, {6, {"blue", "red", "yellow", "green"}},
      {7, {"yellow", "green", "blue", "red"}}, {8, {"green", "yellow", "red", "blue"}},
  };
  const std::map<std::string, QRgb> colours = {{"red", qRgb(255, 0, 0)},
                                               {"green", qRgb(0, 255, 0)},
                                               {"blue", qRgb(0, 0, 255)},
                                               {"yellow", qRgb(255, 255, 0)}};
  // Baseline in Motorola order, progressive in Intel order, and baseline after other segments.
  const struct {
    const char* prefix;
    bool progressive;
    size_t padding;
  } kinds[] = {{"b", false, 0}, {"p", true, 0}, {"far", false, 300000}};
  const auto name = [](const char* prefix, int orientation) { return prefix + std::to_string(orientation) + ".jpg"; };
  for (const auto& kind : kinds)
    for (const auto& [orientation, corners] : table)
      MakeTurnedPhoto(File(name(kind.prefix, orientation).c_str()), orientation, kind.progressive, kind.progressive,
                      kind.padding);
  int looked = 0;
  const auto look = [&](QFileDialog* dialog) {
    struct Reject {
      QFileDialog* dialog;
      ~Reject() { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); }
    } reject{dialog};
    for (const auto& kind : kinds)
      for (const auto& [orientation, corners] : table) {
        const std::string file = name(kind.prefix, orientation);
        SCOPED_TRACE(file);
        Select(dialog, File(file.c_str()));
        const QImage area = Drawn(dialog, 1002);
        ASSERT_FALSE(area.isNull());
        // The photo's place in the white area.
        int left = area.width(), top = area.height(), right = -1, bottom = -1;
        for (int y = 0; y < area.height(); ++y)
          for (int x = 0; x < area.width(); ++x)
            if ((area.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) {
              left = std::min(left, x), right = std::max(right, x);
              top = std::min(top, y), bottom = std::max(bottom, y);
            }
        ASSERT_GT(right, left) << "nothing previewed";
        const int w = right - left + 1, h = bottom - top + 1;
        if (orientation >= 5)
          EXPECT_NEAR(h, 2 * w, 3) << w << " x " << h;
        else
          EXPECT_NEAR(w, 2 * h, 3) << w << " x " << h;
        // Each quarter's middle.
        const QPoint at[] = {{left + w / 4, top + h / 4}, {left + 3 * w / 4, top + h / 4},
                             {left + w / 4, top + 3 * h / 4}, {left + 3 * w / 4, top + 3 * h / 4}};
        for (int i = 0; i < 4; ++i) {
          const QRgb want = colours.at(corners[size_t(i)]), got = area.pixel(at[i]);
          EXPECT_TRUE(Near(got, qRed(want), qGreen(want), qBlue(want)))
              << "corner " << i << " should be " << corners[size_t(i)] << ", is " << qRed(got) << ","
              << qGreen(got) << "," << qBlue(got);
        }
        ++looked;
      }
  };
  FileTypePtr type = FileTypePtr::ConstructUnknown();
  int16_t chosen = 0;
  std::vector<std::string> names;
  OpenWithDialog(look, names, type, chosen);
  EXPECT_EQ(looked, 24);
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
      Type(name, QStringLiteral("typed.jpg"));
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

// A folder's name ended by Return on the name's completion list: the dialog goes into the folder
// at once, so the names typed next (without waiting for the folder) stay whole and are found there.
TEST_F(PhotoInsertTest, NamesTypedRightAfterAFolderChosenFromTheCompletionListAreTakenWhole) {
  std::filesystem::create_directories(File("roll"));
  MakeFlatPhoto(File("roll/t0001.jpg"), 60, 40, "orange", 96);
  MakeFlatPhoto(File("roll/t0002.jpg"), 60, 40, "blue", 96);
  QString afterFolder;
  QString folderAfterReturn;
  bool listShown = false;
  const auto look = [&](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(File("")));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name && name->completer());
    // The name's field has the keys, as when the user types into it.
    dialog->activateWindow();
    name->setFocus();
    ASSERT_TRUE(xvt_test::PumpUntil([&] { return name->hasFocus(); }, kPatienceSeconds * 1000));
    name->clear();
    const QString folder = QString::fromStdString(File("rol"));
    Type(name, folder);
    // The completion list shows "roll" once the folder above is read.
    QAbstractItemView* list = name->completer()->popup();
    listShown = xvt_test::PumpUntil(
        [&] {
          if (!list->isVisible()) name->completer()->complete();
          return list->isVisible();
        },
        kPatienceSeconds * 1000);
    ASSERT_TRUE(listShown);
    name->setText(folder + QLatin1Char('l'));
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(list, &ret);
    // The next key comes before the loop runs again.
    Type(name, QStringLiteral("\""));
    QCoreApplication::sendPostedEvents();
    afterFolder = name->text();
    folderAfterReturn = dialog->directory().absolutePath();
    Type(name, QStringLiteral("t0001.jpg\" \"t0002.jpg\""));
    ReturnFromTheLoop(name);
  };
  FileTypePtr kind = FileTypePtr::ConstructUnknown();
  int16_t chosen = 0;
  std::vector<std::string> names;
  OpenWithDialog(look, names, kind, chosen);
  ASSERT_TRUE(listShown) << "the completion list never showed";
  EXPECT_EQ(folderAfterReturn.toStdString(), File("roll"));
  EXPECT_EQ(afterFolder.toStdString(), "\"");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(std::filesystem::path(names[0]).filename(), "t0001.jpg");
  EXPECT_EQ(std::filesystem::path(names[1]).filename(), "t0002.jpg");
}

// A folder's row that the list selected on the way (its name typed whole) does not take the place
// of the deeper name typed after it, even when the field had lost the focus meanwhile, as it does
// for a moment when a completion list closes on a busy machine.
TEST_F(PhotoInsertTest, ANameTypedThroughAFolderIsTakenOverTheFoldersRow) {
  std::filesystem::create_directories(File("roll"));
  MakeFlatPhoto(File("roll/t0001.jpg"), 60, 40, "orange", 96);
  bool folderSelected = false;
  const auto look = [&](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(File("")));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    auto* rows = dialog->findChild<QAbstractItemView*>("listView");
    ASSERT_TRUE(name && rows);
    dialog->activateWindow();
    name->setFocus();
    ASSERT_TRUE(xvt_test::PumpUntil([&] { return name->hasFocus(); }, kPatienceSeconds * 1000));
    name->clear();
    Type(name, QString::fromStdString(File("roll")));
    folderSelected = rows->selectionModel()->selectedRows().size() == 1;
    name->clearFocus();
    Type(name, QStringLiteral("/t0001.jpg"));
    ReturnFromTheLoop(name);
  };
  FileTypePtr kind = FileTypePtr::ConstructUnknown();
  int16_t chosen = 0;
  std::vector<std::string> names;
  OpenWithDialog(look, names, kind, chosen);
  EXPECT_TRUE(folderSelected) << "the list did not select the folder typed";
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], File("roll/t0001.jpg"));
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

}  // namespace
