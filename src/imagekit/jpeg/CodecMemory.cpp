/*
 * Routes the codec's heap requests through a process-wide pair of hooks, or through malloc and
 * free when none are set. Both hooks change together, and a block must be freed under the pair it
 * was allocated with, so the pair should not change while blocks are live.
 */
#include "imagekit/jpeg/CodecMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
CodecAllocHook gAlloc = nullptr;
CodecReleaseHook gRelease = nullptr;
}  // namespace

void* CodecAlloc(std::size_t size) {
  if (gAlloc) return gAlloc(size);
  // A zero size becomes one byte, so a null result means failure alone.
  return std::malloc(size ? size : 1);
}

void* CodecCalloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  std::size_t total = count * size;
  void* p = CodecAlloc(total);
  if (p) std::memset(p, 0, total);
  return p;
}

int CodecFree(void* block) {
  if (!block) return 0;
  if (gRelease) return gRelease(block);
  std::free(block);
  return 0;
}

CodecAllocHook SetCodecAllocator(CodecAllocHook alloc, CodecReleaseHook release) {
  if (alloc && release) {
    gAlloc = alloc;
    gRelease = release;
    return alloc;
  }
  gAlloc = nullptr;
  gRelease = nullptr;
  return nullptr;
}

CodecAllocHook JpegCodecSetAllocator(CodecAllocHook alloc, CodecReleaseHook release) {
  return SetCodecAllocator(alloc, release);
}
