/*
 * Holds equal-sized records in one owned block and opens gaps in it. Splice shifts records in
 * place when the count stays the same; otherwise it fills a new block from the old one and then
 * replaces it. An array without records has a null block and a count of 0.
 */
#include "foundation/RecordArray.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
uint8_t* AllocateRecords(int64_t bytes) {
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  auto* p = static_cast<uint8_t*>(::operator new(size_t(bytes), std::nothrow));
  if (p) std::memset(p, 0, size_t(bytes));
  return p;
}
}  // namespace

TRecordArray::TRecordArray(const void* source, int32_t size, int32_t n, int32_t first, int32_t copy)
    : recordSize(size > 0 ? size : 0) {
  block = AllocateRecords(int64_t(recordSize) * std::max(n, 0));
  if (!block) return;
  count = n;
  // A block exists only when n is above 0, so the clamp range is valid; records not copied stay
  // zero.
  const int32_t c = std::clamp(copy, 0, n);
  if (source && c > 0 && first >= 0)
    std::memcpy(block, static_cast<const uint8_t*>(source) + int64_t(first) * recordSize,
                size_t(c) * size_t(recordSize));
}

TRecordArray::~TRecordArray() { ::operator delete(block); }

int32_t TRecordArray::Splice(int32_t at, int32_t gap, int32_t newCount) {
  const int64_t s = recordSize;
  if (at < 0 || gap < 0 || newCount < 0 || at > count) return 0;
  if (newCount == count) {
    // Records at .. n - gap - 1 move up by gap; the last gap records are lost.
    const int64_t moving = int64_t(count) - gap - at;
    // The ranges can overlap, hence memmove. With count 5, at 1 and gap 2, records 1 and 2 move to
    // 3 and 4, and the gap keeps its old bytes.
    if (moving > 0 && block) std::memmove(block + (at + gap) * s, block + at * s, size_t(moving * s));
    return 1;
  }
  if (newCount == 0) {
    ::operator delete(block);
    block = nullptr;
    count = 0;
    return 1;
  }
  uint8_t* fresh = AllocateRecords(int64_t(newCount) * s);
  // The old block is still untouched here, so a failed allocation loses nothing.
  if (!fresh) return 0;
  const int64_t head = std::min<int64_t>(at, newCount);
  if (block && head > 0) std::memcpy(fresh, block, size_t(head * s));
  // Growing 3 records to 5 with at 1 and gap 2 copies one head record and min(2, 2) tail records
  // to 3 and 4; the gap is zero. With newCount 4, only one tail record fits.
  const int64_t tail = std::min<int64_t>(int64_t(newCount) - gap - at, int64_t(count) - at);
  if (block && tail > 0) std::memcpy(fresh + (at + gap) * s, block + at * s, size_t(tail * s));
  ::operator delete(block);
  block = fresh;
  count = newCount;
  return 1;
}
