// links: platform_win
// coverage floor: 211
// Calls of a filter module's process as the program reads them (the module's code runs there, so
// they are outside bytes): a call is refused, or every byte its transfer can touch lies inside the
// shared blocks the program made.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/host/FilterChannel.h"
#if defined(TESSALY_FUZZING)
// The decoder alone, without the program around it (the replay runner links the whole program).
#include "plugins/host/FilterChannel.cpp"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static std::vector<uint8_t> blocks[kFilterSlots] = {std::vector<uint8_t>(4096), std::vector<uint8_t>(),
                                                      std::vector<uint8_t>(65536)};
  static const std::vector<std::size_t> sizes{blocks[0].size(), blocks[1].size(), blocks[2].size()};
  FilterCall call;
  if (!DecodeFilterCall(data, size, sizes, &call)) return 0;
  if (call.op != kFilterOpRead && call.op != kFilterOpWrite && call.op != kFilterOpReadFrom) return 0;
  // The first and the last byte a transfer of the area touches.
  const auto touch = [](const FilterWireArea& a) {
    const int64_t w = a.request.Width(), h = a.request.Height(), planes = a.request.Planes();
    const int64_t rowEnd = std::max<int64_t>(int64_t(a.colBytes) * (w - 1) + planes, w);
    std::vector<uint8_t>& block = blocks[a.slot];
    block.at(std::size_t(a.offset)) ^= 1;
    block.at(std::size_t(a.offset + int64_t(a.rowBytes) * (h - 1) + rowEnd - 1)) ^= 1;
  };
  touch(call.area);
  if (call.op == kFilterOpReadFrom) touch(call.from);
  return 0;
}
