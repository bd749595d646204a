#include "foundation/MemoryPool.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TESSALY_POOL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSALY_POOL_SANITIZED 1
#endif
#endif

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

MemoryPool::~MemoryPool() { std::free(mRegion); }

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
  mBigFree = 0;
  CountFree(W, 1);
  mPresent = true;
}

MemoryPool& MemoryPool::Global() {
  alignas(MemoryPool) static unsigned char storage[sizeof(MemoryPool)];
  static MemoryPool* pool = nullptr;
  if (!pool) {
    Locker lock;
    if (!pool) {
      int64_t size = ComputePoolSize(ReadMemoryStatus());
      if (size < kMinimumPoolBytes) size = kMinimumPoolBytes;
#ifdef TESSALY_POOL_SANITIZED
      // Under the address sanitizer every block comes from the run-time heap, so that the
      // sanitizer sees each one; pools built by tests still run the pool's own algorithm.
      pool = new (storage) MemoryPool(HeapBacked{}, size);
#else
      pool = new (storage) MemoryPool(Init{}, size, true);
#endif
    }
  }
  return *pool;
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
MemoryPool::Word* MemoryPool::Take(Word* b, int64_t req, bool fromHigh) {
  const int64_t size = b[0];
  Word* out;
  int64_t k;
  CountFree(size, -1);
  if (size < req + 4) {
    Next(Prev(b)) = Next(b);
    Prev(Next(b)) = Prev(b);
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
    CountFree(r, 1);
    Next(prev) = rest;
    Prev(next) = rest;
    out = b;
    k = req;
  } else {
    const int64_t r = size - req;
    b[0] = r;
    Tail(b, r) = r;
    CountFree(r, 1);
    out = b + r;
    k = req;
  }
  out[0] = -k;
  Tail(out, k) = -k;
  std::memset(out + 1, 0, size_t(k - 2) * kWordBytes);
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

void* MemoryPool::HeapBackedAllocate(size_t n) {
  int32_t attempt = 0;
  while (mHeapBytes + int64_t(n) > mSize) {
    ++attempt;
    if (!Purge(attempt, int64_t(n))) {
      void* p = HeapFallback(n);
      if (p) mHeapBytes += int64_t(malloc_usable_size(p));
      return p;
    }
  }
  void* p = std::calloc(n ? n : 1, 1);
  if (p) {
    mHeapBytes += int64_t(malloc_usable_size(p));
  } else if (mHeapFailed) {
    mHeapFailed();
  }
  return p;
}

void* MemoryPool::Allocate(size_t n) {
  Locker lock;
  if (mHeapBacked) return HeapBackedAllocate(n);
  if (!mPresent) return HeapFallback(n);
  if (n > size_t(kMaxPoolBytes)) return HeapFallback(n);
  const int64_t req = RequestWords(n);
  const bool small = n <= kSmallLimitBytes;
  int32_t attempt = 0;
  for (;;) {
    if (small) {
      for (Word* b = Next(mBase); b != mEnd; b = Next(b))
        if (b[0] >= req) return Take(b, req, false);
    } else {
      for (Word* b = Prev(mEnd); b != mBase; b = Prev(b))
        if (b[0] >= req) return Take(b, req, true);
    }
    ++attempt;
    if (!Purge(attempt, req * int64_t(kWordBytes))) return HeapFallback(n);
  }
}

// The first free block above block b (the tail sentinel when none), for a b whose neighbours
// are both in use. Four walks go one step at a time, and the first to end gives the answer:
// the free list from its head and from its tail, and the block chain up and down from b.
MemoryPool::Word* MemoryPool::NextFreeAbove(Word* b, int64_t s) const {
  Word* head = Next(mBase);  // listed blocks in rising order
  Word* tail = Prev(mEnd);   // listed blocks in falling order
  Word* up = b + s;          // blocks above b
  Word* down = b;            // start of the lowest block seen below b
  for (;;) {
    if (head > b) return head;
    if (tail < b) return Next(tail);
    if (up == mEnd || up[0] > 0) return up;
    Word* lower = down - (down[-1] < 0 ? -down[-1] : down[-1]);
    if (lower == mBase || lower[0] > 0) return Next(lower);
    head = Next(head);
    tail = Prev(tail);
    up += -up[0];
    down = lower;
  }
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
    CountFree(L, -1);
    CountFree(R, -1);
    Word* lower = b - L;
    Next(Prev(upper)) = Next(upper);
    Prev(Next(upper)) = Prev(upper);
    lower[0] = L + s + R;
    merged = lower;
    upper[0] = 0;
    b[0] = 0;
  } else if (L > 0) {
    CountFree(L, -1);
    Word* lower = b - L;
    lower[0] = L + s;
    merged = lower;
    b[0] = 0;
  } else if (R > 0) {
    CountFree(R, -1);
    Word* next = Next(upper);
    Word* prev = Prev(upper);
    b[0] = s + R;
    Next(b) = next;
    Prev(b) = prev;
    Next(prev) = b;
    Prev(next) = b;
    upper[0] = 0;
    merged = b;
  } else {
    b[0] = s;
    Word* at = NextFreeAbove(b, s);
    Word* prev = Prev(at);
    Next(b) = at;
    Prev(b) = prev;
    Next(prev) = b;
    Prev(at) = b;
    merged = b;
  }
  Tail(merged, merged[0]) = merged[0];
  CountFree(merged[0], 1);
  mUsedWords -= s;
}

void MemoryPool::Free(void* p) {
  Locker lock;
  if (Contains(p)) {
    if (reinterpret_cast<uintptr_t>(p) % 16 != 0) return;
    ReleaseBlock(static_cast<Word*>(p) - 1);
  } else if (p && mHeapBacked) {
    // Every block of a heap-backed pool is a pool block: always returned.
    mHeapBytes -= int64_t(malloc_usable_size(p));
    if (mHeapBytes < 0) mHeapBytes = 0;
    std::free(p);
  } else if (p && !mHeapFreesOff) {
    std::free(p);
  }
}

void* MemoryPool::Reallocate(void* old, size_t n) {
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
    const int64_t left = mSize > mHeapBytes ? mSize - mHeapBytes : 0;
    largest = total = int32_t(left);
    return;
  }
  int64_t big = INT64_MIN, sum = 0;
  for (Word* b = Next(mBase); b; b = Next(b)) {
    const int64_t c = b[0] - 4;
    if (c > big) big = c;
    sum += c;
  }
  auto clamp = [](int64_t v) { return int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
  largest = clamp(big * int64_t(kWordBytes));
  total = clamp(sum * int64_t(kWordBytes));
}

bool MemoryPool::HasFreeBlock(int64_t bytes) const {
  Locker lock;
  if (bytes > INT32_MAX) return false;  // more than GetFreeSpace can report
  if (!mPresent) return bytes <= 0;
  if (mHeapBacked) return (mSize > mHeapBytes ? mSize - mHeapBytes : 0) >= bytes;
  if (bytes <= 0) return true;
  // From the high end, where the large blocks are freed.
  const int64_t words = (bytes + int64_t(kWordBytes) - 1) / int64_t(kWordBytes) + 4;
  if (words <= kBigWords && mBigFree > 0) return true;
  for (Word* b = Prev(mEnd); b != mBase; b = Prev(b))
    if (b[0] >= words) return true;
  return false;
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
  // Free list: address order, back links, every free block once; the count of big ones.
  int64_t listed = 0, big = 0;
  Word* prev = mBase;
  for (Word* b = Next(mBase); b != mEnd; b = Next(b)) {
    if (!b || b <= prev || Prev(b) != prev || b[0] <= 0) return false;
    prev = b;
    ++listed;
    if (b[0] >= kBigWords) ++big;
  }
  return Prev(mEnd) == prev && listed == freeBlocks && big == mBigFree;
}

void* PoolAllocate(size_t n) { return MemoryPool::Global().Allocate(n); }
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
void PoolSetHeapFailedHook(PoolHook hook) { MemoryPool::Global().SetHeapFailedHook(hook); }
void PoolSetPurgeCallback(PoolPurgeCallback callback) {
  MemoryPool::Global().SetPurgeCallback(callback);
}
const PoolAllocators& GetPoolAllocators() {
  static const PoolAllocators entries{PoolAlloc, PoolFree, PoolReallocate, PoolAllocate};
  return entries;
}
