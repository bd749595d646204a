// Drags out of the Gallery's lists through the toolkit's pointer events and the application's drag
// manager: what a drag carries, a press released in place as a selection click, and each drop as
// one undoable step of the Gallery document.
#include <gtest/gtest.h>

#include "GalleryDragFixture.h"

namespace {
using namespace gallerytest;

class GalleryDrags : public GalleryDragTest {
protected:
    void SetUp() override
    {
        GalleryDragTest::SetUp();
        f_ = ImagesFolder("F");
        g_ = ImagesFolder("G");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
            AddEntry(f_, n);
        f_->SetOpen(true);
        Refill();
        xvt_test::Settle();
    }
    TAlbumNode* Entry(size_t i) const { return f_->ChildAt(i); }

    TAlbumNode* f_ = nullptr;
    TAlbumNode* g_ = nullptr;
};

TEST_F(GalleryDrags, ARecordCarriesTheSelectionWithThePressedEntryFirst)
{
    // b, c and e selected; the press is on c.
    for (size_t i : {1u, 2u, 4u})
        Entry(i)->SetOpen(true);
    Press(Centre(images_->Item(2)));
    GalleryDragSource* source = GalleryDragSource::Current();
    ASSERT_NE(source, nullptr);
    GalleryDragRecord* record = source->GetRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetEntries(), (std::vector<TAlbumNode*>{Entry(2), Entry(1), Entry(4)}));
    EXPECT_EQ(record->GetSourceNode(), f_);
    EXPECT_FALSE(record->IsFromProjects());
    // Outlines relative to the press point, each at its item's place: the pressed item's first.
    const std::vector<CRect>& o = record->GetOutlines();
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0], CRect(-50, -45, 50, 45));
    EXPECT_EQ(o[1], CRect(-160, -45, -60, 45));
    EXPECT_EQ(o[2], CRect(-50 - 220, 55, 50 - 220, 145));
    EXPECT_NE(dynamic_cast<GalleryClickTracker*>(source->GetTracking()), nullptr);
    Release(Centre(images_->Item(2)));
}

TEST_F(GalleryDrags, APressReleasedInPlaceIsASelectionClick)
{
    struct Case {
        const char* what;
        bool shift, control;
        std::vector<std::string> clicks;
    };
    // The release in place is a click with the keys held; a plain one is given twice (the pointer
    // report of the release, then the end without a drop).
    const Case cases[] = {
        {"plain", false, false, {"c.jpg", "c.jpg"}},
        {"ctrl", false, true, {"c.jpg ctrl"}},
        {"shift", true, false, {"c.jpg shift"}},
    };
    for (const Case& c : cases) {
        clicks_.clear();
        const CPoint at = Centre(images_->Item(2));
        Press(at, c.shift, c.control);
        Release(CPoint(at.x + 1, at.y), c.shift, c.control);
        EXPECT_EQ(clicks_, c.clicks) << c.what;
        EXPECT_EQ(TheDragManager()->GetSource(), nullptr) << c.what;
        EXPECT_EQ(Titles(f_), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})) << c.what;
    }
    // A press that moves is a drag, no click.
    clicks_.clear();
    Drag(Centre(images_->Item(2)), Centre(images_->Item(0)));
    EXPECT_TRUE(clicks_.empty());
}

TEST_F(GalleryDrags, PhotosMoveOrCopyBetweenFoldersAsOneStep)
{
    // Within F: d dropped on a's place lands after a.
    Entry(3)->SetOpen(true);
    Drag(Centre(images_->Item(3)), Centre(images_->Item(0)));
    EXPECT_EQ(UndoTitle(), "Move Photo");
    EXPECT_EQ(Titles(f_), (std::vector<std::string>{"a.jpg", "d.jpg", "b.jpg", "c.jpg", "e.jpg"}));
    doc_->Undo();
    EXPECT_EQ(Titles(f_), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));

    // b dropped on the place of c, the entry that follows it: the anchor is c, found with b out
    // of the list, so b lands after c.
    const uint32_t before = doc_->GetUndoCount();
    Drag(Centre(images_->Item(1)), Centre(images_->Item(2)));
    EXPECT_EQ(doc_->GetUndoCount(), before + 1);
    EXPECT_EQ(Titles(f_), (std::vector<std::string>{"a.jpg", "c.jpg", "b.jpg", "d.jpg", "e.jpg"}));

    // With Ctrl onto the item of folder G: entering it opens G, and the drop copies into G.
    CloseOpenNodes(*f_, kEntryKind);
    f_->ChildAt(0)->SetOpen(true);
    Drag(Centre(images_->Item(0)), Centre(folders_->Item(1)), true);
    EXPECT_EQ(UndoTitle(), "Copy Photo");
    EXPECT_EQ(Titles(g_), (std::vector<std::string>{"a.jpg"}));
    EXPECT_TRUE(g_->IsOpen());
    EXPECT_FALSE(f_->IsOpen());
    EXPECT_EQ(f_->ChildCount(), 5u);
    // Without Ctrl a photo moves: back into F.
    Drag(Centre(images_->Item(0)), Centre(folders_->Item(0)));
    EXPECT_EQ(UndoTitle(), "Move Photo");
    EXPECT_EQ(g_->ChildCount(), 0u);
    EXPECT_EQ(Titles(f_), (std::vector<std::string>{"a.jpg", "a.jpg", "c.jpg", "b.jpg", "d.jpg", "e.jpg"}));
}

TEST_F(GalleryDrags, FoldersMoveOnTheFolderListAndCopyWithControl)
{
    // G dropped on F's place: after F is where it is already, so nothing happens; on the list's
    // front it moves there.
    Drag(Centre(folders_->Item(1)), CPoint(Centre(folders_->Item(0)).x + 20, Centre(folders_->Item(0)).y));
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
    Drag(Centre(folders_->Item(1)), CPoint(5, 50));
    EXPECT_EQ(UndoTitle(), "Move Folder");
    EXPECT_EQ(Titles(doc_->FindImagesTab()), (std::vector<std::string>{"G", "F"}));
    doc_->Undo();

    Drag(Centre(folders_->Item(0)), Centre(folders_->Item(1)), true);
    EXPECT_EQ(UndoTitle(), "Copy Folder");
    EXPECT_EQ(Titles(doc_->FindImagesTab()), (std::vector<std::string>{"F", "G", "Copy of F"}));
    // Photos are not taken by the folder list, folders not by the image list.
    const uint32_t steps = doc_->GetUndoCount();
    Drag(Centre(images_->Item(0)), CPoint(400, 50));
    Drag(Centre(folders_->Item(0)), Centre(images_->Item(0)));
    EXPECT_EQ(doc_->GetUndoCount(), steps);
}

TEST_F(GalleryDrags, WithoutAnOpenFolderADropOnlyWarns)
{
    // The folder closes while the drag goes on (the list is not refreshed here).
    refresher_.on = false;
    const CPoint from = Centre(images_->Item(0)), to = Centre(images_->Item(3));
    Press(from);
    xvt_test::MouseMove(Win(), int(to.x), int(to.y));
    f_->SetOpen(false);
    Release(to);
    EXPECT_EQ(Shown("Please select an album first."), 1);
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
    EXPECT_EQ(Titles(f_), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
}

// The image list scrolls only up and down while a drag rests beyond its edge.
TEST_F(GalleryDrags, TheImageListScrollsOnlyVertically)
{
    const CRect inner = imageTarget_->GetInnerRect();
    struct Case {
        CPoint point;
        CPoint offset;
    };
    const Case cases[] = {
        {CPoint(inner.right + 30, (inner.top + inner.bottom) / 2), CPoint(0, 0)},
        {CPoint(inner.left - 30, inner.bottom + 12), CPoint(0, -12)},
        {CPoint(inner.left + 5, inner.top - 7), CPoint(0, 7)},
    };
    for (const Case& c : cases) {
        CPoint offset(99, 99);
        imageTarget_->OffsetPointIntoFrame(offset, c.point);
        EXPECT_EQ(offset, c.offset) << c.point.x << "," << c.point.y;
    }
}

}  // namespace
