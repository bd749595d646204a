// Drags in the Gallery window through the toolkit's pointer events: photos between albums and
// folders along the strip, each one step of the Edit menu's history.
#include <QImage>

#include "GalleryWindowFixture.h"
#include "exchange/transfer/DragManager.h"
#include "gallery/AlbumActions.h"
#include "gallerywin/GalleryDragSource.h"
#include "xvt/xvt_native.h"

using namespace gwtest;

namespace {

class GalleryWindowDrags : public GalleryWindowTest {
protected:
    void SetUp() override
    {
        InstallDragManager();
        GalleryWindowTest::SetUp();
    }
    void TearDown() override
    {
        GalleryDragSource::EndAll();
        GalleryWindowTest::TearDown();
        RemoveDragManager();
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
        xvt_test::Pump(5);
        app_->ProcessQueuedMessages();
        xvt_test::Pump(5);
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
            xvt_test::Grab(Native()).save(shot);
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
};

TEST_F(GalleryWindowDrags, PhotosDraggedOntoAnotherAlbumAreCopiedWithControlAndMovedWithout)
{
    TwoAlbums();
    TAlbumNode* first = Album(0);
    TAlbumNode* second = Album(1);
    const std::string blue = Images()[0]->GetNode()->GetTitle().CStr();

    // Ctrl: the album under the pointer opens while the drag goes on and gets a copy.
    Drag(Images()[0], Folders()[1], true, "/tmp/g2b/drag-copy.png");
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
    xvt_test::Grab(Native()).save("/tmp/g2b/drag-folder.png");
    xvt_test::MouseUp(Native(), x1, y1);
    Settle();
    EXPECT_EQ(UndoTitle(), "Move Folder");
    EXPECT_EQ(Album(1), first);
    xvt_test::Key(Native(), Qt::Key_Z, "", false, true);
    Settle();
    EXPECT_EQ(Album(0), first);
}

}  // namespace
