#pragma once
// The process-wide memory pool behind operator new: zero-filled blocks counted against the
// pool's size, purge-and-retry, then the run-time heap. A pool may also be one large region
// carved into blocks with boundary tags.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Memory status in bytes (available and total physical memory and page file).
struct MemoryStatus {
  uint64_t availPhys = 0;
  uint64_t totalPhys = 0;
  uint64_t availPageFile = 0;
  uint64_t totalPageFile = 0;
};

// The machine's memory status (/proc/meminfo; 64-bit arithmetic).
MemoryStatus ReadMemoryStatus();
// The memory status of the text of /proc/meminfo; each value at most 2^60 bytes.
MemoryStatus ParseMemoryStatus(std::string_view text);

// Pool size in bytes for a memory status: the least of avail, 2.5 x total physical - in use and
// total physical / 2 + 4 MiB; kept within the signed 32-bit range of the pool size.
int64_t ComputePoolSize(const MemoryStatus& status);

using PoolHook = void (*)();
using PoolPurgeCallback = bool (*)(int32_t attempt, int32_t bytes);

// The pool's allocator entries as handed to the toolkit (attribute 707) and the JPEG codec.
struct PoolAllocators {
  void* (*allocate)(size_t);
  void (*free)(void*);
  void* (*reallocate)(void*, size_t);
  void* (*allocateZeroed)(size_t);
};

// One pool. The process-wide pool is MemoryPool::Global(); tests build pools of their own.
class MemoryPool {
 public:
  // A word holds a tag or an address; blocks are an even number of words so that every user
  // area is 16-byte aligned.
  using Word = intptr_t;
  static constexpr size_t kWordBytes = sizeof(Word);
  static constexpr size_t kSmallLimitBytes = 4088;  // larger requests come from the high end
  static constexpr int64_t kMinimumPoolBytes = 8388608;

  // Builds a pool of `bytes` (0: no pool, every block comes from the run-time heap).
  explicit MemoryPool(int64_t bytes);
  // A pool of `bytes` whose blocks each come zero-filled from the run-time heap, counted against
  // the size (purge and fallback as usual). Taking and returning a block is the heap's own cost
  // (no lock while the count stays under the size), and memory checkers see every block.
  struct HeapBacked {};
  MemoryPool(HeapBacked, int64_t bytes);
  ~MemoryPool();
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  // The program's pool, built at the first allocation from the memory status; heap-backed.
  static MemoryPool& Global();

  void* Allocate(size_t n);            // zero-filled block or null
  void* AllocateUnfilled(size_t n);    // block of undefined content (for buffers written whole at once)
  void Free(void* p);                  // pool block, heap block or null
  void* Reallocate(void* old, size_t n);
  bool Contains(const void* p) const;  // strictly inside the pool region
  size_t UserSize(const void* p) const;  // bytes usable in a pool block (0 for others)

  void GetFreeSpace(int32_t& largest, int32_t& total) const;
  // True when GetFreeSpace's largest would be at least `bytes`.
  bool HasFreeBlock(int64_t bytes) const;
  int32_t Size() const { return mPresent ? int32_t(mSize) : 0; }
  bool Present() const { return mPresent; }
  bool IsHeapBacked() const { return mHeapBacked; }
  bool StartupFailed() const { return mStartupFailed; }
  int64_t UsedWords() const { return mUsedWords; }

  // Number of words a request of n bytes takes (tags included).
  static int64_t RequestWords(size_t n);

  void SetBeforeHeapHook(PoolHook h) { mBeforeHeap = h; }
  void SetHeapFailedHook(PoolHook h) { mHeapFailed = h; }
  void SetPurgeCallback(PoolPurgeCallback cb) { mPurge = cb; }
  void SetHeapFreesOff() { mHeapFreesOff = true; }
  bool HeapFreesOff() const { return mHeapFreesOff; }
  void SetStartupFailed(bool f) { mStartupFailed = f; }

  // Clears the hooks and the heap-frees-off flag (tests).
  void ResetHooks();

  // Walks the free list and the block chain; true when every tag, link and order is sound.
  bool CheckConsistency() const;

 private:
  struct Init {};
  MemoryPool(Init, int64_t bytes, bool probe);
  void Build(int64_t bytes, bool probe);
  bool Purge(int32_t attempt, int64_t bytes);
  void* HeapFallback(size_t n);
  void* HeapBackedAllocate(size_t n, bool fill);
  void ReleaseBlock(Word* block);
  Word* NextFreeAbove(Word* block) const;
  Word* Take(Word* block, int64_t req, bool fromHigh, bool fill = true);
  void* AllocateBlock(size_t n, bool fill);

  // Index of the free blocks: the region is cut into chunks of kChunkWords; for each chunk the
  // lowest free block starting in it and the largest free block starting in it, and a max tree
  // over the chunks, so that the lowest (or highest) free block of at least n words is found
  // without walking the free list. At most kChunkWords / 8 free blocks start in one chunk (free
  // blocks never touch), so refreshing a chunk is bounded.
  static constexpr int64_t kChunkWords = 512;
  size_t ChunkOf(const Word* b) const { return size_t((b - mBase) / kChunkWords); }
  void IndexInsert(Word* b);
  void IndexRemove(Word* b, Word* after);
  void IndexRefresh(size_t chunk);
  int64_t FindChunk(size_t from, int64_t words) const;  // lowest chunk >= from; -1 when none
  int64_t FindLastChunk(int64_t words) const;           // highest chunk; -1 when none
  Word** mChunkFirst = nullptr;
  int32_t* mTree = nullptr;  // mLeaves leaves from index mLeaves; node i covers 2i and 2i+1
  size_t mLeaves = 0;
  size_t mChunks = 0;
  int64_t mFreeWords = 0;   // words of the free blocks
  int64_t mFreeBlocks = 0;

  Word* mBase = nullptr;  // head sentinel
  Word* mEnd = nullptr;   // tail sentinel
  void* mRegion = nullptr;
  int64_t mSize = 0;
  int64_t mUsedWords = 0;
  bool mPurging = false;
  bool mPresent = false;
  bool mStartupFailed = false;
  bool mHeapFreesOff = false;
  bool mHeapBacked = false;
  std::atomic<int64_t> mHeapBytes{0};  // heap-backed: bytes of the blocks handed out
  PoolHook mBeforeHeap = nullptr;
  PoolHook mHeapFailed = nullptr;
  PoolPurgeCallback mPurge = nullptr;
};

// The process-wide entries (they build the global pool on first use).
void* PoolAlloc(size_t n);
void* PoolAllocate(size_t n);
void* PoolAllocateUnfilled(size_t n);
void PoolFree(void* p);
void* PoolReallocate(void* old, size_t n);
void GetPoolFreeSpace(int32_t& largest, int32_t& total);
bool PoolHasFreeBlock(int64_t bytes);
int32_t GetPoolSize();
bool PoolPresent();
bool PoolStartupFailed();
void PoolSetHeapFreesOff();
void PoolSetBeforeHeapHook(PoolHook hook);   // the shell's low-memory watch
void PoolSetHeapFailedHook(PoolHook hook);   // the shell's out-of-memory handler
void PoolSetPurgeCallback(PoolPurgeCallback callback);  // the shell's memory-purge callback
const PoolAllocators& GetPoolAllocators();

// The application's low-memory-warning flag: 1 except while a native modal dialog (a file dialog,
// a scanner's window) is up; the memory warnings wait for it.
short& DialogFreeFlag();
