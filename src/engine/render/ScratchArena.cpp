/*
 * Hands out memory by moving a pointer through large zeroed blocks and gives it back in one go.
 * Block addresses are recorded in index pages, so Reset can walk the slots, release the blocks and
 * follow the link to the next page. One shared instance serves the free functions at the end.
 */
#include "engine/render/ScratchArena.h"

#include <cstring>
#include <new>

namespace {

constexpr uintptr_t kEnd = ~uintptr_t(0);

void* DefaultAllocate(size_t n) { return ::operator new(n, std::nothrow); }
void DefaultRelease(void* p) { ::operator delete(p); }

ScratchArena::Allocator gAllocate = DefaultAllocate;
ScratchArena::Releaser gRelease = DefaultRelease;

}  // namespace

// Null restores the default. Swap the pair while the arena is empty, since Reset hands existing
// blocks to whichever releaser is set at that time.
void ScratchArena::SetAllocator(Allocator allocate, Releaser release) {
  gAllocate = allocate ? allocate : DefaultAllocate;
  gRelease = release ? release : DefaultRelease;
}

uintptr_t* ScratchArena::NewPage() {
  auto* page = static_cast<uintptr_t*>(gAllocate(kPageSlots * sizeof(uintptr_t)));
  if (!page) {
    mFailed = true;
    return nullptr;
  }
  std::memset(page, 0, kPageSlots * sizeof(uintptr_t));
  ++mPages;
  return page;
}

bool ScratchArena::NewBlock() {
  auto* block = static_cast<uint8_t*>(gAllocate(kBlockBytes));
  if (!block) {
    mFailed = true;
    return false;
  }
  std::memset(block, 0, kBlockBytes);
  ++mBlocks;
  *mCurrentSlot = reinterpret_cast<uintptr_t>(block);
  // The end mark moves along behind the newest block; after slot 126 it lands in the link slot,
  // where Alloc later overwrites it with the next page.
  mCurrentSlot[1] = kEnd;
  mBlockStart = block;
  mNextFree = block;
  return true;
}

bool ScratchArena::Init() {
  if (!mFirstPage) {
    mFirstPage = NewPage();
    if (!mFirstPage) return false;
    mCurrentSlot = mFirstPage;
    mCurrentPage = mFirstPage;
  }
  if (!mNextFree) return NewBlock();
  return true;
}

void* ScratchArena::Alloc(size_t n) {
  // Checked before the rounding so that n + 3 cannot wrap; 16367, the largest n accepted, takes
  // 16376 bytes.
  if (n > kMaxRequest - 8) return nullptr;
  if (!mNextFree && !Init()) return nullptr;
  // 32 bytes take 40, so a block serves 409 such requests; one that would fill the block exactly
  // goes to a new one.
  const size_t size = ((n + 3) & ~size_t(3)) + 8;
  if (size_t(mNextFree + size - mBlockStart) < kBlockBytes) {
    void* p = mNextFree;
    mNextFree += size;
    return p;
  }
  // The next slot; the last slot of a page links to a new page.
  uintptr_t* slot = mCurrentSlot + 1;
  uintptr_t* link = mCurrentPage + (kPageSlots - 1);
  if (slot == link) {
    uintptr_t* next = NewPage();
    if (!next) return nullptr;
    *link = reinterpret_cast<uintptr_t>(next);
    mCurrentPage = next;
    slot = next;
  }
  mCurrentSlot = slot;
  if (!NewBlock()) {
    // Sends the next Alloc through Init, which tries the same slot again; mFailed stays set until
    // Reset.
    mNextFree = nullptr;
    return nullptr;
  }
  void* p = mNextFree;
  mNextFree += size;
  return p;
}

void ScratchArena::Reset() {
  // A first page that could not be had leaves nothing to free, but the failure ends here too.
  mFailed = false;
  if (!mFirstPage) return;
  uintptr_t* page = mFirstPage;
  uintptr_t* slot = page;
  while (true) {
    uintptr_t* link = page + (kPageSlots - 1);
    if (slot == link) {
      if (*link == 0 || *link == kEnd) break;
      uintptr_t* next = reinterpret_cast<uintptr_t*>(*link);
      // The link has to be read before its page is released.
      gRelease(page);
      page = next;
      slot = page;
      continue;
    }
    if (*slot == kEnd || *slot == 0) break;
    gRelease(reinterpret_cast<void*>(*slot));
    ++slot;
  }
  gRelease(page);
  mFirstPage = nullptr;
  mCurrentSlot = nullptr;
  mCurrentPage = nullptr;
  mNextFree = nullptr;
  mBlockStart = nullptr;
  mBlocks = 0;
  mPages = 0;
  mFailed = false;
}

ScratchArena& RenderScratchArena() {
  static ScratchArena arena;
  return arena;
}

bool ScratchArenaInit() { return RenderScratchArena().Init(); }
void* ScratchArenaAlloc(size_t n) { return RenderScratchArena().Alloc(n); }
void ScratchArenaReset() { RenderScratchArena().Reset(); }
