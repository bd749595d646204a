// Filter modules that crash, hang, misuse their channel or fail: the photo and the program stay,
// the message is shown and no file is left.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "plugins/FilterRunFixture.h"
#include "support/WhenShown.h"

namespace {

using namespace filterruntest;

// Presses Escape once ready() holds; a run still going after the common patience is sent Escape
// again and the test fails.
std::unique_ptr<WhenReady> EscapeOnce(std::function<bool()> ready)
{
    return std::make_unique<WhenReady>(
        std::move(ready), [] { xvt_native_queue_key(VK_ESCAPE, false); },
        [] {
            if (!CurrentFilterRun())
                return false;
            xvt_native_queue_key(VK_ESCAPE, false);
            return true;
        },
        "the filter run");
}

// Modules that end their process or stop answering: each run fails alone with its message, leaves
// no result file and no step, and the next filter runs as usual.
TEST_F(FilterTest, AModuleThatCrashesExitsOrHangsFailsWithoutThePhotoOrTheProgram)
{
    // Only the hanging module waits out the short limit: a crashing one may take its time to end
    // (a sanitizer's report), and is found when its process ends, not by the limit.
    struct Case {
        const char* module;
        const char* message;
        int timeoutMs;
    };
    for (const Case& c : {Case{"Crash", "the plug-in module ended unexpectedly. [P11:", 0},
                          Case{"Quit", "the plug-in module ended unexpectedly. [P11:3]", 0},
                          Case{"Hang", "the plug-in module stopped responding and was ended. [P12:1]", 1500}}) {
        SetFilterModuleTimeout(c.timeoutMs);
        xvt_test::ClearShownDialogs();
        Run(c.module);
        ASSERT_EQ(Errors().size(), 1u) << c.module;
        EXPECT_NE(Errors()[0].find(c.message), std::string::npos) << Errors()[0];
        EXPECT_EQ(Shown(), "photo.fpx") << c.module;
        EXPECT_FALSE(fs::exists(File("photo_1.fpx"))) << c.module;
        EXPECT_EQ(doc_->GetUndoCount(), 0u) << c.module;
        EXPECT_EQ(CurrentFilterRun(), nullptr);
    }
    SetFilterModuleTimeout(0);
    xvt_test::ClearShownDialogs();
    Run("Invert");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Shown(), "photo_1.fpx");
}

// Modules that misuse the channel to the program (raw frames on their process's descriptor): an
// area past the end of memory, a frame that stops halfway, calls whose answers are never read, a
// run reported as done that never finished the filter. The run fails alone; the program goes on.
TEST_F(FilterTest, AModuleThatMisusesItsChannelFailsWithoutThePhotoOrTheProgram)
{
    struct Case {
        const char* module;
        const char* message;
        int timeoutMs;
    };
    for (const Case& c : {Case{"Far Area", "the plug-in module ended unexpectedly. [P11:9]", 0},
                          Case{"Half Frame", "the plug-in module stopped responding and was ended. [P12:1]", 1500},
                          Case{"Flood", "the plug-in module stopped responding and was ended. [P12:1]", 1500},
                          Case{"No Finish", "the plug-in module ended unexpectedly. [P11:0]", 0}}) {
        SetFilterModuleTimeout(c.timeoutMs);
        xvt_test::ClearShownDialogs();
        Run(c.module);
        ASSERT_EQ(Errors().size(), 1u) << c.module;
        EXPECT_EQ(xvt_test::ShownDialogs().size(), 1u) << c.module;
        EXPECT_NE(Errors()[0].find(c.message), std::string::npos) << Errors()[0];
        EXPECT_EQ(Shown(), "photo.fpx") << c.module;
        EXPECT_FALSE(fs::exists(File("photo_1.fpx"))) << c.module;
        EXPECT_EQ(doc_->GetUndoCount(), 0u) << c.module;
        EXPECT_EQ(CurrentFilterRun(), nullptr);
    }
    SetFilterModuleTimeout(0);
    xvt_test::ClearShownDialogs();
    Run("Invert");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Shown(), "photo_1.fpx");
}

// Escape ends a run whose module stopped halfway through a frame.
TEST_F(FilterTest, EscapeEndsAModuleThatStopsHalfwayThroughAFrame)
{
    // The module reports progress just before it sends the half frame.
    bool reported = false;
    SetPluginProgressFactory([&] {
        reported = true;
        return new TProgressMonitor;
    });
    const auto escape = EscapeOnce([&] { return reported; });
    Run("Half Frame");
    SetPluginProgressFactory(nullptr);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Shown(), "photo.fpx");
    EXPECT_FALSE(fs::exists(File("photo_1.fpx")));
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
}

// A result whose run never ended (the program died in it) is removed at the next start, as long as
// it is the file the run made.
TEST_F(FilterTest, AResultOfARunTheProgramDiedInIsRemovedAtTheNextStart)
{
    // A process that is gone.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const fs::path notes = File("data/Tessaly");
    const fs::path mine = notes / ("filter-run." + std::to_string(::getpid()));
    // While the run is under way its note stands; taken as a dead process's, with the partial
    // result kept, it is what a program that died in the run leaves.
    bool noted = false;
    SetPluginProgressFactory([&] {
        noted = fs::exists(mine) && fs::exists(File("photo_1.fpx"));
        if (noted) {
            fs::copy_file(mine, notes / ("filter-run." + std::to_string(dead)));
            fs::create_hard_link(File("photo_1.fpx"), File("partial"));
        }
        xvt_native_queue_key(VK_ESCAPE, false);
        return new TProgressMonitor;
    });
    Run("Half Frame");
    SetPluginProgressFactory(nullptr);
    ASSERT_TRUE(noted);
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_FALSE(fs::exists(File("photo_1.fpx")));
    // Another file of the noted name stays; a note of a process that still runs is left alone.
    const fs::path left = notes / ("filter-run." + std::to_string(dead));
    fs::copy_file(left, notes / "filter-run.1");
    fs::copy_file(left, File("note"));
    std::ofstream(File("photo_1.fpx")) << "the user's";
    RemoveUnfinishedFilterResults();
    EXPECT_TRUE(fs::exists(File("photo_1.fpx")));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(notes / "filter-run.1"));
    // The very file the run made goes.
    fs::rename(File("partial"), File("photo_1.fpx"));
    fs::copy_file(File("note"), left);
    RemoveUnfinishedFilterResults();
    EXPECT_FALSE(fs::exists(File("photo_1.fpx")));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(notes / "filter-run.1"));
}

// A process the module starts ends with the run, whether the module's process exits on its own or
// ends the run as a module that did its work.
TEST_F(FilterTest, AProcessTheModuleStartsEndsWithTheRun)
{
    struct Case {
        const char* module;
        const char* error;  // the run's message, if any
    };
    for (const Case& c : {Case{"Fork", "the plug-in module ended unexpectedly. [P11:4]"}, Case{"Spawn", nullptr}}) {
        SCOPED_TRACE(c.module);
        // The module writes its process's id to the file its parameters name.
        const std::string note = File((std::string(c.module) + ".pid").c_str());
        PSFilterPlugin* module = Module(c.module);
        ASSERT_NE(module, nullptr);
        module->parameters = GlobalAlloc(GMEM_MOVEABLE, note.size() + 1);
        std::memcpy(GlobalLock(module->parameters), note.c_str(), note.size() + 1);
        GlobalUnlock(module->parameters);
        Run(c.module);
        GlobalFree(module->parameters);
        module->parameters = nullptr;
        if (c.error) {
            ASSERT_EQ(Errors().size(), 1u);
            EXPECT_NE(Errors()[0].find(c.error), std::string::npos) << Errors()[0];
            EXPECT_FALSE(fs::exists(File("photo_1.fpx")));
        }
        long child = 0;
        std::ifstream(note) >> child;
        ASSERT_GT(child, 0);
        // Its end is awaited (a process's descriptor turns readable when it ends), however it went.
        const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(child), 0));
        bool ended = pidfd < 0 && errno == ESRCH;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ended = ::poll(&p, 1, 10000) == 1;
            ::close(pidfd);
        }
        if (!ended)
            ::kill(pid_t(child), SIGKILL);
        EXPECT_TRUE(ended);
    }
}

// A process that the module's process starts in a session of its own, and that keeps the channel
// open, ends with the run; the module's process exiting is seen at once, not after the time-out.
TEST_F(FilterTest, AProcessThatLeavesTheModulesSessionEndsWithTheRun)
{
    const std::string note = File("stays.pid");
    PSFilterPlugin* escape = Module("Escape");
    ASSERT_NE(escape, nullptr);
    escape->parameters = GlobalAlloc(GMEM_MOVEABLE, note.size() + 1);
    std::memcpy(GlobalLock(escape->parameters), note.c_str(), note.size() + 1);
    GlobalUnlock(escape->parameters);
    Run("Escape");
    GlobalFree(escape->parameters);
    escape->parameters = nullptr;
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("the plug-in module ended unexpectedly. [P11:5]"), std::string::npos) << Errors()[0];
    long stays = 0;
    std::ifstream(note) >> stays;
    ASSERT_GT(stays, 0);
    // Ended by the time the run has returned: no such process, or one that only waits to be
    // collected.
    std::ifstream stat("/proc/" + std::to_string(stays) + "/stat");
    std::string line;
    const bool gone = !std::getline(stat, line) || line.substr(line.rfind(')') + 2, 1) == "Z";
    if (!gone)
        ::kill(pid_t(stays), SIGKILL);
    EXPECT_TRUE(gone) << line;
}

TEST_F(FilterTest, EscapeEndsAModuleThatNeverCallsBack)
{
    // The module never calls back: the key arrives once the run waits for it.
    const auto escape = EscapeOnce([] { return CurrentFilterRun() != nullptr; });
    Run("Hang");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Shown(), "photo.fpx");
    EXPECT_FALSE(fs::exists(File("photo_1.fpx")));
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
}

TEST_F(FilterTest, APhotoWiderThanTheRecordReachesIsRefusedWithAMessage)
{
    const GraphicObjectRef wide = Photo(File("wide.fpx"), RealRect(10, 10, 190, 30), 32768, 8);
    doc_->GetModel()->GetObjectStorage()->RemoveChild(photo_);
    doc_->GetModel()->GetObjectStorage()->AddChild(wide);
    doc_->GetModel()->RebuildContentChain();
    doc_->SelectAll();
    Settle();
    Run("Invert");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "The operation could not be completed because the photo is wider or taller than 32,767 "
                           "pixels, more than plug-in modules can take. [H12:0]");
    EXPECT_EQ(Shown(), "wide.fpx");
    EXPECT_FALSE(fs::exists(File("wide_1.fpx")));
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
}

TEST_F(FilterTest, FailuresShowTheirMessageAndLeaveNoFile)
{
    Run("Fail Prepare");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "The operation could not be completed because the test module said no. [P10:-30904]");
    EXPECT_EQ(Shown(), "photo.fpx");
    EXPECT_FALSE(fs::exists(File("photo_1.fpx")));
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
}

// The disk fills up while the result is written (at its first write, or once some have found
// room): an error is shown, the photo stays as it was, no part of a result is left, and the next
// run, with room again, works. Wherever the disk fills (the result file still being made, or the
// module's pixels being written), the host's full-disk message says so.
TEST_F(FilterTest, AResultWrittenOntoAFullDiskIsReportedAndLeavesNothing)
{
    const auto before = Pixel(30, 40);
    const std::string full = "The operation could not be completed because there is not enough disk space available "
                             "in the Image Cache. [H1:0]";
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(File("")))
            if (e.is_regular_file())
                out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> files = names();
    int failures = 0;
    for (long room = 0;; room = room < 4 ? room + 1 : room * 2) {
        SCOPED_TRACE("writes with room: " + std::to_string(room));
        xvt_test::ClearShownDialogs();
        // File("") ends with "/".
        stopshim::RunWithFullFolder([&] { Run("Invert"); }, File(""), room);
        if (Shown() == "photo_1.fpx")
            break;  // every write found room
        ++failures;
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], full);
        EXPECT_EQ(Shown(), "photo.fpx");
        EXPECT_EQ(Pixel(30, 40), before);
        EXPECT_EQ(names(), files);
        EXPECT_EQ(doc_->GetUndoCount(), 0u);
        ASSERT_LT(room, 1 << 20);
    }
    EXPECT_GT(failures, 4);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Pixel(30, 40)[1], 255 - before[1]);
}

TEST_F(FilterTest, EscapeStopsAModuleThatNeverEnds)
{
    // The key arrives while the module loops on its abort test (its first progress report says so).
    bool looping = false;
    SetPluginProgressFactory([&] {
        looping = true;
        return new TProgressMonitor;
    });
    const auto escape = EscapeOnce([&] { return looping; });
    Run("Endless");
    SetPluginProgressFactory(nullptr);
    EXPECT_TRUE(Errors().empty());
    EXPECT_GE(Module("Endless")->data, 1);
    EXPECT_EQ(Shown(), "photo.fpx");
    EXPECT_FALSE(fs::exists(File("photo_1.fpx")));
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
}

TEST_F(FilterTest, AResultShownByThePhotoIsNotDeletedWhenTheHistoryGoes)
{
    Run("Invert");
    // As after a save: every step dropped, the result still on the page.
    doc_->ClearHistory();
    Settle();
    EXPECT_EQ(Shown(), "photo_1.fpx");
    EXPECT_TRUE(fs::exists(File("photo_1.fpx")));
}

TEST_F(FilterTest, AMissingModuleFileIsReported)
{
    const std::string dir = File("mods");
    fs::create_directories(dir);
    fs::copy_file(std::string(TESSALY_PLUGIN_DIR) + "/Invert.8bf", dir + "/Invert.8bf");
    PluginManager other;
    other.LoadModules(dir);
    ASSERT_EQ(other.Host().Count(), 1u);
    fs::remove(dir + "/Invert.8bf");
    TSFilterImageSingleObject image(Picture(), photo_, nullptr, true);
    EXPECT_EQ(other.RunModule(10606, &image, nullptr), 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("the plugin module couldn't be opened."), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find("[P4:"), std::string::npos) << Errors()[0];
}

}  // namespace
