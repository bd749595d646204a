// Messages between the program and a filter module's process, and the shared pixel blocks.
#include "plugins/host/FilterChannel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "win/WinMemory.h"

namespace {

bool WriteAll(int fd, const uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w, n -= std::size_t(w);
  }
  return true;
}

bool ReadAll(int fd, uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r, n -= std::size_t(r);
  }
  return true;
}

}  // namespace

bool FilterMessageReader::GetBytes(std::vector<uint8_t>* out, uint32_t limit) {
  const uint32_t n = Get<uint32_t>();
  if (failed_ || n > limit || size_ - at_ < n) {
    failed_ = true;
    return false;
  }
  out->assign(data_ + at_, data_ + at_ + n);
  at_ += n;
  return true;
}

bool FilterMessageReader::GetString(std::string* out, uint32_t limit) {
  std::vector<uint8_t> b;
  if (!GetBytes(&b, limit)) return false;
  out->assign(b.begin(), b.end());
  return true;
}

void PutArea(FilterMessageWriter& w, const FilterRequest& q, uint32_t slot, int64_t offset, const FilterBuffer& b) {
  w.Put(q.rect).Put(q.loPlane).Put(q.hiPlane).Put(q.scale).Put(q.padding);
  w.Put(slot).Put(offset).Put(b.colBytes).Put(b.rowBytes).Put(b.planeBytes);
}

bool GetArea(FilterMessageReader& r, FilterWireArea* a, const std::vector<std::size_t>& blockSizes) {
  static constexpr int kIdentity[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  FilterRequest& q = a->request;
  q.rect = r.Get<TqRect16>();
  q.loPlane = r.Get<int16_t>();
  q.hiPlane = r.Get<int16_t>();
  q.scale = r.Get<float>();
  q.padding = r.Get<int16_t>();
  q.planeMap = kIdentity;
  a->slot = r.Get<uint32_t>();
  a->offset = r.Get<int64_t>();
  a->colBytes = r.Get<int32_t>();
  a->rowBytes = r.Get<int32_t>();
  a->planeBytes = r.Get<int32_t>();
  if (r.Failed()) return false;
  if (q.rect.top >= q.rect.bottom || q.rect.left >= q.rect.right) return false;
  if (q.loPlane < 0 || q.hiPlane < q.loPlane || q.hiPlane > 7) return false;
  if (!std::isfinite(q.scale) || q.scale <= 0.0f || q.scale > 65536.0f) return false;
  if (q.padding < -2 || q.padding > 255) return false;
  if (a->slot >= blockSizes.size() || a->offset < 0 || a->colBytes < 1 || a->rowBytes < 1 || a->planeBytes != 1)
    return false;
  // The last byte a transfer can touch: the last row's last pixel, or a mask row of width bytes.
  const int64_t w = q.Width(), h = q.Height(), planes = q.Planes();
  const int64_t rowEnd = std::max<int64_t>(int64_t(a->colBytes) * (w - 1) + planes, w);
  // The span fits in 64 bits (16-bit rectangle, 32-bit strides); the offset is the module's own
  // number and is compared apart, so that no sum can wrap.
  const uint64_t span = uint64_t(int64_t(a->rowBytes) * (h - 1) + rowEnd);
  const uint64_t block = blockSizes[a->slot];
  return uint64_t(a->offset) <= block && span <= block - uint64_t(a->offset);
}

bool DecodeFilterCall(const uint8_t* bytes, std::size_t size, const std::vector<std::size_t>& blockSizes,
                      FilterCall* c) {
  FilterMessageReader r(bytes, size);
  *c = FilterCall();
  c->op = r.Get<uint32_t>();
  switch (c->op) {
    case kFilterOpAlive:
    case kFilterOpGetImage:
    case kFilterOpTestAbort:
    case kFilterOpCopySource:
      break;
    case kFilterOpProgress:
      c->values[0] = r.Get<int32_t>();
      c->values[1] = r.Get<int32_t>();
      break;
    case kFilterOpGetProperty:
    case kFilterOpSetProperty:
      c->signature = r.Get<uint32_t>();
      c->key = r.Get<uint32_t>();
      c->index = r.Get<int32_t>();
      if (c->op == kFilterOpSetProperty) c->simple = intptr_t(r.Get<int64_t>());
      break;
    case kFilterOpReserve:
      c->values[0] = r.Get<int32_t>();
      break;
    case kFilterOpRead:
      c->which = r.Get<uint32_t>();
      if (c->which > 2 || !GetArea(r, &c->area, blockSizes)) return false;
      break;
    case kFilterOpReadFrom: {
      if (!GetArea(r, &c->area, blockSizes) || !GetArea(r, &c->from, blockSizes)) return false;
      const FilterRequest &a = c->area.request, &b = c->from.request;
      if (c->from.slot == c->area.slot || std::memcmp(&a.rect, &b.rect, sizeof a.rect) != 0 ||
          a.loPlane != b.loPlane || a.hiPlane != b.hiPlane)
        return false;
      break;
    }
    case kFilterOpWrite:
      if (!GetArea(r, &c->area, blockSizes)) return false;
      c->masked = r.Get<uint8_t>() != 0;
      break;
    case kFilterOpEndFilter:
      for (int i = 0; i < 3; ++i) c->values[i] = r.Get<uint8_t>();
      break;
    case kFilterOpSegment:
      c->values[0] = int32_t(r.Get<uint32_t>());
      c->bytes = r.Get<int64_t>();
      if (c->values[0] < 0 || c->values[0] >= kFilterSlots || c->bytes <= 0 || c->bytes > INT32_MAX) return false;
      break;
    case kFilterOpEnd:
      c->errorClass = r.Get<int32_t>();
      c->code = r.Get<int32_t>();
      if (!r.GetString(&c->text, 255)) return false;
      c->data = intptr_t(r.Get<int64_t>());
      c->hasParameters = r.Get<uint8_t>() != 0;
      if (!r.GetBytes(&c->parameters, kFilterMaxMessage - 1024)) return false;
      break;
    default:
      return false;
  }
  return !r.Failed();
}

bool SendFilterMessage(int socket, const std::vector<uint8_t>& bytes, int fd) {
  if (bytes.size() > kFilterMaxMessage) return false;
  const uint32_t n = uint32_t(bytes.size());
  // The header and the body in one call.
  iovec io[2] = {{const_cast<uint32_t*>(&n), sizeof n}, {const_cast<uint8_t*>(bytes.data()), bytes.size()}};
  msghdr m{};
  m.msg_iov = io;
  m.msg_iovlen = bytes.empty() ? 1 : 2;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  ssize_t w;
  do {
    w = ::sendmsg(socket, &m, MSG_NOSIGNAL);
  } while (w < 0 && errno == EINTR);
  if (w <= 0) return false;
  // The descriptor went with the first byte; what the socket did not take follows.
  std::size_t sent = std::size_t(w);
  if (sent < sizeof n) {
    if (!WriteAll(socket, reinterpret_cast<const uint8_t*>(&n) + sent, sizeof n - sent)) return false;
    sent = sizeof n;
  }
  sent -= sizeof n;
  return WriteAll(socket, bytes.data() + sent, bytes.size() - sent);
}

// One recvmsg of at most `want` bytes; of the descriptors that came with them, the first is kept
// in `fd` (when given and still empty), any others are closed.
static ssize_t ReceiveWithDescriptors(int socket, void* into, std::size_t want, int flags, int* fd) {
  iovec io{into, want};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  ssize_t r;
  do {
    r = ::recvmsg(socket, &m, flags | MSG_CMSG_CLOEXEC);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return r;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int got = -1;
      std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof got);
      if (fd && *fd < 0) *fd = got;
      else ::close(got);
    }
  }
  return r;
}

bool ReceiveFilterMessage(int socket, std::vector<uint8_t>* bytes, int* fd) {
  if (fd) *fd = -1;
  uint32_t n = 0;
  const ssize_t r = ReceiveWithDescriptors(socket, &n, sizeof n, 0, fd);
  if (r <= 0) return false;
  const bool ok = (r == ssize_t(sizeof n) || ReadAll(socket, reinterpret_cast<uint8_t*>(&n) + r, sizeof n - std::size_t(r))) &&
                  n <= kFilterMaxMessage;
  if (ok) {
    bytes->resize(n);
    if (ReadAll(socket, bytes->data(), n)) return true;
  }
  if (fd && *fd >= 0) ::close(*fd), *fd = -1;
  return false;
}

void FilterFrameReader::Append(const uint8_t* data, std::size_t n) { frame_.insert(frame_.end(), data, data + n); }

std::size_t FilterFrameReader::Wanted() const {
  if (frame_.size() < sizeof(uint32_t)) return sizeof(uint32_t) - frame_.size();
  uint32_t n = 0;
  std::memcpy(&n, frame_.data(), sizeof n);
  const std::size_t whole = sizeof n + std::size_t(std::min(n, kFilterMaxMessage));
  return frame_.size() < whole ? whole - frame_.size() : 0;
}

bool FilterFrameReader::Sound() const {
  uint32_t n = 0;
  if (frame_.size() >= sizeof n) std::memcpy(&n, frame_.data(), sizeof n);
  return n <= kFilterMaxMessage;
}

bool FilterFrameReader::Take(std::vector<uint8_t>* bytes) {
  if (frame_.size() < sizeof(uint32_t) || !Sound() || Wanted() != 0) return false;
  bytes->assign(frame_.begin() + sizeof(uint32_t), frame_.end());
  frame_.clear();
  return true;
}

FilterChannelEnd::FilterChannelEnd(int socket) : socket_(socket) {
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags >= 0) ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
}

bool FilterChannelEnd::Receive() {
  // The rest of one frame, in pieces of a bounded size, as long as bytes are there. A piece may
  // hold the next frames' first bytes too (small frames then take one read each, or none): those
  // are kept, and nothing more is read while they fill a whole frame.
  uint8_t piece[1 << 16];
  if (!Feed()) return false;
  while (reader_.Wanted() > 0) {
    if (!ReceivePiece(piece, sizeof piece)) return false;
    if (waiting_) return true;
  }
  return true;
}

bool FilterChannelEnd::TakeFrame(std::vector<uint8_t>* bytes) {
  if (!reader_.Take(bytes)) return false;
  // The next frame starts from what was read ahead (a malformed one is seen by the next Receive).
  Feed();
  return true;
}

bool FilterChannelEnd::Feed() {
  while (aheadAt_ < ahead_.size() && reader_.Wanted() > 0) {
    const std::size_t n = std::min(reader_.Wanted(), ahead_.size() - aheadAt_);
    reader_.Append(ahead_.data() + aheadAt_, n);
    aheadAt_ += n;
    if (!reader_.Sound()) return false;
  }
  if (aheadAt_ == ahead_.size()) ahead_.clear(), aheadAt_ = 0;
  return reader_.Sound();
}

bool FilterChannelEnd::ReceivePiece(uint8_t* piece, std::size_t want) {
  waiting_ = false;
  // Descriptors are never expected from the module: any that come are closed.
  const ssize_t r = ReceiveWithDescriptors(socket_, piece, want, MSG_DONTWAIT, nullptr);
  if (r < 0) {
    waiting_ = true;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  if (r == 0) return false;
  ahead_.insert(ahead_.end(), piece, piece + r);
  return Feed();
}

bool FilterChannelEnd::Queue(const std::vector<uint8_t>& bytes, int fd) {
  if (bytes.size() > kFilterMaxMessage) return false;
  if (sent_ == out_.size()) out_.clear(), sent_ = 0;
  const uint32_t n = uint32_t(bytes.size());
  if (fd >= 0) fd_ = fd, fdAt_ = out_.size();
  const auto* p = reinterpret_cast<const uint8_t*>(&n);
  out_.insert(out_.end(), p, p + sizeof n);
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  return true;
}

bool FilterChannelEnd::Flush() {
  while (sent_ < out_.size()) {
    // A descriptor goes alone with the first byte of its frame.
    const bool withFd = fd_ >= 0 && sent_ == fdAt_;
    const std::size_t upTo = fd_ >= 0 && sent_ < fdAt_ ? fdAt_ : out_.size();
    iovec io{out_.data() + sent_, upTo - sent_};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (withFd) {
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&m);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &fd_, sizeof fd_);
    }
    const ssize_t w = ::sendmsg(socket_, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (w <= 0) return false;
    if (withFd) fd_ = -1;
    sent_ += std::size_t(w);
  }
  out_.clear(), sent_ = 0;
  return true;
}

bool SharedPixelBlock::Map(int fd, std::size_t size) {
  // Mapped whole at once: a page touched first by a transfer would cost a fault each.
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  fd_ = fd, data_ = static_cast<uint8_t*>(p), size_ = size;
  return true;
}

bool SharedPixelBlock::Create(std::size_t size) {
  Reset();
  const int fd = ::memfd_create("tessaly-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return false;
  if (::ftruncate(fd, off_t(size)) != 0 || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return false;
  }
  return Map(fd, size);
}

bool SharedPixelBlock::Adopt(int fd, std::size_t size) {
  Reset();
  struct stat st {};
  const int seals = ::fcntl(fd, F_GET_SEALS);
  if (seals < 0 || !(seals & F_SEAL_SHRINK) || ::fstat(fd, &st) != 0 || st.st_size < off_t(size) || size == 0) {
    ::close(fd);
    return false;
  }
  return Map(fd, size);
}

void SharedPixelBlock::Reset() {
  if (data_) ::munmap(data_, size_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1, data_ = nullptr, size_ = 0;
}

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
