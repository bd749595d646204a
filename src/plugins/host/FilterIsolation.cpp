// A filter module in a process of its own. The module's process loads the module, drives it
// through its selectors and offers it the callback suites; whatever needs the program (the images,
// the mask, the abort test, progress, properties) is a call over the channel, answered by the
// program's host interface. The pixel buffers are shared memory blocks that the program makes and
// both sides map, so pixels never travel through the channel.
#include "plugins/host/FilterIsolation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "plugins/host/FilterChannel.h"
#include "plugins/host/FilterRun.h"
#include "win/WinMemory.h"
#include "xvt/xvt_native.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string& ProgramPath() {
  static std::string p;
  return p;
}
int gTimeoutMs = 0;
constexpr int kDefaultTimeoutMs = 60000;
// An Escape the module does not take within this time ends its process.
constexpr int kEscapeGraceMs = 1000;
// Milliseconds the end of a module's process is awaited after its channel closed.
constexpr int kEndGraceMs = 5000;
// How long the module's process may take to start.
constexpr int kStartMs = 30000;

std::vector<uint8_t> HandleBytes(TqHandle h) {
  std::vector<uint8_t> out;
  if (!h) return out;
  const std::size_t n = GlobalSize(h);
  if (const void* p = GlobalLock(h)) {
    out.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    GlobalUnlock(h);
  }
  return out;
}

// A handle holding the bytes (the given one resized, or a new one).
TqHandle BytesHandle(TqHandle h, const std::vector<uint8_t>& bytes) {
  if (h) {
    if (!GlobalReAlloc(h, bytes.size(), GMEM_MOVEABLE)) return h;
  } else {
    h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!h) return nullptr;
  }
  if (void* p = GlobalLock(h)) {
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  return h;
}

// ---- the program's side ----

// Serves one run's calls with the program's host interface.
class FilterServer {
 public:
  FilterServer(FilterChannelEnd& channel, PSFilterPlugin::PSFilterHostIF& host) : channel_(channel), host_(host) {}

  // Answers one call (the answer queued); false when the run ended (ended set) or the call was
  // malformed.
  bool Serve(const std::vector<uint8_t>& bytes, FilterCall* call) {
    std::vector<std::size_t> sizes;
    for (const SharedPixelBlock& b : blocks_) sizes.push_back(b.Size());
    if (!DecodeFilterCall(bytes.data(), bytes.size(), sizes, call)) return false;
    if (readyAhead) {
      readyAhead = false;
      if (call->op == kFilterOpAlive) return true;
    }
    ended = call->op == kFilterOpEnd;
    spoken = true;
    FilterMessageWriter w;
    int passFd = -1;
    switch (call->op) {
      case kFilterOpEnd:
        return false;
      case kFilterOpAlive:
        return true;
      case kFilterOpGetImage:
        PutImage(w);
        break;
      case kFilterOpTestAbort:
        w.Put(uint8_t(host_.TestAbort()));
        break;
      case kFilterOpProgress:
        host_.UpdateProgress(call->values[0], call->values[1]);
        break;
      case kFilterOpGetProperty: {
        intptr_t simple = 0;
        TqHandle complex = nullptr;
        const int16_t r = host_.GetProperty(call->signature, call->key, call->index, &simple, &complex);
        w.Put(r).Put(int64_t(simple)).Put(uint8_t(complex != nullptr));
        const std::vector<uint8_t> b = HandleBytes(complex);
        w.PutBytes(b.data(), b.size());
        if (complex) GlobalFree(complex);
        break;
      }
      case kFilterOpSetProperty:
        w.Put(host_.SetProperty(call->signature, call->key, call->index, call->simple, nullptr));
        break;
      case kFilterOpReserve:
        w.Put(host_.ReserveBufferSpace(call->values[0]));
        break;
      case kFilterOpCopySource:
        w.Put(host_.CopySourceToDestination());
        break;
      case kFilterOpRead:
      case kFilterOpWrite: {
        const FilterWireArea& a = call->area;
        const FilterBuffer b{a.colBytes, a.rowBytes, 1, blocks_[a.slot].Data() + a.offset};
        int32_t r = 1;
        if (call->op == kFilterOpWrite) r = host_.WriteOutputData(a.request, b, call->masked);
        else if (call->which == 0) r = host_.ReadImageData(a.request, b);
        else if (call->which == 1) r = host_.ReadMaskData(a.request, b);
        else r = host_.ReadOutputData(a.request, b);
        w.Put(r);
        break;
      }
      case kFilterOpReadFrom: {
        const FilterWireArea &a = call->area, &f = call->from;
        const FilterBuffer b{a.colBytes, a.rowBytes, 1, blocks_[a.slot].Data() + a.offset};
        const FilterBuffer source{f.colBytes, f.rowBytes, 1, blocks_[f.slot].Data() + f.offset};
        w.Put(host_.ReadOutputDataFrom(a.request, b, source));
        break;
      }
      case kFilterOpEndFilter:
        // The module's work is done: the next run's process starts while the result is finished.
        if (beforeEnd) beforeEnd();
        host_.EndFilter(call->values[0] != 0, call->values[1] != 0, call->values[2] != 0);
        endFilterCalled = true;
        break;
      case kFilterOpSegment: {
        SharedPixelBlock& b = blocks_[std::size_t(call->values[0])];
        const bool ok = b.Create(std::size_t(call->bytes));
        w.Put(int32_t(ok ? 0 : 1));
        passFd = ok ? b.Fd() : -1;
        break;
      }
      default:
        return false;
    }
    return channel_.Queue(w.bytes, passFd);
  }

  std::function<void()> beforeEnd;
  bool readyAhead = false;
  bool imageGiven = false;
  bool endFilterCalled = false;
  bool ended = false;
  bool spoken = false;

 private:
  void PutImage(FilterMessageWriter& w) {
    PSImage::Info* image = host_.GetImage();
    imageGiven = image != nullptr;
    w.Put(uint8_t(imageGiven));
    if (!image) return;
    w.PutString(image->GetName());
    w.Put(image->GetModeBit()).Put(image->GetWidth()).Put(image->GetHeight());
    w.Put(image->GetHorizontalResolution()).Put(image->GetVerticalResolution()).Put(image->GetPlanes());
    w.Put(host_.GetSignature()).Put(host_.GetSerialNumber());
    w.Put(int32_t(host_.WantsParameters())).Put(int32_t(host_.SupportsPadding()));
    w.Put(int32_t(host_.SupportsAbsolute())).Put(int32_t(host_.GetSamplingSupport()));
    w.Put(host_.GetFilterCase()).Put(host_.GetFilterRect()).Put(int32_t(host_.HasMask()));
    w.Put(host_.GetForeground()).Put(host_.GetBackground());
    int16_t tw = 0, th = 0;
    host_.GetInputTileSize(&tw, &th);
    w.Put(tw).Put(th);
    host_.GetOutputTileSize(&tw, &th);
    w.Put(tw).Put(th);
    host_.GetMaskTileSize(&tw, &th);
    w.Put(tw).Put(th);
    w.Put(host_.SpaceAvailable());
    const void* platform = host_.GetPlatformData();
    int32_t window = 0;
    if (platform) std::memcpy(&window, platform, sizeof window);
    w.Put(window).Put(host_.GetSupportedModes()).Put(host_.GetMonitor());
  }

  FilterChannelEnd& channel_;
  PSFilterPlugin::PSFilterHostIF& host_;
  SharedPixelBlock blocks_[kFilterSlots];
};

std::string DefaultProgram() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : (self.parent_path() / "tessaly-filter").string();
}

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
  std::string arg0 = program, flag = "--filter-channel", fd = "3";
  char* argv[] = {arg0.data(), flag.data(), fd.data(), nullptr};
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

// A started module process and the program's end of its channel.
struct ModuleProcess {
  pid_t pid = -1;
  int socket = -1;
  std::string program;
  bool ready = false;  // it said it waits for its module
};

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

void StartSpare(const std::string& program) {
  if (gSpare.pid > 0) return;
  if (Launch(program, &gSpare) != 0) gSpare = ModuleProcess();
}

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

}  // namespace

void SetFilterProcessProgram(const std::string& path) { ProgramPath() = path; }

std::string FilterProcessProgram() { return ProgramPath().empty() ? DefaultProgram() : ProgramPath(); }

void SetFilterModuleTimeout(int milliseconds) { gTimeoutMs = milliseconds; }

void EndSpareFilterProcess() { DropSpare(); }

bool AwaitSpareFilterProcess(int milliseconds) {
  if (gSpare.pid <= 0) return false;
  if (HearReady(gSpare, milliseconds)) return true;
  // Silent on a closed channel: it ended.
  pollfd in{gSpare.socket, POLLIN, 0};
  if (::poll(&in, 1, 0) > 0) DropSpare();
  return false;
}

int32_t PSFilterPlugin::RunIsolated(HostInterface* hostInterface) {
  auto* host = dynamic_cast<PSFilterHostIF*>(hostInterface);
  result_.Clear();
  errorString_ = nullptr;
  auto* code = dynamic_cast<HPluginX86CodeWin*>(code_.get());
  if (!host || !code || CurrentFilterRun()) {
    result_.Record(7, -30999, nullptr);
    return result_.errorClass;
  }
  const std::string program = FilterProcessProgram();
  ModuleProcess process;
  if (const int32_t failure = TakeProcess(program, &process)) {
    result_.Record(kModuleProcessMissing, failure, nullptr);
    return result_.errorClass;
  }
  const pid_t pid = process.pid;
  const int socket = process.socket;

  FilterMessageWriter begin;
  begin.Put(uint32_t(kFilterOpBegin)).PutString(code->Path()).PutString(code->EntryName(0));
  begin.Put(majorVersion).Put(requiredHost).Put(int64_t(data));
  begin.PutBytes(filterCaseInfo, sizeof filterCaseInfo);
  const std::vector<uint8_t> params = HandleBytes(parameters);
  begin.Put(uint8_t(parameters != nullptr)).PutBytes(params.data(), params.size());
  // The program's window, which the module's own dialog (shown before any image is asked for) is
  // kept over.
  int32_t window = 0;
  if (const void* platform = host->GetPlatformData()) std::memcpy(&window, platform, sizeof window);
  begin.Put(window);

  FilterRunState marker;
  marker.module = this;
  marker.host = host;
  SetCurrentFilterRun(&marker);
  // The program never waits on the channel: a frame that stops halfway, or answers the module
  // does not read, leave the loop turning until the time-out or Escape ends the run.
  FilterChannelEnd channel(socket);
  FilterServer server(channel, *host);
  // A process still starting says it is ready first: that word is not the module's.
  server.readyAhead = !process.ready;
  server.beforeEnd = [&program] { StartSpare(program); };
  FilterCall call;
  bool ended = false, cancelled = false, silent = false;
  const int timeout = gTimeoutMs > 0 ? gTimeoutMs : kDefaultTimeoutMs;
  if (channel.Queue(begin.bytes)) {
    Clock::time_point heard = Clock::now(), events = heard, escape{};
    bool escapeSeen = false;
    std::vector<uint8_t> bytes;
    while (true) {
      // Calls are answered in turn: the next is read once the last answer is gone.
      // The module's process ending is seen at once (not only when the channel closes: a process
      // it started may hold the channel open); what it sent before is still read. It is not
      // collected here, so that its group's id stays its own until the group is ended.
      siginfo_t end{};
      const bool exited = ::waitid(P_PID, id_t(pid), &end, WEXITED | WNOHANG | WNOWAIT) == 0 && end.si_pid == pid;
      const bool sending = channel.Sending();
      pollfd p{socket, short(sending ? POLLOUT : POLLIN), 0};
      const int ready = ::poll(&p, 1, exited ? 0 : 20);
      const Clock::time_point now = Clock::now();
      if (ready > 0 && !(sending ? channel.Flush() : channel.Receive())) break;
      if (exited && ready <= 0) break;
      if (!channel.Sending() && channel.TakeFrame(&bytes)) {
        // Only a whole call is heard: a frame that stops halfway is silence.
        heard = now;
        if (!server.Serve(bytes, &call)) {
          ended = server.ended;
          break;
        }
        if (!channel.Flush()) break;
      }
      // The program's windows stay drawn; input waits in the key hold.
      if (now - events >= std::chrono::milliseconds(50)) {
        events = now;
        int vk = 0;
        BOOL control = FALSE;
        const bool pending = PeekKeyDown(&vk, &control) && vk == VK_ESCAPE;
        if (!pending) {
          escapeSeen = false;
        } else if (!escapeSeen) {
          escapeSeen = true;
          escape = now;
        } else if (now - escape >= std::chrono::milliseconds(kEscapeGraceMs)) {
          // A module that does not look for Escape is ended.
          TakeKeyDown();
          cancelled = true;
          break;
        }
      }
      // The process's own start (before it first speaks) is not the module's work.
      if (now - heard >= std::chrono::milliseconds(server.spoken ? timeout : std::max(timeout, kStartMs))) {
        silent = true;
        break;
      }
    }
  }
  // A channel that closed is most often a module's process that ended: its end (after what it
  // left running) is awaited a moment, so that its own status is the one reported.
  if (!ended && !cancelled && !silent) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kEndGraceMs);
    siginfo_t end{};
    while (!(::waitid(P_PID, id_t(pid), &end, WEXITED | WNOHANG | WNOWAIT) == 0 && end.si_pid == pid) &&
           Clock::now() < until)
      ::poll(nullptr, 0, 10);
  }
  // The run is over: the module's process ends here, whatever it still does, and everything it
  // started ends with it.
  const int status = EndProcessGroup(pid);
  ::close(socket);
  StartSpare(program);

  if (ended) {
    result_.Clear();
    result_.errorClass = call.errorClass;
    result_.code = call.code;
    result_.text = call.text;
    data = call.data;
    if (call.hasParameters) parameters = BytesHandle(parameters, call.parameters);
    if (!call.text.empty()) {
      errorBuffer_[0] = uint8_t(call.text.size());
      std::memcpy(errorBuffer_ + 1, call.text.data(), call.text.size());
      errorString_ = errorBuffer_;
    }
  } else if (cancelled) {
    result_.Record(MapResult(TQ_ERR_CANCELLED), TQ_ERR_CANCELLED, nullptr);
  } else if (silent) {
    result_.Record(kModuleStoppedAnswering, timeout / 1000, nullptr);
  } else {
    const int32_t detail = WIFSIGNALED(status) ? WTERMSIG(status) : WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    result_.Record(kModuleEndedUnexpectedly, detail, nullptr);
  }
  // A module that reports success without finishing the filter it began has failed.
  if (ended && result_.errorClass == 0 && server.imageGiven && !server.endFilterCalled)
    result_.Record(kModuleEndedUnexpectedly, 0, nullptr);
  // A run cut short still ends: its partial result is thrown away.
  if (server.imageGiven && !server.endFilterCalled) host->EndFilter(true, true, false);
  SetCurrentFilterRun(nullptr);
  return result_.errorClass;
}

// ---- the module's side ----

namespace {

class RemoteImage : public PSImage::Info {
 public:
  std::string GetName() const override { return name; }
  int32_t GetModeBit() const override { return modeBit; }
  int32_t GetWidth() const override { return width; }
  int32_t GetHeight() const override { return height; }
  float GetHorizontalResolution() const override { return hres; }
  float GetVerticalResolution() const override { return vres; }
  int32_t GetPlanes() const override { return planes; }

  std::string name;
  int32_t modeBit = 8, width = 0, height = 0, planes = 3;
  float hres = 0, vres = 0;
};

// The program's host interface as the module's process reaches it; also the home of the areas'
// pixel buffers (blocks the program makes and both sides map).
class RemoteHost : public PSFilterPlugin::PSFilterHostIF, public FilterAreaMemory {
 public:
  explicit RemoteHost(int socket) : socket_(socket) {}

  uint32_t GetSignature() const override { return signature_; }
  int32_t GetSerialNumber() const override { return serial_; }
  // The program is asked at most every kAskEvery; in between its last answer stands (an abort,
  // once answered, always does).
  uint8_t TestAbort() override {
    const Clock::time_point now = Clock::now();
    if (aborted_ || now - asked_ < kAskEvery) return aborted_;
    asked_ = now;
    aborted_ = Answer(Call(Op(kFilterOpTestAbort))).Get<uint8_t>();
    return aborted_;
  }
  // Reports closer together than kAskEvery are left out, but for the first and the last.
  void UpdateProgress(int32_t done, int32_t total) override {
    const Clock::time_point now = Clock::now();
    if (reported_ && done < total && now - lastReport_ < kAskEvery) return;
    reported_ = true;
    lastReport_ = now;
    Call(Op(kFilterOpProgress).Put(done).Put(total));
  }
  int16_t GetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple, TqHandle* complex) override {
    const std::vector<uint8_t> reply = Call(Op(kFilterOpGetProperty).Put(signature).Put(key).Put(index));
    FilterMessageReader r = Answer(reply);
    const int16_t result = r.Get<int16_t>();
    const int64_t value = r.Get<int64_t>();
    const bool hasComplex = r.Get<uint8_t>() != 0;
    std::vector<uint8_t> bytes;
    r.GetBytes(&bytes, kFilterMaxMessage);
    if (result == 0 && simple) *simple = intptr_t(value);
    if (result == 0 && complex && hasComplex) *complex = BytesHandle(nullptr, bytes);
    return result;
  }
  int16_t SetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t simple, TqHandle) override {
    return Answer(Call(Op(kFilterOpSetProperty).Put(signature).Put(key).Put(index).Put(int64_t(simple))))
        .Get<int16_t>();
  }
  int32_t SpaceAvailable() override { return space_; }
  void* GetPlatformData() override { return &window_; }
  uint32_t GetSupportedModes() const override { return modes_; }
  TqMonitor GetMonitor() const override { return monitor_; }
  int32_t ReserveBufferSpace(int32_t bytes) override {
    return Answer(Call(Op(kFilterOpReserve).Put(bytes))).Get<int32_t>();
  }

  int WantsParameters() const override { return wants_; }
  int SupportsPadding() const override { return padding_; }
  int SupportsAbsolute() const override { return absolute_; }
  int GetSamplingSupport() const override { return sampling_; }
  PSImage::Info* GetImage() override {
    const std::vector<uint8_t> reply = Call(Op(kFilterOpGetImage));
    FilterMessageReader r = Answer(reply);
    if (!r.Get<uint8_t>()) return nullptr;
    r.GetString(&image_.name, 4096);
    image_.modeBit = r.Get<int32_t>(), image_.width = r.Get<int32_t>(), image_.height = r.Get<int32_t>();
    image_.hres = r.Get<float>(), image_.vres = r.Get<float>(), image_.planes = r.Get<int32_t>();
    signature_ = r.Get<uint32_t>(), serial_ = r.Get<int32_t>();
    wants_ = r.Get<int32_t>(), padding_ = r.Get<int32_t>(), absolute_ = r.Get<int32_t>(), sampling_ = r.Get<int32_t>();
    filterCase_ = r.Get<int16_t>(), filterRect_ = r.Get<TqRect16>(), hasMask_ = r.Get<int32_t>();
    foreground_ = r.Get<TqColour16>(), background_ = r.Get<TqColour16>();
    inW_ = r.Get<int16_t>(), inH_ = r.Get<int16_t>(), outW_ = r.Get<int16_t>(), outH_ = r.Get<int16_t>();
    maskW_ = r.Get<int16_t>(), maskH_ = r.Get<int16_t>();
    space_ = r.Get<int32_t>(), window_ = r.Get<int32_t>(), modes_ = r.Get<uint32_t>(), monitor_ = r.Get<TqMonitor>();
    return r.Failed() ? nullptr : &image_;
  }
  int16_t GetFilterCase() const override { return filterCase_; }
  TqRect16 GetFilterRect() const override { return filterRect_; }
  int HasMask() const override { return hasMask_; }
  TqColour16 GetForeground() const override { return foreground_; }
  TqColour16 GetBackground() const override { return background_; }
  void GetInputTileSize(int16_t* w, int16_t* h) const override { *w = inW_, *h = inH_; }
  void GetOutputTileSize(int16_t* w, int16_t* h) const override { *w = outW_, *h = outH_; }
  void GetMaskTileSize(int16_t* w, int16_t* h) const override { *w = maskW_, *h = maskH_; }
  int32_t CopySourceToDestination() override {
    const int32_t r = Answer(Call(Op(kFilterOpCopySource))).Get<int32_t>();
    // The destination now shows the source until written; what is written is noted below.
    if (r == 0 && outW_ > 0 && outH_ > 0) {
      tilesPerRow_ = (image_.width + outW_ - 1) / outW_;
      touched_.assign(std::size_t(tilesPerRow_) * std::size_t((image_.height + outH_ - 1) / outH_), false);
    }
    return r;
  }
  // Once the module walks the image, its areas come from bands of the image the program reads
  // whole; the first area, and every one when a band serves no more than the area it was read for,
  // the program reads alone.
  int32_t ReadImageData(const FilterRequest& q, const FilterBuffer& b) override {
    if (q.scale == 1.0f && (ServeFromBand(q, b) || (++imageReads_ >= 2 && ReadBand(q) && ServeFromBand(q, b)))) {
      ++bandUses_;
      return 0;
    }
    return Transfer(0, q, b);
  }
  int32_t ReadMaskData(const FilterRequest& q, const FilterBuffer& b) override { return Transfer(1, q, b); }
  int32_t ReadOutputData(const FilterRequest& q, const FilterBuffer& b) override {
    Touch(q);
    return Transfer(2, q, b);
  }
  int32_t ReadOutputDataFrom(const FilterRequest& q, const FilterBuffer& b, const FilterBuffer& source) override {
    const int slot = SlotOf(b), from = SlotOf(source);
    if (slot < 0 || from < 0 || slot == from) return ReadOutputData(q, b);
    // Where nothing was written yet the destination shows the source, which the input holds.
    if (ShowsSource(q)) {
      CopyFilterArea(q, source, b);
      return 0;
    }
    Touch(q);
    FilterMessageWriter w = Op(kFilterOpReadFrom);
    PutArea(w, q, uint32_t(slot), b.data - blocks_[slot].Data(), b);
    PutArea(w, q, uint32_t(from), source.data - blocks_[from].Data(), source);
    return Answer(Call(w)).Get<int32_t>();
  }
  // Sent without waiting: the program writes while the module goes on in the next output block; the
  // answer is taken before this block is filled again, or before the next call.
  int32_t WriteOutputData(const FilterRequest& q, const FilterBuffer& b, bool masked) override {
    const int slot = SlotOf(b);
    if (slot < 0) return 1;
    Touch(q);
    FilterMessageWriter w = Op(kFilterOpWrite);
    PutArea(w, q, uint32_t(slot), b.data - blocks_[slot].Data(), b);
    w.Put(uint8_t(masked));
    if (!SendFilterMessage(socket_, w.bytes)) ::_exit(3);
    writing_.push_back(slot);
    return 0;
  }
  int32_t PendingWriteResult(bool wait) override {
    while (wait && !writing_.empty()) TakeWriteAnswer();
    return writeFailed_ ? 1 : 0;
  }
  void EndFilter(bool failed, bool nothingWritten, bool cannotUndo) override {
    Call(Op(kFilterOpEndFilter).Put(uint8_t(failed)).Put(uint8_t(nothingWritten)).Put(uint8_t(cannotUndo)));
  }

  uint8_t* Get(int slot, int64_t bytes) override {
    if (slot == kOutputSlot) {
      // The output blocks take turns; the one taken is written no more.
      nextOutput_ = nextOutput_ + 1 < kOutputSlot + kOutputBlocks ? nextOutput_ + 1 : kOutputSlot;
      slot = nextOutput_;
      while (std::find(writing_.begin(), writing_.end(), slot) != writing_.end()) TakeWriteAnswer();
    }
    return Block(slot, bytes);
  }

  void SendAlive() { SendFilterMessage(socket_, Op(kFilterOpAlive).bytes); }
  int32_t Window() const { return window_; }
  void SetWindow(int32_t window) { window_ = window; }

 private:
  static FilterMessageWriter Op(FilterOp op) {
    FilterMessageWriter w;
    w.Put(uint32_t(op));
    return w;
  }
  // Sends a call and waits for its answer (after those of the writes still under way); without the
  // program there is nothing left to do.
  std::vector<uint8_t> Call(const FilterMessageWriter& w, int* fd = nullptr) {
    std::vector<uint8_t> reply;
    if (!SendFilterMessage(socket_, w.bytes)) ::_exit(3);
    while (!writing_.empty()) TakeWriteAnswer();
    if (!ReceiveFilterMessage(socket_, &reply, fd)) ::_exit(3);
    return reply;
  }
  // The answer of the oldest write under way.
  void TakeWriteAnswer() {
    std::vector<uint8_t> reply;
    if (!ReceiveFilterMessage(socket_, &reply)) ::_exit(3);
    writing_.pop_front();
    if (Answer(reply).Get<int32_t>() != 0) writeFailed_ = true;
  }

  // The block of the slot, at least bytes long (made by the program when it is not yet).
  uint8_t* Block(int slot, int64_t bytes) {
    if (slot < 0 || slot >= kFilterSlots || bytes <= 0) return nullptr;
    SharedPixelBlock& b = blocks_[slot];
    if (int64_t(b.Size()) >= bytes) return b.Data();
    int fd = -1;
    const std::vector<uint8_t> reply = Call(Op(kFilterOpSegment).Put(uint32_t(slot)).Put(bytes), &fd);
    if (Answer(reply).Get<int32_t>() != 0 || fd < 0 || !b.Adopt(fd, std::size_t(bytes))) return nullptr;
    return b.Data();
  }

  // Has the program read a band of the image, every plane, into a block of its own: kBandRows rows
  // from the area's top (within the image) across the filter rectangle and a tile beside it. False
  // when the area is large beside the band, or banding has stopped.
  bool ReadBand(const FilterRequest& q) {
    if (bandless_) return false;
    // The last band served only the area it was read for: the module does not walk the image so.
    if (banded_ && bandUses_ <= 1) {
      bandless_ = true;
      return false;
    }
    const int32_t w = image_.width, h = image_.height, planes = image_.planes;
    if (w <= 0 || h <= 0 || planes < 1 || planes > 8 || q.Height() > kBandRows) return false;
    if (q.rect.bottom <= 0 || q.rect.top >= h || q.rect.right <= 0 || q.rect.left >= w) return false;
    const bool whole = filterRect_.top >= filterRect_.bottom || filterRect_.left >= filterRect_.right;
    const int32_t margin = inW_ > 0 ? inW_ : 64;
    const int32_t top = std::clamp<int32_t>(q.rect.top, 0, h - 1);
    FilterRequest band;
    band.rect = TqRect16{int16_t(top), int16_t(whole ? 0 : std::max(0, filterRect_.left - margin)),
                         int16_t(std::min(h, top + kBandRows)), int16_t(whole ? w : std::min(w, filterRect_.right + margin))};
    band.loPlane = 0, band.hiPlane = int16_t(planes - 1);
    band.padding = TQ_PAD_NONE;
    // A large area is read alone as fast as from a band, without the copy.
    if (band.rect.left >= band.rect.right || int64_t(q.Width()) * q.Height() * 8 > int64_t(band.Width()) * band.Height())
      return false;
    const int64_t rowBytes = int64_t(planes) * band.Width();
    uint8_t* data = Block(kBandSlot, rowBytes * band.Height());
    if (!data) return false;
    const FilterBuffer b{planes, int32_t(rowBytes), 1, data};
    FilterMessageWriter m = Op(kFilterOpRead);
    m.Put(uint32_t(0));
    PutArea(m, band, uint32_t(kBandSlot), 0, b);
    banded_ = Answer(Call(m)).Get<int32_t>() == 0;
    band_ = band, bandLayout_ = b, bandUses_ = 0;
    bandless_ = !banded_;
    return banded_;
  }

  // An area of the image from the band, as the program reads it: planes as they are, beyond the
  // image the padding (none, a value, or the edge repeated). False when the band does not hold
  // every pixel the area needs.
  bool ServeFromBand(const FilterRequest& q, const FilterBuffer& b) const {
    if (!banded_) return false;
    const int32_t w = image_.width, h = image_.height;
    const TqRect16& a = band_.rect;
    const int planes = q.Planes();
    if (q.loPlane < 0 || q.hiPlane > band_.hiPlane) return false;
    const int32_t x0 = std::max<int32_t>(q.rect.left, 0), y0 = std::max<int32_t>(q.rect.top, 0);
    const int32_t x1 = std::min<int32_t>(q.rect.right, w), y1 = std::min<int32_t>(q.rect.bottom, h);
    if (x0 >= x1 || y0 >= y1 || x0 < a.left || y0 < a.top || x1 > a.right || y1 > a.bottom) return false;
    const int ac = bandLayout_.colBytes, cb = b.colBytes;
    const auto pixel = [&](int32_t x, int32_t y) {
      return bandLayout_.data + int64_t(bandLayout_.rowBytes) * (y - a.top) + int64_t(ac) * (x - a.left) + q.loPlane;
    };
    for (int32_t y = q.rect.top; y < q.rect.bottom; ++y) {
      uint8_t* row = b.data + int64_t(b.rowBytes) * (y - q.rect.top);
      const bool rowInside = y >= 0 && y < h;
      if (!rowInside && q.padding == TQ_PAD_NONE) continue;
      if (rowInside) {
        const uint8_t* s = pixel(x0, y);
        uint8_t* d = row + int64_t(cb) * (x0 - q.rect.left);
        if (cb == planes && ac == planes) {
          std::memcpy(d, s, std::size_t(x1 - x0) * std::size_t(planes));
        } else {
          for (int32_t x = x0; x < x1; ++x, s += ac, d += cb) std::memcpy(d, s, std::size_t(planes));
        }
      }
      for (int32_t x = q.rect.left; x < q.rect.right; ++x) {
        if (rowInside && x >= x0 && x < x1) {
          x = x1 - 1;
          continue;
        }
        uint8_t* d = row + int64_t(cb) * (x - q.rect.left);
        if (q.padding == TQ_PAD_NONE) continue;
        if (q.padding >= 0) {
          for (int p = 0; p < planes; ++p) d[p] = (q.loPlane + p) == 3 ? 255 : uint8_t(q.padding);
          continue;
        }
        std::memcpy(d, pixel(std::clamp(x, x0, x1 - 1), std::clamp(y, y0, y1 - 1)), std::size_t(planes));
      }
    }
    return true;
  }

  // Output tiles written or read through the program since the source was copied: a superset of
  // those the program's destination marks written.
  void Touch(const FilterRequest& q) {
    if (touched_.empty()) return;
    const int32_t x0 = std::max<int32_t>(q.rect.left, 0), y0 = std::max<int32_t>(q.rect.top, 0);
    const int32_t x1 = std::min<int32_t>(q.rect.right, image_.width) - 1;
    const int32_t y1 = std::min<int32_t>(q.rect.bottom, image_.height) - 1;
    for (int32_t r = y0 / outH_; x0 <= x1 && r <= y1 / outH_; ++r)
      for (int32_t c = x0 / outW_; c <= x1 / outW_; ++c) touched_[std::size_t(r) * tilesPerRow_ + c] = true;
  }
  // Whether the destination still shows the source over the area (inside the image).
  bool ShowsSource(const FilterRequest& q) const {
    if (touched_.empty() || q.rect.top < 0 || q.rect.left < 0 || q.rect.bottom > image_.height ||
        q.rect.right > image_.width || q.rect.top >= q.rect.bottom || q.rect.left >= q.rect.right)
      return false;
    for (int32_t r = q.rect.top / outH_; r <= (q.rect.bottom - 1) / outH_; ++r)
      for (int32_t c = q.rect.left / outW_; c <= (q.rect.right - 1) / outW_; ++c)
        if (touched_[std::size_t(r) * tilesPerRow_ + c]) return false;
    return true;
  }
  FilterMessageReader Answer(const std::vector<uint8_t>& reply) { return FilterMessageReader(reply.data(), reply.size()); }

  // The block holding the buffer's first byte, or -1.
  int SlotOf(const FilterBuffer& b) const {
    for (int slot = 0; slot < kFilterSlots; ++slot) {
      const SharedPixelBlock& block = blocks_[slot];
      if (block.Data() && b.data >= block.Data() && b.data < block.Data() + block.Size()) return slot;
    }
    return -1;
  }

  // A read of the area (0 image, 1 mask, 2 output) by the program.
  int32_t Transfer(int which, const FilterRequest& q, const FilterBuffer& b) {
    const int slot = SlotOf(b);
    if (slot < 0) return 1;
    FilterMessageWriter w = Op(kFilterOpRead);
    w.Put(uint32_t(which));
    PutArea(w, q, uint32_t(slot), b.data - blocks_[slot].Data(), b);
    const std::vector<uint8_t> reply = Call(w);
    return Answer(reply).Get<int32_t>();
  }

  static constexpr std::chrono::milliseconds kAskEvery{20};
  static constexpr int kOutputSlot = 2, kOutputBlocks = kFilterSlots - 3, kBandSlot = kFilterSlots - 1;
  static constexpr int32_t kBandRows = 256;
  std::deque<int> writing_;  // the blocks of the writes whose answers are still to come, oldest first
  bool writeFailed_ = false;
  int nextOutput_ = kOutputSlot + kOutputBlocks - 1;
  int imageReads_ = 0;
  bool banded_ = false, bandless_ = false;
  int bandUses_ = 0;  // areas the band served
  FilterRequest band_;
  FilterBuffer bandLayout_;
  std::vector<bool> touched_;
  int32_t tilesPerRow_ = 0;
  int socket_;
  uint8_t aborted_ = 0;
  bool reported_ = false;
  Clock::time_point asked_{}, lastReport_{};
  RemoteImage image_;
  SharedPixelBlock blocks_[kFilterSlots];
  uint32_t signature_ = 0, modes_ = 14;
  int32_t serial_ = 0, wants_ = 1, padding_ = 1, absolute_ = 0, sampling_ = 2, hasMask_ = 0, space_ = 0;
  int32_t window_ = 0;
  int16_t filterCase_ = 1, inW_ = 0, inH_ = 0, outW_ = 0, outH_ = 0, maskW_ = 0, maskH_ = 0;
  TqRect16 filterRect_{0, 0, 0, 0};
  TqColour16 foreground_{0, 0, 0}, background_{0xFFFF, 0xFFFF, 0xFFFF};
  TqMonitor monitor_{};
};

// A window the module shows is kept over the program's window (the window manager stacks and
// focuses it as the program's dialog).
class OverTheProgram : public QObject {
 public:
  explicit OverTheProgram(const RemoteHost& host) : host_(host) {}
  bool eventFilter(QObject* object, QEvent* e) override {
    if (e->type() != QEvent::Show || !host_.Window() || QGuiApplication::platformName() != QLatin1String("xcb"))
      return false;
    auto* w = qobject_cast<QWidget*>(object);
    // A window of the module's own without an owner among its widgets: Qt may have named one of
    // this process's hidden windows as its owner, which the window manager cannot stack it over.
    if (!w || !w->isWindow() || w->parentWidget() || !w->windowHandle()) return false;
    if (!program_) program_ = QWindow::fromWinId(WId(uint32_t(host_.Window())));
    if (program_) w->windowHandle()->setTransientParent(program_);
    return false;
  }

 private:
  const RemoteHost& host_;
  QWindow* program_ = nullptr;
};

}  // namespace

namespace {

// Waits for the module's process, ends whatever it left below this one, and ends as the module's
// process did (its exit status, or its signal).
int GuardModuleProcess(pid_t module) {
  int status = 0;
  for (;;) {
    int s = 0;
    const pid_t ended = ::waitpid(-1, &s, 0);
    if (ended == module) {
      status = s;
      break;
    }
    if (ended < 0 && errno != EINTR) break;
  }
  EndProcessesBelow(::getpid());
  while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    ::prctl(PR_SET_DUMPABLE, 0);  // the module's process made its report; no core of this one
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int RunFilterProcess(int argc, char** argv) {
  int socket = -1;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--filter-channel") socket = std::atoi(argv[i + 1]);
  if (socket < 0) return 2;
  ::fcntl(socket, F_SETFD, FD_CLOEXEC);
  // The module runs in a child of this process, which adopts the orphans among its descendants:
  // whatever the module starts stays below this process, also in a session of its own, and ends
  // when the module's process ends (or when the program ends the run).
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {
    const pid_t module = ::fork();
    if (module > 0) {
      ::close(socket);
      _exit(GuardModuleProcess(module));
    }
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  InstallPluginSuites();
  // Started: the program may give this process its module now (it waits, started ahead).
  {
    FilterMessageWriter ready;
    ready.Put(uint32_t(kFilterOpAlive));
    if (!SendFilterMessage(socket, ready.bytes)) return 3;
  }
  std::vector<uint8_t> bytes;
  if (!ReceiveFilterMessage(socket, &bytes)) return 3;
  FilterMessageReader r(bytes.data(), bytes.size());
  std::string path, entry;
  std::vector<uint8_t> fici, params;
  PSFilterPlugin module;
  if (r.Get<uint32_t>() != kFilterOpBegin || !r.GetString(&path, 4096) || !r.GetString(&entry, 260)) return 3;
  module.majorVersion = r.Get<int32_t>();
  module.requiredHost = r.Get<uint32_t>();
  module.data = intptr_t(r.Get<int64_t>());
  if (!r.GetBytes(&fici, 28) || fici.size() != 28) return 3;
  std::memcpy(module.filterCaseInfo, fici.data(), 28);
  const bool hasParameters = r.Get<uint8_t>() != 0;
  if (!r.GetBytes(&params, kFilterMaxMessage)) return 3;
  const int32_t window = r.Get<int32_t>();
  if (r.Failed()) return 3;
  if (hasParameters) module.parameters = BytesHandle(nullptr, params);
  auto code = std::make_unique<HPluginX86CodeWin>(path, 1);
  code->SetEntryName(0, entry.c_str());
  module.SetCode(std::move(code));

  RemoteHost host(socket);
  host.SetWindow(window);
  // Started: from here on, silence is the module's.
  host.SendAlive();
  SetFilterAreaMemory(&host);
  OverTheProgram over(host);
  app.installEventFilter(&over);
  // While the module's dialog turns the event loop, the program hears from this process.
  QTimer alive;
  QObject::connect(&alive, &QTimer::timeout, [&] { host.SendAlive(); });
  alive.start(1000);
  module.Run(&host);
  alive.stop();

  const PluginResult& result = module.Result();
  FilterMessageWriter end;
  end.Put(uint32_t(kFilterOpEnd)).Put(result.errorClass).Put(result.code).PutString(result.text.substr(0, 255));
  end.Put(int64_t(module.data));
  const std::vector<uint8_t> after = HandleBytes(module.parameters);
  end.Put(uint8_t(module.parameters != nullptr)).PutBytes(after.data(), after.size());
  SendFilterMessage(socket, end.bytes);
  // The module's leftovers go with the process.
  std::fflush(nullptr);
  ::_exit(0);
}
