/*
 * Answers Win32-style file, folder, search and command-line calls with POSIX system calls. A
 * failing call generally passes errno through Fail, which stores a Win32 code for the thread and
 * returns FALSE. Opened files and searches are heap objects handed out as HANDLE; a magic number
 * at their start tells the two kinds apart, and CloseHandle or FindClose frees them. A search runs
 * from FindFirstFileA through NextMatch, which reads the folder, filters names by the pattern and
 * fills in the entry. CreateFileA and CopyFileA open through outsidefile, so a FIFO or device does
 * not stall them.
 */
#include "win/WinFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "win/SideFiles.h"

namespace {

// Each thread has its own value. Of the file calls here only CreateFileA resets it on success;
// after the others an old code may still stand, so it means something only after a failure.
thread_local DWORD tLastError = 0;
UINT gErrorMode = 0;

// The Unix epoch (1970) in FILETIME ticks of 100 ns counted from 1601.
constexpr uint64_t kEpochAsFileTime = 116444736000000000ULL;
const char kHiddenAttr[] = "user.hidden";

// Errors without a case of their own, such as EBADF or EIO, come out as ERROR_ACCESS_DENIED.
DWORD ErrnoToWin(int e) {
  switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
  }
}

BOOL Fail(int e) {
  tLastError = ErrnoToWin(e);
  return FALSE;
}

// A second is 10,000,000 ticks and nanoseconds are cut to whole ticks: 1 s and 550 ns give
// kEpochAsFileTime + 10,000,005. Times before 1970 give a zero FILETIME, which also keeps the
// unsigned cast from wrapping.
FILETIME ToFileTime(int64_t sec, uint32_t nsec) {
  FILETIME ft{0, 0};
  if (sec < 0) return ft;
  uint64_t v = static_cast<uint64_t>(sec) * 10000000ULL + nsec / 100 + kEpochAsFileTime;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

// Only the attribute's presence counts, so an empty value hides too. A value longer than v makes
// the call fail and reads as not hidden.
bool HasHiddenAttr(const char* path, bool follow) {
  char v[4];
  ssize_t n = follow ? getxattr(path, kHiddenAttr, v, sizeof v) : lgetxattr(path, kHiddenAttr, v, sizeof v);
  return n >= 0;
}

const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// path serves the extended attribute lookup and name only the dot test, so name must be the last
// component of path.
DWORD AttributesOf(const struct stat& st, const char* path, const char* name, bool follow) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if ((name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) || HasHiddenAttr(path, follow))
    a |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL stands alone: it is set only when no other bit is.
  if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
  return a;
}

// magic must stay the first member here and in FindHandle, because AsFile and AsFind read it
// before they know which kind a handle is.
struct FileHandle {
  int magic = 0x46494c45;  // "FILE"
  int fd = -1;
};

struct FindHandle {
  int magic = 0x46494e44;  // "FIND"
  DIR* dir = nullptr;
  // Held without its trailing slash, and empty for the root, so that folder + "/" + name gives
  // "/name" there.
  std::string folder;
  std::string pattern;
  // The file system of the folder itself; an entry folder on another device is a mount point.
  dev_t device = 0;
};

FileHandle* AsFile(HANDLE h) {
  if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
  auto* f = static_cast<FileHandle*>(h);
  return f->magic == 0x46494c45 ? f : nullptr;
}

FindHandle* AsFind(HANDLE h) {
  if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
  auto* f = static_cast<FindHandle*>(h);
  return f->magic == 0x46494e44 ? f : nullptr;
}

// Folds ASCII letters only; bytes of UTF-8 characters compare exactly.
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Matches without recursion by remembering the last "*" and retrying from there with one more byte
// given to it. With "*.txt" and "a.b.TXT", the first dot matches but "b" fails against "t", so the
// star grows until the second dot fits. "?" takes one byte, not one UTF-8 character.
bool Glob(const char* p, const char* n) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && Lower(*p) == Lower(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // The name is used up, so the pattern matches only if nothing but stars was left of it.
  return *p == 0;
}

// Fills data for one entry of the find's folder; false when the entry vanished.
bool FillFindData(FindHandle* f, const char* name, WIN32_FIND_DATAA* data) {
  std::string path = f->folder + "/" + name;
  struct stat lst;
  if (lstat(path.c_str(), &lst) != 0) return false;
  memset(data, 0, sizeof *data);
  // A link is reported with its target's attributes, times and size; a dangling link keeps its own
  // from lstat.
  struct stat st = lst;
  DWORD extra = 0;
  if (S_ISLNK(lst.st_mode)) {
    extra = FILE_ATTRIBUTE_REPARSE_POINT;
    if (stat(path.c_str(), &st) != 0) st = lst;
  } else if (S_ISDIR(lst.st_mode) && lst.st_dev != f->device && strcmp(name, "..") != 0) {
    extra = FILE_ATTRIBUTE_REPARSE_POINT;  // the root of another mounted file system
  }
  data->dwFileAttributes = AttributesOf(st, path.c_str(), name, true) | extra;
  // AttributesOf did not know of the reparse bit: a link to a plain writable file gives 0x480 here
  // and must end as 0x400.
  if (extra && data->dwFileAttributes & FILE_ATTRIBUTE_NORMAL) data->dwFileAttributes &= ~FILE_ATTRIBUTE_NORMAL;
  data->ftLastWriteTime = ToFileTime(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
  data->ftLastAccessTime = ToFileTime(st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec));
  data->ftCreationTime = data->ftLastWriteTime;
  // Folders keep the zero size left by memset.
  if (!S_ISDIR(st.st_mode)) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    data->nFileSizeLow = static_cast<DWORD>(size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  }
  snprintf(data->cFileName, sizeof data->cFileName, "%s", name);
  return true;
}

bool NextMatch(FindHandle* f, WIN32_FIND_DATAA* data) {
  while (struct dirent* e = readdir(f->dir)) {
    // A name must fit cFileName with its terminating zero; a longer one is skipped rather than cut
    // to a name that does not exist.
    if (strlen(e->d_name) >= MAX_PATH) continue;
    if (!WinPatternMatches(f->pattern.c_str(), e->d_name)) continue;
    // An entry deleted since readdir returned it is passed over, and the search goes on.
    if (FillFindData(f, e->d_name, data)) return true;
  }
  return false;
}

// On failure errno is left as read or write set it, for the caller to save.
bool CopyBytes(int in, int out) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked, so the rest of the block is offered again from done.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

std::string gCommandLine;
bool gCommandLineSet = false;

}  // namespace

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD error) { tLastError = error; }

DWORD GetFileAttributesA(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) {
    Fail(path ? errno : ENOENT);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st, path, BaseName(path), true);
}

// Setting read-only drops write permission for all, but clearing it gives back only the owner's:
// 0664 becomes 0444, then 0644. A failed change of the hidden mark does not fail the call, and a
// name starting with "." still reads as hidden after the mark is removed.
BOOL SetFileAttributesA(const char* path, DWORD attributes) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return Fail(path ? errno : ENOENT);
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (mode != (st.st_mode & 07777) && chmod(path, mode) != 0) return Fail(errno);
  bool hidden = HasHiddenAttr(path, true);
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) && !hidden) {
    setxattr(path, kHiddenAttr, "1", 1, 0);  // file systems without extended attributes keep no mark
  } else if (!(attributes & FILE_ATTRIBUTE_HIDDEN) && hidden) {
    removexattr(path, kHiddenAttr);
  }
  return TRUE;
}

HANDLE CreateFileA(const char* path, DWORD access, DWORD /*share*/, void* /*security*/, DWORD disposition,
                   DWORD /*flags*/, HANDLE /*templateFile*/) {
  if (!path) {
    Fail(ENOENT);
    return INVALID_HANDLE_VALUE;
  }
  // Programs started by this process do not inherit the descriptor.
  int oflags = O_CLOEXEC;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
    oflags |= O_RDWR;
  else if (access & GENERIC_WRITE)
    oflags |= O_WRONLY;
  else
    oflags |= O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    // OPEN_EXISTING and unknown values add no flag, so a missing file is an error.
    default: break;
  }
  // A FIFO or a device is opened without waiting for its other end, and its handle never waits.
  struct stat st {};
  int fd = outsidefile::OpenWithoutWaiting(path, oflags, &st);
  if (fd < 0) {
    Fail(errno);
    return INVALID_HANDLE_VALUE;
  }
  if (S_ISDIR(st.st_mode)) {  // a folder cannot be opened as a file
    close(fd);
    Fail(EACCES);
    return INVALID_HANDLE_VALUE;
  }
  auto* h = new FileHandle;
  h->fd = fd;
  tLastError = 0;
  return h;
}

// The size comes in two halves: 5 GiB gives 1 in sizeHigh and returns 0x40000000.
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  FileHandle* f = AsFile(file);
  struct stat st;
  if (!f || fstat(f->fd, &st) != 0) {
    Fail(EBADF);
    if (sizeHigh) *sizeHigh = 0;
    return 0xFFFFFFFFu;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  FileHandle* f = AsFile(file);
  if (!f) return Fail(EBADF);
  struct statx sx;
  // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so a file renamed since it
  // was opened still answers.
  if (statx(f->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return Fail(errno);
  FILETIME write = ToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  if (lastWrite) *lastWrite = write;
  if (lastAccess) *lastAccess = ToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  if (creation)
    *creation = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : write;
  return TRUE;
}

// Takes file handles only; a search handle fails the magic test and must go to FindClose.
BOOL CloseHandle(HANDLE handle) {
  if (FileHandle* f = AsFile(handle)) {
    close(f->fd);
    f->magic = 0;
    delete f;
    return TRUE;
  }
  return Fail(EBADF);
}

BOOL DeleteFileA(const char* path) {
  struct stat st;
  // lstat looks at the link itself, so a link to a folder can be deleted while a real folder is
  // refused.
  if (!path || lstat(path, &st) != 0) return Fail(path ? errno : ENOENT);
  if (S_ISDIR(st.st_mode)) return Fail(EACCES);
  return unlink(path) == 0 ? TRUE : Fail(errno);
}

BOOL RemoveDirectoryA(const char* path) {
  if (!path) return Fail(ENOENT);
  return rmdir(path) == 0 ? TRUE : Fail(errno);
}

BOOL MoveFileA(const char* from, const char* to) {
  if (!from || !to) return Fail(ENOENT);
  // RENAME_NOREPLACE makes the existence check and the rename one step in the kernel.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return TRUE;
  int e = errno;
  if (e == EINVAL || e == ENOSYS) {  // file system without no-replace renames
    struct stat st;
    // lstat counts even a dangling link at the target as existing.
    if (lstat(to, &st) == 0) return Fail(EEXIST);
    if (rename(from, to) == 0) return TRUE;
    e = errno;
  }
  if (e == EXDEV) {
    struct stat st;
    if (lstat(from, &st) != 0) return Fail(errno);
    if (!S_ISREG(st.st_mode)) return Fail(EXDEV);  // folders do not move across file systems
    if (!CopyFileA(from, to, TRUE)) return FALSE;
    // If the source cannot be removed, the copy is taken away again, so that a failed move does
    // not leave the file in both places. errno is saved first because the second unlink may change
    // it.
    if (unlink(from) != 0) {
      int ue = errno;
      unlink(to);
      return Fail(ue);
    }
    return TRUE;
  }
  return Fail(e);
}

BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists) {
  if (!from || !to) return Fail(ENOENT);
  // Without waiting on a FIFO or a device: only a regular file is copied.
  struct stat st {};
  int in = outsidefile::OpenWithoutWaiting(from, O_RDONLY, &st);
  if (in < 0) return Fail(errno);
  if (!S_ISREG(st.st_mode)) {
    close(in);
    return Fail(EACCES);
  }
  struct stat target {};
  // A newly created target takes the source's permission bits, less the umask; an existing one
  // that is truncated keeps its own.
  int out = outsidefile::OpenWithoutWaiting(to, O_WRONLY | O_CREAT | (failIfExists ? O_EXCL : O_TRUNC), &target,
                                            st.st_mode & 0777);
  if (out >= 0 && !S_ISREG(target.st_mode)) {  // nothing is copied into a FIFO or a device
    close(out);
    out = -1;
    errno = EACCES;
  }
  if (out < 0) {
    int e = errno;
    close(in);
    return Fail(e);
  }
  bool ok = CopyBytes(in, out);
  // Saved at once, since futimens and close may overwrite errno.
  int e = errno;
  if (ok) {
    // Set after the last write, which would otherwise move the modification time to now.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
  }
  // Some file systems report a failed write only at close, so its result decides whether the copy
  // succeeded.
  if (close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  close(in);
  if (!ok) {
    unlink(to);  // never leave a partial copy behind
    // Fail(0) would store ERROR_SUCCESS, so a missing errno is replaced by EIO.
    return Fail(e ? e : EIO);
  }
  return TRUE;
}

BOOL CreateDirectoryA(const char* path, void* /*security*/) {
  if (!path) return Fail(ENOENT);
  return mkdir(path, 0777) == 0 ? TRUE : Fail(errno);
}

bool WinPatternMatches(const char* pattern, const char* name) {
  if (Glob(pattern, name)) return true;
  size_t n = strlen(pattern);
  // "README.*" is tried again as "README", and "*.*" as "*", which matches names without a dot
  // too.
  if (n >= 2 && pattern[n - 1] == '*' && pattern[n - 2] == '.') {
    std::string head(pattern, n - 2);  // "name.*" also matches "name"
    return Glob(head.c_str(), name);
  }
  return false;
}

HANDLE FindFirstFileA(const char* search, WIN32_FIND_DATAA* data) {
  if (!search || !data) {
    Fail(ENOENT);
    return INVALID_HANDLE_VALUE;
  }
  const char* slash = strrchr(search, '/');
  auto* f = new FindHandle;
  if (slash) {
    f->folder.assign(search, static_cast<size_t>(slash - search));
    f->pattern = slash + 1;
  } else {
    f->folder = ".";
    f->pattern = search;
  }
  // "/x*" leaves folder empty, meaning the root; opening needs "/", while folder stays empty for
  // joining names.
  std::string open_at = f->folder.empty() ? "/" : f->folder;
  struct stat st;
  f->dir = (stat(open_at.c_str(), &st) == 0) ? opendir(open_at.c_str()) : nullptr;
  if (!f->dir) {
    Fail(errno);
    delete f;
    return INVALID_HANDLE_VALUE;
  }
  f->device = st.st_dev;
  // Without a first match no handle exists, so everything is released here and the caller has
  // nothing to close.
  if (!NextMatch(f, data)) {
    closedir(f->dir);
    delete f;
    tLastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  return f;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
  FindHandle* f = AsFind(find);
  if (!f || !data) return Fail(EBADF);
  if (NextMatch(f, data)) return TRUE;
  tLastError = ERROR_NO_MORE_FILES;
  return FALSE;
}

BOOL FindClose(HANDLE find) {
  FindHandle* f = AsFind(find);
  if (!f) return Fail(EBADF);
  closedir(f->dir);
  f->magic = 0;
  delete f;
  return TRUE;
}

UINT SetErrorMode(UINT mode) {
  UINT old = gErrorMode;
  gErrorMode = mode;
  return old;
}

namespace {
// "/tmp/" needs 6 bytes: a buffer of 5 is left untouched and 6 is returned, while a buffer of 6 is
// filled and 5 is returned. A result not below bufferLength therefore means nothing was copied.
DWORD CopyOut(const std::string& text, DWORD bufferLength, char* buffer) {
  DWORD need = static_cast<DWORD>(text.size()) + 1;
  if (!buffer || bufferLength < need) return need;
  memcpy(buffer, text.c_str(), need);
  return need - 1;
}
}  // namespace

DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer) {
  // With a null buffer glibc allocates the result, hence the free below.
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) {
    Fail(errno);
    return 0;
  }
  std::string text(cwd);
  free(cwd);
  return CopyOut(text, bufferLength, buffer);
}

DWORD GetTempPathA(DWORD bufferLength, char* buffer) {
  const char* env = getenv("TMPDIR");
  // A relative or empty TMPDIR is ignored, so text is never empty when back() looks at it.
  std::string text = (env && *env == '/') ? env : "/tmp";
  if (text.back() != '/') text += '/';
  return CopyOut(text, bufferLength, buffer);
}

// Built on the first call and then kept; the pointer holds until WinSetCommandLine changes the
// string. Arguments are separated by zero bytes in /proc, so "app", "a b" becomes app "a b".
const char* GetCommandLineA() {
  if (!gCommandLineSet) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string line;
    size_t start = 0;
    while (start < raw.size()) {
      size_t end = raw.find('\0', start);
      if (end == std::string::npos) end = raw.size();
      std::string arg = raw.substr(start, end - start);
      if (!line.empty()) line += ' ';
      if (arg.find(' ') != std::string::npos)
        line += '"' + arg + '"';
      else
        line += arg;
      start = end + 1;
    }
    gCommandLine = line;
    gCommandLineSet = true;
  }
  return gCommandLine.c_str();
}

void WinSetCommandLine(const char* text) {
  // A null text clears the flag, so the next GetCommandLineA reads /proc again.
  gCommandLineSet = text != nullptr;
  gCommandLine = text ? text : "";
}
