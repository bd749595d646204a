// pkg-config: GraphicsMagick++
// A project whose photo has moved: the photo offered on another volume or found beside the
// project, and the questions asked.
#include <gtest/gtest.h>

#include "exchange/PhotoInsertFixture.h"

using namespace photoinserttest;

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
    xvt_test::Settle();
    doc->SetFileName(project);
    ASSERT_TRUE(doc->WriteProjectFile());
    doc->SetModified(0);
    CloseAll();
    xvt_test::Settle();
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
    xvt_test::Settle();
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
    xvt_test::Settle();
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
    xvt_test::Settle();
  }
}
