// A filter module chosen from the Photo menu of the program itself on a real X server, whose process
// starts one that leaves for a session of its own and starts another there that stays, holding the
// channel to the program open, before the module's process exits. The run ends with its message
// at once (not after the minute a silent module is given), nothing the module started outlives
// the run, and once the program has exited nothing it started is left in the process table.
#include <dirent.h>

#include <fstream>
#include <iterator>
#include <set>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// A process of the process table: its id, state and session.
struct Listed {
    pid_t pid = 0;
    char state = 0;
    pid_t session = 0;
};

class EscapingModuleX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"sea.png", "orange"}});
        if (IsSkipped())
            return;
        // The module alone in the plug-in folder: its category is the folder's first in the Photo menu.
        fs::create_directories(dir_ / "plugins");
        fs::copy_file(std::string(TESSALY_PLUGIN_DIR) + "/Escape.8bf", dir_ / "plugins" / "Escape.8bf");
        WriteSettings({{"Plug-ins Directory", (dir_ / "plugins").string()}});
        // Every process the program starts, and every one those start, inherits the mark.
        mark_ = "TESSALY_X11_RUN=" + dir_.string();
        env_.emplace_back("TESSALY_X11_RUN", dir_.string());
        env_.emplace_back("ESCAPE_NOTE", (dir_ / "stays.pid").string());
    }

    // The live processes of the process table that carry this test's mark in their environment
    // (the program and whatever it started, however far they left it).
    std::vector<Listed> Marked() const
    {
        std::vector<Listed> out;
        DIR* d = ::opendir("/proc");
        if (!d)
            return out;
        while (const dirent* e = ::readdir(d)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            if (pid <= 0 || !end || *end)
                continue;
            std::ifstream env("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
            const std::string vars((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
            const std::string nul(1, '\0');
            if ((nul + vars).find(nul + mark_ + nul) == std::string::npos)
                continue;
            Listed p = Stat(pid_t(pid));
            if (p.pid && p.state != 'Z' && p.state != 'X')
                out.push_back(p);
        }
        ::closedir(d);
        return out;
    }
    static Listed Stat(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        Listed p;
        if (!std::getline(in, line) || line.rfind(')') == std::string::npos)
            return p;
        // After the name: state, parent, process group, session.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string state;
        long parent = 0, group = 0, session = 0;
        if (fields >> state >> parent >> group >> session) {
            p.pid = pid;
            p.state = state[0];
            p.session = pid_t(session);
        }
        return p;
    }
    static std::string Describe(const std::vector<Listed>& ps)
    {
        std::string out;
        for (const Listed& p : ps)
            out += std::to_string(p.pid) + " (" + p.state + ", session " + std::to_string(p.session) + "): " +
                   Output("tr '\\0' ' ' < /proc/" + std::to_string(p.pid) + "/cmdline 2>/dev/null") + "\n";
        return out;
    }
    // Ends the processes, so that none outlives the test however it failed.
    static void End(const std::vector<Listed>& ps)
    {
        for (const Listed& p : ps)
            ::kill(p.pid, SIGKILL);
    }
    // Those of the processes that do not end within ten seconds (one that was being ended as it
    // was listed ends long before): still in the process table and neither a zombie nor dead.
    static std::vector<Listed> Staying(const std::vector<Listed>& ps)
    {
        const auto live = [](const Listed& p) {
            const Listed now = Stat(p.pid);
            return now.pid && now.state != 'Z' && now.state != 'X';
        };
        std::vector<Listed> out;
        for (const Listed& p : ps) {
            bool alive = p.pid > 0 && live(p);
            for (int i = 0; i < 200 && alive; ++i) {
                Sleep(50);
                alive = live(p);
            }
            if (alive)
                out.push_back(p);
        }
        return out;
    }

    std::string mark_;
};

}  // namespace

TEST_F(EscapingModuleX11Test, WhatTheModuleLeftRunningEndsWithTheRunAndNothingOutlivesTheProgram)
{
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "sea.png");
    ASSERT_TRUE(WaitForColour(TaskWindow(), 255, 165, 0)) << "no project of the photo";
    const std::string task = TaskWindow();
    ASSERT_TRUE(Focus(task));
    Xdotool("key ctrl+a");
    // A session whose leader lies outside this process namespace (a container's) reads as 0.
    const Listed program = Stat(pid_);
    ASSERT_GT(program.pid, 0) << "the program's process is not listed";
    const pid_t session = program.session;

    // Photo > Tessaly Tests > Escape. The module's process exits with 5 once it has left the one
    // that stays: the message comes well before the minute after which a silent module is called
    // unresponsive.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem({"alt+o", "Right", "Down Down Down Down Down Down Right", "Return"}));
    const auto chosen = std::chrono::steady_clock::now();
    const std::string box = WaitMessageBox(task, kPatienceSeconds * 10);
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - chosen);
    ASSERT_FALSE(box.empty()) << "no message";
    EXPECT_LT(waited.count(), 40) << "the module's exit was seen only when its channel timed out";
    long stays = 0;
    std::ifstream(dir_ / "stays.pid") >> stays;
    ASSERT_GT(stays, 0) << "the module started no process that stays";

    // The run is over (its message shows): the process that stays has ended, and no process of the
    // program's is in a session of its own.
    const std::vector<Listed> left = Staying({Stat(pid_t(stays))});
    EXPECT_TRUE(left.empty()) << "the process that stays is running:\n" << Describe(left);
    End(left);
    std::vector<Listed> away;
    for (const Listed& p : Marked())
        if (p.session != session)
            away.push_back(p);
    away = Staying(away);
    EXPECT_TRUE(away.empty()) << "left the program's session:\n" << Describe(away);
    End(away);
    AnswerMessage(task, (dir_ / "message.png").string());

    // File > Exit: the program ends, and every process it started with it.
    ASSERT_TRUE(Focus(task));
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
    const std::vector<Listed> after = Staying(Marked());
    EXPECT_TRUE(after.empty()) << "left after the program's exit:\n" << Describe(after);
    End(after);
}
