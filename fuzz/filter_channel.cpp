// links: platform_win
// coverage floor: 211
// Calls of a filter module's process as the program reads them (the module's code runs there, so
// they are outside bytes): a call is refused, or every byte its transfer can touch lies inside the
// shared blocks the program made. The same bytes as the channel's stream: frames are taken whole,
// never past their announced length, and one over the limit stops the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugins/host/FilterChannel.h"
#if defined(TESSALY_FUZZING)
// The decoder alone, without the program around it (the replay runner links the whole program).
#include "plugins/host/FilterChannel.cpp"
#endif

namespace {

void CheckFrames(const uint8_t* data, std::size_t size) {
  FilterFrameReader reader;
  std::vector<uint8_t> frame;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = std::min(reader.Wanted(), size - at);
    if (n == 0) std::abort();
    reader.Append(data + at, n);
    at += n;
    if (!reader.Sound()) return;
    if (reader.Take(&frame) && frame.size() > kFilterMaxMessage) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  CheckFrames(data, size);
  // Blocks of several sizes, one of them not made.
  static std::vector<uint8_t> blocks[kFilterSlots];
  static const std::vector<std::size_t> sizes = [] {
    static constexpr std::size_t kSizes[] = {4096, 0, 65536, 1000, 300};
    std::vector<std::size_t> s;
    for (int i = 0; i < kFilterSlots; ++i) {
      blocks[i].resize(kSizes[i % 5]);
      s.push_back(blocks[i].size());
    }
    return s;
  }();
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
