/*
 * Chooses where this run keeps its data files, and lets one process claim the shared folder by
 * locking a file in it. ClaimDataFolder records the outcome that ProgramDataFolder consults, so it
 * has to run first; until then the folder counts as free.
 */
#include "foundation/DataFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/PrivateTemp.h"
#include "win/SideFiles.h"

std::string NamedDataFolder() {
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') return std::string(d) + "/Tessaly";
  if (const char* h = std::getenv("HOME"); h && *h == '/') return std::string(h) + "/.local/share/Tessaly";
  return "/tmp/Tessaly";
}

namespace {
bool gHeldElsewhere = false;
}  // namespace

bool ClaimDataFolder() {
  // Kept across calls: a second open and flock of the file would conflict with this process's own
  // lock.
  static int held = -1;
  if (held >= 0) return true;
  gHeldElsewhere = false;
  const std::string folder = NamedDataFolder();
  if (!ownfile::MakeFolder(folder)) return true;  // not used at all: nothing to share
  const std::string lock = folder + "/.lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    return true;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK alone means another holder; after a different locking failure the claim still
    // answers true.
    gHeldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return !gHeldElsewhere;
  }
  held = fd;  // released when the process ends
  return true;
}

bool DataFolderHeldElsewhere() { return gHeldElsewhere; }

std::string ProgramDataFolder() {
  std::string folder = NamedDataFolder();
  if (!gHeldElsewhere && ownfile::CheckFolder(folder, false) == ownfile::kUsable) return folder;
  const std::string& temp = PrivateTempPath();
  return temp.empty() ? folder : temp + "data";
}
