#include "imaging/module/RasterFormats.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace raster {

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

// The format by the file's first bytes; formats without a signature by the name's extension.
int32_t Sniff(const std::string& path, const uint8_t* b, size_t n) {
  auto is = [&](const char* sig, size_t len) { return n >= len && std::memcmp(b, sig, len) == 0; };
  if (is("\xFF\xD8\xFF", 3)) return kFormatJpeg;
  if (is("\x89PNG\r\n\x1A\n", 8)) return kFormatPng;
  if (is("GIF87a", 6) || is("GIF89a", 6)) return kFormatGif;
  if (is("BM", 2) && n >= 26) return kFormatBmp;
  if (is("II*\0", 4) || is("MM\0*", 4)) return kFormatTiff;
  if (is("8BPS", 4)) return kFormatPsd;
  if (is("\x59\xA6\x6A\x95", 4)) return kFormatSun;
  if (is("\xD7\xCD\xC6\x9A", 4)) return kFormatWmf;
  if (is("\xFF\x57\x50\x43", 4)) return kFormatWpg;
  if (is("\xB1\x68\xDE\x3A", 4)) return kFormatDcx;
  // Targa has no signature: the name says it, and the header must be one. GraphicsMagick would
  // otherwise take the content for whatever it resembles (even a format it hands to an outside
  // program), so nothing else is let through as Targa.
  if (EndsWith(path, ".tga") && n >= 18 && b[1] <= 1 &&
      (b[2] == 1 || b[2] == 2 || b[2] == 3 || b[2] == 9 || b[2] == 10 || b[2] == 11) &&
      (b[12] | b[13]) != 0 && (b[14] | b[15]) != 0 &&
      (b[16] == 8 || b[16] == 15 || b[16] == 16 || b[16] == 24 || b[16] == 32))
    return kFormatTarga;
  if (is("\0\0\1\0", 4) && n >= 22) return kFormatIco;
  if (is("\0\0\2\0", 4) && n >= 22) return kFormatCur;
  if (n >= 128 && b[0] == 0x0A && b[1] <= 5 && b[2] == 1) return kFormatPcx;
  return kFormatNone;
}

// The pixels the file's header declares, for the formats whose header says it plainly; 0 when not
// known here. A header past the limit is refused before the library sees the file.
uint64_t DeclaredPixels(int32_t format, const uint8_t* b, size_t n) {
  auto le16 = [&](size_t o) -> uint64_t { return o + 2 <= n ? uint64_t(b[o]) | uint64_t(b[o + 1]) << 8 : 0; };
  auto be16 = [&](size_t o) -> uint64_t { return o + 2 <= n ? uint64_t(b[o]) << 8 | b[o + 1] : 0; };
  auto le32 = [&](size_t o) -> uint64_t { return le16(o) | le16(o + 2) << 16; };
  auto be32 = [&](size_t o) -> uint64_t { return be16(o) << 16 | be16(o + 2); };
  switch (format) {
    case kFormatPng: return be32(16) * be32(20);
    case kFormatGif: return le16(6) * le16(8);
    case kFormatSun: return be32(4) * be32(8);
    case kFormatTarga: return le16(12) * le16(14);
    case kFormatPcx: return (le16(8) - std::min(le16(8), le16(4)) + 1) * (le16(10) - std::min(le16(10), le16(6)) + 1);
    case kFormatBmp: {
      if (le32(14) == 12) return le16(18) * le16(20);
      const uint64_t h = le32(22);
      return le32(18) * (h & 0x80000000u ? (~h + 1) & 0xFFFFFFFFu : h);
    }
    case kFormatJpeg: {
      // The frame header (SOF0 to SOF15 but DHT, JPG and DAC) gives the size.
      for (size_t at = 2; at + 9 <= n && b[at] == 0xFF;) {
        const uint8_t m = b[at + 1];
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return be16(at + 5) * be16(at + 7);
        if (m == 0xD9 || m == 0xDA) break;
        if (m == 0xFF || (m >= 0xD0 && m <= 0xD8) || m == 0x01) {
          ++at;
          continue;
        }
        at += 2 + size_t(be16(at + 2));
      }
      return 0;
    }
    case kFormatTiff: {
      // The first directory's ImageWidth and ImageLength.
      const bool big = b[0] == 'M';
      auto u16 = [&](size_t o) { return big ? be16(o) : le16(o); };
      auto u32 = [&](size_t o) { return big ? be32(o) : le32(o); };
      const uint64_t ifd = u32(4);
      if (ifd + 2 > n) return 0;
      uint64_t w = 0, h = 0;
      const uint64_t count = u16(ifd);
      for (uint64_t i = 0; i < count && ifd + 2 + (i + 1) * 12 <= n; ++i) {
        const size_t e = size_t(ifd + 2 + i * 12);
        const uint64_t tag = u16(e), type = u16(e + 2);
        const uint64_t v = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 256) w = v;
        if (tag == 257) h = v;
      }
      return w * h;
    }
    default: return 0;
  }
}

namespace {

// Reads of an open file through one window of 64 KB: neighbouring small reads cost one call.
class WindowReader {
 public:
  WindowReader(int fd, uint64_t size) : fd_(fd), size_(size) {}
  // The n bytes at offset (n at most 8) into out; false past the end or on a failed read.
  bool Get(uint64_t offset, size_t n, uint8_t* out) {
    if (offset > size_ || n > size_ - offset) return false;
    if (offset < start_ || offset + n > start_ + have_) {
      start_ = offset;
      have_ = 0;
      while (have_ < sizeof window_) {
        const ssize_t got = ::pread(fd_, window_ + have_, sizeof window_ - have_, off_t(start_ + have_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have_ += size_t(got);
      }
      if (have_ < n) return false;
    }
    std::memcpy(out, window_ + (offset - start_), n);
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
  uint64_t start_ = 0;
  size_t have_ = 0;
  uint8_t window_[1 << 16];
};

// A PNG ends with its end chunk: the signature, then length, type, data and check of each chunk.
uint64_t PngContentBytes(WindowReader& r, uint64_t fileSize) {
  uint64_t at = 8;
  uint8_t h[8];
  while (r.Get(at, 8, h)) {
    const uint64_t length = uint64_t(h[0]) << 24 | uint64_t(h[1]) << 16 | uint64_t(h[2]) << 8 | h[3];
    const uint64_t end = at + 12 + length;
    if (end > fileSize) break;
    if (std::memcmp(h + 4, "IEND", 4) == 0) return end;
    at = end;
  }
  return fileSize;
}

// A TIFF ends where the last of its directories, the values they keep apart and the strips or tiles
// they name end. Each directory of the chain is followed, and those an entry names (sub-images,
// Exif and GPS blocks) too; a place past the file, a loop or more than 256 directories leave the
// whole file.
uint64_t TiffContentBytes(WindowReader& r, uint64_t fileSize) {
  uint8_t h[8];
  if (!r.Get(0, 8, h)) return fileSize;
  const bool big = h[0] == 'M';
  auto u16 = [big](const uint8_t* b) { return big ? uint32_t(b[0]) << 8 | b[1] : uint32_t(b[1]) << 8 | b[0]; };
  auto u32 = [big, &u16](const uint8_t* b) { return big ? u16(b) << 16 | u16(b + 2) : u16(b + 2) << 16 | u16(b); };
  uint64_t end = 8;
  bool sound = true;
  // Takes in [offset, offset + bytes); false when it runs past the file.
  auto reach = [&](uint64_t offset, uint64_t bytes) {
    if (offset > fileSize || bytes > fileSize - offset) return sound = false;
    end = std::max(end, offset + bytes);
    return true;
  };
  // The value i of an entry's array (SHORT or LONG).
  auto item = [&](uint32_t type, uint64_t place, uint64_t i, uint64_t* v) {
    uint8_t b[4];
    const uint64_t size = type == 3 ? 2 : 4;
    if (!r.Get(place + i * size, size_t(size), b)) return false;
    *v = type == 3 ? u16(b) : u32(b);
    return true;
  };
  std::vector<uint64_t> pending{u32(h + 4)};
  std::vector<uint64_t> seen;
  while (!pending.empty() && sound) {
    const uint64_t ifd = pending.back();
    pending.pop_back();
    if (ifd == 0) continue;
    if (std::find(seen.begin(), seen.end(), ifd) != seen.end() || seen.size() >= 256) return fileSize;
    seen.push_back(ifd);
    uint8_t c[2];
    if (!r.Get(ifd, 2, c)) return fileSize;
    const uint64_t count = u16(c);
    if (!reach(ifd, 2 + count * 12 + 4)) break;
    // Where each strip or tile begins and how long it is: the arrays' entries.
    uint32_t offsetsType = 0, countsType = 0;
    uint64_t offsetsPlace = 0, countsPlace = 0, offsetsCount = 0, countsCount = 0;
    uint64_t oldJpeg = 0, oldJpegLength = 0;
    for (uint64_t i = 0; i < count && sound; ++i) {
      uint8_t e[12];
      const uint64_t at = ifd + 2 + i * 12;
      if (!r.Get(at, 8, e) || !r.Get(at + 8, 4, e + 8)) return fileSize;
      const uint32_t tag = u16(e), type = u16(e + 2);
      const uint64_t n = u32(e + 4);
      static const uint8_t kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
      const uint64_t unit = type < sizeof kTypeBytes ? kTypeBytes[type] : 0;
      if (unit == 0) continue;  // an unknown type: a reader skips it
      const uint64_t bytes = n * unit;
      const uint64_t place = bytes > 4 ? uint64_t(u32(e + 8)) : at + 8;
      if (bytes > 4 && !reach(place, bytes)) break;
      const bool array = type == 3 || type == 4;
      if ((tag == 273 || tag == 324) && array) offsetsType = type, offsetsPlace = place, offsetsCount = n;
      if ((tag == 279 || tag == 325) && array) countsType = type, countsPlace = place, countsCount = n;
      if (tag == 513 && array && n) item(type, place, 0, &oldJpeg);
      if (tag == 514 && array && n) item(type, place, 0, &oldJpegLength);
      if ((tag == 330 || tag == 34665 || tag == 34853) && (array || type == 13))
        for (uint64_t k = 0; k < n && k < 64; ++k) {
          uint64_t sub = 0;
          if (item(type == 13 ? 4 : type, place, k, &sub)) pending.push_back(sub);
        }
    }
    if (!sound) break;
    if (offsetsCount != countsCount) return fileSize;
    for (uint64_t k = 0; k < offsetsCount; ++k) {
      uint64_t offset = 0, bytes = 0;
      if (!item(offsetsType, offsetsPlace, k, &offset) || !item(countsType, countsPlace, k, &bytes) ||
          !reach(offset, bytes))
        return fileSize;
    }
    if (oldJpeg && !reach(oldJpeg, oldJpegLength)) break;
    uint8_t next[4];
    if (!r.Get(ifd + 2 + count * 12, 4, next)) return fileSize;
    pending.push_back(u32(next));
  }
  return sound ? end : fileSize;
}

}  // namespace

uint64_t ContentBytes(int32_t format, int fd, uint64_t fileSize) {
  if (format != kFormatPng && format != kFormatTiff) return fileSize;
  auto reader = std::make_unique<WindowReader>(fd, fileSize);
  return format == kFormatPng ? PngContentBytes(*reader, fileSize) : TiffContentBytes(*reader, fileSize);
}

// The file's bytes that its image takes, or a result code.
int32_t ReadFileBytes(const char* path, std::string* bytes) {
  if (!path || !*path) return kNotFound;
  // Only a regular file: a FIFO or a device would block or never end.
  const int fd = outsidefile::OpenRegular(path);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kNotFound : kReadFailed;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return kReadFailed;
  }
  // The format's own end, where its first bytes tell it: what follows is never read.
  uint8_t head[8] = {};
  const ssize_t headBytes = ::pread(fd, head, sizeof head, 0);
  const int32_t format = headBytes > 0 ? Sniff(path, head, size_t(headBytes)) : kFormatNone;
  const uint64_t wanted = ContentBytes(format, fd, uint64_t(st.st_size));
  if (wanted > kMostFileBytes) {
    ::close(fd);
    return kNoMemory;
  }
  bytes->clear();
  bytes->reserve(size_t(wanted));
  char buf[1 << 16];
  while (bytes->size() < wanted) {
    const ssize_t got = ::read(fd, buf, size_t(std::min<uint64_t>(sizeof buf, wanted - bytes->size())));
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return kReadFailed;
    }
    if (got == 0) break;
    bytes->append(buf, size_t(got));
  }
  ::close(fd);
  return kSuccess;
}

}  // namespace raster
