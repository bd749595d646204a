// links: platform_win
// coverage floor: 281
// The mount table reader: any text gives a list of volumes (or none), never a crash, and every
// volume it lists has a mount point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "win/WinVolumes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const WinVolumeInfo& v : WinParseMountInfo(text, false))
    if (v.mountPoint.empty()) abort();
  return 0;
}
