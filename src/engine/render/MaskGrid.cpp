/*
 * Turns sampled mask lattices into tiles of 4096 x 4096 units that can be read at several
 * resolutions, and combines them through a chain of filter stages into mask values where 4096 is
 * full. A tile holds nothing, the shared full marker or an owned cell; a cell keeps its samples
 * raw, packed or both, and unpacks them when first sampled. A page point is mapped by each stage
 * into its grid, looked up there and folded into the running value in chain order. Stages reach
 * their grid only while it is locked, so a chain is locked before sampling and unlocked
 * afterwards. The grid and the chain also read and write themselves as versioned stream data.
 */
#include "engine/render/MaskGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/render/SharedGridTable.h"
#include "foundation/ChunkStream.h"
#include "imagekit/core/PerspectiveMatrix.h"
#include "engine/render/GridCodecs.h"
#include "engine/render/PixelKernels.h"

// ---- TMaskCell

TMaskCell::~TMaskCell() {
  delete[] samples;
  delete[] detail;
  delete[] packed;
}

namespace {

// The four rules that make a lattice twice as fine from a bordered one of side n + 2.
void Refine(const int16_t* b, int32_t n, int16_t* out, int32_t divCentre, int32_t divEdge,
            int32_t quarterShift) {
  // The border lets edge points of the lattice use neighbours outside it. A side of 5 reads 7 x 7
  // inputs and gives 9 x 9 outputs.
  const int32_t bw = n + 2, side = 2 * n - 1;
  auto B = [&](int32_t i, int32_t j) -> int32_t { return b[(j + 1) * bw + (i + 1)]; };
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      const int32_t P = B(i, j), N = B(i, j - 1), S = B(i, j + 1), W = B(i - 1, j), E = B(i + 1, j);
      const int32_t NW = B(i - 1, j - 1), NE = B(i + 1, j - 1), SW = B(i - 1, j + 1),
                    SE = B(i + 1, j + 1);
      // The weights add up to 20 + 24 + 4 = 48 here, 12 on the two in-between rules and 4 on the
      // last. With divisors 48 and 12 and shift 2 a flat input therefore comes out unchanged;
      // larger divisors scale the result down by the same factor.
      out[(2 * j) * side + 2 * i] = int16_t((20 * P + 6 * (N + S + W + E) + (NW + NE + SW + SE)) / divCentre);
      if (i + 1 < n) out[(2 * j) * side + 2 * i + 1] = int16_t((4 * P + 4 * E + N + NE + S + SE) / divEdge);
      if (j + 1 < n) out[(2 * j + 1) * side + 2 * i] = int16_t((4 * P + 4 * S + W + SW + E + SE) / divEdge);
      if (i + 1 < n && j + 1 < n)
        out[(2 * j + 1) * side + 2 * i + 1] = int16_t((P + E + S + SE) >> quarterShift);
    }
}

// Saturates, because a plain cast would wrap a strong positive detail into a negative one.
int8_t ClampByte(int32_t v) { return int8_t(v > 127 ? 127 : (v < -128 ? -128 : v)); }

}  // namespace

// Builds the pyramid of a cell from a bordered lattice, or returns null on a bad level or failed
// allocation. The caller owns the cell. For L = 3 the input is 7 x 7, level 3 holds 5 x 5 samples
// and the finest level, 4, holds 9 x 9.
TMaskCell* TMaskCell::Build(int32_t L, const int16_t* b) {
  auto* cell = new (std::nothrow) TMaskCell();
  if (!cell) return nullptr;
  // Refinement adds one level on top of L, so L has to stay one below the highest level a cell may
  // have.
  if (L < 0 || L > kMaxSampledLevel - 1) {
    delete cell;
    return nullptr;
  }
  const int32_t n = L == 0 ? 1 : (1 << (L - 1)) + 1, bw = n + 2;
  // The border takes part in the comparison: a flat interior beside a different neighbour still
  // needs its lattice, since smoothing and refining bring the border in.
  bool equal = true;
  for (int32_t i = 1; i < bw * bw && equal; ++i) equal = b[i] == b[0];
  if (L == 0 || equal) {
    // Level 0 marks a cell of one sample, which stands for the whole tile.
    cell->finestLevel = 0;
    cell->samples = new (std::nothrow) int16_t[1];
    if (!cell->samples) {
      delete cell;
      return nullptr;
    }
    cell->samples[0] = L == 0 ? b[0] : b[0];
    return cell;
  }
  cell->finestLevel = int16_t(L + 1);
  cell->samples = new (std::nothrow) int16_t[kLevelStart[L + 2]]();
  if (!cell->samples) {
    delete cell;
    return nullptr;
  }
  int16_t* a = cell->samples;
  // Level L: the interior smoothed.
  int16_t* lv = a + kLevelStart[L];
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      auto B = [&](int32_t x, int32_t y) -> int32_t { return b[(y + 1) * bw + (x + 1)]; };
      // The centre weighs 4 and its four neighbours 1 each, 8 together, hence the shift by 3.
      lv[j * n + i] = int16_t((B(i, j - 1) + B(i, j + 1) + 4 * B(i, j) + B(i - 1, j) + B(i + 1, j)) >> 3);
    }
  // Refines the input itself, not the smoothed level L just written, so level L + 1 is not
  // smoothed twice.
  Refine(b, n, a + kLevelStart[L + 1], 48, 12, 2);
  // Coarser levels from the next finer one.
  for (int32_t k = L - 1; k >= 1; --k) {
    const int32_t m = (1 << (k - 1)) + 1, fs = 2 * m - 1;
    const int16_t* f = a + kLevelStart[k + 1];
    int16_t* c = a + kLevelStart[k];
    for (int32_t j = 0; j < m; ++j)
      for (int32_t i = 0; i < m; ++i) {
        const int32_t fi = 2 * i, fj = 2 * j;
        // Corners are copied and edge points average their two neighbours along the same edge.
        // Interior samples never enter an edge, so two tiles that agree along a shared edge at one
        // level still agree at the coarser ones.
        const bool edgeX = i == 0 || i == m - 1, edgeY = j == 0 || j == m - 1;
        int32_t v;
        if (edgeX && edgeY)
          v = f[fj * fs + fi];
        else if (edgeY)
          v = (f[fj * fs + fi - 1] + f[fj * fs + fi + 1]) >> 1;
        else if (edgeX)
          v = (f[(fj - 1) * fs + fi] + f[(fj + 1) * fs + fi]) >> 1;
        else
          v = (f[fj * fs + fi - 1] + f[fj * fs + fi + 1] + f[(fj - 1) * fs + fi] +
               f[(fj + 1) * fs + fi]) >>
              2;
        c[j * m + i] = int16_t(v);
      }
  }
  // The four samples at a[1] to a[4] are the 2 x 2 corners of level 1; their mean is the single
  // sample of level 0.
  a[0] = int16_t((a[1] + a[2] + a[3] + a[4]) >> 2);
  return cell;
}

// Adds a finer correction layer from a 35 x 35 lattice, that is 33 x 33 with its border. On a
// failed allocation the cell stays usable without detail.
bool TMaskCell::BuildDetail(const int16_t* s35) {
  int16_t out[kDetailBytes];
  // The divisors are 64 times those of an ordinary refinement (48, 12 and shift 2), to fit the
  // result into a byte: a flat input of 4096 becomes 64.
  Refine(s35, 33, out, 3072, 768, 8);
  if (!detail) detail = new (std::nothrow) int8_t[kDetailBytes];
  if (!detail) return false;
  for (size_t i = 0; i < kDetailBytes; ++i) detail[i] = ClampByte(out[i]);
  return true;
}

// Makes the samples available and leaves the packed form in place, so that Compact can later drop
// the samples without packing again.
bool TMaskCell::EnsureUnpacked() {
  if (samples) return true;
  if (!packed) return false;
  return UnpackDisplacementGrid(packed, packedLength, &samples, size_t(SampleCount()));
}

// Reads the cell at tile position fx, fy. Levels below 1 are raised to 1 and levels above the
// finest lowered to it, so a large number such as 32 asks for the finest. A cell that cannot be
// unpacked reads as 0.
int32_t TMaskCell::Sample(int32_t fx, int32_t fy, int32_t c) {
  if (c <= 0) c = 1;
  if (c > finestLevel) c = finestLevel;
  if (!EnsureUnpacked()) return 0;
  if (finestLevel == 0) return samples[0];
  int32_t v = SampleLattice(samples, c, fx, fy);
  if (detail) {
    // Negative detail scales the value down, positive detail closes part of the gap to 4096, so
    // neither pushes a value past the end it moves towards. With v = 2048, d = -1024 gives 2048 -
    // 512 = 1536 and d = 1024 gives 1024 + 2048 - 512 = 2560.
    const int32_t d = SampleDetail(detail, fx, fy);
    if (d < 0)
      v = v + ((v * d) >> 12);
    else if (d > 0)
      v = d + v - ((v * d) >> 12);
  }
  return v;
}

// Returns the number of bytes given back. 100 samples take 200 bytes; packed into 60 they free
// 140. Cells of one sample are left alone.
int32_t TMaskCell::Compact() {
  const int32_t n = SampleCount();
  if (n < 2) return 0;
  // The packed form exists already, so dropping the samples is enough; the next Sample unpacks
  // them again.
  if (packed) {
    if (!samples) return 0;
    delete[] samples;
    samples = nullptr;
    return 2 * n;
  }
  if (!samples) return 0;
  AllocateGridScratch();
  const size_t len = PackDisplacementGrid(samples, size_t(n));
  // The length is kept and stored in 16 bits, so a longer result cannot be used and the cell stays
  // raw.
  if (len == 0 || len > 0xFFFF) return 0;
  // Not smaller packed: the samples stay, rounded as the packed form that is stored holds them.
  if (len >= size_t(2 * n)) return UnpackInto(GridScratch(), len, samples, size_t(n), false), 0;
  packed = new (std::nothrow) uint8_t[len];
  if (!packed) return 0;
  std::memcpy(packed, GridScratch(), len);
  packedLength = uint16_t(len);
  delete[] samples;
  samples = nullptr;
  return int32_t(2 * n - len);
}

// Stream calls return true on an error, while this returns true on success; bad gathers the
// former. A raw cell is packed into the scratch buffer for storing and is itself left unchanged.
bool TMaskCell::Write(BinaryStream& s) {
  bool bad = s.WriteBE16(uint16_t(finestLevel));
  if (SampleCount() < 2) {
    bad |= s.WriteBE16(uint16_t(EnsureUnpacked() ? samples[0] : 0));
  } else if (packed) {
    bad |= s.WriteBE16(packedLength) | s.Write(packed, packedLength);
  } else {
    AllocateGridScratch();
    const size_t len = samples ? PackDisplacementGrid(samples, size_t(SampleCount())) : 0;
    // Gives up after the level is already written, so the stream then holds an incomplete cell and
    // the caller has to abandon it.
    if (len == 0 || len > 0xFFFF) return false;
    bad |= s.WriteBE16(uint16_t(len)) | s.Write(GridScratch(), uint32_t(len));
  }
  const uint8_t hasDetail = detail ? 1 : 0;
  bad |= s.Write(&hasDetail, 1);
  if (detail) bad |= s.Write(detail, kDetailBytes);
  return !bad;
}

// Returns a new cell owned by the caller, or null on damaged data. The old form holds raw 16-bit
// samples and no detail flag; the newer one holds a single sample or a packed body, followed by
// the flag.
TMaskCell* TMaskCell::Read(BinaryStream& s, bool oldForm) {
  uint16_t level = 0;
  // The level sets the sample count and so the allocation below; it is checked before anything is
  // sized by it.
  if (s.ReadBE16(level) || level > kMaxSampledLevel) return nullptr;
  auto* cell = new (std::nothrow) TMaskCell();
  if (!cell) return nullptr;
  cell->finestLevel = int16_t(level);
  const int32_t n = cell->SampleCount();
  bool ok = true;
  if (oldForm) {
    // Compares the bytes needed with those left in the stream, so a truncated file is refused
    // before memory is taken for it.
    const uint64_t left = s.Size() > s.Tell() ? s.Size() - s.Tell() : 0;
    cell->samples = 2 * uint64_t(n) <= left ? new (std::nothrow) int16_t[n] : nullptr;
    ok = cell->samples != nullptr;
    for (int32_t i = 0; ok && i < n; ++i) {
      uint16_t v = 0;
      ok = !s.ReadBE16(v);
      cell->samples[i] = int16_t(v);
    }
    if (ok) cell->Compact();
  } else if (n < 2) {
    uint16_t v = 0;
    cell->samples = new (std::nothrow) int16_t[1];
    ok = cell->samples && !s.ReadBE16(v);
    if (ok) cell->samples[0] = int16_t(v);
  } else {
    uint16_t len = 0;
    ok = !s.ReadBE16(len);
    if (ok) {
      // An empty body still gets one byte, which keeps packed non-null. The body is not decoded
      // here, so damage in it shows only when the cell is first unpacked.
      cell->packed = new (std::nothrow) uint8_t[len ? len : 1];
      ok = cell->packed && !(len && s.Read(cell->packed, len));
      cell->packedLength = len;
    }
  }
  if (ok && !oldForm) {
    uint8_t hasDetail = 0;
    ok = !s.Read(&hasDetail, 1);
    if (ok && hasDetail) {
      cell->detail = new (std::nothrow) int8_t[kDetailBytes];
      ok = cell->detail && !s.Read(cell->detail, kDetailBytes);
    }
  }
  if (!ok) {
    delete cell;
    return nullptr;
  }
  return cell;
}

// ---- TCellGrid

TCellGrid::TCellGrid() {
  // A default grid is 16 x 16 tiles, each one full.
  rows = cols = 16;
  if (AllocateTables(false))
    for (int32_t i = 0; i < 256; ++i) tiles[i] = FullEntry();
}

TCellGrid::TCellGrid(int32_t r, int32_t c) {
  rows = r > 0 ? r : 0;
  cols = c > 0 ? c : 0;
  AllocateTables(false);
}

TCellGrid::TCellGrid(Unread) {}

TCellGrid::~TCellGrid() {
  FreeCells();
  FreeCurveSegments(outline);
}

// Uses rows and cols to walk the table, so it has to run before either changes. The full marker is
// shared and must not be deleted. A stroke width of -1 means not yet computed.
void TCellGrid::FreeCells() {
  strokeWidth_ = -1;
  if (!tiles) return;
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i)
    if (tiles[i] && !IsFull(tiles[i])) delete static_cast<TMaskCell*>(tiles[i]);
  delete[] tiles;
  tiles = nullptr;
}

// Returns true when the tile lies outside the grid or is already taken. False covers success, a
// tile skipped because its coverage flags are absent, and a failed build; only the tile entry
// tells these apart.
bool TCellGrid::CreateCell(int32_t col, int32_t row, int32_t level, const int16_t* samples,
                           const int16_t* detailSamples) {
  if (!tiles || col < 0 || row < 0 || col >= cols || row >= rows) return true;
  const size_t i = size_t(row) * cols + col;
  if (tiles[i]) return true;
  if (masks && !masks[i]) return false;
  strokeWidth_ = -1;
  TMaskCell* cell = TMaskCell::Build(level, samples);
  if (cell && detailSamples) cell->BuildDetail(detailSamples);
  tiles[i] = cell;
  return false;
}

void TCellGrid::MarkFull(int32_t col, int32_t row) {
  if (!tiles || col < 0 || row < 0 || col >= cols || row >= rows) return;
  const size_t i = size_t(row) * cols + col;
  // An existing cell wins over the marker; overwriting the pointer would leak it.
  if (!tiles[i]) tiles[i] = FullEntry();
  strokeWidth_ = -1;
}

// Keeps a rectangle of tiles and frees the cells outside it. Grids with coverage masks are
// refused. The size checks subtract instead of adding, so large arguments cannot overflow.
bool TCellGrid::Crop(int32_t firstRow, int32_t firstCol, int32_t keepRows, int32_t keepCols) {
  if (!tiles || masks || firstRow < 0 || firstCol < 0 || keepRows <= 0 || keepCols <= 0 ||
      keepRows > rows - firstRow || keepCols > cols - firstCol)
    return false;
  // Allocated before any tile is touched, so a failure leaves the grid as it was.
  void** kept = new (std::nothrow) void*[size_t(keepRows) * size_t(keepCols)]();
  if (!kept) return false;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      void*& t = tiles[size_t(r) * cols + c];
      // Cells change tables without being copied. Keeping 4 rows of 5 columns from row 2, column 3
      // moves the old tile at row 3, column 4 to index 1 * 5 + 1 = 6.
      if (r >= firstRow && r < firstRow + keepRows && c >= firstCol && c < firstCol + keepCols)
        kept[size_t(r - firstRow) * keepCols + (c - firstCol)] = t;
      else if (t && !IsFull(t))
        delete static_cast<TMaskCell*>(t);
      t = nullptr;
    }
  delete[] tiles;
  tiles = kept;
  strokeWidth_ = -1;
  rows = keepRows;
  cols = keepCols;
  return true;
}

void TCellGrid::SetCoverageFlags(int32_t col, int32_t row, const uint8_t* flags) {
  if (col < 0 || row < 0 || col >= cols || row >= rows) return;
  SetMask(row * cols + col, flags);
}

// Coordinates have 12 fraction bits: x = 9000 is column 2 at offset 808. Outside the grid both
// results are 0. Although const, a lookup may unpack the cell it reads; Compact gives that memory
// back.
void TCellGrid::Lookup(int32_t x, int32_t y, int32_t level, int32_t& value,
                       int32_t& coverage) const {
  value = 0;
  coverage = 0;
  if (!tiles || x < 0 || y < 0 || (x >> 12) >= cols || (y >> 12) >= rows) return;
  const int32_t col = x >> 12, row = y >> 12, u = x & 4095, v = y & 4095;
  void* t = tiles[size_t(row) * cols + col];
  if (IsFull(t))
    value = 4096;
  else if (t)
    value = static_cast<TMaskCell*>(t)->Sample(u, v, level);
  if (masks) coverage = CoverageAt(col, row, u, v);
}

int32_t TCellGrid::Compact() {
  int32_t freed = 0;
  if (!tiles) return 0;
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i)
    if (tiles[i] && !IsFull(tiles[i])) freed += static_cast<TMaskCell*>(tiles[i])->Compact();
  return freed;
}

// Each tile is a tag byte, 0 for empty, 1 for a cell with its data following, 2 for full. The
// outline flag and the masks come after the tiles.
bool TCellGrid::Write(BinaryStream& s) {
  bool bad = s.WriteBE32(uint32_t(rows)) | s.WriteBE32(uint32_t(cols));
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i) {
    void* t = tiles ? tiles[i] : nullptr;
    const uint8_t tag = !t ? 0 : (IsFull(t) ? 2 : 1);
    bad |= s.Write(&tag, 1);
    if (tag == 1 && !static_cast<TMaskCell*>(t)->Write(s)) return false;
  }
  // The outline's reals are text of the chunk stream; another stream writes no outline.
  auto* chunks = dynamic_cast<ChunkStream*>(&s);
  const uint8_t hasOutline = outline && chunks ? 1 : 0;
  bad |= s.Write(&hasOutline, 1);
  if (hasOutline) bad |= WriteCurveSegments(*chunks, outline);
  return WriteMasks(s) && !bad;
}

bool TCellGrid::Read(BinaryStream& s, uint32_t version) {
  // The old cells go first, while rows and cols still describe their table.
  FreeCells();
  FreeMasks();
  SetOutline(nullptr);
  if (!ReadSize(s) || !AllocateTables(false)) {
    rows = cols = 0;
    return false;
  }
  // Versions up to "0004" hold raw cells, the outline came after "0001" and the masks with "0004",
  // so a "0004" grid has raw cells together with masks.
  const bool oldCells = version <= FourCharCode("0004");
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i) {
    uint8_t tag = 0;
    if (s.Read(&tag, 1)) return false;
    if (tag == 2) {
      tiles[i] = FullEntry();
    } else if (tag == 1) {
      tiles[i] = TMaskCell::Read(s, oldCells);
      // The tiles read so far stay in the grid and are freed with it.
      if (!tiles[i]) return false;
    } else if (tag != 0) {
      return false;
    }
  }
  if (version > FourCharCode("0001")) {
    uint8_t hasOutline = 0;
    if (s.Read(&hasOutline, 1)) return false;
    if (hasOutline) {
      auto* chunks = dynamic_cast<ChunkStream*>(&s);
      if (!chunks) return false;
      SetOutline(ReadCurveSegments(*chunks, version));
    }
  }
  if (version >= FourCharCode("0004")) return ReadMasks(s);
  return true;
}

// Takes the list over and frees the previous one, unless it is the same list.
void TCellGrid::SetOutline(CurveSegment* list) {
  if (list != outline) FreeCurveSegments(outline);
  outline = list;
  strokeWidth_ = -1;
}

namespace {

// The mean coverage of a tile, 0..1. A packed cell is read from a copy and stays packed.
double TileCoverage(void* t) {
  if (!t) return 0;
  if (IsFull(t)) return 1;
  auto* cell = static_cast<TMaskCell*>(t);
  std::vector<int16_t> unpacked;
  const int16_t* all = cell->samples;
  if (!all) {
    unpacked.resize(size_t(cell->SampleCount()));
    if (!cell->packed || !UnpackInto(cell->packed, cell->packedLength, unpacked.data(), unpacked.size(), false))
      return 0.5;  // unreadable: taken as an edge cell, about half covered
    all = unpacked.data();
  }
  const int32_t level = cell->finestLevel;
  // Averages the finest level alone; the detail layer is not counted. Values are clipped to
  // 0..4096 so that overshoot cannot take the mean out of its range.
  const int32_t n = level == 0 ? 1 : ((1 << (level - 1)) + 1) * ((1 << (level - 1)) + 1);
  const int16_t* v = all + (level == 0 ? 0 : kLevelStart[level]);
  int64_t sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += v[k] < 0 ? 0 : (v[k] > 4096 ? 4096 : v[k]);
  return double(sum) / (4096.0 * n);
}

// The length of a cubic segment, along 8 chords.
double SegmentLength(const float* p) {
  double length = 0, px = p[0], py = p[1];
  for (int k = 1; k <= 8; ++k) {
    const double t = k / 8.0, u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    const double x = b0 * p[0] + b1 * p[2] + b2 * p[4] + b3 * p[6];
    const double y = b0 * p[1] + b1 * p[3] + b2 * p[5] + b3 * p[7];
    length += std::hypot(x - px, y - py);
    px = x;
    py = y;
  }
  return length;
}

}  // namespace

// Estimates the mean stroke width, in tiles. A long strip has an outline about twice its length,
// so width is near 2 * area / outline length: a strip 10 long and 0.5 wide gives 2 * 5 / 21, about
// 0.48. Without an outline it is 0. The result is kept until a change to the tiles or the outline
// resets it.
float TCellGrid::StrokeWidth() {
  if (strokeWidth_ >= 0) return strokeWidth_;
  double length = 0, area = 0;
  for (const CurveSegment* c = outline; c; c = c->next) length += SegmentLength(c->points);
  if (tiles)
    for (int64_t i = 0; i < int64_t(rows) * cols; ++i) area += TileCoverage(tiles[i]);
  strokeWidth_ = length > 0 ? float(2 * area / length) : 0;
  return strokeWidth_;
}

// The ranges include both ends and are clipped to the grid; a range wholly outside finds nothing.
bool TCellGrid::AnyCellIn(int32_t c0, int32_t c1, int32_t r0, int32_t r1) const {
  if (!tiles) return false;
  c0 = c0 < 0 ? 0 : c0;
  r0 = r0 < 0 ? 0 : r0;
  c1 = c1 >= cols ? cols - 1 : c1;
  r1 = r1 >= rows ? rows - 1 : r1;
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c)
      if (tiles[size_t(r) * cols + c]) return true;
  return false;
}

// ---- TPyramidFilter

TPyramidFilter::TPyramidFilter() = default;

TPyramidFilter::TPyramidFilter(TCellGrid* grid, const PerspectiveMatrix& pageToMask) {
  matrix = new (std::nothrow) PerspectiveMatrix(pageToMask);
  AttachGrid(grid);
}

TPyramidFilter::TPyramidFilter(int32_t gridIndex) { AttachGridId(gridIndex); }

TPyramidFilter::~TPyramidFilter() {
  // Frees the followers in a loop. Each is unlinked before its delete, so its own destructor finds
  // no chain and a long chain does not recurse deeply.
  TPyramidFilter* n = next;
  next = nullptr;
  while (n) {
    TPyramidFilter* after = n->next;
    n->next = nullptr;
    delete n;
    n = after;
  }
}

// Copies this stage and those after it, not the ones before. If memory runs out the result is a
// shorter chain, or null when not even the first copy could be made.
TPyramidFilter* TPyramidFilter::CloneChain() const {
  TPyramidFilter* head = nullptr;
  TPyramidFilter** tail = &head;
  for (const TPyramidFilter* s = this; s; s = s->next) {
    auto* copy = new (std::nothrow) TPyramidFilter();
    if (!copy) break;
    copy->CopyPart(*s);
    copy->enabled = s->enabled;
    copy->exact = s->exact;
    copy->displacementScale = s->displacementScale;
    *tail = copy;
    tail = &copy->next;
  }
  return head;
}

TFieldStage* TPyramidFilter::Clone() const { return CloneChain(); }

// Null while no grid is locked or when the locked one is of another kind; the kind check is what
// makes the cast valid.
TCellGrid* TPyramidFilter::Grid() const {
  return lockedGrid && lockedGrid->Kind() == FourCharCode("MSQ2") ? static_cast<TCellGrid*>(lockedGrid)
                                                              : nullptr;
}

bool TPyramidFilter::Lock() {
  bool ok = true;
  // Goes on after a failure, so each stage has had its Lock when Unlock walks the chain. The
  // qualified call handles one stage; s->Lock() would walk the rest of the chain again from there.
  for (TPyramidFilter* s = this; s; s = s->next) ok &= s->TFieldStage::Lock();
  return ok;
}

// The mark changes how Compose treats points outside the grid, and lasts until Unlock clears it.
bool TPyramidFilter::LockAsSource() {
  for (TPyramidFilter* s = this; s; s = s->next) s->asSource = 1;
  return Lock();
}

void TPyramidFilter::Unlock() {
  for (TPyramidFilter* s = this; s; s = s->next) {
    s->TFieldStage::Unlock();
    s->asSource = 0;
  }
}

void TPyramidFilter::Compose(int32_t& v, int32_t gx, int32_t gy, int32_t level,
                             bool replaceWithoutGrid) {
  TCellGrid* grid = Grid();
  if (!gridId || !grid) {
    // A stage without a usable grid acts as a full mask, or an empty one when inverted. It either
    // replaces the value or is added to it, as the caller chooses.
    const int32_t amount = mode == 2 ? 0 : 4096;
    v = replaceWithoutGrid ? amount : (v + amount > 32767 ? 32767 : v + amount);
    return;
  }
  int32_t m = 0, c = 0;
  // Outside its grid a source has no coverage, inverted or not (a mask keeps reading 0 there).
  if (asSource && !grid->Contains(gx, gy)) return;
  grid->Lookup(gx, gy, level, m, c);
  if (mode == 2) m = 4096 - m;
  int64_t r;
  // Without coverage flags the stage adds to the value; with them it blends by coverage c. For v =
  // 1000, m = 4096 and c = 1024 the blend is (3072 * 1000 + 1024 * 4096) >> 12 = 1774.
  if (!grid->HasCoverageFlags())
    r = int64_t(v) + m;
  else if (c == 4096)
    r = m;
  else
    r = ((4096 - c) * int64_t(v) + int64_t(c) * m) >> 12;
  // Mask values are 16-bit; long chains saturate instead of overflowing.
  v = int32_t(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

// Samples a single point at the finest level from the mapping alone, without touching the stepping
// positions. A stage without a grid replaces what earlier stages gave.
void TPyramidFilter::ValueAt(int32_t& v, float x, float y) {
  for (TPyramidFilter* s = this; s; s = s->next) {
    int32_t gx = 0, gy = 0;
    s->MapPoint(x, y, gx, gy);
    s->Compose(v, gx, gy, 32, true);
  }
}

// Adds the stages at their current positions to v and then moves each one on, so a second call
// reads the next position, not the same one.
void TPyramidFilter::NextValue(int32_t& v) {
  for (TPyramidFilter* s = this; s; s = s->next) {
    s->Compose(v, s->posX, s->posY, s->detailLevel, false);
    s->AdvanceRow();
  }
}

void TPyramidFilter::Block4x4(int16_t v[16], int32_t bx, int32_t by, bool sharpen) {
  // The stages are summed in 32 bits from zero and narrowed to 16 bits once, at the end.
  int32_t m[16] = {};
  Block4x4(m, bx, by);
  bool hard = true;
  for (int n = 0; n < 16; ++n) {
    v[n] = Saturate16(m[n]);
    hard &= EdgeThreshold(v[n]) == v[n];
  }
  // A block that is all steps already keeps them: the edge kernel would only take coverage off
  // a corner that faces right and down (or add some to the opposite one).
  if (sharpen && !hard) EdgeSharpen4x4(v);
}

// Composes onto what v already holds, so the caller must set it first. A stage finishes its 16
// values before the next begins, which keeps chain order for each of them.
void TPyramidFilter::Block4x4(int32_t v[16], int32_t bx, int32_t by) {
  for (TPyramidFilter* s = this; s; s = s->next) {
    int32_t gx[16], gy[16];
    s->BlockPositions(bx, by, gx, gy);
    for (int i = 0; i < 16; ++i) s->Compose(v[i], gx[i], gy[i], s->detailLevel, false);
  }
}

void TPyramidFilter::ForEachStageA(float step, float x, float y) {
  for (TPyramidFilter* s = this; s; s = s->next)
    if (s->gridId) s->BeginRowStep(step, x, y);
}

void TPyramidFilter::ForEachStageB(float step, float x, float y) {
  for (TPyramidFilter* s = this; s; s = s->next)
    if (s->gridId) s->BeginBlockStep(step, x, y);
}

// Tells whether some stage has strokes less than two steps wide. Needs a locked chain; stages
// without a grid, an outline or a measurable width are passed over.
bool TPyramidFilter::HasStrokesNarrowerThan(float step, float x, float y) {
  for (TPyramidFilter* s = this; s; s = s->next) {
    TCellGrid* grid = s->gridId ? s->Grid() : nullptr;
    if (!grid || !grid->outline) continue;
    const float width = grid->StrokeWidth();
    if (width <= 0) continue;
    int32_t x0, y0, x1, y1, x2, y2;
    s->MapPoint(x, y, x0, y0);
    s->MapPoint(x + step, y, x1, y1);
    s->MapPoint(x, y + step, x2, y2);
    // The longer of the two mapped step edges, in tiles. A step of 1200 units is about 0.29 tiles,
    // so strokes narrower than about 0.59 count as narrow.
    const double across = std::max(std::hypot(double(x1) - x0, double(y1) - y0),
                                   std::hypot(double(x2) - x0, double(y2) - y0)) / 4096.0;
    if (width < 2 * across) return true;
  }
  return false;
}

// A quick test ahead of sampling a square: false means no stage has a tile under it, while true
// may be a false alarm. Needs a locked chain, since a stage whose grid is absent answers true.
bool TPyramidFilter::MayCover(float x, float y, float step) {
  for (TPyramidFilter* s = this; s; s = s->next) {
    TCellGrid* grid = s->gridId ? s->Grid() : nullptr;
    // A stage without a grid covers everywhere, an inverted one outside its cells.
    if (!grid || s->mode == 2) return true;
    int32_t gx[4], gy[4];
    s->MapPoint(x, y, gx[0], gy[0]);
    s->MapPoint(x + step, y, gx[1], gy[1]);
    s->MapPoint(x, y + step, gx[2], gy[2]);
    s->MapPoint(x + step, y + step, gx[3], gy[3]);
    // The box around the four mapped corners, in 64 bits so that the margin cannot overflow a
    // coordinate near the end of the 32-bit range.
    int64_t lx = gx[0], hx = gx[0], ly = gy[0], hy = gy[0];
    for (int k = 1; k < 4; ++k) {
      lx = std::min<int64_t>(lx, gx[k]);
      hx = std::max<int64_t>(hx, gx[k]);
      ly = std::min<int64_t>(ly, gy[k]);
      hy = std::max<int64_t>(hy, gy[k]);
    }
    // A margin for the stepping's rounding.
    const int64_t c0 = std::max<int64_t>((lx - 64) >> 12, 0), r0 = std::max<int64_t>((ly - 64) >> 12, 0);
    const int64_t c1 = std::min<int64_t>((hx + 64) >> 12, grid->Cols() - 1);
    const int64_t r1 = std::min<int64_t>((hy + 64) >> 12, grid->Rows() - 1);
    // The square misses this grid. Left of it, for example, c1 is negative while c0 was raised to
    // 0.
    if (c0 > c1 || r0 > r1) continue;
    // Many tiles under one square cost more to look at than to sample.
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > 64) return true;
    if (grid->AnyCellIn(int32_t(c0), int32_t(c1), int32_t(r0), int32_t(r1))) return true;
  }
  return false;
}

void TPyramidFilter::ToggleInverted() {
  // Mode 0 becomes 2, and a mode other than 0 becomes 0.
  for (TPyramidFilter* s = this; s; s = s->next) s->mode = s->mode == 0 ? 2 : 0;
}

// Splices a whole chain in behind this stage and takes it over. The chain must not already contain
// this stage, or the links would form a ring that the walks never leave.
void TPyramidFilter::InsertChainAfter(TPyramidFilter* chain) {
  if (!chain) return;
  TPyramidFilter* last = chain;
  while (last->next) last = last->next;
  last->next = next;
  next = chain;
}

// Looks at this stage alone, not its followers. The list still belongs to the grid, so the caller
// must not free it.
CurveSegment* TPyramidFilter::GetOutline() {
  if (!gridId) return nullptr;
  TFieldStage::Lock();
  CurveSegment* result = Grid() ? Grid()->outline : nullptr;
  TFieldStage::Unlock();
  return result;
}

// Has to run before Displace, and again after a matrix or grid changes. With 18 columns the scale
// is 16 / 32768, so a mask value of 4096 shifts a point by 2 units in mapped space.
void TPyramidFilter::PrepareDisplace() {
  for (TPyramidFilter* s = this; s; s = s->next) {
    s->inverse = s->matrix ? *s->matrix : PerspectiveMatrix();
    s->inverse.Inverse();
    int32_t rows = 0, cols = 0;
    if (s->gridId && SharedGrids()) SharedGrids()->GetInfo(s->gridId, rows, cols);
    s->displacementScale = float(cols - 2) / 32768.0f;
  }
}

// Shifts the point along x in each stage's mapped space and maps it back, so later stages see the
// moved point. Returns whether anything moved.
bool TPyramidFilter::Displace(float& x, float& y) {
  bool moved = false;
  for (TPyramidFilter* s = this; s; s = s->next) {
    PerspectivePoint p{x, y}, mapped;
    if (s->matrix)
      PerspectiveMatrix::TransformPoint(mapped, *s->matrix, p);
    else
      mapped = p;
    int32_t m = 0, c = 0;
    int32_t gx = 0, gy = 0;
    s->MapPoint(x, y, gx, gy);
    if (TCellGrid* g = s->Grid()) g->Lookup(gx, gy, 32, m, c);
    // Skipping zero leaves the point exactly as it was, without the rounding of a trip through the
    // matrix and back.
    if (m == 0) continue;
    mapped.x -= float(m) * s->displacementScale;
    PerspectivePoint back;
    PerspectiveMatrix::TransformPoint(back, s->inverse, mapped);
    x = back.x;
    y = back.y;
    moved = true;
  }
  return moved;
}

bool TPyramidFilter::Write(ChunkStream& s) {
  bool ok = true;
  for (TPyramidFilter* st = this; st; st = st->next) {
    s.BeginChunk(FourCharCode("MCK2"), FourCharCode("0006"));
    ok &= st->WriteBasePart(s);
    // The third byte says whether another stage chunk follows; Read relies on it to know where the
    // chain ends.
    const uint8_t bytes[3] = {st->enabled, st->exact, uint8_t(st->next ? 1 : 0)};
    ok &= !s.Write(bytes, 3);
    s.EndChunk();
  }
  return ok && !s.Sticky();
}

// Fills this stage and appends a new one for each further chunk. It overwrites next without
// freeing it, so it is meant for a stage that has no followers yet.
bool TPyramidFilter::Read(ChunkStream& s) {
  TPyramidFilter* st = this;
  bool ok = true;
  while (st) {
    ChunkInfo* info = s.ReadChunkHeader();
    if (!info) return false;
    // Stays 0 for a chunk with another tag, which ends the chain there without counting as an
    // error.
    uint8_t more = 0;
    const bool sten = info->tag == FourCharCode("STEN") && info->version == FourCharCode("0001");
    if (info->tag == FourCharCode("MCK2") || sten) {
      const uint32_t v = info->version;
      bool good = st->ReadBase(s, v < FourCharCode("0004"));
      good = good && st->ReadGridRef(s, v == FourCharCode("0001"), FourCharCode("MSQ2"));
      // Fields that an older version does not hold keep the values the stage already has.
      if (good && v >= FourCharCode("0003")) good = !s.Read(&st->enabled, 1);
      if (good && v >= FourCharCode("0006")) good = !s.Read(&st->exact, 1);
      good = good && !s.Read(&more, 1);
      if (!good) {
        ok = false;
        more = 0;
      }
    }
    // Reached after a failed read as well, so the header is released on both paths.
    s.FreeChunkInfo(info);
    if (!more) break;
    st->next = new (std::nothrow) TPyramidFilter();
    st = st->next;
  }
  return ok;
}

// Makes an empty stage, owned by the caller, for Read to fill; other tags give null.
TPyramidFilter* CreateMaskByCode(uint32_t tag) {
  return tag == FourCharCode("MCK2") ? new (std::nothrow) TPyramidFilter() : nullptr;
}
