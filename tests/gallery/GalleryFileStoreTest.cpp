// The file store's safe save: the new album goes to a side file of its own beside the album file
// (".AlbumFile.PID.tessaly-new", created afresh, never through a link) and replaces the album file
// only when complete; an abandoned or failed save leaves the album file byte for byte as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "GalleryBytes.h"
#include "gallery/GalleryFileStore.h"

namespace {

// The number of a process that has ended.
pid_t EndedProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

class FileStore : public TempDirTest {
protected:
    std::string Side() const { return Path((".AlbumFile." + std::to_string(getpid()) + ".tessaly-new").c_str()); }
    // Side files of saves in the folder.
    int SideFiles() const
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            n += e.path().filename().string().find(".tessaly-") != std::string::npos;
        return n;
    }
    // Writes bytes through a save; answers EndSave's result.
    int Save(TGalleryFileStore& store, const std::vector<unsigned char>& bytes, bool abandon)
    {
        EXPECT_TRUE(store.BeginSave());
        struct stat st {};
        EXPECT_EQ(lstat(Side().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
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
    EXPECT_EQ(SideFiles(), 0);

    EXPECT_EQ(Save(store, S("new album!"), false), 0);
    EXPECT_EQ(Bytes("AlbumFile"), S("new album!"));
    EXPECT_EQ(SideFiles(), 0);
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
// leaves neither a side file nor a changed folder.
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
    EXPECT_EQ(SideFiles(), 0);
}

// Names planted beside the album: "AlbumFile.new" as a link to a file of the user's and as a file
// of the user's, a link at this process's own side-file name, a side file left by a save that was
// killed. The save writes none of them and follows no link; the album file becomes a file of its
// own, and the side files are gone.
TEST_F(FileStore, ASaveWritesNoPlantedNameAndFollowsNoLink)
{
    for (const bool userFile : {false, true}) {
        SCOPED_TRACE(userFile ? "AlbumFile.new is the user's file" : "AlbumFile.new is a link");
        std::filesystem::remove(Path("AlbumFile.new"));
        Put("notes.txt", S("the user's notes"));
        Put("AlbumFile", S("old album"));
        if (userFile)
            Put("AlbumFile.new", S("the user's own file"));
        else
            ASSERT_EQ(symlink("notes.txt", Path("AlbumFile.new").c_str()), 0);
        const std::string dead = ".AlbumFile." + std::to_string(EndedProcess()) + ".tessaly-new";
        Put(dead.c_str(), S("left by a killed save"));
        // Named like a side file, but of no kind the program writes: the user's.
        const std::string users = ".AlbumFile." + std::to_string(EndedProcess()) + ".tessaly-newx";
        Put(users.c_str(), S("the user's"));
        TGalleryFileStore store;
        store.SetFile(NFSName(Path("AlbumFile").c_str()));
        std::filesystem::remove(Side());
        ASSERT_EQ(symlink("notes.txt", Side().c_str()), 0);

        EXPECT_EQ(Save(store, S("new album"), false), 0);
        EXPECT_EQ(Bytes("AlbumFile"), S("new album"));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Path("AlbumFile"))));
        EXPECT_EQ(Bytes("notes.txt"), S("the user's notes"));
        EXPECT_EQ(Bytes("AlbumFile.new"), userFile ? S("the user's own file") : S("the user's notes"));
        EXPECT_EQ(std::filesystem::is_symlink(Path("AlbumFile.new")), !userFile);
        EXPECT_EQ(Bytes(users.c_str()), S("the user's"));
        std::filesystem::remove(Path(users.c_str()));
        EXPECT_EQ(SideFiles(), 0);
    }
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
