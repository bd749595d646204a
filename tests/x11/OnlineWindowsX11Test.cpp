// The online service's windows in the program itself on a real X server, against the reference film
// server on loopback: Internet > ZezudEzo... > Import Photos, New Film..., "Internet" confirmed by
// its OK, the name and film id typed into "Enter Name and FilmID", the film's message and the new
// project's dialog answered; then "Picture Quality", whose group box title stays readable where
// the frame of the radio group runs behind it.
#include <QImage>

#include <algorithm>
#include <memory>
#include <string>

#include "../support/FilmServer.h"
#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class OnlineWindowsX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({});
        if (IsSkipped() || HasFatalFailure())
            return;
        const fs::path film = dir_ / "server/films/ROLL42";
        fs::create_directories(film);
        for (const char* n : {"0001.jpg", "0002.jpg"})
            fs::copy_file(fs::path(TESSALY_SOURCE_DIR) / "tests/platform_opc/data/photo1.jpg", film / n);
        server_ = std::make_unique<FilmServer>((dir_ / "server").string());
        ASSERT_NE(server_->port(), 0);
        // The service's server in the machine settings: host as a text, port as a 32-bit value.
        static const char digits[] = "0123456789abcdef";
        std::string host, port;
        for (unsigned char c : std::string("127.0.0.1") + '\0') {
            host += digits[c >> 4];
            host += digits[c & 15];
        }
        for (int i = 0; i < 4; ++i) {
            const unsigned b = (unsigned(server_->port()) >> (8 * i)) & 255;
            port += digits[b >> 4];
            port += digits[b & 15];
        }
        FILE* f = std::fopen((dir_ / "config/Tessaly/machine.reg").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f,
                     "TessalyRegistry 1\nkey = =\nkey =Software =\nkey =Software\\Tessaly =TYPrefData\n"
                     "key =Software\\Tessaly\\ZezudEzo =TYPrefData\nval =ServerName 1 =%s\nval =Port 4 =%s\nend\n",
                     host.c_str(), port.c_str());
        std::fclose(f);
    }
    void TearDown() override
    {
        ProgramX11Test::TearDown();
        server_.reset();
    }

    // A click at that place of the window (its own coordinates).
    static void Click(const std::string& window, int x, int y)
    {
        Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }

    std::unique_ptr<FilmServer> server_;
};

// Pixels of a thin line crossing a title: in the title's columns, pixels of the line's grey with
// the window's white right above and below them (a line seen through the gaps between letters).
int LineThroughTitle(const QImage& image, int lineY, QRgb ground, QRgb line)
{
    int left = image.width(), right = -1;
    for (int y = 0; y < lineY + 8 && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    int crossing = 0;
    for (int x = left; x <= right; ++x)
        crossing += (image.pixel(x, lineY) & 0xFFFFFF) == (line & 0xFFFFFF) &&
                    (image.pixel(x, lineY - 1) & 0xFFFFFF) == (ground & 0xFFFFFF) &&
                    (image.pixel(x, lineY + 1) & 0xFFFFFF) == (ground & 0xFFFFFF);
    return crossing;
}

}  // namespace

TEST_F(OnlineWindowsX11Test, ThePictureQualityTitleStandsOverTheFrameOfItsRadioGroup)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // Internet > ZezudEzo... > Import Photos > New Film... (the submenu's first item).
    ChooseMenuItem({"alt+i", "z", "i", "Return"});
    const std::string internet = WaitWindow("^Internet$");
    ASSERT_FALSE(internet.empty()) << "no window Internet";
    // Its bar's OK (the one-button form: OK at the right, Cancel at the left).
    Click(internet, 362, 306);
    const std::string enter = WaitWindow("^Enter Name and FilmID$");
    ASSERT_FALSE(enter.empty()) << "no window Enter Name and FilmID";
    Click(enter, 185, 25);
    Xdotool("type --delay 30 'Ann Lee'");
    Click(enter, 185, 70);
    Xdotool("type --delay 30 ROLL42");
    Click(enter, 213, 118);
    // The film's expiry date, then the new project's dialog, each answered by Return.
    ASSERT_TRUE(AnswerMessage(wid, (dir_ / "film.png").string())) << "no message about the film";
    const std::string project = WaitWindow("^New\\.\\.\\.$");
    ASSERT_FALSE(project.empty()) << "no dialog for the new project";
    ASSERT_TRUE(Focus(project));
    Xdotool("key Return");

    const std::string quality = WaitWindow("^Picture Quality$");
    ASSERT_FALSE(quality.empty()) << "no window Picture Quality";
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after showing Picture Quality";
    // The white window: the group box "Select a picture quality" at its top, and inside it the radio
    // group's frame, drawn in the window's grey line colour, whose top runs at y 8, behind the title.
    const std::string png = (dir_ / "quality.png").string();
    int crossing = -1;
    EXPECT_TRUE(SnapUntil(quality, png, [&](const std::string& file) {
        const QImage image = Shot(file);
        if (image.isNull() || image.height() < 100 || qGray(image.pixel(100, 100)) < 250)
            return false;
        crossing = LineThroughTitle(image, 8, qRgb(255, 255, 255), qRgb(192, 192, 192));
        return crossing == 0;
    })) << "the radio group's frame runs through the title at " << crossing << " pixels (" << png << ")";
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
        fs::copy_file(png, fs::path(out) / "picture-quality.png", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(Focus(quality));
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Picture Quality$")) << "Esc did not close Picture Quality";
}
