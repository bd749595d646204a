// The Gallery document on real files: loading (none, template, damaged, foreign, special files),
// saving through a side file, closing (always saves, drops the "Internet" folder with its
// thumbnails, Keep Open and Discard), the album actions with their undo names, and the project
// limit of opening.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include "GalleryFixture.h"
#include "framework/core/CMenuBar.h"
#include "foundation/Preferences.h"

namespace {

std::vector<unsigned char> AlbumBytes(TAlbum& album, const std::string& path)
{
    SmartPtr<DataStream> s = OpenStream(path, FileDataStream::kCreateTruncate);
    album.Write(*s, nullptr);
    s->Close();
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

const xvt_test::Shown* Shown(const char* kind)
{
    for (const auto& s : xvt_test::ShownDialogs())
        if (s.kind == kind)
            return &s;
    return nullptr;
}

TEST_F(GalleryTest, AFirstStartMakesAnEmptyUnmodifiedAlbum)
{
    EXPECT_TRUE(doc_->LoadGallery());
    EXPECT_TRUE(Exists("AlbumFile"));
    EXPECT_TRUE(Read("AlbumFile").empty());
    EXPECT_EQ(doc_->GetAlbum().ChildCount(), 0u);
    EXPECT_EQ(Read("ThumbFile").size(), 32u);
    EXPECT_EQ(Shown("warning"), nullptr);
}

TEST_F(GalleryTest, ATemplateBecomesTheAlbumAndIsSavedOnClose)
{
    TAlbum sample;
    auto* tab = new TAlbumTab(String("Images"));
    sample.InsertAfter(tab, nullptr);
    tab->InsertAfter(new TAlbumFolder(String("Holidays")), nullptr);
    Write("TemplateFile", AlbumBytes(sample, dir_ + "/scratch"));
    EXPECT_FALSE(doc_->LoadGallery());
    EXPECT_TRUE(doc_->IsModified());
    ASSERT_NE(doc_->FindImagesTab(), nullptr);
    EXPECT_NE(doc_->FindFolder(doc_->FindImagesTab(), String("Holidays")), nullptr);
    EXPECT_TRUE(doc_->DoClose());
    EXPECT_FALSE(Exists("AlbumFile.new"));
    TAlbum back;
    SmartPtr<DataStream> s = OpenStream(Data("AlbumFile"));
    ASSERT_EQ(ReadAlbumFile(back, *s), 0);
    s->Close();
    EXPECT_NE(back.FindNextEntry(kFolderKind, nullptr, AcceptAllTest::Get(), TitleTest(String("Holidays"))),
              nullptr);
}

// A damaged album is reported once and moved aside whole; the next save writes a new album file
// and leaves the damaged one as it was.
TEST_F(GalleryTest, ADamagedOrForeignAlbumIsReportedAndKeptAside)
{
    TAlbum sample;
    auto* tab = new TAlbumTab(String("Images"));
    sample.InsertAfter(tab, nullptr);
    tab->InsertAfter(new TAlbumFolder(String("A")), nullptr);
    tab->InsertAfter(new TAlbumFolder(String("B")), nullptr);
    const auto whole = AlbumBytes(sample, dir_ + "/scratch");
    // The second folder's record claims a size near 2^31 (its tag is stored in the machine's order).
    auto huge = whole;
    const unsigned char folderTag[] = {'R', 'D', 'L', 'F'};
    const auto at = std::find_end(huge.begin(), huge.end(), std::begin(folderTag), std::end(folderTag));
    ASSERT_NE(at, huge.end());
    const unsigned char size[] = {0xF0, 0xFF, 0xFF, 0x7F};
    std::copy(std::begin(size), std::end(size), at + 4);
    const std::vector<std::vector<unsigned char>> bad = {
        std::vector<unsigned char>(whole.begin(), whole.end() - 20),
        S("a file that is no album at all"),
        huge,
    };
    for (const auto& bytes : bad) {
        xvt_test::ClearShownDialogs();
        std::remove(Data("AlbumFile.damaged").c_str());
        Write("AlbumFile", bytes);
        delete doc_;
        doc_ = new TAlbumDoc(app_);
        doc_->LoadGallery();
        const xvt_test::Shown* w = Shown("warning");
        ASSERT_NE(w, nullptr);
        EXPECT_NE(w->text.find("There is a problem with the Gallery"), std::string::npos);
        EXPECT_EQ(Read("AlbumFile.damaged"), bytes);
        // The new album in its place is the user's alone from the start.
        struct stat st {};
        ASSERT_EQ(stat(Data("AlbumFile").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
        ASSERT_TRUE(doc_->SaveGallery());
        EXPECT_EQ(Read("AlbumFile.damaged"), bytes);
        EXPECT_FALSE(Read("AlbumFile").empty());
    }
}

// FIFOs planted in the data folder as the album, the template and the thumbnail database: the
// Gallery opens without waiting (in a child process, so that a wait fails the test), reports each,
// sets it aside and goes on with files of its own, the user's alone, in a folder of the user's alone.
TEST_F(GalleryTest, TheGallerysFilesThatAreNoFilesAreReportedAndSetAside)
{
    mkdir((dir_ + "/Tessaly").c_str(), 0755);
    chmod((dir_ + "/Tessaly").c_str(), 0755);
    for (const char* name : {"AlbumFile", "TemplateFile", "ThumbFile"})
        ASSERT_EQ(mkfifo(Data(name).c_str(), 0600), 0) << name;
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        xvt_test::ClearShownDialogs();
        doc_->LoadGallery();
        int warnings = 0;
        for (const auto& shown : xvt_test::ShownDialogs())
            warnings += shown.kind == "warning" && shown.text.find("is not a file") != std::string::npos;
        _exit(warnings == 3 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "opening the Gallery waited";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "three reports";
    struct stat st {};
    for (const char* name : {"AlbumFile", "TemplateFile", "ThumbFile"}) {
        ASSERT_EQ(lstat((Data(name) + ".damaged").c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
    }
    for (const char* name : {"AlbumFile", "ThumbFile"}) {
        ASSERT_EQ(lstat(Data(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    ASSERT_EQ(stat((dir_ + "/Tessaly").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A link planted in the data folder at the old replacement name "AlbumFile.new", to a file of the
// user's: the save neither follows it nor removes it, and the album file stays a file of its own.
TEST_F(GalleryTest, ASaveFollowsNoLinkPlantedBesideTheAlbum)
{
    doc_->LoadGallery();
    std::ofstream(dir_ + "/notes.txt") << "the user's notes";
    ASSERT_EQ(symlink((dir_ + "/notes.txt").c_str(), Data("AlbumFile.new").c_str()), 0);
    ImagesFolder("Trip");
    ASSERT_TRUE(doc_->SaveGallery());
    std::ifstream notes(dir_ + "/notes.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "the user's notes");
    struct stat st {};
    ASSERT_EQ(lstat(Data("AlbumFile").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto album = Read("AlbumFile");
    EXPECT_NE(std::string(album.begin(), album.end()).find("Trip"), std::string::npos);
    ASSERT_EQ(lstat(Data("AlbumFile.new").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(GalleryTest, AThumbnailPathInAMissingFolderIsReset)
{
    {
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefUser);
        ASSERT_TRUE(paths);
        paths->WriteString(String("ThumbFile"), String("/no/such/folder/ThumbFile"));
    }
    doc_->LoadGallery();
    PrefKeyRef paths;
    GetPrefSection(paths, "Paths", kPrefUser);
    String now;
    paths->ReadString(String("ThumbFile"), now, String());
    EXPECT_EQ(std::string(now.CStr()), Data("ThumbFile"));
    EXPECT_TRUE(Exists("ThumbFile"));
}

TEST_F(GalleryTest, AlbumChangesUndoAndRedoUnderTheirNames)
{
    doc_->LoadGallery();
    TAlbumNode* first = ImagesFolder("First");
    first->SetOpen(true);
    TAlbumNode* tab = doc_->FindImagesTab();

    doc_->DoCommand(8563, nullptr);  // Create Album
    doc_->RunQueuedCommands();
    EXPECT_EQ(UndoTitle(), "Create Album");
    ASSERT_EQ(tab->ChildCount(), 2u);
    TAlbumNode* made = tab->ChildAt(1);
    EXPECT_STREQ(made->GetTitle().CStr(), "Untitled");
    EXPECT_TRUE(made->IsOpen());
    EXPECT_FALSE(first->IsOpen());
    // The Edit menu names the step, keeping the accelerator text.
    CMenuBar bar;
    CSubmenu edit(RWCString("Edit"), 100);
    edit.AppendItem(new CMenuItem(RWCString("Undo\tCtrl+Z"), 32026));
    edit.AppendItem(new CMenuItem(RWCString("Redo\tCtrl+Y"), 172));
    bar.AppendItem(edit);
    doc_->UpdateMenus(&bar);
    EXPECT_STREQ(bar.GetItemTitle(32026).data(), "Undo Create Album\tCtrl+Z");
    EXPECT_TRUE(bar.IsItemEnabled(32026));
    EXPECT_FALSE(bar.IsItemEnabled(172));
    doc_->DoMenuCommand(32026, 0, 0);
    EXPECT_EQ(tab->ChildCount(), 1u);
    doc_->UpdateMenus(&bar);
    EXPECT_STREQ(bar.GetItemTitle(172).data(), "Redo Create Album\tCtrl+Y");
    EXPECT_FALSE(bar.IsItemEnabled(32026));
    doc_->DoMenuCommand(172, 0, 0);
    EXPECT_EQ(tab->ChildAt(1), made);

    // Removing the open folder, undone, puts it back where it was.
    doc_->DoCommand(197, nullptr);
    doc_->RunQueuedCommands();
    EXPECT_EQ(UndoTitle(), "Remove Folder");
    EXPECT_EQ(tab->IndexOf(made), -1);
    doc_->Undo();
    EXPECT_EQ(tab->IndexOf(made), 1);

    // Adding a photo at the front makes it the one selected entry.
    AddEntry(made, "x.jpg")->SetOpen(true);
    new AddAlbumEntryAction(*doc_, *made, nullptr, Photo("new.jpg"), FileTypePtr::ConstructFromCode(TypeCode("JPEG")));
    doc_->RunQueuedCommands();
    EXPECT_EQ(UndoTitle(), "Add Image");
    ASSERT_EQ(made->ChildCount(), 2u);
    EXPECT_STREQ(made->ChildAt(0)->GetTitle().CStr(), "new.jpg");
    EXPECT_EQ(doc_->CountOpenEntries(), 1);
    doc_->Undo();
    EXPECT_EQ(made->ChildCount(), 1u);
    doc_->Redo();
    EXPECT_STREQ(made->ChildAt(0)->GetTitle().CStr(), "new.jpg");
}

TEST_F(GalleryTest, MovedEntriesLandAfterTheAnchorAndGoBackOnUndo)
{
    doc_->LoadGallery();
    TAlbumNode* folder = ImagesFolder("F");
    folder->SetOpen(true);
    TAlbumEntry* x = AddEntry(folder, "x.jpg");
    TAlbumEntry* y = AddEntry(folder, "y.jpg");
    TAlbumEntry* p = AddEntry(folder, "p.jpg");
    TAlbumEntry* a = AddEntry(folder, "a.jpg");
    TAlbumEntry* b = AddEntry(folder, "b.jpg");
    const std::vector<TAlbumNode*> before = folder->Children();
    // P, A, B dragged after X gives X, P, B, A.
    new AlbumEntryMoveAction(*doc_, {p, a, b}, p, *folder, *folder, x, 17512, false);
    doc_->RunQueuedCommands();
    EXPECT_EQ(UndoTitle(), "Move Photo");
    EXPECT_EQ(folder->Children(), (std::vector<TAlbumNode*>{x, p, b, a, y}));
    doc_->Undo();
    EXPECT_EQ(folder->Children(), before);
    // Dropping right after the entry that precedes the primary changes nothing.
    const uint32_t steps = doc_->GetUndoCount();
    new AlbumEntryMoveAction(*doc_, {p}, p, *folder, *folder, y, 17512, false);
    doc_->RunQueuedCommands();
    EXPECT_EQ(doc_->GetUndoCount(), steps);
    EXPECT_EQ(folder->Children(), before);
    // Copies go to another folder, selected; the source is unchanged.
    TAlbumNode* other = ImagesFolder("G");
    other->SetOpen(true);
    new AlbumEntryMoveAction(*doc_, {a}, a, *folder, *other, nullptr, 17524, true);
    doc_->RunQueuedCommands();
    EXPECT_EQ(UndoTitle(), "Copy Photo");
    EXPECT_EQ(folder->Children(), before);
    ASSERT_EQ(other->ChildCount(), 1u);
    EXPECT_TRUE(other->ChildAt(0)->IsOpen());
    EXPECT_TRUE(static_cast<TAlbumEntry*>(other->ChildAt(0))->GetFileName().Equals(a->GetFileName()));
}

// Dropped right after another of the dragged entries, the entries stand where it stood: after the
// nearest entry before it that stays, or at the front.
TEST_F(GalleryTest, EntriesDroppedAfterOneOfThemStayInPlace)
{
    doc_->LoadGallery();
    TAlbumNode* folder = ImagesFolder("F");
    TAlbumEntry* x = AddEntry(folder, "x.jpg");
    TAlbumEntry* p = AddEntry(folder, "p.jpg");
    TAlbumEntry* q = AddEntry(folder, "q.jpg");
    TAlbumEntry* a = AddEntry(folder, "a.jpg");
    TAlbumEntry* b = AddEntry(folder, "b.jpg");
    const std::vector<TAlbumNode*> before = folder->Children();
    new AlbumEntryMoveAction(*doc_, {p, a}, p, *folder, *folder, a, 17512, false);
    doc_->RunQueuedCommands();
    EXPECT_EQ(folder->Children(), (std::vector<TAlbumNode*>{x, q, p, a, b}));
    doc_->Undo();
    EXPECT_EQ(folder->Children(), before);
    // With no entry before it that stays, they go to the front.
    new AlbumEntryMoveAction(*doc_, {q, x, a}, q, *folder, *folder, x, 17512, false);
    doc_->RunQueuedCommands();
    EXPECT_EQ(folder->Children(), (std::vector<TAlbumNode*>{q, a, x, p, b}));
    doc_->Undo();
    EXPECT_EQ(folder->Children(), before);
}

// Closing drops the "Internet" folder and gives back its thumbnails; when the save fails, Keep
// Open keeps the folder in the album and Discard closes.
TEST_F(GalleryTest, ClosingSavesAndReleasesTheInternetFolder)
{
    doc_->LoadGallery();
    TAlbumNode* keep = ImagesFolder("Keep");
    TAlbumNode* internet = ImagesFolder("Internet");
    TAlbumEntry* fetched = AddEntry(internet, "film.jpg");
    ASSERT_TRUE(fetched->GetThumbnail(doc_->GetFileStore(), nullptr, 80, 80, false));
    const NFSName photo = fetched->GetFileName();
    ASSERT_NE(doc_->GetFileStore().GetThumbnailFile()->GetIndex()->FindByName(photo), nullptr);

    // A save that cannot replace the album file: Keep Open.
    std::remove(Data("AlbumFile").c_str());
    mkdir(Data("AlbumFile").c_str(), 0700);
    Write("AlbumFile/x", S("x"));
    xvt_test::PushButton(0);
    EXPECT_FALSE(doc_->DoClose());
    const xvt_test::Shown* ask = Shown("ask");
    ASSERT_NE(ask, nullptr);
    EXPECT_NE(ask->text.find("Could not save the Gallery File."), std::string::npos);
    EXPECT_EQ(ask->buttons[0], "Keep Open");
    EXPECT_FALSE(Exists("AlbumFile.new"));
    EXPECT_NE(doc_->FindFolder(doc_->FindImagesTab(), String("Internet")), nullptr);

    // Now it can: the album file holds no "Internet" folder and the thumbnail is freed.
    std::system(("rm -rf '" + Data("AlbumFile") + "'").c_str());
    EXPECT_TRUE(doc_->DoClose());
    delete doc_;
    doc_ = nullptr;
    TAlbum back;
    {
        SmartPtr<DataStream> s = OpenStream(Data("AlbumFile"));
        ASSERT_EQ(ReadAlbumFile(back, *s), 0);
        s->Close();
    }
    EXPECT_EQ(back.FindNextEntry(kFolderKind, nullptr, AcceptAllTest::Get(), TitleTest(String("Internet"))),
              nullptr);
    EXPECT_NE(back.FindNextEntry(kFolderKind, nullptr, AcceptAllTest::Get(), TitleTest(String("Keep"))), nullptr);
    TThumbnailFile db(NFSName(Data("ThumbFile").c_str()), nullptr);
    db.MakeIndex();
    db.LoadIndex();
    EXPECT_EQ(db.GetIndex()->FindByName(photo), nullptr);
    (void)keep;
    doc_ = new TAlbumDoc(app_);
}

TEST_F(GalleryTest, DiscardClosesAfterAFailedSave)
{
    doc_->LoadGallery();
    ImagesFolder("Internet");
    std::remove(Data("AlbumFile").c_str());
    mkdir(Data("AlbumFile").c_str(), 0700);
    Write("AlbumFile/x", S("x"));
    xvt_test::PushButton(1);
    EXPECT_TRUE(doc_->DoClose());
    EXPECT_EQ(Read("AlbumFile/x"), S("x"));
}

TEST_F(GalleryTest, OpeningStopsAtFourProjects)
{
    doc_->LoadGallery();
    TAlbumNode* folder = ImagesFolder("F");
    folder->SetOpen(true);
    AddEntry(folder, "a.jpg")->SetOpen(true);
    AddEntry(folder, "b.jpg")->SetOpen(true);
    static int projects = 0;
    static int opened = 0;
    GetGallerySlots().projectCount = [] { return projects; };
    GetGallerySlots().openEntry = [](TAlbumDoc&, TAlbumEntry&) { ++opened; };
    projects = 4;
    doc_->DoCommand(8501, nullptr);
    EXPECT_EQ(opened, 0);
    int messages = 0;
    for (const auto& s : xvt_test::ShownDialogs())
        messages += s.text.find("You must close a project window") != std::string::npos;
    EXPECT_EQ(messages, 2);
    projects = 3;
    doc_->DoCommand(8501, nullptr);
    EXPECT_EQ(opened, 2);
}

// Insert (8502) and Substitute (8503) act on the front project window the desktop gives: Insert
// takes every open entry whose file is there and reports a missing one; Substitute takes the first
// open photo, only when one object is selected there; without a project window neither acts.
TEST_F(GalleryTest, InsertAndSubstituteGoToTheFrontProject)
{
    doc_->LoadGallery();
    TAlbumNode* folder = ImagesFolder("F");
    folder->SetOpen(true);
    AddEntry(folder, "a.jpg")->SetOpen(true);
    AddEntry(folder, "b.jpg")->SetOpen(true);
    AddEntry(folder, "gone.jpg")->SetOpen(true);
    std::remove((dir_ + "/gone.jpg").c_str());
    static CWindow* window = nullptr;
    static int documents = 0, selected = 0;
    static std::vector<std::string> inserted, substituted;
    GallerySlots& slots = GetGallerySlots();
    slots.documentCount = [] { return documents; };
    slots.projectWindow = [] { return window; };
    slots.selectedObjects = [](CWindow*) { return selected; };
    slots.insertFiles = [](CWindow* w, const std::vector<std::string>& files, uint32_t type) {
        EXPECT_EQ(w, window);
        EXPECT_EQ(type, TypeCode("JPEG"));  // the entries' own type
        inserted.insert(inserted.end(), files.begin(), files.end());
    };
    slots.substituteFile = [](CWindow* w, const std::string& file, uint32_t type) {
        EXPECT_EQ(w, window);
        EXPECT_EQ(type, TypeCode("JPEG"));
        substituted.push_back(file);
    };
    auto* project = reinterpret_cast<CWindow*>(&slots);  // stands for a window; never touched
    const struct {
        CWindow* window;
        int documents, selected;
        std::vector<std::string> inserted, substituted;
        bool reported;  // "Unable to find the file" for gone.jpg
    } cases[] = {
        {nullptr, 3, 1, {}, {}, false},
        {project, 2, 1, {}, {}, false},
        {project, 3, 2, {"a.jpg", "b.jpg"}, {}, true},
        {project, 3, 1, {"a.jpg", "b.jpg"}, {"a.jpg"}, true},
    };
    for (const auto& c : cases) {
        window = c.window;
        documents = c.documents;
        selected = c.selected;
        inserted.clear();
        substituted.clear();
        xvt_test::ClearShownDialogs();
        doc_->DoCommand(8502, nullptr);
        doc_->DoCommand(8503, nullptr);
        std::vector<std::string> names;
        for (const std::string& f : inserted)
            names.push_back(f.substr(f.rfind('/') + 1));
        EXPECT_EQ(names, c.inserted) << c.documents << " documents, " << c.selected << " selected";
        names.clear();
        for (const std::string& f : substituted)
            names.push_back(f.substr(f.rfind('/') + 1));
        EXPECT_EQ(names, c.substituted) << c.documents << " documents, " << c.selected << " selected";
        int reports = 0;
        for (const auto& shown : xvt_test::ShownDialogs())
            reports += shown.text.find("Unable to find the file") != std::string::npos &&
                       shown.text.find("gone.jpg") != std::string::npos;
        EXPECT_EQ(reports, c.reported ? 1 : 0);
    }
}

}  // namespace
