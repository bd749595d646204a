// The thumbnail database on real files: its root, the free-block chain (first fit, split, merge,
// reopen, damaged links), thumbnails shared through use counts, stale and foreign records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <memory>

#include "GalleryBytes.h"
#include "gallery/ThumbnailFile.h"

namespace {

class ThumbnailDb : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    }
    std::unique_ptr<TThumbnailFile> Open()
    {
        auto db = std::make_unique<TThumbnailFile>(NFSName(Path("thumbs").c_str()), &maker);
        db->MakeIndex();
        return db;
    }
    NFSName Photo(const char* name, size_t bytes = 100)
    {
        Put(name, std::vector<unsigned char>(bytes, 1));
        NFSName n(Path(name).c_str());
        n->Refresh();
        return n;
    }
    // A record of n bytes at a fresh allocation; answers its position.
    uint32_t Record(TThumbnailFile& db, uint32_t n)
    {
        const uint32_t at = db.Allocate(n);
        DataStream& s = *db.GetStream();
        WriteLong(s, int32_t(FourCharCode("DATA")));
        WriteLong(s, int32_t(n));
        s.Seek(int32_t(at + n - 4), 0);
        WriteLong(s, int32_t(n));
        return at;
    }
    // The chain as (position, size) pairs, read from the file.
    std::vector<std::pair<uint32_t, uint32_t>> Chain(TThumbnailFile& db)
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (size_t i = 1; TFreeBlock* b = db.GetFreeBlock(i); ++i)
            out.push_back({b->position_, b->size_});
        return out;
    }
    int32_t Thumb(TThumbnailFile& db, const NFSName& photo, int32_t position, bool noCheck = false,
                  std::unique_ptr<TThumbnailImage>* image = nullptr)
    {
        std::unique_ptr<TThumbnailImage> local;
        db.GetThumbnail(photo, jpeg, 80, 80, image ? image : &local, nullptr, nullptr, nullptr, &position,
                        position == 0, noCheck);
        return position;
    }
    std::vector<unsigned char> Flushed(TThumbnailFile& db)
    {
        db.GetStream()->Flush();
        return Bytes("thumbs");
    }
    int32_t UseCount(TThumbnailFile& db, int32_t position)
    {
        const auto b = Flushed(db);
        return int32_t(b[size_t(position) + 8] | b[size_t(position) + 9] << 8);
    }
    SolidThumbnails maker;
    FileTypePtr jpeg;
};

TEST_F(ThumbnailDb, ANewDatabaseIsTheRootAlone)
{
    Open();
    EXPECT_EQ(Bytes("thumbs"), Join({T("THMF"), L(32), L(0), T("FREE"), L(16), L(0), L(16), L(32)}));
    // A file that is not a database is started afresh at offset 0.
    Put("thumbs", S("not a thumbnail database at all, longer than the root"));
    Open();
    const auto b = Bytes("thumbs");
    EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 32),
              Join({T("THMF"), L(32), L(0), T("FREE"), L(16), L(0), L(16), L(32)}));
}

TEST_F(ThumbnailDb, FreeSpaceIsTakenFirstFitSplitAndMerged)
{
    auto db = Open();
    EXPECT_EQ(db->Allocate(40), 32u);  // the end of the file
    const uint32_t a = Record(*db, 40), b = Record(*db, 40), c = Record(*db, 40), d = Record(*db, 40);
    EXPECT_EQ(a, 32u);
    EXPECT_EQ(d, 152u);
    // Freeing b, then d, then c: c merges with both neighbours into one block.
    db->FreeSpace(b);
    EXPECT_EQ(Chain(*db), (std::vector<std::pair<uint32_t, uint32_t>>{{72, 40}}));
    db->FreeSpace(d);
    db->FreeSpace(c);
    EXPECT_EQ(Chain(*db), (std::vector<std::pair<uint32_t, uint32_t>>{{72, 120}}));
    // A block that ends the file is taken even when it is smaller than the request.
    EXPECT_EQ(db->Allocate(500), 72u);
    EXPECT_TRUE(Chain(*db).empty());
}

TEST_F(ThumbnailDb, AllocationSplitsOnlyWhenSixteenBytesRemain)
{
    struct Case {
        uint32_t request;
        std::vector<std::pair<uint32_t, uint32_t>> after;
    };
    // A 64-byte free block at 32, followed by a record that ends the file.
    for (const Case& c : std::vector<Case>{{64, {}}, {49, {}}, {48, {{80, 16}}}, {20, {{52, 44}}}}) {
        SCOPED_TRACE(c.request);
        std::remove(Path("thumbs").c_str());
        auto db = Open();
        const uint32_t first = Record(*db, 64);
        Record(*db, 40);
        db->FreeSpace(first);
        EXPECT_EQ(db->Allocate(c.request), 32u);
        EXPECT_EQ(Chain(*db), c.after);
        // The chain on disk says the same after reopening.
        db.reset();
        db = Open();
        EXPECT_EQ(Chain(*db), c.after);
    }
}

TEST_F(ThumbnailDb, TheChainSurvivesReopeningAndADamagedLinkEndsIt)
{
    {
        auto db = Open();
        std::vector<uint32_t> at;
        for (int i = 0; i < 5; ++i)
            at.push_back(Record(*db, 32));
        db->FreeSpace(at[1]);
        db->FreeSpace(at[3]);
    }
    auto db = Open();
    EXPECT_EQ(Chain(*db), (std::vector<std::pair<uint32_t, uint32_t>>{{64, 32}, {128, 32}}));
    EXPECT_EQ(db->Allocate(32), 64u);
    EXPECT_EQ(db->Allocate(32), 128u);
    db.reset();
    // A link into the middle of a record ends the chain there.
    {
        auto d2 = Open();
        const uint32_t x = Record(*d2, 32);
        Record(*d2, 32);
        d2->FreeSpace(x);
    }
    auto bytes = Bytes("thumbs");
    bytes[20] = uint8_t(bytes[20] + 4);  // the head's link, moved off the block
    Put("thumbs", bytes);
    db = Open();
    EXPECT_TRUE(Chain(*db).empty());
    EXPECT_EQ(db->Allocate(32), uint32_t(bytes.size()));
}

TEST_F(ThumbnailDb, FreeingTheSameSpaceTwiceChangesNothing)
{
    auto db = Open();
    const uint32_t a = Record(*db, 40);
    Record(*db, 40);
    db->FreeSpace(a);
    const auto once = Flushed(*db);
    db->FreeSpace(a);
    EXPECT_EQ(Flushed(*db), once);
    EXPECT_EQ(Chain(*db), (std::vector<std::pair<uint32_t, uint32_t>>{{32, 40}}));
}

TEST_F(ThumbnailDb, TwoEntriesShareOneRecordUntilTheLastUseGoes)
{
    const NFSName photo = Photo("a.jpg");
    auto db = Open();
    const int32_t first = Thumb(*db, photo, 0);
    ASSERT_NE(first, 0);
    EXPECT_EQ(UseCount(*db, first), 1);
    // The second entry finds it by name.
    const int32_t second = Thumb(*db, photo, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(UseCount(*db, first), 2);
    EXPECT_EQ(maker.calls, 1);
    EXPECT_EQ(db->ReleaseThumbnail(first, photo), 0);
    EXPECT_EQ(UseCount(*db, first), 1);
    EXPECT_EQ(db->ReleaseThumbnail(first, photo), 0);
    ASSERT_NE(db->GetIndex(), nullptr);
    EXPECT_EQ(db->GetIndex()->FindByName(photo), nullptr);
    // A third release finds a free block there and changes nothing.
    const auto before = Flushed(*db);
    EXPECT_NE(db->ReleaseThumbnail(first, photo), 0);
    EXPECT_EQ(Flushed(*db), before);
}

TEST_F(ThumbnailDb, AReusedPositionNeverShowsAnotherPhoto)
{
    const NFSName a = Photo("a.jpg"), b = Photo("b.jpg");
    auto db = Open();
    const int32_t pa = Thumb(*db, a, 0);
    ASSERT_EQ(db->ReleaseThumbnail(pa, a), 0);
    maker.colour = 0xFF0000;
    const int32_t pb = Thumb(*db, b, 0);
    ASSERT_EQ(pb, pa);  // b's record took a's old space
    // An entry of a that still names the old position gets a record of its own, not b's.
    maker.colour = 0x00FF00;
    std::unique_ptr<TThumbnailImage> image;
    int32_t position = pa;
    ASSERT_TRUE(db->GetThumbnail(a, jpeg, 80, 80, &image, nullptr, nullptr, nullptr, &position, false, false));
    EXPECT_NE(position, pb);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels[0], 0x00FF00u);
    // and releasing a's use there does not touch b's count.
    EXPECT_NE(db->ReleaseThumbnail(pb, a), 0);
    EXPECT_EQ(UseCount(*db, pb), 1);
}

TEST_F(ThumbnailDb, AChangedPhotoGetsANewRecordAndACopiedOneKeepsItsThumbnail)
{
    const NFSName photo = Photo("a.jpg", 100);
    auto db = Open();
    int32_t size = 0, created = 0, modified = 0;
    std::unique_ptr<TThumbnailImage> image;
    int32_t position = 0;
    ASSERT_TRUE(db->GetThumbnail(photo, jpeg, 80, 80, &image, &size, &created, &modified, &position, true, false));
    EXPECT_EQ(size, 100);
    EXPECT_FALSE(IsThumbnailStale(photo, size, modified, created));
    // Both times moved by the same amount (a copy): not stale.
    EXPECT_FALSE(IsThumbnailStale(photo, size, modified - 1000, created - 1000));
    EXPECT_TRUE(IsThumbnailStale(photo, size, modified - 1000, created));
    EXPECT_TRUE(IsThumbnailStale(photo, size + 1, modified, created));
    Photo("a.jpg", 150);
    const int32_t again = Thumb(*db, photo, position);
    EXPECT_NE(again, 0);
    EXPECT_EQ(maker.calls, 2);
    EXPECT_EQ(db->GetIndex()->FindByName(photo)->GetPosition(), again);
}

TEST_F(ThumbnailDb, PixelsAndNamesReadBackAlsoInTheOtherByteOrder)
{
    const NFSName photo = Photo("a.jpg");
    int32_t position = 0;
    {
        auto db = Open();
        position = Thumb(*db, photo, 0);
    }
    auto db = Open();
    std::unique_ptr<TThumbnailImage> image;
    int32_t at = position;
    ASSERT_TRUE(db->GetThumbnail(photo, jpeg, 80, 80, &image, nullptr, nullptr, nullptr, &at, false, true));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->pixels, std::vector<uint32_t>(12, 0x336699));
    // The raw pixels: blue, green, red bytes.
    const auto b = Flushed(*db);
    int32_t recordSize = int32_t(b[size_t(position) + 4] | b[size_t(position) + 5] << 8);
    const size_t pixels = size_t(position + recordSize - 4 - 36);
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + ptrdiff_t(pixels), b.begin() + ptrdiff_t(pixels) + 3),
              B({0x99, 0x66, 0x33}));
}

TEST_F(ThumbnailDb, ARecordWhosePixelsDoNotFitIsRefusedBeforeAllocating)
{
    const NFSName photo = Photo("a.jpg");
    int32_t position = 0;
    {
        auto db = Open();
        position = Thumb(*db, photo, 0);
    }
    auto bytes = Bytes("thumbs");
    const int32_t size = int32_t(bytes[size_t(position) + 4] | bytes[size_t(position) + 5] << 8);
    // Width 4 becomes 30000: 30000 x 3 x 3 bytes would overrun the record.
    const size_t widthAt = size_t(position + size - 4 - 36 - 8);
    bytes[widthAt] = 0x30;
    bytes[widthAt + 1] = 0x75;
    Put("thumbs", bytes);
    auto db = Open();
    std::unique_ptr<TThumbnailImage> image;
    int32_t at = position;
    maker.calls = 0;
    db->GetThumbnail(photo, jpeg, 80, 80, &image, nullptr, nullptr, nullptr, &at, false, true);
    EXPECT_FALSE(image);
}

TEST_F(ThumbnailDb, AFileOfTheOtherByteOrderIsWrittenBackInThatOrder)
{
    const auto bigRoot = Join({T("THMF", true), L(32, true), L(0, true), T("FREE", true), L(16, true), L(0, true),
                               L(16, true), L(32, true)});
    Put("thumbs", bigRoot);
    const NFSName photo = Photo("a.jpg");
    int32_t position = 0;
    {
        auto db = Open();
        position = Thumb(*db, photo, 0);
        ASSERT_EQ(position, 32);
    }
    const auto b = Bytes("thumbs");
    EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 8), Join({T("THMF", true), L(32, true)}));
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 32, b.begin() + 36), T("THMB", true));
    auto db = Open();
    std::unique_ptr<TThumbnailImage> image;
    int32_t at = position;
    ASSERT_TRUE(db->GetThumbnail(photo, jpeg, 80, 80, &image, nullptr, nullptr, nullptr, &at, false, true));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, std::vector<uint32_t>(12, 0x336699));
    EXPECT_EQ(db->GetIndex()->FindByName(photo)->GetPosition(), position);
}

}  // namespace

// A batch writes the index once, at its end; a crash within it (the file as it is on disk then)
// keeps the index from before the batch whole, and the batch's thumbnails are found where their
// entries hold them or are made again.
TEST_F(ThumbnailDb, ABatchWritesTheIndexOnceAndACrashWithinItKeepsTheOldIndex)
{
    std::vector<NFSName> before, during;
    for (int i = 0; i < 3; ++i)
        before.push_back(Photo(("old" + std::to_string(i) + ".jpg").c_str()));
    for (int i = 0; i < 40; ++i)
        during.push_back(Photo(("new" + std::to_string(i) + ".jpg").c_str()));
    auto db = Open();
    for (const NFSName& p : before)
        ASSERT_NE(Thumb(*db, p, 0), 0);
    const int32_t oldIndex = db->GetIndexPosition();
    db->BeginBatch();
    std::vector<int32_t> positions;
    for (const NFSName& p : during) {
        positions.push_back(Thumb(*db, p, 0));
        ASSERT_NE(positions.back(), 0);
        // Found again by name within the batch, not made twice.
        EXPECT_EQ(Thumb(*db, p, 0), positions.back());
    }
    EXPECT_EQ(maker.calls, 43);
    EXPECT_EQ(db->GetIndexPosition(), oldIndex);
    Put("crash", Flushed(*db));
    {
        TThumbnailFile crashed(NFSName(Path("crash").c_str()), &maker);
        crashed.MakeIndex();
        ASSERT_EQ(crashed.GetIndex()->Count(), before.size());
        for (const NFSName& p : before)
            EXPECT_NE(Thumb(crashed, p, 0), 0);
        EXPECT_EQ(maker.calls, 43);
        // An entry that kept its position still finds its thumbnail; one that did not gets it made again.
        std::unique_ptr<TThumbnailImage> image;
        int32_t at = positions[0];
        EXPECT_TRUE(crashed.GetThumbnail(during[0], jpeg, 80, 80, &image, nullptr, nullptr, nullptr, &at, false,
                                         false));
        EXPECT_EQ(at, positions[0]);
        EXPECT_NE(Thumb(crashed, during[1], 0), 0);
        EXPECT_EQ(maker.calls, 44);
    }
    EXPECT_EQ(db->EndBatch(), 0);
    EXPECT_NE(db->GetIndexPosition(), oldIndex);
    db.reset();
    db = Open();
    EXPECT_EQ(db->GetIndex()->Count(), before.size() + during.size());
    for (size_t i = 0; i < during.size(); ++i)
        EXPECT_EQ(db->GetIndex()->FindByName(during[i])->GetPosition(), positions[i]);
    // The old index's space went back to the free chain.
    EXPECT_FALSE(Chain(*db).empty());
}

// A database closed with a batch open keeps the batch's entries.
TEST_F(ThumbnailDb, ClosingWithABatchOpenWritesItsIndex)
{
    const NFSName photo = Photo("a.jpg");
    int32_t position = 0;
    {
        auto db = Open();
        db->BeginBatch();
        position = Thumb(*db, photo, 0);
        ASSERT_NE(position, 0);
    }
    auto db = Open();
    ASSERT_NE(db->GetIndex()->FindByName(photo), nullptr);
    EXPECT_EQ(db->GetIndex()->FindByName(photo)->GetPosition(), position);
}
