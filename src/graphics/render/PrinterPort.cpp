/*
 * Holds a 24-bit band in memory, sends it to a printing device and copies channel bytes between
 * pixel layouts. A band is sized once by its constructor, given memory by AllocBits and may then
 * shrink or grow within that capacity through Resize. The port draws through the record given to
 * Attach; until then it uses the shared default record, whose device is null, so drawing reports
 * an error.
 */
#include "graphics/render/PrinterPort.h"

#include <new>

PrinterDeviceContext& PrinterDeviceContext::Default() {
  static PrinterDeviceContext record;
  return record;
}

BandBitmap::BandBitmap(int16_t width, int16_t height, int16_t dpi)
    : mWidth(width), mHeight(height), mSizeImage(uint32_t(3 * width * height)), mCapWidth(width), mCapHeight(height) {
  // Dots per inch become dots per metre, cut to a whole number: 300 dpi gives 11811.
  const float perMetre = float(dpi) * 100.0f * 0.39370078f;
  mXPels = mYPels = int32_t(perMetre);
}

uint16_t BandBitmap::AllocBits(uint8_t** out) {
  FreeBits();
  // Four bytes a pixel are enough for RowBytes, which pads rows to a multiple of 4: a width of 1
  // takes 4 bytes, a width of 3 takes 12. An empty band still gets one byte, so a null pointer
  // means failure alone.
  const size_t bytes = size_t(mCapWidth > 0 ? mCapWidth : 0) * size_t(mCapHeight > 0 ? mCapHeight : 0) * 4;
  mBits = new (std::nothrow) uint8_t[bytes ? bytes : 1];
  if (out) *out = mBits;
  return mBits ? 0 : 12000;
}

void BandBitmap::FreeBits() {
  delete[] mBits;
  mBits = nullptr;
}

bool BandBitmap::Resize(int32_t width, int32_t height) {
  // The limit is the constructor's size, not the current one, so a band made smaller can grow back
  // without a new AllocBits.
  if (width > mCapWidth || height > mCapHeight) return false;
  mWidth = width;
  mHeight = height;
  mSizeImage = uint32_t(3 * width * height);
  return true;
}

std::vector<uint8_t> BandBitmap::Header() const {
  std::vector<uint8_t> h(40, 0);
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[size_t(at + i)] = uint8_t(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, uint32_t(mWidth));
  put32(8, uint32_t(mHeight));
  // The planes and bit count are 16-bit fields whose high bytes stay 0 from the fill, as does the
  // compression field, which means uncompressed.
  h[12] = 1;
  h[14] = 24;
  put32(20, mSizeImage);
  put32(24, uint32_t(mXPels));
  put32(28, uint32_t(mYPels));
  return h;
}

void PrinterPort::Attach(PrinterDeviceContext* record) {
  if (!record) return;
  mRecord = record;
  // The capabilities are read once here, so a device put into the record later needs another
  // Attach. The record is not owned and must outlive its use by the port.
  mCaps = record->device ? record->device->RasterCaps() : 0;
}

uint16_t PrinterPort::DrawBitmap(const BandBitmap& bitmap, const RCT& source, const RCT& dest) {
  PrintSurface* dev = mRecord->device;
  uint16_t code = (mCaps & RC_BITBLT) ? 0 : (dev ? dev->LastError() : 0);
  if (!(mCaps & RC_STRETCHDIB) || !dev) {
    // Nothing can be drawn: a device that cannot take the band reports it.
    return code ? code : uint16_t(13020);
  }
  const bool ok = dev->StretchBits(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source.left,
                                   source.top, source.right - source.left, source.bottom - source.top, bitmap.Bits(),
                                   bitmap.Width(), bitmap.Height());
  // A transfer that succeeds is reported as success; one that fails reports its error.
  if (!ok) return dev->LastError() ? dev->LastError() : uint16_t(13020);
  return 0;
}

PixelLayout::PixelLayout(int32_t l, int32_t t, int32_t r, int32_t b, uint8_t* base_, int32_t rowStep_,
                         int32_t columnStep_, int32_t channels, std::vector<int32_t> channelOffsets)
    : left(l), top(t), right(r), bottom(b), base(base_), rowStep(rowStep_), columnStep(columnStep_),
      offsets(std::move(channelOffsets)) {
  // Without explicit offsets the channels run backwards in memory: three channels get offsets 2,
  // 1, 0.
  if (offsets.empty())
    for (int32_t i = 0; i < channels; ++i) offsets.push_back(channels - 1 - i);
}

void PixelLayout::CopyRect(const IntRect& S, const IntPoint& P, PixelLayout& D, const int32_t* map) const {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  if (map) {
    for (int32_t i = 0; i < Channels(); ++i)
      if (map[i] >= 0 && map[i] < D.Channels()) pairs.emplace_back(i, map[i]);
  } else {
    const int32_t n = std::min(Channels(), D.Channels());
    for (int32_t i = 0; i < n; ++i) pairs.emplace_back(i, i);
  }
  // Nothing is clipped: the caller keeps the rectangle inside both layouts. The steps are signed,
  // so a negative row step walks a bottom-up bitmap.
  const uint8_t* srcRow = base + ptrdiff_t(S.left - left) * columnStep + ptrdiff_t(S.top - top) * rowStep;
  uint8_t* dstRow = D.base + ptrdiff_t(P.y - D.top) * D.rowStep + ptrdiff_t(P.x - D.left) * D.columnStep;
  for (int32_t y = S.top; y < S.bottom; ++y) {
    const uint8_t* s = srcRow;
    uint8_t* d = dstRow;
    for (int32_t x = S.left; x < S.right; ++x) {
      // Pairs are applied last to first, so when a map sends two channels to the same destination
      // the lower-numbered source channel wins.
      for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        d[D.offsets[size_t(it->second)]] = s[offsets[size_t(it->first)]];
      s += columnStep;
      d += D.columnStep;
    }
    srcRow += rowStep;
    dstRow += D.rowStep;
  }
}
