// A FIFO named like a photo, given to the program itself on a real X server as the first start's
// file and through File > Open: it is refused at once with the message for special files, and the
// program goes on (nothing waits for a writer that never comes).
#include <sys/stat.h>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class SpecialFileX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({});
        if (IsSkipped())
            return;
        ASSERT_EQ(::mkfifo((dir_ / "photos" / "fifo.jpg").c_str(), 0600), 0);
    }
};

}  // namespace

TEST_F(SpecialFileX11Test, AFifoNamedLikeAPhotoIsRefusedAtOnce)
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
