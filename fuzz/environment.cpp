// coverage floor: 1703
// The folders and system files the program takes from its environment: any values of XDG_RUNTIME_DIR,
// XDG_CACHE_HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, HOME and TMPDIR and any /proc/meminfo text give
// absolute folders (or none) and a memory pool size in range, never a crash.
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "app/InstanceChannel.h"
#include "foundation/ImageCache.h"
#include "foundation/MemoryPool.h"
#include "foundation/PrivateTemp.h"
#include "graphics/render/CacheFiles.h"
#include "ole/ole.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"

namespace {

const char* const kNames[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                              "XDG_CONFIG_HOME", "HOME", "TMPDIR"};

// Absolute values are moved under a private folder (with no way up out of it) so that folders the
// program makes stay there; relative ones are taken as they are (and must be ignored).
std::string Confined(const std::string& root, std::string_view v) {
  std::string out(v.substr(0, v.find('\0')));
  for (size_t at; (at = out.find("/..")) != std::string::npos;) out.replace(at, 3, "/__");
  return !out.empty() && out[0] == '/' ? root + out : out;
}

struct Images : ImageCache {
  bool AcceptEntry(const NFSName&, const FileTypePtr&) override { return false; }
  TImageObject* OpenImage(const NFSName&, const FileTypePtr&) override { return nullptr; }
};

bool Absolute(const std::string& p) { return p.empty() || p[0] == '/'; }

bool IsFolder(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Input: parts separated by 0xFF, one per variable (an empty part leaves it unset; otherwise the
// part's first byte is dropped and the rest is its value), then the text of /proc/meminfo.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = [] {
    char tmpl[] = "/tmp/fuzz_environment_XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    return std::string(tmpl);
  }();
  static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(root); }) == 0;
  (void)removedAtExit;
  // The variables as the process had them, put back after each input (other targets may run in
  // the same process after this one).
  struct Restore {
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    Restore() {
      for (const char* name : kNames) {
        const char* v = std::getenv(name);
        saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      }
    }
    ~Restore() {
      for (const auto& [name, v] : saved) v ? ::setenv(name, v->c_str(), 1) : ::unsetenv(name);
    }
  } restore;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const char* name : kNames) {
    const size_t end = std::min(in.find('\xFF'), in.size());
    std::string_view part = in.substr(0, end);
    in.remove_prefix(std::min(end + 1, in.size()));
    if (part.empty())
      ::unsetenv(name);
    else
      ::setenv(name, Confined(root, part.substr(1)).c_str(), 1);
  }

  const MemoryStatus status = ParseMemoryStatus(in);
  const int64_t pool = ComputePoolSize(status);
  if (pool < 0 || pool > 0x7FFF0000) std::abort();

  const std::string socket = InstanceSocketPath();
  if (!Absolute(socket) || socket.size() >= sizeof(sockaddr_un::sun_path)) std::abort();

  const std::string& temp = PrivateTempPath();
  if (!Absolute(temp) || (!temp.empty() && (temp.back() != '/' || !IsFolder(temp)))) std::abort();
  NFSName file;
  if (!temp.empty() && !MakePrivateTempFile("probe", file)) std::abort();
  RemovePrivateTempDirectory();

  const std::string cache = CacheFolderPath();
  if (!Absolute(cache) || (!cache.empty() && !IsFolder(cache))) std::abort();

  char small[4], large[4096];
  const DWORD need = GetTempPathA(0, nullptr);
  if (GetTempPathA(sizeof small, small) != (need <= sizeof small ? need - 1 : need)) std::abort();
  const DWORD got = GetTempPathA(sizeof large, large);
  if (need <= sizeof large && (got != need - 1 || large[0] != '/' || large[got - 1] != '/')) std::abort();

  if (!Absolute(WinRegHivePath(HKEY_CURRENT_USER))) std::abort();

  IStorage* stg = nullptr;
  if (StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg) == S_OK)
    stg->Release();

  {
    Images images;
    MBString folder;
    if (!images.Folder().IsNull()) images.Folder()->GetNativePath(folder);
    if (!Absolute(folder.CStr())) std::abort();
  }
  return 0;
}
