// A small PNG or TIFF followed by zeros up to 1.9 GB (a sparse file, a few KB on disk), given to the
// program itself on a real X server: named on the command line it opens as the small photo it is,
// and picked in the Open dialog it is previewed and the dialog answers Esc; the program never takes
// the file's length in memory (its peak stays far below it).
#include <fstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

constexpr uintmax_t kPaddedBytes = uintmax_t(1900) << 20;

class PaddedPhotoX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({});
        if (IsSkipped())
            return;
        for (const char* name : {"s.png", "s.tif"}) {
            const fs::path photo = dir_ / "photos" / name;
            const std::string cmd = std::string("gm convert -size 300x200 xc:") + (name[2] == 'p' ? "orange" : "blue") +
                                    " '" + photo.string() + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            fs::resize_file(photo, kPaddedBytes);
        }
    }

    // The program's peak resident memory so far, in MB (0 when it cannot be read).
    long PeakMegabytes() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                return std::stol(line.substr(6)) / 1024;
        return 0;
    }

    // Named on the command line, the photo opens: its colour fills the project window, no message.
    void OpensFromTheCommandLine(const char* name, int r, int g, int b)
    {
        const std::string wid = Start({"-N", (dir_ / "photos" / name).string()});
        ASSERT_FALSE(wid.empty()) << "the task window did not appear";
        EXPECT_TRUE(WaitForColour(wid, r, g, b, 2000)) << name << " does not open";
        EXPECT_TRUE(WaitMessageBox(wid, 1).empty()) << "a message over the opened photo";
        EXPECT_LT(PeakMegabytes(), 1400) << "the padding was read into memory";
    }
};

}  // namespace

TEST_F(PaddedPhotoX11Test, APaddedPngOpensFromTheCommandLine) { OpensFromTheCommandLine("s.png", 255, 165, 0); }

TEST_F(PaddedPhotoX11Test, APaddedTiffOpensFromTheCommandLine) { OpensFromTheCommandLine("s.tif", 0, 0, 255); }

// Picked in the Open dialog's list, each padded photo is previewed in turn, and Esc closes the dialog.
TEST_F(PaddedPhotoX11Test, PaddedPhotosArePreviewedAndTheOpenDialogAnswersEsc)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    const std::string dialog = WaitFirst([] { return xwindows::Search("^Open$", true); });
    ASSERT_FALSE(dialog.empty()) << "no Open dialog";
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after opening the dialog";
    ASSERT_TRUE(Focus(dialog)) << "the dialog did not take the keys";
    // The last file of the list (s.tif, blue), then the one before (s.png, orange).
    struct Step {
        const char* keys;
        int r, g, b;
    };
    for (const Step& step : {Step{"key shift+Tab End", 0, 0, 255}, Step{"key Up", 255, 165, 0}}) {
        SCOPED_TRACE(step.keys);
        Xdotool(step.keys);
        const std::string png = (dir_ / "preview.png").string();
        EXPECT_TRUE(SnapUntil(dialog, png, [&](const std::string& p) { return PixelsOfColour(p, step.r, step.g, step.b) >= 100; }))
            << "no preview";
        ASSERT_TRUE(WaitRest()) << "the program never came to rest after the preview";
    }
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Open$", dialog)) << "Esc did not close the dialog";
    EXPECT_LT(PeakMegabytes(), 1400) << "the padding was read into memory";
}
