#pragma once
// TIFF 6.0 baseline reader (strips, LZW with the horizontal predictor, PackBits; bilevel, grey,
// palette and RGB) and the fixed-layout uncompressed big-endian writers (RGB, grey, palette).
// Every file position is relative to a base offset, so an image may sit inside a larger file.
#include <cstdint>
#include <vector>

#include "foundation/BinaryStream.h"

// One 12-byte directory entry with its values, in this machine's order.
class TiffEntry {
 public:
  enum Type : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };
  // Index-th value (0 past the count); a RATIONAL as the integer quotient, 0 over a zero denominator.
  uint32_t Value(uint32_t index) const;
  // A RATIONAL as a float quotient (0 over a zero denominator), other types as Value.
  float FloatValue(uint32_t index) const;
  bool Present() const { return tag != 0; }

  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint8_t field[4] = {0, 0, 0, 0};  // as stored
  std::vector<uint32_t> values;     // decoded; two per RATIONAL
};

class TiffStream : public BinaryStream {
 public:
  static constexpr uint32_t kTypeCode = 0x54594956;  // "TYIV"
  enum PixelKind : int32_t { kNone = 0, kBilevel = 1, kGrey = 2, kPalette = 3, kRGB = 4, kCMYK = 5 };

  TiffStream(const FicNom& file, int32_t mode, int32_t baseOffset);
  TiffStream(const FicNom& file, int32_t mode, uint32_t bufferBytes, int32_t baseOffset);
  ~TiffStream() override;

  bool IsTiff();
  // True on failure.
  bool ReadInfo();
  // Row as 4-byte pixels (alpha, red, green, blue) with convert, else the stored bytes; 0 or an
  // error code (the stream's, or 13032 for a row the file cannot give).
  int32_t ReadRow(int32_t row, uint8_t* pixels, bool convert);
  // Row as 3-byte pixels for grey and RGB images.
  int32_t ReadRowRGB(int32_t row, uint8_t* rgb);

  // True on failure.
  bool BeginWriteRGB(int32_t width, int32_t height, float pixelsPerMm);
  bool BeginWriteGrey(int32_t width, int32_t height, float pixelsPerMm);
  bool BeginWritePalette(int32_t width, int32_t height, float pixelsPerMm, const uint8_t* palette,
                         int32_t paletteCount);
  int32_t WriteRowRGB(int32_t row, const uint8_t* pixels);
  int32_t WriteRowGrey(int32_t row, const uint8_t* pixels);
  int32_t WriteRowRaw(int32_t row, const uint8_t* bytes);
  int32_t WritePixelsRGB(int32_t row, const uint8_t* pixels, int32_t firstPixel, int32_t count);
  int32_t WritePixelsGrey(int32_t row, const uint8_t* pixels, int32_t firstPixel, int32_t count);

  // Fields (reading: TIFF tags; defaults set before each read).
  int16_t grayResponseUnit = 2;
  int32_t width = 0;
  int32_t height = 0;
  int16_t samplesPerPixel = 1;
  uint8_t hasAlpha = 0;
  float xResolution = 0;
  float yResolution = 0;
  int16_t resolutionUnit = 2;
  int16_t swapBytes = 0;
  std::vector<TiffEntry> entries;
  uint32_t ifdOffset = 8;
  int16_t entryCount = 0;
  int16_t bitsPerSample = 1;
  TiffEntry colorMap;
  TiffEntry transferEntry;
  int16_t compression = 1;
  int16_t predictor = 1;
  int32_t group3Options = 0;
  int32_t group4Options = 0;
  int32_t subfileType = 0;
  int16_t photometric = 2;
  int16_t planarConfig = 1;
  int32_t rowsPerStrip = 2147483647;
  TiffEntry stripByteCounts;
  TiffEntry stripOffsets;
  int32_t cachedStrip = -1;
  int32_t stripCount = 1;
  std::vector<uint8_t> rowBuffer;
  int32_t rowLength = 0;
  int16_t inkSet = 1;
  int32_t pixelKind = kNone;
  int32_t dataStart = 0;
  int32_t rowBytes = 0;
  int32_t baseOffset = 0;

 private:
  void SetDefaults();
  bool ReadDirectory(uint32_t offset, uint32_t& next);
  bool LoadValues(TiffEntry& e);
  void Apply(const TiffEntry& e);
  void ChooseKind();
  bool ReadStrip(int32_t strip);
  void ConvertRow(const uint8_t* in, uint8_t* out) const;
  uint16_t Swap16(uint16_t v) const;
  uint32_t Swap32(uint32_t v) const;
  bool ReadAtBase(void* buffer, uint32_t n, uint64_t position);
  bool BeginWrite(int32_t kind, int32_t width, int32_t height, float pixelsPerMm, const uint8_t* palette,
                  int32_t paletteCount);
  int32_t WriteBytesAt(int32_t row, int32_t firstByte, const uint8_t* bytes, uint32_t n);

  uint32_t fileSize = 0;
  int32_t writeSamples = 0;  // q while writing
};

// Decodes TIFF LZW (most significant bit first) into out; the bytes produced. Stops at the end
// code, at the end of the input, when out is full or at a code that cannot be valid.
size_t DecodeTiffLzw(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);
// Decodes PackBits into out; the bytes produced.
size_t DecodePackBits(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);
