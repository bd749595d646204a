// A project and its photo moved together to another folder, opened in the program itself on a real
// X server: the photo is found next to the project without any window or question, the page
// shows it, and saving again writes its new place into the project file (read back with strings).
// A project whose photo is gone: the search's progress window is drawn while the search walks.
// A saved project inserted into a new project with File > Insert: its photo is placed on the page.
#include <QImage>

#include <algorithm>
#include <sstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class MovedProjectX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"red.jpg", "red"}}); }

    // The program started, red.jpg opened with File > Open (a project of the photo) and saved as
    // saved; the strings of the saved file in *strings. The task window, or "" after a failure.
    std::string StartAndSaveTrip(const fs::path& saved, std::string* strings)
    {
        const std::string wid = Start();
        EXPECT_FALSE(wid.empty()) << "the task window did not appear";
        if (wid.empty())
            return wid;
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", "red.jpg");
        const std::string opened = (dir_ / "opened.png").string();
        const bool shown = WaitForRedPage(wid, opened);
        EXPECT_TRUE(shown) << "the opened photo is not shown: " << opened;
        if (!shown)
            return std::string();
        *strings = SaveAndWait(wid, saved, saved.string(), Stored(dir_ / "photos" / "red.jpg"));
        return wid;
    }

    // Pixels near pure red in a window image.
    static int RedPixels(const std::string& png)
    {
        const QImage quarter = Quartered(Shot(png));
        int red = 0;
        for (int y = 0; y < quarter.height(); ++y)
            for (int x = 0; x < quarter.width(); ++x) {
                const QRgb p = quarter.pixel(x, y);
                red += qRed(p) > 230 && qGreen(p) < 25 && qBlue(p) < 25;
            }
        return red;
    }
    void Stop()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Waits until the window shows the red photo (at most a minute: the program may be slow on a
    // busy machine); whether it did.
    bool WaitForRedPage(const std::string& wid, const std::string& png)
    {
        return SnapUntil(wid, png, [](const std::string& shot) { return RedPixels(shot) > 20; });
    }
    // Saves the project in front with File > Save As (the name typed) or Ctrl+S (without one) and
    // waits (at most a minute) until the file names the photo as it is now stored; a click on the
    // grey beside the page puts the project in front first. The file's text.
    std::string SaveAndWait(const std::string& wid, const fs::path& project, const std::string& typedName,
                            const std::string& names)
    {
        const auto before = fs::exists(project) ? fs::last_write_time(project) : fs::file_time_type::min();
        Xdotool("mousemove --window " + wid + " 700 925 click 1");
        if (typedName.empty())
            Xdotool("key ctrl+s");
        else
            ChooseMenuItem({"alt+f", "a"});
        if (!typedName.empty())
            TypeIntoDialog("^Save", typedName);
        std::string strings;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (std::chrono::steady_clock::now() < end) {
            if (fs::exists(project) && fs::last_write_time(project) != before) {
                strings = Output("strings -n 4 '" + project.string() + "'");
                if (strings.find(names) != std::string::npos)
                    break;
            }
            Sleep(100);
        }
        return strings;
    }
    // A file reference as project files store it: with colons between the folders.
    static std::string Stored(const fs::path& p)
    {
        std::string text = p.string();
        std::replace(text.begin(), text.end(), '/', ':');
        return text;
    }
};

}  // namespace

TEST_F(MovedProjectX11Test, APhotoMovedWithItsProjectIsFoundNextToItWithoutAnyQuestion)
{
    // File > Open of the photo makes a project of it, saved beside the photo.
    const fs::path saved = dir_ / "photos" / "trip.tyi";
    std::string first;
    std::string wid = StartAndSaveTrip(saved, &first);
    ASSERT_FALSE(wid.empty());
    ASSERT_NE(first.find(Stored(dir_ / "photos" / "red.jpg")), std::string::npos) << first;
    Stop();

    // The folder with the project and its photo moves elsewhere; the program starts again and
    // opens the project from there.
    const fs::path moved = dir_ / "elsewhere" / "trip";
    fs::create_directories(moved.parent_path());
    fs::rename(dir_ / "photos", moved);
    fs::create_directories(dir_ / "photos");
    wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear again";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", (moved / "trip.tyi").string());

    // The page shows the red photo, and no search dialog or question came before it.
    const std::string shot = (dir_ / "moved-project.png").string();
    const bool shown = WaitForRedPage(wid, shot);
    if (const char* keep = std::getenv("TESSALY_X11_SHOTS"))
        fs::copy_file(shot, fs::path(keep) / "moved-project.png", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(shown) << shot;
    EXPECT_EQ(xwindows::Search("^Searching Photo", true), "");

    // Saved again, the project file names the photo at its new place.
    const std::string strings = SaveAndWait(wid, moved / "trip.tyi", std::string(), Stored(moved / "red.jpg"));
    EXPECT_NE(strings.find(Stored(moved / "red.jpg")), std::string::npos) << strings;
    EXPECT_EQ(strings.find(Stored(dir_ / "photos" / "red.jpg")), std::string::npos) << strings;
}

// A project whose photo is gone, opened in the program: Search Automatically walks the folders and
// volumes, and its progress window "Searching Photo ..." is drawn while the walk runs (its grey
// ground and texts, not a black square); Esc stops the walk.
TEST_F(MovedProjectX11Test, TheSearchsProgressWindowIsDrawnWhileTheWalkRuns)
{
    const fs::path saved = dir_ / "photos" / "trip.tyi";
    std::string first;
    std::string wid = StartAndSaveTrip(saved, &first);
    ASSERT_FALSE(wid.empty());
    ASSERT_NE(first.find(Stored(dir_ / "photos" / "red.jpg")), std::string::npos) << first;
    Stop();

    // The photo is deleted: no folder has it, and the search walks the whole of every volume.
    fs::remove(dir_ / "photos" / "red.jpg");
    wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear again";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", saved.string());
    const std::string dialog = WaitWindow("^Searching Photo");
    ASSERT_FALSE(dialog.empty()) << "no search dialog";
    ASSERT_TRUE(Focus(dialog));
    Xdotool("mousemove --window " + dialog + " 90 115 click 1");  // Search Automatically
    ASSERT_TRUE(WaitGone("^Searching Photo", dialog)) << "the search did not start";
    const std::string progress = WaitWindow("^Searching Photo");
    ASSERT_FALSE(progress.empty()) << "no progress window";
    // Light grey over most of the window: its ground is drawn.
    const std::string png = (dir_ / "progress.png").string();
    const bool drawn = SnapUntil(progress, png, [](const std::string& file) {
        const QImage shot = Shot(file);
        int grey = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                grey += shot.pixel(x, y) == qRgb(192, 192, 192);
        return shot.width() > 100 && grey > shot.width() * shot.height() / 2;
    });
    // Still walking: the window is there until Esc.
    EXPECT_TRUE(xwindows::Listed(xwindows::Search("^Searching Photo", true), progress))
        << "the walk ended before the window was looked at";
    // Without a window manager a new window is not given the keys: the user's click gives them.
    ASSERT_TRUE(Focus(progress)) << "the progress window did not take the keys";
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Searching Photo", progress)) << "Esc did not stop the walk";
    EXPECT_TRUE(drawn) << "the progress window was not drawn while the walk ran: " << png;
}

// A project saved with its photo, then, in the program started again, inserted into a new project
// (File > New, then File > Insert with Ctrl+I): the photo is placed on the new page; Ctrl+Z takes it
// off again.
TEST_F(MovedProjectX11Test, ASavedProjectInsertedIntoANewProjectPlacesItsPhoto)
{
    const fs::path saved = dir_ / "photos" / "trip.tyi";
    std::string strings;
    std::string wid = StartAndSaveTrip(saved, &strings);
    ASSERT_FALSE(wid.empty());
    ASSERT_NE(strings.find(Stored(dir_ / "photos" / "red.jpg")), std::string::npos) << strings;
    Stop();

    wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear again";
    ASSERT_NO_FATAL_FAILURE(NewProjectByKeys());
    const std::string empty = (dir_ / "new-project.png").string();
    Snap(wid, empty);
    ASSERT_EQ(RedPixels(empty), 0) << empty;

    Xdotool("key ctrl+i");
    TypeIntoDialog("^Insert$", saved.string());
    const std::string inserted = (dir_ / "inserted-project.png").string();
    const bool shown = WaitForRedPage(wid, inserted);
    if (const char* keep = std::getenv("TESSALY_X11_SHOTS"))
        fs::copy_file(inserted, fs::path(keep) / "inserted-project.png", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(shown) << "the inserted project's photo is not shown: " << inserted << "\nshown:\n" << ShownWindows();

    Xdotool("key ctrl+z");
    const std::string undone = (dir_ / "insert-undone.png").string();
    EXPECT_TRUE(SnapUntil(wid, undone, [](const std::string& shot) { return RedPixels(shot) == 0; }))
        << "Ctrl+Z left the inserted photo: " << undone;
}
