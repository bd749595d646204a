/*
 * Replaces files by way of a side file and checks the files and folders the program touches. A
 * save goes through Resolve, NameFor, Create, WriteFully and Commit, which renames the finished
 * side file over the target, so a reader sees the old content or the new. The side file's name
 * carries the process number, by which later runs recognise what a dead process left behind. The
 * outsidefile functions follow links and avoid waiting on special files; the ownfile functions
 * look at links themselves and narrow permissions to the owner.
 */
#include "win/SideFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sidefile {

namespace {

constexpr const char* kMarker = ".tessaly-";
// The kinds of side file the program writes: a replacement, a copy in the making.
constexpr const char* kKinds[] = {"new", "part"};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Signal 0 sends nothing and just tests for the process; a refusal for lack of rights means that
// it lives. Since this process's own number counts as gone, remove leftovers before Create, not
// between Create and Commit.
bool ProcessGone(long pid) {
  if (pid <= 0 || pid > INT_MAX) return true;
  if (pid == long(::getpid())) return true;  // an earlier save of this process that failed
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void SyncFolder(const std::string& folder) {
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

}  // namespace

constexpr size_t kMostName = 255;

// For /home/u/a.txt, process 42 and kind "new" this gives /home/u/.a.txt.42.tessaly-new. The side
// file shares the target's folder because rename cannot cross file systems.
std::string NameFor(const std::string& target, const char* kind) {
  const std::string folder = FolderOf(target);
  const std::string tail = "." + std::to_string(long(::getpid())) + kMarker + kind;
  // A long name is cut so that the side file's name still fits the file system's limit.
  std::string base = BaseOf(target);
  // With that 15-character tail the base keeps at most 239 characters: 1 + 239 + 15 = 255.
  if (1 + base.size() + tail.size() > kMostName) base.resize(kMostName - 1 - tail.size());
  return (folder == "/" ? "" : folder) + "/." + base + tail;
}

bool IsLeftover(const std::string& name, const std::string& base) {
  // "." BASE "." PID ".tessaly-" KIND
  if (name.size() < 2 || name[0] != '.') return false;
  const size_t marker = name.rfind(kMarker);
  if (marker == std::string::npos) return false;
  const std::string kind = name.substr(marker + std::strlen(kMarker));
  bool ours = false;
  for (const char* k : kKinds) ours = ours || kind == k;
  if (!ours) return false;
  // In .a.txt.42.tessaly-new the marker is at 9 and this dot at 6, so dots within the base do no
  // harm. With the marker at 0 the position wraps round, the search finds index 0 and the next
  // line refuses it.
  const size_t dot = name.rfind('.', marker - 1);
  if (dot == std::string::npos || dot < 1 || dot + 1 >= marker) return false;
  long pid = 0;
  for (size_t i = dot + 1; i < marker; ++i) {
    // The size is tested before the next digit is added, so a long run of digits cannot overflow a
    // 64-bit pid.
    if (name[i] < '0' || name[i] > '9' || pid > INT_MAX) return false;
    pid = pid * 10 + (name[i] - '0');
  }
  const std::string owner = name.substr(1, dot - 1);
  if (owner.empty()) return false;
  // The base as it stands in the name: cut when the name reached the limit.
  if (!base.empty() && owner != base && !(name.size() == kMostName && base.compare(0, owner.size(), owner) == 0))
    return false;
  return ProcessGone(pid);
}

namespace {

// An empty base matches the leftovers of every target. The names are gathered first, so that
// nothing is removed from the folder while it is being read.
void RemoveMatching(const std::string& folder, const std::string& base) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> gone;
  while (dirent* e = ::readdir(d))
    if (IsLeftover(e->d_name, base)) gone.push_back(e->d_name);
  ::closedir(d);
  for (const std::string& n : gone) {
    const std::string p = (folder == "/" ? "" : folder) + "/" + n;
    struct stat st {};
    // Only a regular file is ever removed: never a folder, and a link is removed, not followed.
    if (::lstat(p.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) ::unlink(p.c_str());
  }
}

}  // namespace

void RemoveLeftovers(const std::string& target) { RemoveMatching(FolderOf(target), BaseOf(target)); }

void RemoveLeftoversIn(const std::string& folder) { RemoveMatching(folder, std::string()); }

// Gives the path that a rename should replace: the file behind a link, so that the link itself
// survives. A target that does not exist yet is its own answer; a link that leads nowhere fails
// with ENOENT.
bool Resolve(const std::string& target, std::string* resolved) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    *resolved = target;
    return true;
  }
  char* real = ::realpath(target.c_str(), nullptr);
  if (!real) {
    errno = ENOENT;
    return false;
  }
  *resolved = real;
  std::free(real);
  return true;
}

// O_EXCL makes an existing name fail, be it a file or a link, so nothing already there is written
// over.
int Create(const std::string& side) {
  return ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// A write may take just part of the data, so this goes on from where it stopped. On false errno is
// set and part of the data may be in the file.
bool WriteFully(int fd, const void* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, static_cast<const char*>(data) + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    done += size_t(w);
  }
  return true;
}

// Takes over fd and closes it whatever happens. Pass ok as false to abandon a save: the side file
// is removed and the target stays as it was. With keepMode a target that does not exist leaves the
// side file the mode it was created with.
bool Commit(int fd, const std::string& side, const std::string& target, bool ok, bool keepMode) {
  int error = 0;
  if (ok) {
    struct stat old {};
    if (!keepMode) {
      ::fchmod(fd, 0600);
    } else if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      // The owner first (a change of owner clears the set-id bits), then the mode.
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, uid_t(-1), old.st_gid);
      ::fchmod(fd, old.st_mode & 07777);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd) != 0) ok = false, error = errno;
  }
  // Some file systems report a failed write only on close, so its result counts as well. An
  // earlier error is kept.
  if (::close(fd) != 0 && ok) ok = false, error = errno;
  if (ok && ::rename(side.c_str(), target.c_str()) != 0) ok = false, error = errno;
  if (!ok) {
    ::unlink(side.c_str());
    // Set after unlink, which may change errno; EIO stands in when the caller gave up and no call
    // here failed.
    errno = error ? error : EIO;
    return false;
  }
  // The rename is an entry in the folder, so the folder is synced for it to outlast a crash.
  SyncFolder(FolderOf(target));
  return true;
}

}  // namespace sidefile

namespace outsidefile {

// Follows links, so one that leads nowhere is kMissing.
Kind KindOf(const char* path) {
  struct stat st {};
  if (!path || !*path) return kMissing;
  if (::stat(path, &st) != 0) return errno == EACCES ? kNoAccess : kMissing;
  if (S_ISDIR(st.st_mode)) return kFolder;
  if (!S_ISREG(st.st_mode)) return kSpecial;
  return kRegular;
}

int OpenWithoutWaiting(const char* path, int flags, struct stat* st, unsigned mode) {
  // Non-blocking, so that a FIFO without a writer (or reader) or a device answers at once.
  const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode_t(mode));
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  // Takes the flag off again for a regular file, unless the caller asked for it.
  if (S_ISREG(st->st_mode) && !(flags & O_NONBLOCK)) {
    const int now = ::fcntl(fd, F_GETFL);
    if (now >= 0) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
  }
  return fd;
}

// Judges the opened descriptor, not the path, so the file checked is the file read.
int OpenRegular(const char* path) {
  struct stat st {};
  const int fd = OpenWithoutWaiting(path, O_RDONLY, &st);
  if (fd < 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

}  // namespace outsidefile

namespace ownfile {

// Does not follow links, unlike the function of the same name in outsidefile.
Kind KindOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return kMissing;
  if (S_ISLNK(st.st_mode)) return kLink;
  if (S_ISDIR(st.st_mode)) return kFolder;
  return S_ISREG(st.st_mode) ? kRegular : kSpecial;
}

FolderState CheckFolder(const std::string& folder, bool make) {
  if (folder.empty()) return kNotAFolder;
  // Makes each level in turn: /a/b gives /a, then /a/b. The search starts at 1 to pass over the
  // root's slash. Levels that exist are left alone, and after any other failure the checks below
  // decide.
  if (make)
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
      const std::string part = folder.substr(0, at);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) break;
      if (at == std::string::npos) break;
    }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    // When not asked to make it, a missing folder is usable, as it can still be made; a link that
    // leads nowhere is not.
    if (errno == ENOENT && !make && ::lstat(folder.c_str(), &st) != 0) return kUsable;
    return kNotAFolder;
  }
  if (!S_ISDIR(st.st_mode)) return kNotAFolder;
  if (st.st_uid != ::geteuid()) return kNotOwn;
  // Takes away the rights of group and others. If that fails, 0755 is still accepted because
  // others can merely read, while 0775 is refused because the group can write.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), st.st_mode & 0700) != 0 && (st.st_mode & 022) != 0)
    return kNotOwn;
  return kUsable;
}

bool MakeFolder(const std::string& folder) { return CheckFolder(folder, true) == kUsable; }

void MakePrivate(const std::string& file) {
  // Through a descriptor that follows no link and does not wait on a FIFO.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  // Changes just this user's regular files: 0644 becomes 0600, and 0600 is left alone.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
    ::fchmod(fd, st.st_mode & 0600);
  ::close(fd);
}

void TightenFolder(const std::string& folder) {
  // KindOf comes first to refuse a link, which CheckFolder would follow. Subfolders keep their
  // modes, since MakePrivate changes regular files alone.
  if (KindOf(folder) != kFolder || !MakeFolder(folder)) return;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> files;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) files.push_back(e->d_name);
  ::closedir(d);
  for (const std::string& name : files) MakePrivate(folder + "/" + name);
}

std::string SetAside(const std::string& path) {
  std::string aside = path + ".damaged";
  struct stat st {};
  // Tries .damaged, then .damaged-2 up to .damaged-1000, because rename would replace an earlier
  // copy. lstat counts a dangling link as taken too.
  for (int n = 2; ::lstat(aside.c_str(), &st) == 0; ++n) {
    if (n > 1000) return "";
    aside = path + ".damaged-" + std::to_string(n);
  }
  return ::rename(path.c_str(), aside.c_str()) == 0 ? aside : "";
}

}  // namespace ownfile
