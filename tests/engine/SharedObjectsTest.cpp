/*
 * Checks a table that keeps shared objects under integer indexes, counts references to them and
 * moves unlocked ones to a swap file when asked. Blob plays the shared object, and its static
 * flags, together with the fixture's free space probe and failure handler, let a test force an
 * error and see how it is reported. The usual path is Register, AddRef, Lock to get the object,
 * Unlock, then Release, where the last reference frees the entry. The later tests carry a table
 * through a project file and clear temporary folders left by ended processes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/images/ImageObject.h"
#include "engine/images/SharedObjects.h"
#include "foundation/BinaryStream.h"
#include "foundation/ChunkStream.h"
#include "foundation/PrivateTemp.h"

namespace {

constexpr uint32_t kTestType = TypeCode("MSQ2");

// A block of bytes that can pack itself.
class Blob : public SharedObject {
 public:
  // Counts live blobs, so that TearDown can tell whether the tables deleted what they were given.
  explicit Blob(std::vector<uint8_t> d = {}) : data(std::move(d)) { ++alive; }
  ~Blob() override { --alive; }
  uint32_t GetTypeCode() override { return kTestType; }
  // The size goes out as the first value, which lets a test ask for it while the blob itself is
  // swapped out.
  void GetInfo(int32_t& a, int32_t& b) override {
    a = int32_t(data.size());
    b = 7;
  }
  // The length goes first so that Read knows how much to fetch. The stream's Write answers nonzero
  // on failure, hence the negation; this method answers true on success.
  bool Write(BinaryStream& s) override {
    if (failWrites) return false;
    s.WriteBE32(uint32_t(data.size()));
    return !s.Write(data.data(), uint32_t(data.size()));
  }
  // A length above 1048576 is refused before the resize, so a damaged count cannot cause a huge
  // allocation. The forced failure returns before the stream is touched.
  bool Read(BinaryStream& s, uint32_t version) override {
    uint32_t n = 0;
    if (failReads) return false;
    if (version != TypeCode("0005") || s.ReadBE32(n) || n > 1 << 20) return false;
    data.resize(n);
    return !s.Read(data.data(), n);
  }
  // The answer is not reset after a call, so a blob keeps reporting the same number of bytes until
  // the test changes it.
  int32_t Compact() override { return compactBytes; }
  bool HasMarker() override { return true; }

  std::vector<uint8_t> data;
  int32_t compactBytes = 0;
  static inline int alive = 0;
  static inline bool failWrites = false;
  static inline bool failReads = false;
};

// Called to make an empty blob before its data is read; an unknown type gives null.
SharedObject* MakeBlob(uint32_t tag) { return tag == kTestType ? new Blob : nullptr; }

// Codes in the order they arrive. Tests compare the whole list, so a second report of the same
// failure would show up too.
std::vector<int32_t> gHandled;
void Handler(int32_t code) { gHandled.push_back(code); }
// In kilobytes: the default of 2^30 is a tebibyte, so space is short only where a test lowers it.
uint64_t gFreeKB = 1 << 30;
uint64_t Probe(const NFSName&) { return gFreeKB; }

// The bytes step by 13 and wrap at 256, so seed 1 gives 1, 14, 27; different seeds differ from the
// first byte on.
std::vector<uint8_t> Bytes(uint8_t seed, size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 13);
  return v;
}

class SharedObjectsTest : public ::testing::Test {
 protected:
  // These hooks are global rather than per table, so they must be in place before a test makes its
  // table.
  void SetUp() override {
    SetSharedObjectFactory(MakeBlob);
    TSharedObjectTable::SetSwapFailureHandler(Handler);
    TSharedObjectTable::SetFreeSpaceProbe(Probe);
    gHandled.clear();
    gFreeKB = 1 << 30;
    Blob::failWrites = false;
    Blob::failReads = false;
  }
  void TearDown() override {
    SetSharedObjectFactory(nullptr);
    TSharedObjectTable::SetSwapFailureHandler(nullptr);
    TSharedObjectTable::SetFreeSpaceProbe(nullptr);
    // Tables are locals of the test bodies and already gone here, so this also covers what their
    // destructors had to delete.
    EXPECT_EQ(Blob::alive, 0);
  }
  static std::string Path(const NFSName& n) {
    MBString p;
    n->GetNativePath(p);
    return p.CStr();
  }
};

// Indexes start at 1 and Count is one above the highest index in use, so eleven objects give 12.
TEST_F(SharedObjectsTest, IndexesGrowAndFreedSlotsAreReused) {
  TSharedObjectTable t;
  for (int32_t i = 1; i <= 11; ++i) {
    EXPECT_EQ(t.Register(new Blob), i);
    t.AddRef(i);
    if (i == 9) {
      EXPECT_EQ(t.Capacity(), 20u);  // count reached 10
    }
  }
  EXPECT_EQ(t.Count(), 12u);
  t.Release(11);
  EXPECT_EQ(t.Count(), 11u);
  // A freed slot in the middle leaves the count alone and is handed out again before a new index
  // is used.
  t.Release(4);
  EXPECT_FALSE(t.InUse(4));
  EXPECT_EQ(t.Register(new Blob), 4);
  EXPECT_EQ(t.CountReferenced(), 9);  // the new entry has no reference yet
  t.AddRef(4);
  // The ascending order matters: index 10 goes last, when 1 to 9 are already free, and the count
  // still drops only from 11 to 10.
  for (int32_t i = 1; i <= 10; ++i) t.Release(i);
  EXPECT_EQ(t.Count(), 10u);  // only the last index lowers the count, by one
}

TEST_F(SharedObjectsTest, SwappedObjectReadsBackTheSameData) {
  TSharedObjectTable t;
  const int32_t a = t.AddRef(t.Register(new Blob(Bytes(1, 5000))));
  const int32_t b = t.AddRef(t.Register(new Blob(Bytes(2, 300))));
  const int32_t locked = t.AddRef(t.Register(new Blob(Bytes(3, 10))));
  // A lock pins the object in memory, so SwapOut has to pass over it and still succeed.
  t.Lock(locked);
  ASSERT_TRUE(t.SwapOut());
  EXPECT_FALSE(t.InMemory(a));
  EXPECT_FALSE(t.InMemory(b));
  EXPECT_TRUE(t.InMemory(locked));
  EXPECT_TRUE(gHandled.empty());
  int32_t rows = 0, cols = 0;
  t.GetInfo(a, rows, cols);
  EXPECT_EQ(rows, 5000);
  // b is fetched before a, so each read has to find its own place in the swap file.
  auto* back = static_cast<Blob*>(t.Lock(b));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->data, Bytes(2, 300));
  back = static_cast<Blob*>(t.Lock(a));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->data, Bytes(1, 5000));
  t.Unlock(a);
  t.Unlock(b);
  t.Unlock(locked);
  // A second swap of an already swapped entry only drops it from memory.
  ASSERT_TRUE(t.SwapOut());
  EXPECT_EQ(static_cast<Blob*>(t.Lock(a))->data, Bytes(1, 5000));
  t.Unlock(a);
  for (int32_t i : {a, b, locked}) t.Release(i);
}

TEST_F(SharedObjectsTest, SwapFileIsPrivateToTheProcessAndRemovedWithTheTable) {
  std::string path;
  {
    TSharedObjectTable t;
    path = Path(t.SwapFile());
    EXPECT_EQ(path, PrivateTempPath() + " !Tess VM");
    // The folder name starts with the process id, which keeps processes running at the same time
    // apart.
    EXPECT_NE(path.find("/" + std::to_string(getpid()) + "-"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(PrivateTempPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(SharedObjectsTest, LowDiskSwapsNothingAndTellsTheHandler) {
  TSharedObjectTable t;
  const int32_t a = t.AddRef(t.Register(new Blob(Bytes(1, 10))));
  // One kilobyte short of 5 MB.
  gFreeKB = 5119;
  EXPECT_FALSE(t.SwapOut());
  EXPECT_TRUE(t.InMemory(a));
  EXPECT_EQ(gHandled, std::vector<int32_t>{kSwapDiskLow});
  t.Release(a);
}

TEST_F(SharedObjectsTest, FailedSwapWriteKeepsTheObjectInMemory) {
  TSharedObjectTable t;
  const int32_t a = t.AddRef(t.Register(new Blob(Bytes(1, 10))));
  Blob::failWrites = true;
  EXPECT_FALSE(t.SwapOut());
  EXPECT_TRUE(t.InMemory(a));
  // An entry wrongly marked as swapped would later be read from data that was never written.
  EXPECT_FALSE(t.IsSwapped(a));
  EXPECT_EQ(gHandled, std::vector<int32_t>{kSwapWriteFailed});
  Blob::failWrites = false;
  EXPECT_TRUE(t.SwapOut());  // the stream is reopened
  EXPECT_EQ(static_cast<Blob*>(t.Lock(a))->data, Bytes(1, 10));
  t.Unlock(a);
  t.Release(a);
}

TEST_F(SharedObjectsTest, FailedReadBackIsAnErrorAndTheEntryStaysSwapped) {
  TSharedObjectTable t;
  const int32_t a = t.AddRef(t.Register(new Blob(Bytes(1, 4000))));
  ASSERT_TRUE(t.SwapOut());
  Blob::failReads = true;
  EXPECT_EQ(t.Lock(a), nullptr);
  EXPECT_EQ(t.LastError(), kErrRead);
  EXPECT_EQ(gHandled, std::vector<int32_t>{kSwapReadFailed});
  EXPECT_TRUE(t.IsSwapped(a));
  // The failed Lock is paired with an Unlock just like a successful one.
  t.Unlock(a);
  Blob::failReads = false;
  EXPECT_EQ(static_cast<Blob*>(t.Lock(a))->data, Bytes(1, 4000));  // a later try reads it
  t.Unlock(a);
  t.Release(a);
}

TEST_F(SharedObjectsTest, CompactSkipsLockedEntriesAndAnswersWhetherAnythingWasFreed) {
  TSharedObjectTable t;
  EXPECT_FALSE(t.CompactAll());
  auto* a = new Blob;
  auto* b = new Blob;
  const int32_t ia = t.AddRef(t.Register(a));
  const int32_t ib = t.AddRef(t.Register(b));
  // Both blobs report 0 bytes freed, which counts as nothing done.
  EXPECT_FALSE(t.CompactAll());
  b->compactBytes = 100;
  t.Lock(ib);
  EXPECT_FALSE(t.CompactAll());
  t.Unlock(ib);
  EXPECT_TRUE(t.CompactAll());
  t.Release(ia);
  t.Release(ib);
}

// Only marked entries are written. The new table numbers them afresh, so they are found by the
// index they had when saved.
TEST_F(SharedObjectsTest, ProjectRoundTripRenumbersThroughStoredIndexes) {
  char tmpl[] = "/tmp/shared_objects_XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  const FicNom file{NFSName(tmpl), FileTypePtr()};
  {
    TSharedObjectTable t;
    int32_t idx[4];
    for (int i = 0; i < 4; ++i) idx[i] = t.AddRef(t.Register(new Blob(Bytes(uint8_t(i), size_t(10 + i)))));
    // An extra reference that must not travel: the entries read back start with none.
    t.AddRef(idx[2]);
    for (int i : {0, 2, 3}) t.SetSaveMark(idx[i], true);
    t.SwapOut();  // swapped entries are read back for the write
    ChunkStream out(file, BinaryStream::kCreate);
    out.BeginChunk(TypeCode("BDMQ"), TypeCode("0001"));
    t.WriteAll(out);
    out.EndFile();
    ASSERT_EQ(out.Error(), 0);
    for (int i = 0; i < 4; ++i) t.Release(idx[i]);
    t.Release(idx[2]);
  }
  TSharedObjectTable t;
  ChunkStream in(file, BinaryStream::kRead);
  ChunkInfo* top = in.ReadChunkHeader();
  ASSERT_NE(top, nullptr);
  t.ReadAll(in);
  in.FreeChunkInfo(top);
  EXPECT_EQ(t.Count(), 4u);
  const int32_t stored[] = {1, 3, 4};
  for (int i = 0; i < 3; ++i) {
    const int32_t at = t.FindByStoredIndex(stored[i]);
    EXPECT_EQ(t.StoredIndex(at), stored[i]);
    EXPECT_EQ(t.References(at), 0);
    // Stored index 3, for example, was made with i = 2, so it holds Bytes(2, 12).
    EXPECT_EQ(static_cast<Blob*>(t.Lock(at))->data, Bytes(uint8_t(stored[i] - 1), size_t(9 + stored[i])));
    t.Unlock(at);
    t.AddRef(at);
    // Dropping the only reference frees the entry that was just checked.
    t.Release(at);
  }
  std::remove(tmpl);
}

}  // namespace

namespace {

TEST(PrivateTemp, FoldersOfProcessesThatNoLongerRunAreRemoved) {
  const std::string mine = PrivateTempPath();
  ASSERT_FALSE(mine.empty());
  // The path ends in a slash, so the search starts one character before it and finds the slash in
  // front of the folder name: /x/12-ab/ gives /x.
  const std::string base = mine.substr(0, mine.rfind('/', mine.size() - 2));
  // A process id above the kernel's limit never runs.
  const std::string dead = base + "/4194999-abcdef";
  ASSERT_EQ(mkdir(dead.c_str(), 0700), 0);
  // A file inside makes the folder non-empty, so removing it means deleting its contents first.
  FILE* f = std::fopen((dead + "/ !Tess VM").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Folders other ended processes of the user left there go too.
  EXPECT_GE(RemoveAbandonedTempFolders(), 1);
  EXPECT_NE(access(dead.c_str(), F_OK), 0);
  EXPECT_EQ(access(mine.c_str(), F_OK), 0);  // this process's own folder stays
}

}  // namespace
