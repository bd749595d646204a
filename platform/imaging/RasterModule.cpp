// The library's functions that need codecs, answered by the module "raster" once it is loaded.
#include "imaging/RasterModule.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "win/ProgramModules.h"

namespace raster {

namespace {

Options gOptions;
StatusCallback gStatus = nullptr;
FlashPixWriter gFlashPixWriter = nullptr;
// Stays null until the module has been found and given the settings above, so the setters can use
// it to forward a change without causing a load.
std::atomic<const RasterCalls*> gLoaded{nullptr};

// The module's functions, loaded on the first call; null when it is missing.
const RasterCalls* Calls() {
  static std::once_flag once;
  // A failed lookup also returns normally and so uses up the flag: the module is not looked for
  // again, and later calls keep getting null. Threads arriving during the first load wait here
  // until it ends.
  std::call_once(once, [] {
    const RasterCalls* calls = programmodule::Table<RasterCalls>(kRasterModule, kRasterEntry, kRasterCallsVersion);
    if (!calls) return;
    // Settings made before the load exist only in this file's variables, so they are handed over
    // before the pointer is published; a caller that gets the table finds them already applied.
    calls->setOptions(gOptions);
    calls->setStatusCallback(gStatus);
    calls->setFlashPixWriter(gFlashPixWriter);
    gLoaded = calls;
  });
  return gLoaded;
}

}  // namespace

void GetOptions(Options* out) { *out = gOptions; }

// Keeps the copy that GetOptions reads and a later load hands over, then forwards it if the module
// is there. Setting options therefore never loads the codecs.
void SetOptions(const Options& options) {
  gOptions = options;
  if (const RasterCalls* c = gLoaded) c->setOptions(options);
}

StatusCallback SetStatusCallback(StatusCallback callback) {
  // The previous callback comes from this file's own copy, so the answer is the same whether or
  // not the module is loaded; what the module's setter returns is ignored.
  StatusCallback old = gStatus;
  gStatus = callback;
  if (const RasterCalls* c = gLoaded) c->setStatusCallback(callback);
  return old;
}

void SetFlashPixWriter(FlashPixWriter writer) {
  gFlashPixWriter = writer;
  if (const RasterCalls* c = gLoaded) c->setFlashPixWriter(writer);
}

// False means either that the module is missing or that it cannot read the format; the two are not
// told apart.
bool CanRead(int32_t format) {
  const RasterCalls* c = Calls();
  return c && c->canRead(format);
}

bool CanWrite(int32_t format) {
  // FlashPix depends only on whether a writer is registered, so this answer neither loads the
  // module nor needs it.
  if (format == kFormatFlashPix) return gFlashPixWriter != nullptr;
  const RasterCalls* c = Calls();
  return c && c->canWrite(format);
}

int32_t GetFileInfo(const char* path, FileInfo* info) {
  const RasterCalls* c = Calls();
  return c ? c->getFileInfo(path, info) : kModuleMissing;
}

int32_t LoadWithRows(const char* path, Bitmap* bitmap, int32_t bits, int32_t order, int32_t flags,
                     RowCallback callback, void* user) {
  const RasterCalls* c = Calls();
  // Without the module the callback is never called and the bitmap is left as it was.
  return c ? c->loadWithRows(path, bitmap, bits, order, flags, callback, user) : kModuleMissing;
}

int32_t LoadWhole(const char* path, Bitmap* bitmap, int32_t bits, int32_t order) {
  const RasterCalls* c = Calls();
  return c ? c->loadWhole(path, bitmap, bits, order) : kModuleMissing;
}

int32_t ReadStamp(const char* path, Bitmap* bitmap) {
  const RasterCalls* c = Calls();
  return c ? c->readStamp(path, bitmap) : kModuleMissing;
}

int32_t SaveWithRows(const char* path, Bitmap* bitmap, int32_t format, int32_t bits, int32_t quality,
                     RowCallback callback, void* user) {
  const RasterCalls* c = Calls();
  return c ? c->saveWithRows(path, bitmap, format, bits, quality, callback, user) : kModuleMissing;
}

int32_t SaveBitmap(const char* path, const Bitmap& bitmap, int32_t format, int32_t bits, int32_t quality) {
  const RasterCalls* c = Calls();
  return c ? c->saveBitmap(path, bitmap, format, bits, quality) : kModuleMissing;
}

int32_t ConvertFile(const char* source, const char* destination, int32_t format, int32_t width,
                    int32_t height, int32_t bits, int32_t quality) {
  const RasterCalls* c = Calls();
  return c ? c->convertFile(source, destination, format, width, height, bits, quality) : kModuleMissing;
}

int32_t WriteStamp(const char* path, int32_t kind, int32_t size, int32_t quality) {
  const RasterCalls* c = Calls();
  return c ? c->writeStamp(path, kind, size, quality) : kModuleMissing;
}

int32_t Resize(const Bitmap& source, Bitmap* destination) {
  const RasterCalls* c = Calls();
  return c ? c->resize(source, destination) : kModuleMissing;
}

}  // namespace raster
