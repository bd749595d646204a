// A project and its photo moved together to another folder, opened in the program itself on a real
// X server: the photo is found next to the project without any window or question, the page
// shows it, and saving again writes its new place into the project file (read back with strings).
#include <algorithm>
#include <sstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class MovedProjectX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"red.jpg", "red"}}); }

    // Pixels near pure red in a window image.
    static int RedPixels(const std::string& png)
    {
        int red = 0;
        std::istringstream lines(Output("gm convert '" + png + "' -scale 25% -depth 8 txt:-"));
        for (std::string line; std::getline(lines, line);) {
            const auto open = line.find('(');
            int r = -1, g = -1, b = -1;
            if (open != std::string::npos && std::sscanf(line.c_str() + open, "(%d,%d,%d)", &r, &g, &b) == 3)
                red += r > 230 && g < 25 && b < 25;
        }
        return red;
    }
    void Stop()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Saves the project in front with File > Save As (the name typed) or Ctrl+S (without one) and
    // waits for the file to change; a click on the grey beside the page puts it in front first.
    void SaveAndWait(const std::string& wid, const fs::path& project, const std::string& typedName)
    {
        const auto before = fs::exists(project) ? fs::last_write_time(project) : fs::file_time_type();
        Xdotool("mousemove --window " + wid + " 700 925 click 1");
        Sleep(500);
        Xdotool(typedName.empty() ? "key ctrl+s" : "key --delay 80 alt+f a");
        if (!typedName.empty())
            TypeIntoDialog("^Save", typedName);
        for (int i = 0; i < 100 && (!fs::exists(project) || fs::last_write_time(project) == before); ++i)
            Sleep(100);
        Sleep(500);
    }
};

}  // namespace

TEST_F(MovedProjectX11Test, APhotoMovedWithItsProjectIsFoundNextToItWithoutAnyQuestion)
{
    // File > Open of the photo makes a project of it, saved beside the photo.
    std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "red.jpg");
    Sleep(3000);
    const fs::path saved = dir_ / "photos" / "trip.tyi";
    SaveAndWait(wid, saved, saved.string());
    ASSERT_TRUE(fs::exists(saved));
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
    Sleep(3000);

    // No search dialog, no question: the page shows the red photo.
    EXPECT_EQ(Output("xdotool search --onlyvisible --name '^Searching Photo' 2>/dev/null"), "");
    const std::string shot = (dir_ / "moved-project.png").string();
    Snap(wid, shot);
    if (const char* keep = std::getenv("TESSALY_X11_SHOTS"))
        fs::copy_file(shot, fs::path(keep) / "moved-project.png", fs::copy_options::overwrite_existing);
    EXPECT_GT(RedPixels(shot), 20) << shot;

    // Saved again, the project file names the photo at its new place (file references are stored
    // with colons between the folders).
    SaveAndWait(wid, moved / "trip.tyi", std::string());
    const std::string strings = Output("strings -n 4 '" + (moved / "trip.tyi").string() + "'");
    auto stored = [](fs::path p) {
        std::string text = p.string();
        std::replace(text.begin(), text.end(), '/', ':');
        return text;
    };
    EXPECT_NE(strings.find(stored(moved / "red.jpg")), std::string::npos) << strings;
    EXPECT_EQ(strings.find(stored(dir_ / "photos" / "red.jpg")), std::string::npos) << strings;
}
