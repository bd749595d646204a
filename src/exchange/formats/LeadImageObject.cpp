#include "exchange/formats/LeadImageObject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/images/Progress.h"
#include "engine/images/ReportSink.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "foundation/MemoryPool.h"
#include "foundation/PrivateTemp.h"

namespace {

constexpr uint32_t kJpeg = TypeCode("JPEG");
constexpr uint32_t kJpg2 = TypeCode("JPG2");
constexpr uint32_t kFPix = TypeCode("FPix");
constexpr uint32_t kTarn = TypeCode("TARN");
constexpr uint32_t kVox2 = TypeCode("VOX2");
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

// Bytes of memory the machine has free.
uint64_t FreeMemory() {
  const MemoryStatus m = ReadMemoryStatus();
  return m.availPhys + m.availPageFile;
}

// 32-bit 0x00RRGGBB pixels to 3 bytes blue, green, red.
void Repack(const uint32_t* s, int32_t count, uint8_t* d) {
  for (int32_t x = 0; x < count; ++x, d += 3) {
    const uint32_t c = s[x];
    d[0] = uint8_t(c), d[1] = uint8_t(c >> 8), d[2] = uint8_t(c >> 16);
  }
}

// The page row a request from the source's own row starts at, for the sources that render a page
// at the size they are begun for (FlashPix and TARN); -1 for the others.
int32_t PageRowOf(TImageObject* S, int32_t row) {
  if (auto* f = dynamic_cast<TFlashPixImageObject*>(S)) return f->PageRow(row);
  if (auto* t = dynamic_cast<TTarnImageObject*>(S)) return t->PageRow(row);
  return -1;
}

// Rows first .. first + out.height of the page of a source begun at pageHeight rows. Requests are
// made in the source's own rows, which reach only some page rows (every few rows when the page is
// larger): the request starts at the last source row whose page row is not below first, and the
// rows above first are dropped.
bool ReadPageRows(TImageObject* S, int32_t pageHeight, int32_t first, const PixelBuffer& out, int32_t& err) {
  const int32_t sourceHeight = int32_t(S->GetHeight());
  const double k = double(sourceHeight) / double(std::max(pageHeight, 1));
  int32_t t = std::clamp(int32_t(std::floor(first * k)), 0, std::max(sourceHeight - 1, 0));
  while (t > 0 && PageRowOf(S, t) > first) --t;
  while (t + 1 < sourceHeight && PageRowOf(S, t + 1) <= first) ++t;
  const int32_t skip = std::max(0, first - PageRowOf(S, t));
  const int32_t rows = out.height + skip;
  const IntRect rect(0, t, int32_t(S->GetWidth()),
                     std::min(sourceHeight, t + int32_t(std::ceil(rows * k)) + 1));
  if (skip == 0) return S->GetRows(rect, out, err) && err == 0;
  std::vector<uint32_t> more;
  try {
    more.assign(size_t(out.width) * size_t(rows), 0xFFFFFFu);
  } catch (const std::bad_alloc&) {
    err = kErrNoMemory;
    return false;
  }
  if (!S->GetRows(rect, PixelBuffer{more.data(), out.width, rows, out.width}, err) || err != 0) return false;
  for (int32_t y = 0; y < out.height; ++y)
    std::memcpy(out.RowAddress(y), more.data() + size_t(y + skip) * size_t(out.width), size_t(out.width) * 4);
  return true;
}

// The source rendered at the temporary image's size, written into it band by band.
bool FillTemporary(TImageObject* S, TImageObject* T, int32_t& err, TProgressMonitor* monitor) {
  constexpr int32_t kBand = 64;
  const int32_t w = int32_t(T->GetWidth()), h = int32_t(T->GetHeight());
  if (monitor) monitor->Begin(uint32_t(std::min<uint64_t>(uint64_t(w) * uint64_t(h), UINT32_MAX)));
  err = 0;
  bool ok = S->BeginAsSource(err, T->FullRect()) != 0;
  if (ok && !T->BeginAsDest(err, S->FullRect())) {
    S->AbortSource();
    ok = false;
  } else if (ok) {
    std::vector<uint32_t> rows;
    try {
      rows.assign(size_t(w) * kBand, 0xFFFFFFu);
    } catch (const std::bad_alloc&) {
      err = kErrNoMemory;
      ok = false;
    }
    for (int32_t y = 0; ok && y < h; y += kBand) {
      const int32_t n = std::min(kBand, h - y);
      const PixelBuffer b{rows.data(), w, n, w};
      if (!ReadPageRows(S, h, y, b, err) || !T->PutRows(IntRect(0, y, w, y + n), b, err) || err != 0)
        ok = false;
      else if (monitor && monitor->Advance(uint32_t(w) * uint32_t(n), 0) == 0)
        err = kErrCancelled, ok = false;
    }
    if (ok && !T->EndAsDest(err, monitor)) ok = false;
    if (!ok) {
      T->AbortDest();
      S->AbortSource();
    } else if (!S->EndAsSource(err)) {
      ok = false;
    }
  }
  if (!ok && err == 0) err = kErrWrite;
  if (monitor) monitor->End();
  return ok;
}

double QualityRatio(double x) {
  const double f = 100.0 - x * 0.39215686274509803;
  return f * (f * -0.00147 + 0.01317) + 20.0;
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
  if (r > 1 || r < -146) return 999999;
  auto in = [r](int32_t lo, int32_t hi) { return r >= lo && r <= hi; };
  if (in(-146, -138)) return 0;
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
  // A file whose content is another format than its name says is refused, never read as it.
  const uint32_t wanted = StoredCode(requestedCode);
  if (wanted != kUnknownTypeCode && wanted != 0 && TypeOfFormat(info.format) != 0 &&
      StoredCode(fileType->GetTypeCode()) != wanted) {
    fileType = FileTypePtr::ConstructFromCode(requestedCode);
    err = kErrBadFile;
    return 0;
  }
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
  if (count == 0) return 1;
  // The decoded image must be the size the header gave (the transfer was sized by it).
  if (self->bitmap.width != int32_t(self->width) || first + count > int32_t(self->height)) return -12;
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
  if (flags) D->ChooseSaveOptions(flags & (D->HasSaveOptions() ? 1 : 0));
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
  // Rows go to the destination in file order at the file's size.
  const bool sameSize = D->GetWidth() == width && D->GetHeight() == height;
  if (!sameSize || !D->CanTakeAnyRect()) {
    err = kErrNotProvided;
    ReportError(err, reporter, ReportSink::kReportOnly);
    return 0;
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
  const int32_t left = (buffer.width - fw) / 2, top = (buffer.height - fh) / 2;
  if (monitor) monitor->Begin(uint32_t(std::min<uint64_t>(uint64_t(height) * 11 / 10, UINT32_MAX)));
  raster::Bitmap whole, fitted;
  const std::string p = Path();
  int32_t r = raster::LoadWhole(p.c_str(), &whole, 24, 1);
  if (r == raster::kSuccess) {
    fitted.width = fw;
    fitted.height = fh;
    r = raster::Resize(whole, &fitted);
  }
  if (monitor) monitor->End();
  err = MapLibraryResult(r);
  if (err != 0) return 0;
  for (int32_t y = 0; y < fh; ++y) {
    const uint8_t* s = fitted.Row(y);
    uint32_t* d = buffer.PixelAddress(left, top + y);
    for (int32_t x = 0; x < fw; ++x, s += 3) d[x] = uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
  }
  return 1;
}

// ---- writing ----

void TLeadImageObject::SetSaveOptions() {
  raster::Options o;
  o.xdpi = o.ydpi = int32_t(resolution);
  o.fifth = 0;
  o.flags = 0;
  o.passes = 0;
  if (interlace && (saveFormat == 5 || saveFormat == 10)) o.passes = -1;
  if (interlace && saveFormat == 75) o.flags |= raster::kFlagInterlace;
  if (grey) o.flags |= raster::kFlagGrey;
  raster::SetOptions(o);
}

uint64_t TLeadImageObject::EstimateFileSize() {
  // Computed in 32 bits as the format's table has it, but without wrapping.
  const uint64_t raw = uint64_t(width) * height * uint64_t(std::max(saveBits, 1)) / 8;
  double header = 0, ratio = 1;
  switch (saveFormat) {
    case 1: header = 128; break;
    case 3: header = 204; break;
    case 5: ratio = QualityRatio(quality == -4 ? 50 : quality == -7 ? 200 : 127); break;
    case 6: header = 40; break;
    // The JPEG writer's quality percent: a photograph shrinks about 1000 / percent times (12 at
    // 80 %, 45 at 22 %).
    case 10: ratio = 1000.0 / double(raster::QualityPercent(quality)); break;
    case 16: ratio = 0.49; break;
    case 29: ratio = 30; break;
    case 56: header = 122; break;
    case 75: header = 25, ratio = 3; break;
    default: break;
  }
  return uint64_t(header) + uint64_t(double(raw) / double(float(ratio)));
}

void TLeadImageObject::GetPixelFormat(int32_t* colour, int32_t* bits) {
  if (colour) *colour = saveBits < 2 || grey ? 0 : 1;
  if (bits) *bits = saveBits;
}

int32_t TLeadImageObject::CompareFormat(TImageObject* other) {
  const int32_t base = TImageObject::CompareFormat(other);
  return base == 0 && quality != 0 ? 1 : base;
}

int32_t TLeadImageObject::BandRows(uint32_t peerType, uint32_t w, int32_t bits, uint64_t freeBytes) {
  int64_t rows = peerType == kVox2 || peerType == kFPix ? 64 : peerType == kTarn ? 256 : 0;
  if (rows == 0 || w == 0) return 0;
  // At most half of the rows of 32-bit pixels that fit in free memory.
  (void)bits;
  const uint64_t line = uint64_t(w) * 4;
  rows = std::min<int64_t>(rows, int64_t(std::min<uint64_t>(freeBytes / line / 2, INT32_MAX)));
  // A project renders in steps of four rows.
  if (peerType == kVox2) rows -= rows % 4;
  return rows < 2 ? 0 : int32_t(rows);
}

void TLeadImageObject::StartSave() {
  saveStarted = true;
  const int32_t bits = bitmap.bitsPerPixel;
  usePalette = false;
  palette.clear();
  if (bits < 24) {
    usePalette = bits < 9 && raster::GetFixedPalette(grey ? 0 : bits, &palette) == raster::kSuccess;
    if (!usePalette) palette.clear();
  }
  bitmap.palette = palette;
  band = peer ? BandRows(peer->GetFileTypeCode(), width, bits, FreeMemory()) : 0;
  cacheFirst = cacheEnd = 0;
  if (band > 0) {
    try {
      cache.assign(size_t(band) * width, 0xFFFFFFu);
    } catch (const std::bad_alloc&) {
      band = 0;
    }
  }
}

void TLeadImageObject::EndSave() {
  saveStarted = false;
  band = 0;
  cacheFirst = cacheEnd = 0;
  std::vector<uint32_t>().swap(cache);
  std::vector<uint32_t>().swap(rowBuffer);
}

bool TLeadImageObject::PackRows(const uint32_t* pixels, int32_t stride, int32_t count, uint8_t* rows, size_t line) {
  const int32_t w = int32_t(width);
  const int32_t bits = bitmap.bitsPerPixel;
  std::vector<uint8_t> wide;
  for (int32_t r = 0; r < count; ++r) {
    const uint32_t* s = pixels + size_t(r) * size_t(stride);
    uint8_t* d = rows + size_t(r) * line;
    if (bits == 32) {
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t c = s[x];
        d[4 * x] = uint8_t(c), d[4 * x + 1] = uint8_t(c >> 8), d[4 * x + 2] = uint8_t(c >> 16), d[4 * x + 3] = 0;
      }
    } else if (bits == 24) {
      Repack(s, w, d);
    } else {
      // Three bytes a pixel first, then the save depth.
      wide.resize(size_t(w) * 3);
      Repack(s, w, wide.data());
      if (raster::ConvertDepth(wide.data(), w, bits, 1, ColourPalette()) != raster::kSuccess) return false;
      std::memcpy(d, wide.data(), (size_t(w) * size_t(bits) + 7) / 8);
    }
  }
  return true;
}

int32_t TLeadImageObject::SaveRow(void* user, int32_t first, int32_t count, uint8_t* rows) {
  auto* self = static_cast<TLeadImageObject*>(user);
  if (!self->saveStarted) self->StartSave();
  const int32_t w = int32_t(self->width);
  if (self->progress && self->progress->Advance(uint32_t(count) * uint32_t(w), 0) == 0) return -100;
  TImageObject* S = self->peer;
  const size_t line = self->bitmap.BytesPerLine();
  int32_t e = 0;
  if (self->band >= count) {
    // Rows come from the band held; a block outside it fills the band anew, backwards when the
    // rows are asked for from the bottom.
    if (first < self->cacheFirst || first + count > self->cacheEnd) {
      const int32_t h = int32_t(self->height);
      const bool backwards = self->reverseOrder != 0;
      self->cacheFirst = backwards ? std::max(0, first + count - self->band) : first;
      self->cacheEnd = std::min(h, self->cacheFirst + self->band);
      const int32_t n = self->cacheEnd - self->cacheFirst;
      PixelBuffer b{self->cache.data(), w, n, w};
      std::fill(self->cache.begin(), self->cache.end(), 0xFFFFFFu);
      if (!self->GetPeerRows(self->cacheFirst, b, e) || e != 0 || S->IsCancelled()) {
        self->cacheFirst = self->cacheEnd = 0;
        return -7;
      }
    }
    const uint32_t* from = self->cache.data() + size_t(first - self->cacheFirst) * size_t(w);
    return self->PackRows(from, w, count, rows, line) ? 1 : -7;
  }
  self->rowBuffer.assign(size_t(w) * size_t(count), 0xFFFFFFu);
  PixelBuffer b{self->rowBuffer.data(), w, count, w};
  if (!self->GetPeerRows(first, b, e) || e != 0 || S->IsCancelled()) return -7;
  return self->PackRows(self->rowBuffer.data(), w, count, rows, line) ? 1 : -7;
}

int16_t TLeadImageObject::GetPeerRows(int32_t first, const PixelBuffer& b, int32_t& err) {
  TImageObject* S = peer;
  // FlashPix and TARN sources of another size render a page at this size, read in page rows.
  if ((S->GetWidth() != width || S->GetHeight() != height) && PageRowOf(S, 0) >= 0)
    return ReadPageRows(S, int32_t(height), first, b, err) ? 1 : 0;
  return S->GetRows(IntRect(0, first, int32_t(width), first + b.height), b, err);
}

void TLeadImageObject::FitToSource(TImageObject* S) {
  const float sdpi = S->GetResolution();
  if (fitResolution && std::fabs(sdpi) > 0.00001f) {
    if (resolution == 270.0f && sdpi < 270.0f) TImageObject::SetResolution(sdpi, 0);
    if (width == 0 || height == 0) {
      width = S->GetWidth();
      height = S->GetHeight();
    }
    if (sdpi != resolution) {
      width = uint32_t(std::lround(double(S->GetWidth()) / sdpi * resolution));
      height = uint32_t(std::lround(double(S->GetHeight()) / sdpi * resolution));
    }
  } else if (fitBox) {
    const uint32_t sw = S->GetWidth(), sh = S->GetHeight();
    double scale = 1;
    if (width >= sw && height >= sh) {
      width = sw, height = sh;
    } else if (sw && sh) {
      const uint32_t side = std::min(width, height);
      if (sw >= sh) {
        width = side;
        height = uint32_t(std::lround(double(side) * sh / sw));
      } else {
        height = side;
        width = uint32_t(std::lround(double(side) * sw / sh));
      }
      scale = std::min(double(height) / sh, double(width) / sw);
    }
    TImageObject::SetResolution(float(sdpi * scale), 0);
    resolutionKnown = 1;
  }
}

int16_t TLeadImageObject::CopyFrom(TImageObject* S, int32_t& err, TProgressMonitor* monitor, ReportSink* reporter,
                                   int32_t flags, int32_t* compareOut, int32_t) {
  peer = S;
  progress = monitor;
  cancelled = 0;
  // A FlashPix or TARN source at another resolution is first copied at this one into a
  // temporary file of its format, which the rest of the copy reads; the file goes at the end.
  std::unique_ptr<TImageObject> temporary;
  std::string temporaryPath;
  TTwoPassProgress twoPass(monitor);
  auto done = [&](int16_t ok) {
    if (!temporaryPath.empty()) {
      temporary.reset();
      ::unlink(temporaryPath.c_str());
    }
    peer = nullptr;
    progress = nullptr;
    return ok;
  };
  const int32_t opened = S->OpenAsSource();
  if (S->GetWidth() == 0 || S->GetHeight() == 0) {
    S->SetWidth(width);
    S->SetHeight(height);
    if (!S->IsResolutionKnown()) S->SetResolution(resolution, 0);
  }
  if (width == 0 || height == 0) {
    width = S->GetWidth();
    height = S->GetHeight();
    if (!resolutionKnown) TImageObject::SetResolution(S->GetResolution(), 0);
  }
  const uint32_t sourceType = S->GetFileTypeCode();
  if (fitResolution || fitBox) {
    const bool resample = fitResolution && std::fabs(S->GetResolution()) > 0.00001f &&
                          (resolution == 270.0f && S->GetResolution() < 270.0f ? false
                                                                                : S->GetResolution() != resolution);
    FitToSource(S);
    if (resample && opened == 0 && (sourceType == kFPix || sourceType == kTarn)) {
      const std::string folder = PrivateTempPath();
      if (folder.empty()) {
        err = kErrWrite;
        ReportError(err, reporter, ReportSink::kReportOnly);
        return done(0);
      }
      temporaryPath = folder + (sourceType == kFPix ? "OtherTemporaryFPX.fpx" : "OtherTemporaryTARN.trn");
      ::unlink(temporaryPath.c_str());
      const NFSName name(temporaryPath.c_str());
      if (sourceType == kFPix)
        temporary = std::make_unique<TFlashPixImageObject>(name, width, height, resolution);
      else
        temporary = std::make_unique<TTarnImageObject>(name, width, height, resolution);
      int32_t e = 0;
      const bool copied = FillTemporary(S, temporary.get(), e, &twoPass);
      temporary.reset();
      if (copied) {
        if (sourceType == kFPix)
          temporary = std::make_unique<TFlashPixImageObject>(name);
        else
          temporary = std::make_unique<TTarnImageObject>(name);
        e = temporary->OpenAsSource();
      }
      if (!copied || e != 0) {
        err = e ? e : kErrWrite;
        ReportError(err, reporter, ReportSink::kReportOnly);
        return done(0);
      }
      S = temporary.get();
      peer = S;
      monitor = &twoPass;
      progress = monitor;
    }
  } else if (flags) {
    const int32_t kinds = flags & ((HasSaveOptions() ? 1 : 0) | (S->IsResolutionFree() ? 2 : 0));
    ChooseSaveOptions(kinds);
    if (kinds & 2) {
      if (resolution < 1.0f) {
        err = kErrResolutionTooLow;
        ReportError(err, reporter, ReportSink::kReportOnly);
        return done(0);
      }
    }
  }
  // A project renders at the export size.
  if (S->GetFileTypeCode() == kVox2 || S->IsResolutionFree()) {
    S->SetWidth(width);
    S->SetHeight(height);
    S->SetResolution(resolution, 0);
  }
  err = 0;
  if (IsCancelled() || S->IsCancelled()) err = kErrCancelled;
  else if (opened != 0) err = kErrResolutionTooLow;
  else if (FullRect().IsEmpty() || S->FullRect().IsEmpty()) err = kErrEmptyRect;
  if (err != 0) {
    ReportError(err, reporter, ReportSink::kReportOnly);
    return done(0);
  }
  // From one library format into another: the library converts file to file.
  if (auto* file = dynamic_cast<TLeadImageObject*>(S)) {
    int16_t ok = 0;
    for (int32_t retry = 1; retry == 1;) {
      retry = 0;
      err = CheckDiskSpace();
      if (err == 0 && !raster::CanWrite(saveFormat)) err = kErrWrongType;
      if (err == 0) {
        SetSaveOptions();
        err = file->ConvertFileTo(Path(), saveFormat, int32_t(width), int32_t(height), grey ? 8 : saveBits, monitor);
      }
      if (err == 0) {
        ok = 1;
      } else {
        retry = ReportError(err, reporter, ReportSink::kOfferRetry);
      }
    }
    if (ok && compareOut) *compareOut = S->CompareFormat(this);
    return done(ok);
  }
  if (S->DrivesCopy()) {
    err = kErrNotProvided;
    ReportError(err, reporter, ReportSink::kReportOnly);
    return done(0);
  }
  int16_t ok = 0;
  for (int32_t retry = 1; retry == 1;) {
    retry = 0;
    if (BeginAsDest(err, S->FullRect()) && EndAsDest(err, monitor)) {
      ok = 1;
    } else {
      AbortDest();
      S->AbortSource();
      retry = ReportError(err, reporter, ReportSink::kOfferRetry);
    }
    if (monitor) monitor->End();
  }
  if (ok && compareOut) *compareOut = S->CompareFormat(this);
  return done(ok);
}

int16_t TLeadImageObject::BeginAsDest(int32_t& err, const IntRect&) {
  err = CheckDiskSpace();
  if (err != 0) return 0;
  if (!raster::CanWrite(saveFormat)) {
    err = kErrWrongType;
    return 0;
  }
  SetSaveOptions();
  TImageObject* S = peer;
  if (!S) {
    err = kErrNotProvided;
    return 0;
  }
  bitmap = raster::Bitmap{};
  bitmap.width = int32_t(width);
  bitmap.height = int32_t(height);
  bitmap.bitsPerPixel = grey ? 8 : saveBits;
  bitmap.xdpi = bitmap.ydpi = int32_t(resolution);
  const uint32_t sourceType = S->GetFileTypeCode();
  if (fitBox && (sourceType == kFPix || sourceType == kTarn)) return SaveFittedBox(err);
  if (inMemory) return SaveInMemory(err);
  if (progress) progress->Begin(uint32_t(std::min<uint64_t>(GetDestWork(), UINT32_MAX)));
  // The source is asked for rows at this object's size.
  if (!S->BeginAsSource(err, FullRect())) return 0;
  const std::string p = Path();
  const int32_t bits = grey ? 0 : saveBits;
  saveStarted = false;
  const int32_t r = raster::SaveWithRows(p.c_str(), &bitmap, saveFormat, bits, quality, SaveRow, this);
  EndSave();
  wroteFile = r == raster::kSuccess;
  err = MapLibraryResult(r);
  return err == 0;
}

int16_t TLeadImageObject::SaveFittedBox(int32_t& err) {
  TImageObject* S = peer;
  const uint64_t area = uint64_t(width) * height;
  const uint32_t areaWork = uint32_t(std::min<uint64_t>(area, UINT32_MAX));
  if (progress) progress->Begin(uint32_t(std::min<uint64_t>(S->GetSourceWork() + GetDestWork(), UINT32_MAX)));
  std::vector<uint32_t> box;
  try {
    box.assign(size_t(area), 0xFFFFFFu);
  } catch (const std::bad_alloc&) {
    err = 12004;
    return 0;
  }
  // The source renders its page at the size it is begun for: the box's, not its own (begun at its
  // own size, the box would be its top left corner). The request is then its whole rectangle.
  if (!S->BeginAsSource(err, FullRect())) return 0;
  if (!S->CanGiveAnyRect()) {
    err = kErrNotProvided;
    return 0;
  }
  PixelBuffer b{box.data(), int32_t(width), int32_t(height), int32_t(width)};
  if (!S->GetRows(S->FullRect(), b, err) || err != 0) {
    if (err == 0) err = kErrRead;
    return 0;
  }
  if (progress && progress->Advance(areaWork, 0) == 0) {
    err = kErrCancelled;
    return 0;
  }
  bitmap.bitsPerPixel = 24;
  bitmap.orientation = 0;
  if (!bitmap.Allocate()) {
    err = MapLibraryResult(raster::kNoMemory);
    return 0;
  }
  const int32_t bits = grey ? 8 : saveBits;
  if (bits < 24) {
    usePalette = bits < 9 && raster::GetFixedPalette(grey ? 0 : bits, &palette) == raster::kSuccess;
    if (!usePalette) palette.clear();
  }
  int32_t r = raster::kSuccess;
  for (int32_t y = 0; y < int32_t(height) && r == raster::kSuccess; ++y) {
    uint8_t* row = bitmap.Row(y);
    Repack(b.RowAddress(y), int32_t(width), row);
    if (bits < 24 && raster::ConvertDepth(row, int32_t(width), bits, 1, ColourPalette()) != raster::kSuccess)
      r = raster::kBadFormat;
  }
  if (r == raster::kSuccess && bits < 24) {
    // The rows packed at the save depth, in a bitmap of that depth.
    raster::Bitmap packed = bitmap;
    packed.bitsPerPixel = bits;
    packed.palette = palette;
    if (!packed.Allocate()) {
      r = raster::kNoMemory;
    } else {
      for (int32_t y = 0; y < int32_t(height); ++y)
        std::memcpy(packed.Row(y), bitmap.Row(y), (size_t(width) * size_t(bits) + 7) / 8);
      bitmap = std::move(packed);
    }
  }
  if (r == raster::kSuccess && progress && progress->Advance(areaWork / 2, 0) == 0) r = raster::kStopped;
  if (r == raster::kSuccess) {
    const std::string p = Path();
    r = raster::SaveBitmap(p.c_str(), bitmap, saveFormat, grey ? 0 : bits, quality);
    wroteFile = r == raster::kSuccess;
    if (progress) progress->Advance(areaWork / 2, 0);
  }
  bitmap.Free();
  err = MapLibraryResult(r);
  return err == 0;
}

int16_t TLeadImageObject::SaveInMemory(int32_t& err) {
  TImageObject* S = peer;
  if (!S->BeginAsSource(err, FullRect())) return 0;
  const int32_t bits = grey ? 8 : saveBits;
  const uint64_t free = FreeMemory();
  if (free > 0 && uint64_t(bits / 8) * width * height >= free) {
    err = kErrNoMemory;
    return 0;
  }
  if (progress) progress->Begin(uint32_t(std::min<uint64_t>(uint64_t(height) * 2, UINT32_MAX)));
  usePalette = false;
  palette.clear();
  if (bits <= 8) {
    usePalette = raster::GetFixedPalette(grey ? 0 : bits, &palette) == raster::kSuccess;
    if (!usePalette) palette.clear();
  }
  bitmap.bitsPerPixel = bits;
  bitmap.palette = palette;
  bitmap.orientation = 0;
  int32_t r = bitmap.Allocate() ? raster::kSuccess : raster::kNoMemory;
  std::vector<uint32_t> row(width, 0xFFFFFFu);
  const size_t line = bitmap.BytesPerLine();
  for (int32_t y = 0; y < int32_t(height) && r == raster::kSuccess; ++y) {
    if (progress && progress->Advance(1, 0) == 0) {
      r = raster::kStopped;
      break;
    }
    PixelBuffer b{row.data(), int32_t(width), 1, int32_t(width)};
    int32_t e = 0;
    if (!GetPeerRows(y, b, e) || e != 0 || S->IsCancelled()) r = -7;
    else if (!PackRows(row.data(), int32_t(width), 1, bitmap.Row(y), line)) r = -7;
  }
  if (r == raster::kSuccess) {
    const std::string p = Path();
    r = raster::SaveBitmap(p.c_str(), bitmap, saveFormat, grey ? 0 : bits, quality);
    wroteFile = r == raster::kSuccess;
    if (progress) progress->Advance(height, 0);
  }
  bitmap.Free();
  err = MapLibraryResult(r);
  return err == 0;
}

int16_t TLeadImageObject::EndAsDest(int32_t& err, TProgressMonitor*) {
  bitmap.Free();
  err = 0;
  if (peer && !peer->EndAsSource(err)) return 0;
  // The thumbnail stamp: JPEG files carry one; the other formats' kind is 0.
  if (stamp && saveFormat == 10) raster::WriteStamp(Path().c_str(), 1, 80, quality);
  return 1;
}

void TLeadImageObject::AbortDest() {
  bitmap.Free();
  EndSave();
  CloseAndDelete();
}

int32_t TLeadImageObject::CloseAndDelete() {
  // Only a file this object wrote goes; a file that was there before stays as it was.
  const std::string p = Path();
  if (!p.empty() && wroteFile) ::unlink(p.c_str());
  wroteFile = false;
  return 0;
}
