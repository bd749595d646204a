// The Gallery save over an existing album, killed at every file call (before it, or after half of
// its bytes) or failing on a full disk: "AlbumFile" holds the old album or the new one, never a
// mix; the side file of a killed save goes at the program's next start, and a save that reported
// failure leaves none.
#include <gtest/gtest.h>

#include <filesystem>

#include "GalleryFixture.h"
#include "foundation/DataFolder.h"
#include "win/SideFiles.h"
#include "support/StopShim.h"

namespace {

class GallerySaveStopPoint : public GalleryTest {
protected:
    void SetUp() override
    {
        GalleryTest::SetUp();
        doc_->LoadGallery();
        TAlbumNode* folder = ImagesFolder("Old");
        for (int i = 0; i < 20; ++i)
            AddEntry(folder, ("old" + std::to_string(i) + ".jpg").c_str());
        ASSERT_TRUE(doc_->SaveGallery());
        old_ = Read("AlbumFile");
        // Several buffers' worth, so that the save makes several writes.
        TAlbumNode* more = ImagesFolder("New");
        for (int i = 0; i < 400; ++i)
            AddEntry(more, ("new" + std::to_string(i) + ".jpg").c_str());
    }
    void Restore()
    {
        Write("AlbumFile", old_);
        for (const auto& e : std::filesystem::directory_iterator(dir_ + "/Tessaly"))
            if (e.path().filename().string().find(".tessaly-") != std::string::npos)
                std::filesystem::remove(e.path());
    }
    bool SideFileLeft() const
    {
        for (const auto& e : std::filesystem::directory_iterator(dir_ + "/Tessaly"))
            if (e.path().filename().string().find(".tessaly-") != std::string::npos)
                return true;
        return false;
    }
    // Reads the album file in a child process: 0 read, 1 an error, 2 the reader crashed.
    int ReadInChild()
    {
        const pid_t pid = fork();
        if (pid == 0) {
            TAlbum album;
            SmartPtr<DataStream> s = OpenStream(Data("AlbumFile"));
            _exit(ReadAlbumFile(album, *s) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    }
    std::vector<unsigned char> old_;
};

TEST_F(GallerySaveStopPoint, AKilledSaveLeavesTheOldAlbumOrTheNewAndTheNextStartClearsItsSideFile)
{
    // The opens that create or write and the mode changes count too.
    stopshim::gEveryFileCall = true;
    struct Unarm {
        ~Unarm() { stopshim::gEveryFileCall = false; }
    } unarm;
    const auto writer = [&] { doc_->SaveGallery(); };
    Restore();
    const long calls = stopshim::RunStopped(writer, 0, false);
    ASSERT_GT(calls, 6);
    const std::vector<unsigned char> fresh = Read("AlbumFile");
    ASSERT_NE(fresh, old_);
    ASSERT_EQ(ReadInChild(), 0);
    int crashes = 0, sideFilesKept = 0;
    const stopshim::Tally t = stopshim::Sweep(writer, calls, 200, [&] { Restore(); }, [&] {
        // What the program does at its start in its data folder.
        sidefile::RemoveLeftoversIn(ProgramDataFolder());
        sideFilesKept += SideFileLeft();
        const int read = ReadInChild();
        if (read == 2)
            ++crashes;
        const std::vector<unsigned char> got = Read("AlbumFile");
        if (got == old_)
            return read == 0 ? stopshim::kOld : stopshim::kMixed;
        if (got == fresh)
            return read == 0 ? stopshim::kNew : stopshim::kMixed;
        return stopshim::kMixed;
    });
    EXPECT_EQ(t.points, 2 * int(calls));
    EXPECT_EQ(t.mixed, 0);
    EXPECT_EQ(crashes, 0);
    EXPECT_EQ(sideFilesKept, 0);
    EXPECT_GT(t.olds, 0);
    EXPECT_GT(t.news, 0);
}

TEST_F(GallerySaveStopPoint, ASaveOnAFullDiskKeepsTheOldAlbum)
{
    bool saved = false;
    const auto writer = [&] { saved = doc_->SaveGallery(); };
    int failures = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        Restore();
        stopshim::RunWithFullDisk(writer, n);
        if (saved)
            break;  // from here on no data write is left
        ++failures;
        EXPECT_EQ(Read("AlbumFile"), old_);
        EXPECT_FALSE(SideFileLeft());
        ASSERT_LT(n, 1000);
    }
    EXPECT_GT(failures, 1);
}

}  // namespace
