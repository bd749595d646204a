// The processes that run filter modules: their start, the one started ahead for the next run, and
// the end of a module's process with everything it started.
#include "plugins/host/FilterProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "plugins/host/FilterChannel.h"
#include "plugins/host/FilterIsolation.h"

extern char** environ;

namespace {

// Starts the module's process with its end of the channel as descriptor 3, leading a process
// group of its own (whatever the module starts is in it and ends with it); its id, or -1.
pid_t StartProcess(const std::string& program, int childEnd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // The program's own id: the process ends once its parent is no longer this one.
  std::string arg0 = program, flag = "--filter-channel", fd = "3", parentFlag = "--filter-parent",
              parent = std::to_string(::getpid());
  char* argv[] = {arg0.data(), flag.data(), fd.data(), parentFlag.data(), parent.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The whole of a small file under /proc ("" when there is none).
std::string ProcText(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buffer, std::size_t(n));
  ::close(fd);
  return text;
}

// The parent of a live process (not one that has ended and waits to be collected), or 0.
pid_t LiveParentOf(pid_t pid) {
  const std::string line = ProcText("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may hold anything: the state and the parent follow its last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos || close + 4 > line.size()) return 0;
  const char state = line[close + 2];
  if (state == 'Z' || state == 'X') return 0;
  return pid_t(std::atol(line.c_str() + close + 4));
}

// Whether the kernel lists each thread's children (/proc/PID/task/TID/children).
bool ChildrenListed() {
  static const bool listed =
      ::access(("/proc/self/task/" + std::to_string(::gettid()) + "/children").c_str(), R_OK) == 0;
  return listed;
}

// The children of a process as its threads list them.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> out;
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(task.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string text = ProcText(task + "/" + e->d_name + "/children");
    for (const char* p = text.c_str(); *p;) {
      char* end = nullptr;
      const long id = std::strtol(p, &end, 10);
      if (end == p) break;
      if (id > 0) out.push_back(pid_t(id));
      p = end;
    }
  }
  ::closedir(d);
  return out;
}

// The live processes below pid (children, theirs, and on): from the children the kernel lists,
// else from every process's parent.
std::set<pid_t> LiveDescendantsOf(pid_t pid) {
  std::set<pid_t> below;
  if (ChildrenListed()) {
    std::vector<pid_t> open{pid};
    while (!open.empty()) {
      const pid_t p = open.back();
      open.pop_back();
      for (pid_t c : ChildrenOf(p))
        if (LiveParentOf(c) == p && below.insert(c).second) open.push_back(c);
    }
    return below;
  }
  std::map<pid_t, pid_t> parents;
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d)) {
      char* end = nullptr;
      const long id = std::strtol(e->d_name, &end, 10);
      if (id > 0 && end && *end == '\0') parents[pid_t(id)] = LiveParentOf(pid_t(id));
    }
    ::closedir(d);
  }
  below.insert(pid);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [child, parent] : parents)
      if (parent > 0 && below.count(parent) && below.insert(child).second) grew = true;
  }
  below.erase(pid);
  return below;
}

}  // namespace

// Ends every process below pid, also those started while it works (each round finds them), and
// those that left its process group (a new session): pid adopts the orphans below it.
void EndProcessesBelow(pid_t pid) {
  for (int round = 0; round < 1000; ++round) {
    const std::set<pid_t> below = LiveDescendantsOf(pid);
    if (below.empty()) return;
    for (pid_t p : below) ::kill(p, SIGKILL);
    // The module's own process collects what it adopted.
    if (pid == ::getpid())
      while (::waitpid(-1, nullptr, WNOHANG) > 0) {
      }
  }
}

// Ends a module process with every process it started, and collects it: its wait status.
int EndProcessGroup(pid_t pid) {
  EndProcessesBelow(pid);
  // The group is signalled before its leader is collected, so that its id cannot have gone to
  // another process.
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

namespace {

// The processes being ended aside, each on a thread of its own that ends with it; the program's
// end waits for them.
class EndingAside {
 public:
  ~EndingAside() { AwaitAll(); }
  void Add(pid_t pid, int socket) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ++running_;
    }
    try {
      std::thread([this, pid, socket] {
        EndProcessGroup(pid);
        ::close(socket);
        std::lock_guard<std::mutex> hold(mutex_);
        --running_;
        done_.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: ended here.
      EndProcessGroup(pid);
      ::close(socket);
      std::lock_guard<std::mutex> hold(mutex_);
      --running_;
    }
  }
  void AwaitAll() {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [this] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int running_ = 0;
};

EndingAside& Aside() {
  static EndingAside aside;
  return aside;
}

}  // namespace

void EndProcessGroupAside(pid_t pid, int socket) { Aside().Add(pid, socket); }

void AwaitProcessesEndedAside() { Aside().AwaitAll(); }

SharedPixelBlock* KeptFilterBlocks() {
  static SharedPixelBlock blocks[kFilterSlots];
  return blocks;
}

namespace {

// Starts a module process of the program; 0, or the failure's detail.
int32_t Launch(const std::string& program, ModuleProcess* p) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -int32_t(errno);
  // Descriptor 3 of the new process: the spawn's dup2 makes it inheritable.
  const int childEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  ::close(pair[1]);
  const pid_t pid = childEnd >= 0 ? StartProcess(program, childEnd) : -1;
  if (childEnd >= 0) ::close(childEnd);
  if (pid < 0) {
    ::close(pair[0]);
    return 2;
  }
  *p = ModuleProcess{pid, pair[0], program};
  // The blocks kept from earlier runs go with the start: the process maps them while it starts.
  SharedPixelBlock* blocks = KeptFilterBlocks();
  for (int slot = 0; slot < kFilterSlots; ++slot) {
    if (blocks[slot].Size() == 0) continue;
    FilterMessageWriter w;
    w.Put(uint32_t(kFilterOpSegment)).Put(uint32_t(slot)).Put(int64_t(blocks[slot].Size()));
    if (SendFilterMessage(p->socket, w.bytes, blocks[slot].Fd())) p->given |= 1u << slot;
  }
  return 0;
}

// The process the next run takes: started ahead (a process's start is most of a short run), it
// waits for its module; each run still has a process of its own. It ends with the program, whose
// end of the channel closes.
ModuleProcess gSpare;

void DropSpare() {
  if (gSpare.pid > 0) EndProcessGroup(gSpare.pid);
  if (gSpare.socket >= 0) ::close(gSpare.socket);
  gSpare = ModuleProcess();
}

}  // namespace

void StartSpare(const std::string& program) {
  if (gSpare.pid > 0) return;
  if (Launch(program, &gSpare) != 0) gSpare = ModuleProcess();
}

namespace {

// Takes the process's word that it has started and waits for its module, waiting for it up to
// milliseconds; false when it has not said so by then or cannot (it ended).
bool HearReady(ModuleProcess& p, int milliseconds) {
  if (p.ready) return true;
  if (p.socket < 0) return false;
  pollfd in{p.socket, POLLIN, 0};
  int r;
  while ((r = ::poll(&in, 1, milliseconds)) < 0 && errno == EINTR) {
  }
  if (r <= 0) return false;
  std::vector<uint8_t> bytes;
  if (!ReceiveFilterMessage(p.socket, &bytes)) return false;
  FilterMessageReader reader(bytes.data(), bytes.size());
  p.ready = reader.Get<uint32_t>() == kFilterOpAlive && !reader.Failed();
  return p.ready;
}

}  // namespace

// The spare when it is there for the program and still runs; else a new process.
int32_t TakeProcess(const std::string& program, ModuleProcess* p) {
  if (gSpare.pid > 0) {
    int status = 0;
    if (gSpare.program == program && ::waitpid(gSpare.pid, &status, WNOHANG) == 0) {
      *p = gSpare;
      gSpare = ModuleProcess();
      return 0;
    }
    if (gSpare.program == program) gSpare.pid = -1;  // ended, and now collected
    DropSpare();
  }
  return Launch(program, p);
}

void KeepFilterBlocksWithin(std::size_t bytes) {
  SharedPixelBlock* blocks = KeptFilterBlocks();
  std::size_t kept = 0;
  for (int slot = 0; slot < kFilterSlots; ++slot) kept += blocks[slot].Size();
  if (kept > bytes)
    for (int slot = 0; slot < kFilterSlots; ++slot) blocks[slot].Reset();
}

void EndSpareFilterProcess() {
  DropSpare();
  AwaitProcessesEndedAside();
  KeepFilterBlocksWithin(0);
}

bool AwaitSpareFilterProcess(int milliseconds) {
  AwaitProcessesEndedAside();
  if (gSpare.pid <= 0) return false;
  if (HearReady(gSpare, milliseconds)) return true;
  // Silent on a closed channel: it ended.
  pollfd in{gSpare.socket, POLLIN, 0};
  if (::poll(&in, 1, 0) > 0) DropSpare();
  return false;
}
