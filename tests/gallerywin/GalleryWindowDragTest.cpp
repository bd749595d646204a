// Drags in the Gallery window through the toolkit's pointer events: photos between albums and
// folders along the strip, each one step of the Edit menu's history.
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <fstream>

#include "GalleryWindowFixture.h"
#include "framework/core/CScroller.h"
#include "exchange/transfer/DragManager.h"
#include "foundation/ChunkStream.h"
#include "foundation/FileThumbnail.h"
#include "document/model/ProjectModel.h"
#include "projectwin/ProjectClipboard.h"
#include "gallery/AlbumActions.h"
#include "engine/images/ReportSink.h"
#include "exchange/services/FileServices.h"
#include "exchange/actions/GallerySend.h"
#include "gallerywin/AddGalleryFilesAction.h"
#include "gallerywin/GalleryDragSource.h"
#include "gallerywin/GalleryOpenTarget.h"
#include "gallerywin/GalleryServices.h"
#include "gallerywin/InfoWin.h"
#include "xvt/xvt_native.h"

using namespace gwtest;

namespace {

// A window image kept in $TESSALY_SCREENSHOTS when it is set, to be looked at.
void Shot(const QImage& image, const char* name)
{
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
        image.save(QString::fromStdString(std::string(out) + "/" + name));
}

class GalleryWindowDrags : public GalleryWindowTest {
protected:
    void SetUp() override
    {
        InstallDragManager();
        GalleryWindowTest::SetUp();
        RegisterInfoWindowClass();
        files_ = std::make_unique<TFileServices>(NFSName((dir_ / "cache").c_str()), 64u << 20);
        files_->RegisterHandlers();
        GetGalleryWinSlots().files = files_.get();
        GetGalleryWinSlots().reporter = &reports_;
        // Files dropped from the file manager reach the drag manager as the application hands them.
        xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK,
                          reinterpret_cast<long>(+[](WINDOW w, unsigned m, unsigned long a, long) -> long {
                              if (m == XVT_WM_DROPFILES) {
                                  TheDragManager()->DropShellFiles(xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW),
                                                                   reinterpret_cast<void*>(a));
                                  DragFinish(reinterpret_cast<HDROP>(a));
                              }
                              return 1;
                          }));
    }
    void TearDown() override
    {
        xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, 0);
        GalleryDragSource::EndAll();
        GetGalleryWinSlots() = GalleryWinSlots();
        GalleryWindowTest::TearDown();
        files_.reset();
        RemoveDragManager();
    }
    // The codes and file names the drops reported.
    struct Reports : ReportSink {
        int32_t Report(int32_t code, int32_t) override
        {
            seen.push_back(std::to_string(code));
            return 0;
        }
        int32_t ReportFile(const NFSName& name, const FileTypePtr&, int32_t code, int32_t) override
        {
            seen.push_back(std::to_string(code) + " " + std::filesystem::path(NativePath(name)).filename().string());
            return 0;
        }
        std::vector<std::string> seen;
    };
    // Files from the file manager dropped on a window at a point of its client area.
    static void DropFiles(WINDOW win, QPoint at, const std::vector<std::string>& paths)
    {
        QWidget* canvas = nullptr;
        for (QWidget* c : xvt_native_widget(win)->findChildren<QWidget*>())
            if (c->property("xvt_id").toLongLong() == win)
                canvas = c;
        ASSERT_NE(canvas, nullptr);
        QList<QUrl> urls;
        for (const std::string& p : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &drop);
        xvt_test::Settle();
    }
    std::vector<std::string> Titles(TAlbumNode* node) const
    {
        std::vector<std::string> out;
        for (TAlbumNode* n : node->Children())
            out.push_back(n->GetTitle().CStr());
        return out;
    }
    // An album of three photos and an empty second album after it; the first is open.
    void TwoAlbums()
    {
        ASSERT_NE(Show(), nullptr);
        TAlbumNode* tab = Doc()->FindImagesTab();
        ASSERT_NE(tab, nullptr);
        auto* first = new TAlbumFolder(String("Trip"));
        auto* second = new TAlbumFolder(String("Home"));
        tab->InsertAfter(first, nullptr);
        tab->InsertAfter(second, first);
        for (auto [name, colour] : {std::pair{"red.jpg", Qt::red}, {"green.jpg", Qt::green}, {"blue.jpg", Qt::blue}})
            first->InsertAfter(new TAlbumEntry(FicNom(NFSName(Photo(name, colour).c_str()),
                                                      FileTypePtr::ConstructFromCode(TypeCode("JPEG")))),
                               nullptr);
        CloseOpenNodes(*tab, kFolderKind);
        first->SetOpen(true);
        Doc()->RefreshAllViews();
        Settle();
        RunIdle();
        ASSERT_EQ(Folders().size(), 2u);
        ASSERT_EQ(Images().size(), 3u);
    }
    void Settle()
    {
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }
    static void Keys(bool control)
    {
        xvt_native_set_key(VK_SHIFT, false);
        xvt_native_set_key(VK_CONTROL, control);
    }
    // Press in one view, moves on the way, release in another (offsets from their top-left).
    void Drag(CView* from, CView* to, bool control, const char* shot = nullptr)
    {
        int x0, y0, x1, y1;
        At(from, 30, 30, &x0, &y0);
        At(to, 30, 20, &x1, &y1);
        Keys(control);
        xvt_test::MouseDown(Native(), x0, y0, 0, false, control);
        for (int i = 1; i <= 5; ++i)
            xvt_test::MouseMove(Native(), x0 + (x1 - x0) * i / 5, y0 + (y1 - y0) * i / 5, false, control);
        if (shot)
            Shot(xvt_test::Grab(Native()), shot);
        xvt_test::MouseUp(Native(), x1, y1, 0, false, control);
        Keys(false);
        Settle();
    }
    // The albums of the Images tab (the template's own come first).
    TAlbumNode* Album(size_t i) const
    {
        TAlbumNode* tab = Doc()->FindImagesTab();
        return tab->ChildAt(tab->ChildCount() - 2 + i);
    }
    std::string UndoTitle() const
    {
        RWCString s;
        Doc()->GetUndoName(s);
        return s.data();
    }
    int Shown(const std::string& text) const
    {
        int n = 0;
        for (const auto& d : xvt_test::ShownDialogs())
            n += d.text.find(text) != std::string::npos;
        return n;
    }

    std::unique_ptr<TFileServices> files_;
    Reports reports_;
};

TEST_F(GalleryWindowDrags, PhotosDraggedOntoAnotherAlbumAreCopiedWithControlAndMovedWithout)
{
    TwoAlbums();
    TAlbumNode* first = Album(0);
    TAlbumNode* second = Album(1);
    const std::string blue = Images()[0]->GetNode()->GetTitle().CStr();

    // Ctrl: the album under the pointer opens while the drag goes on and gets a copy.
    Drag(Images()[0], Folders()[1], true, "drag-copy.png");
    EXPECT_EQ(UndoTitle(), "Copy Photo");
    ASSERT_EQ(second->ChildCount(), 1u);
    EXPECT_EQ(std::string(second->ChildAt(0)->GetTitle().CStr()), blue);
    EXPECT_EQ(first->ChildCount(), 3u);
    EXPECT_TRUE(second->IsOpen());
    EXPECT_EQ(Images().size(), 1u);

    // Undo by the keyboard takes the copy back.
    xvt_test::Key(Native(), Qt::Key_Z, "", false, true);
    Settle();
    EXPECT_EQ(second->ChildCount(), 0u);

    // Without Ctrl the photo leaves its album.
    Click(Folders()[0]);
    Settle();
    Drag(Images()[0], Folders()[1], false);
    EXPECT_EQ(UndoTitle(), "Move Photo");
    EXPECT_EQ(first->ChildCount(), 2u);
    EXPECT_EQ(second->ChildCount(), 1u);
}

TEST_F(GalleryWindowDrags, AnAlbumDraggedAlongTheStripMovesOrIsCopied)
{
    TwoAlbums();
    TAlbumNode* first = Album(0);
    // The first album dropped over the second's right part lands after it.
    int x0, y0, x1, y1;
    At(Folders()[0], 20, 20, &x0, &y0);
    const CRect f = Folders()[1]->GetGlobalFrame();
    x1 = int(f.right) - 3;
    y1 = int(f.top) + 20;
    xvt_test::MouseDown(Native(), x0, y0);
    for (int i = 1; i <= 5; ++i)
        xvt_test::MouseMove(Native(), x0 + (x1 - x0) * i / 5, y0);
    Shot(xvt_test::Grab(Native()), "drag-folder.png");
    xvt_test::MouseUp(Native(), x1, y1);
    Settle();
    EXPECT_EQ(UndoTitle(), "Move Folder");
    EXPECT_EQ(Album(1), first);
    xvt_test::Key(Native(), Qt::Key_Z, "", false, true);
    Settle();
    EXPECT_EQ(Album(0), first);
}

// A copy that was undone and then dropped by a new step leaves no thumbnail to make: its photos
// were drawn (and asked for) while it was shown, and the idle passes that follow touch only the
// album's own entries.
TEST_F(GalleryWindowDrags, ACopyUndoneAndDroppedLeavesNoThumbnailToMake)
{
    TwoAlbums();
    TAlbumNode* first = Album(0);
    TAlbumNode* tab = Doc()->FindImagesTab();
    const size_t albums = tab->ChildCount();
    struct Case {
        const char* what;
        bool album;
    };
    for (const Case& c : {Case{"Copy Folder", true}, Case{"Copy Photo", false}}) {
        SCOPED_TRACE(c.what);
        Click(Folders()[0]);
        Settle();
        // Ctrl-drag; the copy is shown, its photos drawn and their thumbnails asked for.
        if (c.album)
            Drag(Folders()[0], Folders()[1], true);
        else
            Drag(Images()[0], Folders()[1], true);
        ASSERT_EQ(UndoTitle(), c.what);
        xvt_test::Settle();
        ASSERT_GT(Doc()->PendingThumbnailRequests(), 0u);
        // Undone by the keyboard, then dropped by a new step: a photo moved to the other album.
        xvt_test::Key(Native(), Qt::Key_Z, "", false, true);
        Settle();
        EXPECT_EQ(tab->ChildCount(), albums);
        Click(Folders()[0]);
        Settle();
        Drag(Images()[0], Folders()[1], false);
        EXPECT_EQ(UndoTitle(), "Move Photo");
        RunIdle();
        EXPECT_EQ(Doc()->PendingThumbnailRequests(), 0u);
        Doc()->Undo();
        Settle();
        EXPECT_EQ(first->ChildCount(), 3u);
    }
}

TEST_F(GalleryWindowDrags, FilesDroppedOnTheGridBecomeSelectedEntriesAfterTheEntryUnderThePointer)
{
    TwoAlbums();
    TAlbumNode* first = Album(0);
    const std::vector<std::string> abc = {Photo("a.jpg", Qt::yellow), Photo("b.jpg", Qt::cyan),
                                          Photo("c.jpg", Qt::magenta)};
    // On the second photo (in the one column, below the first): each goes right after the first.
    const CRect green = Images()[1]->GetGlobalFrame();
    DropFiles(Native(), QPoint(int(green.left) + 30, int(green.top) + 30), abc);
    Settle();
    EXPECT_EQ(UndoTitle(), "Add Image");
    EXPECT_EQ(Titles(first), (std::vector<std::string>{"red.jpg", "c.jpg", "b.jpg", "a.jpg", "green.jpg", "blue.jpg"}));
    EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{"c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(Images().size(), 6u);
    // Undo by the keyboard takes them out, redo puts them back in the same places.
    xvt_test::Key(Native(), Qt::Key_Z, "", false, true);
    Settle();
    EXPECT_EQ(Titles(first), (std::vector<std::string>{"red.jpg", "green.jpg", "blue.jpg"}));
    xvt_test::Key(Native(), Qt::Key_Y, "", false, true);
    Settle();
    EXPECT_EQ(Titles(first), (std::vector<std::string>{"red.jpg", "c.jpg", "b.jpg", "a.jpg", "green.jpg", "blue.jpg"}));

    // A project and a file that is no photo are refused, one report each; the step adds nothing.
    const std::string project = (dir_ / "card.tyi").string();
    const std::string text = (dir_ / "notes.jpg").string();
    std::ofstream(project) << "not a project";
    std::ofstream(text) << "not a photo";
    const CRect top = Images()[0]->GetGlobalFrame();
    DropFiles(Native(), QPoint(int(top.left) + 30, int(top.top) + 30), {project, text});
    Settle();
    EXPECT_EQ(first->ChildCount(), 6u);
    ASSERT_EQ(reports_.seen.size(), 2u);
    EXPECT_EQ(reports_.seen[0], "13031 card.tyi");
    EXPECT_EQ(reports_.seen[1].substr(reports_.seen[1].size() - 9), "notes.jpg");
}

// The grid and the strip take drops on their whole visible area: files dropped below the last
// photo join the album's end, an album dropped past the last one goes to the tab's end.
TEST_F(GalleryWindowDrags, DropsOnTheEmptyPartOfTheGridAndTheStripGoToTheEnd)
{
    TwoAlbums();
    TAlbumNode* first = Album(0);
    TAlbumNode* second = Album(1);
    TAlbumNode* tab = Doc()->FindImagesTab();
    TAlbumContainerView* grid = Win()->GetImageContainer();
    TAlbumContainerView* strip = Win()->GetFolderContainer();
    // A point of the scroller's visible area near its bottom or its right edge.
    auto emptyPart = [](TAlbumContainerView* c, bool below) {
        const CRect v = c->GetScroller()->GetVisibleFrame();
        return below ? QPoint(int(v.left + v.right) / 2, int(v.bottom) - 8)
                     : QPoint(int(v.right) - 8, int(v.top + v.bottom) / 2);
    };
    // Into the empty album, then below its one photo: each drop is one step at the end.
    Click(Folders()[1]);
    Settle();
    ASSERT_TRUE(second->IsOpen());
    for (const char* name : {"early.jpg", "late.jpg"}) {
        const QPoint below = emptyPart(grid, true);
        ASSERT_GT(below.y(), int(grid->GetGlobalFrame().bottom)) << "the grid fills its scroller";
        DropFiles(Native(), below, {Photo(name, Qt::yellow)});
        Settle();
        EXPECT_EQ(UndoTitle(), "Add Image");
    }
    EXPECT_EQ(Titles(second), (std::vector<std::string>{"early.jpg", "late.jpg"}));
    ASSERT_EQ(Images().size(), 2u);
    const CRect late = Images()[1]->GetGlobalFrame();
    xvt_test::Key(Native(), Qt::Key_Z, "", false, true);
    Settle();
    EXPECT_EQ(Titles(second), (std::vector<std::string>{"early.jpg"}));
    // The grid shrank: where the photo was, the grid's background shows again (as in its margin).
    xvt_test::Settle();
    const QImage shot = xvt_test::Grab(Native());
    const int y = int(late.top + late.bottom) / 2;
    EXPECT_EQ(shot.pixel(int(late.left + late.right) / 2, y), shot.pixel(int(grid->GetGlobalFrame().left) + 3, y));

    // The first album dragged to the strip's empty part beyond the last album.
    Win()->SetWidth(false, 420);
    Settle();
    const QPoint past = emptyPart(strip, false);
    ASSERT_GT(past.x(), int(strip->GetGlobalFrame().right)) << "the strip fills its scroller";
    int x0, y0;
    At(Folders()[0], 20, 20, &x0, &y0);
    Keys(false);
    xvt_test::MouseDown(Native(), x0, y0);
    for (int i = 1; i <= 5; ++i)
        xvt_test::MouseMove(Native(), x0 + (past.x() - x0) * i / 5, y0 + (past.y() - y0) * i / 5);
    xvt_test::MouseUp(Native(), past.x(), past.y());
    Settle();
    EXPECT_EQ(UndoTitle(), "Move Folder");
    EXPECT_EQ(tab->ChildAt(tab->ChildCount() - 1), first);
    xvt_test::Key(Native(), Qt::Key_Z, "", false, true);
    Settle();
    EXPECT_EQ(Album(0), first);
}

// A drag held near the album strip's side edge scrolls the strip once the step is due, over an
// album as over the strip itself; held away from the edges it scrolls nothing.
TEST_F(GalleryWindowDrags, ADragHeldNearTheStripsEdgeScrollsItOverAnAlbumToo)
{
    TwoAlbums();
    TAlbumNode* tab = Doc()->FindImagesTab();
    TAlbumNode* last = Album(1);
    for (const char* title : {"Beach", "Snow", "Town", "Park"}) {
        auto* folder = new TAlbumFolder(String(title));
        tab->InsertAfter(folder, last);
        last = folder;
    }
    Doc()->RefreshAllViews();
    Settle();
    ASSERT_EQ(Folders().size(), 6u);
    CScroller* strip = Win()->GetFolderContainer()->GetScroller();
    static int32_t now = 0;
    AutoScrollTimer::SetClockForTests([] { return now; });
    struct Case {
        const char* what;
        bool photo;      // a photo from the grid, else the first album
        bool nearEdge;   // 12 units inside the strip's right edge (the band is 16 wide), else its middle
        bool scrolls;
    };
    const Case cases[] = {
        {"photo over an album at the edge", true, true, true},
        {"photo over an album in the middle", true, false, false},
        {"album at the edge", false, true, true},
    };
    for (const Case& c : cases) {
        // The first album open, the strip at its start.
        Click(Folders()[0]);
        strip->SetScrollOrigin(CPoint(0, 0));
        Settle();
        ASSERT_EQ(strip->GetScrollOrigin().x, 0) << c.what;
        ASSERT_FALSE(Images().empty()) << c.what;
        const CRect v = strip->GetVisibleFrame();
        const CRect album = Folders()[0]->GetGlobalFrame();
        const int y = int(album.top + album.bottom) / 2;
        const int x = c.nearEdge ? int(v.right) - 12 : int(v.left + v.right) / 2;
        int x0, y0;
        At(c.photo ? static_cast<CView*>(Images()[0]) : Folders()[0], 30, 20, &x0, &y0);
        Keys(false);
        now = 0;
        xvt_test::MouseDown(Native(), x0, y0);
        for (int i = 1; i <= 5; ++i)
            xvt_test::MouseMove(Native(), x0 + (x - x0) * i / 5, y0 + (y - y0) * i / 5);
        xvt_test::Settle();
        const float before = strip->GetScrollOrigin().x;
        now = 1000;  // the first step is due
        xvt_test::MouseMove(Native(), x - 1, y);
        xvt_test::Settle();
        const float after = strip->GetScrollOrigin().x;
        if (c.scrolls)
            EXPECT_LT(after, before) << c.what;
        else
            EXPECT_EQ(after, before) << c.what;
        // Let go above the strip, where nothing takes drops.
        xvt_test::MouseMove(Native(), int(v.left) + 10, int(v.top) - 10);
        xvt_test::MouseUp(Native(), int(v.left) + 10, int(v.top) - 10);
        Settle();
    }
    AutoScrollTimer::SetClockForTests(nullptr);
    EXPECT_EQ(Doc()->GetUndoCount(), 0u);
}

// A photo held at the grid's bottom edge scrolls the grid step after step, as long as it is held
// there: the pointer stays over the edge while the photo's own thumbnail moves up with the grid.
TEST_F(GalleryWindowDrags, APhotoHeldAtTheGridsBottomEdgeKeepsScrollingIt)
{
    ASSERT_NE(Show(), nullptr);
    TAlbumNode* tab = Doc()->FindImagesTab();
    auto* album = new TAlbumFolder(String("Many"));
    tab->InsertAfter(album, nullptr);
    TAlbumNode* last = nullptr;
    for (int i = 0; i < 40; ++i) {
        auto* entry = new TAlbumEntry(FicNom(NFSName(Photo("p" + std::to_string(i) + ".jpg", QColor(i % 2 ? Qt::red : Qt::blue)).c_str()),
                                             FileTypePtr::ConstructFromCode(TypeCode("JPEG"))));
        album->InsertAfter(entry, last);
        last = entry;
    }
    CloseOpenNodes(*tab, kFolderKind);
    album->SetOpen(true);
    Doc()->RefreshAllViews();
    Settle();
    RunIdle();
    ASSERT_EQ(Images().size(), 40u);
    CScroller* grid = Win()->GetImageContainer()->GetScroller();
    ASSERT_NE(grid, nullptr);
    grid->SetScrollOrigin(CPoint(0, 0));
    Settle();
    static int32_t now = 0;
    AutoScrollTimer::SetClockForTests([] { return now; });
    const CRect v = grid->GetVisibleFrame();
    const int x = int(v.left + v.right) / 2, y = int(v.bottom) - 6;
    int x0, y0;
    At(Images()[0], 30, 20, &x0, &y0);
    Keys(false);
    now = 0;
    xvt_test::MouseDown(Native(), x0, y0);
    for (int i = 1; i <= 5; ++i)
        xvt_test::MouseMove(Native(), x0 + (x - x0) * i / 5, y0 + (y - y0) * i / 5);
    xvt_test::Settle();
    int steps = 0;
    for (int i = 1; i <= 8; ++i) {
        const float before = grid->GetScrollOrigin().y;
        now += 1000;  // the next step is due
        xvt_test::MouseMove(Native(), x + (i % 2), y);
        xvt_test::Settle();
        steps += grid->GetScrollOrigin().y != before;
    }
    EXPECT_EQ(steps, 8) << "the grid stopped scrolling while the photo was held at its edge";
    // Let go above the grid, where nothing takes drops.
    xvt_test::MouseMove(Native(), int(v.left) + 10, int(v.top) - 40);
    xvt_test::MouseUp(Native(), int(v.left) + 10, int(v.top) - 40);
    Settle();
    AutoScrollTimer::SetClockForTests(nullptr);
}

// An album title longer than its field is shown cut, with "..." at the end, within the field.
TEST_F(GalleryWindowDrags, ALongAlbumTitleEndsInAnEllipsis)
{
    ASSERT_NE(Show(), nullptr);
    TAlbumNode* tab = Doc()->FindImagesTab();
    tab->InsertAfter(new TAlbumFolder(String("A very long album title from the summer holidays by the sea")), nullptr);
    Doc()->RefreshAllViews();
    Settle();
    ASSERT_FALSE(Folders().empty());
    CText* shown = nullptr;
    const std::function<void(CView*)> find = [&](CView* v) {
        if (auto* t = dynamic_cast<CText*>(v); t && std::string(t->GetTitle().c_str()).rfind("A very", 0) == 0)
            shown = t;
        if (RWOrdered* subs = v->GetSubObjects())
            for (std::size_t i = 0; i < subs->entries(); ++i)
                find(static_cast<CView*>(subs->at(i)));
    };
    for (TAlbumFolderView* f : Folders())
        find(f);
    ASSERT_NE(shown, nullptr);
    const std::string text = shown->GetTitle().c_str();
    ASSERT_GT(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 3), "...") << text;
    EXPECT_LE(shown->GetTextWidth(), shown->GetEnclosure()->GetFrame().Width()) << text;
    Shot(xvt_test::Grab(Native()), "album-long-title.png");
}

TEST_F(GalleryWindowDrags, PhotosDroppedOnTheMainWindowOpenInCanvasesOfTheirOwn)
{
    TwoAlbums();
    // The main window beside the Gallery, with its target.
    auto* task = new CWindow(Doc(), CRect(300, 40, 700, 400), "Main");
    task->Show();
    auto target = std::make_unique<GalleryOpenTarget>(task, TheDragManager());
    xvt_test::Settle();
    for (ImageView* v : Images())
        v->GetNode()->SetOpen(true);
    static int projects = 0;
    GetGallerySlots().projectCount = [] { return projects; };

    auto dragToTask = [&] {
        int x0, y0;
        At(Images()[0], 30, 30, &x0, &y0);
        const CRect t = task->GetGlobalFrame();
        RCT outer{};
        xvt_vobj_get_client_rect(Native(), &outer);
        // The main window's client point (100, 100) in the Gallery window's coordinates.
        PNT p{100, 100};
        xvt_vobj_translate_points(task->GetXVTWindow(), Native(), &p, 1);
        xvt_test::MouseDown(Native(), x0, y0);
        for (int i = 1; i <= 5; ++i)
            xvt_test::MouseMove(Native(), x0 + (p.h - x0) * i / 5, y0 + (p.v - y0) * i / 5);
        xvt_test::MouseUp(Native(), p.h, p.v);
        Settle();
        (void)t;
    };
    // All three selected photos open, the pressed one first.
    Opened().clear();
    dragToTask();
    ASSERT_EQ(Opened().size(), 3u);
    EXPECT_EQ(std::filesystem::path(Opened()[0]).filename(), "red.jpg");
    // With four projects open nothing opens.
    projects = 4;
    Opened().clear();
    dragToTask();
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(Shown("You must close a project window before opening a new one."), 1);

    // Files from the file manager: a photo opens, a file of no known type is named in a message.
    projects = 0;
    static std::vector<std::string> files;
    files.clear();
    GetGalleryWinSlots().openFile = [](const std::string& path, uint32_t) { files.push_back(path); };
    const std::string odd = (dir_ / "notes.qqq").string();
    std::ofstream(odd) << "plain words";
    const std::string red = (dir_ / "red.jpg").string();
    DropFiles(task->GetXVTWindow(), QPoint(100, 100), {red, odd});
    Settle();
    EXPECT_EQ(files, std::vector<std::string>{red});
    EXPECT_EQ(Shown("File notes is of an unknown type."), 1);

    target.reset();
    task->Close();
}

// Files handed over from outside (command codes 2001, 2002): the Gallery comes up in organising
// mode and the files go into the folder of the given title, made at the tab's end, as one step.
TEST_F(GalleryWindowDrags, HandedOverFilesGoIntoTheirFolderAsOneStep)
{
    const std::string a = Photo("a.jpg", Qt::red), b = Photo("b.jpg", Qt::blue);
    ReceiveIntoGallery({a, b}, "TessalyMail");
    Settle();
    ASSERT_NE(Win(), nullptr);
    EXPECT_TRUE(Win()->IsExpanded());
    TAlbumNode* tab = Doc()->FindImagesTab();
    TAlbumNode* mail = Doc()->FindFolder(tab, String("TessalyMail"));
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(tab->IndexOf(mail), int(tab->ChildCount()) - 1);
    EXPECT_TRUE(mail->IsOpen());
    // A list stands in reverse after the anchor, as the drop's step places it.
    EXPECT_EQ(Titles(mail), (std::vector<std::string>{"b.jpg", "a.jpg"}));
    EXPECT_EQ(Images().size(), 2u);
    Doc()->Undo();
    Settle();
    EXPECT_EQ(mail->ChildCount(), 0u);

    // Again with the Gallery up: each after the folder's last entry.
    ReceiveIntoGallery({b}, "TessalyMail");
    Settle();
    ReceiveIntoGallery({a}, "TessalyMail");
    Settle();
    EXPECT_EQ(Titles(mail), (std::vector<std::string>{"b.jpg", "a.jpg"}));
}

// The Add Photos button: the chosen files are test-opened (a text file named like a photo is
// reported and left out) and the photos go as one step into "My Photos", made when missing.
TEST_F(GalleryWindowDrags, AddPhotosTestOpensAndAddsOneStepToMyPhotos)
{
    ASSERT_NE(Show(), nullptr);
    const std::string notes = (dir_ / "notes.jpg").string();
    std::ofstream(notes) << "plain words, not a photo";
    Chosen() = {notes, Photo("red.jpg", Qt::red), Photo("green.jpg", Qt::green)};
    const uint32_t steps = Doc()->GetUndoCount();
    CView* add = Win()->View(1791);
    ASSERT_NE(add, nullptr);
    Click(add, 10, 10);
    Settle();
    RunIdle();
    ASSERT_EQ(reports_.seen.size(), 1u);
    EXPECT_NE(reports_.seen[0].find("notes.jpg"), std::string::npos) << reports_.seen[0];
    TAlbumNode* mine = Doc()->FindFolder(Doc()->FindImagesTab(), String("My Photos"));
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->IsOpen());
    // Each after the folder's last entry as the step found it: the list stands in reverse.
    EXPECT_EQ(Titles(mine), (std::vector<std::string>{"green.jpg", "red.jpg"}));
    EXPECT_EQ(Images().size(), 2u);
    EXPECT_EQ(Doc()->GetUndoCount(), steps + 1);
    EXPECT_EQ(UndoTitle(), "Add Image");
    Doc()->Undo();
    Settle();
    EXPECT_EQ(mine->ChildCount(), 0u);
    EXPECT_TRUE(Images().empty());
}

// The organising panel's E-Mail button and the Internet menu's Send E-mail and Pictra reach the
// Gallery's sending.
TEST_F(GalleryWindowDrags, TheSendButtonAndItemsReachTheSending)
{
    ASSERT_NE(Show(), nullptr);
    Win()->DoCommand(TAlbumWin::kOrganize, nullptr);
    Settle();
    static std::vector<std::string> sent;
    sent.clear();
    GallerySlots& gallery = GetGallerySlots();
    const GallerySlots kept = gallery;
    gallery.sendByMail = [](TAlbumDoc&) { sent.push_back("mail"); };
    gallery.shareWithPictra = [](TAlbumDoc&) { sent.push_back("pictra"); };
    CView* mail = Win()->View(2221);
    ASSERT_NE(mail, nullptr);
    Click(mail, 10, 10);
    Settle();
    EXPECT_TRUE(xvt_test::ChooseMenuItem(Native(), 285));
    Settle();
    EXPECT_TRUE(xvt_test::ChooseMenuItem(Native(), 271));
    Settle();
    gallery = kept;
    EXPECT_EQ(sent, (std::vector<std::string>{"mail", "mail", "pictra"}));
}

// A file saved elsewhere in the program goes into "My Photos", made when missing and opened; the
// same file again right away is listed once; a file that does not open is refused.
TEST_F(GalleryWindowDrags, ASavedPhotoGoesIntoMyPhotosOnce)
{
    ASSERT_NE(Show(), nullptr);
    const FicNom saved(NFSName(Photo("saved.jpg", Qt::darkGreen).c_str()), FileTypePtr::ConstructFromCode(TypeCode("JPEG")));
    const GalleryWinSlots& hooks = GetGalleryWinSlots();
    EXPECT_TRUE(AddFileToGallery(*Doc(), hooks.files, saved, String(), hooks.reporter));
    Settle();
    EXPECT_FALSE(AddFileToGallery(*Doc(), hooks.files, saved, String(), hooks.reporter));  // already last
    Settle();
    TAlbumNode* mine = Doc()->FindFolder(Doc()->FindImagesTab(), String("My Photos"));
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->IsOpen());
    EXPECT_EQ(Titles(mine), std::vector<std::string>{"saved.jpg"});
    EXPECT_EQ(UndoTitle(), "Add Image");
    ASSERT_EQ(Images().size(), 1u);

    const std::string junk = (dir_ / "junk.jpg").string();
    std::ofstream(junk) << "no photo";
    EXPECT_FALSE(AddFileToGallery(*Doc(), hooks.files,
                                  FicNom(NFSName(junk.c_str()), FileTypePtr::ConstructFromCode(TypeCode("JPEG"))),
                                  String(), hooks.reporter));
    Settle();
    EXPECT_EQ(mine->ChildCount(), 1u);
    EXPECT_EQ(reports_.seen.size(), 1u);
}

// Holding an item's info button down shows the file's facts beside the button; letting go (or
// leaving the button) closes the window.
TEST_F(GalleryWindowDrags, TheInfoButtonShowsTheFileWhileHeld)
{
    TwoAlbums();
    ImageView* red = Images()[0];
    CView* button = red->GetInfoButton();
    ASSERT_NE(button, nullptr);
    const CRect b = button->GetGlobalFrame();
    const int x = int(b.left + b.right) / 2, y = int(b.top + b.bottom) / 2;
    const size_t windows = Doc()->HasWindows();
    xvt_test::MouseDown(Native(), x, y);
    xvt_test::Settle();
    ASSERT_EQ(size_t(Doc()->HasWindows()), windows + 1);
    TInfoWin* info = nullptr;
    CDesktop* desktop = CGlobalClassLib::Get()->GetDesktop();
    for (std::size_t i = 0; i < desktop->WindowList().entries() && !info; ++i)
        info = dynamic_cast<TInfoWin*>(static_cast<CObjectRWC*>(desktop->WindowList().at(i)));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsVisible());
    auto text = [&](CObjectRWC* v) { return std::string(static_cast<CView*>(v)->GetTitle().c_str()); };
    EXPECT_EQ(text(info->GetBinder().view1303).find("KB") != std::string::npos ||
                  text(info->GetBinder().view1303).find("bytes") != std::string::npos,
              true)
        << text(info->GetBinder().view1303);
    EXPECT_NE(text(info->GetBinder().view1305), "?");
    Shot(xvt_test::Grab(Native()), "info-gallery.png");
    Shot(xvt_test::Grab(info->GetXVTWindow()), "info.png");
    // A photo lists no photos: those two views are gone.
    EXPECT_EQ(info->GetSubviews()->entries(), 10u);
    // A notification nobody handles is shown as a note with the window's title; 20003 is not.
    xvt_test::ClearShownDialogs();
    info->DoNotify(0, 20003, nullptr);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    xvt_test::PushButton(0);
    info->DoNotify(0, 4711, nullptr);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "note");
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text,
              "Command (4711) not handled in dependent window " + std::string(info->GetTitle().c_str()));
    xvt_test::MouseUp(Native(), x, y);
    xvt_test::Settle();
    EXPECT_EQ(size_t(Doc()->HasWindows()), windows);
}

// Dragging the pointer off the held info button closes the window at once; passing over the button
// and off it without pressing opens and closes nothing.
TEST_F(GalleryWindowDrags, TheInfoWindowClosesAsThePointerLeavesTheHeldButton)
{
    TwoAlbums();
    CView* button = Images()[0]->GetInfoButton();
    ASSERT_NE(button, nullptr);
    const CRect b = button->GetGlobalFrame();
    const int x = int(b.left + b.right) / 2, y = int(b.top + b.bottom) / 2;
    const int offX = int(b.left) - 20;
    const size_t windows = Doc()->HasWindows();
    auto infoWindows = [&] { return size_t(Doc()->HasWindows()) - windows; };

    // Each pointer event, where, and the information windows open after it.
    enum What { kMove, kDown, kUp };
    struct Step {
        What what;
        int x, y;
        size_t open;
    };
    const Step steps[] = {
        {kMove, offX, y, 0}, {kMove, x, y, 0}, {kMove, offX, y, 0},  // passing over: nothing
        {kMove, x, y, 0},    {kDown, x, y, 1},                       // held: open
        {kMove, x + 1, y + 1, 1},                                    // within the button: still open
        {kMove, offX, y, 0},                                         // off it, still held: closed
        {kMove, x, y, 0},    {kUp, x, y, 0},                         // back and let go: nothing again
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        if (s.what == kMove)
            xvt_test::MouseMove(Native(), s.x, s.y);
        else if (s.what == kDown)
            xvt_test::MouseDown(Native(), s.x, s.y);
        else
            xvt_test::MouseUp(Native(), s.x, s.y);
        xvt_test::Settle();
        EXPECT_EQ(infoWindows(), s.open) << "step " << i;
    }
    EXPECT_EQ(Doc()->GetUndoCount(), 0u);
}

// A project's info window lists the photos its file names, one text under the other in the
// file's order; a project that names none, or a file that is no project, says so.
TEST_F(GalleryWindowDrags, TheInfoWindowListsAProjectsPhotos)
{
    struct NamedPicture : ThumbnailPicture {
        std::string path;
        void GetSize(int32_t& w, int32_t& h) override { w = h = 8; }
        void DrawThumbnail(uint32_t* pixels, int16_t h, int16_t, int16_t w) override
        {
            std::fill(pixels, pixels + size_t(w) * size_t(h), 0xFF0000u);
        }
        void GetFileName(FicNom& out) override
        {
            out = FicNom(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(TypeCode("JPEG")));
        }
    };
    // A project file of an "IMTH" chunk naming the photos (none: no such chunk).
    auto project = [&](const std::string& name, const std::vector<std::string>& photos) {
        const std::string path = (dir_ / name).string();
        ChunkStream s(FicNom(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2"))),
                      BinaryStream::kCreate);
        s.BeginLayeredFile();
        s.BeginChunk(ChunkTag("INFO"), ChunkTag("0002"));
        s.EndChunk();
        if (!photos.empty()) {
            FileThumbnailList list;
            for (auto it = photos.rbegin(); it != photos.rend(); ++it) {
                NamedPicture p;
                p.path = (dir_ / *it).string();
                list.Ensure(p);
            }
            s.BeginChunk(ChunkTag("IMTH"), ChunkTag("0001"));
            list.Write(s);
            s.EndChunk();
        }
        s.EndFile();
        EXPECT_EQ(s.Error(), 0);
        return path;
    };
    TwoAlbums();
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> shown;
    };
    const std::string junk = (dir_ / "junk.vox").string();
    std::ofstream(junk) << "no project";
    const Case cases[] = {
        {"three photos", project("three.vox", {"one.jpg", "two.jpg", "three.jpg"}),
         {"one.jpg", "two.jpg", "three.jpg"}},
        {"no photo list", project("none.vox", {}), {"(Not Available)"}},
        {"no project", junk, {"(Not Available)"}},
    };
    TAlbumNode* folder = Doc()->GetOpenFolder();
    ASSERT_NE(folder, nullptr);
    CDesktop* desktop = CGlobalClassLib::Get()->GetDesktop();
    for (const Case& c : cases) {
        auto* entry = new TAlbumEntry(FicNom(NFSName(c.file.c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2"))));
        folder->InsertAfter(entry, nullptr);
        Doc()->RefreshAllViews();
        Settle();
        ImageView* view = nullptr;
        for (ImageView* v : Images())
            if (v->GetNode() == entry)
                view = v;
        ASSERT_NE(view, nullptr) << c.what;
        int x, y;
        At(view, 0, 0, &x, &y);
        ASSERT_NE(view->GetInfoButton(), nullptr);
        const CRect b = view->GetInfoButton()->GetGlobalFrame();
        x = int(b.left + b.right) / 2;
        y = int(b.top + b.bottom) / 2;
        xvt_test::MouseDown(Native(), x, y);
        xvt_test::Settle();
        TInfoWin* info = nullptr;
        for (std::size_t i = 0; i < desktop->WindowList().entries() && !info; ++i)
            info = dynamic_cast<TInfoWin*>(static_cast<CObjectRWC*>(desktop->WindowList().at(i)));
        ASSERT_NE(info, nullptr) << c.what;
        // The texts from the first photo text down, in their order on the window.
        CView* first = static_cast<CView*>(info->GetBinder().view1645);
        ASSERT_NE(first, nullptr);
        std::vector<std::pair<float, std::string>> below;
        for (std::size_t i = 0; i < info->GetSubviews()->entries(); ++i) {
            auto* v = dynamic_cast<CText*>(static_cast<CObjectRWC*>(info->GetSubviews()->at(i)));
            if (v && v->GetFrame().left == first->GetFrame().left && v->GetFrame().top >= first->GetFrame().top)
                below.push_back({v->GetFrame().top, v->GetTitle().c_str()});
        }
        std::sort(below.begin(), below.end());
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < below.size(); ++i) {
            shown.push_back(below[i].second);
            if (i > 0) {
                EXPECT_EQ(below[i].first, below[i - 1].first + first->GetFrame().Height()) << c.what;
            }
        }
        EXPECT_EQ(shown, c.shown) << c.what;
        // Every text shows its words whole, inside the window.
        const CRect window = info->GetSizeRect();
        for (std::size_t i = 0; i < info->GetSubviews()->entries(); ++i)
            if (auto* v = dynamic_cast<CText*>(static_cast<CObjectRWC*>(info->GetSubviews()->at(i)))) {
                const CRect f = v->GetFrame();
                EXPECT_GE(f.Width(), v->GetTextWidth()) << v->GetTitle().c_str();
                EXPECT_TRUE(f.left >= window.left && f.right <= window.right) << v->GetTitle().c_str();
            }
        if (c.shown.size() > 1)
            Shot(xvt_test::Grab(info->GetXVTWindow()), "info-project.png");
        xvt_test::MouseUp(Native(), x, y);
        xvt_test::Settle();
    }
}

// Page objects dropped on a project album are saved as a new project under the name the save
// dialog gives, and that file is added; cancelled, nothing is added.
TEST_F(GalleryWindowDrags, ObjectsDroppedOnAProjectAlbumBecomeASavedProject)
{
    ASSERT_NE(Show(), nullptr);
    TAlbumNode* tab = Doc()->FindProjectsTab();
    ASSERT_NE(tab, nullptr);
    auto* album = new TAlbumFolder(String("Cards"));
    tab->InsertAfter(album, nullptr);
    Win()->ShowProjectsTab();
    CloseOpenNodes(*tab, kFolderKind);
    album->SetOpen(true);
    Doc()->RefreshAllViews();
    Settle();
    ASSERT_EQ(Doc()->GetOpenFolder(), album);

    // Two photo objects (bare: their pictures play no part here).
    CompositeObjectRef selection;
    for (int i = 0; i < 2; ++i)
        selection->AddChild(GraphicObjectRef(2));
    auto* content = new SelectionPayload(selection, nullptr);
    // A point of the empty grid (its margins only).
    const CPoint grid = DragManager::ScreenOrigin(Win()->GetImageContainer());
    auto drop = [&] {
        TheDragManager()->SetPayload(content, kProjectObjectsKind);
        ASSERT_TRUE(TheDragManager()->TrackTo(CPoint(grid.x + 5, grid.y + 5)));
        TheDragManager()->Drop(CPoint(grid.x + 5, grid.y + 5), 0, 0);
        Settle();
    };
    xvt_test::PushAnswer({0, false, ""});
    drop();
    EXPECT_EQ(album->ChildCount(), 0u);

    const std::string saved = (dir_ / "cards.tyi").string();
    xvt_test::PushAnswer({0, true, saved});
    drop();
    ASSERT_EQ(album->ChildCount(), 1u);
    EXPECT_EQ(NativePath(static_cast<TAlbumEntry*>(album->ChildAt(0))->GetFileName()), saved);
    EXPECT_EQ(UndoTitle(), "Add Image");

    // Read back by the project reader: both objects are in the new project.
    ProjectModel model;
    {
        ChunkStream s(FicNom(NFSName(saved.c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2"))),
                      BinaryStream::kRead);
        ASSERT_EQ(model.Read(s, nullptr), 0);
    }
    auto* root = dynamic_cast<GroupObject*>(model.GetObjectStorage().Get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ChildCount(), 2);
    TheDragManager()->SetPayload(nullptr, 0);
    delete content;
}

TEST(InfoWindowPlace, TheCandidateWithMostAreaInsideTheFrameWins)
{
    struct Case {
        const char* what;
        CRect button;
        CRect want;
    };
    const CRect client(0, 0, 800, 600);
    // A window 180 by 150 beside a button 16 by 16.
    const Case cases[] = {
        {"room everywhere: below, from the left edge", CRect(100, 100, 116, 116), CRect(100, 116, 280, 266)},
        {"near the right edge: below, to the right edge", CRect(760, 100, 776, 116), CRect(596, 116, 776, 266)},
        {"near the bottom: above", CRect(100, 560, 116, 576), CRect(100, 410, 280, 560)},
        {"bottom right corner: above, to the right edge", CRect(770, 570, 786, 586), CRect(606, 420, 786, 570)},
        {"outside altogether: the first", CRect(900, 900, 916, 916), CRect(900, 916, 1080, 1066)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseInfoFrame(180, 150, c.button, client), c.want) << c.what;
}

}  // namespace
