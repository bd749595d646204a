#pragma once
// Scratch memory of a render pass: 16384-byte blocks listed in 512-byte index pages of 127 block
// slots and a link; requests are rounded up to a multiple of 4 plus 8 bytes; nothing is freed
// before the whole arena is reset.
#include <cstddef>
#include <cstdint>

class ScratchArena {
 public:
  static constexpr size_t kBlockBytes = 16384;
  static constexpr size_t kPageSlots = 128;
  // Largest request that fits a fresh block.
  static constexpr size_t kMaxRequest = kBlockBytes - 9;

  ScratchArena() = default;
  ~ScratchArena() { Reset(); }
  ScratchArena(const ScratchArena&) = delete;
  ScratchArena& operator=(const ScratchArena&) = delete;

  // False when the first page or block could not be had.
  bool Init();
  // Zero-filled memory, or null when the request is too large or a block could not be had
  // (the failure is remembered until the reset).
  void* Alloc(size_t n);
  void Reset();

  bool Failed() const { return mFailed; }
  size_t BlockCount() const { return mBlocks; }
  size_t PageCount() const { return mPages; }

  // Block and page source; tests install one that fails after a number of calls.
  using Allocator = void* (*)(size_t);
  using Releaser = void (*)(void*);
  static void SetAllocator(Allocator allocate, Releaser release);

 private:
  uintptr_t* NewPage();
  bool NewBlock();

  uintptr_t* mFirstPage = nullptr;
  uintptr_t* mCurrentSlot = nullptr;
  uintptr_t* mCurrentPage = nullptr;
  uint8_t* mNextFree = nullptr;
  uint8_t* mBlockStart = nullptr;
  size_t mBlocks = 0;
  size_t mPages = 0;
  bool mFailed = false;
};

// The render grid's arena (one for the program).
ScratchArena& RenderScratchArena();
bool ScratchArenaInit();
void* ScratchArenaAlloc(size_t n);
inline void ScratchArenaFree(void*) {}
void ScratchArenaReset();
