#include "imaging/RasterLibrary.h"
#include "imaging/JpegRows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Magick++.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "win/SideFiles.h"

namespace raster {

namespace {

Options gOptions;
StatusCallback gStatus = nullptr;
FlashPixWriter gFlashPixWriter = nullptr;

// Files larger than this are not loaded into memory for decoding.
constexpr uint64_t kMostFileBytes = uint64_t(1) << 31;
// Rows handed to a load callback at once.
constexpr int32_t kBlockRows = 16;
// Rows of a JPEG decoded by rows handed at once: a multiple of the 64-pixel tiles of a tiled
// destination, which then takes each tile whole.
constexpr int32_t kJpegBlockRows = 64;

// Set while this library decodes or encodes: the library then opens no file and starts nothing.
thread_local int gWorking = 0;

struct Working {
  Working() { ++gWorking; }
  ~Working() { --gWorking; }
  Working(const Working&) = delete;
  Working& operator=(const Working&) = delete;
};

// The progress of one file-to-file conversion in percent: each step (decoding, resizing, encoding)
// covers a part of the hundred; the status callback is told the percent done since it was last
// told, on the converting thread only (the decoders' worker threads only read the stop flag).
struct ConversionProgress {
  bool active = false;
  std::thread::id thread;
  int32_t from = 0, to = 0;  // the current step's part
  int32_t rowsTo = 0;        // where the rows of a decoded image end, after the decoding's part
  int32_t reported = 0;
  std::atomic<bool> stopped{false};
};
ConversionProgress gConversion;

// The conversion has come to fraction (0 to 1) of its current step; false once stopped.
bool ConversionAt(double fraction) {
  ConversionProgress& c = gConversion;
  if (c.stopped) return false;
  if (std::this_thread::get_id() != c.thread) return true;
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int32_t percent = c.from + int32_t(double(c.to - c.from) * fraction);
  if (percent > c.reported) {
    const int32_t step = percent - c.reported;
    c.reported = percent;
    if (gStatus && gStatus(step) < 0) c.stopped = true;
  }
  return !c.stopped;
}

// GraphicsMagick's coders report their rows here while a conversion runs; a stop makes them fail.
MagickPassFail ConversionMonitor(const char*, const MagickLib::magick_int64_t quantum, const MagickLib::magick_uint64_t span,
                                 MagickLib::ExceptionInfo*) {
  if (!gConversion.active) return MagickPass;
  return ConversionAt(span > 0 ? double(quantum) / double(span) : 0.0) ? MagickPass : MagickFail;
}

// A whole-file load reports its rows: to the status callback, or as the conversion's progress.
bool RowsLoaded(int32_t done, int32_t total, int32_t rows) {
  ConversionProgress& c = gConversion;
  if (c.active) {
    if (c.rowsTo > c.to) c.from = c.to, c.to = c.rowsTo;
    return ConversionAt(total > 0 ? double(done) / double(total) : 1.0);
  }
  return !(gStatus && gStatus(rows) < 0);
}

// GraphicsMagick asks before it opens a file, fetches a URL or starts a program. Programs and URLs
// are never allowed; files only outside this library's own reads and writes, which go through
// memory (a coder that opens a file is reading one that the content named).
MagickPassFail ConfirmAccess(const MagickLib::ConfirmAccessMode mode, const char*,
                                        MagickLib::ExceptionInfo*) {
  switch (mode) {
    case MagickLib::FileReadConfirmAccessMode:
    case MagickLib::FileWriteConfirmAccessMode:
      return gWorking == 0 ? MagickPass : MagickFail;
    default:
      return MagickFail;
  }
}

// The coders kept: those of the formats read and written here (each with its aliases) and the
// constant colour. Every other coder is removed, so that nothing a file holds (a drawing, a
// PostScript or PDF page, an embedded file name) reaches a reader of another format. The
// PostScript and PICT coders only write: their readers are taken out.
void KeepOwnCoders() {
  static const std::set<std::string> kept = {"JPEG", "PNG", "GIF", "BMP", "DIB",  "TIFF", "TGA", "PCX",
                                             "SUN",  "WMF", "WPG", "ICON", "PS", "PICT", "XC"};
  static const std::set<std::string> writeOnly = {"PS", "PICT"};
  MagickLib::ExceptionInfo exception;
  MagickLib::GetExceptionInfo(&exception);
  MagickLib::MagickInfo** all = MagickLib::GetMagickInfoArray(&exception);
  std::vector<std::string> removed;
  for (size_t i = 0; all && all[i]; ++i) {
    MagickLib::MagickInfo* info = all[i];
    const std::string module = info->module ? info->module : "";
    const std::string name = info->name ? info->name : "";
    if (!kept.count(module) || (module == "PS" && name != "EPS")) {
      removed.push_back(name);
    } else if (writeOnly.count(module)) {
      info->decoder = nullptr;
      info->magick = nullptr;
    }
  }
  std::free(all);
  MagickLib::DestroyExceptionInfo(&exception);
  for (const std::string& name : removed) MagickLib::UnregisterMagickInfo(name.c_str());
}

void Initialise() {
  static std::once_flag once;
  std::call_once(once, [] {
    Magick::InitializeMagick(nullptr);
    MagickLib::MagickSetConfirmAccessHandler(ConfirmAccess);
    KeepOwnCoders();
    // Hostile headers never make the decoder allocate more than this.
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, kMostPixels);
    MagickLib::SetMagickResourceLimit(MagickLib::WidthResource, 1 << 18);
    MagickLib::SetMagickResourceLimit(MagickLib::HeightResource, 1 << 18);
    // A frame larger than its header said (a GIF's image descriptor) meets the memory limit; the
    // pixels never spill into a disk cache.
    MagickLib::SetMagickResourceLimit(MagickLib::MemoryResource, int64_t(1) << 30);
    MagickLib::SetMagickResourceLimit(MagickLib::MapResource, 0);
    MagickLib::SetMagickResourceLimit(MagickLib::DiskResource, 0);
  });
}

bool HasCoder(const char* name, bool write) {
  Initialise();
  try {
    Magick::CoderInfo info(name);
    return write ? info.isWritable() : info.isReadable();
  } catch (const Magick::Exception&) {
    return false;
  }
}

// The decoder's name of a format this library reads; null for the others.
const char* ReadCoder(int32_t format) {
  switch (format) {
    case kFormatPcx: return "PCX";
    case kFormatGif: return "GIF";
    case kFormatTiff: return "TIFF";
    case kFormatTarga: return "TGA";
    case kFormatBmp: return "BMP";
    case kFormatJpeg: return "JPEG";
    case kFormatWmf: return "WMF";
    case kFormatWpg: return "WPG";
    case kFormatSun: return "SUN";
    case kFormatPng: return "PNG";
    case kFormatPsd: return "PSD";
    case kFormatIco: return "ICO";
    case kFormatCur: return "ICO";
    default: return nullptr;
  }
}

const char* WriteCoder(int32_t format) {
  switch (format) {
    case kFormatPcx: return "PCX";
    case kFormatTiff: return "TIFF";
    case kFormatFax: return "TIFF";
    case kFormatTarga: return "TGA";
    case kFormatBmp: return "BMP3";
    case kFormatJpeg: return "JPEG";
    case kFormatEps: return "EPS";
    case kFormatSun: return "SUN";
    case kFormatPict: return "PICT";
    case kFormatPng: return "PNG";
    case kFormatPsd: return "PSD";
    default: return nullptr;
  }
}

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

// The orientation (1 to 8) an EXIF segment of a JPEG gives its image; 1 when it gives none.
int32_t JpegExifOrientation(const uint8_t* b, size_t n) {
  size_t at = 2;
  while (at + 4 <= n && b[at] == 0xFF) {
    const uint8_t marker = b[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // image data: no more segments
    const size_t len = size_t(b[at + 2]) << 8 | b[at + 3];
    if (len < 2 || at + 2 + len > n) break;
    const uint8_t* seg = b + at + 4;
    const size_t segLen = len - 2;
    if (marker == 0xE1 && segLen >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
      const uint8_t* t = seg + 6;
      const size_t tn = segLen - 6;
      const bool big = t[0] == 'M' && t[1] == 'M';
      if (!big && !(t[0] == 'I' && t[1] == 'I')) return 1;
      auto u16 = [&](size_t o) -> uint32_t { return big ? uint32_t(t[o]) << 8 | t[o + 1] : uint32_t(t[o + 1]) << 8 | t[o]; };
      auto u32 = [&](size_t o) -> uint32_t { return big ? u16(o) << 16 | u16(o + 2) : u16(o + 2) << 16 | u16(o); };
      const uint32_t ifd = u32(4);
      if (ifd > tn || tn - ifd < 2) return 1;
      const uint32_t count = u16(ifd);
      for (uint32_t i = 0; i < count; ++i) {
        const size_t e = size_t(ifd) + 2 + size_t(i) * 12;
        if (e + 12 > tn) break;
        if (u16(e) == 0x0112 && u16(e + 2) == 3) {
          const uint32_t v = u16(e + 8);
          return v >= 1 && v <= 8 ? int32_t(v) : 1;
        }
      }
      return 1;
    }
    at += 2 + len;
  }
  return 1;
}

// The first bytes of an open file: of a JPEG every segment before its image data (where its
// orientation is), of any other file the first 64 KB.
int32_t ReadHead(int fd, std::string* bytes) {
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
    if (n > kMostFileBytes) return kNoMemory;
  }
}

// A regular file opened with its first bytes (ReadHead), their format and a JPEG's orientation.
struct HeadedFile {
  int fd = -1;
  std::string head;
  int32_t format = kFormatNone;
  int32_t orientation = 1;

  HeadedFile() = default;
  HeadedFile(const HeadedFile&) = delete;
  HeadedFile& operator=(const HeadedFile&) = delete;
  ~HeadedFile() {
    if (fd >= 0) ::close(fd);
  }
  int32_t Open(const char* path) {
    if (!path || !*path) return kNotFound;
    // Only a regular file: a FIFO or a device would block or never end.
    fd = outsidefile::OpenRegular(path);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kNotFound : kReadFailed;
    const int32_t r = ReadHead(fd, &head);
    if (r != kSuccess) return r;
    const auto* b = reinterpret_cast<const uint8_t*>(head.data());
    format = Sniff(path, b, head.size());
    if (format == kFormatJpeg) orientation = JpegExifOrientation(b, head.size());
    return kSuccess;
  }
  // The file from its start as a stream that takes the descriptor over; null on failure.
  std::FILE* Stream() {
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (f) fd = -1;
    return f;
  }
};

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

// A decoded image: the file's format and GraphicsMagick's image, upright, in RGB.
struct Decoded {
  int32_t format = kFormatNone;
  int32_t orientation = 1;
  Magick::Image image;
};

int32_t MapException(const Magick::Exception& e) {
  if (dynamic_cast<const Magick::ErrorResourceLimit*>(&e)) return kNoMemory;
  return kBadFormat;
}

// Opens the file's bytes as the format it is; ping reads the header only.
int32_t Open(const char* path, Decoded* out, bool ping) {
  Initialise();
  std::string bytes;
  const int32_t r = ReadFileBytes(path, &bytes);
  if (r != kSuccess) return r;
  out->format = Sniff(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (out->format == kFormatJpeg)
    out->orientation = JpegExifOrientation(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const char* coder = ReadCoder(out->format);
  if (!coder || !HasCoder(coder, false)) return kBadFormat;
  if (DeclaredPixels(out->format, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) > kMostPixels)
    return kTooManyPixels;
  Working working;
  try {
    Magick::Blob blob(bytes.data(), bytes.size());
    Magick::Image& img = out->image;
    img.quiet(true);
    img.magick(coder);
    img.subImage(0);
    img.subRange(1);
    if (ping) {
      img.ping(blob);
      // Some decoders give no size without decoding.
      if (img.columns() == 0 || img.rows() == 0) img.read(blob);
    } else {
      // The header first: a size past the limit is refused before any pixel memory is taken.
      Magick::Image probe;
      probe.quiet(true);
      probe.magick(coder);
      probe.subImage(0);
      probe.subRange(1);
      probe.ping(blob);
      if (uint64_t(probe.columns()) * probe.rows() > kMostPixels) return kTooManyPixels;
      img.read(blob);
    }
    if (img.columns() == 0 || img.rows() == 0) return kBadFormat;
    if (!ping) {
      img.autoOrient();
      if (img.colorSpace() != Magick::RGBColorspace) img.colorSpace(Magick::RGBColorspace);
    }
  } catch (const Magick::Warning&) {
    if (out->image.columns() == 0 || out->image.rows() == 0) return kBadFormat;
  } catch (const Magick::Exception& e) {
    return MapException(e);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // A header that declares more pixels than are ever decoded is refused before anything is made of it.
  if (uint64_t(out->image.columns()) * out->image.rows() > kMostPixels) return kTooManyPixels;
  return kSuccess;
}

int32_t Dpi(double v) { return v > 0 && v < 1e6 ? int32_t(v + 0.5) : 0; }

void DensityOf(Magick::Image& img, int32_t* x, int32_t* y) {
  double xr = img.xResolution(), yr = img.yResolution();
  if (img.resolutionUnits() == Magick::PixelsPerCentimeterResolution) {
    xr *= 2.54;
    yr *= 2.54;
  } else if (img.resolutionUnits() == Magick::UndefinedResolution) {
    xr = yr = 0;
  }
  *x = Dpi(xr);
  *y = Dpi(yr);
}

// Rows [y, y + n) as bytes of the bitmap's layout (24 or 32 bits, order 1 blue first), alpha
// composed over white.
void ExportRows(Magick::Image& img, int32_t y, int32_t n, const Bitmap& b, uint8_t* out,
                std::vector<uint8_t>& scratch) {
  const int32_t w = b.width;
  scratch.resize(size_t(w) * size_t(n) * 4);
  // Without a matte channel the opacity values are undefined: the pixels are opaque.
  if (img.matte()) {
    img.write(0, y, unsigned(w), unsigned(n), "RGBA", Magick::CharPixel, scratch.data());
  } else {
    img.write(0, y, unsigned(w), unsigned(n), "RGB", Magick::CharPixel, scratch.data());
    for (size_t i = size_t(w) * size_t(n); i-- > 0;) {
      scratch[i * 4 + 3] = 255;
      scratch[i * 4 + 2] = scratch[i * 3 + 2];
      scratch[i * 4 + 1] = scratch[i * 3 + 1];
      scratch[i * 4] = scratch[i * 3];
    }
  }
  const size_t line = b.BytesPerLine();
  const int bytes = b.bitsPerPixel / 8;
  for (int32_t r = 0; r < n; ++r) {
    uint8_t* d = out + size_t(r) * line;
    const uint8_t* s = scratch.data() + size_t(r) * size_t(w) * 4;
    for (int32_t x = 0; x < w; ++x, s += 4, d += bytes) {
      uint32_t c[3] = {s[0], s[1], s[2]};
      if (s[3] != 255)
        for (uint32_t& v : c) v = (v * s[3] + 255u * (255u - s[3]) + 127u) / 255u;
      const bool bgr = b.order == 1;
      d[0] = uint8_t(bgr ? c[2] : c[0]);
      d[1] = uint8_t(c[1]);
      d[2] = uint8_t(bgr ? c[0] : c[2]);
      if (bytes == 4) d[3] = 0;
    }
  }
}

// The bitmap's pixels as RGB bytes, top-down.
std::vector<uint8_t> ToRgb(const Bitmap& b) {
  std::vector<uint8_t> rgb(size_t(b.width) * size_t(b.height) * 3);
  for (int32_t y = 0; y < b.height; ++y) {
    const int32_t row = b.orientation == 2 ? b.height - 1 - y : y;
    const uint8_t* s = b.Row(row);
    uint8_t* d = rgb.data() + size_t(y) * size_t(b.width) * 3;
    for (int32_t x = 0; x < b.width; ++x, d += 3) {
      if (b.bitsPerPixel == 8 || b.bitsPerPixel == 1) {
        const uint32_t i = b.bitsPerPixel == 8 ? s[x] : (s[x >> 3] >> (7 - (x & 7)) & 1);
        if (i < b.palette.size()) {
          const uint32_t c = b.palette[i];
          d[0] = uint8_t(c >> 16), d[1] = uint8_t(c >> 8), d[2] = uint8_t(c);
        } else {
          d[0] = d[1] = d[2] = uint8_t(b.bitsPerPixel == 8 ? i : i ? 255 : 0);
        }
      } else {
        const uint8_t* p = s + size_t(x) * size_t(b.bitsPerPixel / 8);
        d[0] = b.order == 1 ? p[2] : p[0];
        d[1] = p[1];
        d[2] = b.order == 1 ? p[0] : p[2];
      }
    }
  }
  return rgb;
}

// Written into a side file in the destination's folder and renamed over it only when complete: a
// failed save leaves an existing file as it was, and the saved file keeps its mode and owner. A
// destination that is a symbolic link is written where the link leads.
bool WriteAll(const char* path, const Magick::Blob& blob) {
  std::string target;
  if (!sidefile::Resolve(path, &target)) return false;
  sidefile::RemoveLeftovers(target);
  const std::string side = sidefile::NameFor(target, "part");
  const int fd = sidefile::Create(side);
  if (fd < 0) return false;
  const bool ok = sidefile::WriteFully(fd, blob.data(), blob.length());
  return sidefile::Commit(fd, side, target, ok);
}

int32_t Save(const char* path, const Bitmap& b, int32_t format, int32_t bits, int32_t quality) {
  Initialise();
  if (format == kFormatFlashPix) {
    if (!gFlashPixWriter) return kNotSupported;
    return gFlashPixWriter(path, b, quality);
  }
  const char* coder = WriteCoder(format);
  if (!coder || !HasCoder(coder, true)) return kNotSupported;
  if (b.width <= 0 || b.height <= 0) return kBadFormat;
  Working working;
  try {
    const std::vector<uint8_t> rgb = ToRgb(b);
    Magick::Image img(unsigned(b.width), unsigned(b.height), "RGB", Magick::CharPixel, rgb.data());
    img.magick(coder);
    const int32_t xdpi = gOptions.xdpi > 0 ? gOptions.xdpi : b.xdpi;
    const int32_t ydpi = gOptions.ydpi > 0 ? gOptions.ydpi : b.ydpi;
    if (xdpi > 0 && ydpi > 0) {
      img.resolutionUnits(Magick::PixelsPerInchResolution);
      img.density(Magick::Geometry(unsigned(xdpi), unsigned(ydpi)));
    }
    if (format == kFormatJpeg) img.quality(unsigned(QualityPercent(quality)));
    if (gOptions.passes == -1 || (gOptions.flags & kFlagInterlace)) img.interlaceType(Magick::LineInterlace);
    const bool grey = bits == 0 || (gOptions.flags & kFlagGrey) || (bits == 8 && b.palette.empty());
    if (grey) {
      img.type(Magick::GrayscaleType);
    } else if (bits == 8) {
      // The palette's colours as the file's colour map.
      img.quantizeColors(256);
      img.quantizeDither(false);
      img.quantize();
    }
    if (format == kFormatFax || bits == 1) {
      img.type(Magick::BilevelType);
      if (format == kFormatFax) img.compressType(Magick::Group4Compression);
    } else if (format == kFormatTiff) {
      img.compressType(Magick::NoCompression);
    }
    Magick::Blob out;
    img.write(&out);
    if (!WriteAll(path, out)) return kWriteFailed;
  } catch (const Magick::Exception& e) {
    return dynamic_cast<const Magick::ErrorResourceLimit*>(&e) ? kNoMemory : kWriteFailed;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kSuccess;
}

// The bitmap's size, pixel format and density for the decoded image, before its rows are read.
void Describe(Magick::Image& img, Bitmap* bitmap, int32_t bits, int32_t order) {
  bitmap->width = int32_t(img.columns());
  bitmap->height = int32_t(img.rows());
  bitmap->bitsPerPixel = bits;
  bitmap->order = order;
  bitmap->orientation = 0;
  DensityOf(img, &bitmap->xdpi, &bitmap->ydpi);
}

}  // namespace

bool Bitmap::Allocate() {
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMostPixels) return false;
  try {
    pixels.assign(BytesPerLine() * size_t(height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void GetOptions(Options* out) { *out = gOptions; }
void SetOptions(const Options& options) { gOptions = options; }
StatusCallback SetStatusCallback(StatusCallback callback) {
  StatusCallback old = gStatus;
  gStatus = callback;
  return old;
}
void SetFlashPixWriter(FlashPixWriter writer) { gFlashPixWriter = writer; }

bool CanRead(int32_t format) {
  const char* c = ReadCoder(format);
  return c && HasCoder(c, false);
}

bool CanWrite(int32_t format) {
  if (format == kFormatFlashPix) return gFlashPixWriter != nullptr;
  const char* c = WriteCoder(format);
  return c && HasCoder(c, true);
}

int32_t QualityPercent(int32_t factor) {
  const int32_t f = std::clamp(factor, 2, 255);
  return std::clamp(int32_t((255 - f) / 2.55 + 0.5), 1, 100);
}

int32_t GetFileInfo(const char* path, FileInfo* info) {
  Initialise();
  // A JPEG's header says it all: the file is not read whole for it.
  {
    HeadedFile f;
    const int32_t r = f.Open(path);
    if (r != kSuccess) return r;
    std::FILE* stream = f.format == kFormatJpeg ? f.Stream() : nullptr;
    JpegHeader h;
    const bool read = stream && ReadJpegHeader(stream, &h) == kSuccess;
    if (stream) std::fclose(stream);
    if (read) {
      if (uint64_t(h.width) * h.height > kMostPixels) return kTooManyPixels;
      *info = FileInfo{};
      info->format = kFormatJpeg;
      info->width = int32_t(h.width);
      info->height = int32_t(h.height);
      if (f.orientation >= 5) std::swap(info->width, info->height);
      // 24 bits, grey or not, as the general decoder's header read reports a JPEG.
      info->bitsPerPixel = 24;
      info->sizeInMemory = uint64_t(info->width) * uint64_t(info->height) * 3;
      info->xdpi = h.xdpi;
      info->ydpi = h.ydpi;
      return kSuccess;
    }
  }
  Decoded d;
  const int32_t r = Open(path, &d, true);
  if (r != kSuccess) return r;
  Magick::Image& img = d.image;
  *info = FileInfo{};
  info->format = d.format;
  info->width = int32_t(img.columns());
  info->height = int32_t(img.rows());
  // Rotated by a quarter turn when the file says so: the sizes are those of the upright image.
  if (d.orientation >= 5) std::swap(info->width, info->height);
  const int32_t depth = img.depth() > 8 ? 8 : int32_t(img.depth());
  const bool grey = img.type() == Magick::GrayscaleType || img.type() == Magick::BilevelType;
  info->bitsPerPixel = grey ? depth : 24;
  info->sizeInMemory = uint64_t(info->width) * uint64_t(info->height) * 3;
  info->orientation = 0;
  DensityOf(img, &info->xdpi, &info->ydpi);
  return kSuccess;
}

int32_t LoadWithRows(const char* path, Bitmap* bitmap, int32_t bits, int32_t order, int32_t /*flags*/,
                     RowCallback callback, void* user) {
  if (!bitmap || !callback || (bits != 24 && bits != 32)) return kBadFormat;
  Initialise();
  // An upright JPEG is decoded by rows straight from the file; the general decoder would hold
  // the whole image.
  {
    HeadedFile f;
    int32_t r = f.Open(path);
    if (r != kSuccess) return r;
    if (f.format == kFormatJpeg && f.orientation == 1) {
      std::FILE* stream = f.Stream();
      if (!stream) return kReadFailed;
      r = LoadJpegRows(stream, bitmap, bits, order, kJpegBlockRows, callback, user);
      std::fclose(stream);
      if (r != kNotSupported) return r;
    }
  }
  Decoded d;
  int32_t r = Open(path, &d, false);
  if (r != kSuccess) return r;
  Magick::Image& img = d.image;
  Describe(img, bitmap, bits, order);
  std::vector<uint8_t> block, scratch;
  try {
    block.resize(bitmap->BytesPerLine() * kBlockRows);
    for (int32_t y = 0; y < bitmap->height; y += kBlockRows) {
      const int32_t n = std::min(kBlockRows, bitmap->height - y);
      ExportRows(img, y, n, *bitmap, block.data(), scratch);
      r = callback(user, y, n, block.data());
      if (r != kSuccess) return r < 0 ? r : kStopped;
    }
  } catch (const Magick::Exception& e) {
    return MapException(e);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kSuccess;
}

namespace {

void Put16Le(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); }
void Put32Le(std::vector<uint8_t>& v, uint32_t x) { Put16Le(v, uint16_t(x)), Put16Le(v, uint16_t(x >> 16)); }
void PutEntry(std::vector<uint8_t>& v, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  Put16Le(v, tag), Put16Le(v, type), Put32Le(v, count), Put32Le(v, value);
}

// An Exif block whose second directory points at the thumbnail's JPEG stream.
std::vector<uint8_t> ExifWithThumbnail(const Magick::Blob& thumbnail) {
  std::vector<uint8_t> tiff;
  tiff.insert(tiff.end(), {'I', 'I', 42, 0});
  Put32Le(tiff, 8);
  // The first directory holds no entries; the second follows it.
  Put16Le(tiff, 0);
  Put32Le(tiff, 14);
  const uint32_t data = 14 + 2 + 3 * 12 + 4;
  Put16Le(tiff, 3);
  PutEntry(tiff, 0x0103, 3, 1, 6);  // compression: JPEG
  PutEntry(tiff, 0x0201, 4, 1, data);
  PutEntry(tiff, 0x0202, 4, 1, uint32_t(thumbnail.length()));
  Put32Le(tiff, 0);
  const auto* bytes = static_cast<const uint8_t*>(thumbnail.data());
  tiff.insert(tiff.end(), bytes, bytes + thumbnail.length());
  std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  const size_t length = segment.size() - 2;
  segment[2] = uint8_t(length >> 8), segment[3] = uint8_t(length);
  return segment;
}

}  // namespace

int32_t WriteStamp(const char* path, int32_t kind, int32_t size, int32_t quality) {
  if (kind != 1 || size <= 0) return kNotSupported;
  Initialise();
  std::string bytes;
  if (ReadFileBytes(path, &bytes) != kSuccess) return kReadFailed;
  if (Sniff(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) != kFormatJpeg) return kNotSupported;
  Working working;
  try {
    Magick::Image img;
    img.magick("JPEG");
    img.read(Magick::Blob(bytes.data(), bytes.size()));
    Magick::Image small = img;
    const Magick::Geometry box{unsigned(size), unsigned(size)};
    small.resize(box);  // keeps the aspect
    small.strip();
    small.magick("JPEG");
    small.quality(unsigned(QualityPercent(quality)));
    Magick::Blob thumbnail;
    small.write(&thumbnail);
    const std::vector<uint8_t> exif = ExifWithThumbnail(thumbnail);
    if (exif.size() - 2 > 0xFFFF) return kNotSupported;
    // The file again with the Exif block after its start marker and any JFIF block.
    std::vector<uint8_t> file(bytes.begin(), bytes.end());
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return kBadFormat;
    size_t at = 2;
    if (file.size() > at + 4 && file[at] == 0xFF && file[at + 1] == 0xE0)
      at += 2 + (size_t(file[at + 2]) << 8 | file[at + 3]);
    if (at > file.size()) return kBadFormat;
    file.insert(file.begin() + std::ptrdiff_t(at), exif.begin(), exif.end());
    Magick::Blob out(file.data(), file.size());
    return WriteAll(path, out) ? kSuccess : kWriteFailed;
  } catch (const Magick::Exception&) {
    return kBadFormat;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

int32_t LoadWhole(const char* path, Bitmap* bitmap, int32_t bits, int32_t order) {
  if (!bitmap || (bits != 24 && bits != 32)) return kBadFormat;
  Initialise();
  Decoded d;
  const int32_t r = Open(path, &d, false);
  if (r != kSuccess) return r;
  Magick::Image& img = d.image;
  Describe(img, bitmap, bits, order);
  if (!bitmap->Allocate()) return kNoMemory;
  std::vector<uint8_t> scratch;
  try {
    for (int32_t y = 0; y < bitmap->height; y += kBlockRows) {
      const int32_t n = std::min(kBlockRows, bitmap->height - y);
      ExportRows(img, y, n, *bitmap, bitmap->Row(y), scratch);
      if (!RowsLoaded(y + n, bitmap->height, n)) {
        bitmap->Free();
        return kStopped;
      }
    }
  } catch (const Magick::Exception& e) {
    bitmap->Free();
    return MapException(e);
  }
  return kSuccess;
}

int32_t ReadStamp(const char* /*path*/, Bitmap* /*bitmap*/) {
  // Embedded thumbnails are not read here: previews decode the image.
  return kBadFormat;
}

int32_t SaveWithRows(const char* path, Bitmap* bitmap, int32_t format, int32_t bits, int32_t quality,
                     RowCallback callback, void* user) {
  if (!bitmap || !callback || bitmap->width <= 0 || bitmap->height <= 0) return kBadFormat;
  const int32_t kept = bits == 0 ? 8 : bits;
  if (kept != 1 && kept != 8 && kept != 24 && kept != 32) return kBadFormat;
  bitmap->bitsPerPixel = kept;
  bitmap->orientation = 0;
  if (!bitmap->Allocate()) return kNoMemory;
  // BMP and WMF files hold their rows bottom-up: the blocks are asked for from the last.
  const bool bottomUp = format == kFormatBmp || format == kFormatWmf;
  const int32_t blocks = (bitmap->height + kBlockRows - 1) / kBlockRows;
  for (int32_t i = 0; i < blocks; ++i) {
    const int32_t end = bottomUp ? bitmap->height - i * kBlockRows : std::min(bitmap->height, (i + 1) * kBlockRows);
    const int32_t y = bottomUp ? std::max(0, end - kBlockRows) : i * kBlockRows;
    const int32_t r = callback(user, y, end - y, bitmap->Row(y));
    if (r != kSuccess) {
      bitmap->Free();
      return r < 0 ? r : kStopped;
    }
  }
  const int32_t r = Save(path, *bitmap, format, bits, quality);
  bitmap->Free();
  return r;
}

int32_t SaveBitmap(const char* path, const Bitmap& bitmap, int32_t format, int32_t bits, int32_t quality) {
  if (bitmap.pixels.size() < bitmap.BytesPerLine() * size_t(std::max(bitmap.height, 0))) return kBadFormat;
  return Save(path, bitmap, format, bits, quality);
}

int32_t Resize(const Bitmap& source, Bitmap* destination) {
  Initialise();
  if (!destination || destination->width <= 0 || destination->height <= 0 || source.width <= 0 ||
      source.height <= 0)
    return kBadFormat;
  Working working;
  try {
    const std::vector<uint8_t> rgb = ToRgb(source);
    Magick::Image img(unsigned(source.width), unsigned(source.height), "RGB", Magick::CharPixel, rgb.data());
    Magick::Geometry g(unsigned(destination->width), unsigned(destination->height));
    g.aspect(true);
    img.resize(g);
    destination->bitsPerPixel = 24;
    destination->orientation = 0;
    if (!destination->Allocate()) return kNoMemory;
    std::vector<uint8_t> scratch;
    ExportRows(img, 0, destination->height, *destination, destination->pixels.data(), scratch);
  } catch (const Magick::Exception& e) {
    return MapException(e);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kSuccess;
}

int32_t ConvertFile(const char* source, const char* destination, int32_t format, int32_t width,
                    int32_t height, int32_t bits, int32_t quality) {
  Initialise();
  // Decoding is the first 30 percent, its rows the next 10, resizing 10 more, encoding up to 99.
  ConversionProgress& c = gConversion;
  c.active = true;
  c.thread = std::this_thread::get_id();
  c.reported = 0;
  c.stopped = false;
  const MagickLib::MonitorHandler previous = MagickLib::SetMonitorHandler(ConversionMonitor);
  auto step = [](int32_t from, int32_t to) {
    gConversion.from = from;
    gConversion.to = to;
  };
  int32_t r = kSuccess;
  Bitmap loaded;
  step(0, 30);
  c.rowsTo = 40;
  r = LoadWhole(source, &loaded, 24, 1);
  c.rowsTo = 0;
  if (r == kSuccess && ((width > 0 && width != loaded.width) || (height > 0 && height != loaded.height))) {
    step(40, 50);
    Bitmap scaled;
    scaled.width = width > 0 ? width : loaded.width;
    scaled.height = height > 0 ? height : loaded.height;
    scaled.order = loaded.order;
    scaled.xdpi = loaded.xdpi;
    scaled.ydpi = loaded.ydpi;
    r = Resize(loaded, &scaled);
    if (r == kSuccess) loaded = std::move(scaled);
  }
  if (r == kSuccess && ConversionAt(1.0)) {
    step(50, 99);
    // Written at the resolution the options give, when they give one.
    if (gOptions.xdpi > 0 && gOptions.ydpi > 0) loaded.xdpi = gOptions.xdpi, loaded.ydpi = gOptions.ydpi;
    r = Save(destination, loaded, format, bits <= 0 ? 24 : bits, quality);
    if (r == kSuccess) ConversionAt(1.0);
  }
  const bool stopped = c.stopped;
  MagickLib::SetMonitorHandler(previous);
  c.active = false;
  c.stopped = false;
  if (stopped) {
    // A stop after the file was written leaves none either.
    if (r == kSuccess && destination) ::unlink(destination);
    return kStopped;
  }
  return r;
}

int32_t GetFixedPalette(int32_t bits, std::vector<uint32_t>* palette) {
  if (!palette) return kBadFormat;
  palette->clear();
  if (bits == 0) {
    for (uint32_t g = 0; g < 256; ++g) palette->push_back(g << 16 | g << 8 | g);
  } else if (bits == 1) {
    *palette = {0x000000u, 0xFFFFFFu};
  } else if (bits == 8) {
    for (uint32_t r = 0; r < 6; ++r)
      for (uint32_t g = 0; g < 6; ++g)
        for (uint32_t b = 0; b < 6; ++b) palette->push_back(r * 51 << 16 | g * 51 << 8 | b * 51);
    // Forty greys between the cube's.
    for (uint32_t i = 1; i <= 40; ++i) {
      const uint32_t g = i * 255 / 41;
      palette->push_back(g << 16 | g << 8 | g);
    }
  } else {
    return kNotSupported;
  }
  return kSuccess;
}

int32_t ConvertDepth(uint8_t* pixels, int32_t count, int32_t bits, int32_t order, const std::vector<uint32_t>* palette) {
  if (!pixels || count < 0 || (bits != 8 && bits != 1)) return kBadFormat;
  const bool indexed = palette && !palette->empty();
  if (indexed && palette->size() > (bits == 8 ? 256u : 2u)) return kBadFormat;
  // Nearest entries by 5 bits a channel, found once per colour met.
  std::vector<int16_t> nearest(indexed ? 32768 : 0, -1);
  auto index = [&](uint32_t r, uint32_t g, uint32_t b) -> uint32_t {
    if (!indexed) {
      const uint32_t y = (r * 299 + g * 587 + b * 114 + 500) / 1000;
      return bits == 8 ? y : y >= 128 ? 1 : 0;
    }
    const size_t key = size_t(r >> 3) << 10 | size_t(g >> 3) << 5 | size_t(b >> 3);
    if (nearest[key] < 0) {
      const int32_t kr = int32_t(r & ~7u) + 4, kg = int32_t(g & ~7u) + 4, kb = int32_t(b & ~7u) + 4;
      int64_t best = INT64_MAX;
      for (size_t i = 0; i < palette->size(); ++i) {
        const uint32_t c = (*palette)[i];
        const int64_t dr = int32_t(c >> 16 & 255) - kr, dg = int32_t(c >> 8 & 255) - kg, db = int32_t(c & 255) - kb;
        const int64_t d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < best) best = d, nearest[key] = int16_t(i);
      }
    }
    return uint32_t(nearest[key]);
  };
  uint8_t acc = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = pixels + size_t(i) * 3;
    const uint32_t r = order == 1 ? p[2] : p[0], g = p[1], b = order == 1 ? p[0] : p[2];
    const uint32_t v = index(r, g, b);
    if (bits == 8) {
      pixels[i] = uint8_t(v);
    } else {
      if (v) acc |= uint8_t(0x80 >> (i & 7));
      if ((i & 7) == 7 || i + 1 == count) {
        pixels[i >> 3] = acc;
        acc = 0;
      }
    }
  }
  return kSuccess;
}

}  // namespace raster
