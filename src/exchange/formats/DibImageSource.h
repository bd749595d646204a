#pragma once
// A device-independent bitmap in memory (header, colour table, bottom-up rows, as the clipboard
// hands them out) as an image source: read band by band from the bottom, every pixel as 0x00RRGGBB.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/images/ImageObject.h"

class TDibImageSource : public TImageObject {
 public:
  // The bitmap is not copied; it must outlive the source. size: the bytes that may be read.
  TDibImageSource(const uint8_t* bitmap, size_t size);

  // 0, or 13032 for a compressed or damaged bitmap.
  int32_t Open();
  int32_t OpenAsSource() override { return Open(); }
  uint32_t GetFileTypeCode() override { return 0xFFFFFFFFu; }
  IntRect GetTransferBand() override;
  int32_t NextTransferBand(IntRect& band, const IntRect& current) override;
  int16_t BeginAsSource(int32_t& err, const IntRect& peer) override;
  int16_t GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override;
  int16_t EndAsSource(int32_t& err) override;
  void AbortSource() override { colours.clear(); }
  void GetPixelFormat(int32_t* colour, int32_t* bits) override;

  int32_t RowsPerBand() const;

 private:
  const uint8_t* bitmap;
  size_t size;
  std::vector<uint32_t> colours;
  uint16_t colourCount = 0;
  uint16_t bits = 0;
  uint32_t stride = 0;
  size_t pixelOffset = 0;
};
