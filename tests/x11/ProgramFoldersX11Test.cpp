// Where the program writes when no setting names its folders: started on a real X server from a
// copy of the build that nobody may write to, it writes nothing beside itself; the photo folder is
// the user's pictures folder, the plug-in folder lies in the user's data folder, and the example
// modules beside the program are listed all the same.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// A text as the settings file stores a string value: its bytes and a zero in hexadecimal.
std::string Stored(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text + std::string(1, '\0'))
        out += std::string{digits[c >> 4], digits[c & 15]};
    return out;
}

// Every path below a folder with its size and modification time.
std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::error_code ec;
        const auto size = e.is_regular_file(ec) ? e.file_size(ec) : 0;
        out.insert(e.path().string() + " " + std::to_string(size) + " " +
                   std::to_string(fs::last_write_time(e.path(), ec).time_since_epoch().count()));
    }
    return out;
}

class ProgramFoldersX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({});
        // The desktop names no pictures folder of its own: the default is the program's.
        if (!dir_.empty())
            fs::remove(dir_ / "config" / "user-dirs.dirs");
    }
    // Photos of one colour each in a folder: (file name, colour name).
    static void MakePhotos(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& photos)
    {
        fs::create_directories(folder);
        for (const auto& [name, colour] : photos) {
            const std::string cmd = "gm convert -size 160x120 xc:" + colour + " '" + (folder / name).string() + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
    }
    // The program started from the photos folder, which holds photos of the same names as the
    // pictures folder of the user's home but other colours; the task window.
    std::string StartBesideOtherPhotos()
    {
        home_ = (dir_ / "home").string();
        MakePhotos(dir_ / "photos", {{"card.jpg", "orange"}, {"sea.png", "red"}});
        MakePhotos(dir_ / "home" / "Pictures", {{"card.jpg", "blue"}, {"sea.png", "green"}});
        return Start();
    }
    // Save As of the project in front with the name typed and Return: the project lands in the
    // pictures folder and not in the folder the program started from.
    void ExpectSavedAmongThePictures(const std::string& name)
    {
        ChooseMenuItem({"alt+f", "a"});
        TypeIntoDialog("^Save$", name);
        const fs::path saved = dir_ / "home" / "Pictures" / (name + ".tyi");
        for (int i = 0; i < kPatienceSeconds * 10 && !fs::exists(saved) && !fs::exists(dir_ / "photos" / (name + ".tyi")); ++i)
            Sleep(100);
        EXPECT_TRUE(fs::exists(saved)) << "the project is not in the pictures folder";
        EXPECT_FALSE(fs::exists(dir_ / "photos" / (name + ".tyi"))) << "the project went beside the program";
    }
    void TearDown() override
    {
        // The copy is made writable again so that it can be removed.
        if (!dir_.empty() && fs::exists(dir_ / "app"))
            std::system(("chmod -R u+w '" + (dir_ / "app").string() + "'").c_str());
        ProgramX11Test::TearDown();
    }
};

}  // namespace

TEST_F(ProgramFoldersX11Test, ARunFromAReadOnlyCopyWritesNothingBesideTheProgram)
{
    // The program and what the build puts beside it, copied, then made read-only.
    const fs::path built = fs::path(TESSALY_PROGRAM).parent_path();
    const fs::path app = dir_ / "app";
    fs::create_directories(app);
    fs::copy_file(TESSALY_PROGRAM, app / "tessaly");
    for (const char* beside : {"plugins", "TipsFolder"})
        if (fs::exists(built / beside))
            fs::copy(built / beside, app / beside, fs::copy_options::recursive);
    ASSERT_TRUE(fs::exists(app / "plugins" / "Invert.8bf")) << "the example modules are not built";
    ASSERT_EQ(std::system(("chmod -R a-w '" + app.string() + "'").c_str()), 0);
    const std::set<std::string> before = Listing(app);
    home_ = (dir_ / "home").string();
    fs::create_directories(home_);
    program_ = (app / "tessaly").string();

    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // The folders are settled at start-up and written to the machine settings.
    const fs::path settings = dir_ / "config" / "Tessaly" / "machine.reg";
    const fs::path plugins = dir_ / "data" / "Tessaly" / "Plug-ins";
    for (int i = 0; i < 200 && !(fs::exists(settings) && fs::exists(plugins)); ++i)
        Sleep(100);
    EXPECT_TRUE(fs::is_directory(plugins));
    EXPECT_TRUE(fs::is_directory(dir_ / "home" / "Pictures"));
    std::ifstream in(settings);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find(Stored(plugins.string())), std::string::npos) << stored;
    EXPECT_NE(stored.find(Stored((dir_ / "home" / "Pictures").string())), std::string::npos) << stored;

    // The Gallery opened and organised, so that its files are written too.
    OpenAndOrganiseGallery();
    Xdotool("key ctrl+k");
    for (int i = 0; i < kPatienceSeconds * 10 && !fs::exists(dir_ / "data" / "Tessaly" / "AlbumFile"); ++i)
        Sleep(100);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    EXPECT_EQ(Listing(app), before);
    EXPECT_TRUE(fs::exists(dir_ / "data" / "Tessaly"));
}

// The first Open and Save dialogs of a run start in the user's pictures folder, not in the folder
// the program was started from (the build's folder, say).
TEST_F(ProgramFoldersX11Test, TheFirstOpenAndSaveStartInThePicturesFolder)
{
    const std::string task = StartBesideOtherPhotos();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.jpg");
    ASSERT_TRUE(WaitForColour(task, 0, 0, 255))
        << "Open did not start in the pictures folder; orange pixels: "
        << PixelsOfColour((dir_ / "wait.png").string(), 255, 165, 0) << "; shown:\n" << ShownWindows();
    EXPECT_EQ(PixelsOfColour((dir_ / "wait.png").string(), 255, 165, 0), 0) << "the photo beside the program opened";
    ExpectSavedAmongThePictures("kept");
}

// So does the first Insert of a run, into a new project.
TEST_F(ProgramFoldersX11Test, TheFirstInsertStartsInThePicturesFolder)
{
    const std::string task = StartBesideOtherPhotos();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    NewProjectByKeys();
    Xdotool("key ctrl+i");
    TypeIntoDialog("^Insert$", "sea.png");
    ASSERT_TRUE(WaitForColour(task, 0, 128, 0))
        << "Insert did not start in the pictures folder; red pixels: "
        << PixelsOfColour((dir_ / "wait.png").string(), 255, 0, 0) << "; shown:\n" << ShownWindows();
    EXPECT_EQ(PixelsOfColour((dir_ / "wait.png").string(), 255, 0, 0), 0) << "the photo beside the program was inserted";
}
