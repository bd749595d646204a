#include "exchange/formats/LeadImageObject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/images/FileImageObject.h"
#include "engine/images/Progress.h"
#include "engine/images/ReportSink.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "foundation/MemoryPool.h"
#include "foundation/PrivateTemp.h"
#include "framework/base/BusyCursor.h"
#include "imagekit/jpeg/JpegScaledDecoder.h"
#include "imaging/JpegExif.h"
#include "imaging/JpegScans.h"
#include "win/SideFiles.h"

namespace {

constexpr uint32_t kJpeg = TypeCode("JPEG");
constexpr uint32_t kJpg2 = TypeCode("JPG2");
constexpr uint32_t kFPix = TypeCode("FPix");
// "... is a folder, not a file." and "File ... cannot be read. You may not have permission ...".
constexpr int32_t kErrIsFolder = 13033;
constexpr int32_t kErrNoReadRights = 13034;

// Save codes of the export kinds: they are JPEG files.
uint32_t StoredCode(uint32_t code) {
  switch (code) {
    case TypeCode("MLPI"):
    case TypeCode("MLSE"):
    case TypeCode("MLVI"):
    case TypeCode("WSHR"):
    case kJpg2:
      return kJpeg;
    default:
      return code;
  }
}

bool NeverReadHere(int32_t format) {
  return format == 2 || format == 17 || (format >= 80 && format <= 83) || format == 86 || format == 89 ||
         format == 90 || format == 94;
}

// The monitor of the file-to-file conversion under way: the library tells it percent steps.
TProgressMonitor* gConversionMonitor = nullptr;

int32_t ConversionStatus(int32_t steps) {
  if (gConversionMonitor && gConversionMonitor->Advance(uint32_t(std::max(steps, 0)), 0) == 0) return -100;
  return 1;
}

}  // namespace

// ---- construction ----

TLeadImageObject::TLeadImageObject(const NFSName& file, uint32_t typeCode)
    : TFileImageObject(file, FileTypePtr::ConstructFromCode(typeCode)), requestedCode(typeCode) {
  ApplyFormatProfile(typeCode);
}

TLeadImageObject::TLeadImageObject(const NFSName& file, uint32_t typeCode, uint32_t w, uint32_t h, float dpi)
    : TFileImageObject(file, FileTypePtr::ConstructFromCode(typeCode), w, h, dpi), requestedCode(typeCode) {
  ApplyFormatProfile(typeCode);
}

TLeadImageObject::TLeadImageObject(const NFSName& file, uint32_t typeCode, float dpi, int32_t q, bool fit)
    : TFileImageObject(file, FileTypePtr::ConstructFromCode(typeCode)), requestedCode(typeCode) {
  ApplyFormatProfile(typeCode);
  fitResolution = fit ? 1 : 0;
  if (fit) optionBits = 0;
  quality = q;
  TImageObject::SetResolution(dpi, 0);
  resolutionKnown = 1;
}

TLeadImageObject::TLeadImageObject(const NFSName& file, uint32_t typeCode, uint32_t boxWidth, uint32_t boxHeight,
                                   int32_t q, bool fit)
    : TFileImageObject(file, FileTypePtr::ConstructFromCode(typeCode), boxWidth, boxHeight, 72.0f),
      requestedCode(typeCode) {
  ApplyFormatProfile(typeCode);
  fitBox = fit ? 1 : 0;
  if (fit) optionBits = 0;
  quality = q;
}

TLeadImageObject::~TLeadImageObject() = default;

void TLeadImageObject::ApplyFormatProfile(uint32_t code) {
  saveBits = 24, optionBits = 1, streamsRows = 1, reverseOrder = 0, grey = 0, inMemory = 0;
  interlace = 0, stamp = 0, quality = 0, saveFormat = 0;
  switch (StoredCode(code) == kJpeg && code != kJpg2 && code != kJpeg ? kJpeg : code) {
    case TypeCode("BMP "): saveFormat = 6, reverseOrder = 2; break;
    case TypeCode("CMPf"): saveFormat = 5, quality = -5, optionBits = 1 + 14; break;
    case kJpeg:
    case kJpg2: saveFormat = 10, quality = 127, optionBits = 1 + 14; break;
    case TypeCode("PNGf"): saveFormat = 75, optionBits = 1 + 4; break;
    case TypeCode("PCXf"): saveFormat = 1; break;
    case TypeCode("PICT"): saveFormat = 56, streamsRows = 0; break;
    case TypeCode("PSDf"): saveFormat = 76; break;
    case TypeCode("RASf"): saveFormat = 55, saveBits = 32; break;
    case TypeCode("TIFF"): saveFormat = 3, saveBits = 32; break;
    case TypeCode("TPIC"): saveFormat = 4, saveBits = 32; break;
    case TypeCode("EPSf"): saveFormat = 16, saveBits = 8, grey = 1, inMemory = 1; break;
    case TypeCode("FAXf"): saveFormat = 29, saveBits = 1, inMemory = 1; break;
    case TypeCode("WMFf"): saveFormat = 15, reverseOrder = 2, streamsRows = 0, inMemory = 1; break;
    case TypeCode("CURf"):
    case TypeCode("ICOf"):
    case TypeCode("MACf"):
    case TypeCode("MSPf"):
    case TypeCode("RLEf"):
    case TypeCode("WPGf"): streamsRows = 0; break;
    default: break;
  }
}

std::string TLeadImageObject::Path() const {
  if (fileName.IsNull()) return {};
  MBString p;
  fileName->GetNativePath(p);
  return p.CStr();
}

// ---- tables ----

uint32_t TLeadImageObject::TypeOfFormat(int32_t f) {
  if (f == 1) return TypeCode("PCXf");
  if (f == 3 || f == 85 || f == 87 || f == 88 || f == 93 || (f >= 95 && f <= 97)) return TypeCode("TIFF");
  if (f == 4) return TypeCode("TPIC");
  if (f == 5) return TypeCode("CMPf");
  if (f == 6 || f == 14 || f == 74) return TypeCode("BMP ");
  if (f == 10 || f == 11 || (f >= 21 && f <= 24) || f == 98) return kJpeg;
  if (f == 15) return TypeCode("WMFf");
  if (f == 16 || f == 63) return TypeCode("EPSf");
  if ((f >= 25 && f <= 29) || f == 50 || (f >= 66 && f <= 73) || (f >= 77 && f <= 79) || f == 99)
    return TypeCode("FAXf");
  if (f == 51) return TypeCode("MACf");
  if (f == 52) return TypeCode("IMGf");
  if (f == 53) return TypeCode("MSPf");
  if (f == 54) return TypeCode("WPGf");
  if (f == 55) return TypeCode("RASf");
  if (f == 56) return TypeCode("PICT");
  if (f == 57) return TypeCode("PCDI");
  if (f == 75) return TypeCode("PNGf");
  if (f == 76) return TypeCode("PSDf");
  if (f >= 80 && f <= 83) return kFPix;
  if (f == 84) return TypeCode("RLEf");
  if (f == 91) return TypeCode("ICOf");
  if (f == 92) return TypeCode("CURf");
  return 0;
}

int32_t TLeadImageObject::MapLibraryResult(int32_t r) {
  if (r == 1) return 0;
  if (r == raster::kTooManyPixels) return kErrTooManyPixels;
  if (r == raster::kModuleMissing) return kErrNoRasterModule;
  if (r > 1 || r < -146) return 999999;
  auto in = [r](int32_t lo, int32_t hi) { return r >= lo && r <= hi; };
  // The library's failures -138 to -146 are failures too, never success.
  if (in(-146, -138)) return 999999;
  if (r == -1 || r == -3) return 12000;
  if (r == -2 || r == -34 || r == -60) return 12001;
  if (r == -47) return 12004;
  if (r == -52 || r == -53) return 12030;
  if (r == -16 || r == -17 || r == -58 || r == -78 || r == -134 || r == -137) return 12031;
  if (r == -13 || r == -21 || in(-28, -24) || in(-33, -30) || in(-41, -35) || in(-51, -48) || in(-56, -54))
    return 12032;
  if (r == -29 || r == -100) return 12040;
  if (r == -6 || r == -8 || r == -10) return 13000;
  if (r == -14) return 13006;
  if (r == -4 || r == -7 || r == -42) return 13010;
  if (r == -5 || r == -43) return 13020;
  if (r == -11) return 13023;
  if (r == -22) return 13031;
  if (r == 0 || r == -9 || r == -12 || r == -15 || r == -19 || r == -23 || r == -65 || in(-77, -70) ||
      in(-133, -131))
    return 13032;
  return 999999;
}

String TLeadImageObject::GetLeadTypeName(uint32_t code) {
  switch (StoredCode(code)) {
    case TypeCode("BMP "): case TypeCode("CMPf"): case TypeCode("EPSf"): case TypeCode("FAXf"):
    case kJpeg: case TypeCode("PCXf"): case TypeCode("PICT"): case TypeCode("PNGf"): case TypeCode("PSDf"):
    case TypeCode("RASf"): case TypeCode("TIFF"): case TypeCode("TPIC"): case TypeCode("WMFf"):
      return FileTypeName(StoredCode(code));
    default:
      return String();
  }
}

// ---- reading ----

bool TLeadImageObject::IdentifyWithLibrary() {
  raster::Options o;
  raster::GetOptions(&o);
  o.xdpi = o.ydpi = 0;
  o.fifth = 1;
  raster::SetOptions(o);
  const std::string p = Path();
  const int32_t r = raster::GetFileInfo(p.c_str(), &info);
  saveBits = info.bitsPerPixel > 0 ? info.bitsPerPixel : saveBits;
  // GIF files (format 2) have their own image object.
  readable = r == raster::kSuccess && !NeverReadHere(info.format) ? 1 : 0;
  if (readable) {
    const uint32_t t = TypeOfFormat(info.format);
    if (t) fileType = FileTypePtr::ConstructFromCode(t);
  }
  return readable != 0;
}

int16_t TLeadImageObject::ReadHeader(int32_t& err) {
  // Files that are no photo at all each get their own message.
  const std::string p = Path();
  struct stat st {};
  if (p.empty() || ::stat(p.c_str(), &st) != 0) {
    err = errno == EACCES ? kErrNoReadRights : kErrFileNotFound;
    return 0;
  }
  if (S_ISDIR(st.st_mode)) {
    err = kErrIsFolder;
    return 0;
  }
  if (!S_ISREG(st.st_mode)) {
    err = kErrNotRegularFile;
    return 0;
  }
  if (::access(p.c_str(), R_OK) != 0) {
    err = kErrNoReadRights;
    return 0;
  }
  if (st.st_size == 0) {
    err = kErrBadFile;
    return 0;
  }
  if (!IdentifyWithLibrary()) {
    const int32_t r = raster::GetFileInfo(p.c_str(), &info);
    err = r == raster::kSuccess || r == raster::kNotSupported ? kErrBadFile : MapLibraryResult(r);
    if (err == 0 || err == 999999) err = kErrBadFile;
    return 0;
  }
  // A file whose content is another format than its name says is read as the format it is: the
  // identification has typed it so.
  if (info.format == raster::kFormatWmf && info.xdpi != info.ydpi) {
    err = kErrBadFile;
    return 0;
  }
  width = uint32_t(std::max(info.width, 0));
  height = uint32_t(std::max(info.height, 0));
  const float dpi = float(std::min(info.xdpi, info.ydpi));
  if (std::fabs(dpi) > 0.00001f) {
    TImageObject::SetResolution(dpi, 0);
    resolutionKnown = 1;
  }
  if (width == 0 || height == 0) {
    err = kErrBadFile;
    return 0;
  }
  err = 0;
  return 1;
}

int32_t TLeadImageObject::LoadRow(void* user, int32_t first, int32_t count, uint8_t* rows) {
  auto* self = static_cast<TLeadImageObject*>(user);
  // No rows yet (the decoding reads a progressive file's scans first): the progress window still
  // shows, and Esc stops it.
  if (count == 0) return self->progress && self->progress->Advance(0, 0) == 0 ? -100 : 1;
  // The decoded image must be the size the header gave (the transfer was sized by it).
  if (self->bitmap.width != int32_t(self->width) || first + count > int32_t(self->height)) return -12;
  if (const PixelBuffer* t = self->fillTarget) {
    // Nearest neighbour: each target row from the source row at its place, when it is in the block.
    const int32_t stride = int32_t(self->bitmap.BytesPerLine() / 4);
    const auto* src = reinterpret_cast<const uint32_t*>(rows);
    int32_t done = 0;
    for (int32_t y = int32_t((int64_t(first) * t->height + self->height - 1) / self->height); y < t->height; ++y) {
      const int32_t from = int32_t(int64_t(y) * self->height / t->height);
      if (from >= first + count) break;
      const uint32_t* line = src + size_t(from - first) * size_t(stride);
      uint32_t* d = t->PixelAddress(0, y);
      for (int32_t x = 0; x < t->width; ++x) d[x] = line[int64_t(x) * self->width / t->width] & 0xFFFFFFu;
      ++done;
    }
    if (self->progress && self->progress->Advance(uint32_t(done) * uint32_t(t->width), 0) == 0) return -100;
    return 1;
  }
  const int32_t w = self->peer ? int32_t(self->peer->GetWidth()) : int32_t(self->width);
  if (self->progress && self->progress->Advance(uint32_t(count) * uint32_t(w), 0) == 0) return -100;
  if (!self->peer) return 1;
  PixelBuffer b{reinterpret_cast<uint32_t*>(rows), int32_t(self->width), count,
                int32_t(self->bitmap.BytesPerLine() / 4)};
  int32_t e = 0;
  if (!self->peer->PutRows(IntRect(0, first, int32_t(self->width), first + count), b, e) || e != 0) {
    self->peerError = e;
    return -5;
  }
  if (self->peer->IsCancelled()) return -100;
  return 1;
}

int16_t TLeadImageObject::BeginAsSource(int32_t& err, const IntRect&) {
  // The rows are decoded in CopyTo; a source begun on its own only checks its header.
  if (!readable && !ReadHeader(err)) return 0;
  err = 0;
  return 1;
}

int16_t TLeadImageObject::Stream(int32_t& err) {
  raster::Options o;
  raster::GetOptions(&o);
  o.xdpi = o.ydpi = 0;
  o.fifth = 1;
  raster::SetOptions(o);
  bitmap.orientation = info.orientation;
  bitmap.width = int32_t(width);
  peerError = 0;
  const std::string p = Path();
  const int32_t r = raster::LoadWithRows(p.c_str(), &bitmap, 32, 1, 8, LoadRow, this);
  err = r == -5 && peerError != 0 ? peerError : MapLibraryResult(r);
  bitmap.Free();
  return err == 0;
}

int16_t TLeadImageObject::EndAsSource(int32_t& err) {
  bitmap.Free();
  err = 0;
  return 1;
}

void TLeadImageObject::AbortSource() { bitmap.Free(); }

int32_t TLeadImageObject::ConvertFileTo(const std::string& to, int32_t format, int32_t w, int32_t h, int32_t bits,
                                        TProgressMonitor* monitor) {
  const std::string from = Path();
  gConversionMonitor = monitor;
  const raster::StatusCallback previous = raster::SetStatusCallback(ConversionStatus);
  if (monitor) {
    monitor->Begin(100);
    monitor->Advance(1, 0);
  }
  const int32_t r = raster::ConvertFile(from.c_str(), to.c_str(), format, w, h, bits, quality);
  if (monitor) monitor->End();
  raster::SetStatusCallback(previous);
  gConversionMonitor = nullptr;
  return MapLibraryResult(r);
}

int16_t TLeadImageObject::CopyTo(TImageObject* D, int32_t& err, TProgressMonitor* monitor, ReportSink* reporter,
                                 int32_t flags, int32_t* compareOut, int32_t direct) {
  if (D->DrivesCopy()) return D->CopyFrom(this, err, monitor, reporter, flags, compareOut, 0);
  peer = D;
  progress = monitor;
  BeginBusyCursor();
  err = OpenAsSource();
  if (err != 0) {
    ReportError(err, reporter, ReportSink::kReportOnly);
    return 0;
  }
  if (D->GetWidth() == 0 || D->GetHeight() == 0) {
    D->SetWidth(width);
    D->SetHeight(height);
    if (!D->IsResolutionKnown()) D->SetResolution(resolution, 0);
  }
  if (flags) {
    const EstimateSourceScope measuring(D, this);
    D->ChooseSaveOptions(flags & (D->HasSaveOptions() ? 1 : 0));
  }
  if (D->IsCancelled() || IsCancelled()) err = kErrCancelled;
  else if (FullRect().IsEmpty() || D->FullRect().IsEmpty()) err = kErrEmptyRect;
  if (err != 0) {
    ReportError(err, reporter, ReportSink::kReportOnly);
    return 0;
  }
  // A format whose rows are not streamed becomes a FlashPix file by the library's own conversion.
  auto* file = dynamic_cast<TFileImageObject*>(D);
  if (direct && file && D->GetFileTypeCode() == kFPix && !streamsRows) {
    const std::string to = [&] {
      MBString p;
      if (!file->GetFileName().IsNull()) file->GetFileName()->GetNativePath(p);
      return std::string(p.CStr());
    }();
    for (int32_t retry = 1; retry == 1;) {
      retry = 0;
      err = file->CheckDiskSpace();
      if (err == 0) {
        raster::Options o;
        o.xdpi = o.ydpi = int32_t(resolution);
        o.flags = 0;
        o.passes = 0;
        o.fifth = 1;
        raster::SetOptions(o);
        err = ConvertFileTo(to, raster::kFormatFlashPix, int32_t(D->GetWidth()), int32_t(D->GetHeight()), 24,
                            monitor);
        if (err != 0 && !to.empty()) ::unlink(to.c_str());
      }
      if (err != 0) retry = D->ReportError(err, reporter, ReportSink::kOfferRetry);
    }
    if (err == 0 && compareOut) *compareOut = D->CompareFormat(this);
    peer = nullptr;
    return err == 0;
  }
  // Rows go to the destination in file order at the file's size. A destination of another size,
  // or one that writes its own order, is reached through a temporary TARN copy at the file's size,
  // which gives any rectangle at any scale.
  const bool sameSize = D->GetWidth() == width && D->GetHeight() == height;
  if (!sameSize || !D->CanTakeAnyRect()) {
    NFSName name;
    if (!MakePrivateTempFile("TemporaryTARN.trn", name)) {
      err = kErrWrite;
      ReportError(err, reporter, ReportSink::kReportOnly);
      peer = nullptr;
      return 0;
    }
    int16_t ok = 0;
    {
      TTarnImageObject temp(name, width, height, resolution);
      if (CopyTo(&temp, err, monitor, reporter, 0, nullptr, 0))
        ok = temp.CopyTo(D, err, monitor, reporter, 0, compareOut, 0);
    }
    if (name->Exists()) name->Delete();
    peer = nullptr;
    return ok;
  }
  int16_t ok = 0;
  for (int32_t retry = 1; retry == 1;) {
    retry = 0;
    if (monitor) monitor->Begin(uint32_t(std::min<uint64_t>(D->GetDestWork(), UINT32_MAX)));
    if (!D->BeginAsDest(err, FullRect())) {
      retry = D->ReportError(err, reporter, ReportSink::kOfferRetry);
      if (monitor) monitor->End();
      continue;
    }
    if (Stream(err) && D->EndAsDest(err, monitor)) {
      ok = 1;
    } else {
      D->AbortDest();
      retry = ReportError(err, reporter, ReportSink::kOfferRetry);
    }
    if (monitor) monitor->End();
  }
  if (ok && compareOut) *compareOut = D->CompareFormat(this);
  peer = nullptr;
  return ok;
}

int16_t TLeadImageObject::DrawFittedInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* monitor,
                                         ReportSink*) {
  return FillCentred(buffer, err, monitor);
}

int16_t TLeadImageObject::FillCentred(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* monitor) {
  err = OpenAsSource();
  if (err != 0) return 0;
  if (buffer.width <= 0 || buffer.height <= 0 || width == 0 || height == 0) {
    err = kErrEmptyRect;
    return 0;
  }
  // The largest size of the image's aspect inside the buffer, centred.
  int32_t fw = buffer.width, fh = buffer.height;
  if (uint64_t(fw) * height > uint64_t(fh) * width)
    fw = std::max<int32_t>(1, int32_t(uint64_t(fh) * width / height));
  else
    fh = std::max<int32_t>(1, int32_t(uint64_t(fw) * height / width));
  const PixelBuffer target{buffer.PixelAddress((buffer.width - fw) / 2, (buffer.height - fh) / 2), fw, fh,
                           buffer.stride};
  progress = monitor;
  // The file's stamp, or its reduced picture, or the whole image when memory holds it; else the
  // rows streamed and scaled. A preview stopped or refused on the way is not tried the other way.
  int32_t ended = 0;
  const bool ok = LoadScaledPreview(target, ended) || (ended == 0 && StreamPreview(target, err));
  err = ok ? 0 : ended != 0 ? ended : err;
  progress = nullptr;
  return ok ? 1 : 0;
}

namespace {

// Photos larger than this are not read for a reduced picture.
constexpr off_t kMostReducedBytes = off_t(1) << 30;

enum class Reduced { kDone, kNotThisWay, kRefused, kStopped };

// Where the pixel at (x, y) of a w x h picture goes when the picture is turned upright as an Exif
// orientation (1 to 8) says.
void Upright(int32_t orientation, int32_t w, int32_t h, int32_t x, int32_t y, int32_t* tx, int32_t* ty) {
  switch (orientation) {
    case 2: *tx = w - 1 - x, *ty = y; break;
    case 3: *tx = w - 1 - x, *ty = h - 1 - y; break;
    case 4: *tx = x, *ty = h - 1 - y; break;
    case 5: *tx = y, *ty = x; break;
    case 6: *tx = h - 1 - y, *ty = x; break;
    case 7: *tx = h - 1 - y, *ty = w - 1 - x; break;
    case 8: *tx = y, *ty = w - 1 - x; break;
    default: *tx = x, *ty = y; break;
  }
}

// A JPEG's picture decoded at a reduced size that still covers width x height (upright), turned
// upright, into a top-down 24-bit bitmap (blue first). The file is read piece by piece, each piece
// told to the progress monitor, whose stop ends the reading. kNotThisWay for a file the reduced
// decode does not read (the library's decode may); kRefused for one of more scans than a camera
// or an editor writes, each of which would pass over the whole image again.
Reduced ReducedJpeg(const std::string& path, int32_t width, int32_t height, TProgressMonitor* progress,
                    raster::Bitmap* out) {
  // Only a regular file: a FIFO or a device would block or never end.
  const int fd = outsidefile::OpenRegular(path.c_str());
  if (fd < 0) return Reduced::kNotThisWay;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > kMostReducedBytes) return Reduced::kNotThisWay;
  // The orientation where the library finds it: in any segment before the image data.
  std::string head;
  if (raster::ReadHead(fd, &head, uint64_t(st.st_size)) != raster::kSuccess) return Reduced::kNotThisWay;
  const int32_t orientation = raster::JpegExifOrientation(reinterpret_cast<const uint8_t*>(head.data()), head.size());
  // The file is read twice: its scans counted, then decoded.
  if (progress) progress->Begin(uint32_t(std::min<uint64_t>(uint64_t(st.st_size) * 2, UINT32_MAX)));
  bool stopped = false;
  const auto fromStart = [&]() -> JpegByteSource {
    ::lseek(fd, 0, SEEK_SET);
    return [&](uint8_t* to, std::size_t most) -> std::size_t {
      if (stopped) return 0;
      ssize_t n = 0;
      do {
        n = ::read(fd, to, most);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return 0;
      if (progress && progress->Advance(uint32_t(n), 0) == 0) {
        stopped = true;
        return 0;
      }
      return std::size_t(n);
    };
  };
  JpegFrameInfo frame;
  if (JpegReadFrameInfo(fromStart(), frame) != 0) return stopped ? Reduced::kStopped : Reduced::kNotThisWay;
  const bool across = orientation >= 5;  // turned a quarter: the frame's width is the picture's height
  const int32_t needWidth = across ? height : width, needHeight = across ? width : height;
  int32_t scale = 8;
  while (scale > 1 &&
         ((frame.width + scale - 1) / scale < needWidth || (frame.height + scale - 1) / scale < needHeight))
    scale /= 2;
  if (raster::CountJpegScans(fromStart()) > raster::kMostJpegScans) return stopped ? Reduced::kStopped : Reduced::kRefused;
  if (stopped) return Reduced::kStopped;
  JpegScaledPicture picture;
  const int32_t r = JpegDecodeScaled(fromStart(), scale, picture);
  if (stopped) return Reduced::kStopped;
  if (r != 0 || picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() < size_t(picture.width) * size_t(picture.height) * 3)
    return Reduced::kNotThisWay;
  const int32_t w = picture.width, h = picture.height;
  out->width = across ? h : w;
  out->height = across ? w : h;
  out->bitsPerPixel = 24;
  out->order = 1;
  out->orientation = 0;
  if (!out->Allocate()) return Reduced::kNotThisWay;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = picture.rgb.data() + size_t(y) * size_t(w) * 3;
    for (int32_t x = 0; x < w; ++x, s += 3) {
      int32_t tx = 0, ty = 0;
      Upright(orientation, w, h, x, y, &tx, &ty);
      uint8_t* d = out->Row(ty) + size_t(tx) * 3;
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return Reduced::kDone;
}

TProgressMonitor* gLoadMonitor = nullptr;
int32_t LoadStatus(int32_t rows) {
  if (gLoadMonitor && gLoadMonitor->Advance(uint32_t(std::max(rows, 0)), 0) == 0) return -100;
  return 1;
}
}  // namespace

bool TLeadImageObject::LoadScaledPreview(const PixelBuffer& target, int32_t& ended) {
  const std::string p = Path();
  raster::Bitmap whole;
  const Reduced reduced = [&] {
    if (raster::ReadStamp(p.c_str(), &whole) == raster::kSuccess) return Reduced::kDone;
    // A JPEG without a stamp gives its reduced picture: the preview never decodes the whole photo.
    if (info.format == raster::kFormatJpeg || info.format == raster::kFormatJpegProgressive)
      return ReducedJpeg(p, target.width, target.height, progress, &whole);
    return Reduced::kNotThisWay;
  }();
  if (reduced == Reduced::kStopped || reduced == Reduced::kRefused) {
    if (progress) progress->End();
    ended = reduced == Reduced::kStopped ? int32_t(kErrCancelled) : int32_t(kErrBadFile);
    return false;
  }
  if (reduced == Reduced::kDone) {
    if (progress) {
      progress->Begin(100);
      progress->Advance(45, 0);
    }
  } else {
    const MemoryStatus memory = ReadMemoryStatus();
    if (info.sizeInMemory >= memory.availPhys || info.sizeInMemory >= memory.availPhys + memory.availPageFile)
      return false;
    if (progress) progress->Begin(uint32_t(std::min<uint64_t>(uint64_t(height) * 11 / 10, UINT32_MAX)));
    gLoadMonitor = progress;
    const raster::StatusCallback previous = raster::SetStatusCallback(LoadStatus);
    const int32_t r = raster::LoadWhole(p.c_str(), &whole, 24, 1);
    raster::SetStatusCallback(previous);
    gLoadMonitor = nullptr;
    if (r != raster::kSuccess) {
      if (progress) progress->End();
      return false;
    }
  }
  const auto fail = [this] {
    if (progress) progress->End();
    return false;
  };
  if (whole.bitsPerPixel != 24 || whole.orientation != 0) return fail();
  raster::Bitmap fitted;
  const raster::Bitmap* rows = &whole;
  if (whole.width != target.width || whole.height != target.height) {
    fitted.width = target.width;
    fitted.height = target.height;
    if (raster::Resize(whole, &fitted) != raster::kSuccess) return fail();
    whole.Free();
    rows = &fitted;
  }
  if (progress) progress->Advance(30, 0);
  for (int32_t y = 0; y < target.height; ++y) {
    const uint8_t* s = rows->Row(y);
    uint32_t* d = target.PixelAddress(0, y);
    for (int32_t x = 0; x < target.width; ++x, s += 3)
      d[x] = uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
  }
  if (progress) {
    progress->Advance(20, 0);
    progress->End();
  }
  return true;
}

bool TLeadImageObject::StreamPreview(const PixelBuffer& target, int32_t& err) {
  if (progress) progress->Begin(uint32_t(std::min<uint64_t>(uint64_t(target.width) * uint64_t(target.height), UINT32_MAX)));
  fillTarget = &target;
  TImageObject* const kept = peer;
  peer = nullptr;
  const bool ok = Stream(err) != 0;
  peer = kept;
  fillTarget = nullptr;
  if (progress) progress->End();
  return ok;
}
