/*
 * Finds the program's shared objects beside the running executable and hands out functions from
 * them by name. Entry does the work: the first request for a module searches the folders and loads
 * the file, and later ones are answered from a table kept for the life of the process. Failures
 * are kept in that table too, so a module added while the program runs is not noticed until the
 * next start. One mutex guards the table.
 */
#include "win/ProgramModules.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace programmodule {

namespace {

// readlink writes no closing zero, so the text is built from the returned length. Empty when the
// link cannot be read, which leaves no folder to search.
std::string ExecutableFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string self(path, size_t(n));
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct Loaded {
  void* handle = nullptr;
  std::map<std::string, void*> entries;
};

}  // namespace

// For /opt/app/bin this gives /opt/app/lib/tessaly; for /src/build/tests with a cache in
// /src/build it gives /src/build/modules.
std::vector<std::string> FoldersFor(const std::string& exe) {
  if (exe.empty()) return {};
  const size_t slash = exe.rfind('/');
  const std::string up = slash == std::string::npos ? std::string() : exe.substr(0, slash);
  // A build folder is known by its CMake cache: its own modules only, never a folder beside it.
  if (IsFile(exe + "/CMakeCache.txt")) return {exe + "/modules"};
  if (IsFile(up + "/CMakeCache.txt")) return {up + "/modules"};
  return {up + "/lib/tessaly"};
}

std::vector<std::string> Folders() { return FoldersFor(ExecutableFolder()); }

void* Entry(const char* name, const char* entry) {
  static std::mutex lock;
  static std::map<std::string, Loaded> modules;
  // Held while the module loads, so a module's static initialisers must not call Entry.
  std::lock_guard<std::mutex> hold(lock);
  const auto found = modules.find(name);
  // The record is added before loading, so a failed load is remembered by its null handle. found
  // still holds the answer from before the insertion.
  Loaded& m = found != modules.end() ? found->second : modules[name];
  if (found == modules.end()) {
    const std::string file = std::string(name) + ".so";
    std::string path;
    for (const std::string& folder : Folders())
      if (IsFile(folder + "/" + file)) {
        path = folder + "/" + file;
        break;
      }
    if (path.empty()) {
      std::fprintf(stderr, "tessaly: the module %s is not installed\n", file.c_str());
      return nullptr;
    }
    // Resolving every symbol now makes a missing one fail here, not in the middle of a later call.
    m.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle) {
      const char* why = ::dlerror();
      std::fprintf(stderr, "tessaly: the module %s cannot be loaded: %s\n", path.c_str(), why ? why : "");
      return nullptr;
    }
  }
  if (!m.handle) return nullptr;
  const auto known = m.entries.find(entry);
  if (known != m.entries.end()) return known->second;
  void* f = ::dlsym(m.handle, entry);
  if (!f) std::fprintf(stderr, "tessaly: the module %s has no %s\n", name, entry);
  // A missing function is stored as null, so it is reported once.
  m.entries[entry] = f;
  return f;
}

}  // namespace programmodule
