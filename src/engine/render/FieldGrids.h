#pragma once
// Resolution-independent rasters of small signed values: tiles of 4096 x 4096 grid units, each a
// pyramid of bilinear lattices (one value up to 129 x 129), an optional 65 x 65 detail lattice and
// an optional 9 x 9 coverage mask. Shared objects of the shared-object table.
#include <cstddef>
#include <cstdint>

#include "engine/images/SharedObjects.h"
#include "foundation/FourCharCode.h"

class BinaryStream;
class ChunkStream;


// Start of level k in a tile's value array; an array of level count L holds kLevelStart[L + 1].
extern const int32_t kLevelStart[13];
constexpr int32_t kMaxSampledLevel = 8;
constexpr size_t kDetailBytes = 4225;
constexpr size_t kMaskBytes = 81;

// Bilinear value of the lattice of level k (1..8) at tile offset (u, v); level 0 is values[0].
int32_t SampleLattice(const int16_t* levels, int32_t level, int32_t u, int32_t v);
// The detail correction at (u, v), in 1/64 units times 64.
int32_t SampleDetail(const int8_t* detail, int32_t u, int32_t v);
// Coverage 0..4096 of a 9 x 9 flag block at (u, v).
int32_t MaskCoverage(const uint8_t* flags, int32_t u, int32_t v);

// Entry values of the tile and mask tables besides null and an owned object.
inline void* FullEntry() { return reinterpret_cast<void*>(~uintptr_t(0)); }
inline bool IsFull(const void* p) { return p == FullEntry(); }

// A grid as a shared object of the shared-object table: type code = kind, information values =
// rows and columns.
class TSharedGrid : public SharedObject {
 public:
  ~TSharedGrid() override;
  virtual uint32_t Kind() const = 0;
  virtual void GetSize(int32_t& rows, int32_t& cols) const;
  uint32_t GetTypeCode() override { return Kind(); }
  void GetInfo(int32_t& first, int32_t& second) override { GetSize(first, second); }
  // The body of the grid's chunk; true on success.
  bool Write(BinaryStream& s) override = 0;
  bool Read(BinaryStream& s, uint32_t version) override = 0;
  // Bytes freed by packing.
  int32_t Compact() override;

  int32_t Rows() const { return rows; }
  int32_t Cols() const { return cols; }
  // An empty grid of empty tiles (a mask table when asked); for builders and tests.
  bool Init(int32_t rows, int32_t cols, bool withMasks);
  // A tile's mask: null, FullEntry() or 81 bytes copied; the mask table is made on first use.
  void SetMask(int32_t index, const uint8_t* flags81);

 protected:
  uint8_t** masks = nullptr;  // null, FullEntry() or 81 bytes per tile
  void** tiles = nullptr;
  int32_t rows = 0;
  int32_t cols = 0;

  // Rows and columns read and checked against what is left of the stream (at least one byte
  // per tile); the tables allocated. False for a damaged header.
  bool ReadSize(BinaryStream& s);
  bool AllocateTables(bool withMasks);
  bool ReadMasks(BinaryStream& s);
  bool WriteMasks(BinaryStream& s) const;
  void FreeMasks();
  // Coverage at (x, y); *hasMasks tells whether the grid has a mask table at all.
  int32_t CoverageAt(int32_t col, int32_t row, int32_t u, int32_t v) const;
  friend class TFieldStage;
};

// One tile of a displacement or colour field: channel arrays in raw and/or packed form.
class FieldTile {
 public:
  explicit FieldTile(int32_t channelCount, int32_t weightChannel, int32_t fineChannels);
  ~FieldTile();
  FieldTile(const FieldTile&) = delete;
  FieldTile& operator=(const FieldTile&) = delete;

  int32_t LevelCount(int32_t channel) const {
    return channel == weightChannel ? weightLevels : otherLevels;
  }
  int32_t ValueCount(int32_t channel) const { return kLevelStart[LevelCount(channel) + 1]; }
  // Unpacks what is needed; false when an array is missing or cannot be had.
  bool EnsureRaw(int32_t channel);
  void Sample(int32_t u, int32_t v, int32_t level, int32_t out[4], bool colourDetail);
  bool Write(BinaryStream& s, const int32_t* order);
  bool ReadPacked(BinaryStream& s, const int32_t* order);
  bool ReadRaw(BinaryStream& s, const int32_t* order);
  int32_t Compact();

  int16_t weightLevels = 0;
  int16_t otherLevels = 0;
  int16_t* raw[4] = {nullptr, nullptr, nullptr, nullptr};
  int8_t* detail = nullptr;
  uint8_t* packed[4] = {nullptr, nullptr, nullptr, nullptr};
  uint16_t packedLength[4] = {0, 0, 0, 0};
  const int32_t channelCount;
  const int32_t weightChannel;
  // Bit per channel that uses the fine codec.
  const int32_t fineChannels;

 private:
  bool IsFine(int32_t ch) const { return (fineChannels >> ch) & 1; }
  bool ReadLevels(BinaryStream& s);
};

// Channels x, y (fine codec) and weight.
class DisplacementFieldTile : public FieldTile {
 public:
  DisplacementFieldTile() : FieldTile(3, 2, 3) {}
};

// Channels colour 0..2 and alpha.
class ColourFieldTile : public FieldTile {
 public:
  ColourFieldTile() : FieldTile(4, 3, 0) {}
};

class TCellGrid;

class DisplacementField : public TSharedGrid {
 public:
  DisplacementField() = default;
  ~DisplacementField() override;
  uint32_t Kind() const override { return FourCharCode("MSQ3"); }
  bool Write(BinaryStream& s) override;
  bool Read(BinaryStream& s, uint32_t version) override;
  int32_t Compact() override;
  // x, y, weight at grid position (x, y); the coverage when the grid has masks.
  void Sample(int32_t x, int32_t y, int32_t level, int32_t out[3], int32_t* coverage,
              bool* hasMasks);
  static DisplacementField* FromCellGrid(TCellGrid& grid);
  void SetTile(int32_t index, DisplacementFieldTile* tile);
  void SetFullTile(int32_t index);
};

class ColourField : public TSharedGrid {
 public:
  ColourField() = default;
  ~ColourField() override;
  uint32_t Kind() const override { return FourCharCode("MSQ4"); }
  bool Write(BinaryStream& s) override;
  bool Read(BinaryStream& s, uint32_t version) override;
  int32_t Compact() override;
  void Sample(int32_t x, int32_t y, int32_t level, int32_t out[4], int32_t* coverage,
              bool* hasMasks);
  void SetTile(int32_t index, ColourFieldTile* tile);
};

// An empty grid of a kind: "MSQ2", "MSQ3" or "MSQ4"; null for other codes.
TSharedGrid* CreateSharedGrid(uint32_t kind);
// The shared-object factory of these kinds (installed with the table's factory slot at load).
SharedObject* CreateSharedObject(uint32_t typeCode);
