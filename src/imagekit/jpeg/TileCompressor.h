#pragma once
// Tile compressors by compression kind and the table that owns them.
#include <cstddef>
#include <cstdint>

#include "imagekit/jpeg/JpegDecoder.h"
#include "imagekit/jpeg/JpegEncoder.h"

// count pixels of 4 bytes narrowed to their last 3, and pixels of 3 bytes widened to 4 (a zero
// byte first), between separate buffers; in the form chosen for the processor.
void PixelsNarrow(const uint8_t* source, uint8_t* destination, int32_t count);
void PixelsWiden(const uint8_t* source, uint8_t* destination, int32_t count);

class PTileCompressor {
 public:
  PTileCompressor() = default;
  virtual ~PTileCompressor() = default;
  PTileCompressor(const PTileCompressor&) = delete;
  PTileCompressor& operator=(const PTileCompressor&) = delete;

  virtual bool Compress(uint8_t* source, uint16_t width, uint16_t height, uint8_t** data,
                        uint32_t* length);
  virtual bool Decompress(uint8_t* dest, uint16_t width, uint16_t height, const uint8_t* data,
                          uint32_t length);
  virtual bool ReleaseBuffer();
  // The option block of this kind: always empty (null, 0).
  virtual void GetOptionBlock(void** data, uint32_t* size) const;
  virtual bool Configure(const void* parameters);

  int16_t canCompress = 1;
  int16_t canDecompress = 1;
  uint8_t inUse = 0;
};

// Kind 2: keeps channelCount bytes of each 4-byte pixel.
class PTilePackCompressor : public PTileCompressor {
 public:
  ~PTilePackCompressor() override;
  bool Compress(uint8_t* source, uint16_t width, uint16_t height, uint8_t** data,
                uint32_t* length) override;
  bool Decompress(uint8_t* dest, uint16_t width, uint16_t height, const uint8_t* data,
                  uint32_t length) override;
  bool ReleaseBuffer() override;

  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;
  int32_t channelCount = 3;
  uint8_t channelsFirst = 0;
};

// Kind 6: marks single-colour tiles as present; the tile code handles them.
class PTileSingleColorCompressor : public PTileCompressor {
 public:
  ~PTileSingleColorCompressor() override;

  uint8_t* buffer = nullptr;
  uint8_t ownsBuffer = 0;
  int16_t value = 3;
};

// Kind 7: the JPEG codec. Its coding operations are called directly.
class PTileJpegCompressor : public PTileCompressor {
 public:
  static constexpr uint32_t kTablesCapacity = 2048;

  PTileJpegCompressor();
  ~PTileJpegCompressor() override;

  int32_t SetParameters(uint8_t interleave, uint8_t subsampling, uint8_t colorConversion,
                        uint32_t subtype, uint8_t quality, int16_t channels, const uint8_t* tables,
                        uint32_t tablesLength, bool forDecoding);
  int32_t EncodeTile(uint8_t* source, int32_t width, int32_t height, uint8_t** data,
                     uint32_t* length);
  // padded: three channels as four-byte pixels, a zero byte first (dest holds 4 bytes a pixel).
  int32_t DecodeTile(uint8_t* dest, int32_t width, int32_t height, const uint8_t* data,
                     uint32_t length, bool padded = false);
  int32_t LoadTables(JpegTableCache* cache, bool force, uintptr_t identity);
  // The Huffman tables of the tiles encoded next (DC 0, AC 0, DC 1, AC 1; null: the default
  // ones), named by identity (0 for the defaults): a change makes the next SetParameters write a
  // new tables header.
  int32_t SetHuffmanTables(const JpegHuffmanDesc* tables, uint64_t identity);
  // Counts the symbols of the tiles encoded from now on (JpegEncoderCountSymbols); null stops.
  void CountSymbols(uint32_t* counts);
  const uint8_t* GetTablesHeader() const { return encoderHeader; }
  uint32_t GetTablesHeaderSize() const { return encoderHeaderLength; }
  bool EnsureBuffer(std::size_t capacity);

  uint8_t* outputRaw = nullptr;
  uint8_t* output = nullptr;  // outputRaw rounded up to a multiple of 8
  std::size_t outputCapacity = 0;
  uintptr_t loadedTables = 0;
  int16_t channelCount = 3;
  JpegEncoder* encoder = nullptr;
  JpegDecoderConfig decoder{};
  uint8_t decoderReady = 0;
  uint8_t encoderHeaderValid = 0;
  uint32_t decoderTablesLength = 0;
  uint32_t encoderHeaderLength = 0;
  uint8_t decoderTables[kTablesCapacity] = {};
  uint8_t encoderHeader[kTablesCapacity] = {};
  uint8_t interleave = 0;
  uint8_t subsampling = 0;
  uint8_t colorConversion = 0;
  uint8_t quality = 20;
  uint8_t tablesSelector = 0;
  // The settings the encoder's tables and header were made for (decoding changes the fields
  // above). Tables do not depend on which non-zero selector names them.
  uint64_t encoderSettings = 0;
  uint64_t huffmanIdentity = 0;  // of the Huffman tables the encoder holds
};

// Error codes of the JPEG compressor besides the codec's own.
enum : int32_t {
  kTileJpegNoMemory = 5,
  kTileJpegBadChannels = 6,
  kTileJpegEmpty = 9,
  kTileJpegTablesTooLong = 11,
};

class TileCodecTable {
 public:
  static constexpr int kSlots = 26;

  TileCodecTable();
  ~TileCodecTable();
  TileCodecTable(const TileCodecTable&) = delete;
  TileCodecTable& operator=(const TileCodecTable&) = delete;

  // Compressor of a kind, or null when the kind has none.
  PTileCompressor* Get(int kind) const {
    return slots && kind >= 0 && kind < kSlots ? slots[kind] : nullptr;
  }
  // Releases the first work buffer that can be released.
  bool ReleaseBuffers();
  // Called by the memory pool's purge; the byte count is not used.
  bool Purge(std::size_t bytesWanted);

  PTileCompressor** slots = nullptr;
};
