// The Gallery window driven through the toolkit: its tabs, the organising mode, albums made by
// keys, selection by clicks and the marquee, double clicks and titles edited in place.
#include <gtest/gtest.h>

#include "gallerywin/GalleryViewsFixture.h"

using namespace gwtest;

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
    xvt_test::Settle();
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
        xvt_test::Settle();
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
    xvt_test::Settle();
    const CRect g = grid->GetGlobalFrame();
    auto marquee = [&](float fromY, float toY, bool shift) {
        const int x0 = int(g.left + 3), x1 = int(g.left + 60);
        xvt_test::MouseDown(Native(), x0, int(g.top + fromY), 0, shift);
        xvt_test::MouseMove(Native(), x1, int(g.top + toY), shift);
        xvt_test::MouseUp(Native(), x1, int(g.top + toY), 0, shift);
        xvt_test::Settle();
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
    xvt_test::Settle();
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
        xvt_test::Settle();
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
    xvt_test::Settle();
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
    xvt_test::Settle();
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
    xvt_test::Settle();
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
    xvt_test::Settle();
    RCT wide{};
    xvt_vobj_get_outer_rect(Native(), &wide);
    EXPECT_GT(wide.right - wide.left, before.right - before.left);
    Ctrl(Qt::Key_K);
    RCT after{};
    xvt_vobj_get_outer_rect(Native(), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
}
