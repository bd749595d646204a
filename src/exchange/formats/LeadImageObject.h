#pragma once
// Photos in the common raster formats (JPEG, PNG, TIFF, BMP, ...) as image objects over the
// raster-format library: read by streaming the decoded rows into the destination, written by the
// library asking the source for rows. The fixed JPEG export kinds fit a resolution or a box.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/images/FileImageObject.h"
#include "imaging/RasterLibrary.h"

class TLeadImageObject : public TFileImageObject {
 public:
  TLeadImageObject(const NFSName& file, uint32_t typeCode);
  TLeadImageObject(const NFSName& file, uint32_t typeCode, uint32_t width, uint32_t height, float dpi);
  // Exports at a fixed resolution (fitResolution) with a quality factor.
  TLeadImageObject(const NFSName& file, uint32_t typeCode, float dpi, int32_t quality, bool fitResolution);
  // Exports fitted into a box of boxWidth x boxHeight pixels at 72 dpi.
  TLeadImageObject(const NFSName& file, uint32_t typeCode, uint32_t boxWidth, uint32_t boxHeight, int32_t quality,
                   bool fitBox);
  ~TLeadImageObject() override;

  // direct: a FlashPix destination may be written by the library's conversion of the whole file.
  int16_t CopyTo(TImageObject* destination, int32_t& err, TProgressMonitor* progress, ReportSink* reporter,
                 int32_t flags, int32_t* compareOut, int32_t direct) override;
  int16_t CopyFrom(TImageObject* source, int32_t& err, TProgressMonitor* progress, ReportSink* reporter,
                   int32_t flags, int32_t* compareOut, int32_t reserved) override;
  int16_t DrawFittedInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress,
                         ReportSink* reporter) override;
  int32_t HasSaveOptions() override { return (optionBits & ~1) != 0; }
  int32_t DrivesCopy() override { return 1; }
  uint64_t GetFileSizeEstimate() override { return EstimateFileSize(); }
  // Header bytes and the pixels' bytes by the save format's ratio (the save-as windows show it).
  uint64_t EstimateFileSize();
  // The compressed formats measure the picture with a writer of the same format and options.
  std::unique_ptr<TImageObject> MakeSampleWriter(const std::string& path, uint32_t w, uint32_t h) override;
  uint64_t SampleOptionsKey() override;
  bool ReadEstimateRows(TImageObject* source, int32_t first, const PixelBuffer& rows) override;
  void GetPixelFormat(int32_t* colour, int32_t* bits) override;
  int32_t CompareFormat(TImageObject* other) override;

  int16_t BeginAsSource(int32_t& err, const IntRect& peer) override;
  int16_t EndAsSource(int32_t& err) override;
  void AbortSource() override;
  int16_t BeginAsDest(int32_t& err, const IntRect& peer) override;
  int16_t EndAsDest(int32_t& err, TProgressMonitor* progress) override;
  void AbortDest() override;

  int16_t ReadHeader(int32_t& err) override;
  // The library opens files by name.
  int32_t OpenForRead() override { return 0; }
  int32_t OpenForWrite() override { return 0; }
  int32_t Close() override { return 0; }
  int32_t CloseAndDelete() override;

  // Whether the library identified the file as a format read here; the type follows the format.
  bool IdentifyWithLibrary();
  // Draws the image fitted and centred into the buffer.
  int16_t FillCentred(const PixelBuffer& buffer, int32_t& err, TProgressMonitor* progress);

  int32_t SaveFormat() const { return saveFormat; }
  int32_t SaveBits() const { return saveBits; }
  int32_t Quality() const { return quality; }
  void SetQuality(int32_t q) { quality = q; }
  void SetInterlace(bool on) { interlace = on ? 1 : 0; }
  bool Interlace() const { return interlace != 0; }
  void SetStamp(bool on) { stamp = on ? 1 : 0; }
  bool Stamp() const { return stamp != 0; }
  uint8_t OptionBits() const { return optionBits; }
  const raster::FileInfo& Info() const { return info; }
  bool FitsResolution() const { return fitResolution != 0; }
  bool FitsBox() const { return fitBox != 0; }
  bool StreamsRows() const { return streamsRows != 0; }
  // Rows a row-pulled save takes from a peer of the type at once (0: none kept), for an image of
  // the width and save bits, with the memory pool's largest free block and the bytes of memory
  // free (the latter bounds only saves below 24 bits).
  static int32_t BandRows(uint32_t peerType, uint32_t width, int32_t bits, uint64_t poolLargest, uint64_t freeBytes);

  // The type code of a library format, 0 for formats no type stands for.
  static uint32_t TypeOfFormat(int32_t format);
  // The program's code of a library result.
  static int32_t MapLibraryResult(int32_t result);
  // The format name the save-options window shows.
  static String GetLeadTypeName(uint32_t typeCode);

 private:
  void ApplyFormatProfile(uint32_t code);
  void SetSaveOptions();
  std::string Path() const;
  static int32_t LoadRow(void* user, int32_t first, int32_t count, uint8_t* rows);
  static int32_t SaveRow(void* user, int32_t first, int32_t count, uint8_t* rows);
  // Rows first .. first + b.height of this object's size from the peer.
  int16_t GetPeerRows(int32_t first, const PixelBuffer& b, int32_t& err);
  int16_t Stream(int32_t& err);
  // The preview's two ways: the file's stamp, a JPEG's reduced picture or the whole image,
  // resized (false when none can be had; ended then gives the error when the preview is not to be
  // tried the other way: stopped, or the file refused); the rows streamed and scaled by nearest
  // neighbour into the target.
  bool LoadScaledPreview(const PixelBuffer& target, int32_t& ended);
  bool StreamPreview(const PixelBuffer& target, int32_t& err);
  void FitToSource(TImageObject* source);
  // The two saves that hold the whole image: a fitted box of a FlashPix or TARN peer, and the
  // formats written from memory (EPS, fax, WMF).
  int16_t SaveFittedBox(int32_t& err);
  int16_t SaveInMemory(int32_t& err);
  // The palette and the band cache of a row-pulled save, set up at its first rows.
  void StartSave();
  void EndSave();
  // count rows of 32-bit pixels to the bitmap's bits per pixel; false when the depth conversion
  // fails.
  // The palette rows are matched against: none for grey levels and black and white, which
  // follow from the brightness.
  const std::vector<uint32_t>* ColourPalette() const {
    return usePalette && !grey && bitmap.bitsPerPixel == 8 ? &palette : nullptr;
  }
  bool PackRows(const uint32_t* pixels, int32_t stride, int32_t count, uint8_t* rows, size_t line);
  // From this file into another file of the format, told to the monitor in percent.
  int32_t ConvertFileTo(const std::string& to, int32_t format, int32_t w, int32_t h, int32_t bits,
                        TProgressMonitor* monitor);

  TProgressMonitor* progress = nullptr;
  TImageObject* peer = nullptr;
  // The preview's target while FillCentred streams rows into it.
  const PixelBuffer* fillTarget = nullptr;
  raster::Bitmap bitmap;
  raster::FileInfo info;
  uint32_t requestedCode = 0;
  int32_t saveBits = 24;
  int32_t saveFormat = 0;
  int32_t grey = 0;
  int32_t inMemory = 0;
  int32_t streamsRows = 1;
  uint8_t reverseOrder = 0;
  uint8_t optionBits = 1;
  uint8_t interlace = 0;
  uint8_t stamp = 0;
  uint8_t readable = 0;
  int32_t quality = 0;
  int16_t fitResolution = 0;
  int16_t fitBox = 0;
  int32_t peerError = 0;
  bool wroteFile = false;
  std::vector<uint32_t> rowBuffer;
  // The save's state: palette for 8 bits and fewer, and the band of the peer's rows held.
  bool saveStarted = false;
  bool usePalette = false;
  std::vector<uint32_t> palette;
  int32_t band = 0;
  int32_t cacheFirst = 0;
  int32_t cacheEnd = 0;
  std::vector<uint32_t> cache;
};
