// links: app
// coverage floor: 439
// The request socket's framing and the second start's hand-off: any bytes, in any pieces, through
// the connection reader and a real socket; any file arguments through the hand-off's encoding.
// Only whole, well-formed lines are carried out, each answered once; every path travels intact.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "TempFolder.h"
#include "app/Requests.h"
#include "app/InstanceChannel.h"
#include "app/Main.h"

namespace {

std::size_t Count(const std::string& text, const char* what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The bytes through the reader in pieces whose sizes the bytes themselves give.
void Framing(std::string_view bytes) {
  RequestStream stream;
  std::size_t carried = 0;
  const RequestHandler handler = [&](short kind, const std::string& path) -> std::string {
    if (kind != 0 && kind != 1) abort();
    if (path.size() > kMaxRequestPathBytes) abort();
    ++carried;
    return (path.size() & 1) ? std::string() : std::string("refused");
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t piece = 1 + static_cast<unsigned char>(bytes[at]) % 64;
    stream.Feed(bytes.substr(at, piece), handler);
    at += piece;
  }
  stream.End(handler);
  // Every line is answered once, never more than there were line feeds (and the last piece).
  const std::size_t answers = Count(stream.answers, "\n");
  std::size_t feeds = 0;
  for (char c : bytes) feeds += c == '\n';
  if (answers > feeds + 1) abort();
  if (carried > answers) abort();
  if (!stream.answers.empty() && stream.answers.back() != '\n') abort();
}

// The same bytes through a real connection, read by Poll.
void Socket(std::string_view bytes) {
  static std::string path = MadeTempFolder("fuzz-instance-") + "/socket";
  static InstanceServer* server = [] {
    auto* s = new InstanceServer;
    if (!s->Listen(path)) abort();
    return s;
  }();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) abort();
  const std::size_t most = bytes.size() < 32768 ? bytes.size() : 32768;
  if (::send(fd, bytes.data(), most, MSG_NOSIGNAL) != static_cast<ssize_t>(most)) abort();
  ::shutdown(fd, SHUT_WR);
  int connections = 0;
  for (int i = 0; i < 3 && server->OpenConnections() + connections == 0; ++i)
    connections += server->Poll([](short, const std::string&) { return std::string(); }, nullptr);
  for (int i = 0; i < 8 && server->OpenConnections() > 0; ++i)
    server->Poll([](short, const std::string&) { return std::string(); }, nullptr);
  ::close(fd);
  if (server->OpenConnections() != 0) abort();  // the connection ended: answered and closed
}

// The bytes as file arguments (split at NUL): each path comes back whole from its request lines.
void HandOff(std::string_view bytes) {
  std::vector<std::string> args{"tessaly"};
  std::size_t start = 0;
  while (start <= bytes.size() && args.size() < 16) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    args.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::vector<std::string> paths = HandOffPaths(static_cast<int>(args.size()), argv.data());
  const std::vector<std::string> lines = HandOffRequests(static_cast<int>(args.size()), argv.data());
  RequestAssembler reader;
  std::vector<std::string> got;
  for (const std::string& line : lines) {
    if (line.size() > kMaxRequestBytes || line.find('\n') != std::string::npos) abort();
    const RequestAssembler::Result r = reader.Take(line);
    if (r.state == RequestAssembler::kRequest) got.push_back(r.path);
  }
  // Paths within the limit arrive intact; longer ones are refused, never cut.
  std::vector<std::string> expected;
  for (const std::string& p : paths)
    if (p.size() <= kMaxRequestPathBytes) expected.push_back(p);
  if (got != expected) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Framing(bytes);
  Socket(bytes);
  HandOff(bytes);
  return 0;
}
