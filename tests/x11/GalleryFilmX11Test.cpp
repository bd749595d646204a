// Photos of the Gallery added to a film of the online service, in the program itself on a real X
// server against the reference film server on loopback: an album made through the Gallery's own
// dialogs, its photos selected with Ctrl+A, Internet > ZezudEzo... > Export Photos > the film chosen
// from the keyboard, the questions answered with Return; the server then holds the photos and no copy is
// left behind. And the film's title under each window's Import Photos fetches the film, under Export
// Photos sends to it.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "../support/FilmServer.h"
#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class GalleryFilmX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"red.jpg", "red"}, {"blue.jpg", "blue"}});
        if (IsSkipped() || HasFatalFailure())
            return;
        const fs::path film = dir_ / "server/films/ROLL42";
        fs::create_directories(film);
        for (const char* n : {"0001.jpg", "0002.jpg"})
            fs::copy_file(fs::path(TESSALY_SOURCE_DIR) / "tests/platform_opc/data/photo1.jpg", film / n);
        server_ = std::make_unique<FilmServer>((dir_ / "server").string());
        ASSERT_NE(server_->port(), 0);
        // A film the user opened before: its folder, and the service's server in the settings.
        fs::create_directories(dir_ / "data/Tessaly/ZezudEzo/ROLL42");
        const std::string host = "127.0.0.1";
        std::string hostHex;
        static const char digits[] = "0123456789abcdef";
        for (unsigned char c : host + '\0') {
            hostHex += digits[c >> 4];
            hostHex += digits[c & 15];
        }
        const auto dword = [](uint32_t v) {
            std::string hex;
            for (int i = 0; i < 4; ++i) {
                const unsigned b = (v >> (8 * i)) & 255;
                hex += digits[b >> 4];
                hex += digits[b & 15];
            }
            return hex;
        };
        const std::string port = dword(server_->port());
        FILE* f = std::fopen((dir_ / "config/Tessaly/machine.reg").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The film holds 2 of its 24 free places, as its last download said.
        std::fprintf(f,
                     "TessalyRegistry 1\nkey = =\nkey =Software =\nkey =Software\\Tessaly =TYPrefData\n"
                     "key =Software\\Tessaly\\ZezudEzo =TYPrefData\nval =ServerName 1 =%s\nval =Port 4 =%s\n"
                     "key =Software\\Tessaly\\ZezudEzo\\ROLL42 =TYPrefData\nval =ServerName 1 =%s\n"
                     "val =Port 4 =%s\nval =Max 4 =%s\nval =Current 4 =%s\nend\n",
                     hostHex.c_str(), port.c_str(), hostHex.c_str(), port.c_str(), dword(24).c_str(),
                     dword(2).c_str());
        std::fclose(f);
    }
    void TearDown() override
    {
        ProgramX11Test::TearDown();
        server_.reset();
    }

    // Return for each question the program asks (never for its transfer window, "ZezudEzo") until
    // done holds;
    // at most a minute.
    template <class Done>
    bool AnswerUntil(const std::string& task, Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            const std::string active = Active();
            const std::string name = xwindows::WindowName(active);
            if (!active.empty() && active != task && !name.empty() && name.rfind("ZezudEzo", 0) != 0) {
                if (const char* out = std::getenv("TESSALY_SCREENSHOTS"); out && questions_ < 5)
                    Snap(active,
                         std::string(out) + "/gallery-film-question-" + std::to_string(++questions_) + ".png");
                Xdotool("key Return");
            }
            Sleep(300);
        }
        return true;
    }

    // The images the server holds in the film.
    std::size_t ServerImages() const
    {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir_ / "server/films/ROLL42"))
            n += e.path().extension() == ".jpg";
        return n;
    }
    // When the film's thumbnails were last fetched (the oldest of the two).
    fs::file_time_type Fetched() const
    {
        const fs::path film = dir_ / "data/Tessaly/ZezudEzo/ROLL42";
        std::error_code e1, e2;
        const fs::file_time_type a = fs::last_write_time(film / "t0001.jpg", e1);
        const fs::file_time_type b = fs::last_write_time(film / "t0002.jpg", e2);
        return e1 || e2 ? fs::file_time_type::min() : std::min(a, b);
    }
    // The window manager's active window; without one, the window with the keyboard (its id).
    static std::string Active()
    {
        std::string active = xwindows::ActiveWindow();
        if (active.empty())
            active = xwindows::FocusedWindow();
        return active.substr(0, active.find('\n'));
    }
    static bool TaskWindowActive(const std::string& task) { return Active() == task; }

    std::unique_ptr<FilmServer> server_;
    int questions_ = 0;
};

}  // namespace

TEST_F(GalleryFilmX11Test, TheSelectedPhotosGoToTheFilmChosenInTheGallerysInternetMenu)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Trip", "\"red.jpg\" \"blue.jpg\"");
    Xdotool("key ctrl+a");
    // Internet > ZezudEzo... > Export Photos opens on New Film...; the film is the next item.
    ChooseMenuItem({"alt+i", "z", "e", "Down Return"});
    const fs::path film = dir_ / "server/films/ROLL42";
    const fs::path cards = dir_ / "data/Tessaly/ZezudEzo/ROLL42";
    const auto cardsLeft = [&] {
        for (const auto& e : fs::directory_iterator(cards))
            if (e.path().filename().string().rfind("Card", 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(AnswerUntil(wid, [&] { return fs::exists(film / "0004.jpg"); })) << "the photos did not go up";
    EXPECT_FALSE(fs::exists(film / "0005.jpg"));
    // The film is shown again with its new photos; the copies made for it are gone.
    EXPECT_TRUE(AnswerUntil(wid, [&] { return fs::exists(cards / "t0004.jpg") && !cardsLeft(); }))
        << "copies left or the film not shown again";
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
        Snap(wid, std::string(out) + "/gallery-film.png");
}

// The film's title is under Import Photos and Export Photos of Internet > ZezudEzo... in each
// window's own menu bar, reached with the menu keys: under Import Photos it fetches the film's
// thumbnails and sends nothing, under Export Photos it sends the project's page to the film.
TEST_F(GalleryFilmX11Test, EachWindowsImportPhotosFetchesTheFilmAndExportPhotosSendsToIt)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    const auto newProject = [&] {
        ASSERT_NO_FATAL_FAILURE(NewProjectByKeys());
    };
    const auto openGallery = [&] {
        // Gallery > Open Gallery.
        ChooseFirstItem("alt+g");
        ASSERT_TRUE(WaitRest());
    };
    const struct {
        const char* window;
        std::function<void()> before;
        const char* submenu;  // the submenu's key: i Import Photos, e Export Photos
        std::size_t sent;     // images the film gains
        bool placed;          // the film's photo comes onto a page that showed none
    } walks[] = {
        {"task-window", [] {}, "i", 0, true},
        {"project-window", newProject, "i", 0, true},
        {"project-window", [] {}, "e", 1, false},
        {"Gallery", openGallery, "i", 0, false},
    };
    // The film's photo (red above, blue below) shown in the task window.
    const std::string png = (dir_ / "walk.png").string();
    const auto photoShown = [&] {
        Snap(wid, png);
        return PixelsOfColour(png, 255, 0, 0) >= 10 && PixelsOfColour(png, 0, 0, 255) >= 10;
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(std::string(w.window) + ", " + w.submenu);
        w.before();
        ASSERT_FALSE(HasFatalFailure());
        const std::size_t images = ServerImages();
        const fs::file_time_type fetched = Fetched();
        // Internet > ZezudEzo... > the submenu opens on New Film...; the film is the next item.
        ChooseMenuItem({"alt+i", "z", w.submenu, "Down Return"});
        ASSERT_FALSE(HasFatalFailure());
        // Done once the film has been fetched again (after what was sent), its messages answered, an
        // imported photo placed (after the questions of a new page and of its quality, which
        // follow the fetch) and the program at rest with the task window in front.
        EXPECT_TRUE(AnswerUntil(wid, [&] {
            return Fetched() > fetched && ServerImages() >= images + w.sent && TaskWindowActive(wid) &&
                   (!w.placed || photoShown()) && WaitRest() && TaskWindowActive(wid);
        })) << "the film was not fetched; shown:\n"
            << ShownWindows();
        EXPECT_EQ(ServerImages(), images + w.sent);
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            Snap(wid, std::string(out) + "/film-menus-" + w.window + "-" + w.submenu + ".png");
    }
}

// Two photos of the film inserted at once: the first downloaded at the quality chosen, the
// question for the second cancelled. The run places nothing, but what was downloaded stays in the
// film's folder: inserting that photo again places it without a new download (its question "You
// have already downloaded this image..." answered with Cancel keeps the copy there).
TEST_F(GalleryFilmX11Test, APhotoDownloadedBeforeALaterCancelIsKeptForTheNextInsertion)
{
    // The film's thumbnails as its last download left them.
    const fs::path cards = dir_ / "data/Tessaly/ZezudEzo/ROLL42";
    for (const char* n : {"t0001.jpg", "t0002.jpg"})
        fs::copy_file(fs::path(TESSALY_SOURCE_DIR) / "tests/platform_opc/data/photo1.jpg", cards / n);
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    ASSERT_NO_FATAL_FAILURE(NewProjectByKeys());
    const std::string png = (dir_ / "page.png").string();
    const auto photoShown = [&] {
        Snap(wid, png);
        return PixelsOfColour(png, 255, 0, 0) >= 10 && PixelsOfColour(png, 0, 0, 255) >= 10;
    };
    // The Insert dialog taken to the film's folder, then both thumbnails chosen.
    Xdotool("key ctrl+i");
    TypeIntoDialog("^Insert$", cards.string());
    TypeIntoDialog("^Insert$", "\"t0001.jpg\" \"t0002.jpg\"");
    // The first photo's quality: as proposed.
    const std::string first = WaitWindow("^Picture Quality$");
    ASSERT_FALSE(first.empty()) << "no quality question; shown:\n" << ShownWindows();
    ASSERT_TRUE(Focus(first));
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Picture Quality$", first));
    // The second photo's quality, asked once the first is downloaded: cancelled.
    const std::string second = WaitWindow("^Picture Quality$");
    ASSERT_FALSE(second.empty()) << "no question for the second photo; shown:\n" << ShownWindows();
    EXPECT_TRUE(fs::exists(cards / "0001.jpg")) << "the first photo was not downloaded before the second question";
    ASSERT_TRUE(Focus(second));
    Xdotool("key Escape");
    ASSERT_TRUE(WaitGone("^Picture Quality$", second));
    ASSERT_TRUE(WaitRest());
    EXPECT_FALSE(photoShown()) << "the cancelled run placed photos";
    ASSERT_TRUE(fs::exists(cards / "0001.jpg")) << "the downloaded photo was thrown away";

    // The same photo again: the copy downloaded before is placed, without a quality question.
    Xdotool("key ctrl+i");
    TypeIntoDialog("^Insert$", "t0001.jpg");
    const std::string again = WaitMessageBox(wid, kPatienceSeconds * 10);
    ASSERT_FALSE(again.empty()) << "no question about the photo downloaded before; shown:\n" << ShownWindows();
    ASSERT_TRUE(Focus(again));
    Xdotool("key Escape");
    ASSERT_TRUE(WaitGone("^Tessaly$", again));
    bool asked = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    while (!photoShown() && std::chrono::steady_clock::now() < end) {
        asked = asked || !xwindows::Search("^Picture Quality$", true).empty();
        Sleep(100);
    }
    EXPECT_TRUE(photoShown()) << "the photo downloaded before was not placed";
    EXPECT_FALSE(asked) << "the kept photo was downloaded again";
}
