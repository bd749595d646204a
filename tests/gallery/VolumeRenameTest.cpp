// Saving with Shift and Ctrl held renames the entries of one volume: two prompts (Cancel at either
// cancels the renaming, the save goes on as usual), a thumbnail database rebuilt with path-only
// names that replaces the old one whole, and an album file written without volume identifiers.
#include <gtest/gtest.h>

#include <algorithm>

#include "GalleryFixture.h"
#include "xvt/xvt_native.h"

namespace {

// Shift and Ctrl held as the toolkit reports them.
void HoldShiftAndControl(bool held)
{
    xvt_native_set_key(VK_SHIFT, held);
    xvt_native_set_key(VK_CONTROL, held);
}

class VolumeRename : public GalleryTest {
protected:
    void SetUp() override
    {
        GalleryTest::SetUp();
        HoldShiftAndControl(true);
        doc_->LoadGallery();
        TAlbumNode* folder = ImagesFolder("F");
        for (const char* name : {"a.jpg", "b.jpg"}) {
            TAlbumEntry* e = AddEntry(folder, name);
            EXPECT_TRUE(e->GetThumbnail(doc_->GetFileStore(), nullptr, 80, 80, false));
        }
        NFSName root;
        static_cast<TAlbumEntry*>(folder->ChildAt(0))->GetFileName()->GetRoot(root);
        MBString colon;
        root->GetColonPath(colon);
        volume_ = colon.CStr();
        if (!volume_.empty() && volume_.back() == ':')
            volume_.pop_back();
    }
    void TearDown() override
    {
        HoldShiftAndControl(false);
        GalleryTest::TearDown();
    }
    static bool Holds(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& what)
    {
        return std::search(bytes.begin(), bytes.end(), what.begin(), what.end()) != bytes.end();
    }
    std::string volume_;
};

TEST_F(VolumeRename, CancelCancelsTheRenaming)
{
    doc_->GetFileStore().GetThumbnailFile()->GetStream()->Flush();
    const auto thumbs = Read("ThumbFile");
    xvt_test::PushAnswer({0, false, ""});
    ASSERT_TRUE(doc_->SaveGallery());
    EXPECT_EQ(Read("ThumbFile"), thumbs);
    int prompts = 0;
    for (const auto& s : xvt_test::ShownDialogs())
        prompts += s.kind == "prompt";
    EXPECT_EQ(prompts, 1);
    // The second prompt cancelled: the same.
    xvt_test::PushAnswer({0, true, volume_});
    xvt_test::PushAnswer({0, false, ""});
    ASSERT_TRUE(doc_->SaveGallery());
    EXPECT_EQ(Read("ThumbFile"), thumbs);
}

TEST_F(VolumeRename, TheDatabaseIsRebuiltWithPathsOnlyAndReplacesTheOldOne)
{
    xvt_test::PushAnswer({0, true, volume_});
    xvt_test::PushAnswer({0, true, volume_});
    ASSERT_TRUE(doc_->SaveGallery());
    EXPECT_FALSE(Exists("ThumbFile.new"));
    const auto album = Read("AlbumFile");
    EXPECT_FALSE(Holds(album, T("WIN ")));
    EXPECT_FALSE(Holds(Read("ThumbFile"), T("WIN ")));
    // Every entry still finds its thumbnail, by its position in the new database.
    TAlbumNode* folder = doc_->FindFolder(doc_->FindImagesTab(), String("F"));
    for (TAlbumNode* n : folder->Children()) {
        auto* e = static_cast<TAlbumEntry*>(n);
        EXPECT_NE(e->GetThumbnailPosition(), 0);
        std::unique_ptr<TThumbnailImage> image;
        const int32_t before = e->GetThumbnailPosition();
        EXPECT_TRUE(e->GetThumbnail(doc_->GetFileStore(), &image, 80, 80, true));
        EXPECT_EQ(e->GetThumbnailPosition(), before);
    }
    // A save without the keys writes the volume identifiers again, where the volume has one.
    HoldShiftAndControl(false);
    ASSERT_TRUE(doc_->SaveGallery());
    const VolumeId* id = static_cast<TAlbumEntry*>(folder->ChildAt(0))->GetFileName()->GetVolumeId();
    EXPECT_EQ(Holds(Read("AlbumFile"), T("WIN ")), id && id->HasValue());
}

}  // namespace
