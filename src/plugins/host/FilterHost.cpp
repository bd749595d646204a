// A filter run over one photo: the filter application object and the filter host interface (the
// plug-in images are in PluginImages.cpp, the mask in FilterMask.cpp).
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
#include "graphics/objects/ShownPhoto.h"
#include "engine/render/ShapedPictureCalque.h"
#include "engine/images/PixelBuffer.h"
#include "foundation/PrivateTemp.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/flashpix/PFlashPixImage.h"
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

}  // namespace

void SetPluginCacheEviction(std::function<bool()> evict) { Eviction() = std::move(evict); }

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

namespace {

constexpr uint32_t kTarnType = 0x5441524Eu;  // "TARN"

// Whether the page shows the photo otherwise than its picture's own pixels: a correction layer, a
// colour state, cloning, sharpness or distortion.
bool HasCorrections(const GraphicObjectRef& photo, const TImagePicture& picture) {
  auto* object = dynamic_cast<LayeredImageObject*>(photo.Get());
  if (!object) return false;
  const auto* shaped = dynamic_cast<const TShapedPictureCalque*>(LayeredImageObject::ContentOf(object->imageLayer));
  return object->modifiers.Count() > 0 || (shaped && shaped->dabs) || picture.curves.valid || picture.matrix.active ||
         picture.cloningOverlay.Get() || picture.GetFilteringValue() != 0;
}

// The photo as the page shows it, at the size of its picture's image (own), in a temporary TARN
// image of the program's own temporary folder (deleted with it). Null when it cannot be made.
std::unique_ptr<TSPluginHierarchicalImage> ShownSource(const GraphicObjectRef& photo, TSPluginHierarchicalImage& own) {
  ShownPhoto shown(photo);
  NFSName name;
  if (!shown.IsSet() || !MakePrivateTempFile("FilterSource.trn", name)) return nullptr;
  const int32_t width = own.GetWidth(), height = own.GetHeight(), planes = own.GetPlanes();
  std::unique_ptr<TSPluginHierarchicalImage> made =
      CreateForPlugin(FicNom(name, FileTypePtr::ConstructFromCode(kTarnType)), kTarnType, width, height,
                      own.GetHorizontalResolution(), own.HasAlpha(), false, 0);
  if (!made || made->Open() != 0) return nullptr;
  constexpr int32_t kBand = 64;
  std::vector<uint32_t> pixels(std::size_t(width) * kBand);
  std::vector<uint8_t> bytes(std::size_t(width) * kBand * std::size_t(planes), 0);
  for (int32_t top = 0; top < height; top += kBand) {
    const int32_t rows = std::min(kBand, height - top);
    FilterRequest q;
    q.rect = TqRect16{int16_t(top), 0, int16_t(top + rows), int16_t(width)};
    q.loPlane = 0;
    q.hiPlane = int16_t(planes - 1);
    const FilterBuffer b{planes, width * planes, 1, bytes.data()};
    // The alpha stays the image's own.
    if (planes == 4 && own.ReadRect(q, b) != 0) return nullptr;
    const PixelBuffer target{pixels.data(), width, rows, width};
    if (!shown.RenderOver(target, 0, top, 1.0, [&](int32_t i, int32_t j) { return shown.PicturePixel(i, top + j); }))
      return nullptr;
    for (int32_t j = 0; j < rows; ++j)
      for (int32_t i = 0; i < width; ++i) {
        const uint32_t v = pixels[std::size_t(j) * std::size_t(width) + std::size_t(i)];
        uint8_t* o = bytes.data() + std::size_t(j) * std::size_t(width * planes) + std::size_t(i * planes);
        o[0] = uint8_t(v >> 16), o[1] = uint8_t(v >> 8), o[2] = uint8_t(v);
      }
    if (made->WriteRect(q, b) != 0) return nullptr;
  }
  return made;
}

}  // namespace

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
  // The module works on the photo as the user sees it, every correction in it.
  if (HasCorrections(object_, *picture_)) {
    source = ShownSource(object_, *source);
    if (!source) return fail(kHostStateNoImages);
  }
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
    : TSPluginHostIF(host ? host->Signature() : FourCharCode("TYQZ")), image_(image), client_(client) {}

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
  // The destination shows the source here, and the module's input holds it.
  CopyFilterArea(q, source, b);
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
