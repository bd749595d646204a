/*
 * Stores grids of square tiles, 4096 units a side, whose channels are pyramids of ever finer
 * lattices, and samples, compacts, reads and writes them. A tile entry is null when empty or
 * points to a tile the grid owns; displacement grids and masks also use the shared FullEntry mark,
 * which nobody may delete. Sampling finds the tile, unpacks a channel on first need and keeps the
 * unpacked copy until Compact drops it. The BinaryStream calls answer true on failure, while the
 * functions here answer true on success.
 */
#include "engine/render/FieldGrids.h"

#include <cstring>
#include <new>

#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "engine/render/GridCodecs.h"

// Index of the first value of each level. Level 0 is one value and level k a square of 2^(k-1) + 1
// points a side, so entry k + 1 is also the number of values in levels 0 to k: 1 + 4 + 9 + 25 = 39
// for k = 3.
const int32_t kLevelStart[13] = {0,    1,     5,     14,     39,     120,    409,
                                 1498, 5723,  22364, 88413,  351582, 1402207};

// Bilinear sample of one level at u, v within the tile; level 0 is a constant. At level 1 the
// points are 4096 apart, so u = 1024, v = 0 between corner values 1000 and 2000 gives weights
// 12288 and 4096, and (12288000 + 8192000) >> 14 = 1250.
int32_t SampleLattice(const int16_t* a, int32_t k, int32_t u, int32_t v) {
  if (k <= 0) return a[0];
  // The shift tables below end at level 8, so a higher level must be lowered before it indexes
  // them.
  if (k > kMaxSampledLevel) k = kMaxSampledLevel;
  const int32_t d = 4096 >> (k - 1);
  const int32_t side = (1 << (k - 1)) + 1;
  const int16_t* l = a + kLevelStart[k];
  const int32_t i = u / d, j = v / d, fu = u % d, fv = v % d;
  // The far neighbour is held at the last point, which matters only when u or v is 4096 itself.
  const int32_t i1 = i + 1 < side ? i + 1 : i, j1 = j + 1 < side ? j + 1 : j;
  // The four weights add up to d * d before the shift. Levels 1 to 6 are brought to 2^14, level 7
  // stays at 2^12 and level 8 at 2^10, and kSumShift divides by that same total; the two tables
  // must change together.
  static const int8_t kWeightShift[9] = {0, 10, 8, 6, 4, 2, 0, 0, 0};
  static const int8_t kSumShift[9] = {0, 14, 14, 14, 14, 14, 14, 12, 10};
  const int32_t s = kWeightShift[k];
  const int64_t w00 = ((d - fu) * (d - fv)) >> s, w10 = (fu * (d - fv)) >> s;
  const int64_t w01 = ((d - fu) * fv) >> s, w11 = (fu * fv) >> s;
  const int64_t sum = w00 * l[j * side + i] + w10 * l[j * side + i1] + w01 * l[j1 * side + i] +
                      w11 * l[j1 * side + i1];
  return int32_t(sum >> kSumShift[k]);
}

// Bilinear sample of a 65 by 65 lattice with points 64 apart. The weights total 4096 but only 6
// bits are shifted out, so the answer is 64 times the stored byte: a flat 64 gives 4096 and a flat
// -64 gives -4096.
int32_t SampleDetail(const int8_t* D, int32_t u, int32_t v) {
  const int32_t i = u >> 6, j = v >> 6, fu = u & 63, fv = v & 63;
  const int32_t i1 = i < 64 ? i + 1 : i, j1 = j < 64 ? j + 1 : j;
  return ((64 - fv) * (D[j * 65 + i] * (64 - fu) + D[j * 65 + i1] * fu) +
          fv * (D[j1 * 65 + i] * (64 - fu) + D[j1 * 65 + i1] * fu)) >>
         6;
}

// Bilinear blend of 9 by 9 flags, 512 apart, where a non-zero byte counts as fully set whatever
// its value. With only the first flag set, u = 128 and v = 0 give (384 * 512) >> 6 = 3072 of 4096.
int32_t MaskCoverage(const uint8_t* f, int32_t u, int32_t v) {
  const int32_t i = u >> 9, j = v >> 9, fu = u & 511, fv = v & 511;
  const int32_t i1 = i < 8 ? i + 1 : i, j1 = j < 8 ? j + 1 : j;
  int32_t c = 0;
  if (f[j * 9 + i]) c += (512 - fu) * (512 - fv);
  if (f[j * 9 + i1]) c += fu * (512 - fv);
  if (f[j1 * 9 + i]) c += (512 - fu) * fv;
  if (f[j1 * 9 + i1]) c += fu * fv;
  return c >> 6;
}

// ---- TSharedGrid

TSharedGrid::~TSharedGrid() { FreeMasks(); }

void TSharedGrid::GetSize(int32_t& r, int32_t& c) const {
  r = rows;
  c = cols;
}
int32_t TSharedGrid::Compact() { return 0; }

// Walks the table by rows and cols, so it must run before either is changed.
void TSharedGrid::FreeMasks() {
  if (!masks) return;
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i)
    if (masks[i] && !IsFull(masks[i])) delete[] masks[i];
  delete[] masks;
  masks = nullptr;
}

bool TSharedGrid::ReadSize(BinaryStream& s) {
  uint32_t r = 0, c = 0;
  if (s.ReadBE32(r) || s.ReadBE32(c)) return false;
  // Every tile takes at least one byte, so a grid larger than the rest of the stream is damaged.
  const uint64_t left = s.Size() > s.Tell() ? s.Size() - s.Tell() : 0;
  if (r > 0x7FFFFFFF || c > 0x7FFFFFFF || uint64_t(r) * c > left) return false;
  rows = int32_t(r);
  cols = int32_t(c);
  return true;
}

// Overwrites both pointers without freeing them, so old tables must be gone first. Entries start
// null, and an empty grid still gets one slot so that null can mean failure.
bool TSharedGrid::AllocateTables(bool withMasks) {
  const size_t n = size_t(rows) * size_t(cols);
  tiles = new (std::nothrow) void*[n ? n : 1]();
  if (!tiles) return false;
  if (withMasks) {
    masks = new (std::nothrow) uint8_t*[n ? n : 1]();
    if (!masks) return false;
  }
  return true;
}

bool TSharedGrid::ReadMasks(BinaryStream& s) {
  uint8_t present = 0;
  if (s.Read(&present, 1)) return false;
  if (!present) return true;
  const size_t n = size_t(rows) * size_t(cols);
  masks = new (std::nothrow) uint8_t*[n ? n : 1]();
  if (!masks) return false;
  // Entries not yet reached are null, so a failure part way leaves a table that FreeMasks can
  // still release.
  for (size_t i = 0; i < n; ++i) {
    uint8_t tag = 0;
    if (s.Read(&tag, 1)) return false;
    if (tag == 2) {
      masks[i] = static_cast<uint8_t*>(FullEntry());
    } else if (tag == 1) {
      masks[i] = new (std::nothrow) uint8_t[kMaskBytes];
      if (!masks[i] || s.Read(masks[i], kMaskBytes)) return false;
    } else if (tag != 0) {
      return false;
    }
  }
  return true;
}

bool TSharedGrid::WriteMasks(BinaryStream& s) const {
  uint8_t present = masks ? 1 : 0;
  bool bad = s.Write(&present, 1);
  if (!masks) return !bad;
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i) {
    const uint8_t tag = !masks[i] ? 0 : (IsFull(masks[i]) ? 2 : 1);
    bad |= s.Write(&tag, 1);
    if (tag == 1) bad |= s.Write(masks[i], kMaskBytes);
  }
  return !bad;
}

bool TSharedGrid::Init(int32_t r, int32_t c, bool withMasks) {
  rows = r;
  cols = c;
  return AllocateTables(withMasks);
}

// Replaces the flags of tile i with a copy of the given ones; null clears the entry and FullEntry
// is kept as the mark. The first call makes the table, with all other tiles uncovered.
void TSharedGrid::SetMask(int32_t i, const uint8_t* flags) {
  if (i < 0 || i >= rows * cols) return;
  if (!masks) {
    masks = new (std::nothrow) uint8_t*[size_t(rows) * cols]();
    if (!masks) return;
  }
  if (masks[i] && !IsFull(masks[i])) delete[] masks[i];
  masks[i] = nullptr;
  if (IsFull(flags)) {
    masks[i] = static_cast<uint8_t*>(FullEntry());
  } else if (flags) {
    masks[i] = new (std::nothrow) uint8_t[kMaskBytes];
    if (masks[i]) std::memcpy(masks[i], flags, kMaskBytes);
  }
}

// Needs masks to exist; the Sample methods test that first.
int32_t TSharedGrid::CoverageAt(int32_t col, int32_t row, int32_t u, int32_t v) const {
  const uint8_t* m = masks[size_t(row) * cols + col];
  if (!m) return 0;
  if (IsFull(m)) return 4096;
  return MaskCoverage(m, u, v);
}

// ---- FieldTile

FieldTile::FieldTile(int32_t n, int32_t w, int32_t fine)
    : channelCount(n), weightChannel(w), fineChannels(fine) {}

FieldTile::~FieldTile() {
  for (int i = 0; i < 4; ++i) {
    delete[] raw[i];
    delete[] packed[i];
  }
  delete[] detail;
}

// Makes the plain values of a channel available. The packed form is kept beside them, so Compact
// can later drop the values without packing again.
bool FieldTile::EnsureRaw(int32_t ch) {
  if (raw[ch]) return true;
  if (!packed[ch]) return false;
  const size_t n = size_t(ValueCount(ch));
  if (IsFine(ch))
    UnpackDisplacementGridFine(packed[ch], packedLength[ch], &raw[ch], n);
  else
    UnpackDisplacementGrid(packed[ch], packedLength[ch], &raw[ch], n);
  return raw[ch] != nullptr;
}

// Fills one value per channel, 0 for a channel that cannot be unpacked. A request finer than the
// channel's own levels uses its finest, so a channel with no levels gives its constant.
void FieldTile::Sample(int32_t u, int32_t v, int32_t level, int32_t out[4], bool colourDetail) {
  if (level <= 0) level = 1;
  for (int32_t ch = 0; ch < channelCount; ++ch) {
    if (!EnsureRaw(ch)) {
      out[ch] = 0;
      continue;
    }
    const int32_t count = LevelCount(ch);
    out[ch] = SampleLattice(raw[ch], count < level ? count : level, u, v);
  }
  if (!detail) return;
  const int32_t h = SampleDetail(detail, u, v);
  if (h == 0) return;
  int32_t& W = out[weightChannel];
  // Detail changes the weight channel alone. In the second rule a positive h moves W towards 4096
  // and a negative one towards 0: W = 2048 gives 2560 for h = 1024 and 1536 for h = -1024. In the
  // colour rule a positive h lowers W, 2048 - 1024 + 512 = 1536, but leaves 4096 unchanged.
  if (colourDetail)
    W = h > 0 ? W - h + ((W * h) >> 12) : W + ((W * h) >> 12);
  else
    W = h < 0 ? W + ((W * h) >> 12) : W + h - ((W * h) >> 12);
}

bool FieldTile::ReadLevels(BinaryStream& s) {
  uint16_t a = 0, b = 0;
  if (s.ReadBE16(a) || s.ReadBE16(b)) return false;
  // Levels above 8 have no sampling rule: such a tile is refused.
  if (a > kMaxSampledLevel || b > kMaxSampledLevel) return false;
  weightLevels = int16_t(a);
  otherLevels = int16_t(b);
  return true;
}

// Follows the layout ReadPacked expects: a single value is stored plainly, a longer channel as a
// 16-bit length and packed bytes. order gives the channels' sequence in the stream and must match
// the reader's.
bool FieldTile::Write(BinaryStream& s, const int32_t* order) {
  bool bad = s.WriteBE16(uint16_t(weightLevels)) | s.WriteBE16(uint16_t(otherLevels));
  for (int32_t o = 0; o < channelCount; ++o) {
    const int32_t ch = order[o];
    const size_t n = size_t(ValueCount(ch));
    if (n == 1) {
      int16_t v = 0;
      if (EnsureRaw(ch)) v = raw[ch][0];
      bad |= s.WriteBE16(uint16_t(v));
      continue;
    }
    // With no plain values in memory, the packed bytes go out as they are.
    if (!raw[ch] && packed[ch]) {
      bad |= s.WriteBE16(packedLength[ch]) | s.Write(packed[ch], packedLength[ch]);
      continue;
    }
    AllocateGridScratch();
    size_t len = 0;
    if (raw[ch]) len = IsFine(ch) ? PackDisplacementGridFine(raw[ch], n) : PackDisplacementGrid(raw[ch], n);
    // A length of 0 with values present means packing failed, and one above 0xFFFF does not fit
    // the length field.
    if ((raw[ch] && len == 0) || len > 0xFFFF) return false;
    bad |= s.WriteBE16(uint16_t(len));
    if (len) bad |= s.Write(GridScratch(), uint32_t(len));
  }
  const uint8_t hasDetail = detail ? 1 : 0;
  bad |= s.Write(&hasDetail, 1);
  if (detail) bad |= s.Write(detail, kDetailBytes);
  return !bad;
}

bool FieldTile::ReadPacked(BinaryStream& s, const int32_t* order) {
  if (!ReadLevels(s)) return false;
  for (int32_t o = 0; o < channelCount; ++o) {
    const int32_t ch = order[o];
    if (ValueCount(ch) == 1) {
      uint16_t v = 0;
      if (s.ReadBE16(v)) return false;
      raw[ch] = new (std::nothrow) int16_t[1];
      if (!raw[ch]) return false;
      raw[ch][0] = int16_t(v);
      continue;
    }
    uint16_t len = 0;
    if (s.ReadBE16(len)) return false;
    packed[ch] = new (std::nothrow) uint8_t[len ? len : 1];
    if (!packed[ch] || (len && s.Read(packed[ch], len))) return false;
    packedLength[ch] = len;
  }
  uint8_t hasDetail = 0;
  if (s.Read(&hasDetail, 1)) return false;
  if (hasDetail) {
    detail = new (std::nothrow) int8_t[kDetailBytes];
    if (!detail || s.Read(detail, kDetailBytes)) return false;
  }
  return true;
}

bool FieldTile::ReadRaw(BinaryStream& s, const int32_t* order) {
  if (!ReadLevels(s)) return false;
  for (int32_t o = 0; o < channelCount; ++o) {
    const int32_t ch = order[o];
    const size_t n = size_t(ValueCount(ch));
    const uint64_t left = s.Size() > s.Tell() ? s.Size() - s.Tell() : 0;
    // Checked before allocating, so a damaged size cannot ask for more memory than the stream
    // could fill.
    if (2 * uint64_t(n) > left) return false;
    raw[ch] = new (std::nothrow) int16_t[n];
    if (!raw[ch]) return false;
    for (size_t i = 0; i < n; ++i) {
      uint16_t v = 0;
      if (s.ReadBE16(v)) return false;
      raw[ch][i] = int16_t(v);
    }
  }
  Compact();
  return true;
}

// Answers the bytes freed. A single value is left alone, and values that do not pack into fewer
// bytes stay plain. For example, 1498 values take 2996 bytes; packed into 900 they free 2096.
int32_t FieldTile::Compact() {
  int32_t freed = 0;
  for (int32_t ch = 0; ch < channelCount; ++ch) {
    const size_t n = size_t(ValueCount(ch));
    if (n < 2 || !raw[ch]) continue;
    // Values beside a packed form are taken to be its unpacked copy and dropped, so a change made
    // to them while packed exists would be lost.
    if (packed[ch]) {
      delete[] raw[ch];
      raw[ch] = nullptr;
      freed += int32_t(2 * n);
      continue;
    }
    AllocateGridScratch();
    const size_t len =
        IsFine(ch) ? PackDisplacementGridFine(raw[ch], n) : PackDisplacementGrid(raw[ch], n);
    if (len == 0 || len >= 2 * n || len > 0xFFFF) continue;
    uint8_t* copy = new (std::nothrow) uint8_t[len];
    if (!copy) continue;
    std::memcpy(copy, GridScratch(), len);
    packed[ch] = copy;
    packedLength[ch] = uint16_t(len);
    delete[] raw[ch];
    raw[ch] = nullptr;
    freed += int32_t(2 * n - len);
  }
  return freed;
}

// ---- the two field kinds

namespace {

const int32_t kDisplacementOrder[3] = {2, 0, 1};     // weight, x, y
const int32_t kDisplacementRawOrder[3] = {2, 1, 0};  // weight, y, x
const int32_t kColourOrder[4] = {3, 0, 1, 2};        // alpha, colour 0..2

// The table holds void pointers, so the caller must name the real tile type for the right
// destructor to run.
template <typename Tile>
void FreeTiles(void** tiles, int32_t rows, int32_t cols) {
  if (!tiles) return;
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i)
    if (tiles[i] && !IsFull(tiles[i])) delete static_cast<Tile*>(tiles[i]);
  delete[] tiles;
}

template <typename Tile>
int32_t CompactTiles(void** tiles, int32_t rows, int32_t cols) {
  int32_t freed = 0;
  if (!tiles) return 0;
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i)
    if (tiles[i] && !IsFull(tiles[i])) freed += static_cast<Tile*>(tiles[i])->Compact();
  return freed;
}

}  // namespace

// Tiles are freed here because the base knows no tile type; it frees the masks afterwards.
DisplacementField::~DisplacementField() { FreeTiles<DisplacementFieldTile>(tiles, rows, cols); }

// Takes ownership of the tile and deletes the one it replaces; the index is not checked.
void DisplacementField::SetTile(int32_t i, DisplacementFieldTile* tile) {
  if (tiles[i] && !IsFull(tiles[i])) delete static_cast<DisplacementFieldTile*>(tiles[i]);
  tiles[i] = tile;
}

void DisplacementField::SetFullTile(int32_t i) {
  SetTile(i, nullptr);
  tiles[i] = FullEntry();
}

void DisplacementField::Sample(int32_t x, int32_t y, int32_t level, int32_t out[3],
                               int32_t* coverage, bool* hasMasks) {
  out[0] = out[1] = out[2] = 0;
  if (coverage) *coverage = 0;
  if (hasMasks) *hasMasks = masks != nullptr;
  // Negative positions need their own test, because -1 / 4096 is 0 and would pass as the first
  // tile. Inside, x = 10000 falls in column 2 at u = 1808.
  if (x < 0 || y < 0 || x / 4096 >= cols || y / 4096 >= rows || !tiles) return;
  const int32_t col = x / 4096, row = y / 4096, u = x % 4096, v = y % 4096;
  void* t = tiles[size_t(row) * cols + col];
  if (IsFull(t)) {
    out[2] = 4096;
  } else if (t) {
    // The tile's Sample takes four slots while out has three, hence the local array.
    int32_t s[4] = {0, 0, 0, 0};
    static_cast<DisplacementFieldTile*>(t)->Sample(u, v, level, s, false);
    out[0] = s[0];
    out[1] = s[1];
    out[2] = s[2];
  }
  if (masks && coverage) *coverage = CoverageAt(col, row, u, v);
}

bool DisplacementField::Write(BinaryStream& s) {
  bool bad = s.WriteBE32(uint32_t(rows)) | s.WriteBE32(uint32_t(cols));
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i) {
    void* t = tiles ? tiles[i] : nullptr;
    const uint8_t tag = !t ? 0 : (IsFull(t) ? 2 : 1);
    bad |= s.Write(&tag, 1);
    if (tag == 1 && !static_cast<DisplacementFieldTile*>(t)->Write(s, kDisplacementOrder))
      return false;
  }
  return WriteMasks(s) && !bad;
}

bool DisplacementField::Read(BinaryStream& s, uint32_t version) {
  FreeTiles<DisplacementFieldTile>(tiles, rows, cols);
  tiles = nullptr;
  FreeMasks();
  if (!ReadSize(s) || !AllocateTables(false)) {
    rows = cols = 0;
    return false;
  }
  // Up to "0003" any non-zero tag is a tile; later versions read 2 as full and refuse tags above
  // 2. Tiles are raw before "0005" and packed from then on, so "0004" has the newer tags with raw
  // tiles. Masks follow from "0003".
  const bool oldTags = version <= FourCharCode("0003");
  const bool packedTiles = version >= FourCharCode("0005");
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i) {
    uint8_t tag = 0;
    if (s.Read(&tag, 1)) return false;
    if (tag == 0) continue;
    if (tag == 2 && !oldTags) {
      tiles[i] = FullEntry();
      continue;
    }
    if (tag != 1 && !oldTags) return false;
    auto* tile = new (std::nothrow) DisplacementFieldTile();
    if (!tile) return false;
    // Stored before it is read, so the grid frees the tile even when reading it fails.
    tiles[i] = tile;
    if (!(packedTiles ? tile->ReadPacked(s, kDisplacementOrder)
                      : tile->ReadRaw(s, kDisplacementRawOrder)))
      return false;
  }
  if (version >= FourCharCode("0003")) return ReadMasks(s);
  return true;
}

int32_t DisplacementField::Compact() { return CompactTiles<DisplacementFieldTile>(tiles, rows, cols); }

ColourField::~ColourField() { FreeTiles<ColourFieldTile>(tiles, rows, cols); }

void ColourField::SetTile(int32_t i, ColourFieldTile* tile) {
  if (tiles[i]) delete static_cast<ColourFieldTile*>(tiles[i]);
  tiles[i] = tile;
}

void ColourField::Sample(int32_t x, int32_t y, int32_t level, int32_t out[4], int32_t* coverage,
                         bool* hasMasks) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (coverage) *coverage = 0;
  if (hasMasks) *hasMasks = masks != nullptr;
  if (x < 0 || y < 0 || x / 4096 >= cols || y / 4096 >= rows || !tiles) return;
  const int32_t col = x / 4096, row = y / 4096, u = x % 4096, v = y % 4096;
  if (void* t = tiles[size_t(row) * cols + col]) static_cast<ColourFieldTile*>(t)->Sample(u, v, level, out, true);
  if (masks && coverage) *coverage = CoverageAt(col, row, u, v);
}

bool ColourField::Write(BinaryStream& s) {
  bool bad = s.WriteBE32(uint32_t(rows)) | s.WriteBE32(uint32_t(cols));
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i) {
    void* t = tiles ? tiles[i] : nullptr;
    const uint8_t tag = t ? 1 : 0;
    bad |= s.Write(&tag, 1);
    if (t && !static_cast<ColourFieldTile*>(t)->Write(s, kColourOrder)) return false;
  }
  return WriteMasks(s) && !bad;
}

bool ColourField::Read(BinaryStream& s, uint32_t version) {
  FreeTiles<ColourFieldTile>(tiles, rows, cols);
  tiles = nullptr;
  FreeMasks();
  if (!ReadSize(s) || !AllocateTables(false)) {
    rows = cols = 0;
    return false;
  }
  // Colour tiles are packed from "0004", one version before displacement tiles, and any non-zero
  // tag means a tile, as there is no full tag here.
  const bool packedTiles = version >= FourCharCode("0004");
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i) {
    uint8_t tag = 0;
    if (s.Read(&tag, 1)) return false;
    if (tag == 0) continue;
    auto* tile = new (std::nothrow) ColourFieldTile();
    if (!tile) return false;
    tiles[i] = tile;
    if (!(packedTiles ? tile->ReadPacked(s, kColourOrder) : tile->ReadRaw(s, kColourOrder)))
      return false;
  }
  if (version >= FourCharCode("0003")) return ReadMasks(s);
  return true;
}

int32_t ColourField::Compact() { return CompactTiles<ColourFieldTile>(tiles, rows, cols); }

// Builds a field that carries only weights: x and y are single zeros with no levels. Samples,
// detail and flags are copied, so the field does not depend on the cell grid afterwards. The
// caller owns the result, which is null when the field or its tables cannot be allocated.
DisplacementField* DisplacementField::FromCellGrid(TCellGrid& grid) {
  auto* field = new (std::nothrow) DisplacementField();
  if (!field) return nullptr;
  if (!field->Init(grid.Rows(), grid.Cols(), grid.HasCoverageFlags())) {
    delete field;
    return nullptr;
  }
  for (int32_t i = 0; i < grid.Rows() * grid.Cols(); ++i) {
    TMaskCell* cell = grid.CellAt(i);
    if (!cell) continue;
    if (IsFull(cell)) {
      field->tiles[i] = FullEntry();
      continue;
    }
    auto* tile = new (std::nothrow) DisplacementFieldTile();
    if (!tile) continue;
    tile->weightLevels = cell->finestLevel;
    tile->otherLevels = 0;
    // The next level's start is the count of all values up to finestLevel: 409 for level 5.
    const size_t n = size_t(kLevelStart[cell->finestLevel + 1]);
    tile->raw[2] = new (std::nothrow) int16_t[n];
    tile->raw[0] = new (std::nothrow) int16_t[1]();
    tile->raw[1] = new (std::nothrow) int16_t[1]();
    if (tile->raw[2] && cell->EnsureUnpacked()) std::memcpy(tile->raw[2], cell->samples, 2 * n);
    if (cell->detail) {
      tile->detail = new (std::nothrow) int8_t[kDetailBytes];
      if (tile->detail) std::memcpy(tile->detail, cell->detail, kDetailBytes);
    }
    field->tiles[i] = tile;
  }
  if (grid.HasCoverageFlags())
    for (int32_t i = 0; i < grid.Rows() * grid.Cols(); ++i) field->SetMask(i, grid.FlagsAt(i));
  return field;
}

SharedObject* CreateSharedObject(uint32_t typeCode) { return CreateSharedGrid(typeCode); }

namespace {
// The comma expression installs the factory during static initialisation and then yields true; the
// constant exists to make that call happen.
const bool kFactoryInstalled = (SetSharedObjectFactory(CreateSharedObject), true);
}

// Answers a new grid still to be read, owned by the caller; null means an unknown kind or no
// memory.
TSharedGrid* CreateSharedGrid(uint32_t kind) {
  (void)kFactoryInstalled;
  if (kind == FourCharCode("MSQ2")) return new (std::nothrow) TCellGrid(TCellGrid::kUnread);
  if (kind == FourCharCode("MSQ3")) return new (std::nothrow) DisplacementField();
  if (kind == FourCharCode("MSQ4")) return new (std::nothrow) ColourField();
  return nullptr;
}
