#include "exchange/actions/PhotoPreview.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "document/model/ProjectModel.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/ImageObject.h"
#include "engine/images/Picture.h"
#include "engine/images/ReportSink.h"
#include "exchange/services/FileServices.h"
#include "foundation/FileType.h"
#include "graphics/canvas/PageSettings.h"
#include "graphics/objects/LayeredImageObject.h"
#include "imaging/JpegExif.h"
#include "imaging/JpegScans.h"
#include "imaging/RasterLibrary.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/jpeg/JpegDecoder.h"
#include "imagekit/jpeg/JpegScaledDecoder.h"
#include "imagekit/view/PImageView.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "win/SideFiles.h"
#include "xvt/xvt.h"

namespace {

// Smaller photos are copied about as fast as their reduced picture would be made.
constexpr uint64_t kLeastPixels = 4000000;
// The reduced picture's longer side at least when the room it is fitted into is not known (it
// fills a window at about its own size).
constexpr uint32_t kLeastSide = 600;
// The program's pixel ceiling.
constexpr uint64_t kCeilingPixels = uint64_t(1) << 28;
// JPEG files decoded this way up to this size.
constexpr off_t kMostBytes = off_t(1) << 30;

// A reduced picture's pixels, three bytes a pixel, rows from the top.
struct Plane {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// The reduced picture as a toolkit image held in memory: the decoded pixels and, as the working
// copy has them, halves of them down to a tile (made with the decode, off the main thread); tiles
// that fill themselves from those pixels whenever the tile cache asks for them (again after a
// purge). A view or a thumbnail smaller than the picture reads a smaller level, as from the
// working copy.
class ReducedImage : public PHierarchicalImage {
 public:
  // The tiles' side the halves are made down to beforehand.
  static constexpr int32_t kUsualTileSide = 256;

  // planes: the picture, then its halves (down to a tile: any more are made here).
  ReducedImage(std::vector<Plane>&& planes, float pixelsPerMm) : PHierarchicalImage(0), planes_(std::move(planes)) {
    basePixelType = tilePixelType = 0;
    if (planes_.empty()) {
      errorState = -1;
      return;
    }
    PRIImage::Init(planes_.front().width, planes_.front().height, pixelsPerMm);
    const auto fits = [&](const Plane& p) { return p.width <= tileSide && p.height <= tileSide; };
    while (planes_.size() > 1 && fits(planes_[planes_.size() - 2])) planes_.pop_back();
    try {
      while (!fits(planes_.back())) planes_.push_back(Half(planes_.back()));
    } catch (const std::bad_alloc&) {
      errorState = -1;
      return;
    }
    Level* last = nullptr;
    for (const Plane& p : planes_) {
      auto* level = new (std::nothrow) Level(this, p.width, p.height, &levelCount);
      if (!level) break;
      (last ? last->next : firstLevel) = level;
      last = level;
      level->InitTiles();
      if (!level->tiles) break;
    }
    BuildLevelArray();
    if (levelCount != int32_t(planes_.size()) || !last || !last->tiles) errorState = -1;
  }
  const Plane& PlaneOf(int32_t level) const { return planes_[std::size_t(level)]; }

  // The decoded picture and its halves down to a tile of `side`, as the working copy makes its
  // levels. means: the picture holds the means of the full picture's pixels (else its lowest
  // frequencies), softened as the copy's levels are.
  static std::vector<Plane> Planes(JpegScaledPicture&& picture, bool means, int32_t side) {
    std::vector<Plane> planes;
    planes.push_back(Plane{picture.width, picture.height, std::move(picture.rgb)});
    if (means) Soften(planes.back(), picture.scale);
    while (planes.back().width > side || planes.back().height > side) planes.push_back(Half(planes.back()));
    return planes;
  }

 private:
  class Tile : public PTile {
   public:
    bool Load() override {
      if (pixels) return true;
      if (AllocatePixels(false) != 0 || !pixels) return false;
      const auto* image = static_cast<const ReducedImage*>(Image());
      const Plane& p = image->PlaneOf(level->levelNumber);
      const int32_t side = image->tileSide, columns = level->columns;
      const int32_t x0 = (index % columns) * side, y0 = (index / columns) * side;
      // Toolkit pixels of type 0: a spare byte, then red, green and blue.
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = p.rgb.data() + (std::size_t(y0 + y) * std::size_t(p.width) + std::size_t(x0)) * 3;
        uint8_t* d = pixels + std::size_t(y) * std::size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, s += 3, d += 4) {
          d[0] = 0;
          d[1] = s[0];
          d[2] = s[1];
          d[3] = s[2];
        }
      }
      return true;
    }
    // Nothing is ever written: the decoded pixels are the image.
    bool Write() override { return false; }
  };

  class Level : public PResolutionLevel {
   public:
    using PResolutionLevel::PResolutionLevel;
    void AllocateTiles() override {
      FreeTiles();
      const int32_t n = TileCount();
      if (n <= 0) return;
      tiles = static_cast<PTile**>(ToolkitNew(sizeof(PTile*) * std::size_t(n)));
      if (!tiles) return;
      for (int32_t i = 0; i < n; ++i) {
        tiles[i] = new (std::nothrow) Tile;
        if (!tiles[i]) {
          FreeTiles();
          return;
        }
      }
    }
  };

  // The working copy halves each level with weights 1 2 2 1 along each side over the four by four
  // around each pair (a pixel past a side counting as the one on it).
  static Plane Half(const Plane& from) {
    Plane to{(from.width + 1) / 2, (from.height + 1) / 2, {}};
    to.rgb.resize(std::size_t(to.width) * std::size_t(to.height) * 3);
    const auto at = [&](int32_t x, int32_t y) {
      x = std::clamp(x, 0, from.width - 1);
      y = std::clamp(y, 0, from.height - 1);
      return from.rgb.data() + (std::size_t(y) * std::size_t(from.width) + std::size_t(x)) * 3;
    };
    static constexpr int kWeight[4] = {1, 2, 2, 1};
    uint8_t* d = to.rgb.data();
    for (int32_t y = 0; y < to.height; ++y)
      for (int32_t x = 0; x < to.width; ++x, d += 3) {
        int sum[3] = {18, 18, 18};
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i) {
            const uint8_t* p = at(2 * x - 1 + i, 2 * y - 1 + j);
            for (int c = 0; c < 3; ++c) sum[c] += kWeight[i] * kWeight[j] * p[c];
          }
        for (int c = 0; c < 3; ++c) d[c] = uint8_t(sum[c] / 36);
      }
    return to;
  }

  // Means of whole runs of `scale` pixels made nearer the working copy's level, whose halvings
  // weigh each pixel by its place and reach into the neighbouring runs: each run's neighbours
  // along a side take the share the halvings give them.
  static void Soften(Plane& plane, int32_t scale) {
    // The neighbours' share out of the whole: 1 / 6, 7 / 36, 43 / 216 after one, two, three halvings.
    const int side = scale == 2 ? 6 : scale == 4 ? 7 * 6 : scale == 8 ? 43 : 0;
    const int whole = scale == 2 ? 36 : scale == 4 ? 216 : scale == 8 ? 216 : 0;
    if (!side || plane.width < 3 || plane.height < 3) return;
    const int middle = whole - 2 * side;
    const std::size_t w = std::size_t(plane.width), h = std::size_t(plane.height);
    std::vector<uint8_t> across(plane.rgb.size());
    for (std::size_t y = 0; y < h; ++y) {
      const uint8_t* r = plane.rgb.data() + y * w * 3;
      uint8_t* o = across.data() + y * w * 3;
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t l = (x ? x - 1 : x) * 3, m = x * 3, n = (x + 1 < w ? x + 1 : x) * 3;
        for (int c = 0; c < 3; ++c) o[m + c] = uint8_t((side * (r[l + c] + r[n + c]) + middle * r[m + c] + whole / 2) / whole);
      }
    }
    for (std::size_t y = 0; y < h; ++y) {
      const uint8_t* u = across.data() + (y ? y - 1 : y) * w * 3;
      const uint8_t* m = across.data() + y * w * 3;
      const uint8_t* n = across.data() + (y + 1 < h ? y + 1 : y) * w * 3;
      uint8_t* o = plane.rgb.data() + y * w * 3;
      for (std::size_t i = 0; i < w * 3; ++i) o[i] = uint8_t((side * (u[i] + n[i]) + middle * m[i] + whole / 2) / whole);
    }
  }

  std::vector<Plane> planes_;
};

// The photo's file, open: its bytes handed to the decoder piece by piece from where it stands.
struct PhotoFile {
  int fd = -1;
  explicit PhotoFile(const std::string& path) {
    // A FIFO or a device is not waited on: only a regular file is opened.
    fd = outsidefile::OpenRegular(path.c_str());
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > kMostBytes)) {
      ::close(fd);
      fd = -1;
    }
    if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  ~PhotoFile() {
    if (fd >= 0) ::close(fd);
  }
  PhotoFile(const PhotoFile&) = delete;
  PhotoFile& operator=(const PhotoFile&) = delete;

  // From the file's start again; the end once stop is set.
  JpegByteSource FromStart(const std::atomic<bool>& stop) {
    ::lseek(fd, 0, SEEK_SET);
    return [this, &stop](uint8_t* to, std::size_t most) -> std::size_t {
      if (stop) return 0;
      for (;;) {
        const ssize_t n = ::read(fd, to, most);
        if (n >= 0) return std::size_t(n);
        if (errno != EINTR) return 0;
      }
    };
  }
};

// A decoded reduced picture: its levels, ready for the page.
struct ReducedLevels {
  int32_t result = -1;  // 0: decoded; else a failed decode
  std::vector<Plane> planes;
};

// A photo's frame and its reduced picture, decoded from the file as it is read. Fitted into a room
// at a finer level than 1/8, a picture at 1/8 is decoded first, to show while the fitted one is.
struct ReducedDecode {
  std::string file;
  int32_t result = -1;  // 0: decoded; else not a photo opened this way, or a failed decode
  JpegFrameInfo info;
  ReducedLevels picture;
  ReducedLevels coarse;  // the picture at 1/8 shown first (result -1: none)
  // The room the picture is fitted into on screen, when known (0: not known).
  int32_t roomWidth = 0, roomHeight = 0;
  bool coarseFirst = true;  // fitted into a room, the coarse picture is decoded first

  // The file opened and its frame found: false when it is not a photo opened this way.
  bool Read() {
    photo = std::make_unique<PhotoFile>(file);
    // A photo past the program's pixel ceiling is left to the usual open, which refuses it
    // before any decoding.
    const auto pixels = [this] { return uint64_t(info.width) * uint64_t(info.height); };
    // A photo its Exif orientation turns is left to the usual open too, which turns it upright.
    const auto upright = [this] {
      std::string head;
      return ::lseek(photo->fd, 0, SEEK_SET) == 0 &&
             raster::ReadHead(photo->fd, &head, uint64_t(kMostBytes)) == raster::kSuccess &&
             raster::JpegExifOrientation(reinterpret_cast<const uint8_t*>(head.data()), head.size()) == 1;
    };
    if (photo->fd >= 0 && JpegReadFrameInfo(photo->FromStart(stop_), info) == 0 && pixels() >= kLeastPixels &&
        pixels() <= kCeilingPixels && upright())
      return true;
    photo.reset();
    return false;
  }
  // The reduction the picture is decoded at: fitted into a known room, the one whose pixels the
  // page shows there (the page takes the level of the working copy's pyramid that is at least a
  // screen pixel a pixel, the same reduction), decoded to the means that level holds, so that the
  // full picture later shows the same; else enough for a window at about its own size.
  int32_t Scale() const {
    int32_t scale = 8;
    if (roomWidth > 0 && roomHeight > 0) {
      const double step = std::max(double(info.width) / roomWidth, double(info.height) / roomHeight);
      while (scale > 2 && double(scale) > step) scale /= 2;
      return scale;
    }
    const uint32_t longer = uint32_t(std::max(info.width, info.height));
    while (scale > 2 && longer / uint32_t(scale) < kLeastSide) scale /= 2;
    return scale;
  }
  // The picture at that reduction (and first the coarse one, told when done), with its levels.
  void Decode() {
    const int32_t scale = Scale();
    // A file of more scans than a camera or an editor writes is not decoded: each scan passes over
    // the whole image again.
    if (raster::CountJpegScans(photo->FromStart(stop_)) > raster::kMostJpegScans) {
      result = kJpegDecMalformed;
    } else {
      const bool means = roomWidth > 0 && roomHeight > 0 && !info.progressive;
      if (means && scale < 8 && coarseFirst) {
        coarse = Levels(8, JpegReduction::LowFrequencies);
        Tell([&] { coarseDone_ = true; });
        // Held here while the file that TESSALY_HOLD_FITTED_PICTURE names exists (Esc still stops
        // the decode): the X tests look at the coarse picture meanwhile.
        if (const char* hold = std::getenv("TESSALY_HOLD_FITTED_PICTURE"))
          while (!stop_ && ::access(hold, F_OK) == 0) ::usleep(10000);
        // Drawing the coarse picture comes first when the processors are busy.
        ::setpriority(PRIO_PROCESS, ::gettid(), 5);
      }
      picture = Levels(scale, means ? JpegReduction::Means : JpegReduction::LowFrequencies);
      result = picture.result;
    }
    if (stop_) result = kJpegDecTruncated;
    photo.reset();
  }

  // The same steps, each end told to the thread that takes the decode: the frame is known
  // before the decode ends.
  bool ReadAndTell() {
    const bool read = Read();
    Tell([&] {
      readDone_ = true;
      readOk_ = read;
      decoded_ = !read;
    });
    return read;
  }
  void DecodeAndTell() {
    Decode();
    Tell([&] { decoded_ = true; });
  }
  // Whether the file is a photo opened this way, once its frame is read.
  bool WaitRead() {
    std::unique_lock<std::mutex> hold(lock_);
    told_.wait(hold, [&] { return readDone_; });
    return readOk_;
  }
  void WaitDecoded() {
    std::unique_lock<std::mutex> hold(lock_);
    told_.wait(hold, [&] { return decoded_; });
  }
  // Whether the decode has ended (or only its coarse picture, when `coarseToo`), waiting for it up
  // to the time given.
  bool WaitDecodedFor(std::chrono::milliseconds most, bool coarseToo = false) {
    std::unique_lock<std::mutex> hold(lock_);
    return told_.wait_for(hold, most, [&] { return decoded_ || (coarseToo && coarseDone_); });
  }
  // Asks the decode to end: the file reads as ended from here on.
  void Stop() { stop_ = true; }
  bool Decoded() {
    std::lock_guard<std::mutex> hold(lock_);
    return decoded_;
  }
  // Whether a picture to show is decoded: the coarse one or the final one.
  bool AnyDecoded() {
    std::lock_guard<std::mutex> hold(lock_);
    return decoded_ || coarseDone_;
  }

 private:
  template <typename F>
  void Tell(F change) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      change();
    }
    told_.notify_all();
  }

  ReducedLevels Levels(int32_t scale, JpegReduction reduction) {
    ReducedLevels out;
    JpegScaledPicture decoded;
    out.result = JpegDecodeScaled(photo->FromStart(stop_), scale, decoded, kCeilingPixels, reduction);
    if (out.result != 0 || stop_) return out;
    const bool means = reduction == JpegReduction::Means && decoded.scale > 1;
    try {
      out.planes = ReducedImage::Planes(std::move(decoded), means, ReducedImage::kUsualTileSide);
    } catch (const std::bad_alloc&) {
      out.planes.clear();
      out.result = kJpegDecNoMemory;
    }
    return out;
  }

  std::unique_ptr<PhotoFile> photo;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::condition_variable told_;
  bool readDone_ = false, readOk_ = false, decoded_ = false, coarseDone_ = false;
};

// A decode's own thread, joined on the way out.
struct DecodeThread {
  // The name the decoding thread goes by (in the process's task list).
  static void Name() { ::pthread_setname_np(::pthread_self(), "photo-reduce"); }
  std::thread thread;
  ~DecodeThread() {
    if (thread.joinable()) thread.join();
  }
};

// The decode started ahead for a photo named at start-up; its thread is joined at exit.
struct AheadSlot {
  std::mutex lock;
  DecodeThread decoder;
  std::shared_ptr<ReducedDecode> decode;
  struct stat seen {};
};

AheadSlot& Ahead() {
  static AheadSlot slot;
  return slot;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The decode started ahead for that file (the same file, unchanged since), perhaps still going;
// null when none was.
std::shared_ptr<ReducedDecode> TakeAhead(const std::string& file) {
  AheadSlot& a = Ahead();
  std::lock_guard<std::mutex> hold(a.lock);
  if (!a.decode) return nullptr;
  std::shared_ptr<ReducedDecode> taken = std::move(a.decode);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !SameFile(st, a.seen)) return nullptr;
  return taken;
}

// The room a page is fitted into: the task window's (0 x 0 without one).
void TaskRoom(int32_t* width, int32_t* height) {
  RCT room{};
  if (const auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
      task != NULL_WIN && xvt_vobj_get_client_rect(task, &room)) {
    *width = room.right - room.left;
    *height = room.bottom - room.top;
  }
}

}  // namespace

void StartReducedPictureAhead(const std::string& file, bool fitted) {
  // Only a file that begins as a JPEG does is decoded ahead.
  uint8_t mark[2] = {0, 0};
  const int fd = outsidefile::OpenRegular(file.c_str());
  if (fd < 0) return;
  struct stat st {};
  const bool jpeg = ::fstat(fd, &st) == 0 && ::read(fd, mark, 2) == 2 && mark[0] == 0xFF &&
                    mark[1] == 0xD8;
  ::close(fd);
  if (!jpeg) return;
  AheadSlot& a = Ahead();
  std::lock_guard<std::mutex> hold(a.lock);
  // One not taken (its file was not opened this way) is stopped; one taken has ended.
  if (a.decode) a.decode->Stop();
  if (a.decoder.thread.joinable()) a.decoder.thread.join();
  a.seen = st;
  a.decode = std::make_shared<ReducedDecode>();
  a.decode->file = file;
  if (fitted) TaskRoom(&a.decode->roomWidth, &a.decode->roomHeight);
  try {
    a.decoder.thread = std::thread([d = a.decode, fitted] {
      DecodeThread::Name();
      // Start-up's own work comes first when the processors are busy.
      if (!fitted) ::setpriority(PRIO_PROCESS, ::gettid(), 5);
      if (d->ReadAndTell()) d->DecodeAndTell();
    });
  } catch (...) {
    a.decode.reset();
  }
}

namespace {

// The work area of the document's project window; null before it has one.
ProjectWorkArea* WorkAreaOf(TVarnekDoc* doc) {
  TVarnekWin* window = doc->GetProjectWindow();
  return window ? window->GetWorkArea() : nullptr;
}

// The working copy's progress. The idle loop does not run during the copy: the window's waiting
// tiles are rendered at each step, so that the reduced picture shows meanwhile. The copy is held at
// its first step while the file that TESSALY_HOLD_WORKING_COPY names exists (Esc still stops it):
// the X tests look at the reduced picture meanwhile, however fast the machine copies.
class HeldCopyProgress : public TProgressMonitor {
 public:
  HeldCopyProgress(TProgressMonitor* target, const char* hold, TVarnekDoc* doc)
      : target_(target), hold_(hold ? hold : ""), doc_(doc) {}
  void Begin(uint32_t t) override { target_->Begin(t); }
  int32_t Advance(uint32_t amount, int32_t absolute) override {
    while (!hold_.empty() && ::access(hold_.c_str(), F_OK) == 0) {
      xvt_app_process_pending_events();
      RenderWindow();
      if (target_->Update() == 0) return 0;
      ::usleep(10000);
    }
    hold_.clear();
    const int32_t go = target_->Advance(amount, absolute);
    RenderWindow();
    return go;
  }
  void End() override { target_->End(); }
  void Finish(int32_t hide) override { target_->Finish(hide); }
  void Idle() override { target_->Idle(); }
  void Show() override { target_->Show(); }
  int32_t Update() override { return target_->Update(); }
  void Hide() override { target_->Hide(); }

 private:
  void RenderWindow() {
    ProjectWorkArea* area = WorkAreaOf(doc_);
    if (area && area->RenderWaitingTiles() > 0) xvt_dwin_flush(area->GetXVTWindow());
  }

  TProgressMonitor* target_;  // not owned
  std::string hold_;
  TVarnekDoc* doc_;
};

// The reduced picture as the page's picture, registered with the picture service; null when it
// cannot be made.
TImagePicture* ReducedPicture(ReducedLevels& levels, const JpegFrameInfo& info, float dpi,
                              TImageFileService* pictures) {
  if (levels.result != 0 || levels.planes.empty()) return nullptr;
  const float reducedDpi = dpi * float(levels.planes.front().width) / float(info.width);
  auto* image = new (std::nothrow) ReducedImage(std::move(levels.planes), reducedDpi / 25.4f);
  if (!image) return nullptr;
  if (image->GetErrorState() != 0) {
    delete image;
    return nullptr;
  }
  // The view owns the image; the picture, the view.
  auto* view = new (std::nothrow) PImageView(image);
  if (!view) {
    delete image;
    return nullptr;
  }
  view->borrowed = 0;
  TImagePicture* shown = new (std::nothrow) TImagePicture(image, view, FicNom(), false);
  if (!shown) {
    delete view;
    return nullptr;
  }
  pictures->AddPicture(shown);
  return shown;
}

}  // namespace

int OpenPhotoReducedFirst(TVarnekDoc* doc, TFileServices* files, TImageFileService* pictures, ReportSink* reporter,
                          const std::string& file, uint32_t type, const std::function<TProgressMonitor*()>& showWindow) {
  if (!doc || !doc->GetModel() || !files || !pictures || !showWindow) return 0;
  if (type != TypeCode("JPEG")) return 0;
  // The reduced picture, decoded ahead or on a thread of its own while the resolution is found.
  std::shared_ptr<ReducedDecode> decode = TakeAhead(file);
  DecodeThread decoder;
  if (decode) {
    if (!decode->WaitRead()) return 0;
  } else {
    decode = std::make_shared<ReducedDecode>();
    decode->file = file;
    // The page is fitted into the task window at most.
    TaskRoom(&decode->roomWidth, &decode->roomHeight);
    if (!decode->ReadAndTell()) return 0;
    decoder.thread = std::thread([d = decode] {
      DecodeThread::Name();
      d->DecodeAndTell();
    });
  }
  const JpegFrameInfo& info = decode->info;
  // The page's size and resolution as the usual open finds them (the raster library's density:
  // the JFIF segment's in inches or centimetres, none for an aspect ratio). Without a JFIF
  // segment the library is asked; a photo it reads with other sides than the frame's is left to it.
  const NFSName name(file.c_str());
  const FileTypePtr fileType = FileTypePtr::ConstructFromCode(type);
  float dpi = 72.0f;
  if (info.jfif) {
    const auto perInch = [&](int32_t d) { return info.densityUnits == 2 ? int32_t(d * 2.54 + 0.5) : d; };
    const int32_t least = std::min(perInch(info.xDensity), perInch(info.yDensity));
    if (info.densityUnits != 0 && least > 0) dpi = float(least);
  } else {
    std::unique_ptr<TImageObject> object(files->OpenImageObject(name, fileType));
    const bool usable = object && object->OpenAsSource() == 0 && object->GetWidth() == uint32_t(info.width) &&
                        object->GetHeight() == uint32_t(info.height);
    if (!usable) return 0;
    if (object->IsResolutionKnown() && object->GetResolution() > 0) dpi = object->GetResolution();
  }

  // The page takes the photo's size at its resolution, and the reduced picture fills it.
  const double ew = double(info.width) * 25.4 / dpi, eh = double(info.height) * 25.4 / dpi;
  PageSettings& page = doc->GetModel()->Settings();
  page.SetResolution(float(dpi / 25.4), LengthUnit::Millimetre);
  page.SetWidth(float(ew), LengthUnit::Millimetre);
  page.SetHeight(float(eh), LengthUnit::Millimetre);

  // A photo still being reduced gets its window first, built while the decode goes on; the
  // reduced picture takes its place on the page when done (first the coarse one when there is one,
  // then the fitted one in its place).
  const bool windowFirst = !decode->Decoded();
  TProgressMonitor* progress = windowFirst ? showWindow() : nullptr;
  ProjectWorkArea* area = progress ? WorkAreaOf(doc) : nullptr;
  // From the window's showing until the working copy begins (which holds it itself), the window
  // answers (it is drawn again, its events are handled) with its input held as during the copy,
  // and Esc stops the open: nothing opens, and nothing is reported.
  struct HeldInput {
    TProgressMonitor* monitor = nullptr;
    bool held = false;
    void Hold(TProgressMonitor* m) {
      if (!m || held) return;
      monitor = m;
      monitor->Begin(0);
      held = true;
    }
    void Release() {
      if (held) monitor->End();
      held = false;
    }
    bool StopAsked() { return held && monitor->Update() == 0; }
    ~HeldInput() { Release(); }
  } input;
  input.Hold(progress);
  // The empty page is drawn only while nothing to show is decoded: a picture decoded meanwhile is
  // the window's first paint.
  if (area && !decode->AnyDecoded()) area->DrawWaitingPage();
  // Waits for a decode while the window answers; false once Esc stopped it.
  const auto await = [&](ReducedDecode& d, bool coarseToo) {
    bool stopped = input.StopAsked();
    if (!stopped && (!progress || d.Decoded() || (coarseToo && d.AnyDecoded()))) return true;
    while (!stopped && !d.WaitDecodedFor(std::chrono::milliseconds(20), coarseToo)) {
      xvt_app_process_pending_events();
      stopped = input.StopAsked();
    }
    if (stopped) {
      d.Stop();
      d.WaitDecoded();
    }
    return !stopped;
  };
  if (!await(*decode, true)) return -1;
  GraphicObjectRef photo(2);
  photo->SetFrame(RealRect(0, 0, ew, eh), RealTransform());
  auto* layered = static_cast<LayeredImageObject*>(photo.Get());
  TImagePicture* shown = nullptr;
  const auto show = [&](TImagePicture* picture) {
    layered->SetPicture(picture, nullptr, false);
    if (!shown) {
      CompositeObjectRef group;
      group->AddChild(photo);
      doc->AddObjects(group);
    } else {
      RealRect all(0, 0, ew, eh);
      doc->NotifyObservers(2, nullptr);
      doc->NotifyObservers(1, &all);
    }
    shown = picture;
  };
  // The coarse picture on screen while the fitted one is decoded.
  if (area && !decode->Decoded())
    if (TImagePicture* coarse = ReducedPicture(decode->coarse, info, dpi, pictures)) {
      show(coarse);
      area->DrawWaitingPage();
      if (!await(*decode, false)) return -1;
    }
  decode->WaitDecoded();
  TImagePicture* fitted = ReducedPicture(decode->picture, info, dpi, pictures);
  // Without a window yet, a photo whose reduced picture failed is left to the usual open; with
  // one, its working copy is made all the same.
  if (!fitted && !windowFirst) return 0;
  if (fitted) {
    // In the coarse one's place: the page is drawn again before the copy starts.
    if (shown && area) area->AwaitRedraw();
    show(fitted);
  }
  if (!windowFirst) {
    progress = showWindow();
    input.Hold(progress);
  }
  if (!area && progress) area = WorkAreaOf(doc);
  // On screen before the copy takes the main thread.
  if (area) area->DrawWaitingPage();
  if (input.StopAsked()) return -1;
  // A picture decoded before the task window gave its room (at start-up) is followed by the
  // fitted one, decoded meanwhile on a thread of its own.
  if (area && decode->roomWidth == 0 && !info.progressive) {
    auto fine = std::make_shared<ReducedDecode>();
    fine->file = file;
    fine->coarseFirst = false;
    TaskRoom(&fine->roomWidth, &fine->roomHeight);
    DecodeThread fineDecoder;
    if (fine->roomWidth > 0 && fine->roomHeight > 0 && fine->ReadAndTell()) {
      fineDecoder.thread = std::thread([fine] {
        DecodeThread::Name();
        fine->DecodeAndTell();
      });
      if (!await(*fine, false)) return -1;
      if (TImagePicture* fitted = ReducedPicture(fine->picture, fine->info, dpi, pictures)) {
        if (shown) area->AwaitRedraw();
        show(fitted);
        area->DrawWaitingPage();
        if (input.StopAsked()) return -1;
      }
    }
  }
  input.Release();
  int result = -1;
  if (progress) {
    if (reporter) reporter->ClearCode();
    HeldCopyProgress held(progress, std::getenv("TESSALY_HOLD_WORKING_COPY"), doc);
    // The working copy; a stop asked with Esc is not reported.
    if (TImagePicture* full = pictures->OpenImage(FicNom(name, fileType), nullptr, &held, reporter, false, false)) {
      const bool placed = shown != nullptr;
      show(full);
      if (!placed) {
        RealRect all(0, 0, ew, eh);
        doc->NotifyObservers(2, nullptr);
        doc->NotifyObservers(1, &all);
      }
      doc->SetModified(0);
      result = 1;
    }
  }
  return result;
}
