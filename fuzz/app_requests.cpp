// links: app
// coverage floor: 215
// Requests of the single-instance socket and command messages: any bytes parse or are refused;
// a name never runs past its buffer and always ends in a terminator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/Requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The socket's reading of the lines, one per line feed.
  RequestAssembler reader;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const RequestAssembler::Result r = reader.Take(text.substr(start, end - start));
    if (r.state == RequestAssembler::kRequest && (r.kind < 0 || r.kind > 1 || r.path.size() > kMaxRequestPathBytes)) abort();
    if (r.state != RequestAssembler::kRequest && (r.kind != -1 || !r.path.empty())) abort();
    start = end + 1;
  }

  // The parser itself, on a terminated copy and a small name buffer.
  std::string terminated(text);
  char small[17];
  std::memset(small, 'Z', sizeof small);
  short k = 5;
  ParseDdeExecute(terminated.c_str(), &k, small, 16);
  if (k != -1 && std::memchr(small, '\0', 16) == nullptr) abort();
  if (small[16] != 'Z') abort();

  TCommandMessage message;
  if (message.Parse(text)) {
    // A message rebuilt from what parsed parses to the same paths.
    if (message.paths.size() == 1 && message.paths[0].find('\n') == std::string::npos) {
      TCommandMessage again;
      if (!again.Parse(BuildCommandMessage(message.code, message.paths[0]))) abort();
      if (again.paths != message.paths || again.code != message.code) abort();
    }
  }
  return 0;
}
