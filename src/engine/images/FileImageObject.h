/*
 * Describes image files as endpoints of a copy: the base keeps a name, a type and one stream, and
 * the derived classes add a quality setting or a toolkit image. A copy first opens the object,
 * then brackets its row transfers with BeginAsSource and EndAsSource, or with BeginAsDest and
 * EndAsDest. A broken-off copy goes through an Abort method instead of the End method. The open,
 * header and close steps are virtual, so the shared begin and end calls can reach a format's own
 * versions.
 */
#pragma once
// Image objects stored in files: the file base, the compressed-file base and the TARN image object.
#include <cstdint>

#include "engine/images/ImageObject.h"
#include "foundation/DataStream.h"
#include "foundation/FicNom.h"
#include "imagekit/core/PerspectiveMatrix.h"

class PTarnImage;
class PageTarn;

class TFileImageObject : public TImageObject {
 public:
  TFileImageObject(const NFSName& name, const FileTypePtr& type);
  TFileImageObject(const NFSName& name, const FileTypePtr& type, uint32_t width, uint32_t height,
                   float resolution);
  ~TFileImageObject() override;

  int32_t OpenAsSource() override;
  uint32_t GetFileTypeCode() override;
  int16_t BeginAsSource(int32_t& err, const IntRect& peer) override;
  int16_t EndAsSource(int32_t& err) override;
  // Giving up a read leaves the file on disk, so closing is enough; compare AbortDest, which also
  // discards what was written.
  void AbortSource() override { Close(); }
  int16_t BeginAsDest(int32_t& err, const IntRect& peer) override;
  int16_t EndAsDest(int32_t& err, TProgressMonitor* progress) override;
  // The call is virtual, so a derived class decides what discarding means, as TTarnImageObject
  // does for files that existed before.
  void AbortDest() override { CloseAndDelete(); }
  int32_t ReportError(int32_t code, ReportSink* reporter, int32_t kind) override;

  virtual int16_t ReadHeader(int32_t& err);
  virtual int32_t CheckDiskSpace();
  virtual int32_t OpenForRead();
  virtual int32_t OpenForWrite();
  virtual int32_t Close();
  virtual int32_t CloseAndDelete();

  void SetFile(const NFSName& name, const FileTypePtr& type);
  const NFSName& GetFileName() const { return fileName; }
  const FileTypePtr& GetFileType() const { return fileType; }
  FicNom FileRef() const { return FicNom(fileName, fileType); }
  // A stream object is present exactly while the file counts as open here; there is no separate
  // flag to keep in step.
  bool IsOpen() const { return stream.Get() != nullptr; }

 protected:
  int32_t OpenStream(int16_t mode);

  NFSName fileName;
  FileTypePtr fileType;
  SmartPtr<DataStream> stream;
};

// Adds a compression quality (0..100) for the compressed-format writers.
class TCompressedFileImageObject : public TFileImageObject {
 public:
  TCompressedFileImageObject(const NFSName& name, const FileTypePtr& type)
      : TFileImageObject(name, type) {}
  TCompressedFileImageObject(const NFSName& name, const FileTypePtr& type, uint32_t w, uint32_t h,
                             float resolution)
      : TFileImageObject(name, type, w, h, resolution) {}

  int32_t quality = 50;
};

class TTarnImageObject : public TFileImageObject {
 public:
  explicit TTarnImageObject(const NFSName& name);
  TTarnImageObject(const NFSName& name, uint32_t width, uint32_t height, float resolution);
  ~TTarnImageObject() override;

  // With any rectangle and any scale on offer, ChooseTransferLoop picks BandPull whenever this
  // object is the source, whatever the destination's size.
  int32_t CanGiveAnyRect() override { return 1; }
  int32_t CanGiveScaled() override { return 1; }
  int32_t CanTakeAnyRect() override { return 1; }
  // Rectangles must arrive at this image's own scale. A source that cannot give rectangles and
  // differs in size is therefore resampled first, by StripPush.
  int32_t CanTakeScaled() override { return 0; }
  // Works out to 4 bytes per pixel plus 1000: 100 x 50 pixels give 5000 * 12 / 3 + 1000 = 21000.
  // The width is widened first so that the product is formed in 64 bits.
  uint64_t GetFileSizeEstimate() override { return uint64_t(width) * height * 12 / 3 + 1000; }
  IntRect GetTransferBand() override;
  int32_t NextTransferBand(IntRect& band, const IntRect& current) override;

  int16_t BeginAsSource(int32_t& err, const IntRect& peer) override;
  int16_t GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override;
  int16_t EndAsSource(int32_t& err) override;
  void AbortSource() override;
  int16_t ReadScaledInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress) override;
  // The row of the page (rendered at the size the source was begun for) that rows asked for from
  // the image's own row start at.
  int32_t PageRow(int32_t row) const;
  int16_t BeginAsDest(int32_t& err, const IntRect& peer) override;
  int16_t PutRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override;
  int16_t EndAsDest(int32_t& err, TProgressMonitor* progress) override;
  void AbortDest() override;
  // Drops what was written: a new file is deleted, an existing one stays as it was.
  int32_t CloseAndDelete() override;

  int16_t ReadHeader(int32_t& err) override;
  int32_t OpenForRead() override;
  int32_t OpenForWrite() override;
  int32_t Close() override;

  PTarnImage* Image() const { return image; }

 private:
  void FreePage();

  PTarnImage* image = nullptr;
  PerspectiveMatrix matrix;
  PageTarn* page = nullptr;
  uint32_t* spare = nullptr;
  uint32_t tileColumns = 0;
  uint32_t tileRows = 0;
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  float xScale = 1.0f;
  float yScale = 1.0f;
};

// Toolkit statuses to codes.
int32_t TarnReadStatusToCode(int32_t status);
int32_t TarnWriteStatusToCode(int32_t status);
