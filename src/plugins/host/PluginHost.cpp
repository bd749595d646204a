// The plug-in host: the folder scan, the run services and the callback suites, and running a module.
#include "plugins/host/PluginHost.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "framework/base/BusyCursor.h"
#include "engine/images/Progress.h"
#include "foundation/MemoryPool.h"
#include "plugins/host/FilterHost.h"
#include "plugins/host/FilterRun.h"
#include "power/CString.h"
#include "win/WinMemory.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

namespace {

// Finds filter modules in a folder, gives them their callback suites and run services, and runs
// one by command id. ScanFolder installs the suites, walks the folder and keeps the modules
// AcceptModule lets through. RunModule looks one up, runs it against a TSFilterPluginHostIF and
// turns the module's result and the host's state into an error record. The property suite has no
// context of its own and reaches the host through the current filter run, while abort, progress
// and busy cursor share aborted_, progress_ and watchSuspension_ in the host object.
std::function<TProgressMonitor*()>& ProgressFactory() {
  static std::function<TProgressMonitor*()> f;
  return f;
}

// ---- buffer suite: the memory pool ----

int16_t BufferAllocate(int32_t bytes, TqBufferId* id) {
  // Zero and negative sizes count as failures: the id becomes null and the answer is -108.
  void* p = bytes > 0 ? PoolAlloc(std::size_t(bytes)) : nullptr;
  *id = p;
  return p ? 0 : int16_t(-108);
}
// The id is the block's address itself, so locking only hands it back and unlocking has nothing to
// undo.
void* BufferLock(TqBufferId id, uint8_t) { return id; }
void BufferUnlock(TqBufferId) {}
void BufferRelease(TqBufferId id) { PoolFree(id); }
int32_t BufferSpace() {
  int32_t largest = 0, total = 0;
  GetPoolFreeSpace(largest, total);
  // Half of the largest free block, not of the total: with 64 MB as the largest, 32 MB is
  // answered.
  return largest / 2;
}

// ---- handle suite: movable global memory ----

TqHandle HandleNew(int32_t bytes) { return bytes >= 0 ? GlobalAlloc(GMEM_MOVEABLE, std::size_t(bytes)) : nullptr; }
void HandleDispose(TqHandle h) {
  if (h) GlobalFree(h);
}
int32_t HandleSize(TqHandle h) { return h ? int32_t(GlobalSize(h)) : 0; }
int16_t HandleResize(TqHandle h, int32_t bytes) {
  if (!h || bytes < 0) return -108;
  // Failure answers the negated system error code, cut to 16 bits.
  return GlobalReAlloc(h, std::size_t(bytes), GMEM_MOVEABLE) ? 0 : int16_t(-int32_t(GetLastError()));
}
void* HandleLock(TqHandle h, uint8_t) { return h ? GlobalLock(h) : nullptr; }
void HandleUnlock(TqHandle h) {
  if (!h) return;
  // GlobalUnlock answers nonzero while locks remain, so one call here undoes every nested lock;
  // the count keeps the loop finite.
  for (int i = 0; i < 65536 && GlobalUnlock(h); ++i) {
  }
}
void HandleRecover(int32_t) {}

// ---- image services: nearest neighbour over 16.16 coordinates ----

bool Inside(const TqRect16& b, int32_t row, int32_t col) {
  // Bottom and right are exclusive, as in all rectangles here.
  return row >= b.top && row < b.bottom && col >= b.left && col < b.right;
}
// Row and column are in the plane's own coordinates and must lie within its bounds; callers test
// with Inside first.
uint8_t* At(const TqImagePlane* p, int32_t row, int32_t col) {
  return static_cast<uint8_t*>(p->data) + int64_t(row - p->bounds.top) * p->row_bytes +
         int64_t(col - p->bounds.left) * p->col_bytes;
}

// Only columns are mapped, with one coordinate per pixel; the source row is the destination row.
int16_t Interpolate1D(TqImagePlane* source, TqImagePlane* destination, TqRect16* area, TqFixed* coords, int16_t) {
  if (!source || !destination || !area || !coords) return -30100;
  std::size_t k = 0;
  for (int32_t row = area->top; row < area->bottom; ++row) {
    if (row < source->bounds.top || row >= source->bounds.bottom) continue;
    for (int32_t col = area->left; col < area->right; ++col, ++k) {
      // The shift drops the fraction: 0x28000, which is 2.5, reads column 2.
      const int32_t sc = coords[k] >> 16;
      if (Inside(source->bounds, row, sc) && Inside(destination->bounds, row, col))
        *At(destination, row, col) = *At(source, row, sc);
    }
  }
  return 0;
}

// Coordinates come in pairs, row first. The index moves on for pixels outside either plane too, so
// the list stays in step with the area.
int16_t Interpolate2D(TqImagePlane* source, TqImagePlane* destination, TqRect16* area, TqFixed* coords, int16_t) {
  if (!source || !destination || !area || !coords) return -30100;
  std::size_t k = 0;
  for (int32_t row = area->top; row < area->bottom; ++row)
    for (int32_t col = area->left; col < area->right; ++col, k += 2) {
      const int32_t sr = coords[k] >> 16, sc = coords[k + 1] >> 16;
      if (Inside(source->bounds, sr, sc) && Inside(destination->bounds, row, col))
        *At(destination, row, col) = *At(source, sr, sc);
    }
  return 0;
}

// ---- property suite: the run's host interface ----

int16_t PropertyGet(uint32_t sig, uint32_t key, int32_t index, intptr_t* simple, TqHandle* complex) {
  // With no run in progress there is no host to ask, and the property counts as missing.
  FilterRunState* run = CurrentFilterRun();
  return run && run->host ? run->host->GetProperty(sig, key, index, simple, complex) : int16_t(-30901);
}
int16_t PropertySet(uint32_t sig, uint32_t key, int32_t index, intptr_t simple, TqHandle complex) {
  FilterRunState* run = CurrentFilterRun();
  return run && run->host ? run->host->SetProperty(sig, key, index, simple, complex) : int16_t(-30901);
}

// ---- display: RGB pixel maps onto a paint device of the toolkit ----

int16_t DisplayPixels(const TqPixelMap* source, const TqRect16* rect, int32_t row, int32_t col, void* device) {
  if (!source || !rect || source->image_mode != TQ_MODE_RGB) return -30900;
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  // An empty area is a success and is answered before the device is looked at, so a null device
  // doesn't matter then.
  if (w <= 0 || h <= 0) return 0;
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) return -108;
  const uint8_t* base = static_cast<const uint8_t*>(source->base);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = base + int64_t(rect->top - source->bounds.top + y) * source->row_bytes +
                         int64_t(rect->left - source->bounds.left + x) * source->col_bytes;
      // With more than one byte per column the three samples are neighbours; with one they lie in
      // separate planes, plane_bytes apart.
      const int32_t step = source->col_bytes > 1 ? 1 : source->plane_bytes;
      line[x] = qRgb(p[0], p[step], p[2 * step]);
    }
  }
  auto* target = static_cast<QPaintDevice*>(device);
  if (!target) return -30900;
  QPainter painter(target);
  // Qt leaves the painter inactive when it can't paint on the device, and drawing would then do
  // nothing without telling the module.
  if (!painter.isActive()) return -30900;
  // QPoint takes x first, so the column comes before the row.
  painter.drawImage(QPoint(col, row), image);
  return 0;
}

// These two do nothing, but they give the record procedures a module can call.
void ProcessEvent(void*) {}
void HostProc(int16_t, intptr_t*) {}

TqBufferProcs gBuffer{2, 5, BufferAllocate, BufferLock, BufferUnlock, BufferRelease, BufferSpace};
TqHandleProcs gHandle{1, 7, HandleNew, HandleDispose, HandleSize, HandleResize, HandleLock, HandleUnlock, HandleRecover};
TqImageServicesProcs gImageServices{1, 2, Interpolate1D, Interpolate2D};
TqPropertyProcs gProperty{1, 2, PropertyGet, PropertySet};

TqHandle TextHandle(const std::string& text) {
  // The text goes in without a closing zero; its length is the size of the handle.
  TqHandle h = GlobalAlloc(GMEM_MOVEABLE, text.size());
  if (!h) return nullptr;
  if (void* p = GlobalLock(h)) {
    std::memcpy(p, text.data(), text.size());
    GlobalUnlock(h);
  }
  return h;
}

}  // namespace

PluginSuites& InstalledPluginSuites() {
  static PluginSuites s;
  return s;
}

// Runs again for every subfolder of a scan, which changes nothing, since the same tables are set
// each time.
void InstallPluginSuites() {
  PluginSuites& s = InstalledPluginSuites();
  s.buffer = &gBuffer;
  s.handle = &gHandle;
  s.imageServices = &gImageServices;
  s.property = &gProperty;
  s.displayPixels = DisplayPixels;
  s.processEvent = ProcessEvent;
  s.hostProc = HostProc;
}

std::function<TProgressMonitor*()> SetPluginProgressFactory(std::function<TProgressMonitor*()> make) {
  // The former factory goes back to the caller, who can set it again afterwards.
  std::function<TProgressMonitor*()> previous = std::move(ProgressFactory());
  ProgressFactory() = std::move(make);
  return previous;
}

TqMonitor PhotoshopPlugin::PSHostIF::GetMonitor() const {
  return TqMonitor{0x1CCCC, 0xA000, 0x570A, 0x47AE, 0x9851, 0x27AE, 0x11EB, 0x500D, 0x5439, 0x8000};
}

// ---- run services ----

TSPluginHostIF::~TSPluginHostIF() { EndProgress(); }

uint8_t TSPluginHostIF::TestAbort() {
  int vk = 0;
  BOOL control = FALSE;
  // The key is only looked at first and taken out when it is Escape, so other keys stay waiting.
  if (PeekKeyDown(&vk, &control) && vk == VK_ESCAPE) {
    TakeKeyDown();
    // Stays set until ResetProgress, so every later test answers the abort as well.
    aborted_ = 1;
    if (progress_) progress_->End();
  }
  if (watchSuspension_ == 0) ResumeBusyCursor();
  return aborted_;
}

void TSPluginHostIF::UpdateProgress(int32_t done, int32_t total) {
  if (!progress_) {
    // The monitor is made at the first report, so a module that reports nothing shows none.
    // Without a factory the plain monitor is used; a factory may answer null, and then the report
    // shows nothing.
    progress_.reset(ProgressFactory() ? ProgressFactory()() : new TProgressMonitor);
    // Negative counts are raised to 0 before the cast, which would otherwise turn them into huge
    // ones.
    if (progress_) progress_->Begin(uint32_t(std::max(total, 0)));
  }
  if (progress_ && total > 0) {
    // A cancelled monitor stops the run; a report never takes back an Escape already seen.
    if (progress_->Advance(uint32_t(std::max(done, 0)), 1) == 0) {
      aborted_ = 1;
      progress_->End();
    }
  }
  if (watchSuspension_ == 0) ResumeBusyCursor();
}

void TSPluginHostIF::ResetProgress() {
  EndProgress();
  aborted_ = 0;
  HideBusyCursor();
}

void TSPluginHostIF::EndProgress() {
  if (progress_) progress_->Finish(1);
  // Dropping the monitor lets the next report begin a new one.
  progress_.reset();
}

int16_t TSPluginHostIF::GetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple,
                                    TqHandle* complex) {
  // Answers for the common signature and for the host's own; anything else counts as a missing
  // property.
  if (signature != FourCharCode("8BIM") && signature != signature_) return -30901;
  auto put = [&](intptr_t v) {
    // A caller may pass null to learn only whether the property exists.
    if (simple) *simple = v;
    return int16_t(0);
  };
  if (key == FourCharCode("clpa") || key == FourCharCode("tgpa") || key == FourCharCode("wkpa")) return put(-1);
  if (key == FourCharCode("intp")) return put(1);
  if (key == FourCharCode("nupa")) return put(0);
  if (key == FourCharCode("wtch")) return put(watchSuspension_);
  PSImage::Info* image = propertyImage_;
  if (key == FourCharCode("mode")) {
    if (!image) return -30901;
    // The bit's number, as in the record's image_mode: mode bit 8 gives 3.
    int mode = 0;
    while ((1 << mode) < image->GetModeBit() && mode < 31) ++mode;
    return put(mode);
  }
  if (key == FourCharCode("nuch")) return image ? put(image->GetPlanes()) : int16_t(-30901);
  if (key == FourCharCode("nmch")) {
    if (!image || index < 0 || index >= image->GetPlanes()) return -30901;
    long id = 0;
    const bool alpha = image->GetPlanes() == 4;
    // The fourth of four planes is named first, whatever the mode. Other names follow the mode
    // bit: with 8, index 1 gives 16168 + 2 = 16170.
    if (alpha && index == 3) id = 16162;
    else if (image->GetModeBit() == 8 && index <= 2) id = 16168 + 2 * index;
    else if (image->GetModeBit() == 2 && index == 0) id = 16164;
    else if (image->GetModeBit() == 4 && index == 0) id = 16166;
    // A plane without a name in the resources counts as a missing property, not as an empty text.
    if (!id) return -30901;
    if (complex) *complex = TextHandle(CString(id).str());
    return 0;
  }
  if (key == FourCharCode("titl")) {
    if (!image) return -30901;
    if (complex) *complex = TextHandle(image->GetName());
    return 0;
  }
  return -30901;
}

int16_t TSPluginHostIF::SetProperty(uint32_t signature, uint32_t key, int32_t, intptr_t simple, TqHandle) {
  // A foreign signature is answered with 0 and no effect, while an unknown key under a known
  // signature is an error.
  if (signature != FourCharCode("8BIM") && signature != signature_) return 0;
  if (key != FourCharCode("wtch")) return -30901;
  // While this is nonzero, TestAbort and UpdateProgress leave the busy cursor hidden.
  watchSuspension_ = int16_t(simple);
  if (watchSuspension_) HideBusyCursor();
  return 0;
}

int32_t TSPluginHostIF::SpaceAvailable() {
  int32_t largest = 0, total = 0;
  GetPoolFreeSpace(largest, total);
  const uint64_t physical = ReadMemoryStatus().availPhys;
  // The smaller of free physical memory and the largest pool block; as the latter is a 32-bit
  // value, the result always fits.
  return int32_t(std::min<uint64_t>(physical, uint64_t(std::max(largest, 0))));
}

void* TSPluginHostIF::GetPlatformData() {
  // The system's id of the program's top-level window the user works in (else the task window's),
  // which a module's own window is kept over.
  QWidget* widget = QApplication::activeWindow();
  if (!widget) {
    const auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
    widget = task ? xvt_native_widget(task) : nullptr;
  }
  // Kept in a member because the module gets its address, which must stay valid after this call.
  // It is 0 when there is no window.
  windowHandle_ = widget && widget->window() ? int32_t(uint32_t(widget->window()->winId())) : 0;
  return &windowHandle_;
}

// ---- the host ----

uint32_t ExtensionCode(const std::string& path) {
  const std::size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
  uint32_t code = uint32_t('.') << 24;
  // A dot in a folder's name is no extension: "/a.b/c" gives only the leading dot.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return code;
  for (int i = 0; i < 3; ++i) {
    const std::size_t at = dot + 1 + std::size_t(i);
    // Case doesn't matter and missing characters become zero bytes. Only three are read, so
    // ".8BFX" gives the same code as ".8bf".
    const char c = at < path.size() ? char(std::tolower(static_cast<unsigned char>(path[at]))) : '\0';
    code |= uint32_t(uint8_t(c)) << (8 * (2 - i));
  }
  return code;
}

void PluginHost::SortByCommandId() {
  // Stable, so modules with equal ids keep the order in which the scan found them.
  std::stable_sort(modules_.begin(), modules_.end(),
                   [](const auto& a, const auto& b) { return a->CommandId() < b->CommandId(); });
}

// Answers the first module whose id is not below the one asked for, which is the nearest only
// while the list is sorted. The caller has to compare the id when it needs an exact match.
GenPlugin* PluginHost::FindByCommandId(uint32_t id) const {
  for (const auto& m : modules_)
    if (m->CommandId() >= id) return m.get();
  return nullptr;
}

int32_t TSPluginHost::ScanFolder(const std::string& folder, const std::function<void(const std::string&)>& callback) {
  InstallPluginSuites();
  DIR* dir = ::opendir(folder.c_str());
  // A missing folder is told apart from one that can't be opened; every other cause is reported as
  // denied access.
  if (!dir) return -int32_t(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  // Listing order is the file system's; sorted, a scan gives the same ids every time.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    // Hidden entries (a leading dot) are skipped.
    if (name[0] == '.') continue;
    const std::string path = folder + "/" + name;
    struct stat st {}, link {};
    // lstat describes the link and stat its target. A broken link fails the second and is skipped,
    // while a link to a file is loaded like the file.
    if (::lstat(path.c_str(), &link) != 0 || ::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A linked folder is not followed: it could lead the scan in circles.
      if (S_ISLNK(link.st_mode)) continue;
      // The answer is dropped, so a subfolder that can't be opened doesn't stop the rest of the
      // scan.
      ScanFolder(path, callback);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    // The callback comes once per file that gave at least one module, not once per module.
    if (LoadModuleFile(path, ExtensionCode(path)) && callback) {
      std::string shortName = name.substr(0, name.find_last_of('.'));
      callback(shortName.substr(0, 255));
    }
  }
  return 0;
}

int TSPluginHost::LoadModuleFile(const std::string& path, uint32_t extension) {
  // Only filter modules: by extension (the kind of a file is not known before it is read).
  if (extension != FourCharCode(".8bf") && extension != FourCharCode(".8bp")) return 0;
  PluginLibrary library(path);
  if (library.Load(false) != 0) return 0;
  int added = 0;
  PropertyList list;
  // One file can describe several modules; each list is judged alone, and a rejected one doesn't
  // keep the others out.
  while (library.NextPropertyList(&list)) {
    if (!list.HasKind()) continue;
    const uint32_t host = list.Host();
    if (host != signature_ && host != kAnyHost) continue;
    if (!list.HasCode()) continue;
    std::unique_ptr<GenPlugin> module = MakeFilterPlugin(path, 14, list);
    // A module turned down here is freed at the end of this pass, as the pointer still owns it.
    if (module && module->HasCode() && AcceptModule(*module)) {
      modules_.push_back(std::move(module));
      added = 1;
    }
  }
  return added;
}

int TSPluginHost::AcceptModule(GenPlugin& module) {
  if (module.Kind() == FourCharCode("8BAM")) {
    // Only the first five characters count, compared with two fixed spellings and the start of a
    // text from the resources.
    const std::string first = module.Name().substr(0, 5);
    return first == "TWAIN" || first == "Twain" || first == CString(16112).str().substr(0, 5) ? 0 : 1;
  }
  if (module.Kind() == FourCharCode("8BFM")) return (static_cast<PSFilterPlugin&>(module).modeSet & 8) ? 1 : 0;
  return 1;
}

namespace {

void FillRecord(GenPlugin& module, TSFilterPluginHostIF& host, PluginErrorRecord* record) {
  *record = PluginErrorRecord();
  const PluginResult& r = module.Result();
  // The module's own failure goes before anything the host noted. Classes 0 and 9 count as no
  // failure, and the host's state decides instead.
  if (r.errorClass != 0 && r.errorClass != 9) {
    // A positive code is a message the module showed itself, except for a module process that
    // ended (the code is then the signal or the exit status).
    if ((r.code > 0 && r.errorClass < kModuleEndedUnexpectedly) || r.errorClass == 3) {
      record->errorClass = 4;
    } else {
      // Only this class carries the module's text, along with its error class and code.
      record->errorClass = 1;
      record->values[0] = r.errorClass;
      record->values[1] = r.code;
      record->moduleText = r.text;
    }
    return;
  }
  // The record was cleared on entry, so returning here reports success.
  if (host.HostState() == 0) return;
  if (host.HostState() == kHostStateNothingWritten) {
    record->errorClass = 4;
  } else if (host.HostState() == kHostStateImageFailed) {
    record->errorClass = 3;
    record->values[0] = host.ImageErrorClass();
  } else {
    record->errorClass = 2;
    record->values[0] = host.HostState();
  }
  // Shared by the three host outcomes above; its meaning depends on the class just set.
  record->values[1] = host.Detail();
}

}  // namespace

int PluginHost::RunModule(uint32_t commandId, TSFilterImage* image, FilterRunClient* client,
                          PluginErrorRecord* record) {
  *record = PluginErrorRecord();
  GenPlugin* module = FindByCommandId(commandId);
  // The lookup may answer the next higher id, so a deleted or unknown id must be caught here
  // before the wrong module runs.
  if (!module || module->CommandId() != commandId || !image) {
    record->errorClass = 1;
    record->values[0] = 4;
    record->values[1] = -43;
    return 1;
  }
  // One host object serves the run and its possible repeat; its destructor ends the progress
  // display on return.
  TSFilterPluginHostIF host(this, image, client);
  // The module's code runs in a process of its own: whatever it does, the program goes on.
  auto run = [&] {
    // Only filters take the isolated way; modules of other kinds go through Run directly.
    if (module->Kind() == FourCharCode("8BFM")) static_cast<PSFilterPlugin*>(module)->RunIsolated(&host);
    else module->Run(&host);
  };
  // Keys typed during the run wait for the abort test and the end of the run.
  xvt_native_hold_keys(true);
  run();
  FillRecord(*module, host, record);
  if (record->errorClass == 2 && record->values[0] == kHostStateRunAgain) {
    // Called before the second run so that it can't ask for a third. FillRecord clears the record
    // first, so only the second outcome is reported.
    host.NoMoreRepeats();
    run();
    FillRecord(*module, host, record);
  }
  // Released only after the possible repeat, so keys typed between the two runs are held as well.
  xvt_native_hold_keys(false);
  return record->errorClass != 0 ? 1 : 0;
}
