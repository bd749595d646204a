#include "foundation/PrivateTemp.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
std::string gPath;
bool gExitHook = false;

std::vector<std::string>& NotedFolders() {
  static std::vector<std::string>* folders = new std::vector<std::string>;  // lives until exit
  return *folders;
}

void RemoveAtExit() { RemoveProgramFolders(); }

void HookExit() {
  if (gExitHook) return;
  gExitHook = true;
  std::atexit(RemoveAtExit);
}

// A folder of ours, not a link, not open to others; made when missing.
bool OwnFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string BaseFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    std::string b = std::string(runtime) + "/Tessaly";
    if (OwnFolder(b)) return b;
  }
  std::string cache;
  if (const char* c = std::getenv("XDG_CACHE_HOME"); c && *c == '/') {
    cache = c;
    // A cache folder named but not made yet (a fresh account) is made, as the home one is.
    if (::mkdir(cache.c_str(), 0700) == 0) RemoveAtExitWhenEmpty(cache);
  } else if (const char* h = std::getenv("HOME"); h && *h == '/') {
    cache = std::string(h) + "/.cache";
    if (::mkdir(cache.c_str(), 0700) == 0) RemoveAtExitWhenEmpty(cache);
  } else {
    return {};
  }
  std::string b = cache + "/Tessaly";
  return OwnFolder(b) ? b : std::string();
}

// Removes a folder's files (not following links) and the folder.
void RemoveFolder(const std::string& path) {
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      ::unlink((path + "/" + e->d_name).c_str());
    }
    ::closedir(d);
  }
  ::rmdir(path.c_str());
}
}  // namespace

int RemoveAbandonedTempFolders() {
  const std::string base = BaseFolder();
  if (base.empty()) return 0;
  int removed = 0;
  DIR* d = ::opendir(base.c_str());
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || !end || *end != '-' || pid == long(::getpid())) continue;
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
    const std::string path = base + "/" + e->d_name;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    RemoveFolder(path);
    ++removed;
  }
  ::closedir(d);
  return removed;
}

const std::string& PrivateTempPath() {
  if (!gPath.empty()) return gPath;
  // Twice: another copy that ends may remove the shared folder when it finds it empty.
  for (int attempt = 0; attempt < 2 && gPath.empty(); ++attempt) {
    const std::string base = BaseFolder();
    if (base.empty()) return gPath;
    RemoveAtExitWhenEmpty(base);
    RemoveAbandonedTempFolders();
    std::string tmpl = base + "/" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(tmpl.data())) gPath = tmpl + "/";
  }
  if (!gPath.empty()) HookExit();
  return gPath;
}

void RemoveAtExitWhenEmpty(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.empty() || f == "/") return;
  std::vector<std::string>& noted = NotedFolders();
  if (std::find(noted.begin(), noted.end(), f) == noted.end()) noted.push_back(f);
  HookExit();
}

void RemoveProgramFolders() {
  RemovePrivateTempDirectory();
  std::vector<std::string>& noted = NotedFolders();
  // Deepest first, so that a parent emptied by its child goes too; rmdir leaves a folder with files.
  std::sort(noted.begin(), noted.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& f : noted) ::rmdir(f.c_str());
  noted.clear();
}

bool MakePrivateTempFile(const char* fileName, NFSName& out) {
  const std::string& p = PrivateTempPath();
  if (p.empty() || !fileName || std::strchr(fileName, '/')) return false;
  const std::string full = p + fileName;
  const int fd = ::open(full.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  ::close(fd);
  out = MakeFileName(MBString(full.c_str()), 1);
  return !out.IsNull();
}

void RemovePrivateTempDirectory() {
  if (gPath.empty()) return;
  RemoveFolder(gPath.substr(0, gPath.size() - 1));
  gPath.clear();
}
