// The raster library over GraphicsMagick and libjpeg, built as the module "raster": the functions
// of RasterLibrary.h that need codecs, which the program's own RasterModule.cpp hands on to these.
#include "imaging/RasterLibrary.h"
#include "imaging/RasterModule.h"
#include "imaging/module/JpegRows.h"
#include "imaging/module/RasterFormats.h"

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
    // Other formats say their turn in their own header (a TIFF's Orientation); it is the one the
    // pixel read below applies.
    if (out->format != kFormatJpeg) out->orientation = int32_t(img.orientation());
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
// composed over white. The samples are taken at 16 bits and rounded to 8 here: the library's own
// 8-bit export truncates, which leaves a 16-bit file's samples up to a level dark.
void ExportRows(Magick::Image& img, int32_t y, int32_t n, const Bitmap& b, uint8_t* out,
                std::vector<uint8_t>& scratch) {
  const int32_t w = b.width;
  // Without a matte channel the opacity values are undefined: the pixels are opaque.
  const bool matte = img.matte();
  const int channels = matte ? 4 : 3;
  const size_t line = b.BytesPerLine();
  const int bytes = b.bitsPerPixel / 8;
  const bool bgr = b.order == 1;
  const auto narrow = [](uint32_t v) { return (v * 255u + 32767u) / 65535u; };
  // A few rows at a time: the 16-bit copy of a whole large image would double its memory.
  const int32_t step = int32_t(std::max<size_t>(1, (size_t(1) << 22) / (size_t(w) * 8)));
  for (int32_t first = 0; first < n; first += step) {
    const int32_t rows = std::min(step, n - first);
    scratch.resize(size_t(w) * size_t(rows) * size_t(channels) * sizeof(uint16_t));
    auto* wide = reinterpret_cast<uint16_t*>(scratch.data());
    img.write(0, y + first, unsigned(w), unsigned(rows), matte ? "RGBA" : "RGB", Magick::ShortPixel, wide);
    for (int32_t r = 0; r < rows; ++r) {
      uint8_t* d = out + size_t(first + r) * line;
      const uint16_t* s = wide + size_t(r) * size_t(w) * size_t(channels);
      for (int32_t x = 0; x < w; ++x, s += channels, d += bytes) {
        uint32_t c[3] = {narrow(s[0]), narrow(s[1]), narrow(s[2])};
        const uint32_t a = matte ? narrow(s[3]) : 255u;
        if (a != 255)
          for (uint32_t& v : c) v = (v * a + 255u * (255u - a) + 127u) / 255u;
        d[0] = uint8_t(bgr ? c[2] : c[0]);
        d[1] = uint8_t(c[1]);
        d[2] = uint8_t(bgr ? c[0] : c[2]);
        if (bytes == 4) d[3] = 0;
      }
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

int32_t ReadStamp(const char* path, Bitmap* bitmap) {
  if (!bitmap) return kBadFormat;
  Initialise();
  // A JPEG's stamp is the thumbnail of its Exif block, turned as the image is.
  HeadedFile f;
  const int32_t r = f.Open(path);
  if (r != kSuccess) return r;
  size_t at = 0, length = 0;
  if (f.format != kFormatJpeg ||
      !JpegExifThumbnail(reinterpret_cast<const uint8_t*>(f.head.data()), f.head.size(), &at, &length))
    return kBadFormat;
  const auto* b = reinterpret_cast<const uint8_t*>(f.head.data()) + at;
  if (DeclaredPixels(kFormatJpeg, b, length) > kMostStampPixels) return kBadFormat;
  if (!HasCoder("JPEG", false)) return kModuleMissing;
  Working working;
  std::vector<uint8_t> scratch;
  try {
    Magick::Image img;
    img.quiet(true);
    img.magick("JPEG");
    const Magick::Blob blob(b, length);
    img.ping(blob);
    if (img.columns() == 0 || img.rows() == 0 || uint64_t(img.columns()) * img.rows() > kMostStampPixels)
      return kBadFormat;
    img.read(blob);
    if (img.columns() == 0 || img.rows() == 0) return kBadFormat;
    img.orientation(Magick::OrientationType(f.orientation));
    img.autoOrient();
    if (img.colorSpace() != Magick::RGBColorspace) img.colorSpace(Magick::RGBColorspace);
    Describe(img, bitmap, 24, 1);
    if (!bitmap->Allocate()) return kNoMemory;
    ExportRows(img, 0, bitmap->height, *bitmap, bitmap->Row(0), scratch);
  } catch (const Magick::Warning&) {
    if (bitmap->pixels.empty()) return kBadFormat;
  } catch (const Magick::Exception& e) {
    bitmap->Free();
    return MapException(e);
  } catch (const std::bad_alloc&) {
    bitmap->Free();
    return kNoMemory;
  }
  return kSuccess;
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

}  // namespace raster

extern "C" __attribute__((visibility("default"))) const raster::RasterCalls* tessaly_raster_calls() {
  using namespace raster;
  static const raster::RasterCalls calls = {
      raster::kRasterCallsVersion, SetOptions, SetStatusCallback, SetFlashPixWriter, CanRead, CanWrite,
      GetFileInfo, LoadWithRows, LoadWhole, ReadStamp, SaveWithRows, SaveBitmap, ConvertFile, WriteStamp,
      Resize,
  };
  return &calls;
}
