// The walks that look for the open (selected) nodes of an album: they find every open node in
// album order, also after an entry list was changed directly (as removing selected photos and
// undoing it do), after moves between folders, and in an album read back from its file.
#include <gtest/gtest.h>

#include <vector>

#include "GalleryBytes.h"
#include "gallery/AlbumActions.h"
#include "gallery/AlbumTree.h"

namespace {

class AlbumOpenWalk : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        album_.SetOpen(true);
        tab_ = new TAlbumTab(String("Images"));
        album_.InsertAfter(tab_, nullptr);
        tab_->SetOpen(true);
        for (auto** f : {&a_, &b_}) {
            *f = new TAlbumFolder(String("F"));
            tab_->InsertAfter(*f, nullptr);
            for (int i = 0; i < 40; ++i) {
                const std::string p = "/photos/img" + std::to_string(i) + ".jpg";
                (*f)->InsertAfter(new TAlbumEntry(FicNom(NFSName(p.c_str()), FileTypePtr())), nullptr);
            }
        }
        a_->SetOpen(true);
    }
    // The open entries the walk from the album finds, one call after the other.
    static std::vector<TAlbumNode*> OpenEntries(TAlbumNode& from)
    {
        std::vector<TAlbumNode*> out;
        for (TAlbumNode* e = nullptr;
             (e = from.FindNextEntry(kEntryKind, e, IsOpenTest::Get(), IsOpenTest::Get())) != nullptr;)
            out.push_back(e);
        return out;
    }
    TAlbum album_;
    TAlbumNode* tab_ = nullptr;
    TAlbumNode *a_ = nullptr, *b_ = nullptr;
};

TEST_F(AlbumOpenWalk, FindsEveryOpenEntryInOrderThroughEveryChange)
{
    TAlbumNode* e3 = a_->ChildAt(3);
    TAlbumNode* e39 = a_->ChildAt(39);
    EXPECT_TRUE(OpenEntries(album_).empty());
    e39->SetOpen(true);
    e3->SetOpen(true);
    EXPECT_EQ(OpenEntries(album_), (std::vector<TAlbumNode*>{e3, e39}));
    EXPECT_EQ(OpenEntries(*a_), (std::vector<TAlbumNode*>{e3, e39}));

    // Taken out of the list directly, and put back the same way.
    a_->GetEntries().remove(e3);
    EXPECT_EQ(OpenEntries(album_), (std::vector<TAlbumNode*>{e39}));
    e39->SetOpen(false);
    EXPECT_TRUE(OpenEntries(album_).empty());
    a_->GetEntries().insertAt(3, e3);
    EXPECT_EQ(OpenEntries(album_), (std::vector<TAlbumNode*>{e3}));

    // Moved, open, to the other folder; found there once that folder is open.
    a_->Remove(e3);
    b_->InsertAt(e3, 10);
    EXPECT_TRUE(OpenEntries(album_).empty());
    b_->SetOpen(true);
    EXPECT_EQ(OpenEntries(album_), (std::vector<TAlbumNode*>{e3}));
    a_->ChildAt(0)->SetOpen(true);
    EXPECT_EQ(OpenEntries(album_), (std::vector<TAlbumNode*>{a_->ChildAt(0), e3}));

    // Closing them all, as adding a photo does.
    CloseOpenNodes(*tab_, kEntryKind);
    EXPECT_TRUE(OpenEntries(album_).empty());
    EXPECT_FALSE(e3->IsOpen());
}

// Many entries taken out of the list directly before an open one move it far from where it was
// seen: still found, and in order with one added through the tree.
TEST_F(AlbumOpenWalk, AnOpenEntryFarFromItsLastPlaceIsStillFound)
{
    for (int i = 0; i < 260; ++i)
        a_->InsertAt(new TAlbumEntry(FicNom(NFSName("/photos/more.jpg"), FileTypePtr())), 0);
    TAlbumNode* target = a_->ChildAt(250);
    target->SetOpen(true);
    std::vector<TAlbumNode*> taken;
    for (int i = 0; i < 100; ++i)
        taken.push_back(static_cast<TAlbumNode*>(a_->GetEntries().removeAt(0)));
    EXPECT_EQ(OpenEntries(album_), (std::vector<TAlbumNode*>{target}));
    TAlbumNode* first = a_->ChildAt(3);
    first->SetOpen(true);
    EXPECT_EQ(OpenEntries(album_), (std::vector<TAlbumNode*>{first, target}));
    EXPECT_EQ(a_->IndexOf(target), 150);
    for (TAlbumNode* t : taken)
        delete t;
}

TEST_F(AlbumOpenWalk, AnAlbumReadBackFindsItsOpenEntries)
{
    a_->ChildAt(5)->SetOpen(true);
    b_->SetOpen(true);
    b_->ChildAt(0)->SetOpen(true);
    const std::string path = Path("album");
    const char* pattern = path.c_str();
    {
        SmartPtr<DataStream> s(DataStream::FindOrCreate(NFSName(pattern)));
        ASSERT_EQ(s->Open(FileDataStream::kCreateTruncate, nullptr, 0), 0);
        ASSERT_EQ(album_.Write(*s, nullptr), 0);
        s->Close();
    }
    TAlbum back;
    {
        SmartPtr<DataStream> s(DataStream::FindOrCreate(NFSName(pattern)));
        ASSERT_EQ(s->Open(FileDataStream::kReadOnly, nullptr, 0), 0);
        ASSERT_EQ(ReadAlbumFile(back, *s), 0);
        s->Close();
    }
    const std::vector<TAlbumNode*> open = OpenEntries(back);
    ASSERT_EQ(open.size(), 2u);
    TAlbumNode* folders = back.ChildAt(0);
    EXPECT_EQ(open[0], folders->ChildAt(0)->ChildAt(5));
    EXPECT_EQ(open[1], folders->ChildAt(1)->ChildAt(0));
}

}  // namespace
