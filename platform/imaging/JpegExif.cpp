#include "imaging/JpegExif.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "imaging/RasterLibrary.h"

namespace raster {

int32_t ReadHead(int fd, std::string* bytes, uint64_t most) {
  bytes->clear();
  char buf[1 << 16];
  size_t at = 2;
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      return kReadFailed;
    }
    if (got == 0) return kSuccess;
    bytes->append(buf, size_t(got));
    const auto* b = reinterpret_cast<const uint8_t*>(bytes->data());
    const size_t n = bytes->size();
    if (n < 3 || std::memcmp(b, "\xFF\xD8\xFF", 3) != 0) return kSuccess;
    // Segment by segment to the image data; a segment not read whole asks for more bytes.
    while (at + 4 <= n) {
      if (b[at] != 0xFF || b[at + 1] == 0xDA || b[at + 1] == 0xD9) return kSuccess;
      const size_t len = size_t(b[at + 2]) << 8 | b[at + 3];
      if (len < 2) return kSuccess;
      if (at + 2 + len > n) break;
      at += 2 + len;
    }
    if (n > most) return kNoMemory;
  }
}

namespace {

// The TIFF block of a JPEG's first Exif segment: its bytes, their order and the first directory's
// place in them.
struct ExifBlock {
  const uint8_t* t = nullptr;
  size_t n = 0;
  bool big = false;
  uint32_t ifd0 = 0;
  uint32_t U16(size_t o) const { return big ? uint32_t(t[o]) << 8 | t[o + 1] : uint32_t(t[o + 1]) << 8 | t[o]; }
  uint32_t U32(size_t o) const { return big ? U16(o) << 16 | U16(o + 2) : U16(o + 2) << 16 | U16(o); }
};

// Finds the Exif segment among a JPEG's segments before its image data; false when there is none
// or its block gives no byte order or first directory within it.
bool FindExif(const uint8_t* b, size_t n, ExifBlock* exif) {
  size_t at = 2;
  while (at + 4 <= n && b[at] == 0xFF) {
    const uint8_t marker = b[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // image data: no more segments
    const size_t len = size_t(b[at + 2]) << 8 | b[at + 3];
    if (len < 2 || at + 2 + len > n) break;
    const uint8_t* seg = b + at + 4;
    const size_t segLen = len - 2;
    if (marker == 0xE1 && segLen >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
      exif->t = seg + 6;
      exif->n = segLen - 6;
      exif->big = exif->t[0] == 'M' && exif->t[1] == 'M';
      if (!exif->big && !(exif->t[0] == 'I' && exif->t[1] == 'I')) return false;
      exif->ifd0 = exif->U32(4);
      return exif->ifd0 <= exif->n && exif->n - exif->ifd0 >= 2;
    }
    at += 2 + len;
  }
  return false;
}

}  // namespace

// The orientation (1 to 8) an EXIF segment of a JPEG gives its image; 1 when it gives none.
int32_t JpegExifOrientation(const uint8_t* b, size_t n) {
  ExifBlock x;
  if (!FindExif(b, n, &x)) return 1;
  const uint32_t count = x.U16(x.ifd0);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = size_t(x.ifd0) + 2 + size_t(i) * 12;
    if (e + 12 > x.n) break;
    if (x.U16(e) == 0x0112 && x.U16(e + 2) == 3) {
      const uint32_t v = x.U16(e + 8);
      return v >= 1 && v <= 8 ? int32_t(v) : 1;
    }
  }
  return 1;
}

// Where the thumbnail a JPEG's Exif block carries lies in b (its JPEG stream), if anywhere.
bool JpegExifThumbnail(const uint8_t* b, size_t n, size_t* offset, size_t* length) {
  ExifBlock x;
  if (!FindExif(b, n, &x)) return false;
  // The first directory's link leads to the second, the thumbnail's.
  const size_t link = size_t(x.ifd0) + 2 + size_t(x.U16(x.ifd0)) * 12;
  if (link + 4 > x.n) return false;
  const uint32_t ifd1 = x.U32(link);
  if (ifd1 == 0 || ifd1 > x.n || x.n - ifd1 < 2) return false;
  uint32_t start = 0, size = 0;
  const uint32_t count = x.U16(ifd1);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = size_t(ifd1) + 2 + size_t(i) * 12;
    if (e + 12 > x.n) break;
    const uint32_t tag = x.U16(e), type = x.U16(e + 2);
    const uint32_t v = type == 3 ? x.U16(e + 8) : x.U32(e + 8);
    if (tag == 0x0201) start = v;
    if (tag == 0x0202) size = v;
  }
  if (start == 0 || size < 4 || start > x.n || x.n - start < size) return false;
  if (x.t[start] != 0xFF || x.t[start + 1] != 0xD8) return false;
  *offset = size_t(x.t + start - b);
  *length = size;
  return true;
}

}  // namespace raster
