/*
 * Presents a TIFF file as an image object by driving a TiffStream, one row to a band. As a source,
 * BeginAsSource opens the codec and reads the header, the band methods step down the rows and
 * GetRows delivers each. As a destination, BeginAsDest writes the header, PutRows the rows, and
 * Close commits them while CloseAndDelete drops them. The codec is owned here, and the writing
 * flag decides whether Close commits. The codec's alpha, red, green, blue bytes are reversed into
 * the buffer's 32-bit pixels and back.
 */
#include "engine/images/TiffImageObject.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/images/TiffStream.h"
#include "engine/images/Progress.h"
#include "imaging/RasterLibrary.h"

namespace {
constexpr double kMmPerInchInverse = 0.03937007874015748;
FileTypePtr TiffType() { return FileTypePtr::ConstructFromCode(TypeCode("TIFF")); }

// Source column (row) for each target one: round(j x (S - 1) / (T - 1)), the ratio in single
// precision; a target one pixel wide takes the source's middle.
int32_t SourceIndex(int32_t j, int32_t source, int32_t target) {
  if (target <= 1) return (source - 1) / 2;
  // The ends map to the ends: 5 source columns on 3 targets give the ratio 2 and the columns 0, 2
  // and 4.
  const float ratio = float(source - 1) / float(target - 1);
  // The minimum keeps single-precision rounding from stepping past the last source index.
  return std::min(source - 1, int32_t(std::lround(double(float(j) * ratio))));
}
}  // namespace

TTiffImageObject::TTiffImageObject(const NFSName& name) : TFileImageObject(name, TiffType()) {}

TTiffImageObject::TTiffImageObject(const NFSName& name, uint32_t w, uint32_t h, float dpi)
    : TFileImageObject(name, TiffType(), w, h, dpi) {}

// A codec still open for writing is committed here, unless CloseAndDelete has run before.
TTiffImageObject::~TTiffImageObject() { Close(); }

int32_t TTiffImageObject::OpenForRead() {
  Close();
  codec = new (std::nothrow) TiffStream(FileRef(), BinaryStream::kRead, 0);
  if (!codec) return kErrFileNotFound;
  writing = false;
  // ReadInfo answers true on failure, unlike IsTiff.
  if (codec->Error() != 0 || !codec->IsTiff() || codec->ReadInfo()) {
    Close();
    return kErrBadFile;
  }
  return 0;
}

int16_t TTiffImageObject::ReadHeader(int32_t& err) {
  if (!codec || codec->width <= 0 || codec->height <= 0) {
    err = kErrBadFile;
    return 0;
  }
  // A header past the pixel limit is refused before any copy of it is begun.
  if (uint64_t(codec->width) * uint64_t(codec->height) > raster::kMostPixels) {
    err = kErrTooManyPixels;
    return 0;
  }
  // The lower of the two resolutions counts, and if either is missing it is 0 and becomes 72
  // below. Unit 3 is per centimetre: 118.11 becomes 300 per inch.
  float dpi = std::min(codec->xResolution, codec->yResolution);
  if (codec->resolutionUnit == 3) dpi *= 2.54f;
  SetWidth(uint32_t(codec->width));
  SetHeight(uint32_t(codec->height));
  SetResolution(dpi > 0 ? dpi : 72.0f, 0);
  err = 0;
  return 1;
}

int16_t TTiffImageObject::BeginAsSource(int32_t& err, const IntRect&) {
  err = OpenForRead();
  if (err != 0) return 0;
  if (!ReadHeader(err)) {
    Close();
    return 0;
  }
  return 1;
}

IntRect TTiffImageObject::GetTransferBand() {
  currentRow = 0;
  return IntRect(0, 0, int32_t(width), 1);
}

int32_t TTiffImageObject::NextTransferBand(IntRect& band, const IntRect&) {
  // For a height of 3 the bands are rows 0, 1 and 2; the next call reports the end and leaves the
  // band untouched.
  if (++currentRow >= int32_t(height)) return kErrNoMoreBands;
  band = IntRect(0, currentRow, int32_t(width), currentRow + 1);
  return 0;
}

// Reads the whole row at rect.top; the other sides of the rectangle play no part. The buffer must
// be as wide as the file because the codec writes every pixel of the row.
int16_t TTiffImageObject::GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) {
  if (!codec || buffer.width < codec->width) {
    err = kErrRead;
    return 0;
  }
  uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.pixels);
  err = codec->ReadRow(rect.top, bytes, true);
  if (err != 0) return 0;
  for (int32_t x = 0; x < codec->width; ++x) buffer.pixels[x] = __builtin_bswap32(buffer.pixels[x]);
  return 1;
}

// Scales by picking the nearest source row and column, with no averaging. The last row read is
// kept, so an enlargement that repeats it does not decode it again.
int16_t TTiffImageObject::ReadScaledInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress) {
  err = 0;
  if (!codec || buffer.width <= 0 || buffer.height <= 0) {
    err = kErrRead;
    return 0;
  }
  const int32_t W = codec->width, H = codec->height, w = buffer.width, h = buffer.height;
  std::unique_ptr<uint32_t[]> row(new (std::nothrow) uint32_t[size_t(W)]);
  if (!row) {
    err = kErrRead;
    return 0;
  }
  // Spreads the work over the target rows: W 100, H 101 and h 51 give 100 x 100 / 50 = 200 for
  // each.
  const uint32_t step = h > 1 ? uint32_t(double(W) * double(H - 1) / double(h - 1)) : uint32_t(W) * uint32_t(H);
  int32_t loaded = -1;
  for (int32_t i = 0; i < h; ++i) {
    const int32_t sy = SourceIndex(i, H, h);
    if (sy != loaded) {
      if (codec->ReadRow(sy, reinterpret_cast<uint8_t*>(row.get()), true) != 0) {
        err = kErrRead;
        return 0;
      }
      for (int32_t x = 0; x < W; ++x) row[x] = __builtin_bswap32(row[x]);
      loaded = sy;
    }
    uint32_t* out = buffer.RowAddress(i);
    for (int32_t j = 0; j < w; ++j) out[j] = row[SourceIndex(j, W, w)];
    if (progress && !progress->Advance(step, 0)) err = kErrCancelled;
  }
  return err == 0;
}

int32_t TTiffImageObject::OpenForWrite() {
  Close();
  codec = new (std::nothrow) TiffStream(FileRef(), BinaryStream::kCreateSecond, 131072, 0);
  if (!codec) return kErrWrite;
  writing = true;
  const int32_t code = codec->Error();
  // Deleted directly, since Close would try to commit a stream that failed to open.
  if (code != 0) {
    delete codec;
    codec = nullptr;
  }
  return code;
}

int16_t TTiffImageObject::BeginAsDest(int32_t& err, const IntRect& peer) {
  if (!TFileImageObject::BeginAsDest(err, peer)) return 0;
  // BeginWriteRGB reads this flag to fix the samples per pixel, so it must be set first; 0 gives
  // three.
  codec->hasAlpha = 0;
  if (codec->BeginWriteRGB(int32_t(width), int32_t(height), float(double(resolution) * kMmPerInchInverse))) {
    err = codec->Error() ? int32_t(codec->Error()) : int32_t(kErrWrite);
    CloseAndDelete();
    return 0;
  }
  return 1;
}

int16_t TTiffImageObject::PutRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) {
  if (!codec) {
    err = kErrWrite;
    return 0;
  }
  std::vector<uint32_t> packed(size_t(std::max(buffer.width, 0)));
  // The mask clears the alpha byte, and the swap lays the pixel out as 0, red, green, blue.
  // Working on a copy leaves the caller's buffer unchanged.
  for (int32_t x = 0; x < buffer.width; ++x) packed[size_t(x)] = __builtin_bswap32(buffer.pixels[x] & 0xFFFFFFu);
  err = codec->WritePixelsRGB(rect.top, reinterpret_cast<const uint8_t*>(packed.data()), 0,
                              std::min(buffer.width, codec->width));
  return err == 0;
}

// The codec's error takes precedence over the base class's. With no codec only the base is closed,
// so a second call is harmless.
int32_t TTiffImageObject::Close() {
  int32_t code = 0;
  if (codec) {
    // A write that does not reach the disk is a failure, not a finished file.
    if (writing && (codec->Commit() || codec->Error() != 0)) code = codec->Error() ? int32_t(codec->Error()) : int32_t(kErrWrite);
    delete codec;
    codec = nullptr;
  }
  const int32_t base = TFileImageObject::Close();
  return code ? code : base;
}

int32_t TTiffImageObject::CloseAndDelete() {
  // The stream is marked before it is closed, and writing is cleared so that Close skips the
  // commit.
  if (codec && writing) codec->SetDeleteOnClose(true);
  writing = false;
  return Close();
}
