#pragma once
// FlashPix files as image objects: written tile by tile through the image toolkit, with every
// lower resolution level built when the writing ends. The export format adds the disk check.
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/images/FileImageObject.h"

class FPXImageView;
class PageTarn;

class TFlashPixImageObject : public TCompressedFileImageObject {
 public:
  explicit TFlashPixImageObject(const NFSName& file);
  TFlashPixImageObject(const NFSName& file, uint32_t width, uint32_t height, float resolution);
  ~TFlashPixImageObject() override;

  uint32_t GetFileTypeCode() override { return 0x46506978; }  // "FPix"
  int32_t CanTakeAnyRect() override { return 1; }
  IntRect GetTransferBand() override;
  int32_t NextTransferBand(IntRect& band, const IntRect& current) override;
  uint64_t GetFileSizeEstimate() override;
  int32_t CompareFormat(TImageObject* other) override;

  // Reading renders the requested size through a toolkit page.
  int32_t CanGiveAnyRect() override { return 1; }
  uint64_t GetSourceWork() override { return uint64_t(double(width) * double(height) * 2.33); }
  int16_t BeginAsSource(int32_t& err, const IntRect& peer) override;
  int16_t GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override;
  int16_t EndAsSource(int32_t& err) override;
  void AbortSource() override;
  float ReadScale() const { return readScale; }
  // The row of the page (rendered at the size the source was begun for) that rows asked for from
  // the image's own row start at.
  int32_t PageRow(int32_t row) const { return int32_t(std::lround(double(row) * readScale)); }
  // Previews take the file's stored thumbnail when it has a usable one.
  int16_t DrawFittedInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress,
                         ReportSink* reporter) override;
  // The stored thumbnail (an uncompressed 8- or 24-bit bitmap 96 pixels on one side) drawn centred
  // into the buffer, shrunk when it does not fit; false when the file has none.
  bool FillFromThumbnail(const PixelBuffer& buffer, int32_t& err);

  int16_t ReadHeader(int32_t& err) override;
  int32_t OpenForRead() override { return 0; }
  int32_t OpenForWrite() override { return 0; }
  int32_t Close() override;
  int32_t CloseAndDelete() override;
  int16_t BeginAsDest(int32_t& err, const IntRect& peer) override;
  int16_t PutRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override;
  int16_t EndAsDest(int32_t& err, TProgressMonitor* progress) override;
  void AbortDest() override { CloseAndDelete(); }

  // JPEG tile compression for the next file written.
  void SetCompression(bool on) { compression = on ? 1 : 0; }
  bool IsCompressed() const { return compression != 0; }
  // The toolkit's quality factor for a quality of 0 .. 100.
  static int32_t QualityFactor(int32_t quality) { return 255 - int32_t(quality * 2.55); }

 private:
  int32_t Create();
  void FreePage();

  FPXImageView* view = nullptr;
  PageTarn* page = nullptr;
  float readScale = 1.0f;
  std::vector<uint8_t> bytes;
  int32_t tileWidth = 64;
  int32_t tileHeight = 64;
  int32_t compression = 0;
  bool created = false;
};

// The raster library's writer of FlashPix files (conversions from formats the program does not
// stream), installed at start-up.
void InstallFlashPixWriter();
