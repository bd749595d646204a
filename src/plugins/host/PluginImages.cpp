// The images a filter module sees: FlashPix and TARN files and open photos, read into and written
// from the module's planes.
#include "plugins/host/FilterHost.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>

#include "engine/images/Picture.h"
#include "foundation/DataFolder.h"
#include "foundation/FileType.h"
#include "foundation/NFSName.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/LayeredImageObject.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "imagekit/ole/OLECore.h"
#include "imagekit/jpeg/TileCompressor.h"
#include "imagekit/tarn/PTarnImage.h"
#include "power/CString.h"
#include "ui/PathPreferences.h"
#include "win/SideFiles.h"
#include "xvt/xvt_native.h"

namespace {

constexpr uint32_t kFlashPixType = 0x46506978u;  // "FPix"

// A null name gives an empty string, so callers that build a display name from it get an empty
// one, and the two removals of a file test IsNull first.
std::string NativePath(const NFSName& name) {
  if (name.IsNull()) return std::string();
  MBString p;
  name->GetNativePath(p);
  return p.CStr();
}

// The tile byte of a module plane: red, green, blue, alpha are bytes 1, 2, 3, 0.
int TileByte(int plane) { return TSPluginImage::RGBToNativeRGB().TileByte(plane); }

}  // namespace

// ---- plug-in images ----

void TSPluginImage::RecordError(int32_t cls, int32_t detail) {
  // The first error stays: a write that fails after a failed read leaves the read's class and
  // detail in place. Class 0 is no error and changes nothing.
  if (errorClass_ != 0 || cls == 0) return;
  errorClass_ = cls, errorDetail_ = detail;
  // Whether the first error came from a disk that had no room (later calls may clear the cause).
  diskFull_ = FoundDiskFull();
}

// owned decides who frees the image: Close and the destructor delete it only when the flag is set,
// otherwise the caller keeps it. A geometry that cannot be read shows up as a recorded error, not
// as an exception.
TSPluginHierarchicalImage::TSPluginHierarchicalImage(PHierarchicalImage* image, std::string name, bool owned)
    : owned_(owned) {
  image_ = image;
  name_ = std::move(name);
  TakeGeometry();
}

// Copies size, tile side, resolution and alpha out of the image, so that later clipping and tile
// arithmetic work from the members. The creating constructors call it too and then overwrite some
// of the results with the values they were asked for.
void TSPluginHierarchicalImage::TakeGeometry() {
  int32_t tw = 64, th = 64, comp = 0;
  if (!image_ || image_->GetInfo(width_, height_, tw, th, comp) != 0) {
    RecordError(kImageErrOpen, 0);
    return;
  }
  // Only the tile's width is kept, so the tile map and the tile copies treat tiles as square. The
  // lower bound of 1 protects the divisions by tile_.
  tile_ = std::max(1, tw);
  float r = 0;
  if (image_->GetResolution(r) == 0 && r > 0) resolution_ = r;
  // Premultiplied alpha is treated as no alpha: the alpha plane then reads as 255 and writes put 0
  // in the spare byte.
  alpha_ = image_->GetUseAlpha() && !image_->HasPremultipliedAlpha();
  // Rounded up so that a partial last column counts: 130 pixels in tiles of 64 give (130 + 63) /
  // 64 = 3.
  tilesPerRow_ = (width_ + tile_ - 1) / tile_;
}

// After Close image_ is null, so the delete here does nothing and the image is not freed twice.
TSPluginHierarchicalImage::~TSPluginHierarchicalImage() {
  if (owned_) delete image_;
}

// Can be called again without harm. The answer is true for an error recorded at any time in the
// object's life, not just for one met while closing.
bool TSPluginHierarchicalImage::Close() {
  if (!closed_) {
    closed_ = true;
    if (owned_) delete image_;
    image_ = nullptr;
  }
  return errorClass_ != 0;
}

// Closes before removing, so the image is let go before its file disappears. A failed removal ends
// up in ec and is ignored.
void TSPluginHierarchicalImage::Discard() {
  Close();
  std::error_code ec;
  if (!file_.IsNull()) std::filesystem::remove(NativePath(file_), ec);
}

// True when a write brings every stored channel: it starts at plane 0 and has three planes, or
// four with alpha. Three planes on an image with alpha answer false, and WriteRect must then fetch
// the old pixels first.
bool TSPluginHierarchicalImage::CheckWrite(const FilterRequest& q) const {
  return q.loPlane == 0 && q.Planes() >= (alpha_ ? 4 : 3);
}

// ---- FlashPix ----

TSPluginImageFPX::TSPluginImageFPX(const FicNom& file) {
  file_ = file;
  name_ = std::filesystem::path(NativePath(file)).filename().string();
  // A failed allocation becomes a recorded error. The constructors do not report failure
  // otherwise, so a caller has to look at the error class before using the object.
  view_ = new (std::nothrow) FPXImageView(file, nullptr, nullptr);
  if (!view_) {
    RecordError(kImageErrMemory, 0);
    return;
  }
  if (!view_->Image() || view_->errorNumber != 0) {
    RecordError(kImageErrOpen, int32_t(view_->errorNumber));
    return;
  }
  // The image comes from the view. Close, Discard and the destructor therefore clear image_
  // whenever they delete the view.
  image_ = view_->Image();
  TakeGeometry();
}

TSPluginImageFPX::TSPluginImageFPX(PHierarchicalImage* image, const FicNom& file)
    : TSPluginHierarchicalImage(image, std::filesystem::path(NativePath(file)).filename().string()) {}

// Makes a new file. Quality runs from 0 to 100, is clamped, and is turned round into the toolkit's
// byte: 80 gives 255 - 80 * 255 / 100 = 51. It matters only when compress is set.
TSPluginImageFPX::TSPluginImageFPX(const FicNom& file, int32_t width, int32_t height, float pixelsPerMm, bool alpha,
                                   bool compress, int32_t quality)
    : compressed_(compress) {
  file_ = file;
  name_ = std::filesystem::path(NativePath(file)).filename().string();
  view_ = new (std::nothrow) FPXImageView(file, width, height, pixelsPerMm, 0, 0xFFFFFF00u, compress ? 3 : 0, 0, 0);
  if (!view_) {
    RecordError(kImageErrMemory, 0);
    return;
  }
  // Set before the view is checked, so that the destructor also discards a file whose creation
  // failed halfway.
  created_ = true;
  if (!view_->Image() || view_->errorNumber != 0) {
    RecordError(kImageErrOpen, int32_t(view_->errorNumber));
    diskFull_ = FoundDiskFull();
    return;
  }
  image_ = view_->Image();
  // JPEG tiles; the toolkit's quality byte runs the other way round.
  if (compress)
    if (PFlashPixImage* fpx = view_->FpxImage()) fpx->SetJpegQuality(255 - std::clamp(quality, 0, 100) * 255 / 100);
  if (alpha) image_->SetUseAlpha(1);
  TakeGeometry();
  // The requested values replace what TakeGeometry found. The tile count per row is worked out
  // again because it depends on width_.
  alpha_ = alpha;
  width_ = width, height_ = height, resolution_ = pixelsPerMm;
  tilesPerRow_ = (width_ + tile_ - 1) / tile_;
}

// Discard already deletes the view and clears the pointer, so the block after it serves views that
// were opened, or created and failed to be discarded only in the sense of having no view left.
TSPluginImageFPX::~TSPluginImageFPX() {
  // A created file not closed is dropped; an opened one only closed.
  if (created_ && !closed_) Discard();
  if (view_) {
    view_->Close();
    delete view_;
    view_ = nullptr;
  }
  image_ = nullptr;
}

// WriteRect asks this when a write lacks some channels. Alpha is tested first, so an image with
// both alpha and compression reports the alpha error. With neither, the answer is false and the
// write may go on by reading the old pixels first.
bool TSPluginImageFPX::RefusesPartialWrite() {
  if (alpha_) RecordError(kImageErrAlphaPartial, 0);
  else if (compressed_) RecordError(kImageErrCompressedPartial, 0);
  else return false;
  return true;
}

bool TSPluginImageFPX::FoundDiskFull() const {
  // The flag outlives the view: once Close or Discard has deleted it, its error fields can no
  // longer be asked.
  if (diskFull_) return true;
  if (view_) {
    const PFlashPixImage* fpx = view_->FpxImage();
    if (view_->fileError == kOLEErrMediumFull || (fpx && fpx->WriteFailure() == kOLEErrMediumFull)) return true;
  }
  // A file that failed while being made is gone with its parts; the toolkit's list of the run's
  // file errors still tells.
  for (const ToolkitFileError* e = ToolkitGetFileList(); e; e = e->next)
    if (e->code == kOLEErrMediumFull) return true;
  return false;
}

bool TSPluginImageFPX::Close() {
  if (view_ && !closed_) {
    closed_ = true;
    // Closing can fail too, and that failure counts as a write error unless an earlier error is
    // already recorded.
    if (const int32_t e = view_->Close()) RecordError(kImageErrWrite, e);
    // Must come before the view is deleted, because FoundDiskFull reads the view's error fields.
    diskFull_ = FoundDiskFull();
    delete view_;
    view_ = nullptr;
    image_ = nullptr;
  }
  return errorClass_ != 0;
}

void TSPluginImageFPX::Discard() {
  if (view_) {
    diskFull_ = FoundDiskFull();
    // The flag has to be set before Close, which is the last call the view gets.
    view_->discard = 1;
    view_->Close();
    delete view_;
    view_ = nullptr;
    image_ = nullptr;
  }
  // Keeps the destructor from discarding a second time.
  closed_ = true;
  std::error_code ec;
  if (!file_.IsNull()) std::filesystem::remove(NativePath(file_), ec);
}

// ---- TARN ----

TSPluginImageTARN::TSPluginImageTARN(const FicNom& file) {
  file_ = file;
  name_ = std::filesystem::path(NativePath(file)).filename().string();
  auto* tarn = new (std::nothrow) PTarnImage(file, nullptr);
  if (!tarn) {
    RecordError(kImageErrMemory, 0);
    return;
  }
  image_ = tarn;
  // Set before OpenImage, so that the base destructor frees the object even when opening fails.
  owned_ = true;
  if (const int32_t e = tarn->OpenImage()) {
    RecordError(kImageErrOpen, e);
    return;
  }
  TakeGeometry();
}

TSPluginImageTARN::TSPluginImageTARN(PHierarchicalImage* image, const FicNom& file)
    : TSPluginHierarchicalImage(image, std::filesystem::path(NativePath(file)).filename().string()) {}

TSPluginImageTARN::TSPluginImageTARN(const FicNom& file, int32_t width, int32_t height, float pixelsPerMm, bool alpha)
    : created_(true) {
  file_ = file;
  name_ = std::filesystem::path(NativePath(file)).filename().string();
  auto* tarn = new (std::nothrow) PTarnImage(file, width, height, pixelsPerMm);
  if (!tarn) {
    RecordError(kImageErrMemory, 0);
    return;
  }
  image_ = tarn;
  owned_ = true;
  if (alpha) image_->SetUseAlpha(1);
  if (const int32_t e = tarn->OpenImage()) {
    RecordError(kImageErrOpen, e);
    return;
  }
  if (alpha) image_->SetUseAlpha(1);
  TakeGeometry();
  alpha_ = alpha;
  // As with a new FlashPix file, the requested size and resolution win over what the image
  // reported, and the tiles per row follow the new width.
  width_ = width, height_ = height, resolution_ = pixelsPerMm;
  tilesPerRow_ = (width_ + tile_ - 1) / tile_;
}

// A created file that was not closed is dropped. In the other cases the base destructor frees an
// owned image.
TSPluginImageTARN::~TSPluginImageTARN() {
  if (created_ && !closed_) Discard();
}

// CloseImage must run before the base Close, which deletes the object. The cast holds because
// created_ is set only by the constructor that makes a PTarnImage itself.
bool TSPluginImageTARN::Close() {
  if (!closed_ && created_ && image_ && static_cast<PTarnImage*>(image_)->CloseImage() != 0)
    RecordError(kImageErrWrite, 0);
  return TSPluginHierarchicalImage::Close();
}

void TSPluginImageTARN::Discard() {
  // The toolkit drops a file it was creating itself.
  if (!closed_ && created_ && image_) static_cast<PTarnImage*>(image_)->Discard();
  // For a created file the base Close just frees the object, since the toolkit was told above to
  // drop the file. An opened one goes through the base Discard, which also removes file_ when that
  // is set.
  if (created_) TSPluginHierarchicalImage::Close();
  else TSPluginHierarchicalImage::Discard();
}

// ---- making plug-in images ----

namespace {

constexpr uint32_t kTarnType = 0x5441524Eu;  // "TARN"
constexpr uint32_t kTarcType = 0x54415243u;  // "TARC"

// A file without a known type gives 0, which matches none of the type constants.
uint32_t TypeCode(const FicNom& file) {
  const FileTypePtr type = file.GetFileType();
  return type.Get() ? type->GetTypeCode() : 0;
}

}  // namespace

// An image that is already open is wrapped instead of being opened again from its file. For other
// file types an open image gets the general wrapper, and without one the result is null. A
// non-null result can still carry an open error.
std::unique_ptr<TSPluginHierarchicalImage> OpenForPlugin(const FicNom& file, PHierarchicalImage* open) {
  std::unique_ptr<TSPluginHierarchicalImage> out;
  const uint32_t type = TypeCode(file);
  if (type == kTarnType || type == kTarcType)
    out = open ? std::make_unique<TSPluginImageTARN>(open, file) : std::make_unique<TSPluginImageTARN>(file);
  else if (type == kFlashPixType)
    out = open ? std::make_unique<TSPluginImageFPX>(open, file) : std::make_unique<TSPluginImageFPX>(file);
  else if (open)
    out = std::make_unique<TSPluginHierarchicalImage>(open, std::filesystem::path(NativePath(file)).filename().string());
  return out;
}

// Answers null for a type that cannot be created here. compress and quality reach only the
// FlashPix branch; a TARN file ignores them.
std::unique_ptr<TSPluginHierarchicalImage> CreateForPlugin(const FicNom& file, uint32_t type, int32_t width,
                                                           int32_t height, float pixelsPerMm, bool alpha,
                                                           bool compress, int32_t quality) {
  if (type == kFlashPixType)
    return std::make_unique<TSPluginImageFPX>(file, width, height, pixelsPerMm, alpha, compress, quality);
  if (type == kTarnType || type == kTarcType)
    return std::make_unique<TSPluginImageTARN>(file, width, height, pixelsPerMm, alpha);
  return nullptr;
}

// Negative sizes count as 0. The product is taken in 64 bits because it soon passes 32: 30000 by
// 20000 pixels times 16 is 9,600,000,000, and a third of that, 3,200,000,000, is the answer.
uint64_t EstimateFileSize(const PSImage::Info& image) {
  return uint64_t(std::max(0, image.GetWidth())) * uint64_t(std::max(0, image.GetHeight())) * 16 / 3;
}

// Corners are inclusive, so x0 = 0 and x1 = 9 read ten columns. The result has four bytes per
// pixel and no gap between rows.
bool TSPluginHierarchicalImage::ReadArgb(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<uint8_t>& out) {
  out.assign(std::size_t(x1 - x0 + 1) * std::size_t(y1 - y0 + 1) * 4, 0);
  // Without an image the result is -1, which ends in the same error path as a failed read. Both 0
  // and 1 from the toolkit are accepted.
  const int32_t r = image_ ? image_->ReadRectangle(x0, y0, x1, y1, out.data(), 0) : -1;
  if (r != 0 && r != 1) {
    RecordError(kImageErrRead, r);
    return false;
  }
  return true;
}

// The tiles are marked only after the toolkit took the pixels, so a failed write leaves them open
// to be copied from the source.
bool TSPluginHierarchicalImage::WriteArgb(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                          const std::vector<uint8_t>& pixels) {
  const int32_t r = image_ ? image_->WriteRectangle(x0, y0, x1, y1, pixels.data(), -1, 0) : -1;
  if (r != 0) {
    RecordError(kImageErrWrite, r);
    return false;
  }
  MarkWritten(x0, y0, x1, y1);
  return true;
}

// Turns the request's planes into tile bytes, going through planeMap when there is one. Planes 0
// to 2 without a map give 1, 2, 3 and then -1 five times. Only eight entries exist, so code that
// handles more planes cannot rely on this table.
void TSPluginHierarchicalImage::TileBytes(const FilterRequest& q, int (&bytes)[8]) {
  for (int p = 0; p < 8; ++p) bytes[p] = p < q.Planes() ? TileByte(q.planeMap ? q.planeMap[q.loPlane + p] : q.loPlane + p) : -1;
}

namespace {

// Order matters: a map that swaps red and blue gives 3, 2, 1 and must take the general loop, as
// the quick copies have the byte order built in.
bool IsRgb(const int (&tileByte)[8], int planes) {
  return planes == 3 && tileByte[0] == 1 && tileByte[1] == 2 && tileByte[2] == 3;
}

}  // namespace

namespace {

// The module's planes from tile pixels, straight into its buffer: tileByte[p] is the byte of the
// tile pixel plane p takes, or (negative) the plane takes fixed[p].
class PlanesFromTiles : public PixelRowVisitor {
 public:
  // Keeps a reference to the buffer description, which must outlive the visitor, and copies the
  // tables. planes may be at most 8; Read checks that before making one.
  PlanesFromTiles(const FilterBuffer& b, int planes, const int (&from4)[8], const uint8_t (&fixed)[8], bool rgb)
      : b_(b), planes_(planes), rgb_(rgb) {
    for (int p = 0; p < 8; ++p) from4_[p] = from4[p], fixed_[p] = fixed[p];
  }
  // dx and dy count from the top left of the rectangle being read, which lies at b_.data. With
  // colBytes 3 and rowBytes 300, dx 5 and dy 2 land at byte 615. The offsets are 64-bit so that
  // large buffers do not overflow.
  void Take(int32_t dx, int32_t dy, const uint8_t* s, int32_t count) override {
    uint8_t* px = b_.data + int64_t(b_.rowBytes) * dy + int64_t(b_.colBytes) * dx;
    const int cb = b_.colBytes;
    if (rgb_ && cb == 3) return PixelsNarrow(s, px, count);
    if (rgb_) {
      for (int32_t x = 0; x < count; ++x, s += 4, px += cb) px[0] = s[1], px[1] = s[2], px[2] = s[3];
      return;
    }
    for (int32_t x = 0; x < count; ++x, s += 4, px += cb)
      for (int p = 0; p < planes_; ++p) px[p] = from4_[p] < 0 ? fixed_[p] : s[from4_[p]];
  }

 private:
  const FilterBuffer& b_;
  int planes_;
  bool rgb_;
  int from4_[8];
  uint8_t fixed_[8];
};

// Tile pixels from every plane of the module's buffer, straight from it: as the buffered write
// makes them (bytes no plane gives 255, the spare byte 0 without alpha).
class TilesFromPlanes : public PixelRowVisitor {
 public:
  // rgb may be set only for an image without alpha, because the quick paths do not take an alpha
  // value from the buffer. WriteRect tests this when it works out the flag.
  TilesFromPlanes(const FilterBuffer& b, int planes, const int (&tileByte)[8], bool alpha, bool rgb)
      : b_(b), planes_(planes), alpha_(alpha), rgb_(rgb) {
    for (int p = 0; p < 8; ++p) tileByte_[p] = tileByte[p];
  }
  void Give(int32_t dx, int32_t dy, uint8_t* d, int32_t count) override {
    const uint8_t* px = b_.data + int64_t(b_.rowBytes) * dy + int64_t(b_.colBytes) * dx;
    const int cb = b_.colBytes;
    if (rgb_ && cb == 3) return PixelsWiden(px, d, count);
    if (rgb_) {
      for (int32_t x = 0; x < count; ++x, px += cb, d += 4) d[0] = 0, d[1] = px[0], d[2] = px[1], d[3] = px[2];
      return;
    }
    for (int32_t x = 0; x < count; ++x, px += cb, d += 4) {
      // The order counts: first 255 everywhere, then the planes that are present, and last the
      // spare byte, so an alpha plane sent to an image without alpha has no effect.
      d[0] = d[1] = d[2] = d[3] = 255;
      for (int p = 0; p < planes_ && p < 8; ++p)
        if (tileByte_[p] >= 0) d[tileByte_[p]] = px[p];
      if (!alpha_) d[0] = 0;
    }
  }

 private:
  const FilterBuffer& b_;
  int planes_;
  bool alpha_, rgb_;
  int tileByte_[8];
};

}  // namespace

// Shared by ReadRect and ReadSampled; sourceOf maps a request position to an image position. It
// first tries to go from the tiles to the module's buffer, and otherwise reads the reachable
// pixels into argb_ and picks from them. Answers 0 for success and 1 for failure.
template <class Pixel>
int32_t TSPluginHierarchicalImage::Read(const FilterRequest& q, const FilterBuffer& b, float scale, Pixel&& sourceOf) {
  if (width_ <= 0 || height_ <= 0 || !image_) return 1;
  const int planes = q.Planes();
  int tileByte[8];
  TileBytes(q, tileByte);
  // Per plane: the byte of the tile pixel it takes, or (negative) a fixed value.
  int from4[8];
  uint8_t fixed[8] = {};
  for (int p = 0; p < planes && p < 8; ++p) {
    const int t = tileByte[p];
    // A plane takes a fixed value when it has no tile byte or when it asks for alpha the image
    // does not have.
    from4[p] = t < 0 || (t == 0 && !alpha_) ? -1 : t;
    // Missing alpha reads as opaque 255, a plane without any tile byte as 0.
    fixed[p] = t < 0 ? 0 : 255;
  }
  const bool rgb = IsRgb(tileByte, planes);
  // A rectangle inside the image at its own scale goes from the tiles straight into the module's
  // buffer.
  if (scale == 1.0f && planes <= 8 && q.rect.left >= 0 && q.rect.top >= 0 && q.rect.right <= width_ &&
      q.rect.bottom <= height_ && q.rect.left < q.rect.right && q.rect.top < q.rect.bottom) {
    PlanesFromTiles into(b, planes, from4, fixed, rgb);
    // The request's right and bottom are exclusive while the toolkit wants inclusive corners,
    // hence the minus 1.
    const int32_t r = image_->ReadRectangleRows(q.rect.left, q.rect.top, q.rect.right - 1, q.rect.bottom - 1, into, 0);
    if (r == 0 || r == 1) return 0;
    // Outside the readable area: the buffered read below fills it as the level does.
    if (r != kTkBadRectangle) {
      RecordError(kImageErrRead, r);
      return 1;
    }
  }
  // The source pixels the request can reach: its scaled rectangle clamped to the image.
  auto clampX = [&](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, width_ - 1)); };
  auto clampY = [&](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, height_ - 1)); };
  int64_t sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
  sourceOf(q.rect.left, q.rect.top, &sx0, &sy0);
  sourceOf(q.rect.right - 1, q.rect.bottom - 1, &sx1, &sy1);
  // On an image 100 wide, columns -10 to 20 read 0 to 19. A request wholly to the right reads just
  // column 99, which leaves a pixel for edge repetition.
  const int32_t rx0 = clampX(sx0), ry0 = clampY(sy0), rx1 = clampX(sx1), ry1 = clampY(sy1);
  // The scratch buffer belongs to the object and is reused by reads, writes and tile copies, so
  // its contents last only until the next of these calls.
  std::vector<uint8_t>& argb = argb_;
  if (!ReadArgb(rx0, ry0, rx1, ry1, argb)) return 1;
  const int32_t rw = rx1 - rx0 + 1;
  for (int y = q.rect.top; y < q.rect.bottom; ++y) {
    uint8_t* row = b.data + int64_t(b.rowBytes) * (y - q.rect.top);
    // At scale 1 the part inside the image needs no position mapping per pixel. With more than
    // eight planes the tables are too short and the slower loop does the whole row.
    if (scale == 1.0f && y >= 0 && y < height_ && planes <= 8) {
      // The part of the row inside the image, straight from the pixels read.
      const int from = std::max<int>(q.rect.left, 0), to = std::min<int>(q.rect.right, width_);
      const uint8_t* s = argb.data() + (std::size_t(y - ry0) * std::size_t(rw) + std::size_t(from - rx0)) * 4;
      uint8_t* px = row + int64_t(b.colBytes) * (from - q.rect.left);
      const int cb = b.colBytes;
      if (rgb) {
        for (int x = from; x < to; ++x, s += 4, px += cb) px[0] = s[1], px[1] = s[2], px[2] = s[3];
      } else {
        for (int x = from; x < to; ++x, s += 4, px += cb)
          for (int p = 0; p < planes; ++p) px[p] = from4[p] < 0 ? fixed[p] : s[from4[p]];
      }
      // Only the columns outside the image are left.
      if (q.rect.left >= 0 && q.rect.right <= width_) continue;
    }
    for (int x = q.rect.left; x < q.rect.right; ++x) {
      // These pixels were filled by the row copy above.
      if (scale == 1.0f && y >= 0 && y < height_ && planes <= 8 && x >= 0 && x < width_) continue;
      uint8_t* px = row + int64_t(b.colBytes) * (x - q.rect.left);
      int64_t sx = 0, sy = 0;
      sourceOf(x, y, &sx, &sy);
      const bool inside = sx >= 0 && sy >= 0 && sx < width_ && sy < height_;
      // Without padding the module's buffer keeps what it held outside the image.
      if (!inside && q.padding == TQ_PAD_NONE) continue;
      if (!inside && q.padding >= 0) {
        // Padding 128 gives 128 in planes 0 to 2 and 255 in plane 3, so that the padded area is
        // opaque. The test goes by the request's plane number, not by planeMap.
        for (int p = 0; p < planes; ++p) px[p] = (q.loPlane + p) == 3 ? 255 : uint8_t(q.padding);
        continue;
      }
      // Reached by inside pixels and, for the remaining negative padding values, by outside ones,
      // which repeat the nearest edge pixel: sx = -4 takes column 0. The second clamp keeps the
      // index within the pixels that were read.
      const int32_t cx = std::clamp<int32_t>(clampX(sx), rx0, rx1), cy = std::clamp<int32_t>(clampY(sy), ry0, ry1);
      const uint8_t* s = argb.data() + (std::size_t(cy - ry0) * std::size_t(rw) + std::size_t(cx - rx0)) * 4;
      for (int p = 0; p < planes; ++p) {
        // Looked up again here instead of from the tables, which hold only eight planes.
        const int plane = q.planeMap ? q.planeMap[q.loPlane + p] : q.loPlane + p;
        const int t = TileByte(plane);
        px[p] = t < 0 ? 0 : t == 0 && !alpha_ ? 255 : s[t];
      }
    }
  }
  return 0;
}

int32_t TSPluginHierarchicalImage::ReadRect(const FilterRequest& q, const FilterBuffer& b) {
  return Read(q, b, 1.0f, [](int64_t x, int64_t y, int64_t* sx, int64_t* sy) { *sx = x, *sy = y; });
}

// scale is the number of source pixels per result pixel: at 2, results 0 and 1 take source columns
// 1 and 3; at 0.5, results 0, 1 and 2 take 0, 0 and 1. At 1 each position maps to itself, which
// agrees with the direct path in Read.
int32_t TSPluginHierarchicalImage::ReadSampled(const FilterRequest& q, const FilterBuffer& b) {
  // A scale of 0 or less is mapped as 1.
  const double s = q.scale > 0 ? q.scale : 1.0;
  // Nearest neighbour at the pixel centres.
  return Read(q, b, q.scale, [s](int64_t x, int64_t y, int64_t* sx, int64_t* sy) {
    *sx = int64_t(std::floor((double(x) + 0.5) * s));
    *sy = int64_t(std::floor((double(y) + 0.5) * s));
  });
}

namespace {

// The request's rectangle clipped to the image, inclusive corners; false when nothing is left.
bool Clip(const FilterRequest& q, int32_t w, int32_t h, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  *x0 = std::max<int32_t>(q.rect.left, 0), *y0 = std::max<int32_t>(q.rect.top, 0);
  *x1 = std::min<int32_t>(q.rect.right, w) - 1, *y1 = std::min<int32_t>(q.rect.bottom, h) - 1;
  // On an image 100 wide, columns 90 to 120 become 90 to 99, while 100 to 120 become 100 to 99,
  // which is empty.
  return *x0 <= *x1 && *y0 <= *y1;
}

}  // namespace

// With a tile map running, EnsureCopied has to come first, since a write marks each tile it
// touches as done even when it covers only part of it.
int32_t TSPluginHierarchicalImage::WriteRect(const FilterRequest& q, const FilterBuffer& b) {
  int32_t x0, y0, x1, y1;
  // After the first error further writes are refused, so a damaged result is not built upon.
  if (errorClass_) return 1;
  // A rectangle wholly outside the image is a success with nothing to do.
  if (!Clip(q, width_, height_, &x0, &y0, &x1, &y1)) return 0;
  const int planes = q.Planes();
  int tileByte[8];
  TileBytes(q, tileByte);
  // A write that does not supply every stored channel keeps the others.
  const bool complete = CheckWrite(q);
  std::vector<uint8_t>& argb = argb_;
  const std::size_t bytes = std::size_t(x1 - x0 + 1) * std::size_t(y1 - y0 + 1) * 4;
  const bool rgb = complete && !alpha_ && IsRgb(tileByte, planes);
  // The buffer start is moved to the clipped corner: with left = -5 the first five columns are
  // skipped. Without an open image the code goes on to WriteArgb, which records the error.
  if (complete && image_) {
    // Every byte of the tiles' pixels comes from the module's buffer: straight into the tiles.
    const FilterBuffer at{b.colBytes, b.rowBytes, b.planeBytes,
                          b.data + int64_t(b.rowBytes) * (y0 - q.rect.top) + int64_t(b.colBytes) * (x0 - q.rect.left)};
    TilesFromPlanes from(at, planes, tileByte, alpha_ != 0, rgb);
    const int32_t r = image_->WriteRectangleRows(x0, y0, x1, y1, from, true, 0);
    if (r != 0) {
      RecordError(kImageErrWrite, r);
      return 1;
    }
    // This path does not go through WriteArgb, so the tiles are marked here.
    MarkWritten(x0, y0, x1, y1);
    return 0;
  }
  if (!complete) {
    if (RefusesPartialWrite()) return 1;
    // The old pixels are read first, so that channels the module did not send go back unchanged.
    if (!ReadArgb(x0, y0, x1, y1, argb)) return 1;
  } else if (rgb) {
    // Every byte is written below.
    argb.resize(bytes);
  } else {
    argb.assign(bytes, 255);
  }
  const int32_t w = x1 - x0 + 1;
  const int cb = b.colBytes;
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* px = b.data + int64_t(b.rowBytes) * (y - q.rect.top) + int64_t(cb) * (x0 - q.rect.left);
    uint8_t* d = argb.data() + std::size_t(y - y0) * std::size_t(w) * 4;
    if (rgb) {
      for (int32_t x = x0; x <= x1; ++x, px += cb, d += 4) d[0] = 0, d[1] = px[0], d[2] = px[1], d[3] = px[2];
      continue;
    }
    for (int32_t x = x0; x <= x1; ++x, px += cb, d += 4) {
      for (int p = 0; p < planes && p < 8; ++p)
        if (tileByte[p] >= 0) d[tileByte[p]] = px[p];
      if (!alpha_) d[0] = 0;
    }
  }
  return WriteArgb(x0, y0, x1, y1, argb) ? 0 : 1;
}

// Blends the module's pixels over the stored ones, so the old pixels are read whatever planes are
// sent. The mask has one byte per pixel and starts at the same corner as the request.
int32_t TSPluginHierarchicalImage::WriteMasked(const FilterRequest& q, const FilterBuffer& b, const FilterBuffer& m) {
  int32_t x0, y0, x1, y1;
  if (errorClass_) return 1;
  if (!Clip(q, width_, height_, &x0, &y0, &x1, &y1)) return 0;
  std::vector<uint8_t>& argb = argb_;
  if (!ReadArgb(x0, y0, x1, y1, argb)) return 1;
  const int planes = q.Planes();
  int tileByte[8];
  TileBytes(q, tileByte);
  const int32_t w = x1 - x0 + 1;
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* px = b.data + int64_t(b.rowBytes) * (y - q.rect.top) + int64_t(b.colBytes) * (x0 - q.rect.left);
    const uint8_t* mv = m.data + int64_t(m.rowBytes) * (y - q.rect.top) + (x0 - q.rect.left);
    uint8_t* d = argb.data() + std::size_t(y - y0) * std::size_t(w) * 4;
    for (int32_t x = x0; x <= x1; ++x, px += b.colBytes, ++mv, d += 4)
      for (int p = 0; p < planes && p < 8; ++p) {
        const int t = tileByte[p];
        // Mask 0 keeps the old value and 255 takes the new one. Mask 128 with old 100 and new 200
        // gives (127 * 100 + 128 * 200) / 255 = 150, the fraction being dropped.
        if (t >= 0) d[t] = uint8_t(((255 - *mv) * d[t] + *mv * px[p]) / 255);
      }
  }
  return WriteArgb(x0, y0, x1, y1, argb) ? 0 : 1;
}

// Starts keeping one bit per tile, set once the tile holds final pixels. Until this is called the
// map is empty, tiles count as written and nothing is copied from a source. For 70 tiles there are
// 3 words, and bits 6 to 31 of the last one are set in advance.
void TSPluginHierarchicalImage::StartTileMap() {
  const int32_t rows = (height_ + tile_ - 1) / tile_;
  const int64_t tiles = int64_t(tilesPerRow_) * rows;
  written_.assign(std::size_t((tiles + 31) / 32), 0);
  // The bits past the last tile count as written.
  if (tiles % 32) written_.back() |= ~((1u << (tiles % 32)) - 1);
}

bool TSPluginHierarchicalImage::TileWritten(int32_t column, int32_t row) const {
  if (written_.empty()) return true;
  // Tiles are numbered row by row: tile 35 is bit 3 of word 1.
  const int64_t i = int64_t(row) * tilesPerRow_ + column;
  return (written_[std::size_t(i / 32)] >> (i % 32)) & 1;
}

void TSPluginHierarchicalImage::MarkWritten(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (written_.empty()) return;
  for (int32_t r = y0 / tile_; r <= y1 / tile_; ++r)
    for (int32_t c = x0 / tile_; c <= x1 / tile_; ++c) {
      // Only whole tiles count: a partly written tile is completed from the source first.
      const int64_t i = int64_t(r) * tilesPerRow_ + c;
      written_[std::size_t(i / 32)] |= 1u << (i % 32);
    }
}

// Source and destination are addressed with the same pixel positions. Tiles at the right and
// bottom edge are cut to the image: with width 130 and tiles of 64, column 2 covers 128 to 129.
// WriteArgb marks the tile afterwards.
int32_t TSPluginHierarchicalImage::CopyTile(int32_t column, int32_t row, TSPluginHierarchicalImage& source) {
  const int32_t x0 = column * tile_, y0 = row * tile_;
  const int32_t x1 = std::min(width_, x0 + tile_) - 1, y1 = std::min(height_, y0 + tile_) - 1;
  if (!source.ReadArgb(x0, y0, x1, y1, argb_)) {
    // The source's failure is recorded on this image too, so a caller that looks only at the
    // destination sees it.
    RecordError(kImageErrRead, source.ErrorDetail());
    return 1;
  }
  return WriteArgb(x0, y0, x1, y1, argb_) ? 0 : 1;
}

// Brings the source's pixels into unwritten tiles under the request, before a write that covers
// them partly or a read that mixes old and new tiles.
int32_t TSPluginHierarchicalImage::EnsureCopied(const FilterRequest& q, TSPluginHierarchicalImage& source,
                                                bool skipCovered) {
  int32_t x0, y0, x1, y1;
  if (!Clip(q, width_, height_, &x0, &y0, &x1, &y1)) return 0;
  for (int32_t r = y0 / tile_; r <= y1 / tile_; ++r)
    for (int32_t c = x0 / tile_; c <= x1 / tile_; ++c) {
      if (TileWritten(c, r)) continue;
      // A tile the write covers whole (within the image) needs nothing of the source.
      const bool covered = c * tile_ >= x0 && r * tile_ >= y0 && std::min(width_, (c + 1) * tile_) - 1 <= x1 &&
                           std::min(height_, (r + 1) * tile_) - 1 <= y1;
      // Fits only a write that replaces the pixels outright. A masked write or a read needs the
      // source's pixels even in tiles it covers whole.
      if (skipCovered && covered) continue;
      if (CopyTile(c, r, source) != 0) return 1;
    }
  return 0;
}

bool TSPluginHierarchicalImage::ShowsSource(const FilterRequest& q) const {
  // Without a map there is no source behind the image, so reads go to the image itself.
  if (written_.empty()) return false;
  int32_t x0, y0, x1, y1;
  if (Clip(q, width_, height_, &x0, &y0, &x1, &y1))
    for (int32_t r = y0 / tile_; r <= y1 / tile_; ++r)
      for (int32_t c = x0 / tile_; c <= x1 / tile_; ++c)
        if (TileWritten(c, r)) return false;
  // Also the answer for a request that misses the image altogether.
  return true;
}

int32_t TSPluginHierarchicalImage::ReadThroughDestination(const FilterRequest& q, const FilterBuffer& b,
                                                          TSPluginHierarchicalImage& source) {
  // Where no tile of the area was written yet, the destination would show the source: read it there.
  if (ShowsSource(q)) return source.ReadRect(q, b);
  // Written and unwritten tiles are mixed here, so the missing ones are copied in and the whole
  // area is read from the destination. Covered tiles are not skipped, since a read needs their
  // pixels.
  return EnsureCopied(q, source, false) ? 1 : ReadRect(q, b);
}

// Completes the destination with the tiles no write has touched. It stops at the first failure,
// and without a tile map it copies nothing.
int32_t TSPluginHierarchicalImage::CopyUnwrittenTiles(TSPluginHierarchicalImage& source) {
  const int32_t rows = (height_ + tile_ - 1) / tile_;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < tilesPerRow_; ++c)
      if (!TileWritten(c, r) && CopyTile(c, r, source) != 0) return 1;
  return 0;
}
