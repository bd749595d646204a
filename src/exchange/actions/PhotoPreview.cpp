#include "exchange/actions/PhotoPreview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/model/ProjectModel.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/ImageObject.h"
#include "engine/images/Picture.h"
#include "engine/images/PixelBuffer.h"
#include "engine/images/ReportSink.h"
#include "exchange/services/FileServices.h"
#include "foundation/FileType.h"
#include "foundation/PrivateTemp.h"
#include "graphics/canvas/PageSettings.h"
#include "graphics/objects/LayeredImageObject.h"
#include "imagekit/jpeg/JpegScaledDecoder.h"
#include "projectwin/TVarnekDoc.h"

namespace {

// Smaller photos are copied about as fast as their reduced picture would be made.
constexpr uint64_t kLeastPixels = 4000000;
// The reduced picture's longer side at least (it fills a window at about its own size).
constexpr uint32_t kLeastSide = 600;
// JPEG files read whole into memory up to this size.
constexpr off_t kMostBytes = off_t(1) << 30;

// The reduced picture as an image source: every pixel as 0x00RRGGBB, in one band.
class ReducedPictureSource : public TImageObject {
 public:
  ReducedPictureSource(const JpegScaledPicture& picture, float dpi) : picture_(picture) {
    width = uint32_t(picture.width);
    height = uint32_t(picture.height);
    resolution = dpi;
    resolutionKnown = 1;
  }
  int32_t OpenAsSource() override { return 0; }
  int16_t BeginAsSource(int32_t& err, const IntRect&) override {
    err = 0;
    return 1;
  }
  int16_t EndAsSource(int32_t& err) override {
    err = 0;
    return 1;
  }
  void GetPixelFormat(int32_t* colour, int32_t* bits) override {
    if (colour) *colour = 1;
    if (bits) *bits = 24;
  }
  int16_t GetRows(const IntRect& r, const PixelBuffer& out, int32_t& err) override {
    err = 0;
    const IntRect rect = r.Intersect(FullRect());
    for (int32_t y = rect.top; y < rect.bottom && y - r.top < out.height; ++y) {
      const uint8_t* s = picture_.rgb.data() + (std::size_t(y) * picture_.width + rect.left) * 3;
      uint32_t* d = out.RowAddress(y - r.top) + (rect.left - r.left);
      const int32_t count = std::min(rect.Width(), out.width - (rect.left - r.left));
      for (int32_t i = 0; i < count; ++i, s += 3) d[i] = uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
    }
    return 1;
  }

 private:
  const JpegScaledPicture& picture_;
};

// The file's bytes, read whole into a block of the system's allocator (the program's pool
// zero-fills its blocks first, a cost the size of the file).
struct FileBytes {
  uint8_t* data = nullptr;
  std::size_t size = 0;
  explicit FileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMostBytes)
      data = static_cast<uint8_t*>(std::malloc(std::size_t(st.st_size)));
    while (data && size < std::size_t(st.st_size)) {
      const ssize_t n = ::read(fd, data + size, std::size_t(st.st_size) - size);
      if (n <= 0) break;
      size += std::size_t(n);
    }
    ::close(fd);
  }
  ~FileBytes() { std::free(data); }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
};

// The reduced picture written as a FlashPix file of the program's temporary folder; its name, or
// a null name.
NFSName WriteReduced(TFileServices* files, const JpegScaledPicture& picture, float dpi) {
  static std::atomic<unsigned> serial{0};
  const std::string leaf = "Reduced-" + std::to_string(++serial) + ".fpx";
  NFSName name;
  if (!MakePrivateTempFile(leaf.c_str(), name)) return NFSName();
  const FileTypePtr fpix = FileTypePtr::ConstructFromCode(TypeCode("FPix"));
  std::unique_ptr<TImageObject> copy(files->OpenImageObject(name, fpix));
  ReducedPictureSource source(picture, dpi);
  int32_t err = 0;
  if (!copy || !source.CopyTo(copy.get(), err, nullptr, nullptr, 0, nullptr, 0) || err != 0) {
    copy.reset();
    if (name->Exists()) name->Delete();
    return NFSName();
  }
  return name;
}

}  // namespace

int OpenPhotoReducedFirst(TVarnekDoc* doc, TFileServices* files, TImageFileService* pictures, ReportSink* reporter,
                          const std::string& file, uint32_t type, const std::function<TProgressMonitor*()>& showWindow) {
  if (!doc || !doc->GetModel() || !files || !pictures || !showWindow) return 0;
  if (type != TypeCode("JPEG")) return 0;
  std::unique_ptr<FileBytes> bytes(new FileBytes(file));
  if (!bytes->data || bytes->size == 0) return 0;
  JpegFrameInfo info;
  if (JpegReadFrameInfo(bytes->data, bytes->size, info) != 0) return 0;
  if (uint64_t(info.width) * uint64_t(info.height) < kLeastPixels) return 0;
  const uint32_t longer = uint32_t(std::max(info.width, info.height));
  int32_t scale = 8;
  while (scale > 2 && longer / uint32_t(scale) < kLeastSide) scale /= 2;
  // The reduced picture is decoded on a thread of its own meanwhile.
  JpegScaledPicture reduced;
  int32_t decoded = -1;
  std::thread decoder([&] { decoded = JpegDecodeScaled(bytes->data, bytes->size, scale, reduced); });

  // The page's size and resolution as the usual open finds them (the raster library's density:
  // the JFIF segment's in inches or centimetres, none for an aspect ratio). Without a JFIF
  // segment the library is asked; a photo it reads with other sides than the frame's is left to it.
  const NFSName name(file.c_str());
  const FileTypePtr fileType = FileTypePtr::ConstructFromCode(type);
  float dpi = 72.0f;
  bool usable = true;
  if (info.jfif) {
    const auto perInch = [&](int32_t d) { return info.densityUnits == 2 ? int32_t(d * 2.54 + 0.5) : d; };
    const int32_t least = std::min(perInch(info.xDensity), perInch(info.yDensity));
    if (info.densityUnits != 0 && least > 0) dpi = float(least);
  } else {
    std::unique_ptr<TImageObject> object(files->OpenImageObject(name, fileType));
    usable = object && object->OpenAsSource() == 0 && object->GetWidth() == uint32_t(info.width) &&
             object->GetHeight() == uint32_t(info.height);
    if (usable && object->IsResolutionKnown() && object->GetResolution() > 0) dpi = object->GetResolution();
  }
  decoder.join();
  if (!usable || decoded != 0) return 0;
  bytes.reset();
  const NFSName reducedFile = WriteReduced(files, reduced, dpi * float(reduced.width) / float(info.width));
  if (reducedFile.IsNull()) return 0;
  const FicNom reducedName(reducedFile, FileTypePtr::ConstructFromCode(TypeCode("FPix")));
  TImagePicture* shown = pictures->OpenImage(reducedName, nullptr, nullptr, nullptr, false, false);
  if (!shown) {
    reducedFile->Delete();
    return 0;
  }

  // The page takes the photo's size at its resolution, and the reduced picture fills it.
  const double ew = double(info.width) * 25.4 / dpi, eh = double(info.height) * 25.4 / dpi;
  PageSettings& page = doc->GetModel()->Settings();
  page.SetResolution(float(dpi / 25.4), LengthUnit::Millimetre);
  page.SetWidth(float(ew), LengthUnit::Millimetre);
  page.SetHeight(float(eh), LengthUnit::Millimetre);
  GraphicObjectRef photo(2);
  photo->SetFrame(RealRect(0, 0, ew, eh), RealTransform());
  auto* layered = static_cast<LayeredImageObject*>(photo.Get());
  layered->SetPicture(shown, nullptr, false);
  CompositeObjectRef group;
  group->AddChild(photo);
  doc->AddObjects(group);

  TProgressMonitor* progress = showWindow();
  int result = -1;
  if (progress) {
    if (reporter) reporter->ClearCode();
    // The working copy; a stop asked with Esc is not reported.
    if (TImagePicture* full = pictures->OpenImage(FicNom(name, fileType), nullptr, progress, reporter, false, false)) {
      layered->SetPicture(full, nullptr, false);
      RealRect all(0, 0, ew, eh);
      doc->NotifyObservers(2, nullptr);
      doc->NotifyObservers(1, &all);
      doc->SetModified(0);
      result = 1;
    }
  }
  // The reduced picture's file goes once its picture is given up (at once, or with the document).
  reducedFile->Delete();
  return result;
}
