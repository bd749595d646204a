// The Gallery's thumbnail grid: scrolling, photos queued many at once, insertion points, views
// made around what is in sight, and the tabs' looks.
#include <gtest/gtest.h>

#include "gallerywin/GalleryViewsFixture.h"

using namespace gwtest;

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
    xvt_test::Settle();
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
    xvt_test::Settle();
    const float wheeled = top();
    EXPECT_GT(wheeled, 0.0f);
    xvt_test::Key(Native(), Qt::Key_PageDown, "");
    xvt_test::Settle();
    EXPECT_GT(top(), wheeled);
    xvt_test::Key(Native(), Qt::Key_End, "");
    xvt_test::Settle();
    EXPECT_EQ(top(), grid->GetVirtualHeight() - grid->GetVisibleArea().Height());
    xvt_test::Key(Native(), Qt::Key_PageUp, "");
    xvt_test::Settle();
    EXPECT_LT(top(), grid->GetVirtualHeight() - grid->GetVisibleArea().Height());
    xvt_test::Key(Native(), Qt::Key_Home, "");
    xvt_test::Settle();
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
    xvt_test::Settle();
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
    xvt_test::Settle();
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
        xvt_test::Settle();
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
    xvt_test::Settle();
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
    xvt_test::Settle();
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
    xvt_test::Settle();
    EXPECT_TRUE(Win()->IsVisible());
    EXPECT_EQ(Doc()->GetOpenTab(), Doc()->FindImagesTab());
    ASSERT_EQ(Folders().size(), 1u);
    EXPECT_EQ(ImageTitles(), (std::vector<std::string>{"red.jpg"}));
}
