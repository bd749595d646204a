// Filter modules run from the Photo menu of a project window over its photo: the host, the plug-in
// images, the filter action with its undo, the registry of results and the error messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "../projectwin/PhotoToolFixture.h"
#include "foundation/Preferences.h"
#include "foundation/PrivateTemp.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "graphics/objects/BezierPath.h"
#include "foundation/String.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "plugins/FilterAction.h"
#include "plugins/PluginManager.h"
#include "plugins/host/FilterHost.h"
#include "plugins/host/FilterIsolation.h"
#include "plugins/host/FilterProcesses.h"
#include "plugins/host/FilterRun.h"
#define STOPSHIM_CONTROLS_ONLY
#include "support/StopShim.h"
#undef STOPSHIM_CONTROLS_ONLY
#include "power/CMenus.h"
#include "ui/PathPreferences.h"
#include "win/WinMemory.h"
#include "xvt/xvt_native.h"

namespace {

namespace fs = std::filesystem;

// The run services alone, without an image.
class TSImageFreeHostIF : public TSPluginHostIF {
public:
    using TSPluginHostIF::TSPluginHostIF;
    PSImage::Info* GetImage() override { return nullptr; }
    int16_t GetFilterCase() const override { return 1; }
    TqRect16 GetFilterRect() const override { return TqRect16{0, 0, 0, 0}; }
    int HasMask() const override { return 0; }
    void GetInputTileSize(int16_t* w, int16_t* h) const override { *w = *h = 0; }
    void GetOutputTileSize(int16_t* w, int16_t* h) const override { *w = *h = 0; }
    int32_t CopySourceToDestination() override { return 0; }
    int32_t ReadImageData(const FilterRequest&, const FilterBuffer&) override { return 1; }
    int32_t ReadMaskData(const FilterRequest&, const FilterBuffer&) override { return 1; }
    int32_t ReadOutputData(const FilterRequest&, const FilterBuffer&) override { return 1; }
    int32_t WriteOutputData(const FilterRequest&, const FilterBuffer&, bool) override { return 1; }
    void EndFilter(bool, bool, bool) override {}
};

class FilterTest : public pwtest::PhotoToolTest {
protected:
    void SetUp() override
    {
        SetFilterProcessProgram(TESSALY_FILTER_PROCESS);
        manager_ = StartPluginManager();
        manager_->LoadModules(TESSALY_PLUGIN_DIR);
        PhotoToolTest::SetUp();
        // The program's data folder (notes of the runs under way) in the test's own folder.
        if (const char* d = std::getenv("XDG_DATA_HOME"))
            savedDataHome_ = d;
        ::setenv("XDG_DATA_HOME", File("data").c_str(), 1);
        // Results go beside the photo, in the test's own folder.
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        ASSERT_TRUE(paths);
        paths->WriteString(String("My Photo Directory"), String(File("").c_str()));
        xvt_test::ClearShownDialogs();
    }
    void TearDown() override
    {
        if (savedDataHome_)
            ::setenv("XDG_DATA_HOME", savedDataHome_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        PhotoToolTest::TearDown();
        StopPluginManager(manager_.get());
        manager_.reset();
        xvt_native_clear_input();
    }

    long IdOf(const std::string& name) const
    {
        for (std::size_t i = 0; i < manager_->Host().Count(); ++i)
            if (manager_->Host().At(i)->Name() == name)
                return long(manager_->Host().At(i)->CommandId());
        ADD_FAILURE() << name;
        return 0;
    }
    PSFilterPlugin* Module(const std::string& name) const
    {
        for (std::size_t i = 0; i < manager_->Host().Count(); ++i)
            if (manager_->Host().At(i)->Name() == name)
                return static_cast<PSFilterPlugin*>(manager_->Host().At(i));
        return nullptr;
    }
    void Run(const std::string& name)
    {
        Choose(doc_, MENU_TAG(IdOf(name)));
        Settle();
    }
    std::string Shown() const
    {
        TImagePicture* p = Picture();
        if (!p)
            return std::string();
        MBString s;
        p->GetFileName()->GetNativePath(s);
        return fs::path(s.CStr()).filename().string();
    }
    // The shown photo's pixel (alpha, red, green, blue).
    std::array<uint8_t, 4> Pixel(int x, int y) const
    {
        std::array<uint8_t, 4> px{};
        Picture()->Image()->ReadRectangle(x, y, x, y, px.data(), 0);
        return px;
    }
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> out;
        for (const auto& s : xvt_test::ShownDialogs())
            if (s.kind == "error")
                out.push_back(s.text);
        return out;
    }
    static int Red(int x) { return x * 255 / 159; }
    static int Green(int y) { return y * 255 / 119; }

    std::unique_ptr<PluginManager> manager_;
    std::optional<std::string> savedDataHome_;
};

TEST_F(FilterTest, PhotoMenuListsTheFiltersByCategory)
{
    std::string title;
    bool enabled = false, checked = false;
    ASSERT_TRUE(xvt_test::MenuItemState(Native(doc_), MENU_TAG(IdOf("Invert")), &title, &enabled, &checked));
    EXPECT_EQ(pwtest::MenuText(title), "Invert");
    EXPECT_TRUE(enabled);
    const PluginFilterEntry* blur = nullptr;
    const PluginFilterEntry* invert = nullptr;
    for (const PluginFilterEntry& e : manager_->Entries()) {
        const std::string t = e.item->GetTitle().data();
        if (t == "Box Blur")
            blur = &e;
        if (t == "Invert")
            invert = &e;
    }
    ASSERT_TRUE(blur && invert);
    EXPECT_EQ(std::string(blur->submenu->GetTitle().data()), "Blur");
    EXPECT_EQ(std::string(invert->submenu->GetTitle().data()), "Color Effects");
    ASSERT_TRUE(xvt_test::MenuItemState(Native(doc_), invert->submenu->GetId(), &title, &enabled, &checked));
    EXPECT_EQ(pwtest::MenuText(title), "Color Effects");
    // Ids: filters from 10606 in steps of 2, categories from 10808.
    for (const PluginFilterEntry& e : manager_->Entries()) {
        EXPECT_EQ((e.item->GetId() - 10606) % 2, 0);
        EXPECT_GE(e.submenu->GetId(), 10808);
    }
    // The old description is listed under its module name.
    ASSERT_NE(Module("Green Invert"), nullptr);
    EXPECT_EQ(Module("Green Invert")->category, "Old Style");
    // Nothing to reset yet.
    EXPECT_FALSE(Enabled(doc_, kResetFilteringId));
}

TEST_F(FilterTest, InvertIsOneUndoableStepShowingANewFile)
{
    const auto before = Pixel(30, 40);
    Run("Invert");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Shown(), "photo_1.fpx");
    const auto after = Pixel(30, 40);
    EXPECT_EQ(after[1], 255 - before[1]);
    EXPECT_EQ(after[2], 255 - before[2]);
    EXPECT_EQ(after[3], 255 - 90);
    EXPECT_EQ(before[1], Red(30));
    EXPECT_TRUE(Enabled(doc_, kResetFilteringId));
    doc_->Undo();
    Settle();
    EXPECT_EQ(Shown(), "photo.fpx");
    EXPECT_EQ(Pixel(30, 40), before);
    doc_->Redo();
    Settle();
    EXPECT_EQ(Shown(), "photo_1.fpx");
    EXPECT_EQ(Pixel(30, 40), after);
    // Filtering the result: the next free name of the unfiltered file, its input kept registered.
    Run("Green Invert");
    EXPECT_EQ(Shown(), "photo_2.fpx");
    EXPECT_EQ(Pixel(30, 40)[2], before[2]);
    EXPECT_EQ(Pixel(30, 40)[1], after[1]);
    // Reset shows the unfiltered file again and is undoable on its own.
    Choose(doc_, kResetFilteringId);
    Settle();
    EXPECT_EQ(Shown(), "photo.fpx");
    EXPECT_EQ(FilterAction::AppliedFilters(doc_).size(), 2u);
    doc_->Undo();
    Settle();
    EXPECT_EQ(Shown(), "photo_2.fpx");
}

// The processes of the filter program started by this one (not those only waiting to be collected).
std::set<pid_t> FilterProcesses()
{
    std::set<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(e.path() / "stat");
        std::string line;
        if (!std::getline(in, line) || line.find("(tessaly-filter)") == std::string::npos)
            continue;
        const std::size_t close = line.rfind(')');
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (state != 'Z' && pid_t(parent) == ::getpid())
            out.insert(pid_t(std::stol(name)));
    }
    return out;
}

// Each run takes the process that was started ahead and waits, and starts the one for the next
// run; the waiting one ends when the filters stop being offered.
TEST_F(FilterTest, EachRunTakesTheWaitingProcessAndLeavesTheNextWaiting)
{
    Run("Invert");
    ASSERT_TRUE(AwaitSpareFilterProcess(60000));
    const std::set<pid_t> first = FilterProcesses();
    ASSERT_EQ(first.size(), 1u);
    Run("Green Invert");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Shown(), "photo_2.fpx");
    ASSERT_TRUE(AwaitSpareFilterProcess(60000));
    const std::set<pid_t> second = FilterProcesses();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(*first.begin(), *second.begin());
    StopPluginManager(manager_.get());
    EXPECT_TRUE(FilterProcesses().empty());
    EXPECT_FALSE(AwaitSpareFilterProcess(0));
}

// A program killed while its process started ahead waits for a module: that process, and the one
// it runs the module in, end with it (each waited for through a descriptor of its own), also while
// a process the program forked holds the program's end of the channel open.
TEST_F(FilterTest, TheProcessStartedAheadEndsWithAKilledProgram)
{
    int said[2];
    ASSERT_EQ(::pipe2(said, O_CLOEXEC), 0);
    const pid_t program = ::fork();
    if (program == 0) {
        StartSpare(FilterProcessProgram());
        const char ready = AwaitSpareFilterProcess(60000) ? 1 : 0;
        // A helper of the program's own, forked without a new program: it has every descriptor.
        if (::fork() == 0)
            for (;;)
                ::pause();
        if (::write(said[1], &ready, 1) != 1)
            _exit(1);
        for (;;)
            ::pause();
    }
    ASSERT_GT(program, 0);
    ::close(said[1]);
    char ready = 0;
    const bool heard = ::read(said[0], &ready, 1) == 1;
    ::close(said[0]);
    const auto children = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        std::vector<pid_t> out;
        for (long c; in >> c;)
            out.push_back(pid_t(c));
        return out;
    };
    // The process started ahead, and the one it runs modules in (started before it said it waits).
    std::vector<int> ends;
    std::vector<pid_t> helpers;
    for (pid_t child : children(program)) {
        const std::vector<pid_t> below = children(child);
        if (below.empty()) {
            helpers.push_back(child);
            continue;
        }
        for (pid_t pid : below)
            ends.push_back(int(::syscall(SYS_pidfd_open, pid, 0)));
        ends.push_back(int(::syscall(SYS_pidfd_open, child, 0)));
    }
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ASSERT_TRUE(heard && ready == 1) << "no process waited for a module";
    ASSERT_EQ(ends.size(), 2u);
    for (int end : ends) {
        ASSERT_GE(end, 0);
        pollfd gone{end, POLLIN, 0};
        EXPECT_EQ(::poll(&gone, 1, 60000), 1) << "a filter process outlived the program";
        ::close(end);
    }
    EXPECT_EQ(helpers.size(), 1u);
    for (pid_t helper : helpers)
        ::kill(helper, SIGKILL);
}

TEST_F(FilterTest, UndoneResultsAreDeletedWhenDropped)
{
    Run("Invert");
    ASSERT_TRUE(fs::exists(File("photo_1.fpx")));
    doc_->Undo();
    Settle();
    // A new step clears the redo list: the undone result goes with it.
    Run("Green Invert");
    EXPECT_EQ(Shown(), "photo_2.fpx");
    EXPECT_FALSE(fs::exists(File("photo_1.fpx")));
}

TEST_F(FilterTest, TenFilterResultsStayUndoable)
{
    for (int i = 0; i < 11; ++i)
        Run("Invert");
    EXPECT_EQ(FilterAction::AppliedFilters(doc_).size(), 10u);
    EXPECT_EQ(doc_->GetUndoCount(), 10u);
    EXPECT_EQ(Shown(), "photo_11.fpx");
    // The first result stays: the second step shows it again when undone.
    EXPECT_TRUE(fs::exists(File("photo_1.fpx")));
    for (int i = 0; i < 10; ++i)
        doc_->Undo();
    Settle();
    EXPECT_EQ(Shown(), "photo_1.fpx");
    EXPECT_FALSE(doc_->CanUndo());
}

TEST_F(FilterTest, BlurReadsTilesWithEdgePadding)
{
    std::vector<std::array<uint8_t, 4>> original(160 * 120);
    {
        std::vector<uint8_t> all(160 * 120 * 4);
        Picture()->Image()->ReadRectangle(0, 0, 159, 119, all.data(), 0);
        for (std::size_t i = 0; i < original.size(); ++i)
            std::copy_n(&all[i * 4], 4, original[i].begin());
    }
    Run("Box Blur");
    ASSERT_EQ(Shown(), "photo_1.fpx");
    auto at = [&](int x, int y) { return original[std::size_t(std::clamp(y, 0, 119) * 160 + std::clamp(x, 0, 159))]; };
    for (auto [x, y] : {std::pair{0, 0}, {63, 64}, {64, 63}, {159, 119}, {80, 0}}) {
        for (int c = 1; c <= 3; ++c) {
            int sum = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    sum += at(x + dx, y + dy)[std::size_t(c)];
            EXPECT_EQ(Pixel(x, y)[std::size_t(c)], (sum + 12) / 25) << x << "," << y << " channel " << c;
        }
    }
}

// Areas reaching past every edge of the photo, with the edge repeated or a fill value beyond it and
// with all planes or one, give the photo's pixels and the padding wherever the module reads them.
TEST_F(FilterTest, AreasPastThePhotosEdgesGiveItsPixelsAndThePadding)
{
    std::vector<uint8_t> original(160 * 120 * 4);
    Picture()->Image()->ReadRectangle(0, 0, 159, 119, original.data(), 0);
    Run("Edge Probe");
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
    ASSERT_EQ(Shown(), "photo_1.fpx");
    std::vector<uint8_t> result(original.size());
    Picture()->Image()->ReadRectangle(0, 0, 159, 119, result.data(), 0);
    // As the module asks, tile by tile (64 x 64): padding and planes.
    const int paddings[4] = {-1, 255, 0, -1};
    int wrong = 0;
    for (int y = 0; y < 120 && wrong < 5; ++y)
        for (int x = 0; x < 160 && wrong < 5; ++x) {
            const int tile = (y / 64) * 3 + x / 64, padding = paddings[tile % 4];
            const bool green = tile % 2;
            auto at = [&](int sx, int sy, int c) {
                if ((sx < 0 || sy < 0 || sx >= 160 || sy >= 120) && padding >= 0)
                    return padding;
                return int(original[(std::size_t(std::clamp(sy, 0, 119)) * 160 + std::size_t(std::clamp(sx, 0, 159))) * 4 +
                                    std::size_t(green ? 2 : c + 1)]);
            };
            for (int c = 0; c < 3; ++c) {
                const int expected = (at(x - 5, y - 5, c) + 3 * at(x + 5, y + 5, c)) & 255;
                const int got = result[(std::size_t(y) * 160 + std::size_t(x)) * 4 + std::size_t(c) + 1];
                if (got != expected)
                    ++wrong, ADD_FAILURE() << x << "," << y << " channel " << c << ": " << got << ", not " << expected;
            }
        }
}

TEST_F(FilterTest, BufferAndHandleSuitesAndARunRepeatedByControlF)
{
    Run("Swap Red and Blue");
    EXPECT_EQ(Pixel(30, 40)[1], 90);
    EXPECT_EQ(Pixel(30, 40)[3], Red(30));
    PSFilterPlugin* swap = Module("Swap Red and Blue");
    ASSERT_NE(swap->parameters, nullptr);
    auto runs = [&] {
        const int32_t n = *static_cast<int32_t*>(GlobalLock(swap->parameters));
        GlobalUnlock(swap->parameters);
        return n;
    };
    EXPECT_EQ(runs(), 1);
    // Control+F typed while the filter runs: the module runs once more, into the same result.
    xvt_native_queue_key('F', true);
    Run("Swap Red and Blue");
    EXPECT_EQ(runs(), 3);
    EXPECT_EQ(Shown(), "photo_2.fpx");
    EXPECT_FALSE(fs::exists(File("photo_3.fpx")));
}

TEST_F(FilterTest, TheDisplayProcedureDrawsAModulesPixelsOntoItsPaintDevice)
{
    // As a module's dialog draws its preview: an RGB pixel map onto a white image of its own.
    uint8_t pixels[2 * 4 * 3];
    for (int i = 0; i < 8; ++i)
        pixels[i * 3] = 255, pixels[i * 3 + 1] = uint8_t(i * 30), pixels[i * 3 + 2] = 0;
    TqPixelMap map{};
    map.bounds = TqRect16{0, 0, 2, 4};
    map.image_mode = TQ_MODE_RGB;
    map.row_bytes = 12, map.col_bytes = 3, map.plane_bytes = 1;
    map.base = pixels;
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    const TqRect16 part{0, 1, 2, 4};
    ASSERT_NE(InstalledPluginSuites().displayPixels, nullptr);
    EXPECT_EQ(InstalledPluginSuites().displayPixels(&map, &part, 1, 2, static_cast<QPaintDevice*>(&image)), 0);
    EXPECT_EQ(image.pixel(2, 1), qRgb(255, 30, 0));
    EXPECT_EQ(image.pixel(4, 2), qRgb(255, 210, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    map.image_mode = TQ_MODE_GRAY;
    EXPECT_EQ(InstalledPluginSuites().displayPixels(&map, &part, 1, 2, static_cast<QPaintDevice*>(&image)), -30900);
}

TEST_F(FilterTest, AModuleWithFilterCaseInformationGetsTheSourceInItsResult)
{
    const auto top = Pixel(30, 10), bottom = Pixel(30, 100);
    Run("Top Half Invert");
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
    ASSERT_EQ(Shown(), "photo_1.fpx");
    EXPECT_EQ(Pixel(30, 10), (std::array<uint8_t, 4>{0, uint8_t(255 - top[1]), uint8_t(255 - top[2]), uint8_t(255 - top[3])}));
    EXPECT_EQ(Pixel(30, 100), bottom);
}

// The host may fill an output area from the input it just read, but only where the result still
// shows the photo: a second pass over the same strips finds the first pass's pixels.
TEST_F(FilterTest, AModuleFindsItsOwnEarlierOutputWhenItWorksOverAnAreaAgain)
{
    const auto a = Pixel(30, 10), b = Pixel(150, 119);
    Run("Invert Twice");
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
    ASSERT_EQ(Shown(), "photo_1.fpx");
    EXPECT_EQ(Pixel(30, 10), a);
    EXPECT_EQ(Pixel(150, 119), b);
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
    std::function<void()> later = [&] {
        if (!reported)
            QTimer::singleShot(0, later);
        else
            xvt_native_queue_key(VK_ESCAPE, false);
    };
    QTimer::singleShot(0, later);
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

// A process the module starts ends with the run.
TEST_F(FilterTest, AProcessTheModuleStartsEndsWithTheRun)
{
    // The module writes its process's id to the file its parameters name.
    const std::string note = File("child.pid");
    PSFilterPlugin* fork = Module("Fork");
    ASSERT_NE(fork, nullptr);
    fork->parameters = GlobalAlloc(GMEM_MOVEABLE, note.size() + 1);
    std::memcpy(GlobalLock(fork->parameters), note.c_str(), note.size() + 1);
    GlobalUnlock(fork->parameters);
    Run("Fork");
    GlobalFree(fork->parameters);
    fork->parameters = nullptr;
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("the plug-in module ended unexpectedly. [P11:4]"), std::string::npos) << Errors()[0];
    EXPECT_FALSE(fs::exists(File("photo_1.fpx")));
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
    QTimer::singleShot(300, [] { xvt_native_queue_key(VK_ESCAPE, false); });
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
    std::function<void()> later = [&] {
        if (!looping)
            QTimer::singleShot(0, later);
        else
            xvt_native_queue_key(VK_ESCAPE, false);
    };
    QTimer::singleShot(0, later);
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

TEST_F(FilterTest, ALargePhotoIsFilteredAtFullResolution)
{
    // 2400 x 1600 with three planes is 11 MiB: over the old level limit, which halved it.
    const GraphicObjectRef big = Photo(File("big.fpx"), RealRect(10, 10, 190, 130), 2400, 1600);
    doc_->GetModel()->GetObjectStorage()->RemoveChild(photo_);
    doc_->GetModel()->GetObjectStorage()->AddChild(big);
    doc_->GetModel()->RebuildContentChain();
    doc_->SelectAll();
    Settle();
    const auto before = Pixel(2399, 1599);
    Run("Invert");
    ASSERT_EQ(Shown(), "big_1.fpx");
    int32_t w = 0, h = 0, tw = 0, th = 0, comp = 0;
    Picture()->Image()->GetInfo(w, h, tw, th, comp);
    EXPECT_EQ(w, 2400);
    EXPECT_EQ(h, 1600);
    EXPECT_EQ(Pixel(2399, 1599)[1], 255 - before[1]);
}

TEST_F(FilterTest, LazyCopyAndMaskedBlendOnThePluginImages)
{
    TSPluginHierarchicalImage source(Picture()->Image(), "photo");
    const FicNom out(NFSName(File("out.fpx").c_str()), FileTypePtr::ConstructFromCode(0x46506978u));
    TSPluginImageFPX dest(out, 160, 120, 2.0f, false);
    ASSERT_EQ(dest.ErrorClass(), 0);
    dest.StartTileMap();
    // The first tile written whole (white), one pixel of the second blended at three mask values.
    FilterRequest q;
    q.rect = TqRect16{0, 0, 64, 64};
    q.hiPlane = 2;
    std::vector<uint8_t> white(64 * 64 * 3, 255);
    ASSERT_EQ(dest.EnsureCopied(q, source, true), 0);
    ASSERT_EQ(dest.WriteRect(q, FilterBuffer{3, 64 * 3, 1, white.data()}), 0);
    FilterRequest one = q;
    one.rect = TqRect16{0, 64, 1, 67};
    uint8_t px[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    uint8_t mask[4] = {0, 255, 128, 0};
    ASSERT_EQ(dest.EnsureCopied(one, source, false), 0);
    ASSERT_EQ(dest.WriteMasked(one, FilterBuffer{3, 9, 1, px}, FilterBuffer{1, 4, 1, mask}), 0);
    ASSERT_EQ(dest.CopyUnwrittenTiles(source), 0);
    ASSERT_FALSE(dest.Close());
    FPXImageView v(out, nullptr, nullptr);
    auto at = [&](int x, int y) {
        std::array<uint8_t, 4> a{};
        v.Image()->ReadRectangle(x, y, x, y, a.data(), 0);
        return a;
    };
    EXPECT_EQ(at(10, 10), (std::array<uint8_t, 4>{0, 255, 255, 255}));
    EXPECT_EQ(at(100, 100), Pixel(100, 100));  // never touched: the source's
    EXPECT_EQ(at(64, 0), Pixel(64, 0));        // mask 0: unchanged
    EXPECT_EQ(at(65, 0)[1], 255);              // mask 255: the module's value
    const auto old = Pixel(66, 0);
    EXPECT_EQ(at(66, 0)[1], (127 * old[1] + 128 * 255) / 255);
    EXPECT_EQ(at(66, 1), Pixel(66, 1));        // in the copied tile, outside the write
}

// A module's buffer is filled from the tiles in place when its rectangle lies inside the photo, and
// through a copy of the toolkit's pixels when it reaches past an edge: both give the same bytes,
// whatever planes the module asks for; what a module writes reads back the same.
TEST_F(FilterTest, ReadsInsideThePhotoAndAcrossItsEdgeGiveTheSameBytes)
{
    TSPluginHierarchicalImage source(Picture()->Image(), "photo");
    const int width = source.GetWidth();
    const int swapped[4] = {2, 1, 0, 3};
    const struct {
        const char* name;
        int16_t lo, hi;
        const int* map;
    } cases[] = {{"rgb", 0, 2, nullptr}, {"rgb and alpha", 0, 3, nullptr}, {"green", 1, 1, nullptr},
                 {"alpha", 3, 3, nullptr}, {"blue green red", 0, 2, swapped}, {"four, mapped", 0, 3, swapped}};
    for (const auto& c : cases)
      for (int spare : {0, 1}) {  // packed, or a spare byte between pixels
        SCOPED_TRACE(std::string(c.name) + (spare ? ", spare byte" : ", packed"));
        FilterRequest inside;
        inside.rect = TqRect16{5, int16_t(width - 70), 21, int16_t(width)};  // across a tile edge
        inside.loPlane = c.lo;
        inside.hiPlane = c.hi;
        inside.planeMap = c.map;
        FilterRequest across = inside;
        across.rect.right = int16_t(width + 8);
        const int planes = inside.Planes(), cb = planes + spare;
        std::vector<uint8_t> a(16 * 70 * cb, 7), b(16 * 78 * cb, 7);
        ASSERT_EQ(source.ReadRect(inside, FilterBuffer{cb, 70 * cb, 1, a.data()}), 0);
        ASSERT_EQ(source.ReadRect(across, FilterBuffer{cb, 78 * cb, 1, b.data()}), 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 70; ++x)
                for (int p = 0; p < cb; ++p)
                    ASSERT_EQ(a[(y * 70 + x) * cb + p], b[(y * 78 + x) * cb + p]) << x << "," << y << " plane " << p;
        if (!c.map && c.lo == 0) {
            EXPECT_EQ(a[0], Pixel(width - 70, 5)[1]);
        }
    }
    // Written whole (three planes, then four with alpha) and read back.
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
        const std::string name = File(alpha ? "written-alpha.tarn" : "written.tarn");
        const FicNom file(NFSName(name.c_str()), FileTypePtr::ConstructFromCode(0x5441524Eu));
        std::unique_ptr<TSPluginHierarchicalImage> made = CreateForPlugin(file, 0x5441524Eu, 90, 70, 2.0f, alpha, false, 0);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->Open(), 0);
        FilterRequest all;
        all.rect = TqRect16{0, 0, 70, 90};
        all.hiPlane = alpha ? 3 : 2;
        const int planes = all.Planes();
        std::vector<uint8_t> px(70 * 90 * planes);
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t(i * 7 + i / 13);
        ASSERT_EQ(made->WriteRect(all, FilterBuffer{planes, 90 * planes, 1, px.data()}), 0);
        std::vector<uint8_t> back(px.size(), 0);
        ASSERT_EQ(made->ReadRect(all, FilterBuffer{planes, 90 * planes, 1, back.data()}), 0);
        EXPECT_EQ(back, px);
        made->Discard();
    }
}

// Saving a project that shows a filter result hands the result to the open Gallery; closing the
// saved project recompresses it in place (JPEG tiles), where it stays with the same picture.
TEST_F(FilterTest, ASavedResultGoesToTheGalleryAndIsRecompressedWhenTheProjectCloses)
{
    std::vector<std::string> handed;
    FilterResultSlots& results = GetFilterResultSlots();
    results.galleryOpen = [] { return true; };
    results.addToGallery = [&](const std::string& file) { handed.push_back(file); };
    const auto before = Pixel(30, 40);
    Run("Invert");
    ASSERT_EQ(Shown(), "photo_1.fpx");
    xvt_test::PushAnswer({0, true, File("filtered.voxa")});
    Choose(doc_, 32005);
    Settle();
    ASSERT_EQ(doc_->GetFileName(), File("filtered.voxa"));
    EXPECT_EQ(handed, std::vector<std::string>{File("photo_1.fpx")});
    const auto written = fs::file_size(File("photo_1.fpx"));
    photo_ = GraphicObjectRef();
    // Closed as File > Close closes it, then gone.
    ASSERT_TRUE(doc_->DoClose());
    delete doc_;
    doc_ = nullptr;
    results = FilterResultSlots();
    ASSERT_TRUE(fs::exists(File("photo_1.fpx")));
    // JPEG tiles: far smaller than the tiles as the filter wrote them.
    EXPECT_LT(fs::file_size(File("photo_1.fpx")) * 2, written);
    FPXImageView v(FicNom(NFSName(File("photo_1.fpx").c_str()), FileTypePtr::ConstructFromCode(0x46506978u)), nullptr,
                   nullptr);
    std::array<uint8_t, 4> px{};
    ASSERT_NE(v.Image(), nullptr);
    v.Image()->ReadRectangle(30, 40, 30, 40, px.data(), 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(px[i], 255 - before[i], 12);
    EXPECT_TRUE(fs::is_empty(PrivateTempPath()) || !fs::exists(PrivateTempPath() + "CompressFilteredImage.fpx"));
}

// The plug-in image of a file follows its type; what a module writes is in the file after Close,
// and a write of the colours alone keeps a TARN image's alpha but is refused by a FlashPix image
// with alpha.
TEST_F(FilterTest, PluginImagesAreMadeAndOpenedByFileType)
{
    const struct {
        const char* type;
        const char* kind;  // "" when the type has no plug-in image
    } cases[] = {{"FPix", "fpx"}, {"TARN", "tarn"}, {"TARC", "tarn"}, {"JPEG", ""}};
    auto code = [](const char* t) { return uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | uint32_t(t[3]); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string name = File((std::string("made.") + c.type).c_str());
        const FicNom file(NFSName(name.c_str()), FileTypePtr::ConstructFromCode(code(c.type)));
        std::unique_ptr<TSPluginHierarchicalImage> made = CreateForPlugin(file, code(c.type), 70, 40, 2.0f, true, false, 0);
        if (!*c.kind) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        // One discarded, one dropped without Close: neither leaves a file.
        for (int close = 0; close < 2; ++close) {
            const std::string other = File((std::string("dropped") + std::to_string(close) + "." + c.type).c_str());
            const FicNom otherFile(NFSName(other.c_str()), FileTypePtr::ConstructFromCode(code(c.type)));
            std::unique_ptr<TSPluginHierarchicalImage> dropped =
                CreateForPlugin(otherFile, code(c.type), 70, 40, 2.0f, false, false, 0);
            ASSERT_NE(dropped, nullptr);
            ASSERT_EQ(dropped->Open(), 0);
            if (close)
                dropped->Discard();
            dropped.reset();
            EXPECT_FALSE(fs::exists(other));
        }
        EXPECT_EQ(std::string(c.kind) == "fpx", dynamic_cast<TSPluginImageFPX*>(made.get()) != nullptr);
        EXPECT_EQ(std::string(c.kind) == "tarn", dynamic_cast<TSPluginImageTARN*>(made.get()) != nullptr);
        ASSERT_EQ(made->Open(), 0);
        EXPECT_EQ(made->GetPlanes(), 4);
        EXPECT_EQ(EstimateFileSize(*made), 70u * 40u * 16u / 3u);
        // All four planes: grey, half transparent.
        FilterRequest all;
        all.rect = TqRect16{0, 0, 40, 70};
        all.hiPlane = 3;
        std::vector<uint8_t> px(70 * 40 * 4, 100);
        for (std::size_t i = 3; i < px.size(); i += 4)
            px[i] = 128;
        ASSERT_EQ(made->WriteRect(all, FilterBuffer{4, 70 * 4, 1, px.data()}), 0);
        // The colours alone, white over the left half.
        FilterRequest colours = all;
        colours.rect.right = 35;
        colours.hiPlane = 2;
        std::vector<uint8_t> white(35 * 40 * 3, 255);
        const bool refused = made->WriteRect(colours, FilterBuffer{3, 35 * 3, 1, white.data()}) != 0;
        EXPECT_EQ(refused, std::string(c.kind) == "fpx");
        EXPECT_EQ(made->ErrorClass(), refused ? 2 : 0);
        if (refused)
            continue;
        ASSERT_FALSE(made->Close());
        made.reset();
        std::unique_ptr<TSPluginHierarchicalImage> read = OpenForPlugin(file, nullptr);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Open(), 0);
        EXPECT_EQ(read->GetWidth(), 70);
        EXPECT_EQ(read->GetHeight(), 40);
        std::vector<uint8_t> back(70 * 40 * 4, 0);
        ASSERT_EQ(read->ReadRect(all, FilterBuffer{4, 70 * 4, 1, back.data()}), 0);
        EXPECT_EQ(back[0], 255);                     // left: the colours written last
        EXPECT_EQ(back[3], 128);                     // with the alpha kept
        EXPECT_EQ(back[(10 * 70 + 50) * 4], 100);    // right: as first written
        EXPECT_EQ(back[(10 * 70 + 50) * 4 + 3], 128);
    }
}

// A cut-out photo is filtered within its cutout: pixels inside take the module's value, pixels
// outside keep theirs, a pixel the outline crosses is blended by its coverage; undo shows the
// photo as it was.
TEST_F(FilterTest, ACutOutPhotoIsFilteredWithinItsCutout)
{
    // A triangle, straight edges, on the photo as placed (page 20, 20 is pixel 0, 0); an ellipse of
    // curves on a photo placed twice as large (a page unit is half a pixel).
    auto triangle = [] {
        auto* p = new BezierPath;
        p->MoveTo(RealPoint(40, 30), RealPoint(40, 30), RealPoint(140, 30), RealPoint(140, 30));
        p->LineTo(RealPoint(40, 130));
        p->LineTo(RealPoint(40, 30));
        return ShapeRef(p);
    };
    auto ellipse = [] {
        const double cx = 160, cy = 120, rx = 100, ry = 60, k = 0.5523;
        auto* p = new BezierPath;
        p->MoveTo(RealPoint(cx + rx, cy), RealPoint(cx + rx, cy + k * ry), RealPoint(cx + k * rx, cy + ry),
                  RealPoint(cx, cy + ry));
        p->CurveTo(RealPoint(cx - k * rx, cy + ry), RealPoint(cx - rx, cy + k * ry), RealPoint(cx - rx, cy));
        p->CurveTo(RealPoint(cx - rx, cy - k * ry), RealPoint(cx - k * rx, cy - ry), RealPoint(cx, cy - ry));
        p->CurveTo(RealPoint(cx + k * rx, cy - ry), RealPoint(cx + rx, cy - k * ry), RealPoint(cx + rx, cy));
        return ShapeRef(p);
    };
    struct Pt {
        int x, y;
    };
    const struct {
        const char* what;
        RealRect frame;
        ShapeRef cutout;
        TqRect16 maskRect;  // top, left, bottom, right in pixels
        std::vector<Pt> inside, outside, edge;
    } cases[] = {
        {"triangle", RealRect(20, 20, 180, 140), triangle(), {10, 20, 110, 120},
         {{21, 11}, {30, 20}, {60, 60}, {110, 12}}, {{5, 5}, {19, 50}, {70, 70}, {130, 100}, {159, 119}}, {{64, 65}}},
        {"ellipse", RealRect(0, 0, 320, 240), ellipse(), {30, 30, 90, 130},
         {{80, 60}, {125, 60}, {80, 32}}, {{0, 0}, {40, 25}, {132, 60}, {80, 95}, {159, 119}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GraphicObjectRef photo = Photo(File((std::string(c.what) + ".fpx").c_str()), c.frame);
        doc_->GetModel()->GetObjectStorage()->RemoveChild(GraphicObjectList::At(doc_->GetModel()->GetObjectStorage()->Children(), 0));
        doc_->GetModel()->GetObjectStorage()->AddChild(photo);
        doc_->GetModel()->RebuildContentChain();
        doc_->SelectAll();
        doc_->SetSelectionCutout(c.cutout);
        Settle();
        const FilterMaskRenderer mask(photo, 160, 120);
        EXPECT_TRUE(mask.HasRegion());
        EXPECT_EQ(mask.Rect().top, c.maskRect.top);
        EXPECT_EQ(mask.Rect().left, c.maskRect.left);
        EXPECT_EQ(mask.Rect().bottom, c.maskRect.bottom);
        EXPECT_EQ(mask.Rect().right, c.maskRect.right);
        auto all = [&] {
            std::vector<std::array<uint8_t, 4>> out;
            for (const auto* list : {&c.inside, &c.outside, &c.edge})
                for (const Pt& p : *list)
                    out.push_back(Pixel(p.x, p.y));
            return out;
        };
        const auto before = all();
        Run("Invert");
        EXPECT_TRUE(Errors().empty());
        ASSERT_EQ(Shown(), std::string(c.what) + "_1.fpx");
        for (const Pt& p : c.inside) {
            const auto was = before[std::size_t(&p - c.inside.data())], now = Pixel(p.x, p.y);
            for (int i = 1; i < 4; ++i)
                EXPECT_EQ(now[i], 255 - was[i]) << "inside at " << p.x << "," << p.y;
        }
        for (const Pt& p : c.outside)
            EXPECT_EQ(Pixel(p.x, p.y), before[c.inside.size() + std::size_t(&p - c.outside.data())])
                << "outside at " << p.x << "," << p.y;
        for (const Pt& p : c.edge) {
            const auto was = before[c.inside.size() + c.outside.size() + std::size_t(&p - c.edge.data())];
            const auto now = Pixel(p.x, p.y);
            EXPECT_GT(now[1], std::min<int>(was[1], 255 - was[1])) << "edge at " << p.x << "," << p.y;
            EXPECT_LT(now[1], std::max<int>(was[1], 255 - was[1])) << "edge at " << p.x << "," << p.y;
        }
        doc_->Undo();
        Settle();
        EXPECT_EQ(Shown(), std::string(c.what) + ".fpx");
        EXPECT_EQ(all(), before);
    }
}

// The mask of a photo without a cutout is its outline's coverage over the whole image.
TEST_F(FilterTest, APhotoWithoutCutoutHasTheWholeImageAsItsMask)
{
    const FilterMaskRenderer mask(photo_, 160, 120);
    EXPECT_FALSE(mask.HasRegion());
    EXPECT_EQ(mask.Rect().bottom, 120);
    EXPECT_EQ(mask.Rect().right, 160);
    FilterRequest q;
    q.rect = TqRect16{-2, -2, 122, 162};
    std::vector<uint8_t> m(124 * 164, 7);
    ASSERT_EQ(mask.Render(q, FilterBuffer{1, 164, 1, m.data()}), 0);
    EXPECT_EQ(m[0], 7);                   // outside the mask rectangle: left as it was
    EXPECT_EQ(m[2 * 164 + 2], 255);       // pixel 0, 0
    EXPECT_EQ(m[121 * 164 + 161], 255);   // pixel 159, 119
    EXPECT_EQ(m[122 * 164 + 162], 7);
}

// What the module is told of the mask follows the mask itself: a photo without a cutout is masked
// by its outline over the whole image (case 2, the whole rectangle, a mask); once the mask is
// dropped (Ctrl+D), case 1 without a rectangle or a mask.
TEST_F(FilterTest, TheFilterCaseRectangleAndMaskFlagFollowOneMask)
{
    TSFilterImageSingleObject image(Picture(), photo_, nullptr, true);
    TSFilterPluginHostIF host(nullptr, &image, nullptr);
    ASSERT_NE(host.GetImage(), nullptr);
    ASSERT_NE(image.mask, nullptr);
    EXPECT_FALSE(image.mask->HasRegion());
    EXPECT_EQ(host.HasMask(), 1);
    EXPECT_EQ(host.GetFilterCase(), TQ_CASE_FLAT_SELECTION);
    const TqRect16 whole = host.GetFilterRect();
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.bottom, 120);
    EXPECT_EQ(whole.right, 160);
    image.DropMask();
    EXPECT_EQ(host.HasMask(), 0);
    EXPECT_EQ(host.GetFilterCase(), TQ_CASE_FLAT);
    const TqRect16 none = host.GetFilterRect();
    EXPECT_EQ(none.bottom - none.top, 0);
    image.Finish(true, true);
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

TEST(PluginScan, FolderRulesAndExtensions)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("scan-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub" / "deeper");
    const std::string built = TESSALY_PLUGIN_DIR;
    fs::copy_file(built + "/Blur.8bf", dir / "sub" / "deeper" / "Blur.8BF");  // found: case-insensitive
    fs::copy_file(built + "/Invert.8bf", dir / "Invert.dll");                 // not a module name
    fs::copy_file(built + "/Swap.8bf", dir / ".Hidden.8bf");                  // hidden
    fs::create_directories(dir / ".hiddenfolder");
    fs::copy_file(built + "/Invert.8bf", dir / ".hiddenfolder" / "Invert.8bf");
    std::ofstream(dir / "broken.8bf") << "not a module";
    fs::create_directory_symlink(dir, dir / "sub" / "loop");
    TSPluginHost host;
    std::vector<std::string> files;
    EXPECT_EQ(host.ScanFolder(dir.string(), [&](const std::string& n) { files.push_back(n); }), 0);
    ASSERT_EQ(host.Count(), 1u);
    EXPECT_EQ(host.At(0)->Name(), "Box Blur");
    EXPECT_EQ(files, std::vector<std::string>{"Blur"});
    EXPECT_LT(host.ScanFolder((dir / "missing").string(), nullptr), 0);
    EXPECT_EQ(ExtensionCode("/a/b.8Bf"), FourCharCode(".8bf"));
    EXPECT_EQ(ExtensionCode("/a.b/c"), FourCharCode(".\0\0\0"));
    fs::remove_all(dir);
}

TEST(PluginManagerStart, TheFilterListStopsBeforeItsIdsRunIntoTheCategories)
{
    xvt_test::EnsureApp();
    const fs::path dir = fs::path(::testing::TempDir()) / ("many-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < 101; ++i)
        fs::copy_file(std::string(TESSALY_PLUGIN_DIR) + "/Invert.8bf", dir / ("F" + std::to_string(1000 + i) + ".8bf"));
    PluginManager m;
    m.LoadModules(dir.string());
    ASSERT_EQ(m.Entries().size(), 100u);
    EXPECT_EQ(m.Entries().back().item->GetId(), 10804);
    EXPECT_EQ(m.Entries().back().submenu->GetId(), 10808);
    fs::remove_all(dir);
}

TEST(PluginManagerStart, EscapeStaysSeenWhateverTheProgress)
{
    xvt_test::EnsureApp();
    TSPluginHost host;
    TSImageFreeHostIF run(host.Signature());
    xvt_native_hold_keys(true);
    xvt_native_queue_key('A', false);
    xvt_native_queue_key(VK_ESCAPE, false);
    EXPECT_EQ(run.TestAbort(), 0);  // another key first hides the Escape behind it
    TakeKeyDown();
    EXPECT_EQ(run.TestAbort(), 1);
    run.UpdateProgress(1, 2);
    EXPECT_EQ(run.TestAbort(), 1);
    xvt_native_hold_keys(false);
}

TEST(PluginManagerStart, ShiftSkipsTheScan)
{
    xvt_test::EnsureApp();
    xvt_native_set_key(VK_SHIFT, true);
    PluginManager m;
    m.LoadModules(TESSALY_PLUGIN_DIR);
    xvt_native_clear_input();
    EXPECT_EQ(m.Host().Count(), 0u);
    CSubmenu menu(RWCString("Photo"), 221);
    EXPECT_EQ(m.RebuildMenu(&menu), 0);
    EXPECT_TRUE(menu.GetItems().empty());
}

TEST(PluginErrors, MessagesFollowTheStringTable)
{
    xvt_test::EnsureApp();
    PluginErrorRecord r;
    r.errorClass = 1, r.values[0] = 7, r.values[1] = -43;
    EXPECT_EQ(PluginErrorText(r), "The operation could not be completed because a system error occurred. (File not found) [P7:-43]");
    r = PluginErrorRecord();
    r.errorClass = 2, r.values[0] = 1, r.values[1] = 0;
    EXPECT_EQ(PluginErrorText(r),
              "The operation could not be completed because there is not enough disk space available in the Image Cache. [H1:0]");
    r = PluginErrorRecord();
    r.errorClass = 1, r.values[0] = 105, r.values[1] = -108;
    EXPECT_EQ(PluginErrorText(r), "The operation could not be completed because there is not enough memory available. [P105:-108]");
    r = PluginErrorRecord();
    r.errorClass = 3, r.values[0] = 6, r.values[1] = -36;
    EXPECT_EQ(PluginErrorText(r),
              "The operation could not be completed because an error occurred while reading the image. (General I/O error) [I6:-36]");
    r.errorClass = 4;
    EXPECT_EQ(PluginErrorText(r), "");
    EXPECT_EQ(PluginSystemErrorText(-50), "");
    EXPECT_EQ(PluginSystemErrorText(-127), "The specified procedure could not be found.");
}

}  // namespace
