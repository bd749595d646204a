// The Gallery's organising panel and cue cards, its Remove button, the key focus through its
// controls, titles kept at closing and the window brought back in front.
#include <gtest/gtest.h>

#include "gallerywin/GalleryViewsFixture.h"
#include "support/WhenShown.h"

using namespace gwtest;

// Closing the Gallery while an album's title is being typed keeps the title typed: the edit is
// finished before the album is saved, and the Gallery opened again shows it.
TEST_F(GalleryWindowViewsTest, ClosingTheGalleryKeepsATitleBeingTyped)
{
    Show();
    Win()->DoCommand(TAlbumWin::kOrganize, nullptr);
    xvt_test::Settle();
    Ctrl(Qt::Key_B);
    Type("Trip");
    xvt_test::Settle();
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
    xvt_test::Settle();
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
        xvt_test::Settle();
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
        WhenModal<TTipWindow> answer([&shown](TTipWindow* card) {
            shown = card->GetCardView() && card->GetCardView()->GetImage() != nullptr;
            card->DoCommand(TTipWindow::kOk, nullptr);
            xvt_test::MouseMove(card->GetOwnXVTWindow(), 1, 1);  // input: the queued close runs
        });
        w->DoCommand(TAlbumWin::kOrganize, nullptr);
        xvt_test::Settle();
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
        xvt_test::Settle();
        if (c.projects) {
            for (TAlbumNode* f : tab->Children())
                f->SetOpen(f == folder);
            entry->SetOpen(true);
        } else {
            Select({"red.jpg"});
        }
        Doc()->RefreshAllViews();
        w->UpdateButtons(false);
        xvt_test::Settle();
        ASSERT_TRUE(Enabled(w->Views().view1666));
        Opened().clear();
        events.clear();
        bool shown = false;
        WhenModal<TTipWindow> answer([&](TTipWindow* card) {
            shown = true;
            events.push_back("card");
            card->DoCommand(TTipWindow::kOk, nullptr);
            xvt_test::MouseMove(card->GetOwnXVTWindow(), 1, 1);  // input: the queued close runs
        });
        Click(static_cast<CView*>(w->Views().view1666), 5, 5);
        xvt_test::Settle();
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
        xvt_test::Settle();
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
            xvt_test::Settle();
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
    xvt_test::Settle();
    ASSERT_NE(Access()->GetFrontWindow(), w);
    EXPECT_TRUE(reset());
    xvt_test::Settle();
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(Access()->GetFrontWindow(), w);
}
