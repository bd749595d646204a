// Filter modules run from the Photo menu of a project window over its photo: the filter action
// with its undo, the processes the runs take, the tiles a module reads and the registry of results.
#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/FilterRunFixture.h"

namespace {

using namespace filterruntest;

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

// A photo with a colour state (curves that lighten it by 40): the module works on the photo as it
// is shown, so the result file holds the lightened pixels inverted and the photo shows it without
// curves; Undo brings the curves back with the file, and Reset Filtering shows the unfiltered file
// with them again.
TEST_F(FilterTest, AFilterWorksOnThePhotoAsShownAndResetBringsItsCorrectionsBack)
{
    uint8_t lighter[256];
    for (int v = 0; v < 256; ++v)
        lighter[v] = uint8_t(std::min(255, v + 40));
    Picture()->curves = PickedColorSet(lighter, lighter, lighter);
    const auto raw = Pixel(30, 40);
    Run("Invert");
    EXPECT_TRUE(Errors().empty());
    ASSERT_EQ(Shown(), "photo_1.fpx");
    const auto after = Pixel(30, 40);
    for (int c = 1; c < 4; ++c)
        EXPECT_NEAR(after[c], 255 - lighter[raw[c]], 1) << "channel " << c;
    EXPECT_FALSE(Picture()->curves.valid) << "the curves are laid over their own result";
    doc_->Undo();
    Settle();
    EXPECT_EQ(Shown(), "photo.fpx");
    EXPECT_TRUE(Picture()->curves.valid);
    doc_->Redo();
    Settle();
    Choose(doc_, kResetFilteringId);
    Settle();
    EXPECT_EQ(Shown(), "photo.fpx");
    EXPECT_EQ(Pixel(30, 40), raw);
    EXPECT_TRUE(Picture()->curves.valid) << "Reset Filtering dropped the curves";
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

// The shared blocks of a run stay for the next: the process started ahead holds them before its
// module starts, every byte cleared (nothing of the earlier photo), in each corner of the photo.
TEST_F(FilterTest, TheBlocksARunLeavesComeClearedToTheNextModule)
{
    Run("Invert");
    ASSERT_TRUE(AwaitSpareFilterProcess(60000));
    Run("Block Peek");
    EXPECT_TRUE(Errors().empty());
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{159, 0}, std::pair{0, 119}, std::pair{159, 119}}) {
        const std::array<uint8_t, 4> px = Pixel(x, y);
        EXPECT_GE(px[1], 1) << x << "," << y << ": the module's process holds no block";
        EXPECT_EQ(px[2], 255) << x << "," << y << ": a block holds bytes of the earlier run";
    }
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

}  // namespace
