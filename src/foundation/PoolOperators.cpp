// The program's operator new and operator delete: every block comes zero-filled from the memory
// pool. This unit is part of every program that links the foundation, tests included: their own
// objects go through the pool as well. The process-wide pool is heap-backed (each block a
// zero-filled run-time heap block, counted against the pool's size), so the sanitizers see every
// block; the tests exercise the boundary-tag pool on pools they build. Blocks aligned beyond 16
// bytes come from the heap directly and go back to it.
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/MemoryPool.h"

namespace {

void* AllocateOrThrow(std::size_t n) {
  void* p = PoolAlloc(n);
  if (!p) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(std::size_t n, std::align_val_t al) {
  const std::size_t a = static_cast<std::size_t>(al);
  if (a <= 16) return PoolAlloc(n);
  const std::size_t rounded = (n + a - 1) / a * a;
  void* p = std::aligned_alloc(a, rounded ? rounded : a);
  if (p) std::memset(p, 0, rounded ? rounded : a);
  return p;
}

void FreeAligned(void* p, std::align_val_t al) {
  if (static_cast<std::size_t>(al) <= 16)
    PoolFree(p);
  else
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return PoolAlloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return PoolAlloc(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  void* p = AllocateAligned(n, a);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n, std::align_val_t a) {
  void* p = AllocateAligned(n, a);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateAligned(n, a);
}

void operator delete(void* p) noexcept { PoolFree(p); }
void operator delete[](void* p) noexcept { PoolFree(p); }
void operator delete(void* p, std::size_t) noexcept { PoolFree(p); }
void operator delete[](void* p, std::size_t) noexcept { PoolFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { PoolFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { PoolFree(p); }
void operator delete(void* p, std::align_val_t a) noexcept { FreeAligned(p, a); }
void operator delete[](void* p, std::align_val_t a) noexcept { FreeAligned(p, a); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { FreeAligned(p, a); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { FreeAligned(p, a); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { FreeAligned(p, a); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { FreeAligned(p, a); }
