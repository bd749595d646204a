#pragma once
// GIF files as image objects, with the program's own LZW decoder and encoder. The first image of a
// GIF87a or GIF89a file is read one row at a time (an interlaced file in file order, each row with
// its image row); files are written as GIF87a with the toolkit's stock palette of 256 colours, in
// bands from the top or, interlaced, one row at a time in the order of the four passes.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/images/FileImageObject.h"

class TPaletteImageSink;

class TGifFormat : public TFileImageObject {
 public:
  explicit TGifFormat(const NFSName& file);
  TGifFormat(const NFSName& file, uint32_t width, uint32_t height, float resolution);
  ~TGifFormat() override;

  uint64_t GetFileSizeEstimate() override { return uint64_t(double(width) * double(height) * 0.5 + 818.0); }
  void GetPixelFormat(int32_t* colour, int32_t* bits) override;
  // The shown estimate measures the picture with a writer of the same options.
  std::unique_ptr<TImageObject> MakeSampleWriter(const std::string& path, uint32_t w, uint32_t h) override;
  uint64_t SampleOptionsKey() override { return uint64_t(interlace != 0); }

  IntRect GetTransferBand() override;
  int32_t NextTransferBand(IntRect& band, const IntRect& current) override;

  int16_t ReadHeader(int32_t& err) override;
  int16_t BeginAsSource(int32_t& err, const IntRect& peer) override;
  // The band's rows in file order; a buffer of another width than the image's samples each row.
  int16_t GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override;
  int16_t EndAsSource(int32_t& err) override;
  void AbortSource() override;

  int16_t BeginAsDest(int32_t& err, const IntRect& peer) override;
  int16_t PutRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override;
  int16_t EndAsDest(int32_t& err, TProgressMonitor* progress) override;
  void AbortDest() override;

  // The next row of the image into count pixels 0x00RRGGBB: pixel k has the colour of index
  // trunc(k x width / count) of the row. 0, or 13032 when the data is damaged or ends early.
  int32_t ReadRow(uint32_t* row, int32_t count);

  void SetInterlace(bool on) { interlace = on ? 1 : 0; }
  bool Interlace() const { return interlace != 0; }
  // The writer's rows per band: a multiple of 4 whose 32-bit pixels stay within 256 KB.
  int32_t RowsPerBand() const { return rowsPerBand; }
  // The image row the reader gives next.
  int32_t NextRow() const { return row; }

  // Whether the bytes begin with a GIF signature ("GIF87a" or "GIF89a").
  static bool HasSignature(const uint8_t* bytes, size_t count);
  // Whether the file begins with one.
  static bool IsGifFile(const NFSName& file);

 private:
  struct Decoder;
  struct Encoder;

  int32_t ReadBytes(void* out, uint32_t count);
  int32_t ReadColorTable(std::vector<uint32_t>& table, uint32_t entries);
  int32_t SkipExtension();
  int32_t ReadDataBlock(uint8_t* out, uint32_t& count);
  bool FillChunk();
  // The next count indices of the image; 0, or -1 when the data is damaged or ends early.
  int32_t DecodeIndices(uint8_t* out, int32_t count);
  void StartDecoder(int32_t size);
  void ResetTables();
  void AdvanceRow();
  void FreeReading();

  int32_t WriteBytes(const void* data, uint32_t count);
  void EncodeIndices(const uint8_t* indices, size_t count);
  void WritePackets(bool last);
  int32_t EndWrite();
  void FreeWriting();

  int32_t interlace = 0;
  int32_t pass = 0;
  int32_t row = 0;
  // The band walk's own place (the rows handed out), apart from the reader's.
  int32_t walkPass = 0;
  int32_t walkRow = 0;
  bool writing = false;

  std::vector<uint32_t> globalTable;
  std::vector<uint32_t> localTable;
  const std::vector<uint32_t>* inForce = nullptr;
  std::unique_ptr<Decoder> decoder;

  std::unique_ptr<Encoder> encoder;
  int32_t rowsPerBand = 1;
  std::vector<uint32_t> palette;
  std::unique_ptr<TPaletteImageSink> bandImage;
  std::vector<uint8_t> indices;
  int32_t writeError = 0;
};

// The image object the file services make for "GIFf": the GIF codec with its save-options windows
// and the file services' check of the target.
class GifImageObject : public TGifFormat {
 public:
  using TGifFormat::TGifFormat;
  int32_t HasSaveOptions() override { return 1; }
  void ChooseSaveOptions(int32_t kind) override { ShowOptions(kind); }
  // Kind 1: the GIF window without the resolution, 3: with it, 2: the resolution window alone;
  // the window's result, or any other kind unchanged.
  virtual int32_t ShowOptions(int32_t kind);
  int32_t CheckDiskSpace() override;
};
