// The file store's safe save: the new album goes to "<album>.new" and replaces the album file only
// when complete; an abandoned or failed save leaves the album file byte for byte as it was.
#include <gtest/gtest.h>

#include "GalleryBytes.h"
#include "gallery/GalleryFileStore.h"

namespace {

class FileStore : public TempDirTest {
protected:
    // Writes bytes through a save; answers EndSave's result.
    int Save(TGalleryFileStore& store, const std::vector<unsigned char>& bytes, bool abandon)
    {
        EXPECT_TRUE(store.BeginSave());
        EXPECT_EQ(access(Path("AlbumFile.new").c_str(), F_OK), 0);
        SmartPtr<DataStream> s = store.GetSaveStream();
        uint32_t n = uint32_t(bytes.size());
        s->WriteBytes(bytes.data(), n);
        s = {};
        return store.EndSave(abandon);
    }
};

TEST_F(FileStore, ASaveReplacesTheAlbumOnlyWhenCommitted)
{
    Put("AlbumFile", S("old album"));
    TGalleryFileStore store;
    store.SetFile(NFSName(Path("AlbumFile").c_str()));
    EXPECT_EQ(Save(store, S("abandoned"), true), 1);
    EXPECT_EQ(Bytes("AlbumFile"), S("old album"));
    EXPECT_NE(access(Path("AlbumFile.new").c_str(), F_OK), 0);

    EXPECT_EQ(Save(store, S("new album!"), false), 0);
    EXPECT_EQ(Bytes("AlbumFile"), S("new album!"));
    EXPECT_NE(access(Path("AlbumFile.new").c_str(), F_OK), 0);
    // The current stream reads the new content from the start.
    SmartPtr<DataStream> s = store.GetStream();
    ASSERT_TRUE(s.Get());
    s->Seek(0, 0);
    char buf[10] = {};
    uint32_t n = 10;
    s->ReadBytes(buf, n);
    EXPECT_EQ(std::string(buf, n), "new album!");
}

// A rename that cannot be made (here the album's name is taken by a folder) answers failure and
// leaves neither a ".new" nor a changed folder.
TEST_F(FileStore, AFailedRenameKeepsWhatWasThereAndSaysSo)
{
    Put("AlbumFile", S("old"));
    TGalleryFileStore store;
    store.SetFile(NFSName(Path("AlbumFile").c_str()));
    ASSERT_TRUE(store.BeginSave());
    std::remove(Path("AlbumFile").c_str());
    mkdir(Path("AlbumFile").c_str(), 0700);
    Put("AlbumFile/inside", S("kept"));
    SmartPtr<DataStream> s = store.GetSaveStream();
    uint32_t n = 3;
    s->WriteBytes("new", n);
    s = {};
    EXPECT_EQ(store.EndSave(false), 1);
    EXPECT_EQ(Bytes("AlbumFile/inside"), S("kept"));
    EXPECT_NE(access(Path("AlbumFile.new").c_str(), F_OK), 0);
}

TEST_F(FileStore, WithoutAThumbnailDatabaseRequestsAnswerFalse)
{
    TGalleryFileStore store;
    store.OpenThumbnails(NFSName(Path("thumbs").c_str()), nullptr);
    ASSERT_NE(store.GetThumbnailFile(), nullptr);
    store.OpenThumbnails(NFSName(), nullptr);
    EXPECT_EQ(store.GetThumbnailFile(), nullptr);
    std::unique_ptr<TThumbnailImage> image;
    int32_t position = 0;
    EXPECT_FALSE(store.GetThumbnail(NFSName(Path("a.jpg").c_str()), FileTypePtr(), 80, 80, &image, nullptr, nullptr,
                                    nullptr, &position, true, false));
    store.ReleaseThumbnail(32);
}

}  // namespace
