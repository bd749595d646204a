// The program started from a terminal on a real X server: files whose names begin with "-" are
// files, never switches, and a second start hands its file to the running copy while that copy
// shows a message. A photo the program opened is seen by its working copy in the image cache. Two
// starts at one instant leave one copy; a start on another display is a copy of its own.
#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include <algorithm>
#include <fstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class CommandLineX11Test : public ProgramX11Test {
protected:
    fs::path Photos() const { return dir_ / "photos"; }

    // Whether the image cache holds a working copy of the photo of that base name.
    bool HasWorkingCopy(const std::string& base) const
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_ / "data/Tessaly/Image Cache", ec))
            if (e.path().filename().string().rfind(base + "_", 0) == 0)
                return true;
        return false;
    }
    // Waits until every photo has its working copy (at most 30 s).
    bool WaitForWorkingCopies(const std::vector<std::string>& bases) const
    {
        for (int i = 0; i < 300; ++i) {
            bool all = true;
            for (const std::string& b : bases)
                all = all && HasWorkingCopy(b);
            if (all)
                return true;
            Sleep(100);
        }
        return false;
    }

    // The program's visible top-level windows titled "Tessaly" (the task window and its message boxes).
    static int TessalyWindows()
    {
        const std::string out = xwindows::Search("^Tessaly", true);
        return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    }
};

}  // namespace

TEST_F(CommandLineX11Test, FilesWhoseNamesBeginWithADashAreOpenedAndNeverRunAsSwitches)
{
    SetUpPhotos({{"-N.jpg", "red"}, {"-C.jpg", "green"}, {"-B\"list.jpg", "red"}, {"blue.jpg", "blue"}});
    ASSERT_FALSE(dir_.empty());
    // A command file in the working folder that the name of the third photo would run as the
    // command-file switch: it opens blue.jpg.
    std::ofstream(Photos() / "list.jpg") << "1001\n1\n" << (Photos() / "blue.jpg").string() << "\n";
    // Names as a file manager or a shell hands them over, and after "--" a name of the working folder.
    const std::string wid =
        Start({(Photos() / "-B\"list.jpg").string(), (Photos() / "-N.jpg").string(), "--", "-C.jpg"});
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    EXPECT_TRUE(WaitForWorkingCopies({"-B\"list", "-N", "-C"}))
        << "opened: -B\"list " << HasWorkingCopy("-B\"list") << ", -N " << HasWorkingCopy("-N") << ", -C "
        << HasWorkingCopy("-C");
    EXPECT_FALSE(HasWorkingCopy("blue")) << "the command file list.jpg was run";
}

TEST_F(CommandLineX11Test, ASecondStartWhileTheRunningCopyShowsAMessageIsHandedOver)
{
    SetUpPhotos({{"red.jpg", "red"}});
    ASSERT_FALSE(dir_.empty());
    std::ofstream(Photos() / "notes.xyz") << "not a photo\n";
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // A file the running copy cannot open: it takes it and then says so in a message.
    const auto first = StartAgain({(Photos() / "notes.xyz").string()});
    EXPECT_EQ(first.first, 0) << first.second;
    for (int i = 0; i < 200 && TessalyWindows() < 2; ++i)
        Sleep(100);
    ASSERT_GE(TessalyWindows(), 2) << "no message";
    // While the message is up, another start hands its photo over and ends without a complaint.
    const auto second = StartAgain({(Photos() / "red.jpg").string()});
    EXPECT_EQ(second.first, 0) << second.second;
    EXPECT_EQ(second.second.find("no answer"), std::string::npos) << second.second;
    // Once the message is answered, the photo is opened.
    const std::string box = FirstLine(xwindows::Without(xwindows::Search("^Tessaly", true), wid));
    ASSERT_FALSE(box.empty());
    const std::string id = box.substr(0, box.find('\n'));
    std::system(("xdotool windowactivate --sync " + id + " >/dev/null 2>&1 || xdotool windowfocus --sync " + id +
                 " >/dev/null 2>&1")
                    .c_str());
    Xdotool("key Return");
    EXPECT_TRUE(WaitForWorkingCopies({"red"}));
}

// A second start while the "Getting Started" window is up hands its photo over: the start window
// keeps the keys, and Esc closes it.
TEST_F(CommandLineX11Test, ASecondStartLeavesTheStartWindowTheKeys)
{
    SetUpPhotos({{"red.jpg", "red"}});
    ASSERT_FALSE(dir_.empty());
    const std::string task = Start({});
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    const std::string start = WaitWindow("^Getting Started$");
    ASSERT_FALSE(start.empty()) << "no start window";
    ASSERT_TRUE(Focus(start)) << "the start window did not take the keys";
    const auto second = StartAgain({(Photos() / "red.jpg").string()});
    EXPECT_EQ(second.first, 0) << second.second;
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the hand-over";
    EXPECT_EQ(xwindows::FocusedWindow(), start + "\n") << "the start window lost the keys";
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Getting Started$", start)) << "Esc left the start window open";
    EXPECT_TRUE(WaitForWorkingCopies({"red"})) << "the photo handed over was not opened";
}

// A second start while the running copy asks "Save before closing?" is taken at once, but its
// photo opens only once the question has been answered, not over it.
TEST_F(CommandLineX11Test, ASecondStartDuringTheCloseQuestionOpensOnceItIsAnswered)
{
    SetUpPhotos({{"red.jpg", "red"}, {"blue.jpg", "blue"}});
    ASSERT_FALSE(dir_.empty());
    const std::string wid = Start({"-N", (Photos() / "red.jpg").string()});
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    ASSERT_TRUE(WaitForWorkingCopies({"red"}));
    ASSERT_TRUE(WaitForColour(TaskWindow(), 255, 0, 0)) << "no project of the photo";
    // The photo moved: the project has changed, and closing it asks.
    Xdotool("key --delay 100 ctrl+a Right Right Right");
    Xdotool("key ctrl+w");
    const std::string box = WaitMessageBox(TaskWindow(), kPatienceSeconds * 10);
    ASSERT_FALSE(box.empty()) << "no question";
    const auto second = StartAgain({(Photos() / "blue.jpg").string()});
    EXPECT_EQ(second.first, 0) << second.second;
    EXPECT_TRUE(second.second.empty()) << second.second;
    // The running copy has taken the request and come to rest: the question is still up, nothing
    // was opened over it.
    ASSERT_TRUE(WaitRest());
    EXPECT_FALSE(HasWorkingCopy("blue")) << "the photo was opened while the question was up";
    EXPECT_FALSE(WaitMessageBox(TaskWindow(), 1).empty()) << "the question went away";
    std::system(("xdotool windowactivate --sync " + box + " >/dev/null 2>&1 || xdotool windowfocus --sync " + box +
                 " >/dev/null 2>&1")
                    .c_str());
    Xdotool("key Escape");
    ASSERT_TRUE(WaitGone("^Tessaly$", box)) << "the question stayed";
    EXPECT_TRUE(WaitForWorkingCopies({"blue"})) << "the photo was not opened after the answer";
}

// A second start while the running copy is still starting (it tells that its settings were reset
// and waits for OK) is taken, and its photo opens once the running copy is ready.
TEST_F(CommandLineX11Test, ASecondStartDuringTheStartOpensOnceTheRunningCopyIsReady)
{
    SetUpPhotos({{"red.jpg", "red"}});
    ASSERT_FALSE(dir_.empty());
    // Damaged machine settings: the start says so near its end.
    std::ofstream(dir_ / "config" / "Tessaly" / "machine.reg") << "not settings\n";
    pid_ = fork();
    if (pid_ == 0) {
        EnterProgramEnvironment();
        Exec({"-N"});
    }
    // The message of the start: a window of the program narrower than the task window.
    std::string box;
    for (int i = 0; i < kPatienceSeconds * 10 && box.empty(); ++i) {
        box = Output(ProgramWindows("--onlyvisible --name '^Tessaly$'") +
                     " | while read w; do xdotool getwindowgeometry $w 2>/dev/null | "
                     "sed -n 's/.*Geometry: \\([0-9]*\\)x.*/\\1 '$w'/p'; done | awk '$1 < 600 { print $2; exit }'");
        while (!box.empty() && box.back() == '\n')
            box.pop_back();
        if (box.empty())
            Sleep(100);
    }
    ASSERT_FALSE(box.empty()) << "no message at the start";
    const auto second = StartAgain({(Photos() / "red.jpg").string()});
    EXPECT_EQ(second.first, 0) << second.second;
    EXPECT_TRUE(second.second.empty()) << second.second;
    ASSERT_TRUE(WaitRest());
    EXPECT_FALSE(HasWorkingCopy("red")) << "the photo was opened during the start";
    std::system(("xdotool windowactivate --sync " + box + " >/dev/null 2>&1 || xdotool windowfocus --sync " + box +
                 " >/dev/null 2>&1")
                    .c_str());
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Tessaly$", box)) << "the message stayed";
    EXPECT_TRUE(WaitForWorkingCopies({"red"})) << "the photo was not opened once the program was ready";
}

// A command file named after -B runs whether the shell left its quotes or took them away; one that
// cannot be read says so.
TEST_F(CommandLineX11Test, ACommandFileRunsWithOrWithoutQuotesAndAMissingOneIsReported)
{
    SetUpPhotos({{"blue.jpg", "blue"}});
    ASSERT_FALSE(dir_.empty());
    const std::string commands = (dir_ / "cmd.txt").string();
    std::ofstream(commands) << "1001\n1\n" << (Photos() / "blue.jpg").string() << "\n";
    for (const std::string& argument : {"-B" + commands, "-B\"" + commands + "\""}) {
        SCOPED_TRACE(argument);
        const std::string wid = Start({"-N", argument});
        ASSERT_FALSE(wid.empty()) << "the task window did not appear";
        EXPECT_TRUE(WaitForWorkingCopies({"blue"})) << "the command file did not run";
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        fs::remove_all(dir_ / "data/Tessaly/Image Cache");
    }
    const std::string wid = Start({"-N", "-B" + (dir_ / "missing.txt").string()});
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    EXPECT_FALSE(WaitMessageBox(wid, kPatienceSeconds * 10).empty()) << "no message about the missing command file";
}

// Two starts at the same instant (each held at a gate that opens for both at once): one copy runs,
// the other hands its photo over to it and ends; the copy that runs opens both photos.
TEST_F(CommandLineX11Test, TwoStartsAtTheSameInstantLeaveOneCopyThatOpensBothPhotos)
{
    SetUpPhotos({{"red.jpg", "red"}, {"blue.jpg", "blue"}});
    ASSERT_FALSE(dir_.empty());
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t starts[2] = {-1, -1};
    const char* photos[2] = {"red.jpg", "blue.jpg"};
    for (int i = 0; i < 2; ++i) {
        starts[i] = fork();
        if (starts[i] == 0) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::close(gate[0]);
            EnterProgramEnvironment();
            Exec({"-N", (Photos() / photos[i]).string()});
        }
    }
    ::close(gate[0]);
    ::close(gate[1]);  // both go
    // The start that hands over ends; the other stays.
    int ended = -1, status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    while (ended < 0 && std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 2 && ended < 0; ++i)
            if (::waitpid(starts[i], &status, WNOHANG) == starts[i])
                ended = i;
        if (ended < 0)
            Sleep(50);
    }
    pid_ = ended < 0 ? starts[0] : starts[1 - ended];
    if (ended < 0) {
        ::kill(starts[1], SIGTERM);
        ::waitpid(starts[1], nullptr, 0);
    }
    ASSERT_GE(ended, 0) << "both starts stay running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the start that handed over failed";
    EXPECT_EQ(::waitpid(pid_, nullptr, WNOHANG), 0) << "the copy that won ended";
    EXPECT_TRUE(WaitForWorkingCopies({"red", "blue"})) << "the copy that runs did not open both photos";
}

// A copy runs on the test's display; a start on another display of the same user is a copy of its
// own there: it does not hand its photo to the copy on the first display, its window shows on its
// own display, and it says that it keeps its Gallery and caches apart (a message beside its task
// window), since the first copy writes them.
TEST_F(CommandLineX11Test, AStartOnAnotherDisplayIsACopyOfItsOwn)
{
    SetUpPhotos({{"red.jpg", "red"}});
    ASSERT_FALSE(dir_.empty());
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs Xvfb for a second display";
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // A second X server, which writes its display number once it takes connections. It is not
    // reset when its last client leaves: the test's looks at it come and go, and a start that
    // connects while the server resets is refused and ends.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t server = fork();
    if (server == 0) {
        ::close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(ready[1]);
    std::string number;
    for (char c; ::read(ready[0], &c, 1) == 1 && c != '\n';)
        number += c;
    ::close(ready[0]);
    const auto endServer = [server] {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    };
    if (number.empty()) {
        endServer();
        GTEST_SKIP() << "the second X server did not start";
    }
    const std::string display = ":" + number;
    // The start's output, for a failure's message.
    const fs::path log = dir_ / "other-display.out";
    const pid_t other = fork();
    if (other == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        EnterProgramEnvironment();
        ::setenv("DISPLAY", display.c_str(), 1);
        Exec({"-N", (Photos() / "red.jpg").string()});
    }
    // Its task window on its own display, while it runs.
    std::string shown;
    bool ended = false;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    const auto windows = [&] { return std::count(shown.begin(), shown.end(), '\n'); };
    while (windows() < 2 && !ended && std::chrono::steady_clock::now() < end) {
        ended = ::waitpid(other, &status, WNOHANG) == other;
        shown = Output("DISPLAY=" + display + " xdotool search --onlyvisible --pid " + std::to_string(other) +
                       " --name '^Tessaly$' 2>/dev/null");
        if (windows() < 2 && !ended)
            Sleep(100);
    }
    if (!ended) {
        ::kill(other, SIGTERM);
        ::waitpid(other, nullptr, 0);
    }
    endServer();
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(ended) << "the start on " << display << " ended ("
                        << (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status)))
                        << "); its output:\n" << output;
    EXPECT_EQ(windows(), 2) << "no task window and message on " << display << ":\n" << shown << "its output:\n" << output;
}
