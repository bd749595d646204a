/*
 * Holds a run of equally sized records as raw bytes in one pool block that the object owns and
 * frees. The constructor fills it and Splice makes or closes room in it, moving bytes with memcpy
 * and memmove, so records must tolerate being relocated that way. An address taken from Block()
 * goes stale once Splice changes the count.
 */
#pragma once
// TRecordArray: a counted, pool-allocated block of fixed-size records.
#include <cstdint>
#include <cstring>

#include "foundation/MemoryPool.h"
#include "foundation/RefObject.h"

class TRecordArray : public TRefObject {
 public:
  // Allocates recordSize x count bytes and copies copyCount records of source from index first.
  TRecordArray(const void* source, uint32_t recordSize, uint32_t count, uint32_t first,
               uint32_t copyCount)
      : mRecordSize(recordSize) {
    // The product is taken in 64 bits: 65536 x 65536 gives 4294967296 and fails the limit, where
    // 32 bits would wrap to 0.
    uint64_t bytes = uint64_t(recordSize) * count;
    if (bytes != 0 && bytes <= 0x7FFFFFFF) mBlock = static_cast<uint8_t*>(PoolAlloc(size_t(bytes)));
    // A zero, oversized or failed allocation leaves a null block with count 0.
    if (!mBlock) return;
    mCount = count;
    if (source && copyCount) {
      if (copyCount > count) copyCount = count;
      std::memcpy(mBlock, static_cast<const uint8_t*>(source) + size_t(first) * recordSize,
                  size_t(copyCount) * recordSize);
    }
  }
  ~TRecordArray() override { PoolFree(mBlock); }

  TRecordArray(const TRecordArray&) = delete;
  TRecordArray& operator=(const TRecordArray&) = delete;

  // Opens a gap of `gap` records at `at`; reallocates when newCount differs. False without memory.
  bool Splice(uint32_t at, uint32_t gap, uint32_t newCount) {
    const size_t s = mRecordSize;
    if (newCount == mCount) {
      if (at < mCount && gap < mCount - at) {
        // With 10 records, at 2 and gap 3, moved is 5: records 2-6 go to 5-9 and the old 7-9 are
        // lost. The ranges can overlap, hence memmove.
        uint32_t moved = mCount - gap - at;
        std::memmove(mBlock + (size_t(at) + gap) * s, mBlock + size_t(at) * s, size_t(moved) * s);
      }
      return true;
    }
    // The new block is filled before the old one is freed, so a false return leaves the array as
    // it was.
    uint8_t* block = nullptr;
    if (newCount != 0) {
      uint64_t bytes = uint64_t(newCount) * s;
      if (bytes > 0x7FFFFFFF) return false;
      block = static_cast<uint8_t*>(PoolAlloc(size_t(bytes)));
      if (!block) return false;
      uint32_t head = at < mCount ? at : mCount;
      if (head > newCount) head = newCount;
      std::memcpy(block, mBlock, size_t(head) * s);
      if (at < mCount && uint64_t(at) + gap < newCount) {
        // Growing 5 records to 6 with at 2 and gap 1 gives tail 3 and room 3, so records 2-4 land
        // at 3-5. A smaller room cuts records off the end.
        uint32_t tail = mCount - at;
        uint32_t room = newCount - gap - at;
        if (tail > room) tail = room;
        std::memcpy(block + (size_t(at) + gap) * s, mBlock + size_t(at) * s, size_t(tail) * s);
      }
    }
    PoolFree(mBlock);
    mBlock = block;
    mCount = newCount;
    return true;
  }

  uint8_t* Block() const { return mBlock; }
  uint32_t Count() const { return mCount; }
  uint32_t RecordSize() const { return mRecordSize; }

 protected:
  uint8_t* mBlock = nullptr;
  uint32_t mCount = 0;
  uint32_t mRecordSize = 0;
};
