// A project whose photo was moved, opened on a real X server: the search dialog comes up, a click
// on "Search Automatically" (xdotool) walks the volume, the progress window follows the search,
// the user agrees to use the file found, and the project shows the photo from its new place.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/images/ImageFileService.h"
#include "exchange/dialogs/PhotoSearch.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "exchange/services/FileServices.h"
#include "foundation/FicNom.h"
#include "foundation/NFSName.h"
#include "foundation/Preferences.h"
#include "foundation/Volumes.h"
#include "tools_edit/EditingFixture.h"
#include "win/WinVolumes.h"
#include "xvt/xvt_native.h"
#include "x11/XInput.h"

namespace {

class OneVolume : public WinVolumeProvider {
public:
    std::vector<WinVolumeInfo> vols;
    std::vector<WinVolumeInfo> Volumes() override { return vols; }
    bool FreeSpace(const std::string&, uint64_t* f, uint64_t* t) override
    {
        *f = *t = uint64_t(1) << 30;
        return true;
    }
    bool SetLabel(const std::string&, const std::string&) override { return false; }
    void Add(const std::string& mountPoint, const std::string& label, bool remote)
    {
        WinVolumeInfo v;
        v.mountPoint = mountPoint;
        v.label = label;
        v.remote = remote;
        v.serial = 0x1234;
        vols.push_back(v);
    }
};

int gAsked = 0;
std::string gQuestion;
// The question whether to use the file found, put through the toolkit's question box.
short AskThroughToolkit(const String& message, const String& first, const String& second)
{
    ++gAsked;
    gQuestion = message.CStr();
    return short(xvt_dm_post_ask(first.CStr(), second.CStr(), nullptr, "%s", message.CStr()));
}

class LocatePhotoX11Test : public edittest::EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        RegisterExchangeLayoutClasses();
        files_ = std::make_unique<TFileServices>(NFSName(File("cache").c_str()), 1u << 30);
        files_->RegisterHandlers();
        locator_ = std::make_unique<TPhotoLocator>(files_.get());
        // The pictures are opened by a service that has the locator, as in the program.
        services_.service = std::make_unique<TImageFileService>(nullptr, locator_.get(), nullptr, nullptr);
        TImageFileService::SetGlobal(services_.service.get());
        SetLocatePrompt(&AskThroughToolkit);
        PrefKeyRef key;
        GetPrefSection(key, "ImageSearch", kPrefUser);
        if (key)
            key->WriteByte(String("UseNetwork"), 0);
    }
    void TearDown() override
    {
        SetLocatePrompt(nullptr);
        EditingTest::TearDown();
        locator_.reset();
        files_.reset();
        WinSetVolumeProvider(nullptr);
        ResetNameDataCache();
        ResetDriveTable();
    }

    // Clicks "Search Automatically" with the X server's pointer once the search dialog is on the
    // screen where the toolkit has it, from a timer that runs in the dialog's own loop; held, the
    // timer goes with it.
    static std::unique_ptr<QTimer> ClickSearchOnceShown()
    {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(20);
        QTimer* t = timer.get();
        QObject::connect(t, &QTimer::timeout, [t] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle().startsWith("Searching Photo")) {
                    t->stop();
                    EXPECT_TRUE(WaitShown(w) && WaitPlaced(w)) << "the search dialog never came on the screen";
                    EXPECT_TRUE(XdotoolTaken("mousemove --window " + std::to_string(w->winId()) + " 90 115"));
                    EXPECT_TRUE(XdotoolTaken("click 1"));
                    return;
                }
        });
        timer->start();
        return timer;
    }

    std::unique_ptr<TFileServices> files_;
    std::unique_ptr<TPhotoLocator> locator_;
    OneVolume volumes_;
};

TEST_F(LocatePhotoX11Test, AMovedPhotoIsFoundThroughTheSearchWindow)
{
    // A project with a red photo, saved.
    AddPhoto(RealRect(20, 20, 120, 100), 220, 20, 20);
    xvt_test::PushAnswer({0, true, File("trip.voxa")});
    pwtest::ProjectWindowTest::Choose(doc_, 32005);
    ASSERT_TRUE(std::filesystem::exists(File("trip.voxa")));
    objects_.clear();
    doc_->SetModified(0);
    delete doc_;
    doc_ = nullptr;

    // The photo moves to another folder of the only local volume (the rest of the system counts
    // as a network drive, which the search leaves out).
    std::filesystem::create_directories(File("vol/elsewhere/deeper"));
    const std::string moved = File("vol/elsewhere/deeper/p0.fpx");
    std::filesystem::rename(File("p0.fpx"), moved);
    volumes_.Add("/", "", true);
    volumes_.Add(File("vol"), "PHOTOS", false);
    WinSetVolumeProvider(&volumes_);
    ResetNameDataCache();
    ResetDriveTable();

    // Another project in front: the search windows belong to its document, as to the task window's.
    TVarnekDoc* front = NewProject(2);
    ASSERT_NE(front, nullptr);
    ASSERT_TRUE(WaitShown(xvt_native_widget(front->GetProjectWindow()->GetOwnXVTWindow())));
    // The user clicks "Search Automatically" once the dialog is up; the file found is used.
    xvt_test::PushAnswer({0, true, {}});
    gAsked = 0;
    const std::unique_ptr<QTimer> click = ClickSearchOnceShown();
    auto* opened = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    ASSERT_TRUE(projectwin::OpenProject(opened, "trip.voxa", -1, File("trip.voxa")));
    doc_ = opened;
    Settle();
    app_->ProcessQueuedMessages();

    EXPECT_EQ(gAsked, 1);
    EXPECT_NE(gQuestion.find(moved), std::string::npos) << gQuestion;
    EXPECT_EQ(locator_->ProgressWindow(), nullptr);
    GraphicObjectRef root = doc_->GetModel()->GetObjectStorage();
    ASSERT_EQ(root->ChildCount(), 1);
    TImagePicture* picture = nullptr;
    static_cast<LayeredImageObject*>(GraphicObjectList::At(root->Children(), 0).Get())->GetPictureInfo(&picture, nullptr);
    ASSERT_NE(picture, nullptr);
    MBString path;
    picture->GetFileName()->GetNativePath(path);
    EXPECT_EQ(std::string(path.CStr()), moved);
    // The photo's new place is the user's to save: the project counts as changed (Save is offered).
    EXPECT_TRUE(doc_->IsModified());

    // The page shows the red photo.
    const QImage shown = WorkAreaImage(doc_);
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
        shown.save(QString::fromStdString(std::string(out) + "/located-photo.png"));
    int red = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4) {
            const QRgb p = shown.pixel(x, y);
            red += qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80;
        }
    EXPECT_GT(red, 20);
}


std::vector<std::string> gOffered;
std::string gDecoy;
// The question whether to use a file found: "Skip" (the second button) for the decoy, "Use" for the
// others; each question's file recorded.
short SkipDecoys(const String& message, const String&, const String&)
{
    const std::string text = message.CStr();
    const std::size_t open = text.find("Use \"");
    const std::string file =
        open == std::string::npos ? text : text.substr(open + 5, text.find('"', open + 5) - open - 5);
    gOffered.push_back(file);
    return file == gDecoy ? 1 : 0;
}

// A project in a folder of a local volume whose photo moved: Search Automatically looks in the
// project's own folder first, and a file the user skips lets the search go on to the next one of
// that name. A decoy of the same name and type lies where a walk of the volume meets it first (its
// top folder's own files come before its sub-folders).
TEST_F(LocatePhotoX11Test, TheSearchStartsBesideTheProjectAndGoesOnAfterASkip)
{
    struct Case {
        const char* name;
        const char* movedTo;                   // below the volume
        std::vector<const char*> offered;      // the files put to the user, in order, below the volume
    };
    const Case cases[] = {
        {"beside the project", "proj/sub/p0.fpx", {"proj/sub/p0.fpx"}},
        {"after a skip", "deeper/further/p0.fpx", {"p0.fpx", "deeper/further/p0.fpx"}},
    };
    AddPhoto(RealRect(20, 20, 120, 100), 220, 20, 20);
    std::filesystem::create_directories(File("vol/proj"));
    std::filesystem::create_directories(File("home"));
    xvt_test::PushAnswer({0, true, File("vol/proj/trip.voxa")});
    pwtest::ProjectWindowTest::Choose(doc_, 32005);
    ASSERT_TRUE(std::filesystem::exists(File("vol/proj/trip.voxa")));
    objects_.clear();
    doc_->SetModified(0);
    delete doc_;
    doc_ = nullptr;
    // The decoy: a photo of the same name and type, first on the walk of the volume.
    gDecoy = File("vol/p0.fpx");
    std::filesystem::copy_file(File("p0.fpx"), gDecoy);
    volumes_.Add("/", "", true);
    volumes_.Add(File("vol"), "PHOTOS", false);
    WinSetVolumeProvider(&volumes_);
    SetLocatePrompt(&SkipDecoys);
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    ::setenv("HOME", File("home").c_str(), 1);
    std::string current = File("p0.fpx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string moved = File((std::string("vol/") + c.movedTo).c_str());
        std::filesystem::create_directories(std::filesystem::path(moved).parent_path());
        std::filesystem::rename(current, moved);
        current = moved;
        ResetNameDataCache();
        ResetDriveTable();
        TVarnekDoc* front = NewProject(2);
        ASSERT_NE(front, nullptr);
        ASSERT_TRUE(WaitShown(xvt_native_widget(front->GetProjectWindow()->GetOwnXVTWindow())));
        gOffered.clear();
        const std::unique_ptr<QTimer> click = ClickSearchOnceShown();
        auto* opened = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
        ASSERT_TRUE(projectwin::OpenProject(opened, "trip.voxa", -1, File("vol/proj/trip.voxa")));
        Settle();
        app_->ProcessQueuedMessages();
        std::vector<std::string> expected;
        for (const char* f : c.offered)
            expected.push_back(File((std::string("vol/") + f).c_str()));
        EXPECT_EQ(gOffered, expected);
        GraphicObjectRef root = opened->GetModel()->GetObjectStorage();
        ASSERT_EQ(root->ChildCount(), 1);
        TImagePicture* picture = nullptr;
        static_cast<LayeredImageObject*>(GraphicObjectList::At(root->Children(), 0).Get())->GetPictureInfo(&picture, nullptr);
        ASSERT_NE(picture, nullptr);
        MBString path;
        picture->GetFileName()->GetNativePath(path);
        EXPECT_EQ(std::string(path.CStr()), moved);
        opened->SetModified(0);
        delete opened;
        front->SetModified(0);
        delete front;
    }
    ::setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
