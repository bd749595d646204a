#include "foundation/MemoryPool.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>
#include <vector>

namespace {

using Word = MemoryPool::Word;

// The toolkit and other libraries may allocate from threads of their own; the pool is guarded
// by one recursive lock (a purge may allocate while the lock is held).
pthread_mutex_t gPoolLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

struct Locker {
  Locker() { pthread_mutex_lock(&gPoolLock); }
  ~Locker() { pthread_mutex_unlock(&gPoolLock); }
};

constexpr int64_t kProbeBytes = 409600;
constexpr int64_t kRetryShrink = 614400;
constexpr int64_t kMaxPoolBytes = 0x7FFF0000;

// Free-block link fields: word 1 next, word 2 previous.
inline Word*& Next(Word* b) { return reinterpret_cast<Word*&>(b[1]); }
inline Word*& Prev(Word* b) { return reinterpret_cast<Word*&>(b[2]); }
inline Word& Tail(Word* b, int64_t n) { return b[n - 1]; }

// Larger sizes than any machine's are kept at this bound (so that sums and multiples fit).
constexpr uint64_t kMaxStatusBytes = uint64_t(1) << 60;

// The value in kB of the line that starts with key, in bytes; 0 without such a line.
uint64_t ParseKb(std::string_view text, std::string_view key) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, key.size()) != key) continue;
    size_t p = key.size();
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    uint64_t kb = 0;
    for (; p < line.size() && line[p] >= '0' && line[p] <= '9'; ++p)
      kb = kb > kMaxStatusBytes / 1024 ? kMaxStatusBytes / 1024 : kb * 10 + uint64_t(line[p] - '0');
    return kb > kMaxStatusBytes / 1024 ? kMaxStatusBytes : kb * 1024;
  }
  return 0;
}

}  // namespace

MemoryStatus ParseMemoryStatus(std::string_view text) {
  MemoryStatus s;
  s.totalPhys = ParseKb(text, "MemTotal:");
  s.availPhys = ParseKb(text, "MemAvailable:");
  s.totalPageFile = ParseKb(text, "SwapTotal:");
  s.availPageFile = ParseKb(text, "SwapFree:");
  return s;
}

MemoryStatus ReadMemoryStatus() {
  char buf[8192];
  int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MemoryStatus();
  ssize_t got = 0;
  while (got < ssize_t(sizeof buf)) {
    ssize_t r = ::read(fd, buf + got, sizeof buf - size_t(got));
    if (r <= 0) break;
    got += r;
  }
  ::close(fd);
  return ParseMemoryStatus(std::string_view(buf, size_t(got > 0 ? got : 0)));
}

int64_t ComputePoolSize(const MemoryStatus& status) {
  MemoryStatus st = status;
  for (uint64_t* v : {&st.availPhys, &st.totalPhys, &st.availPageFile, &st.totalPageFile})
    if (*v > kMaxStatusBytes) *v = kMaxStatusBytes;
  const int64_t avail = int64_t(st.availPhys + st.availPageFile);
  const int64_t inUse = int64_t(st.totalPhys + st.totalPageFile) - avail;
  int64_t size = avail;
  const int64_t second = int64_t(st.totalPhys) * 5 / 2 - inUse;
  if (second < size) size = second;
  const int64_t third = int64_t(st.totalPhys / 2) + 4194304;
  if (third < size) size = third;
  if (size > kMaxPoolBytes) size = kMaxPoolBytes;
  if (size < 0) size = 0;
  return size;
}

MemoryPool::MemoryPool(int64_t bytes) { Build(bytes, false); }

MemoryPool::MemoryPool(Init, int64_t bytes, bool probe) { Build(bytes, probe); }

MemoryPool::MemoryPool(HeapBacked, int64_t bytes) {
  if (bytes > kMaxPoolBytes) bytes = kMaxPoolBytes;
  mHeapBacked = true;
  mSize = bytes > 0 ? bytes : 0;
  mPresent = mSize > 0;
}

MemoryPool::~MemoryPool() {
  std::free(mRegion);
  std::free(mChunkFirst);
  std::free(mTree);
}

void MemoryPool::Build(int64_t bytes, bool probe) {
  if (bytes > kMaxPoolBytes) bytes = kMaxPoolBytes;
  void* region = nullptr;
  auto take = [&](int64_t size) -> void* {
    if (size <= 0) return nullptr;
    const int64_t words = (size + 15) / 16 * 2;
    return std::malloc(size_t(words) * kWordBytes + 8 * kWordBytes + 8);
  };
  region = take(bytes);
  if (probe) {
    void* p = std::malloc(size_t(kProbeBytes));
    if (p) {
      std::free(p);
    } else if (region) {
      bytes -= kRetryShrink;
      std::free(region);
      region = take(bytes);
      p = std::malloc(size_t(kProbeBytes));
      if (p)
        std::free(p);
      else
        mStartupFailed = true;
    } else {
      mStartupFailed = true;
    }
  }
  if (region) {
    // The free-block index lives beside the region, outside the pool.
    const int64_t W = (bytes + 15) / 16 * 2;
    mChunks = size_t((W + 4) / kChunkWords + 1);
    mLeaves = 1;
    while (mLeaves < mChunks) mLeaves *= 2;
    mChunkFirst = static_cast<Word**>(std::calloc(mChunks, sizeof(Word*)));
    mTree = static_cast<int32_t*>(std::calloc(2 * mLeaves, sizeof(int32_t)));
    if (!mChunkFirst || !mTree) {
      std::free(region);
      std::free(mChunkFirst);
      std::free(mTree);
      region = nullptr;
      mChunkFirst = nullptr;
      mTree = nullptr;
    }
  }
  if (!region) {
    mBase = mEnd = nullptr;
    mSize = 0;
    mPresent = false;
    return;
  }
  mRegion = region;
  // The head sentinel starts 8 bytes past a 16-byte boundary, so every block's user area
  // (one word after its tag) is 16-byte aligned.
  uintptr_t a = reinterpret_cast<uintptr_t>(region);
  if (a % 16 != 8) a += 8;
  mBase = reinterpret_cast<Word*>(a);
  const int64_t W = (bytes + 15) / 16 * 2;
  Word* first = mBase + 4;
  mEnd = first + W;
  mBase[0] = -4;
  Next(mBase) = first;
  Prev(mBase) = nullptr;
  mBase[3] = -4;
  first[0] = W;
  Next(first) = mEnd;
  Prev(first) = mBase;
  Tail(first, W) = W;
  mEnd[0] = -4;
  Next(mEnd) = nullptr;
  Prev(mEnd) = first;
  mEnd[3] = -4;
  mSize = bytes;
  mUsedWords = 0;
  mFreeBlocks = 1;
  IndexInsert(first);
  mPresent = true;
}

MemoryPool& MemoryPool::Global() {
  alignas(MemoryPool) static unsigned char storage[sizeof(MemoryPool)];
  static std::atomic<MemoryPool*> pool{nullptr};
  MemoryPool* p = pool.load(std::memory_order_acquire);
  if (!p) {
    Locker lock;
    p = pool.load(std::memory_order_relaxed);
    if (!p) {
      int64_t size = ComputePoolSize(ReadMemoryStatus());
      if (size < kMinimumPoolBytes) size = kMinimumPoolBytes;
      // Every block comes from the run-time heap, counted against the size: the heap's own
      // bins are constant-time and hand out fresh pages already zeroed, where a carved region
      // walks its index and clears each block. Pools built by tests still run the carving.
      p = new (storage) MemoryPool(HeapBacked{}, size);
      pool.store(p, std::memory_order_release);
    }
  }
  return *p;
}

int64_t MemoryPool::RequestWords(size_t n) {
  int64_t w = int64_t((n + kWordBytes - 1) / kWordBytes) + 2;
  if (w & 1) ++w;
  return w < 4 ? 4 : w;
}

bool MemoryPool::Contains(const void* p) const {
  if (!mPresent) return false;
  auto a = reinterpret_cast<uintptr_t>(p);
  return a > reinterpret_cast<uintptr_t>(mBase) && a < reinterpret_cast<uintptr_t>(mEnd);
}

size_t MemoryPool::UserSize(const void* p) const {
  Locker lock;
  if (!Contains(p)) return 0;
  const Word* b = static_cast<const Word*>(p) - 1;
  return b[0] < 0 ? size_t(-b[0] - 2) * kWordBytes : 0;
}

// Hands out `req` words of free block b (whole when fewer than 4 words would remain).
MemoryPool::Word* MemoryPool::Take(Word* b, int64_t req, bool fromHigh, bool fill) {
  const int64_t size = b[0];
  Word* out;
  int64_t k;
  if (size < req + 4) {
    Word* next = Next(b);
    Next(Prev(b)) = next;
    Prev(next) = Prev(b);
    IndexRemove(b, next);
    --mFreeBlocks;
    out = b;
    k = size;
  } else if (!fromHigh) {
    Word* rest = b + req;
    const int64_t r = size - req;
    Word* next = Next(b);
    Word* prev = Prev(b);
    rest[0] = r;
    Next(rest) = next;
    Prev(rest) = prev;
    Tail(rest, r) = r;
    Next(prev) = rest;
    Prev(next) = rest;
    IndexRemove(b, rest);
    IndexInsert(rest);
    out = b;
    k = req;
  } else {
    const int64_t r = size - req;
    b[0] = r;
    Tail(b, r) = r;
    IndexRefresh(ChunkOf(b));
    out = b + r;
    k = req;
  }
  out[0] = -k;
  Tail(out, k) = -k;
  if (fill) std::memset(out + 1, 0, size_t(k - 2) * kWordBytes);
  mUsedWords += k;
  return out + 1;
}

bool MemoryPool::Purge(int32_t attempt, int64_t bytes) {
  if (mPurging) return false;
  mPurging = true;
  bool freed = mPurge ? mPurge(attempt, int32_t(bytes > INT32_MAX ? INT32_MAX : bytes)) : false;
  mPurging = false;
  return freed;
}

void* MemoryPool::HeapFallback(size_t n) {
  if (!mPurging && mBeforeHeap) mBeforeHeap();
  void* p = std::calloc(n ? n : 1, 1);
  if (!p && mHeapFailed) mHeapFailed();
  return p;
}

// Without the lock while the count stays under the size; over it, purges under the lock.
void* MemoryPool::HeapBackedAllocate(size_t n, bool fill) {
  if (mHeapBytes.load(std::memory_order_relaxed) + int64_t(n) > mSize) {
    Locker lock;
    int32_t attempt = 0;
    while (mHeapBytes.load(std::memory_order_relaxed) + int64_t(n) > mSize) {
      ++attempt;
      if (!Purge(attempt, int64_t(n))) {
        void* p = HeapFallback(n);
        if (p) mHeapBytes.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
        return p;
      }
    }
  }
  void* p = fill ? std::calloc(n ? n : 1, 1) : std::malloc(n ? n : 1);
  if (p) {
    mHeapBytes.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
  } else if (mHeapFailed) {
    Locker lock;
    mHeapFailed();
  }
  return p;
}

void* MemoryPool::Allocate(size_t n) { return AllocateBlock(n, true); }

void* MemoryPool::AllocateUnfilled(size_t n) { return AllocateBlock(n, false); }

void* MemoryPool::AllocateBlock(size_t n, bool fill) {
  if (mHeapBacked) return HeapBackedAllocate(n, fill);
  Locker lock;
  if (!mPresent) return HeapFallback(n);
  if (n > size_t(kMaxPoolBytes)) return HeapFallback(n);
  const int64_t req = RequestWords(n);
  const bool small = n <= kSmallLimitBytes;
  int32_t attempt = 0;
  for (;;) {
    // Small blocks: the lowest free block that fits; large ones: the highest.
    if (small) {
      const int64_t c = FindChunk(0, req);
      if (c >= 0)
        for (Word* b = mChunkFirst[c]; b != mEnd && ChunkOf(b) == size_t(c); b = Next(b))
          if (b[0] >= req) return Take(b, req, false, fill);
    } else {
      const int64_t c = FindLastChunk(req);
      if (c >= 0) {
        Word* fit = nullptr;
        for (Word* b = mChunkFirst[c]; b != mEnd && ChunkOf(b) == size_t(c); b = Next(b))
          if (b[0] >= req) fit = b;
        if (fit) return Take(fit, req, true, fill);
      }
    }
    ++attempt;
    if (!Purge(attempt, req * int64_t(kWordBytes))) return HeapFallback(n);
  }
}

// The first free block above block b (the tail sentinel when none).
MemoryPool::Word* MemoryPool::NextFreeAbove(Word* b) const {
  const size_t c = ChunkOf(b);
  for (Word* w = mChunkFirst[c]; w && w != mEnd && ChunkOf(w) == c; w = Next(w))
    if (w > b) return w;
  const int64_t k = FindChunk(c + 1, 1);
  return k < 0 ? mEnd : mChunkFirst[k];
}

// Block b, listed now, starts in its chunk.
void MemoryPool::IndexInsert(Word* b) {
  const size_t c = ChunkOf(b);
  if (!mChunkFirst[c] || b < mChunkFirst[c]) mChunkFirst[c] = b;
  IndexRefresh(c);
}

// Block b has left the free list (or moved); `after` is the listed block that followed it.
void MemoryPool::IndexRemove(Word* b, Word* after) {
  const size_t c = ChunkOf(b);
  if (mChunkFirst[c] == b) mChunkFirst[c] = after != mEnd && ChunkOf(after) == c ? after : nullptr;
  IndexRefresh(c);
}

// The chunk's largest free block, then the tree above it.
void MemoryPool::IndexRefresh(size_t c) {
  int64_t largest = 0;
  for (Word* w = mChunkFirst[c]; w && w != mEnd && ChunkOf(w) == c; w = Next(w))
    if (w[0] > largest) largest = w[0];
  size_t i = mLeaves + c;
  mTree[i] = int32_t(largest);
  for (i /= 2; i >= 1; i /= 2) {
    const int32_t m = mTree[2 * i] > mTree[2 * i + 1] ? mTree[2 * i] : mTree[2 * i + 1];
    if (mTree[i] == m) break;
    mTree[i] = m;
  }
}

int64_t MemoryPool::FindChunk(size_t from, int64_t words) const {
  if (from >= mChunks) return -1;
  size_t i = mLeaves + from;
  if (mTree[i] >= words) return int64_t(from);
  // Up to the first subtree to the right that holds a fit, then down its left side.
  for (;;) {
    if (i == 1) return -1;
    if (!(i & 1) && mTree[i + 1] >= words) {
      ++i;
      break;
    }
    i /= 2;
  }
  while (i < mLeaves) i = mTree[2 * i] >= words ? 2 * i : 2 * i + 1;
  return int64_t(i - mLeaves);
}

int64_t MemoryPool::FindLastChunk(int64_t words) const {
  if (mTree[1] < words) return -1;
  size_t i = 1;
  while (i < mLeaves) i = mTree[2 * i + 1] >= words ? 2 * i + 1 : 2 * i;
  return int64_t(i - mLeaves);
}

void MemoryPool::ReleaseBlock(Word* b) {
  const int64_t s = -b[0];
  // Only the start of an allocated block is released: a tag that is not negative, or whose
  // tail does not match, is a block freed twice or no block at all.
  if (s < 4 || (s & 1) || b + s > mEnd || Tail(b, s) != b[0]) return;
  const Word L = b[-1];
  Word* upper = b + s;
  const Word R = upper[0];
  Word* merged;
  if (L > 0 && R > 0) {
    Word* lower = b - L;
    Word* after = Next(upper);
    Next(Prev(upper)) = after;
    Prev(after) = Prev(upper);
    lower[0] = L + s + R;
    merged = lower;
    upper[0] = 0;
    b[0] = 0;
    Tail(merged, merged[0]) = merged[0];
    IndexRemove(upper, after);
    IndexRefresh(ChunkOf(lower));
    --mFreeBlocks;
  } else if (L > 0) {
    Word* lower = b - L;
    lower[0] = L + s;
    merged = lower;
    b[0] = 0;
    Tail(merged, merged[0]) = merged[0];
    IndexRefresh(ChunkOf(lower));
  } else if (R > 0) {
    Word* next = Next(upper);
    Word* prev = Prev(upper);
    b[0] = s + R;
    Next(b) = next;
    Prev(b) = prev;
    Next(prev) = b;
    Prev(next) = b;
    upper[0] = 0;
    merged = b;
    Tail(merged, merged[0]) = merged[0];
    IndexRemove(upper, next);
    IndexInsert(b);
  } else {
    b[0] = s;
    Word* at = NextFreeAbove(b);
    Word* prev = Prev(at);
    Next(b) = at;
    Prev(b) = prev;
    Next(prev) = b;
    Prev(at) = b;
    merged = b;
    Tail(merged, merged[0]) = merged[0];
    IndexInsert(b);
    ++mFreeBlocks;
  }
  mUsedWords -= s;
}

void MemoryPool::Free(void* p) {
  if (mHeapBacked) {
    // Every block of a heap-backed pool is a pool block: always returned.
    if (p) {
      mHeapBytes.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
      std::free(p);
    }
    return;
  }
  Locker lock;
  if (Contains(p)) {
    if (reinterpret_cast<uintptr_t>(p) % 16 != 0) return;
    ReleaseBlock(static_cast<Word*>(p) - 1);
  } else if (p && !mHeapFreesOff) {
    std::free(p);
  }
}

void* MemoryPool::Reallocate(void* old, size_t n) {
  if (mHeapBacked) {
    void* fresh = Allocate(n);
    if (fresh && old) {
      const size_t oldSize = malloc_usable_size(old);
      std::memcpy(fresh, old, oldSize < n ? oldSize : n);
      Free(old);
    }
    return fresh;
  }
  Locker lock;
  void* fresh = Allocate(n);
  if (!fresh) return nullptr;
  if (old) {
    const size_t oldSize = Contains(old) ? UserSize(old) : malloc_usable_size(old);
    std::memcpy(fresh, old, oldSize < n ? oldSize : n);
    Free(old);
  }
  return fresh;
}

void MemoryPool::GetFreeSpace(int32_t& largest, int32_t& total) const {
  Locker lock;
  largest = total = 0;
  if (!mPresent) return;
  if (mHeapBacked) {
    const int64_t held = std::max<int64_t>(mHeapBytes.load(std::memory_order_relaxed), 0);
    const int64_t left = mSize > held ? mSize - held : 0;
    largest = total = int32_t(left);
    return;
  }
  // Over the listed blocks and the tail sentinel (tag -4), each counted without 4 words.
  const int64_t freeWords = (mEnd - (mBase + 4)) - mUsedWords;
  const int64_t big = mFreeBlocks > 0 ? int64_t(mTree[1]) - 4 : -8;
  const int64_t sum = freeWords - 4 * mFreeBlocks - 8;
  auto clamp = [](int64_t v) { return int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
  largest = clamp(big * int64_t(kWordBytes));
  total = clamp(sum * int64_t(kWordBytes));
}

bool MemoryPool::HasFreeBlock(int64_t bytes) const {
  Locker lock;
  if (bytes > INT32_MAX) return false;  // more than GetFreeSpace can report
  if (!mPresent) return bytes <= 0;
  if (mHeapBacked) {
    const int64_t held = std::max<int64_t>(mHeapBytes.load(std::memory_order_relaxed), 0);
    return (mSize > held ? mSize - held : 0) >= bytes;
  }
  if (bytes <= 0) return true;
  const int64_t words = (bytes + int64_t(kWordBytes) - 1) / int64_t(kWordBytes) + 4;
  return mTree[1] >= words;
}

void MemoryPool::ResetHooks() {
  Locker lock;
  mBeforeHeap = mHeapFailed = nullptr;
  mPurge = nullptr;
  mHeapFreesOff = false;
}

bool MemoryPool::CheckConsistency() const {
  Locker lock;
  if (!mPresent || mHeapBacked) return true;
  // Block chain: tags match tails, no two free neighbours, used words add up.
  int64_t used = 0, freeBlocks = 0;
  bool prevFree = false;
  for (Word* b = mBase + 4; b < mEnd;) {
    const int64_t t = b[0];
    const int64_t n = t < 0 ? -t : t;
    if (n < 4 || (n & 1) || b + n > mEnd || Tail(b, n) != t) return false;
    if (t > 0) {
      if (prevFree) return false;
      ++freeBlocks;
    } else {
      used += n;
    }
    prevFree = t > 0;
    b += n;
  }
  if (used != mUsedWords) return false;
  // Free list: address order, back links, every free block once; the index: each chunk's
  // lowest and largest free block, the tree's maxima.
  int64_t listed = 0;
  Word* prev = mBase;
  std::vector<Word*> first(mChunks, nullptr);
  std::vector<int64_t> largest(mChunks, 0);
  for (Word* b = Next(mBase); b != mEnd; b = Next(b)) {
    if (!b || b <= prev || b >= mEnd || Prev(b) != prev || b[0] <= 0) return false;
    prev = b;
    ++listed;
    const size_t c = ChunkOf(b);
    if (!first[c]) first[c] = b;
    if (b[0] > largest[c]) largest[c] = b[0];
  }
  if (Prev(mEnd) != prev || listed != freeBlocks || listed != mFreeBlocks) return false;
  for (size_t c = 0; c < mChunks; ++c)
    if (mChunkFirst[c] != first[c] || mTree[mLeaves + c] != largest[c]) return false;
  for (size_t i = mLeaves + mChunks; i < 2 * mLeaves; ++i)
    if (mTree[i] != 0) return false;
  for (size_t i = 1; i < mLeaves; ++i)
    if (mTree[i] != std::max(mTree[2 * i], mTree[2 * i + 1])) return false;
  return true;
}

void* PoolAllocate(size_t n) { return MemoryPool::Global().Allocate(n); }
void* PoolAllocateUnfilled(size_t n) { return MemoryPool::Global().AllocateUnfilled(n); }
void* PoolAlloc(size_t n) { return PoolAllocate(n); }
void PoolFree(void* p) {
  if (p) MemoryPool::Global().Free(p);
}
void* PoolReallocate(void* old, size_t n) { return MemoryPool::Global().Reallocate(old, n); }
void GetPoolFreeSpace(int32_t& largest, int32_t& total) {
  MemoryPool::Global().GetFreeSpace(largest, total);
}
bool PoolHasFreeBlock(int64_t bytes) { return MemoryPool::Global().HasFreeBlock(bytes); }
int32_t GetPoolSize() { return MemoryPool::Global().Size(); }
bool PoolPresent() { return MemoryPool::Global().Present(); }
bool PoolStartupFailed() { return MemoryPool::Global().StartupFailed(); }
void PoolSetHeapFreesOff() { MemoryPool::Global().SetHeapFreesOff(); }
void PoolSetBeforeHeapHook(PoolHook hook) { MemoryPool::Global().SetBeforeHeapHook(hook); }

short& DialogFreeFlag() {
  static short flag = 1;
  return flag;
}
void PoolSetHeapFailedHook(PoolHook hook) { MemoryPool::Global().SetHeapFailedHook(hook); }
void PoolSetPurgeCallback(PoolPurgeCallback callback) {
  MemoryPool::Global().SetPurgeCallback(callback);
}
const PoolAllocators& GetPoolAllocators() {
  static const PoolAllocators entries{PoolAlloc, PoolFree, PoolReallocate, PoolAllocate};
  return entries;
}
