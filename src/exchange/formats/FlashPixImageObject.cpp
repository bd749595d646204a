/*
 * Reads and writes FlashPix files through a toolkit view. Reading goes from BeginAsSource, which
 * opens the view and a page scaled to the requested size, through GetRows to EndAsSource; writing
 * goes from BeginAsDest, which checks the disk and creates the file, through PutRows to EndAsDest.
 * Both directions share the one view pointer, and Close ends either. Headers and thumbnails are
 * read through short-lived views of their own, so they leave a transfer in progress its view and
 * page.
 */
#include "exchange/formats/FlashPixImageObject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "engine/images/Progress.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "imagekit/view/PageTarn.h"
#include "imagekit/ole/OLECore.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/flashpix/FlashPixFile.h"
#include "exchange/formats/DibImageSource.h"
#include "projectwin/PixelRect.h"
#include "imaging/RasterLibrary.h"

namespace {
constexpr uint32_t kFPix = TypeCode("FPix");

// A write that failed for want of room is said as a full disk, whatever the toolkit's status.
int32_t WriteError(int32_t status, int32_t oleError) {
  return status != 0 && oleError == kOLEErrMediumFull ? kErrDiskFull : status;
}
}

TFlashPixImageObject::TFlashPixImageObject(const NFSName& file)
    : TCompressedFileImageObject(file, FileTypePtr::ConstructFromCode(kFPix)) {}

TFlashPixImageObject::TFlashPixImageObject(const NFSName& file, uint32_t w, uint32_t h, float dpi)
    : TCompressedFileImageObject(file, FileTypePtr::ConstructFromCode(kFPix), w, h, dpi) {}

TFlashPixImageObject::~TFlashPixImageObject() {
  FreePage();
  Close();
}

// The page is built on the view, so callers free it before they close the view.
void TFlashPixImageObject::FreePage() {
  delete page;
  page = nullptr;
}

int16_t TFlashPixImageObject::BeginAsSource(int32_t& err, const IntRect& peer) {
  // Whatever an earlier reading left open is released first, so beginning twice leaks neither page
  // nor view.
  FreePage();
  Close();
  view = new (std::nothrow) FPXImageView(FileRef(), nullptr, nullptr);
  err = 0;
  if (!view) err = kErrNoMemory;
  else if (view->errorNumber == 14) err = 12004;
  else if (!view->Image()) err = kErrBadFile;
  else if (view->errorNumber != 0) err = int32_t(view->errorNumber);
  if (err != 0) {
    Close();
    return 0;
  }
  PHierarchicalImage* img = view->Image();
  // An empty peer rectangle asks for the image at its own size.
  const int32_t pageWidth = peer.IsEmpty() ? int32_t(width) : peer.Width();
  const int32_t pageHeight = peer.IsEmpty() ? int32_t(height) : peer.Height();
  if (pageWidth <= 0 || pageHeight <= 0 || img->width <= 0 || img->height <= 0) {
    err = kErrEmptyRect;
    Close();
    return 0;
  }
  // The smaller ratio keeps the proportions: a 2000 x 1000 image for a 500 x 500 peer gets
  // min(0.5, 0.25) = 0.25.
  readScale = std::min(float(pageHeight) / float(img->height), float(pageWidth) / float(img->width));
  page = new (std::nothrow) PageTarn(view, pageWidth, pageHeight, 0.0f);
  if (!page || !page->View()) {
    // The view's error is read before Close deletes the view.
    err = view->errorNumber ? int32_t(view->errorNumber) : kErrNoMemory;
    FreePage();
    Close();
    return 0;
  }
  return 1;
}

int16_t TFlashPixImageObject::GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) {
  if (!page) {
    err = kErrRead;
    return 0;
  }
  // The rectangle is in image coordinates and the buffer in page pixels, so only the corner is
  // scaled: at scale 0.25, row 100 starts at page row 25. The extent comes from the buffer, not
  // from the rectangle.
  const int32_t x0 = int32_t(std::lround(double(rect.left) * readScale));
  const int32_t y0 = PageRow(rect.top);
  const uint8_t r = page->ReadRectangle(x0, y0, x0 + buffer.width, y0 + buffer.height,
                                        reinterpret_cast<uint8_t*>(buffer.pixels), buffer.stride, 0);
  // Statuses 0 and 1 both count as success.
  if (r != 0 && r != 1) {
    err = kErrRead;
    return 0;
  }
  // Bytes pad, red, green, blue to the word 0x00RRGGBB.
  for (int32_t y = 0; y < buffer.height; ++y) {
    uint32_t* row = buffer.RowAddress(y);
    // On a little-endian machine the four bytes load as 0xBBGGRRpp; the swap gives 0xppRRGGBB and
    // the mask clears the pad byte.
    for (int32_t x = 0; x < buffer.width; ++x) row[x] = __builtin_bswap32(row[x]) & 0x00FFFFFFu;
  }
  err = 0;
  return 1;
}

int16_t TFlashPixImageObject::EndAsSource(int32_t& err) {
  FreePage();
  err = Close();
  return err == 0;
}

void TFlashPixImageObject::AbortSource() {
  FreePage();
  Close();
}

// Copies the thumbnail's bytes out while the view is open, then decodes them as a bitmap. False
// with err still 0 means that the file opened but holds no usable thumbnail.
bool TFlashPixImageObject::FillFromThumbnail(const PixelBuffer& buffer, int32_t& err) {
  FPXImageView v(FileRef(), nullptr, nullptr);
  v.discard = 1;
  err = 0;
  if (v.errorNumber == 14) err = 12004;
  else if (!v.Image() || !v.FpxImage()) err = kErrBadFile;
  else if (v.errorNumber != 0) err = int32_t(v.errorNumber);
  std::vector<uint8_t> dib;
  if (err == 0) {
    OLEProperty* property = nullptr;
    PFileFlashPix* file = v.FpxImage()->FpxFile();
    const OLEClipData* clip = file && file->GetSummaryProperty(kSummaryThumbnail, &property) && property
                                  ? property->GetClipData()
                                  : nullptr;
    // The clip data starts with its format words (-1, 8: a device-independent bitmap).
    if (clip && clip->pClipData && clip->cbSize > 8)
      dib.assign(clip->pClipData + 8, clip->pClipData + clip->cbSize);
  }
  ToolkitReleaseFileList();
  // The planes and bit depth below are read straight from the header, so its 40 bytes must be
  // there first.
  if (err != 0 || dib.size() < 40) return false;
  const uint16_t planes = uint16_t(dib[12] | dib[13] << 8), bits = uint16_t(dib[14] | dib[15] << 8);
  TDibImageSource thumbnail(dib.data(), dib.size());
  if (planes != 1 || (bits != 8 && bits != 24) || thumbnail.Open() != 0) return false;
  const int32_t tw = int32_t(thumbnail.GetWidth()), th = int32_t(thumbnail.GetHeight());
  if (tw != 96 && th != 96) return false;
  std::vector<uint32_t> pixels(size_t(tw) * size_t(th));
  int32_t e = 0;
  if (!thumbnail.BeginAsSource(e, IntRect(0, 0, tw, th)) ||
      !thumbnail.GetRows(IntRect(0, 0, tw, th), PixelBuffer{pixels.data(), tw, th, tw}, e))
    return false;
  thumbnail.EndAsSource(e);
  // Centred, shrunk (nearest pixel) when the buffer is smaller.
  const double scale = std::min({1.0, double(buffer.width) / tw, double(buffer.height) / th});
  // A 96 x 64 thumbnail in a 48 x 48 buffer gets scale 0.5, so 48 x 32 at left 0, top 8. The scale
  // stops at 1, so a small thumbnail is not enlarged, and each side keeps at least one pixel.
  const int32_t w = std::max(1, int32_t(tw * scale)), h = std::max(1, int32_t(th * scale));
  const int32_t left = (buffer.width - w) / 2, top = (buffer.height - h) / 2;
  const PixelRect to{buffer.PixelAddress(left, top), uint32_t(w), uint32_t(h), buffer.stride};
  to.FillFrom(PixelRect{pixels.data(), uint32_t(tw), uint32_t(th), tw});
  return true;
}

int16_t TFlashPixImageObject::DrawFittedInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress,
                                             ReportSink* reporter) {
  // A missing or unusable thumbnail is no failure here; the base class then draws the preview.
  if (buffer.width > 0 && buffer.height > 0 && FillFromThumbnail(buffer, err)) return 1;
  return TCompressedFileImageObject::DrawFittedInto(buffer, err, progress, reporter);
}

int16_t TFlashPixImageObject::ReadHeader(int32_t& err) {
  FPXImageView v(FileRef(), nullptr, nullptr);
  v.discard = 1;
  err = 0;
  if (v.errorNumber == 14) err = kErrNoMemory;
  else if (!v.Image()) err = kErrBadFile;
  else if (v.errorNumber != 0) err = int32_t(v.errorNumber);
  if (err == 0) {
    PHierarchicalImage* img = v.Image();
    width = uint32_t(std::max(img->width, 0));
    height = uint32_t(std::max(img->height, 0));
    if (img->resolution > 0) {
      // The toolkit's resolution is in pixels per millimetre, the object's in pixels per inch. A
      // file without a resolution leaves the object's value as it was.
      TImageObject::SetResolution(img->resolution * 25.4f, 0);
      resolutionKnown = 1;
    }
  }
  ToolkitReleaseFileList();
  return err == 0;
}

uint64_t TFlashPixImageObject::GetFileSizeEstimate() {
  const uint64_t raw = 4 * uint64_t(width) * height;
  if (!compression) return uint64_t(double(raw) * 1.08);
  const double q = quality;
  // The divisor falls as quality rises, so the estimate grows: 20 at quality 0, about 17 at 50 and
  // about 6.6 at 100.
  const uint32_t inner = uint32_t(double(uint32_t(raw)) / (20 + 0.01317 * q - 0.00147 * q * q));
  return uint64_t(double(inner) * 1.08);
}

int32_t TFlashPixImageObject::CompareFormat(TImageObject* other) {
  const int32_t base = TImageObject::CompareFormat(other);
  // Compression turns a base answer of 0 into 1; other answers pass through.
  return base == 0 && compression ? 1 : base;
}

IntRect TFlashPixImageObject::GetTransferBand() {
  return IntRect(0, 0, std::min<int32_t>(tileWidth, int32_t(width)), std::min<int32_t>(tileHeight, int32_t(height)));
}

// Walks the tiles left to right, then down. For 150 x 100 pixels the columns are 0 to 64, 64 to
// 128 and 128 to 150, and the second row of tiles covers 64 to 100.
int32_t TFlashPixImageObject::NextTransferBand(IntRect& band, const IntRect& current) {
  const int32_t w = int32_t(width), h = int32_t(height);
  if (current.right < w) {
    band = IntRect(current.right, current.top, std::min(current.right + tileWidth, w), current.bottom);
    return 0;
  }
  if (current.bottom < h) {
    band = IntRect(0, current.bottom, std::min(tileWidth, w), std::min(current.bottom + tileHeight, h));
    return 0;
  }
  return kErrNoMoreBands;
}

int32_t TFlashPixImageObject::Create() {
  MBString p;
  fileName->GetNativePath(p);
  struct stat st {};
  // An existing file is removed first; a failing stat is taken as no file to remove.
  if (::stat(p.CStr(), &st) == 0 && ::unlink(p.CStr()) != 0) return 13022;
  view = new (std::nothrow) FPXImageView(FileRef(), int32_t(width), int32_t(height), resolution / 25.4f, 0,
                                         0xFFFFFF00u, compression ? 3 : 0, 0, 0);
  if (!view) return kErrNoMemory;
  if (!view->Image() || view->errorNumber != 0) {
    // The error is worked out before the view is deleted, because it needs the view's fields.
    const int32_t e = WriteError(view->errorNumber ? int32_t(view->errorNumber) : kErrBadFile, view->fileError);
    delete view;
    view = nullptr;
    return e;
  }
  // The toolkit's factor runs the other way from quality: 75 gives 255 - 191 = 64.
  if (compression)
    if (auto* fpx = view->FpxImage()) fpx->SetJpegQuality(QualityFactor(quality));
  // Set only once the view is good, since CloseAndDelete removes the file on the strength of this
  // flag.
  created = true;
  return 0;
}

int16_t TFlashPixImageObject::BeginAsDest(int32_t& err, const IntRect&) {
  // The disk check comes before Create, which removes the existing file: when the check fails, the
  // old file is still there.
  err = CheckDiskSpace();
  if (err == 0) err = Create();
  return err == 0;
}

int16_t TFlashPixImageObject::PutRows(const IntRect& r, const PixelBuffer& b, int32_t& err) {
  err = 0;
  // Without a view, or with an empty rectangle, nothing is written and the call succeeds.
  if (!view || r.IsEmpty()) return 1;
  const int32_t w = r.Width(), h = r.Height();
  // The rows are packed without gaps, whatever the stride of the caller's buffer. The vector is
  // kept between bands to save allocations.
  bytes.resize(size_t(w) * size_t(h) * 4);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* s = b.RowAddress(y);
    uint8_t* d = bytes.data() + size_t(y) * size_t(w) * 4;
    for (int32_t x = 0; x < w; ++x, d += 4) {
      d[0] = 0, d[1] = uint8_t(s[x] >> 16), d[2] = uint8_t(s[x] >> 8), d[3] = uint8_t(s[x]);
    }
  }
  // The toolkit takes inclusive corners, so a tile from 0 to 64 is passed as 0 to 63.
  const int32_t e = view->Image()->WriteRectangle(r.left, r.top, r.right - 1, r.bottom - 1, bytes.data(), -1, 0);
  if (e != 0) err = WriteError(e, view->FpxImage() ? view->FpxImage()->WriteFailure() : 0);
  return err == 0;
}

int16_t TFlashPixImageObject::EndAsDest(int32_t& err, TProgressMonitor*) {
  // Swapping with an empty vector gives the memory back, which clear would not.
  std::vector<uint8_t>().swap(bytes);
  err = Close();
  return err == 0;
}

// Can be called repeatedly: without a view it answers 0. The view's close status and file error
// are both taken before the view is deleted.
int32_t TFlashPixImageObject::Close() {
  if (!view) return 0;
  const int32_t closed = view->Close();
  const int32_t e = WriteError(closed, view->fileError);
  delete view;
  view = nullptr;
  ToolkitReleaseFileList();
  return e;
}

int32_t TFlashPixImageObject::CloseAndDelete() {
  Close();
  // Only a file this object created is deleted, so giving up before Create succeeds leaves the
  // path alone. The flag outlives EndAsDest, so a file whose closing failed can still be removed.
  if (created && !fileName.IsNull()) fileName->Delete();
  created = false;
  return 0;
}

namespace {

int32_t WriteFlashPix(const char* path, const raster::Bitmap& b, int32_t quality) {
  NFSName name(path);
  TFlashPixImageObject fpx(name, uint32_t(b.width), uint32_t(b.height), b.xdpi > 0 ? float(b.xdpi) : 72.0f);
  fpx.quality = quality;
  int32_t err = 0;
  if (!fpx.BeginAsDest(err, fpx.FullRect())) return raster::kWriteFailed;
  std::vector<uint32_t> row(size_t(b.width));
  for (int32_t y = 0; y < b.height && err == 0; ++y) {
    const uint8_t* s = b.Row(y);
    // Pixels must have at least three bytes, blue first; a fourth byte is stepped over.
    for (int32_t x = 0; x < b.width; ++x, s += b.bitsPerPixel / 8)
      row[size_t(x)] = uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
    PixelBuffer pb{row.data(), b.width, 1, b.width};
    fpx.PutRows(IntRect(0, y, b.width, y + 1), pb, err);
  }
  if (err != 0 || !fpx.EndAsDest(err, nullptr)) {
    // Reached for a failed row as well as a failed close; either way the partial file is deleted.
    fpx.AbortDest();
    return raster::kWriteFailed;
  }
  return raster::kSuccess;
}

}  // namespace

void InstallFlashPixWriter() { raster::SetFlashPixWriter(WriteFlashPix); }
