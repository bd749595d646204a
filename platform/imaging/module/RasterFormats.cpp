#include "imaging/module/RasterFormats.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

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

// The file's bytes, or a result code.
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
  if (uint64_t(st.st_size) > kMostFileBytes) {
    ::close(fd);
    return kNoMemory;
  }
  bytes->clear();
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return kReadFailed;
    }
    if (got == 0) break;
    if (bytes->size() + size_t(got) > kMostFileBytes) {
      ::close(fd);
      return kNoMemory;
    }
    bytes->append(buf, size_t(got));
  }
  ::close(fd);
  return kSuccess;
}

}  // namespace raster
