// links: app
// coverage floor: 202
// The B switch's command files: whatever the bytes, only open, insert and Gallery messages of
// absolute, checked paths within the limits come out; a Gallery message's folder line is short and
// has no control characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/Requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RequestChecks any;
  any.isRegularFile = [](const std::string& path) { return path.size() > 1; };
  std::size_t total = 0;
  for (const TCommandMessage& m : ReadCommandText(text, any)) {
    if (m.code != kOpenMessage && m.code != kInsertMessage && m.code != kMailReceiveMessage &&
        m.code != kNetworkReceiveMessage)
      abort();
    if (m.paths.empty()) abort();
    if (m.code < 2000 && !m.extra.empty()) abort();
    if (m.extra.size() > kMaxExtraLineBytes) abort();
    for (char c : m.extra)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) abort();
    for (const std::string& p : m.paths) {
      if (p.empty() || p[0] != '/' || p.size() > kMaxCommandLineBytes) abort();
      for (char c : p)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) abort();
    }
    total += m.paths.size();
  }
  if (total > kMaxCommandFilePaths) abort();
  return 0;
}
