#include "imaging/JpegScans.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace raster {

namespace {

// The stream read through a buffer of its own.
class Reader {
 public:
  explicit Reader(const JpegBytes& read) : read_(read) {}

  // The next byte, or -1 at the end.
  int Next() {
    if (at_ == end_ && !Fill()) return -1;
    return buffer_[at_++];
  }
  // Steps over n bytes; false at the end.
  bool Skip(std::size_t n) {
    while (n > 0) {
      if (at_ == end_ && !Fill()) return false;
      const std::size_t k = std::min(n, end_ - at_);
      at_ += k;
      n -= k;
    }
    return true;
  }
  // Steps past the next 0xFF byte; false at the end.
  bool PastFF() {
    for (;;) {
      if (at_ == end_ && !Fill()) return false;
      const auto* found = static_cast<const uint8_t*>(std::memchr(buffer_.data() + at_, 0xFF, end_ - at_));
      if (found) {
        at_ = std::size_t(found - buffer_.data()) + 1;
        return true;
      }
      at_ = end_;
    }
  }

 private:
  bool Fill() {
    at_ = 0;
    end_ = std::min(read_(buffer_.data(), buffer_.size()), buffer_.size());
    return end_ > 0;
  }

  const JpegBytes& read_;
  std::array<uint8_t, 65536> buffer_;
  std::size_t at_ = 0, end_ = 0;
};

}  // namespace

int32_t CountJpegScans(const JpegBytes& read, int32_t most) {
  if (!read) return 0;
  Reader in(read);
  int32_t scans = 0;
  for (;;) {
    // A marker is 0xFF, fill bytes of 0xFF, then its code. In a scan's coded data 0xFF 0x00 is a
    // data byte and the restart markers belong to the scan; anything else ends it.
    if (!in.PastFF()) return scans;
    int code;
    do code = in.Next();
    while (code == 0xFF);
    if (code < 0) return scans;
    if (code == 0x00 || code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7)) continue;
    if (code == 0xD9) return scans;
    const int high = in.Next(), low = in.Next();
    if (low < 0) return scans;
    const std::size_t length = std::size_t(high) << 8 | std::size_t(low);
    if (length < 2 || !in.Skip(length - 2)) return scans;
    if (code == 0xDA && ++scans > most) return scans;
  }
}

}  // namespace raster
