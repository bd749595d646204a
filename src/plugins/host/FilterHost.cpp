// A filter run over one photo: plug-in images, the mask, the filter application object and the
// filter host interface.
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

std::function<bool()>& Eviction() {
  static std::function<bool()> f;
  return f;
}

std::string Text(long id) { return CString(id).str(); }

std::string NativePath(const NFSName& name) {
  if (name.IsNull()) return std::string();
  MBString p;
  name->GetNativePath(p);
  return p.CStr();
}

// The tile byte of a module plane: red, green, blue, alpha are bytes 1, 2, 3, 0.
int TileByte(int plane) { return TSPluginImage::RGBToNativeRGB().TileByte(plane); }

}  // namespace

void SetPluginCacheEviction(std::function<bool()> evict) { Eviction() = std::move(evict); }

// ---- plug-in images ----

void TSPluginImage::RecordError(int32_t cls, int32_t detail) {
  if (errorClass_ != 0 || cls == 0) return;
  errorClass_ = cls, errorDetail_ = detail;
  // Whether the first error came from a disk that had no room (later calls may clear the cause).
  diskFull_ = FoundDiskFull();
}

TSPluginHierarchicalImage::TSPluginHierarchicalImage(PHierarchicalImage* image, std::string name, bool owned)
    : owned_(owned) {
  image_ = image;
  name_ = std::move(name);
  TakeGeometry();
}

void TSPluginHierarchicalImage::TakeGeometry() {
  int32_t tw = 64, th = 64, comp = 0;
  if (!image_ || image_->GetInfo(width_, height_, tw, th, comp) != 0) {
    RecordError(kImageErrOpen, 0);
    return;
  }
  tile_ = std::max(1, tw);
  float r = 0;
  if (image_->GetResolution(r) == 0 && r > 0) resolution_ = r;
  alpha_ = image_->GetUseAlpha() && !image_->HasPremultipliedAlpha();
  tilesPerRow_ = (width_ + tile_ - 1) / tile_;
}

TSPluginHierarchicalImage::~TSPluginHierarchicalImage() {
  if (owned_) delete image_;
}

bool TSPluginHierarchicalImage::Close() {
  if (!closed_) {
    closed_ = true;
    if (owned_) delete image_;
    image_ = nullptr;
  }
  return errorClass_ != 0;
}

void TSPluginHierarchicalImage::Discard() {
  Close();
  std::error_code ec;
  if (!file_.IsNull()) std::filesystem::remove(NativePath(file_), ec);
}

bool TSPluginHierarchicalImage::CheckWrite(const FilterRequest& q) const {
  return q.loPlane == 0 && q.Planes() >= (alpha_ ? 4 : 3);
}

// ---- FlashPix ----

TSPluginImageFPX::TSPluginImageFPX(const FicNom& file) {
  file_ = file;
  name_ = std::filesystem::path(NativePath(file)).filename().string();
  view_ = new (std::nothrow) FPXImageView(file, nullptr, nullptr);
  if (!view_) {
    RecordError(kImageErrMemory, 0);
    return;
  }
  if (!view_->Image() || view_->errorNumber != 0) {
    RecordError(kImageErrOpen, int32_t(view_->errorNumber));
    return;
  }
  image_ = view_->Image();
  TakeGeometry();
}

TSPluginImageFPX::TSPluginImageFPX(PHierarchicalImage* image, const FicNom& file)
    : TSPluginHierarchicalImage(image, std::filesystem::path(NativePath(file)).filename().string()) {}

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
  alpha_ = alpha;
  width_ = width, height_ = height, resolution_ = pixelsPerMm;
  tilesPerRow_ = (width_ + tile_ - 1) / tile_;
}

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

bool TSPluginImageFPX::RefusesPartialWrite() {
  if (alpha_) RecordError(kImageErrAlphaPartial, 0);
  else if (compressed_) RecordError(kImageErrCompressedPartial, 0);
  else return false;
  return true;
}

bool TSPluginImageFPX::FoundDiskFull() const {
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
    if (const int32_t e = view_->Close()) RecordError(kImageErrWrite, e);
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
    view_->discard = 1;
    view_->Close();
    delete view_;
    view_ = nullptr;
    image_ = nullptr;
  }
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
  width_ = width, height_ = height, resolution_ = pixelsPerMm;
  tilesPerRow_ = (width_ + tile_ - 1) / tile_;
}

TSPluginImageTARN::~TSPluginImageTARN() {
  if (created_ && !closed_) Discard();
}

bool TSPluginImageTARN::Close() {
  if (!closed_ && created_ && image_ && static_cast<PTarnImage*>(image_)->CloseImage() != 0)
    RecordError(kImageErrWrite, 0);
  return TSPluginHierarchicalImage::Close();
}

void TSPluginImageTARN::Discard() {
  // The toolkit drops a file it was creating itself.
  if (!closed_ && created_ && image_) static_cast<PTarnImage*>(image_)->Discard();
  if (created_) TSPluginHierarchicalImage::Close();
  else TSPluginHierarchicalImage::Discard();
}

// ---- making plug-in images ----

namespace {

constexpr uint32_t kTarnType = 0x5441524Eu;  // "TARN"
constexpr uint32_t kTarcType = 0x54415243u;  // "TARC"

uint32_t TypeCode(const FicNom& file) {
  const FileTypePtr type = file.GetFileType();
  return type.Get() ? type->GetTypeCode() : 0;
}

}  // namespace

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

std::unique_ptr<TSPluginHierarchicalImage> CreateForPlugin(const FicNom& file, uint32_t type, int32_t width,
                                                           int32_t height, float pixelsPerMm, bool alpha,
                                                           bool compress, int32_t quality) {
  if (type == kFlashPixType)
    return std::make_unique<TSPluginImageFPX>(file, width, height, pixelsPerMm, alpha, compress, quality);
  if (type == kTarnType || type == kTarcType)
    return std::make_unique<TSPluginImageTARN>(file, width, height, pixelsPerMm, alpha);
  return nullptr;
}

uint64_t EstimateFileSize(const PSImage::Info& image) {
  return uint64_t(std::max(0, image.GetWidth())) * uint64_t(std::max(0, image.GetHeight())) * 16 / 3;
}

bool TSPluginHierarchicalImage::ReadArgb(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<uint8_t>& out) {
  out.assign(std::size_t(x1 - x0 + 1) * std::size_t(y1 - y0 + 1) * 4, 0);
  const int32_t r = image_ ? image_->ReadRectangle(x0, y0, x1, y1, out.data(), 0) : -1;
  if (r != 0 && r != 1) {
    RecordError(kImageErrRead, r);
    return false;
  }
  return true;
}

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

void TSPluginHierarchicalImage::TileBytes(const FilterRequest& q, int (&bytes)[8]) {
  for (int p = 0; p < 8; ++p) bytes[p] = p < q.Planes() ? TileByte(q.planeMap ? q.planeMap[q.loPlane + p] : q.loPlane + p) : -1;
}

namespace {

bool IsRgb(const int (&tileByte)[8], int planes) {
  return planes == 3 && tileByte[0] == 1 && tileByte[1] == 2 && tileByte[2] == 3;
}

}  // namespace

namespace {

// The module's planes from tile pixels, straight into its buffer: tileByte[p] is the byte of the
// tile pixel plane p takes, or (negative) the plane takes fixed[p].
class PlanesFromTiles : public PixelRowVisitor {
 public:
  PlanesFromTiles(const FilterBuffer& b, int planes, const int (&from4)[8], const uint8_t (&fixed)[8], bool rgb)
      : b_(b), planes_(planes), rgb_(rgb) {
    for (int p = 0; p < 8; ++p) from4_[p] = from4[p], fixed_[p] = fixed[p];
  }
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
    from4[p] = t < 0 || (t == 0 && !alpha_) ? -1 : t;
    fixed[p] = t < 0 ? 0 : 255;
  }
  const bool rgb = IsRgb(tileByte, planes);
  // A rectangle inside the image at its own scale goes from the tiles straight into the module's
  // buffer.
  if (scale == 1.0f && planes <= 8 && q.rect.left >= 0 && q.rect.top >= 0 && q.rect.right <= width_ &&
      q.rect.bottom <= height_ && q.rect.left < q.rect.right && q.rect.top < q.rect.bottom) {
    PlanesFromTiles into(b, planes, from4, fixed, rgb);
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
  const int32_t rx0 = clampX(sx0), ry0 = clampY(sy0), rx1 = clampX(sx1), ry1 = clampY(sy1);
  std::vector<uint8_t>& argb = argb_;
  if (!ReadArgb(rx0, ry0, rx1, ry1, argb)) return 1;
  const int32_t rw = rx1 - rx0 + 1;
  for (int y = q.rect.top; y < q.rect.bottom; ++y) {
    uint8_t* row = b.data + int64_t(b.rowBytes) * (y - q.rect.top);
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
      if (scale == 1.0f && y >= 0 && y < height_ && planes <= 8 && x >= 0 && x < width_) continue;
      uint8_t* px = row + int64_t(b.colBytes) * (x - q.rect.left);
      int64_t sx = 0, sy = 0;
      sourceOf(x, y, &sx, &sy);
      const bool inside = sx >= 0 && sy >= 0 && sx < width_ && sy < height_;
      if (!inside && q.padding == TQ_PAD_NONE) continue;
      if (!inside && q.padding >= 0) {
        for (int p = 0; p < planes; ++p) px[p] = (q.loPlane + p) == 3 ? 255 : uint8_t(q.padding);
        continue;
      }
      const int32_t cx = std::clamp<int32_t>(clampX(sx), rx0, rx1), cy = std::clamp<int32_t>(clampY(sy), ry0, ry1);
      const uint8_t* s = argb.data() + (std::size_t(cy - ry0) * std::size_t(rw) + std::size_t(cx - rx0)) * 4;
      for (int p = 0; p < planes; ++p) {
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

int32_t TSPluginHierarchicalImage::ReadSampled(const FilterRequest& q, const FilterBuffer& b) {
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
  return *x0 <= *x1 && *y0 <= *y1;
}

}  // namespace

int32_t TSPluginHierarchicalImage::WriteRect(const FilterRequest& q, const FilterBuffer& b) {
  int32_t x0, y0, x1, y1;
  if (errorClass_) return 1;
  if (!Clip(q, width_, height_, &x0, &y0, &x1, &y1)) return 0;
  const int planes = q.Planes();
  int tileByte[8];
  TileBytes(q, tileByte);
  // A write that does not supply every stored channel keeps the others.
  const bool complete = CheckWrite(q);
  std::vector<uint8_t>& argb = argb_;
  const std::size_t bytes = std::size_t(x1 - x0 + 1) * std::size_t(y1 - y0 + 1) * 4;
  const bool rgb = complete && !alpha_ && IsRgb(tileByte, planes);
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
    MarkWritten(x0, y0, x1, y1);
    return 0;
  }
  if (!complete) {
    if (RefusesPartialWrite()) return 1;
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
        if (t >= 0) d[t] = uint8_t(((255 - *mv) * d[t] + *mv * px[p]) / 255);
      }
  }
  return WriteArgb(x0, y0, x1, y1, argb) ? 0 : 1;
}

void TSPluginHierarchicalImage::StartTileMap() {
  const int32_t rows = (height_ + tile_ - 1) / tile_;
  const int64_t tiles = int64_t(tilesPerRow_) * rows;
  written_.assign(std::size_t((tiles + 31) / 32), 0);
  // The bits past the last tile count as written.
  if (tiles % 32) written_.back() |= ~((1u << (tiles % 32)) - 1);
}

bool TSPluginHierarchicalImage::TileWritten(int32_t column, int32_t row) const {
  if (written_.empty()) return true;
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

int32_t TSPluginHierarchicalImage::CopyTile(int32_t column, int32_t row, TSPluginHierarchicalImage& source) {
  const int32_t x0 = column * tile_, y0 = row * tile_;
  const int32_t x1 = std::min(width_, x0 + tile_) - 1, y1 = std::min(height_, y0 + tile_) - 1;
  if (!source.ReadArgb(x0, y0, x1, y1, argb_)) {
    RecordError(kImageErrRead, source.ErrorDetail());
    return 1;
  }
  return WriteArgb(x0, y0, x1, y1, argb_) ? 0 : 1;
}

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
      if (skipCovered && covered) continue;
      if (CopyTile(c, r, source) != 0) return 1;
    }
  return 0;
}

bool TSPluginHierarchicalImage::ShowsSource(const FilterRequest& q) const {
  if (written_.empty()) return false;
  int32_t x0, y0, x1, y1;
  if (Clip(q, width_, height_, &x0, &y0, &x1, &y1))
    for (int32_t r = y0 / tile_; r <= y1 / tile_; ++r)
      for (int32_t c = x0 / tile_; c <= x1 / tile_; ++c)
        if (TileWritten(c, r)) return false;
  return true;
}

int32_t TSPluginHierarchicalImage::ReadThroughDestination(const FilterRequest& q, const FilterBuffer& b,
                                                          TSPluginHierarchicalImage& source) {
  // Where no tile of the area was written yet, the destination would show the source: read it there.
  if (ShowsSource(q)) return source.ReadRect(q, b);
  return EnsureCopied(q, source, false) ? 1 : ReadRect(q, b);
}

int32_t TSPluginHierarchicalImage::CopyUnwrittenTiles(TSPluginHierarchicalImage& source) {
  const int32_t rows = (height_ + tile_ - 1) / tile_;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < tilesPerRow_; ++c)
      if (!TileWritten(c, r) && CopyTile(c, r, source) != 0) return 1;
  return 0;
}

// ---- the mask ----

namespace {

// The shape's figures placed by `place` (object to page), `toPicture` (page to picture pixels) and the
// level's scale.
std::vector<FilterMaskRenderer::Polygon> PlacedPolygons(const ShapeRef& shape, const RealTransform& place,
                                                        const RealTransform& toPicture, double levelScale) {
  std::vector<FilterMaskRenderer::Polygon> out;
  if (!shape.IsSet()) return out;
  auto map = [&](const RealPoint& p) {
    const RealPoint q = toPicture.MapPoint(place.MapPoint(p));
    return RealPoint(q.x * levelScale, q.y * levelScale);
  };
  BezierPath* path = shape->AsBezierPath();
  if (!path) {
    const RealRect b = shape.GetBounds();
    out.push_back({map({b.left, b.top}), map({b.right, b.top}), map({b.right, b.bottom}), map({b.left, b.bottom})});
    return out;
  }
  for (BezierSegment* s = path->Head(); s; s = s->next) {
    if (out.empty() || s->startsSubpath) out.emplace_back(1, map(s->start));
    FilterMaskRenderer::Polygon& poly = out.back();
    const RealPoint p0 = map(s->start), p1 = map(s->control1), p2 = map(s->control2), p3 = map(s->end);
    if (s->straight) {
      poly.push_back(p3);
      continue;
    }
    // Steps of about a pixel along the control polygon.
    const double length = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                          std::hypot(p3.x - p2.x, p3.y - p2.y);
    const int steps = int(std::clamp(std::ceil(length), 1.0, 1024.0));
    for (int i = 1; i <= steps; ++i) {
      const double t = double(i) / steps, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      poly.emplace_back(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y);
    }
  }
  return out;
}

int16_t Saturate(double v) { return int16_t(std::clamp(std::lround(v), -32767L, 32767L)); }

// 12-bit coverage to a mask byte.
uint8_t CoverageByte(uint32_t v) { return uint8_t(std::min<uint32_t>(255, (v * 255 + 2048) >> 12)); }

}  // namespace

void FilterMaskRenderer::Coverage(const std::vector<Polygon>& polygons, int32_t left, int32_t top, int32_t right,
                                  int32_t bottom, std::vector<uint16_t>& out) {
  const int32_t w = right - left, h = bottom - top;
  out.assign(std::size_t(std::max(0, w)) * std::size_t(std::max(0, h)), 0);
  if (w <= 0 || h <= 0) return;
  std::vector<double> xs;
  for (int32_t y = top; y < bottom; ++y) {
    uint16_t* row = out.data() + std::size_t(y - top) * std::size_t(w);
    for (int sub = 0; sub < 4; ++sub) {
      const double sy = y + (sub + 0.5) / 4;
      xs.clear();
      for (const Polygon& poly : polygons)
        for (std::size_t i = 0, n = poly.size(); i < n; ++i) {
          const RealPoint& a = poly[i];
          const RealPoint& b = poly[(i + 1) % n];
          if ((a.y <= sy) == (b.y <= sy)) continue;
          xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
      std::sort(xs.begin(), xs.end());
      // Even-odd spans; a subsample column k (centre at (k + 0.5) / 4) is inside when its centre is.
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        const int64_t k0 = std::max<int64_t>(int64_t(std::ceil(xs[i] * 4 - 0.5)), int64_t(left) * 4);
        const int64_t k1 = std::min<int64_t>(int64_t(std::ceil(xs[i + 1] * 4 - 0.5)), int64_t(right) * 4);
        for (int64_t k = k0; k < k1;) {
          const int64_t px = k / 4, end = std::min<int64_t>(k1, (px + 1) * 4);
          row[px - left] = uint16_t(row[px - left] + (end - k) * 256);
          k = end;
        }
      }
    }
  }
}

FilterMaskRenderer::FilterMaskRenderer(const GraphicObjectRef& object, int32_t width, int32_t height, float levelScale)
    : object_(object), rect_{0, 0, int16_t(std::min(height, 32767)), int16_t(std::min(width, 32767))},
      factor_(levelScale > 0 ? 1.0f / levelScale : 1.0f) {
  auto* photo = dynamic_cast<LayeredImageObject*>(object_.Get());
  if (!photo) return;
  TImagePicture* picture = nullptr;
  RealTransform toPicture;
  photo->GetPictureInfo(&picture, &toPicture);
  if (!picture) return;
  outline_ = PlacedPolygons(photo->GetFrameShape(), photo->FrameTransform(), toPicture, levelScale);
  if (!photo->HasOwnCutout()) return;
  cutout_ = PlacedPolygons(photo->GetCutoutShape(), photo->CutoutTransform(), toPicture, levelScale);
  if (cutout_.empty()) return;
  region_ = true;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const Polygon& poly : cutout_)
    for (const RealPoint& p : poly) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  rect_.top = std::max<int16_t>(0, Saturate(y0));
  rect_.left = std::max<int16_t>(0, Saturate(x0));
  rect_.bottom = std::min<int16_t>(int16_t(std::min(height, 32767)), Saturate(y1));
  rect_.right = std::min<int16_t>(int16_t(std::min(width, 32767)), Saturate(x1));
  if (rect_.bottom < rect_.top) rect_.bottom = rect_.top;
  if (rect_.right < rect_.left) rect_.right = rect_.left;
}

int32_t FilterMaskRenderer::Render(const FilterRequest& q, const FilterBuffer& b) const {
  const int32_t top = std::max<int32_t>(q.rect.top, rect_.top), bottom = std::min<int32_t>(q.rect.bottom, rect_.bottom);
  const int32_t left = std::max<int32_t>(q.rect.left, rect_.left), right = std::min<int32_t>(q.rect.right, rect_.right);
  if (top >= bottom || left >= right) return 0;
  const bool haveOutline = !outline_.empty(), haveCutout = !cutout_.empty();
  std::vector<uint16_t> a, c;
  if (haveOutline) Coverage(outline_, left, top, right, bottom, a);
  if (haveCutout) Coverage(cutout_, left, top, right, bottom, c);
  const int32_t w = right - left;
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = b.data + int64_t(b.rowBytes) * (y - q.rect.top) + (left - q.rect.left);
    const std::size_t at = std::size_t(y - top) * std::size_t(w);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = 4096;
      if (haveOutline && haveCutout) v = (uint32_t(a[at + x]) * c[at + x]) >> 12;
      else if (haveOutline) v = a[at + x];
      else if (haveCutout) v = c[at + x];
      row[x] = CoverageByte(v);
    }
  }
  return 0;
}

// ---- the filter application ----

namespace {

constexpr const char* kNotePrefix = "filter-run.";

std::string NoteFolder() { return ProgramDataFolder(); }

}  // namespace

void FilterResultNote::Begin(const std::string& file) {
  End();
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !ownfile::MakeFolder(NoteFolder())) return;
  const std::string note = NoteFolder() + "/" + kNotePrefix + std::to_string(long(::getpid()));
  const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // The file's device and number, then its name.
  const std::string text = std::to_string(uint64_t(st.st_dev)) + " " + std::to_string(uint64_t(st.st_ino)) + "\n" + file;
  const bool written = sidefile::WriteFully(fd, text.data(), text.size());
  ::close(fd);
  if (!written) {
    ::unlink(note.c_str());
    return;
  }
  note_ = note;
}

void FilterResultNote::End() {
  if (!note_.empty()) ::unlink(note_.c_str());
  note_.clear();
}

void RemoveUnfinishedFilterResults() {
  const std::string folder = NoteFolder();
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> notes;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind(kNotePrefix, 0) != 0) continue;
    const std::string digits = name.substr(std::strlen(kNotePrefix));
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    // A note of a process that still runs is its run's (this process runs none yet).
    const long pid = std::stol(digits);
    if (pid != long(::getpid()) && pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
    notes.push_back(folder + "/" + name);
  }
  ::closedir(d);
  for (const std::string& note : notes) {
    const int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    std::string text;
    if (fd >= 0) {
      char buffer[4096 + 64];
      ssize_t n;
      while (text.size() < sizeof buffer && (n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(n));
      ::close(fd);
    }
    const std::size_t line = text.find('\n');
    if (line != std::string::npos) {
      unsigned long long dev = 0, ino = 0;
      const std::string file = text.substr(line + 1);
      struct stat st {};
      // Only the very file the run made, as long as it is still there.
      if (std::sscanf(text.c_str(), "%llu %llu", &dev, &ino) == 2 && !file.empty() && ::lstat(file.c_str(), &st) == 0 &&
          S_ISREG(st.st_mode) && uint64_t(st.st_dev) == dev && uint64_t(st.st_ino) == ino)
        ::unlink(file.c_str());
    }
    ::unlink(note.c_str());
  }
}

std::string NextFilterResultName(const std::string& folder, const std::string& unfilteredFile) {
  std::string base = Text(16148) + std::filesystem::path(unfilteredFile).stem().string();
  const std::string ext = Text(16152) + "fpx";
  for (int n = 1;; ++n) {
    const std::filesystem::path candidate =
        std::filesystem::path(folder) / (base + Text(16150) + std::to_string(n) + ext);
    std::error_code ec;
    if (!std::filesystem::exists(candidate, ec)) return candidate.string();
  }
}

TSFilterImageSingleObject::TSFilterImageSingleObject(TImagePicture* picture, const GraphicObjectRef& object,
                                                     FilterRunClient* client, bool mask)
    : picture_(picture), object_(object), client_(client) {
  useMask = mask;
}

int TSFilterImageSingleObject::Apply() {
  if (source && destination && (!useMask || this->mask)) return 0;
  const std::string unfiltered = client_ ? client_->UnfilteredFile() : std::string();
  std::string folder = NativePath(PathPreferences::GetMyPhotoDirectory());
  if (folder.empty()) folder = std::filesystem::path(unfiltered).parent_path().string();
  resultFile = NextFilterResultName(folder, unfiltered);
  // File errors the toolkit kept from earlier work would fail every file of this run.
  ToolkitReleaseFileList();
  auto fail = [&](int32_t s) {
    if (s) status = s;
    Finish(true, false);
    return 1;
  };
  // The photo's own image, seen at full resolution.
  if (!picture_ || !picture_->Image()) return fail(kHostStateNoImages);
  source = OpenForPlugin(picture_->GetFileName(), picture_->Image());
  if (!source) return fail(kHostStateNoImages);
  if (source->Open() != 0) return fail(0);
  // The filter record's sizes and rectangles are 16-bit.
  if (source->GetWidth() > 32767 || source->GetHeight() > 32767) return fail(kHostStateTooLarge);
  if (useMask) {
    this->mask = std::make_unique<FilterMaskRenderer>(object_, source->GetWidth(), source->GetHeight());
  }
  // Room for the result: the image cache gives up its oldest entries while it is short.
  const uint64_t needKiB = EstimateFileSize(*source) / 1024;
  while (true) {
    struct statvfs vs {};
    if (::statvfs(folder.c_str(), &vs) != 0) break;
    if (needKiB < uint64_t(vs.f_bavail) * vs.f_frsize / 1024) break;
    if (!Eviction() || !Eviction()()) return fail(kHostStateDiskFull);
  }
  destination = CreateForPlugin(FicNom(NFSName(resultFile.c_str()), FileTypePtr::ConstructFromCode(kFlashPixType)),
                                kFlashPixType, source->GetWidth(), source->GetHeight(),
                                source->GetHorizontalResolution(), source->HasAlpha(), false, 0);
  if (!destination) return fail(kHostStateNoImages);
  note_.Begin(resultFile);
  if (destination->Open() != 0) return fail(0);
  return 0;
}

int TSFilterImageSingleObject::Finish(bool failed, bool nothingWritten) {
  if (!destination) return 0;
  int32_t result = 0;
  if (!failed && !nothingWritten) {
    if (destination->Close()) {
      destination->Discard();
      result = destination->ErrorClass();
    }
  } else {
    destination->Discard();
  }
  note_.End();
  // The run's file errors are told through its images; kept, they would fail the next run's files.
  ToolkitReleaseFileList();
  return result;
}

// ---- the filter host interface ----

TSFilterPluginHostIF::TSFilterPluginHostIF(PluginHost* host, TSFilterImage* image, FilterRunClient* client)
    : TSPluginHostIF(host ? host->Signature() : FourCC("TYQZ")), image_(image), client_(client) {}

TSFilterPluginHostIF::~TSFilterPluginHostIF() = default;

PSImage::Info* TSFilterPluginHostIF::GetImage() {
  state_ = imageClass_ = detail_ = 0;
  ResetProgress();
  if (image_->Apply() != 0) {
    state_ = image_->status ? image_->status : kHostStateNoImages;
    if (image_->source && image_->source->ErrorClass()) {
      state_ = kHostStateImageFailed;
      imageClass_ = image_->source->ErrorClass();
      detail_ = image_->source->ErrorDetail();
    } else if (image_->destination && image_->destination->ErrorClass()) {
      state_ = kHostStateImageFailed;
      imageClass_ = image_->destination->ErrorClass();
      detail_ = image_->destination->ErrorDetail();
    }
    if (image_->destination && image_->destination->FoundDiskFull()) state_ = kHostStateDiskFull, detail_ = 0;
    return nullptr;
  }
  SetPropertyImage(image_->source.get());
  if (client_) {
    std::string unfiltered = std::filesystem::path(client_->UnfilteredFile()).filename().string();
    client_->SetProgressText(Text(16132) + client_->FilterName() + Text(16134) + unfiltered + Text(16136));
  }
  return image_->source.get();
}

// The case, the rectangle and the mask flag all follow the mask: a photo without a cutout is
// masked by its outline over the whole image.
int16_t TSFilterPluginHostIF::GetFilterCase() const {
  return image_->mask ? TQ_CASE_FLAT_SELECTION : TQ_CASE_FLAT;
}

TqRect16 TSFilterPluginHostIF::GetFilterRect() const {
  return image_->mask ? image_->mask->Rect() : TqRect16{0, 0, 0, 0};
}

void TSFilterPluginHostIF::GetInputTileSize(int16_t* w, int16_t* h) const {
  *w = *h = image_->source ? int16_t(image_->source->TileSize()) : 0;
}

void TSFilterPluginHostIF::GetOutputTileSize(int16_t* w, int16_t* h) const {
  *w = *h = image_->destination ? int16_t(image_->destination->TileSize()) : 0;
}

int32_t TSFilterPluginHostIF::CopySourceToDestination() {
  sourceCopied_ = true;
  image_->destination->StartTileMap();
  return image_->destination->ErrorClass();
}

int32_t TSFilterPluginHostIF::ReadImageData(const FilterRequest& q, const FilterBuffer& b) {
  return q.scale == 1.0f ? image_->source->ReadRect(q, b) : image_->source->ReadSampled(q, b);
}

int32_t TSFilterPluginHostIF::ReadMaskData(const FilterRequest& q, const FilterBuffer& b) {
  // Outside the mask rectangle the module's output has no effect.
  for (int y = 0; y < q.Height(); ++y) std::memset(b.data + int64_t(b.rowBytes) * y, 0, std::size_t(q.Width()));
  return image_->mask ? image_->mask->Render(q, b) : 0;
}

int32_t TSFilterPluginHostIF::ReadOutputData(const FilterRequest& q, const FilterBuffer& b) {
  if (!sourceCopied_) return image_->destination->ReadRect(q, b);
  return image_->destination->ReadThroughDestination(q, b, *image_->source);
}

int32_t TSFilterPluginHostIF::ReadOutputDataFrom(const FilterRequest& q, const FilterBuffer& b,
                                                 const FilterBuffer& source) {
  TSPluginHierarchicalImage& d = *image_->destination;
  const bool inside = q.rect.top >= 0 && q.rect.left >= 0 && q.rect.bottom <= d.GetHeight() && q.rect.right <= d.GetWidth();
  if (!sourceCopied_ || !inside || !d.ShowsSource(q)) return ReadOutputData(q, b);
  // The destination shows the source here, and the module's input holds it: copied row by row.
  const int planes = q.Planes();
  for (int y = 0; y < q.Height(); ++y) {
    const uint8_t* s = source.data + int64_t(source.rowBytes) * y;
    uint8_t* o = b.data + int64_t(b.rowBytes) * y;
    if (source.colBytes == planes && b.colBytes == planes) {
      std::memcpy(o, s, std::size_t(q.Width()) * std::size_t(planes));
      continue;
    }
    for (int x = 0; x < q.Width(); ++x, s += source.colBytes, o += b.colBytes) std::memcpy(o, s, std::size_t(planes));
  }
  return 0;
}

int32_t TSFilterPluginHostIF::WriteOutputData(const FilterRequest& q, const FilterBuffer& b, bool masked) {
  // Tiles the write touches first take the source's pixels, so that what it leaves shows the source.
  const bool replacesAll = (!masked || !image_->mask) && q.loPlane == 0 && q.Planes() >= image_->destination->GetPlanes();
  if (sourceCopied_ && image_->destination->EnsureCopied(q, *image_->source, replacesAll)) return 1;
  if (!masked || !image_->mask) return image_->destination->WriteRect(q, b);
  const int32_t rowBytes = (q.Width() + 3) & ~3;
  const std::size_t size = std::size_t(rowBytes) * std::size_t(q.Height());
  if (scratchMask_.size() != size) {
    try {
      scratchMask_.assign(size, 0);
    } catch (const std::bad_alloc&) {
      state_ = kHostStateNoImages;
      return 1;
    }
  }
  const FilterBuffer m{1, rowBytes, 1, scratchMask_.data()};
  ReadMaskData(q, m);
  return image_->destination->WriteMasked(q, b, m);
}

void TSFilterPluginHostIF::EndFilter(bool failed, bool nothingWritten, bool) {
  std::vector<uint8_t>().swap(scratchMask_);
  EndProgress();
  const int letter = allowRepeat_ ? TakeControlKeyDown("DF") : 0;
  if (letter == 'F') TakeControlKeyDown("F");
  if (failed || letter == 0) {
    if (!failed && !nothingWritten && sourceCopied_ && image_->destination->CopyUnwrittenTiles(*image_->source))
      failed = true;
    image_->Finish(failed, nothingWritten);
    for (TSPluginHierarchicalImage* i : {image_->source.get(), image_->destination.get()}) {
      if (!i || !i->ErrorClass() || imageClass_) continue;
      imageClass_ = i->ErrorClass();
      detail_ = i->ErrorDetail();
      state_ = imageClass_ == kImageErrConvert ? kHostStateNothingWritten : kHostStateImageFailed;
    }
    // A result that found no room is said as such, whatever the image's own error.
    if (image_->destination && image_->destination->FoundDiskFull()) state_ = kHostStateDiskFull, detail_ = 0;
    if (state_ == 0) state_ = image_->status;
    if (state_ == 0 && !failed && nothingWritten) state_ = kHostStateNothingWritten;
  } else {
    if (letter == 'D') image_->DropMask();
    state_ = kHostStateRunAgain;
  }
  SetPropertyImage(nullptr);
}
