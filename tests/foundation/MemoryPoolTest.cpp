#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/MemoryPool.h"

namespace {

constexpr int64_t kPoolBytes = 1 << 20;

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

int32_t FreeTotal(const MemoryPool& pool) {
  int32_t largest = 0, total = 0;
  pool.GetFreeSpace(largest, total);
  return total;
}

TEST(MemoryPoolTest, RequestSizesInWords) {
  struct Case {
    size_t bytes;
    int64_t words;
  } cases[] = {{0, 4}, {1, 4}, {16, 4}, {17, 6}, {9, 4}, {24, 6}, {4088, 514}, {4089, 514}};
  for (const auto& c : cases) EXPECT_EQ(MemoryPool::RequestWords(c.bytes), c.words) << c.bytes;
}

TEST(MemoryPoolTest, SmallFromLowEndLargeFromHighEnd) {
  MemoryPool pool(kPoolBytes);
  ASSERT_TRUE(pool.Present());
  char* small = static_cast<char*>(pool.Allocate(4088));
  char* large = static_cast<char*>(pool.Allocate(4089));
  char* small2 = static_cast<char*>(pool.Allocate(0));
  ASSERT_TRUE(small && large && small2);
  EXPECT_TRUE(pool.Contains(small) && pool.Contains(large));
  EXPECT_LT(small, small2);
  EXPECT_GT(large, small2 + kPoolBytes / 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
  EXPECT_EQ(pool.UserSize(small2), 16u);
  EXPECT_TRUE(pool.CheckConsistency());
}

TEST(MemoryPoolTest, BlocksAreZeroFilledAfterReuse) {
  MemoryPool pool(kPoolBytes);
  auto* p = static_cast<unsigned char*>(pool.Allocate(200));
  std::memset(p, 0xAB, 200);
  pool.Free(p);
  auto* q = static_cast<unsigned char*>(pool.Allocate(200));
  EXPECT_EQ(p, q);
  EXPECT_TRUE(AllZero(q, 200));
}

// Blocks taken without the fill are pool blocks as any other (split, tagged, merged on release),
// and a zero-filled block later taken from their memory is zero-filled all the same.
TEST(MemoryPoolTest, UnfilledBlocksKeepThePoolSoundAndLaterBlocksFilled) {
  MemoryPool pool(kPoolBytes);
  const int32_t freeBefore = FreeTotal(pool);
  for (size_t n : {size_t(200), size_t(16384)}) {
    auto* p = static_cast<unsigned char*>(pool.AllocateUnfilled(n));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(pool.Contains(p));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_GE(pool.UserSize(p), n);
    std::memset(p, 0xAB, n);
    EXPECT_TRUE(pool.CheckConsistency());
    pool.Free(p);
    auto* q = static_cast<unsigned char*>(pool.Allocate(n));
    EXPECT_EQ(p, q);
    EXPECT_TRUE(AllZero(q, n));
    pool.Free(q);
  }
  EXPECT_EQ(FreeTotal(pool), freeBefore);
  EXPECT_TRUE(pool.CheckConsistency());
}

TEST(MemoryPoolTest, SplitOnlyWhenFourWordsRemain) {
  MemoryPool pool(kPoolBytes);
  // A hole of 10 words between two held blocks.
  void* a = pool.Allocate(64);   // 10 words
  void* hold = pool.Allocate(8);
  pool.Free(a);
  // 6 words requested from a 10-word hole: exactly 4 remain, so it splits.
  void* b = pool.Allocate(32);
  EXPECT_EQ(b, a);
  EXPECT_EQ(pool.UserSize(b), 32u);
  pool.Free(b);
  // 8 words requested: 2 would remain, so the whole 10-word block is handed out.
  void* c = pool.Allocate(48);
  EXPECT_EQ(c, a);
  EXPECT_EQ(pool.UserSize(c), 64u);
  pool.Free(c);
  pool.Free(hold);
  EXPECT_TRUE(pool.CheckConsistency());
}

TEST(MemoryPoolTest, FreeMergesWithBothNeighbours) {
  MemoryPool pool(kPoolBytes);
  const int32_t before = FreeTotal(pool);
  void* a = pool.Allocate(100);
  void* b = pool.Allocate(100);
  void* c = pool.Allocate(100);
  void* guard = pool.Allocate(100);
  pool.Free(a);
  pool.Free(c);
  pool.Free(b);  // between two free blocks
  EXPECT_TRUE(pool.CheckConsistency());
  int32_t largest = 0, total = 0;
  pool.GetFreeSpace(largest, total);
  void* big = pool.Allocate(3 * 112 - 16);  // fits only in the merged hole
  EXPECT_EQ(big, a);
  pool.Free(big);
  pool.Free(guard);
  EXPECT_EQ(FreeTotal(pool), before);
  EXPECT_EQ(pool.UsedWords(), 0);
}

// A block freed twice after it merged with its lower neighbour must leave the pool intact.
TEST(MemoryPoolTest, DoubleFreeAfterMergeIsIgnored) {
  MemoryPool pool(kPoolBytes);
  void* a = pool.Allocate(100);
  void* b = pool.Allocate(100);
  void* c = pool.Allocate(100);
  pool.Free(a);
  pool.Free(b);  // merges into a
  const int32_t total = FreeTotal(pool);
  const int64_t used = pool.UsedWords();
  pool.Free(b);
  pool.Free(b);
  EXPECT_EQ(FreeTotal(pool), total);
  EXPECT_EQ(pool.UsedWords(), used);
  EXPECT_TRUE(pool.CheckConsistency());
  // Upper-neighbour merge, then a double free too.
  void* d = pool.Allocate(100);
  void* e = pool.Allocate(100);
  pool.Free(e);
  pool.Free(d);
  pool.Free(d);
  pool.Free(e);
  EXPECT_TRUE(pool.CheckConsistency());
  pool.Free(c);
  EXPECT_EQ(pool.UsedWords(), 0);
  EXPECT_TRUE(pool.CheckConsistency());
}

// Blocks freed between held neighbours, low and high in the pool and far from any free block,
// go into the free list in address order: first fit then hands out the lowest hole.
TEST(MemoryPoolTest, FreesBetweenHeldBlocksKeepTheFreeListInOrder) {
  MemoryPool pool(4 * kPoolBytes);
  std::vector<char*> small, large;
  for (int i = 0; i < 2000; ++i) small.push_back(static_cast<char*>(pool.Allocate(16 + (i % 7) * 16)));
  for (int i = 0; i < 100; ++i) large.push_back(static_cast<char*>(pool.Allocate(5000 + (i % 3) * 4096)));
  char* const first = small[0];
  uint32_t seed = 12345;
  auto next = [&](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return size_t(seed >> 8) % n;
  };
  // Every other block first (no free neighbours), then random ones from the rest.
  for (size_t i = 0; i < small.size(); i += 2) {
    pool.Free(small[i]);
    small[i] = nullptr;
    ASSERT_TRUE(pool.CheckConsistency()) << i;
  }
  for (size_t i = 1; i < large.size(); i += 2) {
    pool.Free(large[i]);
    large[i] = nullptr;
    ASSERT_TRUE(pool.CheckConsistency()) << i;
  }
  for (int k = 0; k < 600; ++k) {
    auto& v = next(4) == 0 ? large : small;
    char*& p = v[next(v.size())];
    if (!p) continue;
    pool.Free(p);
    p = nullptr;
    ASSERT_TRUE(pool.CheckConsistency()) << k;
  }
  // The lowest hole of 16 bytes or more is the first small block freed.
  EXPECT_EQ(pool.Allocate(16), first);
}

// HasFreeBlock answers what GetFreeSpace's largest block says, whichever end of the pool the
// largest free block is nearest.
TEST(MemoryPoolTest, HasFreeBlockAgreesWithTheLargestFreeBlock) {
  MemoryPool pool(4 * kPoolBytes);
  std::vector<void*> small, large;
  for (int i = 0; i < 300; ++i) small.push_back(pool.Allocate(40 + (i % 5) * 200));
  for (int i = 0; i < 40; ++i) large.push_back(pool.Allocate(5000 + (i % 4) * 3000));
  for (size_t i = 0; i < small.size(); i += 3) pool.Free(small[i]);
  for (size_t i = 1; i < large.size(); i += 4) pool.Free(large[i]);
  for (int step = 0; step < 3; ++step) {
    int32_t largest = 0, total = 0;
    pool.GetFreeSpace(largest, total);
    for (int64_t n : {int64_t(1), int64_t(16), int64_t(900), int64_t(5000), int64_t(largest) - 8,
                      int64_t(largest), int64_t(largest) + 1, int64_t(largest) + 8, int64_t(INT32_MAX)})
      EXPECT_EQ(pool.HasFreeBlock(n), largest >= n) << step << ": " << n;
    EXPECT_TRUE(pool.CheckConsistency());
    // Fill the middle so the largest free block moves to a freed large block, then to a hole.
    while (void* p = pool.Allocate(step == 0 ? 60000 : 3000)) {
      if (!pool.Contains(p)) {
        pool.Free(p);
        break;
      }
    }
  }
}

// When every block has been freed the pool stays in use.
TEST(MemoryPoolTest, PoolStaysAfterLastBlockFreed) {
  MemoryPool pool(kPoolBytes);
  void* a = pool.Allocate(10);
  pool.Free(a);
  EXPECT_TRUE(pool.Present());
  void* b = pool.Allocate(10);
  EXPECT_TRUE(pool.Contains(b));
  pool.Free(b);
}

struct PurgeState {
  static inline MemoryPool* pool = nullptr;
  static inline std::vector<void*> cache;
  static inline int calls = 0;
  static inline int beforeHeap = 0;
  static inline int nestedFromHeap = 0;
};

bool FreeOneCached(int32_t, int32_t) {
  ++PurgeState::calls;
  if (PurgeState::cache.empty()) return false;
  PurgeState::pool->Free(PurgeState::cache.back());
  PurgeState::cache.pop_back();
  return true;
}

bool AllocatingPurge(int32_t, int32_t) {
  ++PurgeState::calls;
  // An allocation inside the purge that finds no room goes straight to the heap.
  void* p = PurgeState::pool->Allocate(2 << 20);
  PurgeState::nestedFromHeap += (p && !PurgeState::pool->Contains(p)) ? 1 : 0;
  PurgeState::pool->Free(p);
  return false;
}

void CountBeforeHeap() { ++PurgeState::beforeHeap; }

TEST(MemoryPoolTest, PurgeRetriesUntilRoomThenHeap) {
  MemoryPool pool(MemoryPool::kMinimumPoolBytes);
  PurgeState::pool = &pool;
  PurgeState::calls = 0;
  PurgeState::cache.clear();
  while (void* p = pool.Allocate(1 << 20)) {
    if (!pool.Contains(p)) {
      pool.Free(p);
      break;
    }
    PurgeState::cache.push_back(p);
  }
  ASSERT_GE(PurgeState::cache.size(), 3u);
  pool.SetPurgeCallback(FreeOneCached);
  void* again = pool.Allocate(1 << 20);
  EXPECT_TRUE(pool.Contains(again));
  EXPECT_EQ(PurgeState::calls, 1);
  pool.Free(again);
  for (void* p : PurgeState::cache) pool.Free(p);
  PurgeState::cache.clear();

  // Fill again; a purge that frees nothing ends in the heap fallback with the hook.
  std::vector<void*> held;
  for (int i = 0; i < 7; ++i) held.push_back(pool.Allocate(1 << 20));
  pool.SetPurgeCallback(AllocatingPurge);
  pool.SetBeforeHeapHook(CountBeforeHeap);
  PurgeState::calls = 0;
  PurgeState::beforeHeap = 0;
  PurgeState::nestedFromHeap = 0;
  void* heap = pool.Allocate(3 << 20);
  ASSERT_NE(heap, nullptr);
  EXPECT_FALSE(pool.Contains(heap));
  EXPECT_EQ(PurgeState::calls, 1);          // no purge from inside the purge
  EXPECT_EQ(PurgeState::nestedFromHeap, 1);
  EXPECT_EQ(PurgeState::beforeHeap, 1);     // not called for the allocation inside the purge
  EXPECT_TRUE(AllZero(heap, 3 << 20));
  pool.Free(heap);
  for (void* p : held) pool.Free(p);
  EXPECT_TRUE(pool.CheckConsistency());
}

TEST(MemoryPoolTest, HeapFreesOffKeepsHeapBlocksButPoolStillMerges) {
  MemoryPool pool(kPoolBytes);
  void* heap = pool.Allocate(2 * kPoolBytes);
  ASSERT_FALSE(pool.Contains(heap));
  void* a = pool.Allocate(100);
  pool.SetHeapFreesOff();
  pool.Free(a);
  EXPECT_EQ(pool.UsedWords(), 0);
  pool.Free(heap);  // ignored: still allocated
  std::memset(heap, 1, 16);
  pool.ResetHooks();
  pool.Free(heap);
}

TEST(MemoryPoolTest, NoPoolUsesRuntimeHeap) {
  MemoryPool pool(0);
  EXPECT_FALSE(pool.Present());
  EXPECT_EQ(pool.Size(), 0);
  void* p = pool.Allocate(40);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 40));
  int32_t largest = 1, total = 1;
  pool.GetFreeSpace(largest, total);
  EXPECT_EQ(largest, 0);
  EXPECT_EQ(total, 0);
  pool.Free(p);
}

TEST(MemoryPoolTest, HeapBackedPoolCountsBlocksAndPurges) {
  MemoryPool pool(MemoryPool::HeapBacked{}, 1 << 20);
  EXPECT_TRUE(pool.Present());
  EXPECT_EQ(pool.Size(), 1 << 20);
  int32_t largest = 0, total = 0;
  std::vector<void*> held;
  for (int i = 0; i < 3; ++i) held.push_back(pool.Allocate(300000));
  pool.GetFreeSpace(largest, total);
  EXPECT_LT(total, (1 << 20) - 900000 + 1);
  EXPECT_GE(total, 0);
  PurgeState::calls = 0;
  PurgeState::cache = held;
  PurgeState::pool = &pool;
  pool.SetPurgeCallback(FreeOneCached);
  void* more = pool.Allocate(300000);  // over the size: one purge makes room
  EXPECT_EQ(PurgeState::calls, 1);
  EXPECT_TRUE(AllZero(more, 300000));
  pool.Free(more);
  for (void* p : PurgeState::cache) pool.Free(p);
  PurgeState::cache.clear();
  pool.GetFreeSpace(largest, total);
  EXPECT_EQ(total, 1 << 20);
}

TEST(MemoryPoolTest, ReallocateCopiesAndFrees) {
  MemoryPool pool(kPoolBytes);
  auto* p = static_cast<char*>(pool.Allocate(10));
  std::memcpy(p, "abcdefghij", 10);
  auto* q = static_cast<char*>(pool.Reallocate(p, 100));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "abcdefghij", 10), 0);
  EXPECT_TRUE(AllZero(q + 16, 84));
  pool.Free(q);
  EXPECT_EQ(pool.UsedWords(), 0);
}

TEST(MemoryPoolTest, ComputePoolSizeTakesTheLeastTerm) {
  const uint64_t MB = 1 << 20;
  struct Case {
    MemoryStatus st;
    int64_t expected;
  } cases[] = {
      // total/2 + 4 MiB is the least
      {{1000 * MB, 1024 * MB, 1000 * MB, 1024 * MB}, int64_t(516 * MB)},
      // avail is the least
      {{50 * MB, 1024 * MB, 10 * MB, 1024 * MB}, int64_t(60 * MB)},
      // 2.5 x total - in use is the least (heavily used machine with a large page file)
      {{100 * MB, 1000 * MB, 900 * MB, 2200 * MB}, int64_t(300 * MB)},
      // negative terms give 0
      {{10 * MB, 100 * MB, 0, 10000 * MB}, 0},
      // 32-bit range kept
      {{64000 * MB, 64000 * MB, 0, 0}, 0x7FFF0000},
  };
  for (const auto& c : cases) EXPECT_EQ(ComputePoolSize(c.st), c.expected);
}

// The memory status text as the system gives it: values by the names that start lines, in kB.
// Any text gives sizes the pool arithmetic takes without overflow.
TEST(MemoryPoolTest, MemoryStatusComesFromTheLinesOfTheText) {
  const uint64_t kB = 1024;
  struct Case {
    const char* text;
    MemoryStatus expected;
  } cases[] = {
      {"MemTotal:       16318412 kB\nMemFree:         1000 kB\nMemAvailable:    9000000 kB\n"
       "SwapTotal:       2097148 kB\nSwapFree:        2000000 kB\n",
       {9000000 * kB, 16318412 * kB, 2000000 * kB, 2097148 * kB}},
      // A name inside another name's line is not that value.
      {"HugeMemTotal: 5 kB\nMemTotal: 7 kB\nXSwapFree: 9 kB\n", {0, 7 * kB, 0, 0}},
      {"", {}},
      {"MemTotal:", {}},
  };
  for (const auto& c : cases) {
    const MemoryStatus s = ParseMemoryStatus(c.text);
    EXPECT_EQ(s.totalPhys, c.expected.totalPhys) << c.text;
    EXPECT_EQ(s.availPhys, c.expected.availPhys) << c.text;
    EXPECT_EQ(s.totalPageFile, c.expected.totalPageFile) << c.text;
    EXPECT_EQ(s.availPageFile, c.expected.availPageFile) << c.text;
  }
  // Values past any machine's memory are kept at a bound, and the pool size stays in range.
  const MemoryStatus huge = ParseMemoryStatus(
      "MemTotal: 99999999999999999999999999 kB\nMemAvailable: 18446744073709551615 kB\n"
      "SwapTotal: 9223372036854775807 kB\nSwapFree: 9223372036854775807 kB\n");
  EXPECT_GT(huge.totalPhys, uint64_t(1) << 40);
  EXPECT_LE(huge.totalPhys, uint64_t(1) << 60);
  const int64_t size = ComputePoolSize(huge);
  EXPECT_GE(size, 0);
  EXPECT_LE(size, 0x7FFF0000);
  EXPECT_EQ(ComputePoolSize({~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)}), 0x7FFF0000);
}

TEST(MemoryPoolTest, ProgramAllocationsAreZeroFilled) {
  for (int i = 0; i < 4; ++i) {
    auto* p = new unsigned char[300];
    EXPECT_TRUE(AllZero(p, 300));
    std::memset(p, 0xFF, 300);
    delete[] p;
  }
  if (PoolPresent() && !MemoryPool::Global().IsHeapBacked()) {
    int* x = new int;
    EXPECT_TRUE(MemoryPool::Global().Contains(x));
    delete x;
  }
}

// Over-aligned blocks come from the heap beside the pool: deleting one leaves the pool's count
// as it was (it must not grow the free space reported).
TEST(MemoryPoolTest, OverAlignedBlocksLeaveThePoolCountAlone) {
  struct alignas(64) Line {
    unsigned char bytes[64];
  };
  int32_t largest = 0, before = 0, after = 0;
  GetPoolFreeSpace(largest, before);
  for (int i = 0; i < 4; ++i) {
    Line* lines = new Line[16384];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lines) % 64, 0u);
    EXPECT_TRUE(AllZero(lines, sizeof(Line) * 16384));
    delete[] lines;
  }
  GetPoolFreeSpace(largest, after);
  EXPECT_LE(after, before);
}

}  // namespace
