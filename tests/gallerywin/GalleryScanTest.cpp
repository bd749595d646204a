// pkg-config: GraphicsMagick++
// Scan/Camera in the Gallery window, from SANE's test device: the list of scanning sources and the
// button, and the scanned pages added after the open album's last photo, one undoable step each.
#include <Magick++.h>

#include <filesystem>
#include <memory>

#include "GalleryWindowFixture.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CNativeView.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "exchange/services/FileServices.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "plugins/scan/ScanSlots.h"
#include "plugins/scan/TwainScanner.h"
#include "twain/TwainLibrary.h"

using namespace gwtest;

namespace {

class GalleryScanTest : public GalleryWindowTest {
protected:
    void SetUp() override
    {
        static const bool started = (Magick::InitializeMagick(nullptr), true);
        (void)started;
        GalleryWindowTest::SetUp();
        ToolkitInit();
        InstallFlashPixWriter();
        files_ = std::make_unique<TFileServices>(NFSName((dir_ / "cache").c_str()), 1u << 30);
        files_->RegisterHandlers();
        Files() = files_.get();
        InstallProjectScanning([] { return Files(); }, &reports_);
        twain::ResetLibrary();
        // The source's interface: grey at 25 dpi, from the feeder when a test says so.
        twain::SetSourceInterface([this](const char*, twain::ScanSettings* s) {
            menusDuringScan_ = MenuStates();
            s->mode = "Gray";
            s->dpi = 25;
            s->useFeeder = feeder_;
            return true;
        });
    }
    void TearDown() override
    {
        GalleryWindowTest::TearDown();
        twain::ResetLibrary();
        RemoveProjectScanning();
        Files() = nullptr;
        files_.reset();
        ToolkitReleaseFileList();
        PTile::PurgeTiles(nullptr, true);
        ToolkitTerminate();
        PTile::FreeCacheTables();
    }
    static TFileServices*& Files()
    {
        static TFileServices* files = nullptr;
        return files;
    }
    void Ctrl(int key)
    {
        xvt_test::Key(Native(), key, "", false, true);
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }
    // An album titled "Scans" holding one photo, made by keys in the organising mode (left on).
    void AlbumWithOnePhoto()
    {
        Win()->DoCommand(TAlbumWin::kOrganize, nullptr);  // as Gallery > Organize Gallery does
        xvt_test::Settle();
        Ctrl(Qt::Key_B);
        for (char c : std::string("Scans"))
            xvt_test::Key(Native(), Qt::Key_A + (std::toupper(c) - 'A'), std::string(1, c));
        xvt_test::Key(Native(), Qt::Key_Return, "\r");
        xvt_test::Settle();
        Chosen() = {Photo("x.jpg", Qt::red)};
        Ctrl(Qt::Key_T);
        RunIdle();
    }
    void AnswerSave(const std::string& name, bool ok = true)
    {
        xvt_test::Answer a;
        a.ok = ok;
        a.text = (dir_ / name).string();
        xvt_test::PushAnswer(a);
    }
    std::vector<std::string> FolderTitles() const
    {
        std::vector<std::string> out;
        if (TAlbumNode* folder = Doc()->GetOpenFolder())
            for (TAlbumNode* e : folder->Children())
                out.push_back(e->GetTitle().CStr());
        return out;
    }

    // The enabled states of the Gallery window's menus.
    std::vector<bool> MenuStates() const
    {
        std::vector<bool> out;
        if (CMenuBar* bar = Win() ? Win()->GetMenuBar() : nullptr)
            for (CSubmenu* menu : bar->GetItems())
                out.push_back(menu->IsEnabled());
        return out;
    }
    // A fresh Gallery over an empty data folder.
    void ReopenGallery()
    {
        if (TAlbumDoc* doc = Doc()) {
            Access()->ForgetAlbumDoc();
            doc->CloseAllWindows();
            delete doc;
        }
        std::filesystem::remove_all(dir_ / "data");
        std::filesystem::create_directories(dir_ / "data");
        Show();
        AlbumWithOnePhoto();
    }

    std::vector<bool> menusDuringScan_;
    std::unique_ptr<TFileServices> files_;
    sanetest::Reports reports_;
    bool feeder_ = false;
};

// With SANE's test device the list names it and is enabled with the button; without any device
// both stay disabled and the button's shortcut does nothing.
TEST_F(GalleryScanTest, SourceListAndButtonFollowTheScanningSources)
{
    struct Row {
        const char* backends;
        std::vector<std::string> items;
    };
    for (const Row& row : {Row{"test", {"Noname frontend-tester"}}, Row{"", {}}}) {
        SCOPED_TRACE(row.backends);
        WriteSaneDevices(row.backends);
        ResetTwainSources();
        ProbeScanning();  // the listing of the program's start, ended
        ReopenGallery();
        auto* list = dynamic_cast<NListButton*>(Win()->View(1769));
        ASSERT_NE(list, nullptr);
        std::vector<std::string> items;
        for (const CString& s : list->GetItems())
            items.push_back(s.str());
        EXPECT_EQ(items, row.items);
        const bool on = !row.items.empty();
        EXPECT_EQ(list->IsEnabled(), on);
        EXPECT_EQ(Win()->View(1767)->IsEnabled(), on);
        EXPECT_EQ(Doc()->GetScanSources().size(), row.items.size());
        if (on) {
            EXPECT_EQ(Win()->GetSelectedSource(), 0);
        }
        // The window's own menu bar lists the same sources under File > Single Scan.
        CMenuBar* bar = Win()->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        CMenuItem* scan = bar->FindMenuItem(188);
        ASSERT_TRUE(scan && scan->GetSubmenu());
        std::vector<std::string> listed;
        for (const CMenuItem* item : scan->GetSubmenu()->GetItems())
            listed.push_back(std::string(item->GetTitle().data()) + (item->GetId() > 9000 && item->GetId() < 9100 ? "" : " (not a scan command)"));
        EXPECT_EQ(listed, row.items);
        // Enabled with a source, out of the organising mode (Ctrl+K leaves it).
        Ctrl(Qt::Key_K);
        Win()->UpdateMenus(bar);
        EXPECT_EQ(bar->IsItemEnabled(188), on);
        const uint32_t before = Doc()->GetUndoCount();
        if (!on) {
            Ctrl(Qt::Key_E);  // the button's shortcut
            EXPECT_EQ(Doc()->GetUndoCount(), before);
            EXPECT_EQ(FolderTitles(), (std::vector<std::string>{"x.jpg"}));
        }
    }
}

// A click on Scan/Camera with the album open: each page saved is added after the album's last
// photo in the order scanned, one "Add Image" step each; Ctrl+Z takes them back out one by one.
TEST_F(GalleryScanTest, ScannedPagesFollowTheLastPhotoAndUndoByKey)
{
    struct Row {
        bool feeder;
        std::vector<std::string> saved;
    };
    for (const Row& row : {Row{true, {"first.fpx", "second.fpx", "third.fpx"}}, Row{false, {"first.fpx"}}}) {
        SCOPED_TRACE(row.saved.size());
        WriteSaneDevices("test");
        ResetTwainSources();
        ProbeScanning();
        ReopenGallery();
        ASSERT_EQ(FolderTitles(), (std::vector<std::string>{"x.jpg"}));
        ASSERT_TRUE(Win()->View(1767)->IsEnabled());
        feeder_ = row.feeder;
        for (const std::string& name : row.saved)
            AnswerSave(name);
        if (row.feeder)
            AnswerSave("fourth.fpx", false);  // the series ends when a save is cancelled
        const uint32_t before = Doc()->GetUndoCount();
        const std::vector<bool> menus = MenuStates();
        ASSERT_FALSE(menus.empty());

        Ctrl(Qt::Key_E);  // the Scan/Camera button's shortcut
        EXPECT_EQ(menusDuringScan_, std::vector<bool>(menus.size(), false));
        EXPECT_EQ(MenuStates(), menus);

        std::vector<std::string> expected{"x.jpg"};
        expected.insert(expected.end(), row.saved.begin(), row.saved.end());
        EXPECT_EQ(FolderTitles(), expected);
        for (const std::string& name : row.saved)
            EXPECT_TRUE(std::filesystem::exists(dir_ / name)) << name;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "fourth.fpx"));
        EXPECT_EQ(Doc()->GetUndoCount(), before + row.saved.size());
        RWCString undoName;
        EXPECT_EQ(std::string(Doc()->GetUndoName(undoName).data()), "Add Image");
        EXPECT_TRUE(reports_.codes.empty());

        for (std::size_t i = 0; i < row.saved.size(); ++i)
            Ctrl(Qt::Key_Z);
        EXPECT_EQ(FolderTitles(), (std::vector<std::string>{"x.jpg"}));
    }
}

}  // namespace
