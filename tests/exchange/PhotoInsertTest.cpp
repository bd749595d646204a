// pkg-config: GraphicsMagick++
// Photos into projects through the project window: File > Insert (several files, one undoable
// step), a photo opened as a new project of its size and seen on the page, and the files refused
// before anything is read or started.
#include <gtest/gtest.h>

#include "exchange/PhotoInsertFixture.h"

namespace {

using namespace photoinserttest;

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
  xvt_test::Settle();
  ASSERT_EQ(Photos(doc), 1);
  // Its frame on the page (its top left and bottom right handles): the picture's own frame placed
  // there, so that the picture fills it.
  GraphicObjectRef photo = GraphicObjectList::At(doc->GetModel()->GetObjectStorage()->Children(), 0);
  const RealPoint topLeft = photo->GetHandlePoint(1, true), bottomRight = photo->GetHandlePoint(5, true);
  const RealRect f(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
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
  xvt_test::Settle();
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
    xvt_test::Settle();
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
  xvt_test::Settle();
  ASSERT_EQ(services->EntryCount(), 1u);
  doc->SetFileName(File("album.tyi"));
  ASSERT_TRUE(doc->WriteProjectFile());
  doc->SetModified(0);
  CloseAll();
  xvt_test::Settle();
  auto* again = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(projectwin::OpenProject(again, "album", int32_t(TVarnekDoc::kProjectType), File("album.tyi")));
  xvt_test::Settle();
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
  xvt_test::Settle();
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
  xvt_test::Settle();
  EXPECT_EQ(sink.codes.size(), 1u);
}

}  // namespace
