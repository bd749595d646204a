#pragma once
// The port printed bands go through: it holds the job's device-context record and stretches band
// bitmaps onto the device; its seven path operations (clipping paths) do nothing on an ordinary
// printer. The band bitmap is a 24-bit bottom-up device-independent bitmap in the Windows layout.
#include <cstdint>
#include <vector>

#include "foundation/IntRect.h"
#include "xvt/xvt_defs.h"

// The device side of a printer port: raster capabilities and the stretched transfer of a band.
class PrintSurface {
 public:
  virtual ~PrintSurface() = default;
  // RC_BITBLT (0x8), RC_STRETCHDIB (0x2000) and their kin.
  virtual uint32_t RasterCaps() = 0;
  // Draws the source rectangle of the 24-bit bottom-up bitmap onto the destination rectangle;
  // false on failure.
  virtual bool StretchBits(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw,
                           int32_t sh, const uint8_t* bits, int32_t width, int32_t height) = 0;
  // The last system error (0 when none).
  virtual uint16_t LastError() = 0;
};

struct PrinterDeviceContext {
  PrintSurface* device = nullptr;
  float xScale = 72 / 25.4f;  // device units per millimetre
  float yScale = 72 / 25.4f;
  // The record shared by ports that are not attached.
  static PrinterDeviceContext& Default();
};

enum : uint32_t { RC_BITBLT = 0x8, RC_STRETCHDIB = 0x2000 };

class BandBitmap {
 public:
  BandBitmap(int16_t width, int16_t height, int16_t dpi);
  ~BandBitmap() { FreeBits(); }
  BandBitmap(const BandBitmap&) = delete;
  BandBitmap& operator=(const BandBitmap&) = delete;

  // Allocates capacity width x capacity height x 4 bytes; 0 or the system's error code.
  uint16_t AllocBits(uint8_t** out);
  void FreeBits();
  // Within the capacity: sets the size and answers true; else changes nothing.
  bool Resize(int32_t width, int32_t height);
  int32_t RowBytes() const { return (3 * mWidth + 3) & ~3; }

  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  uint32_t SizeImage() const { return mSizeImage; }
  int32_t PelsPerMeterX() const { return mXPels; }
  int32_t PelsPerMeterY() const { return mYPels; }
  uint8_t* Bits() const { return mBits; }
  // The 40-byte header as stored (little-endian).
  std::vector<uint8_t> Header() const;

 private:
  int32_t mWidth, mHeight;
  uint32_t mSizeImage;
  int32_t mXPels, mYPels;
  uint8_t* mBits = nullptr;
  int16_t mCapWidth, mCapHeight;
};

class PrinterPort {
 public:
  PrinterPort() = default;
  virtual ~PrinterPort() = default;

  virtual void SetMatrix(double, double, double, double, double, double) {}
  virtual void NewPath() {}
  virtual void ClosePath() {}
  virtual void MoveTo(double, double) {}
  virtual void LineTo(double, double) {}
  virtual void CurveTo(double, double, double, double, double, double) {}
  virtual void Clip(bool /*evenOdd*/, bool /*flatten*/) {}

  // Uses the record from then on and reads its device's raster capabilities.
  void Attach(PrinterDeviceContext* record);
  // 0, or the system error of a failed transfer or of a device that cannot transfer bitmaps.
  uint16_t DrawBitmap(const BandBitmap& bitmap, const RCT& source, const RCT& dest);
  const PrinterDeviceContext& Record() const { return *mRecord; }

 protected:
  PrinterDeviceContext* mRecord = &PrinterDeviceContext::Default();
  uint32_t mCaps = 0;
};

// Pixels in memory: bounds, the address of (left, top), row and column steps and byte channels.
struct PixelLayout {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t* base = nullptr;
  int32_t rowStep = 0;
  int32_t columnStep = 0;
  std::vector<int32_t> offsets;  // one per channel; empty: channel i at count - 1 - i

  PixelLayout() = default;
  PixelLayout(int32_t l, int32_t t, int32_t r, int32_t b, uint8_t* base, int32_t rowStep, int32_t columnStep,
              int32_t channels, std::vector<int32_t> channelOffsets = {});
  virtual ~PixelLayout() = default;
  int32_t Channels() const { return int32_t(offsets.size()); }
  // Moves the channel bytes of the rectangle (in this layout) to the point of the destination;
  // map[i] names the destination channel of channel i (negative: not copied).
  virtual void CopyRect(const IntRect& source, const IntPoint& to, PixelLayout& dest, const int32_t* map) const;
};
