// The module's process: it loads the one module the program sends, drives it through its
// selectors and offers it the callback suites; whatever needs the program is a call over the
// channel, and the pixel buffers are blocks the program makes and both sides map.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>

#include "plugins/host/FilterChannel.h"
#include "plugins/host/FilterIsolation.h"
#include "plugins/host/FilterProcesses.h"
#include "plugins/host/FilterRun.h"
#include "win/WinMemory.h"
#include "xvt/xvt_native.h"

namespace {

using Clock = std::chrono::steady_clock;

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
      ReadNextBandAhead(q);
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
  // Sent without waiting: the program writes while the module goes on in the next output area; the
  // answer is taken before the area's bytes are handed out again, or before the next call.
  int32_t WriteOutputData(const FilterRequest& q, const FilterBuffer& b, bool masked) override {
    const int slot = SlotOf(b);
    if (slot < 0) return 1;
    Touch(q);
    FilterMessageWriter w = Op(kFilterOpWrite);
    PutArea(w, q, uint32_t(slot), b.data - blocks_[slot].Data(), b);
    w.Put(uint8_t(masked));
    // Writes go out in pairs (one send, one wake of the program for two areas); a single one goes
    // before anything waits on the program. A large area goes at once: the program writes it while
    // the module works on.
    const uint32_t n = uint32_t(w.bytes.size());
    const auto* length = reinterpret_cast<const uint8_t*>(&n);
    unsent_.insert(unsent_.end(), length, length + sizeof n);
    unsent_.insert(unsent_.end(), w.bytes.begin(), w.bytes.end());
    const int64_t at = b.data - blocks_[slot].Data();
    writing_.push_back(Written{slot, at, at + int64_t(b.rowBytes) * (q.Height() - 1) + int64_t(b.colBytes) * q.Width()});
    if (++unsentWrites_ >= kWritesPerSend || int64_t(q.Width()) * q.Height() * q.Planes() >= kAloneBytes) SendWrites();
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
    if (slot != kOutputSlot) return Block(slot, bytes);
    // Output areas follow one another round one block, so that many writes can be under way while
    // the program is held up (a busy machine); a place is handed out once the writes that read it
    // are done. The block holds at least two areas: one written while the next is filled.
    const int64_t step = (bytes + kOutputAlign - 1) / kOutputAlign * kOutputAlign;
    if (bytes <= 0 || step > INT32_MAX / 2) return nullptr;
    const int64_t size = std::max(kOutputRingBytes, 2 * step);
    if (int64_t(blocks_[slot].Size()) < size) {
      if (!Block(slot, size)) return nullptr;
      outputAt_ = 0;
    }
    int64_t at = outputAt_;
    if (at + bytes > int64_t(blocks_[slot].Size())) at = 0;
    const auto busy = [&] {
      if (writing_.size() >= kMostWritesUnderWay) return true;
      for (const Written& w : writing_)
        if (w.slot == slot && w.begin < at + bytes && at < w.end) return true;
      return false;
    };
    while (busy()) {
      TakeWriteAnswer();
      TakeArrivedAnswers();
    }
    outputAt_ = at + step;
    return blocks_[slot].Data() + at;
  }

  void SendAlive() { SendFilterMessage(socket_, Op(kFilterOpAlive).bytes); }
  // A block the program kept from an earlier run, given ahead of the run: mapped and cleared here
  // now, so that the run touches no fresh page of it.
  void TakeBlock(uint32_t slot, int fd, int64_t bytes) {
    if (slot >= uint32_t(kFilterSlots) || bytes <= 0 || bytes > INT32_MAX) {
      ::close(fd);
      return;
    }
    SharedPixelBlock& b = blocks_[slot];
    if (b.Adopt(fd, std::size_t(bytes))) std::memset(b.Data(), 0, b.Size());
  }
  // Writes still held go out (before the run's outcome).
  void SendPending() { SendWrites(); }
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
    SendWrites();
    if (!SendFilterMessage(socket_, w.bytes)) ::_exit(3);
    while (!writing_.empty()) TakeWriteAnswer();
    if (!ReceiveFilterMessage(socket_, &reply, fd)) ::_exit(3);
    return reply;
  }
  // The writes not sent yet, framed, in one send.
  void SendWrites() {
    if (unsent_.empty()) return;
    for (std::size_t at = 0; at < unsent_.size();) {
      const ssize_t w = ::send(socket_, unsent_.data() + at, unsent_.size() - at, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ::_exit(3);
      at += std::size_t(w);
    }
    unsent_.clear();
    unsentWrites_ = 0;
  }
  // The answer of the oldest write under way.
  void TakeWriteAnswer() {
    SendWrites();
    std::vector<uint8_t> reply;
    if (!ReceiveFilterMessage(socket_, &reply)) ::_exit(3);
    Answered(Answer(reply).Get<int32_t>());
  }
  // The oldest write, or the band read ahead, answered.
  void Answered(int32_t result) {
    if (writing_.front().slot == kBandSlot) {
      ahead_.pending = false;
      ahead_.read = result == 0;
    } else if (result != 0) {
      writeFailed_ = true;
    }
    writing_.pop_front();
  }
  // The answers that came already (of writes, or of the band read ahead), in one read. No call
  // waits: the program sends nothing but these answers now.
  void TakeArrivedAnswers() {
    constexpr std::size_t kFrame = sizeof(uint32_t) + sizeof(int32_t);
    int queued = 0;
    if (writing_.empty() || ::ioctl(socket_, FIONREAD, &queued) != 0 || queued < int(kFrame)) return;
    const std::size_t n = std::min({std::size_t(queued) / kFrame, writing_.size(), kMostWritesUnderWay});
    uint8_t frames[kFrame * kMostWritesUnderWay];
    for (std::size_t at = 0; at < n * kFrame;) {
      const ssize_t r = ::recv(socket_, frames + at, n * kFrame - at, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) ::_exit(3);
      at += std::size_t(r);
    }
    for (std::size_t i = 0; i < n; ++i) {
      uint32_t length = 0;
      int32_t result = 0;
      std::memcpy(&length, frames + i * kFrame, sizeof length);
      std::memcpy(&result, frames + i * kFrame + sizeof length, sizeof result);
      if (length != sizeof result) ::_exit(3);
      Answered(result);
    }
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
    // The band read ahead holds the area: it is taken once the program has read it.
    if (ahead_.pending || ahead_.read) {
      while (ahead_.pending) TakeWriteAnswer();
      const bool held = ahead_.read && Holds(ahead_.band.rect, q);
      ahead_.read = false;
      if (held) {
        band_ = ahead_.band, bandLayout_ = ahead_.layout, bandUses_ = 0;
        return true;
      }
      ++aheadMissed_;
    }
    // Bands take turns in the two halves of their block: the next is read ahead while one serves.
    const int64_t rowBytes = int64_t(planes) * band.Width(), half = rowBytes * std::min(h, kBandRows);
    uint8_t* data = Block(kBandSlot, 2 * half);
    if (!data) return false;
    const FilterBuffer b{planes, int32_t(rowBytes), 1, data + (bandLayout_.data == data ? half : 0)};
    FilterMessageWriter m = Op(kFilterOpRead);
    m.Put(uint32_t(0));
    PutArea(m, band, uint32_t(kBandSlot), b.data - data, b);
    banded_ = Answer(Call(m)).Get<int32_t>() == 0;
    band_ = band, bandLayout_ = b, bandUses_ = 0;
    bandless_ = !banded_;
    return banded_;
  }

  // Once the module walks down a band (an area below the band's first), the program reads the next
  // band, from the band's end less the area's height, into the other half of the block while the
  // module works on.
  void ReadNextBandAhead(const FilterRequest& q) {
    const int32_t h = image_.height;
    if (!banded_ || bandless_ || ahead_.pending || ahead_.read || aheadMissed_ >= 2 || bandUses_ < 2 ||
        band_.rect.bottom >= h || q.rect.top <= band_.rect.top || writing_.size() + 1 >= kMostWritesUnderWay)
      return;
    const int32_t top = std::max<int32_t>(band_.rect.top + 1, band_.rect.bottom - q.Height());
    FilterRequest next = band_;
    next.rect.top = int16_t(top), next.rect.bottom = int16_t(std::min(h, top + kBandRows));
    uint8_t* data = blocks_[kBandSlot].Data();
    const int64_t half = int64_t(bandLayout_.rowBytes) * std::min(h, kBandRows);
    if (!data || int64_t(blocks_[kBandSlot].Size()) < 2 * half) return;
    const FilterBuffer b{bandLayout_.colBytes, bandLayout_.rowBytes, 1, data + (bandLayout_.data == data ? half : 0)};
    FilterMessageWriter m = Op(kFilterOpRead);
    m.Put(uint32_t(0));
    PutArea(m, next, uint32_t(kBandSlot), b.data - data, b);
    const uint32_t n = uint32_t(m.bytes.size());
    const auto* length = reinterpret_cast<const uint8_t*>(&n);
    unsent_.insert(unsent_.end(), length, length + sizeof n);
    unsent_.insert(unsent_.end(), m.bytes.begin(), m.bytes.end());
    writing_.push_back(Written{kBandSlot, b.data - data, b.data - data + half});
    SendWrites();
    ahead_.pending = true;
    ahead_.band = next, ahead_.layout = b;
  }

  // Whether a band holds every pixel of the area that lies inside the image.
  bool Holds(const TqRect16& a, const FilterRequest& q) const {
    const int32_t x0 = std::max<int32_t>(q.rect.left, 0), y0 = std::max<int32_t>(q.rect.top, 0);
    const int32_t x1 = std::min<int32_t>(q.rect.right, image_.width), y1 = std::min<int32_t>(q.rect.bottom, image_.height);
    return x0 < x1 && y0 < y1 && x0 >= a.left && y0 >= a.top && x1 <= a.right && y1 <= a.bottom;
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
  static constexpr int kOutputSlot = 2, kBandSlot = kFilterSlots - 1;
  // The output block's least size and its areas' alignment.
  static constexpr int64_t kOutputRingBytes = 2 << 20, kOutputAlign = 64;
  // Writes whose answers are still to come: far fewer than the sockets hold, so that neither side's
  // send can wait on the other's.
  static constexpr std::size_t kMostWritesUnderWay = 64;
  static constexpr int32_t kBandRows = 256;
  static constexpr int kWritesPerSend = 2;
  static constexpr int64_t kAloneBytes = 256 << 10;
  struct Written {
    int slot;
    int64_t begin, end;  // the bytes of the block the program reads
  };
  std::deque<Written> writing_;  // the writes whose answers are still to come, oldest first
  std::vector<uint8_t> unsent_;  // framed writes not sent yet
  int unsentWrites_ = 0;
  bool writeFailed_ = false;
  int64_t outputAt_ = 0;  // where the next output area goes in its block
  int imageReads_ = 0;
  bool banded_ = false, bandless_ = false;
  int bandUses_ = 0;  // areas the band served
  FilterRequest band_;
  FilterBuffer bandLayout_;
  struct {
    bool pending = false;  // asked for, not answered yet
    bool read = false;     // answered and not taken yet
    FilterRequest band;
    FilterBuffer layout;
  } ahead_;                // the next band, read ahead
  int aheadMissed_ = 0;    // bands read ahead that did not hold the next area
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

// The module's process, ended when the program ends.
volatile pid_t gModule = -1;

void EndModule(int) {
  if (gModule > 0) ::kill(gModule, SIGKILL);
}

// Waits for the module's process, ends whatever it left below this one, and ends as the module's
// process did (its exit status, or its signal). The program's end (this process's parent death
// signal) ends the module's process, and so the rest.
int GuardModuleProcess(pid_t module) {
  gModule = module;
  struct sigaction end {};
  end.sa_handler = EndModule;
  ::sigaction(SIGTERM, &end, nullptr);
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
  // Ended with the program however it ends (killed too): the kernel signals this process when its
  // parent goes, and a program gone before that was asked for is seen here. The end of the channel
  // alone does not tell: a process the program forked may hold its end open.
  pid_t program = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--filter-parent") program = pid_t(std::atol(argv[i + 1]));
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || (program > 0 && ::getppid() != program)) return 2;
  // The module runs in a child of this process, which adopts the orphans among its descendants:
  // whatever the module starts stays below this process, also in a session of its own, and ends
  // when the module's process ends (or when the program ends the run).
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {
    const pid_t guard = ::getpid();
    const pid_t module = ::fork();
    if (module > 0) {
      ::close(socket);
      _exit(GuardModuleProcess(module));
    }
    // The module's process goes with this one, should it end without ending it.
    if (module == 0 && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != guard)) _exit(2);
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  InstallPluginSuites();
  RemoteHost host(socket);
  // The next message, past the blocks the program kept from earlier runs (taken on the way); 1, or
  // 0 when nothing waits and wait is false, or -1 when the channel is gone.
  const auto next = [&](bool wait, std::vector<uint8_t>* bytes) {
    for (;;) {
      pollfd in{socket, POLLIN, 0};
      if (!wait && ::poll(&in, 1, 0) <= 0) return 0;
      int fd = -1;
      if (!ReceiveFilterMessage(socket, bytes, &fd)) return -1;
      FilterMessageReader m(bytes->data(), bytes->size());
      if (m.Get<uint32_t>() != kFilterOpSegment || fd < 0) {
        if (fd >= 0) ::close(fd);
        return 1;
      }
      const uint32_t slot = m.Get<uint32_t>();
      const int64_t size = m.Get<int64_t>();
      if (m.Failed()) ::close(fd);
      else host.TakeBlock(slot, fd, size);
    }
  };
  // The blocks come with the start: they are ready before this process says it is.
  std::vector<uint8_t> bytes;
  const int first = next(false, &bytes);
  if (first < 0) return 3;
  // Started: the program may give this process its module now (it waits, started ahead).
  {
    FilterMessageWriter ready;
    ready.Put(uint32_t(kFilterOpAlive));
    if (!SendFilterMessage(socket, ready.bytes)) return 3;
  }
  if (first == 0 && next(true, &bytes) != 1) return 3;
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

  host.SendPending();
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
