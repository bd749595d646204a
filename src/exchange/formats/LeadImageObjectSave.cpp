#include "exchange/formats/LeadImageObject.h"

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
#include "framework/base/BusyCursor.h"

// Writing: the save paths, the conversion copy and the temporary copy at another resolution.

namespace {

constexpr uint32_t kFlashPixCode = TypeCode("FPix");
constexpr uint32_t kTarnCode = TypeCode("TARN");
constexpr uint32_t kProjectCode = TypeCode("VOX2");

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
  // Computed in 32 bits as the format's table has it, but without wrapping. A 32-bit save writes
  // its 24 bits of colour and no fourth byte.
  const uint64_t raw = uint64_t(width) * height * uint64_t(std::clamp(saveBits, 1, 24)) / 8;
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

std::unique_ptr<TImageObject> TLeadImageObject::MakeSampleWriter(const std::string& path, uint32_t w, uint32_t h) {
  // PCX, CMP, JPEG, PICT and PNG: what they write depends on the picture.
  if (saveFormat != 1 && saveFormat != 5 && saveFormat != 10 && saveFormat != 56 && saveFormat != 75) return nullptr;
  if (!raster::CanWrite(saveFormat)) return nullptr;
  auto writer = std::make_unique<TLeadImageObject>(NFSName(path.c_str()), requestedCode, w, h, resolution);
  writer->saveFormat = saveFormat;
  writer->saveBits = saveBits;
  writer->grey = grey;
  writer->quality = quality;
  writer->interlace = interlace;
  writer->stamp = stamp;
  writer->optionBits = 0;
  return writer;
}

bool TLeadImageObject::ReadEstimateRows(TImageObject* S, int32_t first, const PixelBuffer& rows) {
  // The rows come as a save pulls them: from a FlashPix or TARN page at this size, or from a source
  // of this size.
  const bool samePicture = S->GetWidth() == width && S->GetHeight() == height && S->CanGiveAnyRect();
  if (!samePicture && PageRowOf(S, 0) < 0) return false;
  TImageObject* const saving = peer;
  peer = S;
  int32_t err = 0;
  bool ok = S->BeginAsSource(err, FullRect()) && GetPeerRows(first, rows, err) && err == 0;
  if (ok)
    ok = S->EndAsSource(err) && err == 0;
  else
    S->AbortSource();
  peer = saving;
  return ok;
}

uint64_t TLeadImageObject::SampleOptionsKey() {
  return uint64_t(uint32_t(quality)) | uint64_t(saveFormat & 0xFF) << 32 | uint64_t(saveBits & 0x3F) << 40 |
         uint64_t(grey != 0) << 46 | uint64_t(interlace != 0) << 47 | uint64_t(stamp != 0) << 48;
}

void TLeadImageObject::GetPixelFormat(int32_t* colour, int32_t* bits) {
  if (colour) *colour = saveBits < 2 || grey ? 0 : 1;
  if (bits) *bits = saveBits;
}

int32_t TLeadImageObject::CompareFormat(TImageObject* other) {
  const int32_t base = TImageObject::CompareFormat(other);
  return base == 0 && quality != 0 ? 1 : base;
}

int32_t TLeadImageObject::BandRows(uint32_t peerType, uint32_t w, int32_t bits, uint64_t poolLargest,
                                   uint64_t freeBytes) {
  int64_t rows = peerType == kProjectCode || peerType == kFlashPixCode ? 64 : peerType == kTarnCode ? 256 : 0;
  if (rows == 0 || w == 0) return 0;
  // At most half of the rows of 32-bit pixels that fit in the pool's largest free block and, for
  // the depths that are converted row by row, in free memory.
  const uint64_t line = uint64_t(w) * 4;
  const auto half = [line](uint64_t bytes) { return int64_t(std::min<uint64_t>(bytes / line / 2, INT32_MAX)); };
  rows = std::min(rows, half(poolLargest));
  if (bits < 24) rows = std::min(rows, half(freeBytes));
  // A project renders in steps of four rows.
  if (peerType == kProjectCode) rows -= rows % 4;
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
  int32_t largest = 0, total = 0;
  GetPoolFreeSpace(largest, total);
  band = peer ? BandRows(peer->GetFileTypeCode(), width, bits, uint64_t(std::max(largest, 0)), FreeMemory()) : 0;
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
  BeginBusyCursor();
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
  // Fitted to the source's resolution only when it has one; otherwise into the box, or at the
  // options the window gives.
  const bool byResolution = fitResolution && std::fabs(S->GetResolution()) > 0.00001f;
  if (byResolution || fitBox) {
    const bool resample = byResolution && (resolution == 270.0f && S->GetResolution() < 270.0f
                                               ? false
                                               : S->GetResolution() != resolution);
    FitToSource(S);
    if (resample && opened == 0 && (sourceType == kFlashPixCode || sourceType == kTarnCode)) {
      const std::string folder = PrivateTempPath();
      if (folder.empty()) {
        err = kErrWrite;
        ReportError(err, reporter, ReportSink::kReportOnly);
        return done(0);
      }
      temporaryPath = folder + (sourceType == kFlashPixCode ? "OtherTemporaryFPX.fpx" : "OtherTemporaryTARN.trn");
      ::unlink(temporaryPath.c_str());
      const NFSName name(temporaryPath.c_str());
      if (sourceType == kFlashPixCode)
        temporary = std::make_unique<TFlashPixImageObject>(name, width, height, resolution);
      else
        temporary = std::make_unique<TTarnImageObject>(name, width, height, resolution);
      int32_t e = 0;
      const bool copied = FillTemporary(S, temporary.get(), e, &twoPass);
      temporary.reset();
      if (copied) {
        if (sourceType == kFlashPixCode)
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
    {
      const EstimateSourceScope measuring(this, S);
      ChooseSaveOptions(kinds);
    }
    if (kinds & 2) {
      if (resolution < 1.0f) {
        err = kErrResolutionTooLow;
        ReportError(err, reporter, ReportSink::kReportOnly);
        return done(0);
      }
    }
  }
  // A project renders at the export size.
  if (S->GetFileTypeCode() == kProjectCode || S->IsResolutionFree()) {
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
  if (fitBox && (sourceType == kFlashPixCode || sourceType == kTarnCode)) return SaveFittedBox(err);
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
