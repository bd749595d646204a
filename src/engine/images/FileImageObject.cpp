/*
 * Reads and writes image files as transfer objects: TFileImageObject handles name, type, stream
 * and error codes, and TTarnImageObject puts a toolkit image in place of the plain stream. A
 * source is begun, asked for rows band by band, then ended or aborted; a destination is begun,
 * given rows, then ended or aborted. The image pointer is the shared state: opening creates it,
 * Close deletes it, and the page made over it for reading has to be freed first. Toolkit statuses
 * and pixel order are converted on the way through.
 */
#include "engine/images/FileImageObject.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/images/Progress.h"
#include "engine/images/ReportSink.h"
#include "foundation/BinaryStream.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/tarn/PTarnImage.h"
#include "imagekit/view/PageTarn.h"

namespace {
constexpr int16_t kOpenRead = 11;
constexpr int16_t kOpenWrite = 9;
constexpr double kMmPerInchInverse = 0.03937007874015748;

// Toolkit pixel (memory bytes: ignored, red, green, blue) to pixel word and back.
inline uint32_t FromToolkit(uint32_t v) { return __builtin_bswap32(v); }
// The unused top byte is cleared first: 0xFF102030 becomes 0x30201000, which lies in little-endian
// memory as 00 10 20 30.
inline uint32_t ToToolkit(uint32_t w) { return __builtin_bswap32(w & 0x00FFFFFFu); }

// Halves go upward for negative values too: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundHalfUp(float v) { return int32_t(std::floor(v + 0.5f)); }
}  // namespace

int32_t TarnReadStatusToCode(int32_t status) {
  // 0 and 1 both count as success; other positive values are passed on as codes, and negative ones
  // are translated.
  if (status == 0 || status == 1) return 0;
  if (status > 0) return status;
  if (status == -4) return kErrNoMemory;
  if (status == -2 || status == -1) return 12032;
  return kErrRead;
}

int32_t TarnWriteStatusToCode(int32_t status) {
  if (status == 0 || status == 1) return 0;
  if (status > 0) return status;
  // The negative values are not those of the read side: -1 means 12032 there but falls through to
  // kErrWrite here, while -3 gives 12032 only here.
  if (status == -6 || status == -4) return kErrNoMemory;
  if (status == -3 || status == -2) return 12032;
  return kErrWrite;
}

// ---- TFileImageObject ----

TFileImageObject::TFileImageObject(const NFSName& name, const FileTypePtr& type)
    : fileName(name), fileType(type) {}

TFileImageObject::TFileImageObject(const NFSName& name, const FileTypePtr& type, uint32_t w, uint32_t h,
                                   float dpi)
    : TImageObject(w, h, dpi), fileName(name), fileType(type) {}

TFileImageObject::~TFileImageObject() { stream = SmartPtr<DataStream>(); }

void TFileImageObject::SetFile(const NFSName& name, const FileTypePtr& type) {
  NFSName n = name;  // the new references first
  FileTypePtr t = type;
  fileName = n;
  fileType = t;
}

int32_t TFileImageObject::OpenAsSource() {
  int32_t err = OpenForRead();
  if (err != 0) return err;
  // After a good header the closing result is the answer; after a bad one the header's error is
  // kept and the result of closing is dropped.
  if (ReadHeader(err)) return Close();
  Close();
  return err;
}

uint32_t TFileImageObject::GetFileTypeCode() { return fileType.Get() ? fileType->GetTypeCode() : 0xFFFFFFFFu; }

int16_t TFileImageObject::BeginAsSource(int32_t& err, const IntRect&) {
  err = OpenForRead();
  return err == 0;
}
int16_t TFileImageObject::EndAsSource(int32_t& err) {
  err = Close();
  return err == 0;
}
int16_t TFileImageObject::BeginAsDest(int32_t& err, const IntRect&) {
  // Space is checked before the file is opened for writing, so a full disk is reported without
  // touching the file.
  err = CheckDiskSpace();
  if (err == 0) err = OpenForWrite();
  return err == 0;
}
int16_t TFileImageObject::EndAsDest(int32_t& err, TProgressMonitor*) {
  err = Close();
  return err == 0;
}

int32_t TFileImageObject::ReportError(int32_t code, ReportSink* reporter, int32_t kind) {
  if (code == 0 || !reporter) return 0;
  return reporter->ReportFile(fileName, fileType, code, kind);
}

int16_t TFileImageObject::ReadHeader(int32_t& err) {
  // The base class knows no file format, so a type that can be read has to supply its own header
  // reader.
  err = kErrBadFile;
  return 0;
}

int32_t TFileImageObject::CheckDiskSpace() {
  if (fileName.IsNull()) return 0;
  NFSName parent;
  fileName->GetParent(parent);
  // Free space is asked of the containing folder, or of the name itself when it has no parent.
  NFSGenericNameData* where = parent.Get() ? parent.Get() : fileName.Get();
  const uint64_t freeKB = where->FreeSpaceKB();
  // The estimate is rounded down to whole KB, and free space equal to it is accepted.
  return freeKB < (GetFileSizeEstimate() >> 10) ? kErrDiskFull : 0;
}

int32_t TFileImageObject::OpenStream(int16_t mode) {
  if (fileName.IsNull()) return kErrFileNotFound;
  DataStream* s = DataStream::FindOrCreate(fileName);
  if (!s) return mode == kOpenRead ? kErrFileNotFound : kErrWrite;
  // Kept before Open is tried, so that a later Close also releases a stream that failed to open.
  stream = SmartPtr<DataStream>(s);
  const int32_t code = s->Open(mode, &fileType, kApplicationSignature);
  return code ? code : s->Error();
}

int32_t TFileImageObject::OpenForRead() { return OpenStream(kOpenRead); }
int32_t TFileImageObject::OpenForWrite() { return OpenStream(kOpenWrite); }

int32_t TFileImageObject::Close() {
  if (!stream.Get()) return 0;
  stream->Close();
  // Taken after closing, so an error raised by the close itself is reported, and before the
  // reference is dropped.
  const int32_t code = stream->Error();
  stream = SmartPtr<DataStream>();
  return code;
}

int32_t TFileImageObject::CloseAndDelete() {
  Close();
  if (fileName.IsNull() || !fileName->Exists()) return 0;
  return fileName->Delete() ? 0 : kErrWrite;
}

// ---- TTarnImageObject ----

namespace {
FileTypePtr TarnType() { return FileTypePtr::ConstructFromCode(TypeCode("TARN")); }
}  // namespace

TTarnImageObject::TTarnImageObject(const NFSName& name) : TFileImageObject(name, TarnType()) {}

TTarnImageObject::TTarnImageObject(const NFSName& name, uint32_t w, uint32_t h, float dpi)
    : TFileImageObject(name, TarnType(), w, h, dpi) {}

TTarnImageObject::~TTarnImageObject() {
  // The page was made over image, which Close deletes, so the page goes first.
  FreePage();
  Close();
}

void TTarnImageObject::FreePage() {
  delete page;
  page = nullptr;
  delete[] spare;
  spare = nullptr;
}

int32_t TTarnImageObject::OpenForRead() {
  // Drops an image left from an earlier open, whose pointer would otherwise be overwritten.
  Close();
  image = new (std::nothrow) PTarnImage(FileRef(), nullptr);
  if (!image) {
    ToolkitReleaseFileList();
    return kErrFileNotFound;
  }
  if (image->OpenImage() != 0) {
    delete image;
    image = nullptr;
    ToolkitReleaseFileList();
    return kErrBadFile;
  }
  return 0;
}

int16_t TTarnImageObject::ReadHeader(int32_t& err) {
  err = 0;
  if (!image) {
    err = kErrBadFile;
    return 0;
  }
  int32_t x0, y0, x1, y1;
  image->GetCropRect(x0, y0, x1, y1);
  // Equal crop edges count as no crop and the full image size is used; the absolute value allows
  // the edges in either order.
  SetWidth(x1 != x0 ? uint32_t(std::abs(x1 - x0)) : uint32_t(image->width));
  SetHeight(y1 != y0 ? uint32_t(std::abs(y1 - y0)) : uint32_t(image->height));
  // The toolkit resolution is per millimetre: 10 becomes 254 dpi.
  SetResolution(image->resolution * 25.4f, 0);
  return 1;
}

int16_t TTarnImageObject::BeginAsSource(int32_t& err, const IntRect& peer) {
  err = OpenForRead();
  if (err != 0) return 0;
  const float dpmm = image->resolution;
  xScale = yScale = 1.0f;
  if (!peer.IsEmpty()) {
    // Image pixels per page pixel: a 4000 pixel wide image for a peer 1000 wide gives 4. An empty
    // peer keeps the scale at 1 and the page at the image's own size.
    xScale = float(width) / float(peer.Width());
    yScale = float(height) / float(peer.Height());
  }
  matrix = PerspectiveMatrix(xScale, 0, 0, yScale, 0, 0, 0, 0);
  PageDescription d;
  d.image = image;
  d.width = peer.IsEmpty() ? int32_t(width) : peer.Width();
  d.height = peer.IsEmpty() ? int32_t(height) : peer.Height();
  d.scale = dpmm;
  d.transform = matrix;
  FreePage();
  page = new (std::nothrow) PageTarn(d);
  // A missing page or view is reported as lack of memory, with page and image both released, so a
  // failed begin leaves nothing to end.
  if (!page || !page->View()) {
    FreePage();
    Close();
    err = kErrNoMemory;
    return 0;
  }
  return 1;
}

int16_t TTarnImageObject::GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) {
  if (!page) {
    err = kErrRead;
    return 0;
  }
  // The rectangle's corner is in image pixels and the page in peer pixels, so left 400 at scale 4
  // reads from page column 100. The extent comes from the buffer, not from the rectangle.
  const int32_t x0 = RoundHalfUp(float(rect.left) / xScale);
  const int32_t y0 = PageRow(rect.top);
  // Rows land at the buffer's stride.
  const uint8_t r = page->ReadRectangle(x0, y0, x0 + buffer.width, y0 + buffer.height,
                                        reinterpret_cast<uint8_t*>(buffer.pixels), buffer.stride, 0);
  // A tile that could not be read filled its place with a pattern: the rows are not the photo.
  if (image && image->tileReadFailures != 0) {
    err = kErrBadFile;
    return 0;
  }
  if (r != 1 && r != 0) {
    err = r == kTkOutOfMemory ? kErrNoMemory : kErrRead;
    return 0;
  }
  // The toolkit wrote straight into the buffer, so its pixels are reordered in place.
  for (int32_t y = 0; y < buffer.height; ++y) {
    uint32_t* row = buffer.RowAddress(y);
    for (int32_t x = 0; x < buffer.width; ++x) row[x] = FromToolkit(row[x]);
  }
  err = 0;
  return 1;
}

int32_t TTarnImageObject::PageRow(int32_t row) const { return RoundHalfUp(float(row) / yScale); }

int16_t TTarnImageObject::EndAsSource(int32_t& err) {
  // Freed before the base class closes the file, for the same reason as in the destructor.
  FreePage();
  return TFileImageObject::EndAsSource(err);
}

void TTarnImageObject::AbortSource() {
  FreePage();
  Close();
}

int16_t TTarnImageObject::ReadScaledInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor*) {
  const int64_t w2 = int64_t(buffer.width) + 2, h2 = int64_t(buffer.height) + 2;
  // The bordered width is handed over as int16_t, so the largest buffer side is 32765.
  if (buffer.width <= 0 || buffer.height <= 0 || w2 > 32767 || h2 > 32767) {
    err = kErrNoMemory;
    return 0;
  }
  std::unique_ptr<uint32_t[]> all(new (std::nothrow) uint32_t[size_t(w2 * h2)]());
  if (!all) {
    err = kErrNoMemory;  // memory, not disk space
    return 0;
  }
  if (!image) {
    err = kErrFileNotFound;
    return 0;
  }
  // The image is fitted to the inner buffer.width x buffer.height pixels, one in from the border:
  // fitted to the whole bordered array, the border would cut a pixel off each edge and stretch
  // the rest.
  const int32_t status = image->ReadScaledImage(reinterpret_cast<uint8_t*>(all.get() + w2 + 1), int16_t(w2),
                                                int16_t(buffer.width), int16_t(buffer.height), nullptr, 1,
                                                nullptr);
  err = TarnReadStatusToCode(status);
  if (err == 0 && image->tileReadFailures != 0) err = kErrBadFile;
  if (err != 0) return 0;
  // Skips the border: a 4 x 3 buffer has a 6 x 5 array, whose first inner pixel is at index 7.
  for (int32_t y = 0; y < buffer.height; ++y) {
    const uint32_t* from = all.get() + (y + 1) * w2 + 1;
    uint32_t* to = buffer.RowAddress(y);
    for (int32_t x = 0; x < buffer.width; ++x) to[x] = FromToolkit(from[x]);
  }
  return 1;
}

IntRect TTarnImageObject::GetTransferBand() {
  int32_t w = 0, h = 0, tw = 0, th = 0, comp = 0;
  if (image) image->GetFirstTileInfo(w, h, tw, th, comp);
  // Without usable tile sizes the whole image serves as one tile, and at least 1 keeps the
  // divisions below defined.
  tileWidth = tw > 0 ? tw : int32_t(width);
  tileHeight = th > 0 ? th : int32_t(height);
  if (tileWidth <= 0) tileWidth = 1;
  if (tileHeight <= 0) tileHeight = 1;
  // Rounded up so that a partial tile counts: 1000 pixels in tiles of 256 make 4 columns.
  tileColumns = (width + uint32_t(tileWidth) - 1) / uint32_t(tileWidth);
  tileRows = (height + uint32_t(tileHeight) - 1) / uint32_t(tileHeight);
  return IntRect(0, 0, tileColumns == 1 ? int32_t(width) : tileWidth,
                 tileRows == 1 ? int32_t(height) : tileHeight);
}

int32_t TTarnImageObject::NextTransferBand(IntRect& band, const IntRect& c) {
  const int32_t W = int32_t(width), H = int32_t(height);
  // Bands run left to right, then down. At width 1000 with tiles of 256 the fourth band is
  // 768..1000, and its right edge sends the next one back to column 0, starting at the previous
  // bottom. The tile sizes must already be set, by GetTransferBand or BeginAsDest.
  if (c.right >= W) {
    if (c.bottom >= H) return kErrNoMoreBands;
    band = IntRect(0, c.bottom, std::min(tileWidth, W), std::min(H, c.bottom + tileHeight));
  } else {
    band = IntRect(c.right, c.top, std::min(W, c.right + tileWidth), c.bottom);
  }
  return 0;
}

int32_t TTarnImageObject::OpenForWrite() {
  Close();
  // The resolution goes back to a per millimetre value, 254 dpi becoming 10.
  image = new (std::nothrow) PTarnImage(FileRef(), int32_t(width), int32_t(height),
                                        float(double(resolution) * kMmPerInchInverse));
  if (!image) return kErrWrite;
  image->SetUseAlpha(0);
  const int32_t status = image->OpenImage();
  const int32_t code = TarnWriteStatusToCode(status);
  if (status != 0) {
    image->Discard();
    delete image;
    image = nullptr;
    ToolkitReleaseFileList();
    // Any non-zero status is a failed open here, but status 1 translates to code 0, so kErrWrite
    // stands in to keep the failure visible.
    return code ? code : kErrWrite;
  }
  return 0;
}

int16_t TTarnImageObject::BeginAsDest(int32_t& err, const IntRect& peer) {
  if (!TFileImageObject::BeginAsDest(err, peer)) return 0;
  int32_t w, h, comp;
  // A non-zero answer from GetFirstTileInfo is a failure. On success the tile sizes land in the
  // fields that NextTransferBand steps by.
  if (!image || image->GetFirstTileInfo(w, h, tileWidth, tileHeight, comp)) {
    err = kErrWrite;
    CloseAndDelete();
    return 0;
  }
  return 1;
}

int16_t TTarnImageObject::PutRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) {
  // An empty rectangle is a success with nothing written, provided the image is open.
  if (!image || rect.IsEmpty()) {
    err = image ? 0 : kErrWrite;
    return image != nullptr;
  }
  const size_t n = size_t(rect.Width()) * size_t(rect.Height());
  std::unique_ptr<uint32_t[]> packed(new (std::nothrow) uint32_t[n]);
  if (!packed) {
    err = kErrNoMemory;
    return 0;
  }
  const int32_t cols = std::min(rect.Width(), buffer.width), rows = std::min(rect.Height(), buffer.height);
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* from = buffer.RowAddress(y);
    uint32_t* to = packed.get() + size_t(y) * size_t(rect.Width());
    for (int32_t x = 0; x < cols; ++x) to[x] = ToToolkit(from[x]);
  }
  // The toolkit takes inclusive right and bottom edges, so columns 0 up to 256 are passed as 0 and
  // 255.
  const int32_t status = image->WriteRectangle(rect.left, rect.top, rect.right - 1, rect.bottom - 1,
                                               reinterpret_cast<uint8_t*>(packed.get()), -1, 0);
  err = TarnWriteStatusToCode(status);
  return err == 0;
}

int16_t TTarnImageObject::EndAsDest(int32_t& err, TProgressMonitor*) {
  FreePage();
  err = 0;
  if (!image) {
    err = kErrWrite;
  } else if (image->CloseImage() != 0) {
    // The file is not complete: the caller discards it.
    const BinaryStream* s = image->Stream();
    err = s && s->Error() ? int32_t(s->Error()) : int32_t(kErrWrite);
    // Returns with image still open, so that AbortDest can discard it; calling Close here would
    // delete it first.
    return 0;
  }
  const int32_t closed = Close();
  // The first error wins, so a missing image is not hidden by a clean close.
  if (err == 0) err = closed;
  return err == 0;
}

void TTarnImageObject::AbortDest() {
  FreePage();
  CloseAndDelete();
}

int32_t TTarnImageObject::CloseAndDelete() {
  FreePage();
  // Discard needs the live image, so it comes before Close, which deletes it.
  if (image) image->Discard();
  return Close();
}

int32_t TTarnImageObject::Close() {
  // The image is deleted and the toolkit's file list released before the base class closes its
  // stream; a repeated call finds null and skips this.
  if (image) {
    delete image;
    image = nullptr;
    ToolkitReleaseFileList();
  }
  return TFileImageObject::Close();
}
