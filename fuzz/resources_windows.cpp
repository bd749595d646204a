// links: resources
// coverage floor: 372
// The window-resource reader: any text parses or is refused line by line, never crashes, and what it
// keeps holds only values within the documented ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Resources.h"

namespace {
bool FrameOk(int l, int t, int r, int b) {
  return l >= -32768 && r <= 32767 && t >= -32768 && b <= 32767 && r >= l && b >= t;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<resources::WindowResource> windows;
  std::vector<std::string> errors;
  bool ok = resources::ParseWindows(text, "fuzz", &windows, &errors);
  if (ok != errors.empty()) abort();
  std::set<long> ids;
  for (const auto& w : windows) {
    if (w.id < 1 || !ids.insert(w.id).second) abort();
    if ((w.type < 1 || w.type > 5) && w.type != 9) abort();
    if (!FrameOk(w.left, w.top, w.right, w.bottom)) abort();
    if (w.menuBarId < 0 || w.menuBarId > 32767 || w.title.size() > 1024) abort();
    if (w.items.size() > 1024) abort();
    std::set<long> itemIds;
    for (const auto& it : w.items) {
      if (it.type < 12 || it.type > 24 || it.id < 1 || it.id > 32767) abort();
      if (!itemIds.insert(it.id).second || !FrameOk(it.left, it.top, it.right, it.bottom)) abort();
      if (it.text.size() > 1024) abort();
    }
  }
  return 0;
}
