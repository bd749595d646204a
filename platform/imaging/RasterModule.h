#pragma once
// The raster codecs' module ("raster"): GraphicsMagick and libjpeg are loaded with it on the
// library's first decode, encode or format question, not at the program's start.
#include <cstdint>

#include "imaging/RasterLibrary.h"

namespace raster {

// The module's functions, one per library function that needs its codecs. The library's own state
// (options, status callback, FlashPix writer) is handed to it when loaded and on every change.
struct RasterCalls {
  int32_t version;
  void (*setOptions)(const Options& options);
  StatusCallback (*setStatusCallback)(StatusCallback callback);
  void (*setFlashPixWriter)(FlashPixWriter writer);
  bool (*canRead)(int32_t format);
  bool (*canWrite)(int32_t format);
  int32_t (*getFileInfo)(const char* path, FileInfo* info);
  int32_t (*loadWithRows)(const char* path, Bitmap* bitmap, int32_t bits, int32_t order, int32_t flags,
                          RowCallback callback, void* user);
  int32_t (*loadWhole)(const char* path, Bitmap* bitmap, int32_t bits, int32_t order);
  int32_t (*readStamp)(const char* path, Bitmap* bitmap);
  int32_t (*saveWithRows)(const char* path, Bitmap* bitmap, int32_t format, int32_t bits, int32_t quality,
                          RowCallback callback, void* user);
  int32_t (*saveBitmap)(const char* path, const Bitmap& bitmap, int32_t format, int32_t bits, int32_t quality);
  int32_t (*convertFile)(const char* source, const char* destination, int32_t format, int32_t width,
                         int32_t height, int32_t bits, int32_t quality);
  int32_t (*writeStamp)(const char* path, int32_t kind, int32_t size, int32_t quality);
  int32_t (*resize)(const Bitmap& source, Bitmap* destination);
};

// Raised whenever RasterCalls changes.
constexpr int32_t kRasterCallsVersion = 1;
constexpr const char* kRasterModule = "raster";
// extern "C" const RasterCalls* tessaly_raster_calls();
constexpr const char* kRasterEntry = "tessaly_raster_calls";

}  // namespace raster
