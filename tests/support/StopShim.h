// A write shim for stop-point tests: the file-changing calls of this program (pwrite, write,
// ftruncate, fsync, fdatasync, rename, unlink; with gEveryFileCall also the opens that may create
// or write and fchmod) are counted, and a forked writer can be killed at call N, before it or after
// half of its bytes; or, from call N on, data writes fail as on a full disk. Unarmed, every call
// passes straight through.
// Include it in exactly one source file of a test program; other files of the same program define
// STOPSHIM_CONTROLS_ONLY before including it (and undefine it after), for the controls without
// the calls; in a unity build the calls still come with the file that wants them.
#ifndef STOPSHIM_CONTROLS_H
#define STOPSHIM_CONTROLS_H
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace stopshim {

inline long gCalls = 0;
inline long gStopAt = 0;    // 0: never stop
inline bool gHalf = false;  // stop after writing half the bytes of the call
inline bool gCounting = false;
inline long gNoSpaceFrom = 0;  // 0: never; else data writes from this call on fail with ENOSPC
inline bool gEveryFileCall = false;  // also count the opens that may create or write, and fchmod

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// True when this call is the one to stop at (the caller then stops, after its half-write).
inline bool Arrive() {
  if (!gCounting) return false;
  ++gCalls;
  return gStopAt > 0 && gCalls == gStopAt;
}

// The writer's end at its stop point: killed, as by the system, with nothing run on the way out.
[[noreturn]] inline void Stop() {
  ::kill(::getpid(), SIGKILL);
  _exit(0);
}

inline std::string gNoSpaceUnder;  // "": every file; else data writes to files under it fail with ENOSPC
inline long gRoomUnder = 0;        // data writes under gNoSpaceUnder that still find room

// True when this data write is to fail for lack of space (after Arrive counted it).
inline bool NoSpace(int fd) {
  if (!gCounting) return false;
  if (!gNoSpaceUnder.empty()) {
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    if (n <= 0 || std::string(path, size_t(n)).rfind(gNoSpaceUnder, 0) != 0) return false;
    return gRoomUnder-- <= 0;
  }
  return gNoSpaceFrom > 0 && gCalls >= gNoSpaceFrom;
}

// Runs writer in this process with every data write to a file under folder (a path ending in
// "/") failing as on a full disk, after the first `room` of them; the other files are written.
inline void RunWithFullFolder(const std::function<void()>& writer, const std::string& folder, long room = 0) {
  gCalls = 0;
  gStopAt = 0;
  gNoSpaceFrom = 0;
  gNoSpaceUnder = folder;
  gRoomUnder = room;
  gCounting = true;
  writer();
  gCounting = false;
  gNoSpaceUnder.clear();
}

// Runs writer in this process with data writes failing, as on a full disk, from file-changing
// call n on; answers the number of calls it made.
inline long RunWithFullDisk(const std::function<void()>& writer, long n) {
  gCalls = 0;
  gStopAt = 0;
  gNoSpaceFrom = n;
  gCounting = true;
  writer();
  gCounting = false;
  gNoSpaceFrom = 0;
  return gCalls;
}

// Runs writer in a forked child that is killed at file-changing call n (0: never); answers the
// number of calls the child made when it ran to its end, or -1 when it was killed or failed.
inline long RunStopped(const std::function<void()>& writer, long n, bool half) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    gCalls = 0;
    gStopAt = n;
    gHalf = half;
    gCounting = true;
    writer();
    gCounting = false;
    long calls = gCalls;
    (void)!::write(fds[1], &calls, sizeof calls);
    _exit(0);
  }
  close(fds[1]);
  long calls = -1;
  if (::read(fds[0], &calls, sizeof calls) != sizeof calls) calls = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return calls;
}

// What a fresh reader finds after a stopped writer.
enum Outcome { kOld, kNew, kError, kMixed };

struct Tally {
  int points = 0, olds = 0, news = 0, errors = 0, mixed = 0;
};

// Stops the writer at each of its `calls` file-changing calls (about `samples` of them when there
// are more), before the call and after half of it, restoring the old file before each run, and
// tallies what `look` finds.
inline Tally Sweep(const std::function<void()>& writer, long calls, long samples,
                   const std::function<void()>& restore, const std::function<Outcome()>& look) {
  Tally t;
  const long step = calls > samples ? calls / samples + 1 : 1;
  for (long n = 1; n <= calls; n += step)
    for (bool half : {false, true}) {
      restore();
      RunStopped(writer, n, half);
      ++t.points;
      switch (look()) {
        case kOld: ++t.olds; break;
        case kNew: ++t.news; break;
        case kError: ++t.errors; break;
        case kMixed: ++t.mixed; break;
      }
    }
  std::printf("stop points %d: old %d, new %d, error %d, mixed %d\n", t.points, t.olds, t.news, t.errors,
              t.mixed);
  return t;
}

}  // namespace stopshim

#endif  // STOPSHIM_CONTROLS_H

#if !defined(STOPSHIM_CONTROLS_ONLY) && !defined(STOPSHIM_CALLS_H)
#define STOPSHIM_CALLS_H
extern "C" {

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  static auto next = stopshim::Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (stopshim::Arrive()) {
    if (stopshim::gHalf && n > 1) next(fd, buf, n / 2, off);
    stopshim::Stop();
  }
  if (stopshim::NoSpace(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return next(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) { return pwrite(fd, buf, n, off); }

ssize_t write(int fd, const void* buf, size_t n) {
  static auto next = stopshim::Next<ssize_t (*)(int, const void*, size_t)>("write");
  // Only files: the pipes and terminals of the test itself are not counted.
  if (stopshim::gCounting && fd > 2) {
    if (stopshim::Arrive()) {
      if (stopshim::gHalf && n > 1) next(fd, buf, n / 2);
      stopshim::Stop();
    }
    if (stopshim::NoSpace(fd)) {
      errno = ENOSPC;
      return -1;
    }
  }
  return next(fd, buf, n);
}

int ftruncate(int fd, off_t len) noexcept {
  static auto next = stopshim::Next<int (*)(int, off_t)>("ftruncate");
  if (stopshim::Arrive()) stopshim::Stop();
  return next(fd, len);
}

int ftruncate64(int fd, off_t len) noexcept { return ftruncate(fd, len); }

int fsync(int fd) {
  static auto next = stopshim::Next<int (*)(int)>("fsync");
  if (stopshim::Arrive()) stopshim::Stop();
  return next(fd);
}

int fdatasync(int fd) {
  static auto next = stopshim::Next<int (*)(int)>("fdatasync");
  if (stopshim::Arrive()) stopshim::Stop();
  return next(fd);
}

int rename(const char* from, const char* to) noexcept {
  static auto next = stopshim::Next<int (*)(const char*, const char*)>("rename");
  if (stopshim::Arrive()) stopshim::Stop();
  return next(from, to);
}

// Named through their symbols: the C library's headers may define open as an inline wrapper.
int StopShimOpen(const char* path, int flags, ...) __asm__("open");
int StopShimOpen(const char* path, int flags, ...) {
  static auto next = stopshim::Next<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list ap;
    va_start(ap, flags);
    mode = mode_t(va_arg(ap, unsigned));
    va_end(ap);
  }
  if (stopshim::gEveryFileCall && (flags & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) && stopshim::Arrive())
    stopshim::Stop();
  return next(path, flags, mode);
}

int fchmod(int fd, mode_t mode) noexcept {
  static auto next = stopshim::Next<int (*)(int, mode_t)>("fchmod");
  if (stopshim::gEveryFileCall && stopshim::Arrive()) stopshim::Stop();
  return next(fd, mode);
}

int unlink(const char* path) noexcept {
  static auto next = stopshim::Next<int (*)(const char*)>("unlink");
  if (stopshim::Arrive()) stopshim::Stop();
  return next(path);
}

}  // extern "C"
#endif  // STOPSHIM_CALLS_H
