// Global memory blocks kept in a table, so that a bad or freed handle is refused, not followed.
#include "win/WinMemory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct Block {
  void* data = nullptr;
  // The size asked for, which may be 0 although one byte is then allocated.
  size_t size = 0;
  unsigned locks = 0;
  bool moveable = false;
};

// The lock guards the map and the blocks' fields, not the bytes a caller reaches through
// GlobalLock.
struct Table {
  std::mutex lock;
  std::unordered_map<HGLOBAL, Block> blocks;
};

Table& T() {
  static Table* t = new Table;  // blocks may be freed during static destruction
  return *t;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  // Zero bytes are raised to one, so that null can only mean a failed allocation.
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!data) return nullptr;
  Block b{data, bytes, 0, (flags & GMEM_MOVEABLE) != 0};
  Table& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  // A movable block's handle is a token of its own, never an address of the data.
  HGLOBAL h = b.moveable ? static_cast<HGLOBAL>(new char) : data;
  t.blocks[h] = b;
  return h;
}

// A movable block keeps its handle, while a fixed one may get a new address as its handle, so
// callers must go on with the returned value. On failure the old block stays valid.
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags) {
  Table& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.blocks.find(block);
  if (it == t.blocks.end()) return nullptr;
  Block& b = it->second;
  void* data = std::realloc(b.data, bytes ? bytes : 1);
  if (!data) return nullptr;
  // Only the grown part is cleared: from 10 to 16 bytes, bytes 10 to 15.
  if ((flags & GMEM_ZEROINIT) && bytes > b.size) std::memset(static_cast<char*>(data) + b.size, 0, bytes - b.size);
  Block nb{data, bytes, b.locks, b.moveable};
  if (b.moveable) {
    b = nb;
    return block;
  }
  t.blocks.erase(it);
  t.blocks[data] = nb;
  return data;
}

void* GlobalLock(HGLOBAL block) {
  Table& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.blocks.find(block);
  if (it == t.blocks.end()) return nullptr;
  ++it->second.locks;
  return it->second.data;
}

BOOL GlobalUnlock(HGLOBAL block) {
  Table& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.blocks.find(block);
  if (it == t.blocks.end() || it->second.locks == 0) return FALSE;
  // With two locks the first call answers TRUE and the second FALSE; FALSE also answers a block
  // that was not locked.
  return --it->second.locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL block) {
  Table& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.blocks.find(block);
  return it == t.blocks.end() ? 0 : it->second.size;
}

// The lock count is not consulted, so pointers from GlobalLock end here.
HGLOBAL GlobalFree(HGLOBAL block) {
  Table& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.blocks.find(block);
  if (it == t.blocks.end()) return block;
  std::free(it->second.data);
  if (it->second.moveable) delete static_cast<char*>(block);
  t.blocks.erase(it);
  return nullptr;
}
