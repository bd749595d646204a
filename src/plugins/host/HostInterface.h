#pragma once
// What a running module reaches of the host: the run services (abort, progress, properties,
// memory, window, monitor) and the filter operations over one image, its mask and its destination.
#include <cstdint>
#include <cstring>

#include "plugins/host/PluginModule.h"
#include "plugins/host/TessalyPlugin.h"

// An area a module asks for: rectangle, planes, plane map, sampling scale and padding
// (-1 edge replication, -2 none, 0-255 a fill value).
struct FilterRequest {
  TqRect16 rect{0, 0, 0, 0};
  int16_t loPlane = 0, hiPlane = 0;
  const int* planeMap = nullptr;
  float scale = 1.0f;
  int16_t padding = TQ_PAD_NONE;
  int Width() const { return rect.right - rect.left; }
  int Height() const { return rect.bottom - rect.top; }
  int Planes() const { return hiPlane - loPlane + 1; }
};

// A module-side pixel buffer's layout.
struct FilterBuffer {
  int32_t colBytes = 0, rowBytes = 0, planeBytes = 1;
  uint8_t* data = nullptr;
};

// The request's area copied between two buffers of its size, a row or a pixel's planes at a time.
inline void CopyFilterArea(const FilterRequest& q, const FilterBuffer& from, const FilterBuffer& to) {
  const int planes = q.Planes();
  for (int y = 0; y < q.Height(); ++y) {
    const uint8_t* s = from.data + int64_t(from.rowBytes) * y;
    uint8_t* o = to.data + int64_t(to.rowBytes) * y;
    if (from.colBytes == planes && to.colBytes == planes) {
      std::memcpy(o, s, std::size_t(q.Width()) * std::size_t(planes));
      continue;
    }
    for (int x = 0; x < q.Width(); ++x, s += from.colBytes, o += to.colBytes) std::memcpy(o, s, std::size_t(planes));
  }
}

namespace PSImage {
// An image as a module sees it.
class Info {
 public:
  virtual ~Info() = default;
  virtual std::string GetName() const = 0;
  virtual int32_t GetModeBit() const { return 8; }
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // Pixels per millimetre at the image's level.
  virtual float GetHorizontalResolution() const = 0;
  virtual float GetVerticalResolution() const = 0;
  virtual int32_t GetBitsPerSample() const { return 8; }
  virtual int32_t GetPlanes() const = 0;
};
}  // namespace PSImage

class GenPlugin::HostInterface {
 public:
  virtual ~HostInterface() = default;
  virtual uint32_t GetSignature() const = 0;
  virtual int32_t GetSerialNumber() const { return 0; }
  virtual uint8_t TestAbort() = 0;
  virtual void UpdateProgress(int32_t done, int32_t total) = 0;
  virtual int16_t GetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple, TqHandle* complex) = 0;
  virtual int16_t SetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t simple, TqHandle complex) = 0;
};

class PhotoshopPlugin::PSHostIF : public GenPlugin::HostInterface {
 public:
  virtual int32_t SpaceAvailable() = 0;
  // Points to the native handle of the program's current window.
  virtual void* GetPlatformData() = 0;
  virtual uint32_t GetSupportedModes() const { return 14; }
  virtual TqMonitor GetMonitor() const;
  virtual int32_t ReserveBufferSpace(int32_t bytes) { (void)bytes; return 0; }
};

class PSFilterPlugin::PSFilterHostIF : public PhotoshopPlugin::PSHostIF {
 public:
  virtual int WantsParameters() const { return 1; }
  virtual int SupportsPadding() const { return 1; }
  virtual int SupportsAbsolute() const { return 0; }
  virtual int GetSamplingSupport() const { return 2; }
  // The image to filter (the run ends without selectors when there is none).
  virtual PSImage::Info* GetImage() = 0;
  virtual int16_t GetFilterCase() const = 0;
  // Empty (all zero) for the whole image.
  virtual TqRect16 GetFilterRect() const = 0;
  virtual int HasMask() const = 0;
  virtual TqColour16 GetForeground() const { return TqColour16{0, 0, 0}; }
  virtual TqColour16 GetBackground() const { return TqColour16{0xFFFF, 0xFFFF, 0xFFFF}; }
  virtual void GetInputTileSize(int16_t* width, int16_t* height) const = 0;
  virtual void GetOutputTileSize(int16_t* width, int16_t* height) const = 0;
  virtual void GetMaskTileSize(int16_t* width, int16_t* height) const { *width = *height = 0; }
  virtual int32_t CopySourceToDestination() = 0;
  virtual int32_t ReadImageData(const FilterRequest& request, const FilterBuffer& buffer) = 0;
  virtual int32_t ReadMaskData(const FilterRequest& request, const FilterBuffer& buffer) = 0;
  virtual int32_t ReadOutputData(const FilterRequest& request, const FilterBuffer& buffer) = 0;
  // The output area while source holds the image's own pixels of the same rectangle and planes
  // (the module's input, read in the same advance): a host whose destination still shows the image
  // there may copy them instead of reading them again.
  virtual int32_t ReadOutputDataFrom(const FilterRequest& request, const FilterBuffer& buffer,
                                     const FilterBuffer& source) {
    (void)source;
    return ReadOutputData(request, buffer);
  }
  virtual int32_t WriteOutputData(const FilterRequest& request, const FilterBuffer& buffer, bool masked) = 0;
  // A host may still be carrying out writes it answered 0 for: nonzero once one of them failed;
  // with wait, after all of them are done.
  virtual int32_t PendingWriteResult(bool wait) {
    (void)wait;
    return 0;
  }
  virtual void EndFilter(bool failed, bool nothingWritten, bool cannotUndo) = 0;
};
