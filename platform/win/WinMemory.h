#pragma once
// Win32 global memory: blocks by handle, fixed or movable, with a lock count.
#include <cstddef>

#include "win/WinTypes.h"

typedef void* HGLOBAL;

enum : UINT {
  GMEM_FIXED = 0x0000,
  GMEM_MOVEABLE = 0x0002,
  GMEM_ZEROINIT = 0x0040,
  GMEM_SHARE = 0x2000,
  GMEM_DDESHARE = 0x2000,
  GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
  GPTR = GMEM_FIXED | GMEM_ZEROINIT
};

// A fixed block's handle is its address; a movable block's handle is not, and GlobalLock answers
// the address. Unknown handles answer null or 0 (and GlobalFree answers the handle).
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags);
void* GlobalLock(HGLOBAL block);
// Counts a lock down; answers TRUE while locks remain.
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
// Frees the block; answers null on success, the handle when it is not a block.
HGLOBAL GlobalFree(HGLOBAL block);
