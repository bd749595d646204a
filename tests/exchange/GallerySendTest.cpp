// pkg-config: GraphicsMagick++
// Send E-mail of the Gallery's open photos through the Gallery document's commands: each photo a
// JPEG copy for the mail program in its private folder, the mail client (a recording stand-in for
// xdg-email) started with the copies, a missing file reported and left out, nothing sent without an
// open photo. The exports delete only what they wrote.
#include <Magick++.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FakeMailClient.h"
#include "engine/images/ImageObject.h"
#include "exchange/actions/GallerySend.h"
#include "exchange/online/ZezudEzoService.h"
#include "exchange/services/FileServices.h"
#include "exchange/services/MailLink.h"
#include "exchange/services/PictraShare.h"
#include "foundation/Preferences.h"
#include "gallery/GalleryFixture.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

using mailtest::ReadAll;

class GallerySendTest : public GalleryTest {
protected:
    void SetUp() override
    {
        static const bool started = (Magick::InitializeMagick(nullptr), true);
        (void)started;
        GalleryTest::SetUp();
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        mailtest::InstallFakeMailClient(dir_ + "/bin", dir_ + "/args");
        setenv("PATH", (dir_ + "/bin:/usr/bin:/bin").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
        ASSERT_TRUE(link_.ReadSettings());
        files_ = std::make_unique<TFileServices>(NFSName((dir_ + "/imagecache").c_str()), 1u << 30);
        files_->RegisterHandlers();
        SetCommandChannel(&link_);
        InstallGallerySending(files_.get());
        doc_->LoadGallery();
    }
    void TearDown() override
    {
        // A client the test started waiting is told to end, and has ended, before its folder goes.
        if (!clientStop_.empty()) {
            std::ofstream{clientStop_};
            AwaitOutside([] { return !TPictraShare::FindRunningClient(); });
            EXPECT_FALSE(TPictraShare::FindRunningClient()) << "the sharing client did not end";
        }
        RemoveGallerySending();
        SetCommandChannel(nullptr);
        SetSharingClient("");
        files_.reset();
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("XDG_CACHE_HOME");
        GalleryTest::TearDown();
    }
    // A real JPEG photo of w x h pixels at 300 dpi in the album's folder, as an open entry.
    TAlbumEntry* AddJpeg(TAlbumNode* folder, const char* name, int w, int h)
    {
        Magick::Image image{Magick::Geometry(w, h), Magick::Color("red")};
        image.magick("JPEG");
        image.density(Magick::Geometry(300, 300));
        image.write(dir_ + "/" + name);
        auto* e = new TAlbumEntry(FicNom(NFSName((dir_ + "/" + name).c_str()), FileTypePtr::ConstructFromCode(TypeCode("JPEG"))));
        folder->InsertAfter(e, nullptr);
        e->SetOpen(true);
        return e;
    }
    std::string ClientArguments() { return mailtest::RecordedArguments(dir_ + "/args"); }
    // The photo-sharing client's setting ("" removes it).
    static void SetSharingClient(const std::string& program)
    {
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        ASSERT_TRUE(paths);
        if (program.empty())
            paths->DeleteValue(String("PictraShare"));
        else
            paths->WriteString(String("PictraShare"), String(program.c_str()));
    }

    std::string oldPath_;
    std::string clientStop_;  // the file that ends a waiting client the test started
    TMailLink link_;
    std::unique_ptr<TFileServices> files_;
};

TEST_F(GallerySendTest, TheOpenPhotosGoAsCopiesAndAMissingOneIsReported)
{
    TAlbumNode* folder = ImagesFolder("Trip");
    folder->SetOpen(true);
    AddJpeg(folder, "c.jpg", 200, 600);
    TAlbumEntry* missing = AddJpeg(folder, "b.jpg", 10, 10);
    AddJpeg(folder, "a.jpg", 900, 300);
    AddJpeg(folder, "closed.jpg", 10, 10)->SetOpen(false);
    ::unlink((dir_ + "/b.jpg").c_str());
    (void)missing;
    xvt_test::ClearShownDialogs();
    doc_->DoCommand(8508, nullptr);  // the E-Mail button; the photos go in the album's order

    // The copies under the photos' own names, in a folder of this mail's own.
    const std::string mail = dir_ + "/cache/Tessaly/Mail/";
    const std::string first = mail + "1/";
    EXPECT_EQ(ClientArguments(), "--attach\n" + first + "c.jpg\n--attach\n" + first + "a.jpg\n");
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text, "Unable to find the file " + dir_ + "/b.jpg.");
    // The copies fit 400 x 400 pixels, read back by GraphicsMagick.
    Magick::Image a(first + "a.jpg"), c(first + "c.jpg");
    EXPECT_EQ(a.magick(), "JPEG");
    EXPECT_EQ(a.columns(), 400u);
    EXPECT_EQ(c.rows(), 400u);
    // The desktop's mail program takes the files alone: no batch file is left beside them.
    EXPECT_FALSE(std::filesystem::exists(mail + "BatchFile"));

    // Sent again: new copies in a folder of their own.
    ::unlink((dir_ + "/args").c_str());
    GetGallerySlots().sendByMail(*doc_);
    EXPECT_EQ(ClientArguments(), "--attach\n" + mail + "2/c.jpg\n--attach\n" + mail + "2/a.jpg\n");
}

TEST_F(GallerySendTest, NothingOpenIsRefusedBeforeAnythingIsWritten)
{
    TAlbumNode* folder = ImagesFolder("Trip");
    folder->SetOpen(true);
    AddJpeg(folder, "a.jpg", 20, 20)->SetOpen(false);
    xvt_test::ClearShownDialogs();
    doc_->DoMenuCommand(285, 0, 0);  // Internet > Send E-mail
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "warning");
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text, "You must first select one or more files to send.");
    EXPECT_NE(access((dir_ + "/args").c_str(), F_OK), 0);
}

// Internet > ZezudEzo > New Film... and the film's item count the open photos before anything is
// converted: none is refused by both, more than 40 by New Film only.
TEST_F(GallerySendTest, TheFilmItemsCountTheOpenPhotosFirst)
{
    TZezudEzoService service;
    service.SetUpFolder(dir_ + "/ZezudEzo");
    service.AddFilm("ROLL42");
    SetZezudEzoService(&service);
    TAlbumNode* folder = ImagesFolder("Trip");
    folder->SetOpen(true);
    AddJpeg(folder, "closed.jpg", 10, 10)->SetOpen(false);
    xvt_test::ClearShownDialogs();
    doc_->DoMenuCommand(280, 0, 0);
    doc_->DoMenuCommand(9400, 0, 0);
    for (int i = 0; i < 41; ++i)
        AddJpeg(folder, ("p" + std::to_string(i) + ".jpg").c_str(), 10, 10);
    doc_->DoMenuCommand(280, 0, 0);
    SetZezudEzoService(nullptr);
    std::vector<std::string> texts;
    for (const auto& d : xvt_test::ShownDialogs())
        texts.push_back(d.kind + ": " + d.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"warning: You must first select one or more files to send.",
                                               "warning: You must first select one or more files to send.",
                                               "warning: You can't send more than 40 images at a time."}));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/ZezudEzo/Card0.jpg"));
}

// A failed export removes what it wrote, never a file that was there before.
TEST_F(GallerySendTest, AFailedExportLeavesAnEarlierFileAlone)
{
    std::ofstream(dir_ + "/broken.jpg") << "not a picture";
    const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    struct Case {
        const char* name;
        bool existed;
    };
    for (const Case& c : {Case{"fresh.jpg", false}, Case{"earlier.jpg", true}}) {
        SCOPED_TRACE(c.name);
        const std::string target = dir_ + "/" + c.name;
        if (c.existed)
            std::ofstream(target) << "kept";
        int16_t cancelled = 7;
        EXPECT_EQ(files_->ExportForZezudEzo(NFSName((dir_ + "/broken.jpg").c_str()), jpeg, NFSName(target.c_str()),
                                            nullptr, &cancelled),
                  0);
        EXPECT_EQ(cancelled, 0);
        EXPECT_EQ(access(target.c_str(), F_OK) == 0, c.existed);
        if (c.existed) {
            EXPECT_EQ(ReadAll(target), "kept");
        }
    }
}

// FlashPix and TARN photos (the image toolkit started for them) sent at another size.
class FittedExportTest : public GallerySendTest {
protected:
    void SetUp() override
    {
        ToolkitInit();
        GallerySendTest::SetUp();
    }
    void TearDown() override
    {
        GallerySendTest::TearDown();
        ToolkitReleaseFileList();
        PTile::PurgeTiles(nullptr, true);
        ToolkitTerminate();
        PTile::FreeCacheTables();
    }
    static int Green(int y, int h) { return 20 + 210 * y / (h - 1); }
    // A photo of w x h pixels at 540 dpi whose green grows from top to bottom, written as a PNG
    // and copied into the type of the name (FlashPix or TARN), as an open entry of the folder.
    void AddGradient(TAlbumNode* folder, const std::string& name, uint32_t code, int w, int h)
    {
        std::vector<uint8_t> px(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = px.data() + (size_t(y) * w + x) * 3;
                p[0] = 100, p[1] = uint8_t(Green(y, h)), p[2] = 50;
            }
        Magick::Image image(unsigned(w), unsigned(h), "RGB", Magick::CharPixel, px.data());
        image.magick("PNG");
        image.resolutionUnits(Magick::PixelsPerInchResolution);
        image.density(Magick::Geometry(540, 540));
        image.write(dir_ + "/gradient.png");
        const NFSName file((dir_ + "/" + name).c_str());
        {
            std::unique_ptr<TImageObject> png(files_->OpenImageObject(
                NFSName((dir_ + "/gradient.png").c_str()), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
            std::unique_ptr<TImageObject> to(files_->OpenImageObject(file, FileTypePtr::ConstructFromCode(code)));
            ASSERT_TRUE(png && to);
            int32_t err = 0;
            ASSERT_TRUE(png->CopyTo(to.get(), err, nullptr, nullptr, 0, nullptr, 0)) << err;
        }
        auto* e = new TAlbumEntry(FicNom(file, FileTypePtr::ConstructFromCode(code)));
        folder->InsertAfter(e, nullptr);
        e->SetOpen(true);
    }
    // The green of the middle column at a tenth, the half and nine tenths of the height, against
    // the photo's own at the same places.
    static void ExpectWholePhoto(const std::string& path, unsigned width, unsigned height)
    {
        SCOPED_TRACE(path);
        Magick::Image copy(path);
        ASSERT_EQ(copy.columns(), width);
        ASSERT_EQ(copy.rows(), height);
        for (int tenth : {1, 5, 9}) {
            const int y = int(height) * tenth / 10;
            const Magick::ColorRGB c = copy.pixelColor(width / 2, unsigned(y));
            EXPECT_NEAR(c.green() * 255, Green(y, int(height)), 12) << "row " << y;
        }
    }
};

TEST_F(FittedExportTest, FlashPixAndTarnPhotosAreMailedAndSharedWhole)
{
    TAlbumNode* folder = ImagesFolder("Trip");
    folder->SetOpen(true);
    AddGradient(folder, "t.trn", TypeCode("TARN"), 200, 600);
    AddGradient(folder, "g.fpx", TypeCode("FPix"), 200, 600);
    xvt_test::ClearShownDialogs();
    // E-Mail: within 400 x 400 pixels.
    doc_->DoCommand(8508, nullptr);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    const std::string mail = dir_ + "/cache/Tessaly/Mail/1/";
    ExpectWholePhoto(mail + "g.jpg", 133, 400);
    ExpectWholePhoto(mail + "t.jpg", 133, 400);

    // Internet > Pictra: at 270 dpi, half the 540 dpi photo's pixels.
    const std::string client = dir_ + "/bin/pictra";
    mailtest::InstallFakeSharingClient(client, dir_ + "/shared");
    SetSharingClient(client);
    doc_->DoMenuCommand(271, 0, 0);
    // The client ran (it runs detached) before the copies are looked at and the folder goes.
    EXPECT_FALSE(mailtest::RecordedArguments(dir_ + "/shared").empty());
    const std::string images = dir_ + "/cache/Tessaly/Pictra/TessalyImages/";
    ExpectWholePhoto(images + "g.jpg", 100, 300);
    ExpectWholePhoto(images + "t.jpg", 100, 300);
}

}  // namespace

namespace {

// Files added one at a time: the default folder made at the end of the Images tab and opened (the
// others closed), each file after the folder's last entry, the same file twice in a row listed
// once, "MLVI" kept as "JPEG", a file the services cannot open left out.
TEST_F(GallerySendTest, AddedFilesGoToTheDefaultFolderOnceInARow)
{
    TAlbumNode* other = ImagesFolder("Trip");
    other->SetOpen(true);
    auto titles = [](TAlbumNode* folder) {
        std::vector<std::string> out;
        for (TAlbumNode* e : folder->Children())
            out.push_back(NativePath(dynamic_cast<TAlbumEntry*>(e)->GetFileName()).substr(
                NativePath(dynamic_cast<TAlbumEntry*>(e)->GetFileName()).rfind('/') + 1));
        return out;
    };
    for (const char* name : {"a.jpg", "b.jpg"}) {
        Magick::Image image{Magick::Geometry(8, 8), Magick::Color("blue")};
        image.magick("JPEG");
        image.write(dir_ + "/" + name);
    }
    std::ofstream(dir_ + "/junk.jpg") << "not a picture";
    const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    auto add = [&](const char* name, const FileTypePtr& type) {
        const bool made = AddFileToGallery(*doc_, files_.get(), FicNom(NFSName((dir_ + "/" + name).c_str()), type),
                                           String(), nullptr);
        doc_->RunQueuedCommands();
        return made;
    };
    EXPECT_TRUE(add("a.jpg", jpeg));
    TAlbumNode* tab = doc_->FindImagesTab();
    ASSERT_NE(tab, nullptr);
    TAlbumNode* mine = doc_->FindFolder(tab, String("My Photos"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(tab->IndexOf(mine), int(tab->ChildCount()) - 1);
    EXPECT_TRUE(mine->IsOpen());
    EXPECT_FALSE(other->IsOpen());
    EXPECT_EQ(UndoTitle(), "Add Image");

    EXPECT_FALSE(add("a.jpg", jpeg));  // the folder already ends with it
    EXPECT_TRUE(add("b.jpg", FileTypePtr::ConstructFromCode(TypeCode("MLVI"))));
    EXPECT_TRUE(add("a.jpg", jpeg));   // only the last entry is compared
    EXPECT_FALSE(add("junk.jpg", jpeg));
    EXPECT_EQ(titles(mine), (std::vector<std::string>{"a.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(dynamic_cast<TAlbumEntry*>(mine->ChildAt(1))->GetFileType()->GetTypeCode(), TypeCode("JPEG"));
}

// Internet > Pictra: the open photos as JPEG copies in the hand-off's private image folder (a JPEG
// left from before removed, another file kept, equal base names numbered), "temp.ini" naming that
// folder, and the client started with "-ini" and the file's path.
TEST_F(GallerySendTest, PictraGetsTheCopiesAndTheSettingsFile)
{
    const std::string client = dir_ + "/bin/pictra share";
    mailtest::InstallFakeSharingClient(client, dir_ + "/shared");
    SetSharingClient(client);
    const std::string base = dir_ + "/cache/Tessaly/Pictra";
    const std::string images = base + "/TessalyImages";
    std::filesystem::create_directories(images);
    for (const std::string& made : {dir_ + "/cache", dir_ + "/cache/Tessaly", base, images})
        std::filesystem::permissions(made, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    {
        Magick::Image old{Magick::Geometry(4, 4), Magick::Color("green")};
        old.magick("JPEG");
        old.write(images + "/old.jpg");
    }
    std::ofstream(images + "/notes.txt") << "kept";
    std::filesystem::create_directories(dir_ + "/sub");
    TAlbumNode* folder = ImagesFolder("Trip");
    folder->SetOpen(true);
    AddJpeg(folder, "a.jpg", 30, 20);
    AddJpeg(folder, "sub/a.jpg", 20, 30);
    AddJpeg(folder, "closed.jpg", 10, 10)->SetOpen(false);
    xvt_test::ClearShownDialogs();
    doc_->DoMenuCommand(271, 0, 0);  // Internet > Pictra

    EXPECT_EQ(mailtest::RecordedArguments(dir_ + "/shared"), "-ini\n" + base + "/temp.ini\n");
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    const std::string ini = "[General]\nTotalItems=1\nDeleteImageFiles=1\nDeleteThisIni=1\n[Item1]\n"
                            "ItemType=FOLDER\nFile1Name=" + images + "\nFileType=JPG\n";
    EXPECT_EQ(ReadAll(dir_ + "/shared.ini"), ini + std::string(1, '\0'));
    EXPECT_EQ(ReadAll(dir_ + "/shared.ls"), "a-1.jpg\na.jpg\nnotes.txt\n");
    Magick::Image first(images + "/a.jpg"), second(images + "/a-1.jpg");
    EXPECT_EQ(first.magick(), "JPEG");
    // 300 dpi photos come down to 270 dpi: 30 pixels become 27.
    EXPECT_EQ(first.columns(), 27u);
    EXPECT_EQ(second.rows(), 27u);
    EXPECT_NEAR(first.xResolution(), 270.0, 0.5);
    for (const std::string& folderPath : {base, images}) {
        struct stat st{};
        ASSERT_EQ(::stat(folderPath.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folderPath;
    }
}

// The user is told when there is no client to start, and nothing is reported as done.
TEST_F(GallerySendTest, PictraWithoutAClientThatStartsTellsTheUser)
{
    TAlbumNode* folder = ImagesFolder("Trip");
    folder->SetOpen(true);
    AddJpeg(folder, "a.jpg", 20, 20);
    const std::string plain = dir_ + "/bin/plain", broken = dir_ + "/bin/broken";
    std::ofstream(plain) << "#!/bin/sh\n";
    ::chmod(plain.c_str(), 0644);
    std::ofstream(broken) << "#!/nonexistent/interpreter\n";
    ::chmod(broken.c_str(), 0755);
    struct Case {
        const char* name;
        std::string program;
        std::string told;
        bool copied;
    };
    const std::string unset = "No photo-sharing program is set up (the \"PictraShare\" setting of \"Paths\").";
    for (const Case& c : {Case{"none set", "", unset, false}, Case{"not executable", plain, unset, false},
                          Case{"does not start", broken,
                               "The photo-sharing program \"" + broken + "\" could not be started.", true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_ + "/cache");
        SetSharingClient(c.program);
        xvt_test::ClearShownDialogs();
        EXPECT_EQ(ShareWithPictra(*doc_, files_.get()), 0);
        ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
        EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "error");
        EXPECT_EQ(xvt_test::ShownDialogs()[0].text, c.told);
        EXPECT_EQ(std::filesystem::exists(dir_ + "/cache/Tessaly/Pictra/TessalyImages/a.jpg"), c.copied);
    }
}

// A second Internet > Pictra while the client started by the first still works on its copies:
// the warning, and the copies it was given stay; once it has ended, the next hand-off goes ahead.
TEST_F(GallerySendTest, ASecondHandOffWhileTheClientRunsWarnsAndKeepsTheFirstCopies)
{
    const std::string client = dir_ + "/bin/waiting client", record = dir_ + "/shared", stop = dir_ + "/stop";
    std::ofstream(client) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << ".tmp'\nmv '" << record << ".tmp' '"
                          << record << "'\nwhile [ ! -e '" << stop << "' ]; do sleep 0.05; done\n";
    ::chmod(client.c_str(), 0755);
    clientStop_ = stop;  // the client ends with the test
    SetSharingClient(client);
    const std::string images = dir_ + "/cache/Tessaly/Pictra/TessalyImages";
    TAlbumNode* folder = ImagesFolder("Trip");
    folder->SetOpen(true);
    TAlbumEntry* a = AddJpeg(folder, "a.jpg", 20, 20);
    TAlbumEntry* b = AddJpeg(folder, "b.jpg", 20, 20);
    b->SetOpen(false);
    doc_->DoMenuCommand(271, 0, 0);  // Internet > Pictra
    AwaitOutside([&] { return std::filesystem::exists(record); });
    ASSERT_TRUE(std::filesystem::exists(record));
    ASSERT_TRUE(TPictraShare::FindRunningClient());
    ASSERT_TRUE(std::filesystem::exists(images + "/a.jpg"));

    a->SetOpen(false);
    b->SetOpen(true);
    ::unlink(record.c_str());
    xvt_test::ClearShownDialogs();
    doc_->DoMenuCommand(271, 0, 0);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "warning");
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text, "Pictra Share is already launched.");
    EXPECT_TRUE(std::filesystem::exists(images + "/a.jpg"));
    EXPECT_FALSE(std::filesystem::exists(images + "/b.jpg"));
    EXPECT_FALSE(std::filesystem::exists(record)) << "a second client was started";

    std::ofstream{stop};
    AwaitOutside([] { return !TPictraShare::FindRunningClient(); });
    ASSERT_FALSE(TPictraShare::FindRunningClient());
    // The stop mark stays: the next client records and ends at once.
    xvt_test::ClearShownDialogs();
    doc_->DoMenuCommand(271, 0, 0);
    EXPECT_FALSE(mailtest::RecordedArguments(record).empty());
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    EXPECT_FALSE(std::filesystem::exists(images + "/a.jpg"));
    EXPECT_TRUE(std::filesystem::exists(images + "/b.jpg"));
}

}  // namespace
