// JPEG files cut short, opened through File > Open on a real X server: a file holding only the
// markers before its image data, and one cut inside its data, are refused with a message and open
// no project; a file that lacks only its end marker opens as usual.
#include <fstream>
#include <iterator>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class DamagedJpegX11Test : public ProgramX11Test {
protected:
    static std::string Bytes(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    void SetUp() override
    {
        SetUpPhotos({});
        if (IsSkipped())
            return;
        const fs::path photos = dir_ / "photos";
        // An orange photo of clouds, so that its data is long.
        const std::string whole = (photos / "whole.jpg").string();
        const std::string cmd = "gm convert -size 1200x900 plasma:orange-orange -quality 90 '" + whole + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::string bytes = Bytes(whole);
        ASSERT_GT(bytes.size(), 200000u);
        // The start of scan segment: its marker, then its length.
        const size_t sos = bytes.find("\xFF\xDA");
        ASSERT_NE(sos, std::string::npos);
        const size_t data = sos + 2 + (size_t(uint8_t(bytes[sos + 2])) << 8 | uint8_t(bytes[sos + 3]));
        Put(photos / "header.jpg", bytes.substr(0, data));
        Put(photos / "cut.jpg", bytes.substr(0, 40 * 1024));
        Put(photos / "noend.jpg", bytes.substr(0, bytes.size() - 2));
    }
    void Open(const std::string& task, const std::string& name)
    {
        ASSERT_TRUE(Focus(task)) << "the task window did not take the keys";
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", name);
    }
    // Pixels of the photo's orange (the noise spreads it) on a grid of every fourth pixel.
    static int Orange(const std::string& png)
    {
        const QImage image = Shot(png);
        int n = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4) {
                const QRgb p = image.pixel(x, y);
                n += qRed(p) > 200 && qGreen(p) > 100 && qGreen(p) < 220 && qBlue(p) < 100;
            }
        return n;
    }
};

}  // namespace

TEST_F(DamagedJpegX11Test, AFileCutShortIsRefusedWithAMessage)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    const std::string png = (dir_ / "window.png").string();
    for (const char* name : {"header.jpg", "cut.jpg"}) {
        SCOPED_TRACE(name);
        Open(task, name);
        const std::string box = (dir_ / (std::string(name) + ".png")).string();
        EXPECT_TRUE(AnswerMessage(task, box)) << "no message";
        ASSERT_TRUE(WaitRest()) << "the program works on after the message";
        // No project of the photo stays: none of the grey that stands for the data missing.
        Snap(task, png);
        if (const char* keep = std::getenv("TESSALY_X11_KEEP_SHOTS"))
            fs::copy_file(box, fs::path(keep) / ("damaged-" + std::string(name) + ".png"), fs::copy_options::overwrite_existing);
        EXPECT_LT(PixelsOfColour(png, 128, 128, 128), 1000) << "a project of the damaged photo stays";
    }
    // A photo whose data is whole opens without a word, its end marker missing or not.
    Open(task, "noend.jpg");
    EXPECT_TRUE(SnapUntil(task, png, [](const std::string& f) { return Orange(f) > 1000; })) << "the photo did not open";
    EXPECT_TRUE(WaitMessageBox(task, 10).empty()) << "a message came";
}
