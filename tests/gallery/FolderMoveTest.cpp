// Moving and copying folders between and within tabs: one undoable step, or none when the folder
// would not move.
#include <gtest/gtest.h>

#include "GalleryFixture.h"

namespace {

class FolderMoveTest : public GalleryTest {
protected:
    void SetUp() override
    {
        GalleryTest::SetUp();
        doc_->LoadGallery();
        a_ = ImagesFolder("A");
        b_ = ImagesFolder("B");
        c_ = ImagesFolder("C");
        // ImagesFolder puts each new folder at the end: A, B, C.
        images_ = doc_->FindImagesTab();
        projects_ = new TAlbumTab(String("Projects"));
        doc_->GetAlbum().InsertAfter(projects_, images_);
        p_ = new TAlbumFolder(String("P"));
        projects_->InsertAfter(p_, nullptr);
    }
    std::vector<std::string> Titles(TAlbumNode* node)
    {
        std::vector<std::string> out;
        for (TAlbumNode* n : node->Children())
            out.push_back(n->GetTitle().CStr());
        return out;
    }
    void Run(TAlbumNode& folder, TAlbumNode& from, TAlbumNode& to, TAlbumNode* after, bool copy)
    {
        new TAlbumFolderMoveAction(*doc_, folder, from, to, after,
                                   copy ? TAlbumFolderMoveAction::kCopyName : TAlbumFolderMoveAction::kMoveName, copy);
        doc_->RunQueuedCommands();
    }

    TAlbumNode *a_ = nullptr, *b_ = nullptr, *c_ = nullptr, *p_ = nullptr;
    TAlbumNode *images_ = nullptr, *projects_ = nullptr;
};

TEST_F(FolderMoveTest, AFolderThatWouldNotMoveRecordsNothing)
{
    struct Case {
        const char* what;
        TAlbumNode* after;
    };
    // B after itself, and B after A (where it already is).
    const Case cases[] = {{"after itself", b_}, {"after its previous sibling", a_}};
    for (const Case& c : cases) {
        const uint32_t steps = doc_->GetUndoCount();
        Run(*b_, *images_, *images_, c.after, false);
        EXPECT_EQ(doc_->GetUndoCount(), steps) << c.what;
        EXPECT_EQ(Titles(images_), (std::vector<std::string>{"A", "B", "C"})) << c.what;
    }
}

TEST_F(FolderMoveTest, MovesWithinATabAndToAnotherAndBack)
{
    // C to the front of its own tab.
    Run(*c_, *images_, *images_, nullptr, false);
    EXPECT_EQ(UndoTitle(), "Move Folder");
    EXPECT_EQ(Titles(images_), (std::vector<std::string>{"C", "A", "B"}));
    doc_->Undo();
    EXPECT_EQ(Titles(images_), (std::vector<std::string>{"A", "B", "C"}));

    // B into the open Projects tab after P: it is the open folder there.
    images_->SetOpen(false);
    projects_->SetOpen(true);
    p_->SetOpen(true);
    Run(*b_, *images_, *projects_, p_, false);
    EXPECT_EQ(Titles(images_), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(Titles(projects_), (std::vector<std::string>{"P", "B"}));
    EXPECT_TRUE(b_->IsOpen());
    EXPECT_FALSE(p_->IsOpen());
    doc_->Undo();
    EXPECT_EQ(Titles(images_), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Titles(projects_), (std::vector<std::string>{"P"}));
    doc_->Redo();
    EXPECT_EQ(Titles(projects_), (std::vector<std::string>{"P", "B"}));
}

TEST_F(FolderMoveTest, ACopyHoldsNewEntriesForEveryFileBelowTheFolder)
{
    TAlbumEntry* x = AddEntry(a_, "x.jpg");
    x->SetTitle(String("Holiday"));
    auto* nested = new TAlbumFolder(String("Nested"));
    a_->InsertAfter(nested, nullptr);
    AddEntry(nested, "y.jpg");
    AddEntry(a_, "z.jpg");
    a_->SetOpen(true);

    Run(*a_, *images_, *images_, c_, true);
    EXPECT_EQ(UndoTitle(), "Copy Folder");
    ASSERT_EQ(images_->ChildCount(), 4u);
    TAlbumNode* copy = images_->ChildAt(3);
    EXPECT_STREQ(copy->GetTitle().CStr(), "Copy of A");
    // Titled by their files, nested entries flattened in tree order.
    EXPECT_EQ(Titles(copy), (std::vector<std::string>{"x.jpg", "y.jpg", "z.jpg"}));
    EXPECT_TRUE(static_cast<TAlbumEntry*>(copy->ChildAt(0))->GetFileName().Equals(x->GetFileName()));
    EXPECT_TRUE(copy->IsOpen());
    EXPECT_FALSE(a_->IsOpen());
    EXPECT_EQ(Titles(a_), (std::vector<std::string>{"Holiday", "Nested", "z.jpg"}));

    doc_->Undo();
    EXPECT_EQ(images_->IndexOf(copy), -1);
    EXPECT_TRUE(a_->IsOpen());
    doc_->Redo();
    EXPECT_EQ(images_->ChildAt(3), copy);

    // An empty folder copies to an empty, open folder at the front.
    Run(*b_, *images_, *images_, nullptr, true);
    EXPECT_STREQ(images_->ChildAt(0)->GetTitle().CStr(), "Copy of B");
    EXPECT_EQ(images_->ChildAt(0)->ChildCount(), 0u);
    EXPECT_TRUE(images_->ChildAt(0)->IsOpen());
}

}  // namespace
