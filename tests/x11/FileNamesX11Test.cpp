// File names at the edges of what Linux allows, given to the program itself on a real X server: a
// photo whose name is 255 bytes long, in a folder so deep that its path is nearly 4,095 bytes, opens
// from the command line without a message, and its project saves beside it and goes into the
// Gallery; a photo whose name is not valid UTF-8 is not left out of the Open dialog without a word.
#include <QImage>


#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class FileNamesX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"ok.jpg", "green"}}); }

    // Dark pixels (text) in a window image.
    static int DarkPixels(const QImage& image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 100;
        return n;
    }

    // File > Open's dialog on the photos' folder, once it is at rest; its id.
    std::string OpenDialog()
    {
        Xdotool("key ctrl+o");
        const std::string dialog = WaitFirst([] { return xwindows::Search("^Open$", true); });
        EXPECT_FALSE(dialog.empty()) << "no Open dialog";
        EXPECT_TRUE(WaitRest()) << "the program never came to rest after opening the dialog";
        return dialog;
    }
};

}  // namespace

// A photo of a 255-byte name in a folder 15 levels of 250-byte names deep (a path of about 4,060
// bytes) opens from the command line, with no message; File > Save As writes its project under a
// 255-byte name beside it, and the project goes into the Gallery: shown there, and kept in the
// album written at exit.
TEST_F(FileNamesX11Test, ThePhotoOfTheLongestNameAndPathOpensAndItsProjectSaves)
{
    fs::path folder = dir_ / "photos";
    std::string relative;
    for (int i = 0; i < 15; ++i) {
        const std::string level(250, char('a' + i));
        folder /= level;
        relative += level + "/";
    }
    fs::create_directories(folder);
    const std::string photoName = std::string(251, 'p') + ".jpg", projectName = std::string(251, 'q') + ".tyi";
    const fs::path photo = folder / photoName;
    ASSERT_LE((folder / projectName).string().size(), 4095u);
    ASSERT_GE((folder / projectName).string().size(), 3900u);
    fs::copy_file(dir_ / "photos" / "ok.jpg", photo);

    const std::string wid = Start({"-N", photo.string()});
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    EXPECT_TRUE(WaitForColour(wid, 0, 128, 0, 2000)) << "the photo does not open";
    ASSERT_TRUE(WaitMessageBox(wid, 1).empty()) << "a message instead of the photo";

    // File > Save As, the project's name typed after the folders (the dialog starts in the photos'
    // folder, the program's working folder).
    Xdotool("mousemove --window " + wid + " 700 925 click 1");
    ChooseMenuItem({"alt+f", "a"});
    const std::string dialog = WaitWindow("^Save");
    ASSERT_FALSE(dialog.empty()) << "no Save dialog";
    ASSERT_TRUE(Focus(dialog)) << "the Save dialog did not take the keys";
    Xdotool("type --delay 2 '" + (dir_ / "photos").string() + "/" + relative + projectName + "'");
    Xdotool("key Return");
    const fs::path project = folder / projectName;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    while (!fs::exists(project) && std::chrono::steady_clock::now() < end)
        Sleep(100);
    ASSERT_TRUE(fs::exists(project)) << "the project was not saved; shown:\n" << ShownWindows();
    EXPECT_TRUE(WaitMessageBox(wid, 1).empty()) << "a message after Save As";

    // What Save As wrote goes into the Gallery, which comes up docked beside the project: its
    // Projects tab shows the project's thumbnail (the green photo) in "My Projects".
    ASSERT_TRUE(WaitRest());
    Xdotool("mousemove --window " + wid + " 40 79 click 1");
    const auto galleryGreen = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < std::min(image.width(), 180); ++x)
                n += image.pixel(x, y) == qRgb(0, 128, 0);
        return n;
    };
    EXPECT_GE(galleryGreen(ShotUntil(wid, "gallery.png", [&](const QImage& i) { return galleryGreen(i) >= 2000; })), 2000)
        << "the Gallery's Projects tab does not show the project";

    // File > Exit writes the album, which names the project by its whole path.
    ASSERT_TRUE(Focus(wid));
    Xdotool("key alt+f x");
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < kPatienceSeconds * 10 && ended == 0; ++i) {
        ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == 0)
            Sleep(100);
    }
    ASSERT_EQ(ended, pid_) << "the program did not exit";
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::ifstream in(dir_ / "data" / "Tessaly" / "AlbumFile", std::ios::binary);
    const std::string album((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string stored = relative + projectName;
    std::replace(stored.begin(), stored.end(), '/', ':');
    EXPECT_NE(album.find(":photos:" + stored), std::string::npos) << "the album does not name the project";
}

// The dialog on a folder holding a file whose name is not valid UTF-8 shows a line more than on the
// same folder without it: the file the list cannot show is said.
TEST_F(FileNamesX11Test, AFileWhoseNameIsNotTextIsSaidInTheOpenDialog)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    std::string dialog = OpenDialog();
    ASSERT_FALSE(dialog.empty());
    const QImage clean = ShotUntil(dialog, "clean.png", [](const QImage& i) { return !i.isNull(); });
    Xdotool("key Escape");
    ASSERT_TRUE(WaitGone("^Open$", dialog)) << "Esc did not close the dialog";

    fs::copy_file(dir_ / "photos" / "ok.jpg", dir_ / "photos" / "caf\xE9.jpg");
    dialog = OpenDialog();
    ASSERT_FALSE(dialog.empty());
    const int before = DarkPixels(clean);
    const QImage odd = ShotUntil(dialog, "odd.png", [&](const QImage& i) { return DarkPixels(i) > before + 300; });
    EXPECT_GT(DarkPixels(odd), before + 300) << "the dialog does not say that a file is not listed";
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Open$", dialog)) << "Esc did not close the dialog";
}
