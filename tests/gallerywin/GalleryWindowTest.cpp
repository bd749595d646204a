// The Gallery window driven through the toolkit: its tabs, folder strip and thumbnail grid over
// real photo files, selection by clicks and the marquee, titles edited in place, the organising
// mode and its shortcuts, thumbnails made on idle time.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <fstream>
#include <memory>

#include "GalleryWindowFixture.h"
#include "gallerywin/GalleryServices.h"
#include "gallery/AlbumActions.h"
#include "framework/core/CDocument.h"
#include "framework/core/CNAV.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CScroller.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "foundation/Preferences.h"
#include "layouts/default/DefaultLayouts.h"
#include "projectwin/ProjectWindowSlots.h"
#include "ui/CueCards.h"
#include "xvt/xvt_native.h"
#include "ui/PictureSubview.h"
#include "../ui/TestBmp.h"

using namespace gwtest;

namespace {

class GalleryWindowViewsTest : public GalleryWindowTest {
protected:
    // A tips folder holding the cue card (a small picture) named in the settings, the card's own
    // setting section in *cards, "Show All Cue Cards" off; false when a section is missing.
    bool TipsFolderWithCard(const char* card, PrefKeyRef* paths, PrefKeyRef* cards)
    {
        const std::filesystem::path tips = dir_ / "tips";
        std::filesystem::create_directories(tips);
        test_bmp::WriteBmp((tips / card).string(), 40, 30);
        PrefKeyRef product;
        GetPrefSection(*paths, "Paths", kPrefMachine);
        GetPrefSection(product, "Tessaly", kPrefUser);
        if (!*paths || !product)
            return false;
        (*paths)->WriteString(String("TipsFolder"), String(tips.c_str()));
        product->GetChild(*cards, String("CueCards"));
        if (!*cards)
            return false;
        WriteShowAllCueCards(0);
        return true;
    }
    // Creates an album titled so in the organising mode and adds the photos through the open
    // dialog, all by keys; leaves the organising mode.
    void AddAlbum(const std::string& title, const std::vector<std::string>& photos)
    {
        Win()->DoCommand(TAlbumWin::kOrganize, nullptr);  // as Gallery > Organize Gallery does
        xvt_test::Pump(10);
        Ctrl(Qt::Key_B);
        Type(title);
        xvt_test::Key(Native(), Qt::Key_Return, "\r");
        xvt_test::Pump(10);
        Chosen() = photos;
        Ctrl(Qt::Key_T);
        Ctrl(Qt::Key_K);
        RunIdle();
    }
    void Ctrl(int key)
    {
        xvt_test::Key(Native(), key, "", false, true);
        xvt_test::Pump(5);
        app_->ProcessQueuedMessages();
        xvt_test::Pump(10);
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            xvt_test::Key(Native(), std::isalpha(static_cast<unsigned char>(c)) ? Qt::Key_A + (std::toupper(c) - 'A')
                                                                               : int(c),
                          std::string(1, c));
    }
    static QRgb PixelAt(WINDOW w, int x, int y) { return xvt_test::BackingImage(w).pixel(x, y) & 0xFFFFFFu; }
    std::vector<std::string> ImageTitles() const
    {
        std::vector<std::string> out;
        for (ImageView* v : Images())
            out.push_back(v->GetNode()->GetTitle().CStr());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The image view showing the entry titled so.
    ImageView* Image(const std::string& title) const
    {
        for (ImageView* v : Images())
            if (v->GetNode()->GetTitle().CStr() == title)
                return v;
        return nullptr;
    }
    void Select(const std::vector<std::string>& titles)
    {
        Click(Image(titles[0]));
        for (std::size_t i = 1; i < titles.size(); ++i)
            Click(Image(titles[i]), 20, 20, false, true);
    }
    std::vector<std::string> Sorted(std::vector<std::string> v) const
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    static bool Enabled(CObjectRWC* v) { return v && static_cast<CView*>(v)->IsEnabled(); }
    static bool Shown(CObjectRWC* v) { return v && static_cast<CView*>(v)->IsVisible(); }
};

}  // namespace

// The window comes from its layout with both tabs bound to the album; a second Show brings the
// same window back; a click on the other tab turns it on in the album and shows its page.
TEST_F(GalleryWindowViewsTest, OpensWithBothTabsBoundToTheAlbum)
{
    TAlbumWin* w = Show();
    ASSERT_NE(w, nullptr);
    TAlbumDoc* doc = Doc();
    ASSERT_EQ(doc->GetAlbum().ChildCount(), 2u);
    EXPECT_EQ(std::string(doc->GetAlbum().ChildAt(0)->GetTitle().CStr()), "Images");
    EXPECT_EQ(std::string(doc->GetAlbum().ChildAt(1)->GetTitle().CStr()), "Projects");
    EXPECT_EQ(doc->GetOpenTab(), doc->FindImagesTab());  // a new album shows its photos
    EXPECT_TRUE(Shown(w->Views().view1790));
    EXPECT_FALSE(Shown(w->Views().view1796));

    Access()->ShowGallery();
    EXPECT_EQ(Doc(), doc);
    EXPECT_EQ(Win(), w);

    Click(w->GetTabView(true), 10, 8);
    EXPECT_EQ(doc->GetOpenTab(), doc->FindProjectsTab());
    EXPECT_FALSE(doc->FindImagesTab()->IsOpen());
    EXPECT_TRUE(Shown(w->Views().view1796));
    EXPECT_FALSE(Shown(w->Views().view1790));
    // The window is drawn: the band of the tabs in the narrow mode's colour.
    w->Invalidate(w->GetSizeRect());
    xvt_test::Pump(20);
    EXPECT_EQ(PixelAt(Native(), 3, 200), 0xA0A0C0u);
}

// Organising mode by its command and Ctrl+K: the panel and balloons show only there, the normal
// buttons only outside it; Ctrl+K does nothing in the normal mode, where its button is hidden.
TEST_F(GalleryWindowViewsTest, OrganisingModeShowsItsPanel)
{
    TAlbumWin* w = Show();
    struct Row {
        long view;
        bool normal, organising;
    };
    const Row rows[] = {{1664, true, false}, {1791, true, false}, {1657, false, true},
                        {1792, false, true}, {2724, false, true}, {1779, false, true}};
    auto check = [&](bool organising) {
        for (const Row& r : rows) {
            CView* v = w->View(r.view);
            ASSERT_NE(v, nullptr) << r.view;
            EXPECT_EQ(v->IsVisible() != 0, organising ? r.organising : r.normal) << r.view << " " << organising;
        }
        EXPECT_EQ(w->IsExpanded() != 0, organising);
        EXPECT_EQ(w->GetBackgroundColor(), organising ? 0x98C8C8u : 0xA0A0C0u);
    };
    check(false);
    Ctrl(Qt::Key_K);
    check(false);
    w->DoCommand(TAlbumWin::kOrganize, nullptr);
    check(true);
    w->DoCommand(TAlbumWin::kOrganize, nullptr);  // again: only to the front
    check(true);
    Ctrl(Qt::Key_K);
    check(false);
}

// An album made and filled by keys: its title typed in place, the photos through the open
// dialog; the grid shows their thumbnails, made on idle time into the thumbnail database, and
// leaving the organising mode writes the album, which a new Gallery reads back.
TEST_F(GalleryWindowViewsTest, AlbumMadeAndFilledByKeysShowsThumbnailsAndIsSaved)
{
    Show();
    const std::vector<std::string> photos = {Photo("red.jpg", Qt::red), Photo("green.jpg", Qt::green),
                                             Photo("blue.jpg", Qt::blue)};
    AddAlbum("Trip", photos);
    ASSERT_EQ(Folders().size(), 1u);
    EXPECT_EQ(std::string(Folders()[0]->GetNode()->GetTitle().CStr()), "Trip");
    EXPECT_EQ(ImageTitles(), (std::vector<std::string>{"blue.jpg", "green.jpg", "red.jpg"}));

    // Laid out one under the other in the narrow grid (109 wide items, 10 margins, 1 gap).
    std::vector<float> tops;
    for (ImageView* v : Images()) {
        EXPECT_EQ(v->GetFrame().left, 10.f);
        tops.push_back(v->GetFrame().top);
    }
    std::sort(tops.begin(), tops.end());
    EXPECT_EQ(tops, (std::vector<float>{10.f, 122.f, 234.f}));
    EXPECT_EQ(Win()->GetImageContainer()->GetFrame().Height(), 10.f + 3 * 111 + 2 + 10);

    // Each thumbnail drawn in its photo's colour at the centre of its thumbnail view.
    for (const auto& [title, colour] :
         std::vector<std::pair<std::string, QRgb>>{{"red.jpg", 0xFF0000}, {"green.jpg", 0x00FF00}, {"blue.jpg", 0x0000FF}}) {
        ImageView* v = Image(title);
        ASSERT_NE(v, nullptr);
        CView* thumb = nullptr;
        for (CView* c : Items<CView>(v))
            if (dynamic_cast<TThumbnailView*>(c))
                thumb = c;
        ASSERT_NE(thumb, nullptr);
        Win()->GetImageContainer()->ScrollIntoView(v);
        Win()->Invalidate(Win()->GetSizeRect());
        xvt_test::Pump(20);
        const CRect f = thumb->GetGlobalFrame();
        const QColor c = QColor::fromRgb(PixelAt(Native(), int(f.left + f.Width() / 2), int(f.top + f.Height() / 2)));
        const QColor want = QColor::fromRgb(colour);
        EXPECT_NEAR(c.red(), want.red(), 40) << title;
        EXPECT_NEAR(c.green(), want.green(), 40) << title;
        EXPECT_NEAR(c.blue(), want.blue(), 40) << title;
    }

    // Written by Ctrl+K; a Gallery opened afresh shows the same album.
    const std::filesystem::path album = dir_ / "data" / "Tessaly" / "AlbumFile";
    ASSERT_TRUE(std::filesystem::exists(album));
    EXPECT_GT(std::filesystem::file_size(album), 100u);
    EXPECT_GT(std::filesystem::file_size(dir_ / "data" / "Tessaly" / "ThumbFile"), 3u * 80 * 60);
    TAlbumDoc* first = Doc();
    Access()->ForgetAlbumDoc();
    first->CloseAllWindows();
    delete first;
    Show();
    ASSERT_NE(Win(), nullptr);
    EXPECT_EQ(ImageTitles(), (std::vector<std::string>{"blue.jpg", "green.jpg", "red.jpg"}));
    ASSERT_EQ(Folders().size(), 1u);
}

// Selection by toolkit clicks: plain, Ctrl, Shift from the anchor, a right click changes nothing,
// the marquee (strict overlap, Shift adds) and a click on the background clears.
TEST_F(GalleryWindowViewsTest, SelectionByClicksAndMarquee)
{
    Show();
    AddAlbum("Five", {Photo("a.jpg", Qt::red), Photo("b.jpg", Qt::green), Photo("c.jpg", Qt::blue),
                      Photo("d.jpg", Qt::yellow), Photo("e.jpg", Qt::cyan)});
    ASSERT_EQ(Images().size(), 5u);
    // The folder's order, as the grid shows it.
    std::vector<std::string> order;
    for (TAlbumNode* e : Doc()->GetOpenFolder()->Children())
        order.push_back(e->GetTitle().CStr());

    Click(Image(order[1]));
    EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{order[1]}));
    Click(Image(order[3]), 20, 20, false, true);  // Ctrl adds and becomes the anchor
    EXPECT_EQ(Sorted(SelectedTitles()), Sorted({order[1], order[3]}));
    Click(Image(order[3]), 20, 20, false, true);  // Ctrl again takes it away
    EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{order[1]}));
    Click(Image(order[4]), 20, 20, false, true);
    Click(Image(order[2]), 20, 20, true, false);  // Shift: the range from the anchor, alone
    EXPECT_EQ(Sorted(SelectedTitles()), Sorted({order[2], order[3], order[4]}));
    {
        int x, y;
        At(Image(order[0]), 20, 20, &x, &y);
        xvt_test::MouseDown(Native(), x, y, 1);
        xvt_test::MouseUp(Native(), x, y, 1);
    }
    EXPECT_EQ(Sorted(SelectedTitles()), Sorted({order[2], order[3], order[4]}));

    // A press on a selected item keeps the others (for a drag); released in place it is alone.
    {
        int x, y;
        At(Image(order[3]), 30, 30, &x, &y);
        xvt_test::MouseDown(Native(), x, y);
        EXPECT_EQ(Sorted(SelectedTitles()), Sorted({order[2], order[3], order[4]}));
        xvt_test::MouseUp(Native(), x + 1, y);
        EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{order[3]}));
    }

    // The marquee, dragged over the background of the grid beside the items.
    TAlbumImageContainerView* grid = Win()->GetImageContainer();
    grid->GetScroller()->SetScrollOrigin(CPoint(0, 0));
    xvt_test::Pump(5);
    const CRect g = grid->GetGlobalFrame();
    auto marquee = [&](float fromY, float toY, bool shift) {
        const int x0 = int(g.left + 3), x1 = int(g.left + 60);
        xvt_test::MouseDown(Native(), x0, int(g.top + fromY), 0, shift);
        xvt_test::MouseMove(Native(), x1, int(g.top + toY), shift);
        xvt_test::MouseUp(Native(), x1, int(g.top + toY), 0, shift);
        xvt_test::Pump(5);
    };
    marquee(5, 130, false);  // over the first two rows
    EXPECT_EQ(Sorted(SelectedTitles()), Sorted({order[0], order[1]}));
    marquee(2, 8, true);  // Shift, over no item: nothing changes
    EXPECT_EQ(Sorted(SelectedTitles()), Sorted({order[0], order[1]}));
    marquee(2, 2, false);  // a plain click on the background
    EXPECT_TRUE(SelectedTitles().empty());
}

// A double click opens its entry as the Open button does; the buttons follow the selection.
TEST_F(GalleryWindowViewsTest, DoubleClickOpensAndButtonsFollowTheSelection)
{
    TAlbumWin* w = Show();
    const std::string red = Photo("red.jpg", Qt::red);
    AddAlbum("One", {red, Photo("green.jpg", Qt::green)});
    w->UpdateButtons(false);
    EXPECT_TRUE(Enabled(w->Views().view1666));  // the photo just added is selected
    EXPECT_FALSE(Enabled(w->Views().view1667)); // no project to insert into
    EXPECT_FALSE(Enabled(w->Views().view1668));
    {
        TAlbumImageContainerView* grid = Win()->GetImageContainer();
        const CRect g = grid->GetGlobalFrame();
        xvt_test::MouseDown(Native(), int(g.left + 3), int(g.top + 3));
        xvt_test::MouseUp(Native(), int(g.left + 3), int(g.top + 3));
    }
    w->UpdateButtons(false);
    EXPECT_FALSE(Enabled(w->Views().view1666));

    int x, y;
    At(Image("red.jpg"), 40, 40, &x, &y);
    Opened().clear();
    xvt_test::MouseDown(Native(), x, y);
    xvt_test::MouseUp(Native(), x, y);
    xvt_test::MouseDouble(Native(), x, y);
    xvt_test::MouseUp(Native(), x, y);
    xvt_test::Pump(5);
    EXPECT_EQ(Opened(), (std::vector<std::string>{red}));
    EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{"red.jpg"}));
}

// Beside two other documents (with the Gallery's, three), a photo opened by a double click asks
// first whether a new canvas is meant: Cancel opens nothing, OK opens it.
TEST_F(GalleryWindowViewsTest, ADoubleClickBesideTwoDocumentsAsksFirst)
{
    Show();
    const std::string red = Photo("red.jpg", Qt::red);
    AddAlbum("One", {red});
    struct Project : CDocument {
        explicit Project(CApplication* app) : CDocument(app, 0) {}
        short BuildWindow() override { return 1; }
    };
    std::vector<std::unique_ptr<Project>> others;
    while (app_->GetDocuments()->entries() < 3)
        others.push_back(std::make_unique<Project>(app_));
    const std::string question = "You have chosen to open the selected project or photo in a new canvas.";
    struct Row {
        int button;
        std::vector<std::string> opened;
    };
    for (const Row& row : {Row{1, {}}, Row{0, {red}}}) {
        SCOPED_TRACE(row.button);
        int x, y;
        At(Image("red.jpg"), 40, 40, &x, &y);
        Opened().clear();
        xvt_test::ClearShownDialogs();
        xvt_test::PushAnswer({row.button, true, ""});
        xvt_test::MouseDown(Native(), x, y);
        xvt_test::MouseUp(Native(), x, y);
        xvt_test::MouseDouble(Native(), x, y);
        xvt_test::MouseUp(Native(), x, y);
        xvt_test::Pump(5);
        int asked = 0;
        for (const auto& d : xvt_test::ShownDialogs())
            asked += d.text.find(question) != std::string::npos;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Opened(), row.opened);
    }
}

// A folder's title is edited in place by a press on it: Enter commits, an empty text keeps the
// old title, and a click on another folder commits the edit that is open.
TEST_F(GalleryWindowViewsTest, FolderTitlesEditedInPlace)
{
    Show();
    AddAlbum("First", {});
    AddAlbum("Second", {});
    ASSERT_EQ(Folders().size(), 2u);
    auto titled = [&](const std::string& t) -> TAlbumFolderView* {
        for (TAlbumFolderView* f : Folders())
            if (f->GetNode()->GetTitle().CStr() == t)
                return f;
        return nullptr;
    };
    auto edit = [&](TAlbumFolderView* f) {
        for (CView* c : Items<CView>(f))
            if (auto* e = dynamic_cast<CNativeTextEdit*>(c))
                return e;
        return static_cast<CNativeTextEdit*>(nullptr);
    };
    struct Case {
        std::string from, typed, expected;
    };
    for (const Case& c : {Case{"First", "Beach", "Beach"}, Case{"Beach", "", "Beach"}}) {
        TAlbumFolderView* f = titled(c.from);
        ASSERT_NE(f, nullptr) << c.from;
        Click(f, 35, 30);  // on the title under the book
        CNativeTextEdit* e = edit(f);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->IsVisible());
        e->SetText(CString(c.typed.c_str()));
        xvt_test::Key(Native(), Qt::Key_Return, "\r");
        f->DoCommand(TAlbumWin::kEndTitleEdit, nullptr);
        EXPECT_FALSE(e->IsVisible());
        EXPECT_NE(titled(c.expected), nullptr) << c.typed;
    }
    TAlbumFolderView* beach = titled("Beach");
    Click(beach, 35, 30);
    edit(beach)->SetText("Hills");
    Click(titled("Second"), 35, 8);
    EXPECT_NE(titled("Hills"), nullptr);
    EXPECT_TRUE(titled("Second")->IsOn());
    EXPECT_FALSE(titled("Hills")->IsOn());
}

// A new album's title shows in its field while it is typed, a long one too (the field follows the
// caret, no scroll bar takes its place); the Gallery opened again on the album starts no rename.
TEST_F(GalleryWindowViewsTest, ANewAlbumsTitleShowsWhileTypedAndReopeningStartsNoRename)
{
    Show();
    Win()->DoCommand(TAlbumWin::kOrganize, nullptr);
    xvt_test::Pump(10);
    Ctrl(Qt::Key_B);
    // The shown text fields of the Gallery window.
    const auto fields = [this] {
        std::vector<QTextEdit*> out;
        for (QTextEdit* e : xvt_native_widget(Native())->findChildren<QTextEdit*>())
            if (e->isVisible())
                out.push_back(e);
        return out;
    };
    const std::string title = "Holidays in Crete";
    for (std::size_t n = 1; n <= title.size(); ++n) {
        Type(title.substr(n - 1, 1));
        const std::vector<QTextEdit*> shown = fields();
        ASSERT_EQ(shown.size(), 1u);
        QTextEdit* e = shown.front();
        EXPECT_EQ(e->toPlainText().toStdString(), title.substr(0, n));
        EXPECT_FALSE(e->horizontalScrollBar()->isVisible()) << n;
        EXPECT_FALSE(e->verticalScrollBar()->isVisible()) << n;
        // The line with the caret lies whole inside the field.
        EXPECT_TRUE(e->viewport()->rect().contains(e->cursorRect())) << n << " characters";
    }
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
        xvt_test::Grab(Native()).save(QString::fromStdString(std::string(out) + "/gallery-title-typed.png"));
    xvt_test::Key(Native(), Qt::Key_Return, "\r");
    xvt_test::Pump(10);
    EXPECT_TRUE(fields().empty());
    ASSERT_FALSE(Folders().empty());
    Ctrl(Qt::Key_K);  // back to the narrow Gallery, saved

    // Opened again: the album is there, no field is shown, and typed keys rename nothing.
    TAlbumDoc* doc = Doc();
    Access()->ForgetAlbumDoc();
    doc->CloseAllWindows();
    delete doc;
    Show();
    ASSERT_EQ(Folders().size(), 1u);
    EXPECT_EQ(std::string(Folders()[0]->GetNode()->GetTitle().CStr()), title);
    EXPECT_TRUE(fields().empty());
    Type("x");
    xvt_test::Key(Native(), Qt::Key_Return, "\r");
    xvt_test::Pump(10);
    EXPECT_EQ(std::string(Folders()[0]->GetNode()->GetTitle().CStr()), title);
}

// Ctrl+K leaves the organising mode with the Gallery back where it was docked, at the main
// frame's left beside the project windows, not at its right over them.
TEST_F(GalleryWindowViewsTest, LeavingTheOrganisingModeDocksTheGalleryWhereItWas)
{
    Show();
    RCT before{};
    xvt_vobj_get_outer_rect(Native(), &before);
    Win()->DoCommand(TAlbumWin::kOrganize, nullptr);  // as Gallery > Organize Gallery does
    xvt_test::Pump(10);
    RCT wide{};
    xvt_vobj_get_outer_rect(Native(), &wide);
    EXPECT_GT(wide.right - wide.left, before.right - before.left);
    Ctrl(Qt::Key_K);
    RCT after{};
    xvt_vobj_get_outer_rect(Native(), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
}

// The thumbnail grid scrolls by the wheel over it, by Page Down and Page Up, End and Home.
TEST_F(GalleryWindowViewsTest, TheGridScrollsByTheWheelAndThePageKeys)
{
    Show();
    std::vector<std::string> photos;
    for (int i = 0; i < 40; ++i)
        photos.push_back(Photo("p" + std::to_string(100 + i) + ".jpg", QColor(i * 6, 100, 200 - i * 4)));
    AddAlbum("Many", photos);
    auto* grid = dynamic_cast<CScroller*>(Win()->View(1226));
    ASSERT_NE(grid, nullptr);
    // The added photos, all selected, were brought into sight: back to the grid's top.
    xvt_test::Key(Native(), Qt::Key_Home, "");
    xvt_test::Pump(5);
    ASSERT_GT(grid->GetVirtualHeight(), grid->GetVisibleArea().Height());
    const auto top = [grid] { return -grid->GetScrollOrigin().y; };
    ASSERT_EQ(top(), 0.0f);
    // The wheel turned one notch towards the user over the grid.
    const CRect g = grid->GetGlobalFrame();
    QWidget* canvas = nullptr;
    for (QWidget* c : xvt_native_widget(Native())->findChildren<QWidget*>())
        if (c->property("xvt_id").toLongLong() == Native())
            canvas = c;
    ASSERT_NE(canvas, nullptr);
    const QPointF at((g.left + g.right) / 2, (g.top + g.bottom) / 2);
    QWheelEvent down(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &down);
    xvt_test::Pump(5);
    const float wheeled = top();
    EXPECT_GT(wheeled, 0.0f);
    xvt_test::Key(Native(), Qt::Key_PageDown, "");
    xvt_test::Pump(5);
    EXPECT_GT(top(), wheeled);
    xvt_test::Key(Native(), Qt::Key_End, "");
    xvt_test::Pump(5);
    EXPECT_EQ(top(), grid->GetVirtualHeight() - grid->GetVisibleArea().Height());
    xvt_test::Key(Native(), Qt::Key_PageUp, "");
    xvt_test::Pump(5);
    EXPECT_LT(top(), grid->GetVirtualHeight() - grid->GetVisibleArea().Height());
    xvt_test::Key(Native(), Qt::Key_Home, "");
    xvt_test::Pump(5);
    EXPECT_EQ(top(), 0.0f);
}

// Photos dropped many at once (one queued command each, as a drop of files makes them): laid out
// in album order, the last one added alone selected and brought into sight; its undo takes it out.
TEST_F(GalleryWindowViewsTest, PhotosQueuedManyAtOnceAreLaidOutAndTheLastIsSelectedInSight)
{
    Show();
    std::vector<std::string> photos;
    for (int i = 0; i < 20; ++i)
        photos.push_back(Photo("p" + std::to_string(100 + i) + ".jpg", QColor(i * 6, 100, 200 - i * 4)));
    AddAlbum("Many", photos);
    auto* grid = dynamic_cast<CScroller*>(Win()->View(1226));
    ASSERT_NE(grid, nullptr);
    // The added photos, all selected, were brought into sight: back to the grid's top.
    xvt_test::Key(Native(), Qt::Key_Home, "");
    xvt_test::Pump(5);
    ASSERT_EQ(grid->GetScrollOrigin().y, 0.0f);
    TAlbumNode* folder = Doc()->GetOpenFolder();
    ASSERT_NE(folder, nullptr);
    TAlbumNode* anchor = folder->ChildAt(folder->ChildCount() - 1);
    std::vector<std::string> dropped;
    for (int i = 0; i < 15; ++i)
        dropped.push_back(Photo("d" + std::to_string(100 + i) + ".jpg", QColor(200, i * 10, 50)));
    for (const std::string& d : dropped)
        new AddAlbumEntryAction(*Doc(), *folder, anchor, NFSName(d.c_str()),
                                FileTypePtr::ConstructFromCode(TypeCode("JPEG")));  // queued
    app_->ProcessQueuedMessages();
    xvt_test::Pump(10);
    ASSERT_EQ(folder->ChildCount(), 35u);
    // Each entry's view in reading order of the grid, as the album orders them.
    CRect previous;
    for (size_t i = 0; i < folder->ChildCount(); ++i) {
        auto* view = dynamic_cast<ImageView*>(folder->ChildAt(i)->GetView());
        ASSERT_NE(view, nullptr) << i;
        const CRect f = view->GetFrame();
        if (i > 0) {
            EXPECT_TRUE(f.top > previous.top || (f.top == previous.top && f.left > previous.left)) << i;
        }
        previous = f;
    }
    // The last one queued went right after the anchor.
    const std::string last = std::filesystem::path(dropped.back()).filename().string();
    EXPECT_EQ(SelectedTitles(), std::vector<std::string>{last});
    ImageView* shown = Image(last);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(folder->IndexOf(shown->GetNode()), 20);
    const CRect g = shown->GetGlobalFrame(), v = grid->GetVisibleFrame();
    EXPECT_GE(g.top, v.top);
    EXPECT_LE(g.bottom, v.bottom);
    EXPECT_LT(grid->GetScrollOrigin().y, 0.0f);
    Ctrl(Qt::Key_Z);
    EXPECT_EQ(folder->ChildCount(), 34u);
    EXPECT_EQ(Image(last), nullptr);
}

// The Photos and Projects tabs show which one is in front, before and after a click on the other.
TEST_F(GalleryWindowViewsTest, TheTabInFrontLooksApartFromTheOther)
{
    Show();
    TAlbumTabView* photos = Win()->GetTabView(false);
    TAlbumTabView* projects = Win()->GetTabView(true);
    ASSERT_TRUE(photos && projects);
    // A point of each tab's face beside its label, as drawn in the window (whose picture has the
    // menu bar above the client area).
    QWidget* top = xvt_native_widget(Native());
    QWidget* canvas = nullptr;
    for (QWidget* c : top->findChildren<QWidget*>())
        if (c->property("xvt_id").toLongLong() == Native())
            canvas = c;
    ASSERT_NE(canvas, nullptr);
    const QPoint client = canvas->mapTo(top, QPoint(0, 0));
    const auto face = [this, client](TAlbumTabView* tab) {
        const CRect g = tab->GetGlobalFrame();
        const QImage shot = xvt_test::Grab(Native());
        return shot.pixel(client.x() + int(g.left) + 4, client.y() + int(g.bottom) - 4) & 0xFFFFFFu;
    };
    const QRgb page = 0xA0A0C0;
    for (TAlbumTabView* front : {photos, projects}) {
        TAlbumTabView* back = front == photos ? projects : photos;
        if (!front->IsOn())
            Click(front, 4, 10);
        xvt_test::Pump(10);
        ASSERT_TRUE(front->IsOn());
        EXPECT_EQ(face(front), page);
        EXPECT_NE(face(back), page);
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            xvt_test::Grab(Native()).save(QString::fromStdString(std::string(out) + "/gallery-tabs-" +
                                                                 (front == photos ? "photos" : "projects") + ".png"));
    }
}

// Where a drop at a point of the grid inserts, and an empty folder's grid.
TEST_F(GalleryWindowViewsTest, InsertionPointsAndAnEmptyGrid)
{
    Show();
    AddAlbum("Empty", {});
    EXPECT_EQ(Win()->GetImageContainer()->GetFrame().Height(), 10.f);
    AddAlbum("Three", {Photo("a.jpg", Qt::red), Photo("b.jpg", Qt::green), Photo("c.jpg", Qt::blue)});
    TAlbumImageContainerView* grid = Win()->GetImageContainer();
    std::vector<TAlbumNode*> order = Doc()->GetOpenFolder()->Children();
    ASSERT_EQ(order.size(), 3u);
    struct Case {
        CPoint point;
        int expected;  // index in the folder, -1 none
    };
    for (const Case& c : {Case{{5, 5}, -1}, Case{{50, 50}, -1}, Case{{50, 125}, 0}, Case{{120, 20}, 0},
                          Case{{50, 400}, 2}}) {
        TAlbumItemView* item = grid->InsertionItemAt(Doc()->GetAlbum(), c.point);
        TAlbumNode* node = item ? item->GetNode() : nullptr;
        EXPECT_EQ(node, c.expected < 0 ? nullptr : order[std::size_t(c.expected)])
            << c.point.x << "," << c.point.y;
    }
    // A pass without changes moves nothing and queues nothing.
    std::vector<CRect> before;
    for (ImageView* v : Images())
        before.push_back(v->GetFrame());
    grid->LayoutPass(Doc()->GetAlbum());
    std::vector<CRect> after;
    for (ImageView* v : Images())
        after.push_back(v->GetFrame());
    EXPECT_EQ(before, after);
    EXPECT_TRUE(grid->QueuedRedraws().empty());
}

// A large album: views are made for the items in sight and a margin around them, the others only
// placed; scrolling makes the views that come into sight, each at its place, and the marquee, the
// drop's insertion point and the grid's size reach the items that have none.
TEST_F(GalleryWindowViewsTest, ALargeAlbumMakesViewsAroundWhatIsInSight)
{
    Show();
    TAlbumNode* tab = Doc()->FindImagesTab();
    auto* folder = new TAlbumFolder(String("Large"));
    tab->InsertAfter(folder, nullptr);
    const std::string photo = Photo("one.jpg", Qt::red);
    constexpr size_t kCount = 600;
    TAlbumNode* last = nullptr;
    for (size_t i = 0; i < kCount; ++i) {
        auto* entry = new TAlbumEntry(FicNom(NFSName(photo.c_str()), FileTypePtr::ConstructFromCode(TypeCode("JPEG"))));
        folder->InsertAfter(entry, last);
        last = entry;
    }
    CloseOpenNodes(*tab, kFolderKind);
    folder->SetOpen(true);
    Doc()->RefreshAllViews();
    xvt_test::Pump(10);
    TAlbumImageContainerView* grid = Win()->GetImageContainer();
    CScroller* scroller = grid->GetScroller();
    ASSERT_NE(scroller, nullptr);
    const size_t made = Images().size();
    EXPECT_GT(made, TAlbumContainerView::kViewMargin);
    EXPECT_LT(made, kCount / 2);
    EXPECT_NE(folder->ChildAt(0)->GetView(), nullptr);
    EXPECT_EQ(folder->ChildAt(kCount - 1)->GetView(), nullptr);
    // The grid is as long as every item needs (one column of 111-high items here).
    const float step = grid->ItemFrame(folder->ChildAt(1)).top - grid->ItemFrame(folder->ChildAt(0)).top;
    ASSERT_GT(step, 0.f);
    EXPECT_EQ(grid->ItemFrame(folder->ChildAt(kCount - 1)).top, 10.f + step * float(kCount - 1));
    EXPECT_EQ(grid->GetFrame().Height(), grid->ItemFrame(folder->ChildAt(kCount - 1)).bottom + 10.f);

    // The marquee over items that have no view selects them.
    const CRect far = grid->ItemFrame(folder->ChildAt(500));
    grid->SelectItemsInRect(CRect(far.left + 2, far.top + 2, far.left + 20, far.bottom + step), 0, 0);
    EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{"one.jpg", "one.jpg"}));
    EXPECT_TRUE(folder->ChildAt(500)->IsOpen() && folder->ChildAt(501)->IsOpen());
    ASSERT_NE(folder->ChildAt(500)->GetView(), nullptr);  // a selected item has its view
    EXPECT_EQ(dynamic_cast<ImageView*>(folder->ChildAt(500)->GetView())->GetFrame(), far);

    // A drop's insertion point below the last item finds it, with a view at its place.
    TAlbumItemView* end = grid->InsertionItemAt(Doc()->GetAlbum(), CPoint(50, grid->GetFrame().Height() - 2));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetNode(), folder->ChildAt(kCount - 1));
    EXPECT_EQ(end->GetFrame(), grid->ItemFrame(folder->ChildAt(kCount - 1)));

    // Scrolled to the end by its key: the items in sight there have their views, at their places.
    xvt_test::Key(Native(), Qt::Key_End, "");
    xvt_test::Pump(5);
    const CRect v = scroller->GetVisibleFrame();
    const CPoint o = grid->GetGlobalFrame().TopLeft();
    size_t inSight = 0;
    for (size_t i = 0; i < kCount; ++i) {
        const CRect f = grid->ItemFrame(folder->ChildAt(i));
        if (f.bottom + o.y <= v.top || f.top + o.y >= v.bottom)
            continue;
        ++inSight;
        auto* view = dynamic_cast<ImageView*>(folder->ChildAt(i)->GetView());
        ASSERT_NE(view, nullptr) << i;
        EXPECT_EQ(view->GetFrame(), f) << i;
    }
    EXPECT_GT(inSight, 0u);
    EXPECT_NE(folder->ChildAt(kCount - 1 - TAlbumContainerView::kViewMargin)->GetView(), nullptr);
}

// The default set (factory layer 0) builds the same Gallery window: its tabs, panes and items.
TEST_F(GalleryWindowViewsTest, TheDefaultSetBuildsTheSameWindow)
{
    RegisterDefaultLayouts(EnsureViewFactory());
    EnsureViewFactory()->SelectLayer(0);
    TAlbumWin* w = Show();
    ASSERT_NE(w, nullptr);
    for (long id : {1101L, 1102L, 1103L, 1105L, 1216L, 1472L, 1473L, 1226L, 1227L, 1657L, 1664L, 1779L})
        EXPECT_NE(w->View(id), nullptr) << id;
    AddAlbum("Default", {Photo("red.jpg", Qt::red)});
    EXPECT_EQ(Folders().size(), 1u);
    EXPECT_EQ(ImageTitles(), (std::vector<std::string>{"red.jpg"}));
}

// The start window's "Add your photos to the Gallery" choice goes on to the Add Photos dialog:
// a new album on the Images tab holds the chosen photos; Cancel only shows the Gallery.
TEST_F(GalleryWindowViewsTest, TheStartWindowsAddPhotosChoice)
{
    Show();
    Chosen() = {Photo("red.jpg", Qt::red)};
    GalleryStartOption(0);
    app_->ProcessQueuedMessages();
    EXPECT_TRUE(Folders().empty());
    GalleryStartOption(3);
    app_->ProcessQueuedMessages();
    app_->ProcessQueuedMessages();
    xvt_test::Pump(10);
    EXPECT_TRUE(Win()->IsVisible());
    EXPECT_EQ(Doc()->GetOpenTab(), Doc()->FindImagesTab());
    ASSERT_EQ(Folders().size(), 1u);
    EXPECT_EQ(ImageTitles(), (std::vector<std::string>{"red.jpg"}));
}

// Closing the Gallery while an album's title is being typed keeps the title typed: the edit is
// finished before the album is saved, and the Gallery opened again shows it.
TEST_F(GalleryWindowViewsTest, ClosingTheGalleryKeepsATitleBeingTyped)
{
    Show();
    Win()->DoCommand(TAlbumWin::kOrganize, nullptr);
    xvt_test::Pump(10);
    Ctrl(Qt::Key_B);
    Type("Trip");
    xvt_test::Pump(5);
    ASSERT_NE(Doc()->GetOpenFolder(), nullptr);
    CloseGallery();
    ASSERT_EQ(Doc(), nullptr);
    Show();
    ASSERT_NE(Doc(), nullptr);
    TAlbumNode* tab = Doc()->FindImagesTab();
    ASSERT_NE(tab, nullptr);
    std::vector<std::string> titles;
    for (TAlbumNode* f : tab->Children())
        titles.push_back(f->GetTitle().CStr());
    EXPECT_EQ(titles, (std::vector<std::string>{"Trip"}));
}

// The Remove button of the organising mode takes the selected photos out of the open album as one
// "Remove Image" step; undo by key puts them back in their places, redo takes them out again.
TEST_F(GalleryWindowViewsTest, RemoveButtonTakesTheSelectedPhotosOutAsOneStep)
{
    Show();
    AddAlbum("Three", {Photo("a.jpg", Qt::red), Photo("b.jpg", Qt::green), Photo("c.jpg", Qt::blue)});
    std::vector<std::string> order;
    for (TAlbumNode* e : Doc()->GetOpenFolder()->Children())
        order.push_back(e->GetTitle().CStr());
    ASSERT_EQ(order.size(), 3u);
    const uint32_t before = Doc()->GetUndoCount();
    TAlbumNode* folder = Doc()->GetOpenFolder();

    Select({order[0], order[2]});
    Win()->DoCommand(TAlbumWin::kOrganize, nullptr);
    xvt_test::Pump(10);
    Ctrl(Qt::Key_R);
    auto folderTitles = [&] {
        std::vector<std::string> out;
        for (TAlbumNode* e : folder->Children())
            out.push_back(e->GetTitle().CStr());
        return out;
    };
    EXPECT_EQ(folderTitles(), (std::vector<std::string>{order[1]}));
    EXPECT_EQ(ImageTitles(), (std::vector<std::string>{order[1]}));
    EXPECT_EQ(Doc()->GetUndoCount(), before + 1);
    RWCString name;
    EXPECT_EQ(std::string(Doc()->GetUndoName(name).data()), "Remove Image");

    Ctrl(Qt::Key_Z);
    EXPECT_EQ(folderTitles(), order);
    EXPECT_EQ(ImageTitles(), Sorted(order));
    Ctrl(Qt::Key_Y);
    EXPECT_EQ(folderTitles(), (std::vector<std::string>{order[1]}));
}

// The organising panel in a window without a main frame: every shown control lies inside the
// window in both modes, no two controls meet, the panel starts right of the leave button, and
// the captions (each page's add-text among them) lie under their controls without touching, each
// with its underline mark on it.
TEST_F(GalleryWindowViewsTest, OrganisingPanelFitsTheWindowAndItsCaptionsDoNotMeet)
{
    TAlbumWin* w = Show();
    const auto meet = [](const CRect& a, const CRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    const auto shown = [](CView* v) {
        for (CView* e = v; e; e = e->GetEnclosure())
            if (!e->IsVisible())
                return false;
        return true;
    };
    const auto controlsFit = [&](const std::vector<long>& ids) {
        const CRect window = w->GetSizeRect();
        std::vector<CView*> controls;
        for (long id : ids) {
            CView* v = w->View(id);
            ASSERT_NE(v, nullptr) << id;
            ASSERT_TRUE(shown(v)) << id;
            const CRect f = v->GetGlobalFrame();
            EXPECT_TRUE(f.left >= window.left && f.right <= window.right && f.top >= window.top &&
                        f.bottom <= window.bottom)
                << id << " at " << f.left << ".." << f.right << " in a window " << window.Width() << " wide";
            for (CView* other : controls)
                EXPECT_FALSE(meet(f, other->GetGlobalFrame())) << id << " meets a control before it";
            controls.push_back(v);
        }
    };
    controlsFit({1666, 1667, 1668, 1791});

    struct Caption {
        long control, caption, mark;
    };
    const Caption row[] = {{1659, 1661, 2685}, {1658, 0, 0},       {1660, 1663, 2691},
                           {1767, 1768, 2687}, {1769, 2701, 2703}, {2221, 2223, 2681}};
    struct Page {
        const char* name;
        bool projects;
        long addText, addMark;
    };
    for (const Page& page : {Page{"Photos", false, 2727, 2726}, Page{"Projects", true, 2735, 2734}}) {
        SCOPED_TRACE(page.name);
        page.projects ? w->ShowProjectsTab() : w->ShowImagesTab();
        w->DoCommand(TAlbumWin::kOrganize, nullptr);
        xvt_test::Pump(10);
        ASSERT_TRUE(w->IsExpanded());
        controlsFit({1779, 1659, 1658, 1660, 1767, 1769, 2221});
        // The source list's own widget shows with the panel (and goes with it below).
        auto* sources = dynamic_cast<CNativeView*>(w->View(1769));
        ASSERT_NE(sources, nullptr);
        EXPECT_TRUE(xvt_vobj_is_visible(sources->GetOwnXVTWindow()));
        RCT placed{};
        xvt_vobj_get_outer_rect(sources->GetOwnXVTWindow(), &placed);
        EXPECT_NEAR(placed.left, sources->GetGlobalFrame().left, 1) << "the list's widget stayed where it was made";
        EXPECT_GT(w->View(1657)->GetGlobalFrame().left, w->View(1779)->GetGlobalFrame().right);
        std::vector<CRect> captions;
        for (const Caption& c : row) {
            CView* text = w->View(c.caption ? c.caption : page.addText);
            CView* mark = w->View(c.caption ? c.mark : page.addMark);
            ASSERT_TRUE(text && mark && shown(text) && shown(mark)) << c.control;
            const CRect t = text->GetGlobalFrame(), m = mark->GetGlobalFrame(),
                        control = w->View(c.control)->GetGlobalFrame();
            const float centre = (t.left + t.right) / 2;
            EXPECT_TRUE(centre > control.left && centre < control.right) << text->GetTitle().str();
            EXPECT_TRUE(m.left >= t.left && m.right <= t.right) << text->GetTitle().str();
            for (const CRect& before : captions)
                EXPECT_FALSE(meet(t, before)) << text->GetTitle().str() << " meets the caption before it";
            captions.push_back(t);
        }
        // The balloon beside the leave button holds its words whole and stays clear of the button.
        auto* balloon = dynamic_cast<CSubview*>(w->View(page.projects ? 1798 : 1792));
        ASSERT_NE(balloon, nullptr);
        const CRect b = balloon->GetGlobalFrame();
        EXPECT_FALSE(meet(b, w->View(1779)->GetGlobalFrame())) << "balloon " << b.left << ".." << b.right;
        for (std::size_t i = 0; i < balloon->SubviewCount(); ++i)
            if (auto* text = dynamic_cast<CText*>(balloon->SubviewAt(i))) {
                const CRect t = text->GetGlobalFrame();
                EXPECT_GE(t.Width(), text->GetTextWidth()) << text->GetTitle().str();
                EXPECT_LE(t.right, b.right) << text->GetTitle().str();
            }
        Ctrl(Qt::Key_K);
        ASSERT_FALSE(w->IsExpanded());
        controlsFit({1666, 1667, 1668});
        EXPECT_FALSE(xvt_vobj_is_visible(sources->GetOwnXVTWindow()));
    }
}

// Entering the organising mode shows the cue card "aaab" unless its setting silences it; a second
// Organize while organising only brings the window to the front. The card is closed with OK.
TEST_F(GalleryWindowViewsTest, OrganisingShowsItsCueCardOnlyOnEntering)
{
    PrefKeyRef paths, cards;
    ASSERT_TRUE(TipsFolderWithCard("aaab", &paths, &cards));

    TAlbumWin* w = Show();
    // Organize as the menu does; answers whether a card came up (it is closed with OK).
    const auto organise = [&] {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            CDesktop* desktop = CGlobalClassLib::Get()->GetDesktop();
            if (auto* card = dynamic_cast<TTipWindow*>(desktop->GetFrontWindow())) {
                shown = card->GetCardView() && card->GetCardView()->GetImage() != nullptr;
                card->DoCommand(TTipWindow::kOk, nullptr);
                xvt_test::MouseMove(card->GetOwnXVTWindow(), 1, 1);  // input: the queued close runs
            }
        });
        w->DoCommand(TAlbumWin::kOrganize, nullptr);
        xvt_test::Pump(10);
        EXPECT_TRUE(w->IsExpanded());
        return shown;
    };
    struct Case {
        const char* name;
        int16_t setting;
        bool first, second;
    };
    for (const Case& c : {Case{"card on", 1, true, false}, Case{"card silenced", 0, false, false}}) {
        SCOPED_TRACE(c.name);
        cards->WriteShort(String("aaab"), c.setting);
        EXPECT_EQ(organise(), c.first);
        EXPECT_EQ(organise(), c.second);
        Ctrl(Qt::Key_K);
        ASSERT_FALSE(w->IsExpanded());
    }
    cards->WriteShort(String("aaab"), 1);
    paths->WriteString(String("TipsFolder"), String(""));
}

// The Open button on a project of the Projects tab: the service is held around the opening, the
// projects' cue card "aaac" comes up before it opens, and the Images tab is brought to the front;
// a photo opens without the card and the tab stays.
TEST_F(GalleryWindowViewsTest, OpeningAProjectShowsItsCueCardAndTheImagesTab)
{
    PrefKeyRef paths, cards;
    ASSERT_TRUE(TipsFolderWithCard("aaac", &paths, &cards));
    cards->WriteShort(String("aaac"), 1);
    std::vector<std::string> events;
    GetGalleryWinSlots().holdService = [&events] { events.push_back("hold"); };
    GetGalleryWinSlots().releaseService = [&events] { events.push_back("release"); };
    GetGallerySlots().openEntry = [](TAlbumDoc&, TAlbumEntry& e) {
        Opened().push_back(NativePath(e.GetFileName()));
    };

    TAlbumWin* w = Show();
    const std::string red = Photo("red.jpg", Qt::red);
    AddAlbum("Photos", {red});
    const std::string project = (dir_ / "card.vox").string();
    std::ofstream(project) << "project";
    TAlbumNode* tab = Doc()->FindProjectsTab();
    ASSERT_NE(tab, nullptr);
    auto* folder = new TAlbumFolder(String("Cards"));
    tab->InsertAfter(folder, nullptr);
    auto* entry = new TAlbumEntry(FicNom(NFSName(project.c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2"))));
    folder->InsertAfter(entry, nullptr);

    struct Case {
        const char* name;
        bool projects;
        std::string file;
        bool card;
        bool imagesInFront;
    };
    for (const Case& c : {Case{"project", true, project, true, true}, Case{"photo", false, red, false, true}}) {
        SCOPED_TRACE(c.name);
        c.projects ? w->ShowProjectsTab() : w->ShowImagesTab();
        xvt_test::Pump(5);
        if (c.projects) {
            for (TAlbumNode* f : tab->Children())
                f->SetOpen(f == folder);
            entry->SetOpen(true);
        } else {
            Select({"red.jpg"});
        }
        Doc()->RefreshAllViews();
        w->UpdateButtons(false);
        xvt_test::Pump(5);
        ASSERT_TRUE(Enabled(w->Views().view1666));
        Opened().clear();
        events.clear();
        bool shown = false;
        QTimer::singleShot(0, [&] {
            CDesktop* desktop = CGlobalClassLib::Get()->GetDesktop();
            if (auto* card = dynamic_cast<TTipWindow*>(desktop->GetFrontWindow())) {
                shown = true;
                events.push_back("card");
                card->DoCommand(TTipWindow::kOk, nullptr);
                xvt_test::MouseMove(card->GetOwnXVTWindow(), 1, 1);  // input: the queued close runs
            }
        });
        Click(static_cast<CView*>(w->Views().view1666), 5, 5);
        xvt_test::Pump(10);
        EXPECT_EQ(Opened(), (std::vector<std::string>{c.file}));
        EXPECT_EQ(shown, c.card);
        EXPECT_EQ(events, c.card ? (std::vector<std::string>{"hold", "card", "release"})
                                 : (std::vector<std::string>{"hold", "release"}));
        EXPECT_EQ(Doc()->GetOpenTab() == Doc()->FindImagesTab(), c.imagesInFront);
    }
    GetGalleryWinSlots().holdService = nullptr;
    GetGalleryWinSlots().releaseService = nullptr;
    paths->WriteString(String("TipsFolder"), String(""));
}

// Tab and Shift+Tab move the key focus through the window's shown and enabled controls in reading
// order, then the album tabs and the photos (one stop each), in each mode, finishing a folder
// title being typed; the navigator is the window's own in the handler registry and marks the
// window with attribute 603.
TEST_F(GalleryWindowViewsTest, TabMovesTheKeyFocusThroughTheShownControls)
{
    Show();
    AddAlbum("Keys", {Photo("red.jpg", Qt::red)});
    Select({"red.jpg"});
    TAlbumWin* w = Win();
    // The album tabs and the photos: each group is one stop.
    constexpr long kTabs = -1, kPhotos = -2;
    const auto focused = [&]() -> long {
        CView* f = CSubview::GetDeepestKeyFocus(w);
        for (long id : {1666L, 1667L, 1668L, 1779L, 1659L, 1658L, 1660L, 1767L, 1769L, 2221L, 1791L, 1797L})
            if (f && w->View(id) == f)
                return id;
        if (dynamic_cast<TAlbumTabView*>(f))
            return kTabs;
        if (dynamic_cast<ImageView*>(f))
            return kPhotos;
        return 0;
    };
    const auto press = [&](bool back) {
        if (back)
            xvt_test::Key(Native(), Qt::Key_Backtab, "", true);
        else
            xvt_test::Key(Native(), Qt::Key_Tab, "\t");
        xvt_test::Pump(5);
        return focused();
    };
    struct Case {
        const char* name;
        bool organising;
        std::vector<long> order;  // the controls Tab visits, from the first
    };
    const Case cases[] = {{"normal", false, {1666, 1791, kTabs, kPhotos}},
                          {"organising", true, {1779, 1659, 1658, 1660, 2221, kTabs, kPhotos}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.organising) {
            w->DoCommand(TAlbumWin::kOrganize, nullptr);
            xvt_test::Pump(10);
        }
        // Round the cycle three times from wherever the focus is: from the second round on, the
        // controls come in order (entering the photos presses the current photo, as a click would,
        // which can enable buttons the first round passed).
        std::vector<long> seen;
        for (std::size_t i = 0; i < 3 * c.order.size(); ++i)
            seen.push_back(press(false));
        const auto start = std::find(seen.begin() + long(c.order.size()), seen.end(), c.order.front());
        ASSERT_LE(std::size_t(start - seen.begin()) + c.order.size(), seen.size());
        std::vector<long> cycle(start, start + long(c.order.size()));
        EXPECT_EQ(cycle, c.order) << "seen " << ::testing::PrintToString(seen);
        // The focused button shows a dotted ring between its bevel and its face; the others none.
        if (c.organising) {
            const QImage shot = xvt_test::Grab(Native());
            // The image holds the menu bar above the client area.
            RCT client{};
            xvt_vobj_get_client_rect(Native(), &client);
            const int top = shot.height() - (client.bottom - client.top);
            const auto ringPixels = [&](long id) {
                const CRect g = w->View(id)->GetGlobalFrame();
                int dark = 0;
                for (int x = int(g.left) + 6; x < int(g.right) - 6; ++x)
                    dark += qGray(shot.pixel(x, top + int(g.top) + 4)) < 64;
                return dark;
            };
            const long at = focused();
            for (long id : c.order)
                if (id < 0)
                    continue;  // a group shows its focus frame, not a ring
                else if (id == at)
                    EXPECT_GT(ringPixels(id), 5) << id << " has the focus and no ring";
                else
                    EXPECT_EQ(ringPixels(id), 0) << id << " shows a ring without the focus";
        }
        // Shift+Tab goes back one control.
        const long at = focused();
        const auto pos = std::find(c.order.begin(), c.order.end(), at) - c.order.begin();
        EXPECT_EQ(press(true), c.order[(pos + c.order.size() - 1) % c.order.size()]);
    }
    // A folder title being typed is finished by Tab, which then moves the focus on.
    ASSERT_FALSE(Folders().empty());
    TAlbumFolderView* folder = Folders()[0];
    Click(folder, 35, 30);  // on the title under the book
    CNativeTextEdit* edit = nullptr;
    for (CView* v : Items<CView>(folder))
        if (auto* e = dynamic_cast<CNativeTextEdit*>(v))
            edit = e;
    ASSERT_TRUE(edit && edit->IsVisible());
    Type("Tabbed");
    EXPECT_NE(press(false), 0);
    EXPECT_FALSE(edit->IsVisible());
    EXPECT_EQ(std::string(folder->GetNode()->GetTitle().CStr()), "Tabbed");

    CNAV* nav = w->GetKeyHandler();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(CGlobalClassLib::Require().GetWindowHandlerRegistry()->Find(Native()), nav);
    EXPECT_EQ(xvt_vobj_get_attr(Native(), 603), 1);
}

// Reposition Gallery (through its project-window slot) brings a hidden or covered Gallery back
// in front; with the Gallery closed there is nothing to put back. (The fixture has no main frame
// to dock against.)
TEST_F(GalleryWindowViewsTest, RepositionBringsTheGalleryBackInFront)
{
    const auto& reset = GetProjectWindowSlots().resetGallery;
    ASSERT_TRUE(static_cast<bool>(reset));
    EXPECT_FALSE(reset());
    TAlbumWin* w = Show();
    ASSERT_NE(w, nullptr);
    auto* other = new CWindow(Doc(), CRect(300, 40, 600, 300), "Other");
    other->Show();
    Access()->SetFrontWindow(other);
    w->Hide();
    xvt_test::Pump(10);
    ASSERT_NE(Access()->GetFrontWindow(), w);
    EXPECT_TRUE(reset());
    xvt_test::Pump(10);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(Access()->GetFrontWindow(), w);
}
