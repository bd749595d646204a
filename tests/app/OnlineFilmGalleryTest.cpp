// A film downloaded while the Gallery is open, against the reference film server on loopback: its
// thumbnails become the entries of the Images tab's "Internet" folder, which is made current, with
// the Gallery organising; with the Gallery closed the film's photos go into a project instead.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "../gallerywin/GalleryWindowFixture.h"
#include "../support/FilmServer.h"
#include "framework/core/CMenuBar.h"
#include "app/OnlineServiceSlots.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "exchange/online/ServiceWindows.h"
#include "exchange/online/ZezudEzoService.h"
#include "exchange/services/FileServices.h"
#include "foundation/Preferences.h"
#include "gallerywin/GalleryServices.h"
#include "projectwin/TVarnekDoc.h"

namespace fs = std::filesystem;
using namespace gwtest;

namespace {

constexpr const char* kFilm = "ROLL42";

class OnlineFilmGalleryTest : public GalleryWindowTest {
protected:
    void SetUp() override
    {
        GalleryWindowTest::SetUp();
        for (const char* n : {"0001.jpg", "0002.jpg"}) {
            fs::create_directories(dir_ / "server/films" / kFilm);
            fs::copy_file(fs::path(TESSALY_SOURCE_DIR) / "tests/platform_opc/data/photo1.jpg",
                          dir_ / "server/films" / kFilm / n);
        }
        server_ = std::make_unique<FilmServer>((dir_ / "server").string());
        ASSERT_NE(server_->port(), 0);
        PrefKeyRef section;
        GetPrefSection(section, "ZezudEzo", kPrefMachine);
        section->WriteString(String("ServerName"), String("127.0.0.1"));
        section->WriteLong(String("Port"), server_->port());
        // The film is one the user opened before: it has its folder and its menu item.
        fs::create_directories(dir_ / "data/Tessaly/ZezudEzo" / kFilm);
        files_ = std::make_unique<TFileServices>(NFSName((dir_ / "cache").c_str()), 64u << 20);
        files_->RegisterHandlers();
        GetGalleryWinSlots().files = files_.get();
        RegisterExchangeLayoutClasses();
        InstallOnlineService([this] { return files_.get(); });
        online_.reset(GetShellSlots().makeOnlineService(nullptr));
        online_->StartUp();
        xvt_test::ClearShownDialogs();
    }
    void TearDown() override
    {
        online_.reset();
        RemoveOnlineService();
        GetGalleryWinSlots() = GalleryWinSlots();
        if (server_) {
            PrefKeyRef section;
            GetPrefSection(section, "ZezudEzo", kPrefMachine);
            section->DeleteChild(String(kFilm));
            section->DeleteValue(String("ServerName"));
            section->DeleteValue(String("Port"));
        }
        server_.reset();
        GalleryWindowTest::TearDown();
        files_.reset();
    }
    // Internet > ZezudEzo > Import Photos > the film, once the user confirmed going on line.
    void ImportTheFilm()
    {
        ASSERT_EQ(GetZezudEzoService()->GetFilms(), std::vector<std::string>{kFilm});
        GetShellSlots().commands.runOnlineItem(0);
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }
    TAlbumNode* InternetFolder() const
    {
        TAlbumNode* tab = Doc()->FindImagesTab();
        return tab ? Doc()->FindFolder(tab, String("Internet")) : nullptr;
    }
    std::vector<std::string> EntryNames(TAlbumNode* folder) const
    {
        std::vector<std::string> names;
        for (TAlbumNode* e : folder->Children())
            names.push_back(fs::path(NativePath(static_cast<TAlbumEntry*>(e)->GetFileName())).filename().string());
        return names;
    }

    std::unique_ptr<FilmServer> server_;
    std::unique_ptr<TFileServices> files_;
    std::unique_ptr<ShellOnlineService> online_;
};

// The Gallery window's own menu bar lists the films under Internet > ZezudEzo..., to import under
// Import Photos and to send to under Export Photos, the known one when it opens and a new one as
// soon as it is added.
TEST_F(OnlineFilmGalleryTest, TheGallerysInternetMenuListsTheFilms)
{
    ASSERT_NE(Show(), nullptr);
    CMenuBar* bar = Win()->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const auto films = [bar] {
        std::vector<std::string> out;
        if (CMenuItem* menu = bar->FindMenuItem(262); menu && menu->GetSubmenu())
            for (const CMenuItem* sub : menu->GetSubmenu()->GetItems()) {
                out.push_back(std::string(sub->GetTitle().data()) + ":");
                if (sub->GetSubmenu())
                    for (const CMenuItem* item : sub->GetSubmenu()->GetItems())
                        out.push_back(std::string(item->GetTitle().data()) + " " + std::to_string(item->GetId()));
            }
        return out;
    };
    const std::string film(kFilm);
    EXPECT_EQ(films(), (std::vector<std::string>{"Import Photos:", "New Film... 277", film + " 9300",
                                                 "Export Photos:", "New Film... 280", film + " 9400"}));
    GetZezudEzoService()->AddFilm("ROLL43");
    EXPECT_EQ(films(),
              (std::vector<std::string>{"Import Photos:", "New Film... 277", film + " 9300", "ROLL43 9301",
                                        "Export Photos:", "New Film... 280", film + " 9400", "ROLL43 9401"}));
}

TEST_F(OnlineFilmGalleryTest, WithTheGalleryOpenTheFilmsThumbnailsFillItsInternetFolderAsOneUndoableStep)
{
    ASSERT_NE(Show(), nullptr);
    ASSERT_EQ(InternetFolder(), nullptr);
    ImportTheFilm();

    // The Gallery went into its organising mode; the thumbnails are the "Internet" folder's
    // entries, that folder open and the thumbnails shown.
    EXPECT_TRUE(Win()->IsExpanded());
    TAlbumNode* internet = InternetFolder();
    ASSERT_NE(internet, nullptr);
    EXPECT_TRUE(internet->IsOpen());
    EXPECT_EQ(Doc()->GetOpenFolder(), internet);
    // In the film's order, its first photo first.
    EXPECT_EQ(EntryNames(internet), (std::vector<std::string>{"t0001.jpg", "t0002.jpg"}));
    RunIdle();
    EXPECT_EQ(Images().size(), 2u);
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
        xvt_test::Grab(Native()).save(QString::fromStdString(std::string(out) + "/online-gallery.png"));
    // The film's message came; no project was made for the photos.
    bool expiry = false;
    for (const auto& d : xvt_test::ShownDialogs())
        expiry = expiry || d.text.find("This film will expire on") != std::string::npos;
    EXPECT_TRUE(expiry);
    RWOrdered* docs = app_->GetDocuments();
    for (std::size_t i = 0; docs && i < docs->entries(); ++i)
        EXPECT_EQ(dynamic_cast<TVarnekDoc*>(docs->at(i)), nullptr);

    // Edit > Undo takes the thumbnails out again; the folder stays, open and current.
    xvt_test::Key(Native(), Qt::Key_Z, "", false, true);
    xvt_test::Settle();
    app_->ProcessQueuedMessages();
    xvt_test::Settle();
    EXPECT_TRUE(InternetFolder()->Children().empty());

    // Downloading the film again with the folder there makes it current before the thumbnails come.
    Doc()->ChooseAddFolder(false, String(), nullptr);
    ASSERT_NE(Doc()->GetOpenFolder(), InternetFolder());
    ImportTheFilm();
    EXPECT_EQ(Doc()->GetOpenFolder(), InternetFolder());
    EXPECT_EQ(EntryNames(InternetFolder()), (std::vector<std::string>{"t0001.jpg", "t0002.jpg"}));
}

}  // namespace
