#pragma once
// Counted arrays of the FlashPix interface: the property sets store them, the toolkit makes and
// frees them (ToolkitContext.h).
#include <cstdint>

struct FPXLongArray {
  uint32_t length = 0;
  uint32_t* ptr = nullptr;
};
struct FPXWideArray {
  uint32_t length = 0;
  uint16_t* ptr = nullptr;
};
