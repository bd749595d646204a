// links: platform_win
// coverage floor: 719
// The hive file reader: any bytes parse or are refused, and what parses formats back to a text
// that parses to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "win/WinRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  WinRegNode root;
  if (!WinRegParse(text, &root)) return 0;
  std::string once = WinRegFormat(root);
  WinRegNode again;
  if (!WinRegParse(once, &again)) abort();
  if (WinRegFormat(again) != once) abort();
  return 0;
}
