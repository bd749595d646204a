#pragma once
// TIFF files as image objects: read and written one row at a time, in file order.
#include <cstdint>

#include "engine/images/FileImageObject.h"

class TiffStream;

class TTiffImageObject : public TFileImageObject {
 public:
  explicit TTiffImageObject(const NFSName& name);
  TTiffImageObject(const NFSName& name, uint32_t width, uint32_t height, float resolution);
  ~TTiffImageObject() override;

  uint64_t GetFileSizeEstimate() override { return uint64_t(width) * height * 3 + 204; }
  IntRect GetTransferBand() override;
  int32_t NextTransferBand(IntRect& band, const IntRect& current) override;
  int16_t BeginAsSource(int32_t& err, const IntRect& peer) override;
  int16_t GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override;
  int16_t ReadScaledInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress) override;
  int16_t BeginAsDest(int32_t& err, const IntRect& peer) override;
  int16_t PutRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override;

  int16_t ReadHeader(int32_t& err) override;
  int32_t OpenForRead() override;
  int32_t OpenForWrite() override;
  int32_t Close() override;
  // Drops what was written: a new file is deleted, an existing one stays as it was.
  int32_t CloseAndDelete() override;

  TiffStream* Codec() const { return codec; }

 private:
  TiffStream* codec = nullptr;
  int32_t currentRow = 0;
  bool writing = false;
};
