// JPEG files that would freeze the program, given to it through File > Open on a real X server: a
// small file whose header declares 65500 x 65500 pixels, small progressive files of thousands of
// scans (full ones, and empty ones over the largest frame the program opens). Each is refused with a
// message, without decoding the photo, and the program goes on. A large progressive file of
// hundreds of scans leaves the window answering while its reduced picture is decoded.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include <QImage>

#include "x11/Ping.h"
#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

std::string Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

class HostileJpegX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"small.jpg", "red"}});
        if (IsSkipped())
            return;
        const fs::path photos = dir_ / "photos";
        // The frame header (FF C0, length, precision, height, width) of a small photo made to
        // declare 65500 x 65500 pixels.
        std::string huge = Bytes(photos / "small.jpg");
        const size_t sof = huge.find("\xFF\xC0");
        ASSERT_NE(sof, std::string::npos);
        for (size_t at : {sof + 5, sof + 7}) {
            huge[at] = char(65500 >> 8);
            huge[at + 1] = char(65500 & 255);
        }
        Put(photos / "huge.jpg", huge);
        // A progressive photo of one colour whose last scan is repeated 2000 times: each scan
        // passes over all its 25 million pixels again.
        ASSERT_NO_FATAL_FAILURE(Progressive(photos / "scans.jpg", 2000));
        // One within the limit on scans, whose reading still takes minutes.
        ASSERT_NO_FATAL_FAILURE(Progressive(photos / "slow.jpg", 400));
        // A few kilobytes: 2,000 empty scans of a grey frame of 16384 x 16384 pixels.
        ASSERT_NO_FATAL_FAILURE(DcScans(photos / "empty.jpg", 2000, false));
    }
    // A grey progressive photo of 16384 x 16384 pixels whose scans all give each block's first
    // coefficient (one bit a block, 512 KB a scan), or are empty.
    static void DcScans(const fs::path& path, int scans, bool full)
    {
        const auto segment = [](uint8_t marker, const std::string& body) {
            const size_t n = body.size() + 2;
            return std::string("\xFF") + char(marker) + char(n >> 8) + char(n & 255) + body;
        };
        std::ofstream out(path, std::ios::binary);
        out << "\xFF\xD8" << segment(0xDB, std::string(1, '\0') + std::string(64, '\1'))
            << segment(0xC2, std::string("\x08\x40\x00\x40\x00\x01\x01\x11\x00", 9))
            << segment(0xC4, std::string("\x00\x01", 2) + std::string(16, '\0'));
        const std::string scan = segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6));
        const std::string bits(full ? 16384 * 16384 / 64 / 8 : 0, '\0');
        for (int i = 0; i < scans; ++i)
            out << scan << bits;
        out << "\xFF\xD9";
        ASSERT_TRUE(out.good()) << path;
    }
    // Whether a thread of the program decodes a photo's reduced picture.
    bool Reducing() const
    {
        std::error_code ec;
        for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
            std::ifstream in(t.path() / "comm");
            std::string name;
            if (std::getline(in, name) && name == "photo-reduce")
                return true;
        }
        return false;
    }
    // A progressive photo of 5000 x 5000 pixels of one colour whose last scan is repeated.
    static void Progressive(const fs::path& path, int repeats)
    {
        const std::string cmd = "gm convert -size 5000x5000 xc:blue -interlace Line -quality 50 '" + path.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string scans = Bytes(path);
        const size_t last = scans.rfind("\xFF\xDA");
        ASSERT_NE(last, std::string::npos);
        const std::string scan = scans.substr(last, scans.size() - 2 - last);
        std::string more;
        for (int i = 0; i < repeats; ++i)
            more += scan;
        scans.insert(scans.size() - 2, more);
        Put(path, scans);
    }
    // The peak memory the program has used so far, in kilobytes.
    long PeakKilobytes() const
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                return std::atol(line.c_str() + 6);
        return -1;
    }
    // Whether the window image shows the progress field of a project window's status bar along
    // the window's bottom: a bevelled box about 200 pixels wide, its white top and left edges
    // meeting its grey bottom edge (the percentage drawn across its middle may break the edges).
    static bool ProgressShown(const std::string& png)
    {
        const QImage image = Shot(png);
        const QRgb white = qRgb(255, 255, 255), grey = qRgb(128, 128, 128);
        const auto count = [&](int y, int x, QRgb colour) {
            int n = 0;
            for (int i = x; i < std::min(image.width(), x + 400); ++i)
                n += image.pixel(i, y) == colour;
            return n;
        };
        for (int y = std::max(1, image.height() - 60); y < image.height(); ++y)
            for (int x = 1; x < image.width(); ++x) {
                // The box's top left corner: white on its right and below it, not above or left.
                if (image.pixel(x, y) != white || image.pixel(x - 1, y) == white || image.pixel(x, y - 1) == white ||
                    x + 1 >= image.width() || image.pixel(x + 1, y) != white)
                    continue;
                for (int below = y + 1; below < std::min(image.height(), y + 20); ++below) {
                    if (image.pixel(x, below) != white)
                        break;
                    const int top = count(y, x, white), bottom = count(below, x + 1, grey);
                    if (below - y >= 6 && top >= 150 && top <= 250 && bottom >= 150 && bottom <= 250 &&
                        std::abs(top - bottom) <= 12)
                        return true;
                }
            }
        return false;
    }
    // Window images taken until one shows the progress field (shown true) or none (false), at
    // most the minutes given; the last image is left in png.
    bool WaitProgress(const std::string& task, const std::string& png, bool shown, int minutes)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(minutes);
        for (;;) {
            Snap(task, png);
            if (ProgressShown(png) == shown)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            Sleep(100);
        }
    }
    void Open(const std::string& task, const std::string& name)
    {
        ASSERT_TRUE(Focus(task)) << "the task window did not take the keys";
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", name);
    }
};

}  // namespace

// Each file is refused with a message, the huge one without memory taken for its pixels, and the
// program still answers.
TEST_F(HostileJpegX11Test, AHugeHeaderAndThousandsOfScansAreRefusedWithoutDecoding)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    const long before = PeakKilobytes();
    ASSERT_GT(before, 0);
    for (const char* name : {"huge.jpg", "scans.jpg"}) {
        SCOPED_TRACE(name);
        Open(task, name);
        const std::string png = (dir_ / (std::string(name) + ".png")).string();
        EXPECT_TRUE(AnswerMessage(task, png)) << "no message";
        if (const char* keep = std::getenv("TESSALY_X11_KEEP_SHOTS"))
            fs::copy_file(png, fs::path(keep) / ("hostile-" + std::string(name) + ".png"),
                          fs::copy_options::overwrite_existing);
        EXPECT_TRUE(WaitRest()) << "the program works on after the message";
        // A reduced picture of the huge photo would take hundreds of megabytes.
        if (std::string(name) == "huge.jpg") {
            EXPECT_LT(PeakKilobytes() - before, 150 * 1024) << "the photo was decoded";
        }
    }
    // The program still answers: File > Open shows its dialog again (the keys with the task window
    // once the message has gone: without a window manager the program gives them back).
    ASSERT_TRUE(Focus(task)) << "the task window did not take the keys";
    Xdotool("key ctrl+o");
    EXPECT_FALSE(WaitWindow("^Open$").empty()) << "the program does not answer";
    Xdotool("key Escape");
}

// Esc while a progressive photo's scans are read (File > Open) ends the reading at once: the
// program comes to rest having spent clearly less processor time than the whole reading takes,
// opens no project of the photo, and still answers.
TEST_F(HostileJpegX11Test, EscWhileThePhotosScansAreReadEndsTheReading)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    const std::string progress = (dir_ / "progress.png").string();
    // Processor time the program spends from the Open dialog's Return until the reading has ended
    // (the progress field of the project window's status bar, shown while the photo is read, has
    // gone) and the program rests again; meanwhile is given the time it had spent at the Return,
    // once the field shows.
    auto openSlow = [&](const std::function<void(long)>& meanwhile) {
        Open(task, "slow.jpg");
        const long start = CpuTicks();
        EXPECT_TRUE(WaitGone("^Open$")) << "the Open dialog stayed";
        // Before the field shows, the program makes the project window from the photo's reduced
        // picture and takes no Esc: the reading that Esc stops has not begun.
        EXPECT_TRUE(WaitProgress(task, progress, true, 5)) << "no progress field while the photo was read";
        meanwhile(start);
        EXPECT_TRUE(WaitProgress(task, progress, false, 10)) << "the reading never ended";
        EXPECT_TRUE(WaitRest()) << "the program works on";
        return CpuTicks() - start;
    };
    const auto blue = [](const std::string& png) {
        const QImage image = Shot(png);
        int n = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                n += qBlue(image.pixel(x, y)) > 180 && qRed(image.pixel(x, y)) < 80 && qGreen(image.pixel(x, y)) < 80;
        return n;
    };
    const std::string png = (dir_ / "shown.png").string();

    // Read whole, the photo opens in a project; closed again.
    const long whole = openSlow([](long) {});
    const bool opened = SnapUntil(task, png, [&](const std::string& f) { return blue(f) > 1000; });
    if (const char* keep = std::getenv("TESSALY_X11_KEEP_SHOTS"))
        fs::copy_file(png, fs::path(keep) / "hostile-whole.png", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(opened) << "no project of the photo";
    Xdotool("key ctrl+w");
    ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& f) { return blue(f) == 0; })) << "the project did not close";

    // Esc once the reading is well under way (its progress shown, a tenth of its processor time
    // spent).
    const long stopped = openSlow([&](long start) {
        for (int i = 0; i < kPatienceSeconds * 10 && CpuTicks() - start < whole / 10; ++i)
            Sleep(20);
        // The keys are back with the program once the Open dialog has gone (under a window manager
        // at once; without one, when the program gives them back): Esc before that reaches nobody.
        const auto focusPid = [] { return xwindows::WindowPid(xwindows::FocusedWindow()); };
        for (int i = 0; i < 1200 && focusPid() != pid_; ++i)
            Sleep(50);
        EXPECT_EQ(focusPid(), pid_) << "the keys never came back to the program";
        Xdotool("key Escape");
    });
    // Unstopped, the reading spends the whole again; stopped, the decoding thread runs on only
    // until the busy main thread has handled the key (longer on a loaded machine).
    EXPECT_LT(stopped, whole * 2 / 3) << "Esc did not end the reading (processor ticks: " << stopped << " of " << whole << ")";
    Snap(task, png);
    if (const char* keep = std::getenv("TESSALY_X11_KEEP_SHOTS"))
        fs::copy_file(png, fs::path(keep) / "hostile-esc.png", fs::copy_options::overwrite_existing);
    EXPECT_EQ(blue(png), 0) << "the photo opened";
    EXPECT_TRUE(WaitMessageBox(task, 10).empty()) << "a message came";
    // The program still answers: File > Open shows its dialog again (the keys with the task window
    // once the message has gone: without a window manager the program gives them back).
    ASSERT_TRUE(Focus(task)) << "the task window did not take the keys";
    Xdotool("key ctrl+o");
    EXPECT_FALSE(WaitWindow("^Open$").empty()) << "the program does not answer";
    Xdotool("key Escape");
}

// Named on the command line, a file of a few kilobytes whose 2,000 empty scans cover a grey frame of
// 16384 x 16384 pixels is refused with its message at once: neither its reduced picture nor its
// working copy reads its scans, and the coefficients of its frame (512 MB, held whole while a
// progressive photo's scans are read) are never taken.
TEST_F(HostileJpegX11Test, ThousandsOfEmptyScansNamedOnTheCommandLineAreRefusedWithoutReadingThem)
{
    const std::string task = Start({"-N", "empty.jpg"});
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    const std::string png = (dir_ / "empty.png").string();
    EXPECT_TRUE(AnswerMessage(task, png)) << "no message";
    EXPECT_TRUE(WaitRest()) << "the program works on after the message";
    // The program's own start takes about a third of this.
    EXPECT_LT(PeakKilobytes(), 450 * 1024) << "the photo's scans were read";
    ASSERT_TRUE(Focus(task)) << "the task window did not take the keys";
    Xdotool("key ctrl+o");
    EXPECT_FALSE(WaitWindow("^Open$").empty()) << "the program does not answer";
    Xdotool("key Escape");
}

// A progressive photo of 16384 x 16384 pixels in 300 scans of 512 KB opened through File > Open:
// while its reduced picture is decoded (it takes many seconds) the window answers, and Esc stops
// the decode: no project opens, no message comes, and the program answers.
TEST_F(HostileJpegX11Test, TheWindowAnswersWhileALargePhotosReducedPictureIsDecodedAndEscStopsIt)
{
    ASSERT_NO_FATAL_FAILURE(DcScans(dir_ / "photos" / "wide.jpg", 300, true));
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Open(task, "wide.jpg");
    ASSERT_TRUE(WaitGone("^Open$")) << "the Open dialog stayed";
    // The project window is drawn, its work area's grey around the page (a few pixels of that grey
    // are elsewhere), while the decode goes on.
    const std::string png = (dir_ / "page.png").string();
    const auto page = [](const std::string& f) {
        const QImage image = Shot(f);
        int n = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                n += image.pixel(x, y) == qRgb(153, 153, 153);
        return n;
    };
    const bool shown = SnapUntil(task, png, [&](const std::string& f) { return page(f) > 1000; });
    if (const char* keep = std::getenv("TESSALY_X11_KEEP_SHOTS"))
        fs::copy_file(png, fs::path(keep) / "hostile-page.png", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(shown) << "no page shown";
    ASSERT_TRUE(Reducing()) << "the reduced picture was decoded before the page showed";
    // The window answers: events sent now are handled while the decode still runs.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PingAnswered(task)) << "the window does not answer";
    ASSERT_TRUE(Reducing()) << "the window answered only once the reduced picture was decoded";

    // Esc, once the keys are back with the program (without a window manager, once it gives them back).
    const auto focusPid = [] { return xwindows::WindowPid(xwindows::FocusedWindow()); };
    for (int i = 0; i < 1200 && focusPid() != pid_; ++i)
        Sleep(50);
    ASSERT_EQ(focusPid(), pid_) << "the keys never came back to the program";
    Xdotool("key Escape");
    ASSERT_TRUE(PingAnswered(task));
    for (int i = 0; i < 1200 && Reducing(); ++i)
        Sleep(50);
    EXPECT_FALSE(Reducing()) << "Esc did not stop the decode";
    EXPECT_TRUE(WaitRest()) << "the program works on";
    EXPECT_TRUE(SnapUntil(task, png, [&](const std::string& f) { return page(f) < 100; })) << "the project stayed open";
    if (const char* keep = std::getenv("TESSALY_X11_KEEP_SHOTS"))
        fs::copy_file(png, fs::path(keep) / "hostile-stopped.png", fs::copy_options::overwrite_existing);
    EXPECT_TRUE(WaitMessageBox(task, 10).empty()) << "a message came";
    ASSERT_TRUE(Focus(task)) << "the task window did not take the keys";
    Xdotool("key ctrl+o");
    EXPECT_FALSE(WaitWindow("^Open$").empty()) << "the program does not answer";
    Xdotool("key Escape");
}

// The Open dialog previews a progressive photo of 16384 x 16384 pixels in 300 scans of 512 KB (its
// reduced picture takes many seconds) and takes the user's keys meanwhile: another name typed while
// the preview's progress shows stops it and previews that photo instead, and Esc closes the dialog.
// The whole photo (a gigabyte of pixels) is never decoded, and the program rests and answers.
TEST_F(HostileJpegX11Test, TheOpenDialogTakesKeysWhileALargePhotoIsPreviewed)
{
    ASSERT_NO_FATAL_FAILURE(DcScans(dir_ / "photos" / "wide.jpg", 300, true));
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    const long before = PeakKilobytes();
    ASSERT_GT(before, 0);
    ASSERT_TRUE(Focus(task)) << "the task window did not take the keys";
    Xdotool("key ctrl+o");
    const std::string dialog = WaitWindow("^Open$");
    ASSERT_FALSE(dialog.empty()) << "no Open dialog";
    ASSERT_TRUE(Focus(dialog)) << "the Open dialog did not take the keys";
    const std::string png = (dir_ / "preview.png").string();
    const auto keep = [&](const char* name) {
        if (const char* out = std::getenv("TESSALY_X11_KEEP_SHOTS"))
            fs::copy_file(png, fs::path(out) / ("hostile-preview-" + std::string(name) + ".png"),
                          fs::copy_options::overwrite_existing);
    };
    // The preview's progress bar, filled in pure blue from its left as the reading goes.
    const auto progressShown = [](const std::string& f) {
        const QImage image = Shot(f);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == qRgb(0, 0, 255);
        return n >= 4;
    };
    const auto previewWide = [&](const char* name) {
        Xdotool("type --delay 30 'wide.jpg'");
        const bool shown = SnapUntil(dialog, png, progressShown);
        keep(name);
        return shown;
    };

    ASSERT_TRUE(previewWide("wide")) << "no progress of the preview shown (the dialog does not answer)";
    // Another name, typed over the first, while the large photo's preview is read.
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 'small.jpg'");
    const bool red = SnapUntil(dialog, png, [](const std::string& f) { return PixelsOfColour(f, 255, 0, 0) >= 100; });
    keep("small");
    EXPECT_TRUE(red) << "the photo named next is not previewed";

    Xdotool("key ctrl+a");
    ASSERT_TRUE(previewWide("wide-again")) << "no progress of the preview shown (the dialog does not answer)";
    // Esc: the first closes the name's completion list when that shows; the dialog takes the next.
    Xdotool("key Escape");
    ASSERT_TRUE(PingAnswered(dialog)) << "the dialog does not answer";
    if (!xwindows::Search("^Open$", true).empty())
        Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Open$")) << "Esc did not close the dialog";
    EXPECT_TRUE(WaitRest()) << "the program works on";
    // Decoded whole, the photo would take a gigabyte (the sanitizers keep some of what the reading
    // freed for a while).
    EXPECT_LT(PeakKilobytes() - before, 600 * 1024) << "the whole photo was decoded";
    EXPECT_TRUE(WaitMessageBox(task, 10).empty()) << "a message came";
    ASSERT_TRUE(Focus(task)) << "the task window did not take the keys";
    Xdotool("key ctrl+o");
    EXPECT_FALSE(WaitWindow("^Open$").empty()) << "the program does not answer";
    Xdotool("key Escape");
}
