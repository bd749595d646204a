// A filter module in a process of its own, the program's side: the run starts the module's
// process and serves its calls; whatever needs the program (the images, the mask, the abort test,
// progress, properties) is a call over the channel, answered by the program's host interface. The
// pixel buffers are shared memory blocks that the program makes and both sides map, so pixels
// never travel through the channel.
#include "plugins/host/FilterIsolation.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "plugins/host/FilterChannel.h"
#include "plugins/host/FilterProcesses.h"
#include "plugins/host/FilterRun.h"
#include "win/WinMemory.h"
#include "xvt/xvt_native.h"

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
// The most write answers sent together.
constexpr int kAnswersPerSend = 16;
// The most the shared blocks kept for the next run may hold together.
constexpr std::size_t kKeptBlockBytes = std::size_t(64) << 20;

// Serves one run's calls with the program's host interface.
class FilterServer {
 public:
  // given: the slots whose kept blocks the process has from its start.
  FilterServer(FilterChannelEnd& channel, PSFilterPlugin::PSFilterHostIF& host, uint32_t given)
      : channel_(channel), host_(host) {
    for (int slot = 0; slot < kFilterSlots; ++slot) given_[slot] = (given >> slot) & 1;
  }

  // Answers one call (the answer queued); false when the run ended (ended set) or the call was
  // malformed.
  bool Serve(const std::vector<uint8_t>& bytes, FilterCall* call) {
    std::vector<std::size_t> sizes;
    for (int slot = 0; slot < kFilterSlots; ++slot) sizes.push_back(given_[slot] ? blocks_[slot].Size() : 0);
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
        host_.EndFilter(call->values[0] != 0, call->values[1] != 0, call->values[2] != 0);
        endFilterCalled = true;
        break;
      case kFilterOpSegment: {
        const std::size_t slot = std::size_t(call->values[0]), size = std::size_t(call->bytes);
        SharedPixelBlock& b = blocks_[slot];
        // A block kept from an earlier run serves again, cleared; its pages are mapped here already.
        const bool kept = b.Size() >= size;
        if (kept) std::memset(b.Data(), 0, b.Size());
        const bool ok = kept || b.Create(size);
        given_[slot] = ok;
        w.Put(int32_t(ok ? 0 : 1));
        passFd = ok ? b.Fd() : -1;
        break;
      }
      default:
        return false;
    }
    return channel_.Queue(w.bytes, passFd);
  }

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
  SharedPixelBlock* blocks_ = KeptFilterBlocks();
  bool given_[kFilterSlots] = {};  // the blocks this run's process has
};

std::string DefaultProgram() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : (self.parent_path() / "tessaly-filter").string();
}

}  // namespace

void SetFilterProcessProgram(const std::string& path) { ProgramPath() = path; }

std::string FilterProcessProgram() { return ProgramPath().empty() ? DefaultProgram() : ProgramPath(); }

void SetFilterModuleTimeout(int milliseconds) { gTimeoutMs = milliseconds; }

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
  // No process of an earlier run still maps the blocks this run is given.
  AwaitProcessesEndedAside();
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
  FilterServer server(channel, *host, process.given);
  // A process still starting says it is ready first: that word is not the module's.
  server.readyAhead = !process.ready;
  FilterCall call;
  bool ended = false, cancelled = false, silent = false;
  const int timeout = gTimeoutMs > 0 ? gTimeoutMs : kDefaultTimeoutMs;
  // The module's process as a descriptor that turns readable when it ends (else asked each turn).
  const int ending = int(::syscall(SYS_pidfd_open, pid, 0));
  if (channel.Queue(begin.bytes)) {
    Clock::time_point heard = Clock::now(), events = heard, escape{};
    bool escapeSeen = false;
    std::vector<uint8_t> bytes;
    while (true) {
      // Calls are answered in turn: the next is read once the last answer is gone; one read ahead
      // is answered without waiting.
      // The module's process ending is seen at once (not only when the channel closes: a process
      // it started may hold the channel open); what it sent before is still read. It is not
      // collected here, so that its group's id stays its own until the group is ended.
      const bool sending = channel.Sending();
      const bool waiting = !sending && channel.FrameWaits();
      bool exited = false;
      if (ending < 0) {
        siginfo_t end{};
        exited = ::waitid(P_PID, id_t(pid), &end, WEXITED | WNOHANG | WNOWAIT) == 0 && end.si_pid == pid;
      }
      pollfd p[2] = {{socket, short(sending ? POLLOUT : POLLIN), 0}, {ending, POLLIN, 0}};
      const int n = ::poll(p, ending >= 0 ? 2 : 1, exited || waiting ? 0 : 20);
      const bool ready = n > 0 && p[0].revents != 0;
      exited = exited || (n > 0 && ending >= 0 && (p[1].revents & POLLIN) != 0);
      const Clock::time_point now = Clock::now();
      if ((ready || waiting) && !(sending ? channel.Flush() : channel.Receive())) break;
      if (exited && !ready && !waiting) break;
      if (!channel.Sending() && channel.TakeFrame(&bytes)) {
        // Only a whole call is heard: a frame that stops halfway is silence.
        heard = now;
        // The module goes on after a write without its answer: writes read already are carried out
        // together and answered in one send. Any other call waits for its answer, which goes at once.
        bool serving = true;
        for (int n = 1; serving; ++n) {
          serving = server.Serve(bytes, &call);
          if (!serving || call.op != kFilterOpWrite || n >= kAnswersPerSend || !channel.FrameWaits() ||
              !channel.TakeFrame(&bytes))
            break;
        }
        if (!serving) {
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
  if (ending >= 0) ::close(ending);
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
  // started ends with it. A run that ended as it should has no use for its status: that end is not
  // waited for. The next run's process starts once this one's result is done.
  int status = 0;
  if (ended) {
    EndProcessGroupAside(pid, socket);
  } else {
    status = EndProcessGroup(pid);
    ::close(socket);
  }
  KeepFilterBlocksWithin(kKeptBlockBytes);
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
