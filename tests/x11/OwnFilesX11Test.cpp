// The program's own files on a real X server, the program started as a user starts it: special
// files planted in its settings and data folders, an album save that fails on a full disk (the
// fault injected with a file-size limit on the running program, or a small file system filled
// up), and the Gallery closed and opened again.
#include <sys/stat.h>
#include <sys/wait.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// The pixels of a window image near a colour.
int CountNear(const std::string& png, int r0, int g0, int b0)
{
    return CountColour(Shot(png), r0, g0, b0);
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The number of a process that has ended.
pid_t EndedProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

class OwnFilesX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"red.jpg", "red"}});
        if (dir_.empty())
            return;
        fs::create_directories(dir_ / "config" / "Tessaly");
        fs::create_directories(Data());
        env_.push_back({"XDG_CONFIG_HOME", (dir_ / "config").string()});
    }
    void TearDown() override
    {
        // The program ends before its file system is taken away.
        if (pid_ > 0 && !mounted_.empty()) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            // Its windows gone from the server, as the fixture waits for them.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
            while (!ProgramWindowList(".", false).empty() && std::chrono::steady_clock::now() < end)
                Sleep(50);
            pid_ = -1;
        }
        if (!mounted_.empty())
            std::system(("umount '" + mounted_.string() + "'").c_str());
        ProgramX11Test::TearDown();
    }
    fs::path Data() const { return dir_ / "data" / "Tessaly"; }
    fs::path mounted_;  // a file system the test mounted
    fs::path Settings() const { return dir_ / "config" / "Tessaly"; }

    // The program's visible top-level windows.
    std::vector<std::string> Visible()
    {
        std::istringstream in(ProgramWindowList("", true));
        std::vector<std::string> ids;
        for (std::string id; in >> id;)
            ids.push_back(id);
        return ids;
    }
    // Waits (at most a minute) for a window beside the task window and answers it with Return (its
    // default button) once it has the keys; false when none came.
    bool AnswerMessage(const std::string& task)
    {
        for (int i = 0; i < kPatienceSeconds * 10; ++i) {
            for (const std::string& id : Visible())
                if (id != task) {
                    EXPECT_TRUE(Focus(id)) << "the window beside the task window did not take the keys";
                    Xdotool("key Return");
                    for (int j = 0; j < kPatienceSeconds * 10 && xwindows::Listed(ProgramWindowList("", true), id);
                         ++j)
                        Sleep(100);
                    return true;
                }
            Sleep(100);
        }
        return false;
    }
    // Waits (at most a minute: the program may be slow on a busy machine) until the file holds at
    // least n bytes.
    bool WaitSize(const fs::path& p, std::uintmax_t n)
    {
        std::error_code ec;
        for (int i = 0; i < kPatienceSeconds * 10; ++i) {
            if (fs::file_size(p, ec) >= n && !ec)
                return true;
            Sleep(100);
        }
        return false;
    }
    // Clicks the Gallery's close box: the right end of the title bar of the window in front (or,
    // with offset, that far left of it).
    void ClickCloseBox(const std::string& wid, int offset = 8)
    {
        // The window as the program draws it at rest: a message just answered may still show
        // where it was until the window under it is drawn again.
        ASSERT_TRUE(WaitRest()) << "the program never came to rest";
        const std::string png = (dir_ / "title.png").string();
        Snap(wid, png);
        const QImage image = Shot(png).convertToFormat(QImage::Format_RGB32);
        int right = -1, row = -1;
        // Row by row from the top, each row from the left, as the image's pixels are listed.
        for (int y = 0; y <= 80 && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (std::abs(qRed(p) - 46) < 8 && std::abs(qGreen(p) - 135) < 8 && std::abs(qBlue(p) - 192) < 8 &&
                    x > right) {
                    right = x;
                    row = y;
                }
            }
        ASSERT_GT(right, 20) << "no title bar in " << png;
        Xdotool("mousemove --window " + wid + " " + std::to_string(right - offset) + " " + std::to_string(row) +
                " click 1");
    }
    // The program started with the album "Trip" holding red.jpg in the docked Gallery: the task
    // window, or "" after a failure.
    std::string StartWithDockedAlbum()
    {
        const std::string wid = Start();
        EXPECT_FALSE(wid.empty()) << "the task window did not appear";
        if (wid.empty())
            return wid;
        OrganiseNewAlbum("Trip", "red.jpg");
        Xdotool("key ctrl+k");
        EXPECT_TRUE(WaitRed(wid, true, "docked.png")) << "no thumbnail";
        return ::testing::Test::HasFailure() ? std::string() : wid;
    }
    // Waits (at most a minute) for the red thumbnail to be shown (or gone).
    bool WaitRed(const std::string& wid, bool shown, const char* name)
    {
        for (int i = 0; i < 120; ++i) {
            if ((RedShown(wid, name) > 20) == shown)
                return true;
            Sleep(500);
        }
        return false;
    }
    // Red pixels (the photo's thumbnail) in an image of the task window.
    int RedShown(const std::string& wid, const char* name)
    {
        const std::string png = (dir_ / name).string();
        Snap(wid, png);
        return CountNear(png, 255, 0, 0);
    }
};

}  // namespace

// FIFOs planted as the settings files, the album template and the thumbnail database: the program
// starts, the Gallery opens, each FIFO is reported and set aside, and the Gallery goes on with files
// of its own (the thumbnail made once, not again and again). The data folder and the Gallery's
// files are the user's alone; a side file of a killed save is gone. Each key waits for what the
// one before it brings: a menu, a message, the Gallery, a dialog.
TEST_F(OwnFilesX11Test, SpecialFilesInItsOwnFoldersAreSetAside)
{
    ASSERT_FALSE(dir_.empty());
    for (const fs::path& p : {Settings() / "user.reg", Settings() / "machine.reg", Data() / "TemplateFile",
                              Data() / "ThumbFile"}) {
        fs::remove(p);  // the settings the fixture wrote give way to the FIFO
        ASSERT_EQ(mkfifo(p.c_str(), 0600), 0) << p;
    }
    fs::permissions(Data(), fs::perms(0755), fs::perm_options::replace);
    const fs::path left = Data() / (".AlbumFile." + std::to_string(EndedProcess()) + ".tessaly-new");
    std::ofstream(left) << "left by a killed save";

    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // The settings were reset: said once.
    EXPECT_TRUE(AnswerMessage(wid)) << "no word of the settings";
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(ModeOf(Data()) & 0777, 0700u);

    // Gallery > Open Gallery: the template and the thumbnail database are reported.
    Xdotool("key alt+g");
    ASSERT_FALSE(WaitMenu().empty()) << "Alt+G opened no menu";
    Xdotool("key Return");
    EXPECT_TRUE(AnswerMessage(wid)) << "no word of the template";
    EXPECT_TRUE(AnswerMessage(wid)) << "no word of the thumbnail database";
    // The Gallery's lavender ground at the frame's left.
    ASSERT_TRUE(SnapUntil(wid, (dir_ / "gallery-open.png").string(), [](const std::string& png) {
        const QImage image = Shot(png);
        return image.width() > 60 && image.height() > 320 && image.pixel(60, 320) == qRgb(160, 160, 192);
    })) << "no Gallery";
    // Gallery > Organize Gallery; with the settings new, its cue card comes first.
    Xdotool("key alt+g");
    ASSERT_FALSE(WaitMenu().empty()) << "Alt+G in the Gallery opened no menu";
    Xdotool("key Return");
    EXPECT_TRUE(AnswerMessage(wid)) << "no cue card for organising";
    Xdotool("key ctrl+b");
    Xdotool("type --delay 40 Trip");
    Xdotool("key Return ctrl+t");
    TypeIntoDialog("^Add Photos$", "red.jpg");
    // The thumbnail goes into a new database; then the program comes to rest.
    EXPECT_TRUE(WaitSize(Data() / "ThumbFile", 80 * 60 * 3));
    EXPECT_TRUE(WaitRed(wid, true, "gallery.png"));
    EXPECT_TRUE(WaitRest()) << "the program never came to rest";
    Xdotool("key ctrl+k");
    EXPECT_TRUE(WaitSize(Data() / "AlbumFile", 100));

    for (const fs::path& p : {Settings() / "user.reg.damaged", Settings() / "machine.reg.damaged",
                              Data() / "TemplateFile.damaged", Data() / "ThumbFile.damaged"})
        EXPECT_TRUE(S_ISFIFO(ModeOf(p))) << p << " set aside";
    EXPECT_NE(ReadAll(Data() / "AlbumFile").find("Trip"), std::string::npos);
    for (const char* name : {"AlbumFile", "ThumbFile"}) {
        EXPECT_TRUE(S_ISREG(ModeOf(Data() / name))) << name;
        EXPECT_EQ(ModeOf(Data() / name) & 0777, 0600u) << name;
    }
}

// A thumbnail database that is a link to another file is replaced, never written through.
TEST_F(OwnFilesX11Test, TheThumbnailDatabaseIsNeverWrittenThroughALink)
{
    ASSERT_FALSE(dir_.empty());
    const fs::path other = dir_ / "someone-elses-file";
    std::ofstream(other) << "not a thumbnail database";
    fs::create_symlink(other, Data() / "ThumbFile");
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Trip", "red.jpg");
    EXPECT_TRUE(WaitSize(Data() / "ThumbFile", 80 * 60 * 3));
    EXPECT_TRUE(ReadAll(other) == "not a thumbnail database") << "the other file was written";
    EXPECT_TRUE(S_ISREG(ModeOf(Data() / "ThumbFile")));
}

// The album save at a close by the close box fails (the disk full): after "Keep Open" the Gallery
// stays open and shown; with room again the close box closes it, and Gallery > Open Gallery opens
// it again, after every close. Each click lands where the pointer already rests (after the box, and
// on the Gallery opened again under it), with no move before it.
TEST_F(OwnFilesX11Test, TheGalleryStaysAfterKeepOpenAndOpensAgainAfterEveryClose)
{
    ASSERT_FALSE(dir_.empty());
    const std::string wid = StartWithDockedAlbum();
    ASSERT_FALSE(wid.empty());
    ASSERT_TRUE(WaitSize(Data() / "AlbumFile", 100));

    LimitFiles(true);
    ClickCloseBox(wid);
    EXPECT_TRUE(AnswerMessage(wid)) << "no question after the failed save";  // Keep Open
    LimitFiles(false);
    EXPECT_TRUE(WaitRed(wid, true, "kept.png")) << "the Gallery after Keep Open";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ClickCloseBox(wid);
        EXPECT_TRUE(WaitRed(wid, false, "closed.png")) << "the Gallery did not close";
        EXPECT_NE(ReadAll(Data() / "AlbumFile").find("Trip"), std::string::npos);
        // Gallery > Open Gallery from the task window.
        ChooseMenuItem({"alt+g", "Return"});
        EXPECT_TRUE(WaitRed(wid, true, "again.png")) << "the Gallery did not open again";
    }
}

// Gallery > Close Gallery closes the Gallery (the album saved) once the menu command has
// returned, and Gallery > Open Gallery brings it back with its photo.
TEST_F(OwnFilesX11Test, CloseGalleryFromTheMenuClosesItAndItOpensAgain)
{
    ASSERT_FALSE(dir_.empty());
    const std::string wid = StartWithDockedAlbum();
    ASSERT_FALSE(wid.empty());
    ChooseMenuItem({"alt+g", "c"});
    EXPECT_TRUE(WaitRed(wid, false, "closed.png")) << "the Gallery did not close";
    EXPECT_NE(ReadAll(Data() / "AlbumFile").find("Trip"), std::string::npos);
    ChooseMenuItem({"alt+g", "Return"});
    EXPECT_TRUE(WaitRed(wid, true, "again.png")) << "the Gallery did not open again";
}

// The data folder on a small file system of its own (a tmpfs), filled up while Gallery > Add
// Photos adds a photo: the full disk is said, the program comes to rest (the photo is not read
// again and again), leaving the organising mode says the album could not be saved and the album
// file keeps what it had; with room again, the next leave saves the photo added.
TEST_F(OwnFilesX11Test, AFullDiskUnderTheGalleryIsSaidAndTheAlbumKeepsItsPhotos)
{
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(std::system(("gm convert -size 160x120 xc:green '" + (dir_ / "photos" / "green.jpg").string() + "'").c_str()),
              0);
    fs::remove_all(dir_ / "data");
    fs::create_directories(dir_ / "data");
    if (std::system(("mount -t tmpfs -o size=2m,mode=0700 tmpfs '" + (dir_ / "data").string() + "' 2>/dev/null").c_str()) !=
        0)
        GTEST_SKIP() << "needs a tmpfs of its own (mount, as root)";
    mounted_ = dir_ / "data";
    fs::create_directories(Data());

    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Trip", "red.jpg");
    Xdotool("key ctrl+k");
    ASSERT_TRUE(WaitRed(wid, true, "docked.png")) << "no thumbnail";
    ASSERT_TRUE(WaitSize(Data() / "AlbumFile", 100));
    const std::string saved = ReadAll(Data() / "AlbumFile");
    ASSERT_NE(saved.find("red.jpg"), std::string::npos);

    // The disk full to the last block.
    {
        std::ofstream filler(dir_ / "data" / "filler", std::ios::binary);
        const std::string block(4096, '\0');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    ChooseMenuItem({"alt+g", "Return"});  // Organize Gallery
    ASSERT_TRUE(WaitRest());
    Xdotool("key ctrl+t");
    TypeIntoDialog("^Add Photos$", "green.jpg");
    EXPECT_TRUE(AnswerMessage(wid)) << "no word of the full disk while adding";
    EXPECT_TRUE(WaitRest()) << "the program never came to rest on the full disk";
    Xdotool("key ctrl+k");
    EXPECT_TRUE(AnswerMessage(wid)) << "no word of the album that could not be saved";
    EXPECT_TRUE(WaitRest()) << "the program never came to rest after leaving";
    EXPECT_EQ(ReadAll(Data() / "AlbumFile"), saved) << "the album file changed on the full disk";

    // Room again: the change is saved at the next leave.
    fs::remove(dir_ / "data" / "filler");
    ChooseMenuItem({"alt+g", "Return"});
    ASSERT_TRUE(WaitRest());
    Xdotool("key ctrl+k");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    while (ReadAll(Data() / "AlbumFile").find("green.jpg") == std::string::npos && std::chrono::steady_clock::now() < end)
        Sleep(100);
    const std::string after = ReadAll(Data() / "AlbumFile");
    EXPECT_NE(after.find("green.jpg"), std::string::npos) << "the photo added was lost";
    EXPECT_NE(after.find("red.jpg"), std::string::npos);
}
