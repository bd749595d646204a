// JPEG files that would freeze the program, given to it through File > Open on a real X server: a
// small file whose header declares 65500 x 65500 pixels, and a small progressive file of
// thousands of scans. Each is refused with a message, without decoding the photo, and the program
// goes on.
#include <fstream>
#include <iterator>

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
        const std::string cmd = "gm convert -size 5000x5000 xc:blue -interlace Line -quality 50 '" +
                                (photos / "scans.jpg").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string scans = Bytes(photos / "scans.jpg");
        const size_t last = scans.rfind("\xFF\xDA");
        ASSERT_NE(last, std::string::npos);
        const std::string scan = scans.substr(last, scans.size() - 2 - last);
        std::string more;
        for (int i = 0; i < 2000; ++i)
            more += scan;
        scans.insert(scans.size() - 2, more);
        Put(photos / "scans.jpg", scans);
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
    void Open(const std::string& task, const std::string& name)
    {
        std::system(("xdotool windowactivate --sync " + task + " >/dev/null 2>&1 || xdotool windowfocus --sync " + task +
                     " >/dev/null 2>&1")
                        .c_str());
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
        // A reduced picture of the huge photo would take hundreds of megabytes. (A progressive
        // photo's coefficients are held whole while its scans are read: the limit is on scans.)
        if (std::string(name) == "huge.jpg")
            EXPECT_LT(PeakKilobytes() - before, 150 * 1024) << "the photo was decoded";
    }
    // The program still answers: File > Open shows its dialog again.
    Xdotool("key ctrl+o");
    EXPECT_FALSE(WaitWindow("^Open$").empty()) << "the program does not answer";
    Xdotool("key Escape");
}
