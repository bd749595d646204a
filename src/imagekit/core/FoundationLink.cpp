/*
 * Forwards the toolkit's memory and file name requests to the foundation pool and FicNom, so that
 * callers need just the forward declarations in the header.
 */
#include "imagekit/core/FoundationLink.h"

#include <new>

#include "foundation/FicNom.h"
#include "foundation/MemoryPool.h"
#include "imagekit/core/TarnFileName.h"

int64_t ToolkitPoolLargestFree() {
  int32_t largest = 0, total = 0;
  GetPoolFreeSpace(largest, total);
  return largest;
}

void* ToolkitPoolBlock(size_t bytes) { return PoolAllocate(bytes); }
void* ToolkitPoolBlockUnfilled(size_t bytes) { return PoolAllocateUnfilled(bytes); }

void ToolkitPoolRelease(void* block) { PoolFree(block); }

bool ToolkitPoolHasFreeBlock(int64_t bytes) { return PoolHasFreeBlock(bytes); }

int64_t ToolkitPoolSize() { return GetPoolSize(); }

int64_t ToolkitPoolFreeBytes() {
  int32_t largest = 0, total = 0;
  GetPoolFreeSpace(largest, total);
  return total;
}

TarnFileName* ToolkitCopyFileName(const FicNom& name) { return new (std::nothrow) TarnFileName(name); }

void ToolkitDeleteFileName(FicNom* name) { delete name; }

void ToolkitAssignFileName(FicNom& dst, const FicNom* src) { dst = src ? *src : FicNom(); }

bool ToolkitHasFreeSpace(const FicNom* name, int64_t kilobytes) {
  if (!name || name->IsNull()) return true;
  // A negative request counts as 0. Converted directly to unsigned, -1 would become a huge number
  // that no volume could satisfy.
  return (*name)->FreeSpaceKB() >= uint64_t(kilobytes < 0 ? 0 : kilobytes);
}
