#include "imagekit/core/FoundationLink.h"

#if __has_include("foundation/MemoryPool.h")
#include "foundation/MemoryPool.h"
#define TK_HAVE_POOL 1
#endif
#if __has_include("foundation/FicNom.h")
#include "foundation/FicNom.h"
#define TK_HAVE_FICNOM 1
#endif

#include <new>

int64_t ToolkitPoolLargestFree() {
#ifdef TK_HAVE_POOL
  int32_t largest = 0, total = 0;
  GetPoolFreeSpace(largest, total);
  return largest;
#else
  return 0;
#endif
}

int64_t ToolkitPoolSize() {
#ifdef TK_HAVE_POOL
  return GetPoolSize();
#else
  return 0;
#endif
}

int64_t ToolkitPoolFreeBytes() {
#ifdef TK_HAVE_POOL
  int32_t largest = 0, total = 0;
  GetPoolFreeSpace(largest, total);
  return total;
#else
  return 0;
#endif
}

FicNom* ToolkitCopyFileName(const FicNom& name) {
#ifdef TK_HAVE_FICNOM
  return new (std::nothrow) FicNom(name);
#else
  (void)name;
  return nullptr;
#endif
}

void ToolkitDeleteFileName(FicNom* name) {
#ifdef TK_HAVE_FICNOM
  delete name;
#else
  (void)name;
#endif
}

void ToolkitAssignFileName(FicNom& dst, const FicNom* src) {
#ifdef TK_HAVE_FICNOM
  dst = src ? *src : FicNom();
#else
  (void)dst;
  (void)src;
#endif
}

bool ToolkitHasFreeSpace(const FicNom* name, int64_t kilobytes) {
#ifdef TK_HAVE_FICNOM
  if (!name) return true;
  return name->HasFreeSpace(kilobytes);
#else
  (void)name;
  (void)kilobytes;
  return true;
#endif
}
