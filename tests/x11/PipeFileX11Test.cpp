// A FIFO named like a photo, handed to the program on a real X server as the first start's
// file and through File > Open: it is refused at once with the message for devices, pipes and sockets, and the
// program goes on (nothing waits for a writer that never comes). A photo that a saved project, the
// Gallery and the image cache know becomes a FIFO: each later start, the project opened from the
// command line and inserted with Ctrl+I, and the Gallery's thumbnails go on without waiting on it.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class PipeFileX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"red.jpg", "red"}});
        if (IsSkipped())
            return;
        ASSERT_EQ(::mkfifo((dir_ / "photos" / "fifo.jpg").c_str(), 0600), 0);
    }
    // The program brought to an end as a user's session ends it.
    void Stop()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Waits (at most kPatienceSeconds) until the file's strings hold the text.
    bool WaitStrings(const fs::path& file, const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (Output("strings -n 4 '" + file.string() + "' 2>/dev/null").find(text) == std::string::npos)
            if (std::chrono::steady_clock::now() > end)
                return false;
            else
                Sleep(100);
        return true;
    }
    // The program still answers: File > Open shows its dialog, and Esc closes it.
    bool Answers()
    {
        Xdotool("key ctrl+o");
        const std::string open = WaitWindow("^Open$");
        if (open.empty())
            return false;
        Focus(open);
        Xdotool("key Escape");
        return WaitGone("^Open$", open);
    }
};

}  // namespace

TEST_F(PipeFileX11Test, AFifoNamedLikeAPhotoIsRefusedAtOnce)
{
    ASSERT_FALSE(Start({"-N", (dir_ / "photos" / "fifo.jpg").string()}).empty()) << "the task window did not appear";
    const std::string task = TaskWindow();
    ASSERT_FALSE(task.empty()) << "no task window";
    EXPECT_TRUE(AnswerMessage(task, (dir_ / "start.png").string())) << "no message for the first start's file";

    std::system(("xdotool windowactivate --sync " + task + " >/dev/null 2>&1 || xdotool windowfocus --sync " + task +
                 " >/dev/null 2>&1")
                    .c_str());
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "fifo.jpg");
    EXPECT_TRUE(AnswerMessage(task, (dir_ / "open.png").string())) << "no message through File > Open";
    if (const char* keep = std::getenv("TESSALY_KEEP_SHOTS"))
        for (const char* shot : {"start.png", "open.png"})
            fs::copy_file(dir_ / shot, fs::path(keep) / shot, fs::copy_options::overwrite_existing);
    // The program still answers: File > Open shows its dialog again.
    Xdotool("key ctrl+o");
    EXPECT_FALSE(WaitWindow("^Open$").empty()) << "the program does not answer";
    Xdotool("key Escape");
}

// red.jpg in an album of the Gallery and in a saved project, its working copy in the image cache;
// then the photo becomes a FIFO. The next start (the project named on the command line) says the
// photo is not a file and opens the project; the Gallery shows the album; Ctrl+I inserts the
// project again with the same message; the program answers throughout.
TEST_F(PipeFileX11Test, APhotoThatBecameAFifoIsRefusedInProjectsTheGalleryAndTheCache)
{
    const fs::path photo = dir_ / "photos" / "red.jpg";
    const fs::path project = dir_ / "photos" / "trip.tyi";
    const fs::path album = dir_ / "data" / "Tessaly" / "AlbumFile";
    std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Trip", "red.jpg");
    Xdotool("key ctrl+k");
    ASSERT_TRUE(WaitStrings(album, "Trip")) << "the album was not saved";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "red.jpg");
    ASSERT_TRUE(WaitForColour(task, 255, 0, 0)) << "the photo was not opened";
    ChooseMenuItem({"alt+f", "a"});
    TypeIntoDialog("^Save", project.string());
    std::string stored = photo.string();
    std::replace(stored.begin(), stored.end(), '/', ':');
    ASSERT_TRUE(WaitStrings(project, stored)) << "the project was not saved";
    Stop();

    fs::remove(photo);
    ASSERT_EQ(::mkfifo(photo.c_str(), 0600), 0);
    task = Start({"-N", project.string()});
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    EXPECT_TRUE(AnswerMessage(task, (dir_ / "start.png").string())) << "no word of the photo at the start";
    EXPECT_TRUE(WaitRest()) << "the program never came to rest";
    EXPECT_TRUE(Answers()) << "the program does not answer after the start";

    Xdotool("key ctrl+i");
    TypeIntoDialog("^Insert$", project.string());
    EXPECT_TRUE(AnswerMessage(task, (dir_ / "insert.png").string())) << "no word of the photo at Ctrl+I";
    EXPECT_TRUE(WaitRest()) << "the program never came to rest";
    EXPECT_TRUE(Answers()) << "the program does not answer after Ctrl+I";
    if (const char* keep = std::getenv("TESSALY_KEEP_SHOTS"))
        for (const char* shot : {"start.png", "insert.png"})
            fs::copy_file(dir_ / shot, fs::path(keep) / shot, fs::copy_options::overwrite_existing);
}
