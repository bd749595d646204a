/*
 * Samples chains of shared grids at raster positions and composes the results in chain order. A
 * matrix takes a document point to grid units; row stepping, block stepping and single-point
 * mapping are three ways to get there. The grids live in a shared table: a stage keeps a counted
 * id and gets a pointer only between Lock and Unlock, so sampling needs a locked chain.
 * ComputeExtent sets the detail levels that row and block sampling use, and BeginRow or
 * BeginBlocks must run before the matching sample calls. Storage writes one chunk per stage.
 */
#include "engine/render/FieldStage.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <new>

#include "engine/render/MaskGrid.h"
#include "engine/render/SharedGridTable.h"
#include "foundation/ChunkStream.h"
#include "engine/render/FieldGrids.h"

namespace {

// Positions from matrices of any values: out-of-range reals saturate, NaN gives 0, and the
// fixed-point steps wrap instead of overflowing.
int32_t ToInt32(double v) {
  // NaN is the one value that differs from itself. It has to go first, since both range tests
  // below are false for it and the cast would be undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}
// The sum is formed in 64 bits and cut to the low 32, so INT32_MAX plus 1 gives INT32_MIN without
// signed overflow.
int32_t WrapAdd(int64_t a, int64_t b) { return int32_t(uint32_t(uint64_t(a + b))); }

// Integer part and 12-bit fraction of v, the fraction made non-negative by a borrow.
void Split(double v, int32_t& whole, int32_t& fraction) {
  whole = ToInt32(v);
  // For 2.75 this gives 2 and 3072. For -0.25 the cast truncates to 0 and the fraction is -1024,
  // so the borrow turns the pair into -1 and 3072.
  fraction = ToInt32((v - whole) * 4096.0);
  if (fraction < 0) {
    whole = WrapAdd(whole, -1);
    fraction += 4096;
  }
  // A fraction still out of range means that whole saturated: for 3e9 the remainder is far above
  // 4095 and is dropped.
  if (fraction < 0 || fraction > 4095) fraction = 0;
}

PerspectiveMatrix Identity() { return PerspectiveMatrix(1, 0, 0, 1, 0, 0, 0, 0); }

}  // namespace

// 5.7 has integer part 5, three bits, and gives 4; anything below 1, negative or NaN gives 1. The
// early return also keeps the cast to uint32_t in range, and it joins up smoothly, as values from
// 2^30 already give 32.
int16_t DetailLevelFor(double v) {
  if (v > 2000000000.0) return 32;
  uint32_t whole = v > 0 ? uint32_t(v) : 0;
  int16_t bits = 0;
  while (whole) {
    ++bits;
    whole >>= 1;
  }
  return int16_t(1 + bits);
}

// The sample is changed in place by mode 2, so a caller must not compose the same array twice.
// Unmasked grids add to the accumulator, masked ones replace it in proportion to their coverage.
void ComposeSample(int32_t* acc, int32_t* sample, int32_t n, int32_t weightChannel, int32_t mode,
                   bool hasMasks, int32_t c) {
  if (mode == 2) sample[weightChannel] = 4096 - sample[weightChannel];
  if (!hasMasks) {
    // The sum is narrowed to 16 bits and wraps: 30000 + 5000 is stored as -30536.
    for (int32_t k = 0; k < n; ++k) acc[k] = int16_t(acc[k] + sample[k]);
    return;
  }
  if (c == 4096) {
    for (int32_t k = 0; k < n; ++k) acc[k] = sample[k];
    return;
  }
  // With c = 1024, sample 400 and accumulator 800 the result is (409600 + 2457600) >> 12 = 700.
  // Coverage 0 leaves the accumulator as it was.
  for (int32_t k = 0; k < n; ++k) acc[k] = (c * sample[k] + (4096 - c) * acc[k]) >> 12;
}

// ---- TFieldStage

TFieldStage::TFieldStage() : spare1(Identity()), spare2(Identity()) {}

// The matrix is duplicated while the grid is shared through a further reference. The row and block
// stepping state and the lock are not carried over, so a copy needs its own Lock and Begin call
// before it is sampled.
TFieldStage::TFieldStage(const TFieldStage& o)
    : spare1(o.spare1), spare2(o.spare2), posX(o.posX), posY(o.posY), affine(o.affine),
      stepX(o.stepX), stepY(o.stepY), detailLevel(o.detailLevel), mode(o.mode), flags(o.flags) {
  if (o.matrix) matrix = new (std::nothrow) PerspectiveMatrix(*o.matrix);
  if (o.gridId) AttachGridId(o.gridId);
}

// The old matrix is deleted before the other stage's is read, so the source must be a different
// stage. The link to the next stage stays untouched, which lets CloneRest build chains from it.
void TFieldStage::CopyPart(const TFieldStage& o) {
  delete matrix;
  matrix = o.matrix ? new (std::nothrow) PerspectiveMatrix(*o.matrix) : nullptr;
  spare1 = o.spare1;
  spare2 = o.spare2;
  posX = o.posX;
  posY = o.posY;
  stepX = o.stepX;
  stepY = o.stepY;
  affine = o.affine;
  detailLevel = o.detailLevel;
  mode = o.mode;
  flags = o.flags;
  // AttachGridId overwrites gridId, so the old reference has to be given back first. If both
  // stages share a grid, the source's own reference keeps it alive in between.
  ReleaseGrid();
  if (o.gridId) AttachGridId(o.gridId);
}

TFieldStage::~TFieldStage() {
  ReleaseGrid();
  delete matrix;
}

// True with lockedGrid still null is a normal outcome: it means there is no grid or no table.
// False means that the table could not deliver a grid the stage refers to.
bool TFieldStage::Lock() {
  lockedGrid = nullptr;
  if (!gridId || !SharedGrids()) return true;
  lockedGrid = SharedGrids()->Lock(gridId);
  return lockedGrid != nullptr;
}

// Testing lockedGrid keeps lock and unlock paired: nothing is given back after a failed Lock or on
// a second call.
void TFieldStage::Unlock() {
  if (gridId && SharedGrids() && lockedGrid) SharedGrids()->Unlock(gridId);
  lockedGrid = nullptr;
}

TFieldStage* TFieldStage::Clone() const { return new (std::nothrow) TFieldStage(*this); }

// Takes ownership of the grid in every case: on failure it is deleted here, so the caller must not
// touch it after false. The stage's former grid is released even when the new one is null.
bool TFieldStage::AttachGrid(TSharedGrid* grid) {
  ReleaseGrid();
  if (!grid) return false;
  if (!SharedGrids()) {
    delete grid;
    return false;
  }
  const int32_t id = SharedGrids()->Register(grid);
  if (!id) {
    delete grid;
    return false;
  }
  AttachGridId(id);
  return true;
}

// Does not release a grid already held; call ReleaseGrid first on a stage that has one. The id
// kept is the one AddRef returns.
void TFieldStage::AttachGridId(int32_t id) {
  if (!id || !SharedGrids()) return;
  gridId = SharedGrids()->AddRef(id);
}

// Unlock finds its grid through gridId, so a locked stage has to be unlocked before this clears
// it.
void TFieldStage::ReleaseGrid() {
  if (gridId && SharedGrids()) SharedGrids()->Release(gridId);
  gridId = 0;
}

// Independent of the stepping state, so it can be called for points in any order. A null matrix
// maps as identity, and a result of 1.5 becomes 6144 grid units.
void TFieldStage::MapPoint(float x, float y, int32_t& gx, int32_t& gy) const {
  PerspectivePoint p{x, y}, r;
  if (matrix)
    PerspectiveMatrix::TransformPoint(r, *matrix, p);
  else
    r = p;
  gx = ToInt32(double(r.x) * 4096.0);
  gy = ToInt32(double(r.y) * 4096.0);
}

void TFieldStage::BeginRowStep(float cell, float x, float y) {
  const PerspectiveMatrix m = matrix ? *matrix : Identity();
  affine = m.IsAffine();
  // These are the numerators of the projection, already in grid units; the division by w comes
  // later, so that both can be stepped linearly along the row.
  const double X = (double(m.a) * x + double(m.c) * y + m.x0) * 4096.0;
  const double Y = (double(m.b) * x + double(m.d) * y + m.y0) * 4096.0;
  Split(X, numX, fracX);
  Split(Y, numY, fracY);
  // Only x changes along a row, so the a and b terms are enough. With cell 0.5 and a = 0.001 the
  // step is 2.048 units, kept as 2 and 196/4096.
  Split(double(cell) * m.a * 4096.0, stepX, fracStepX);
  Split(double(cell) * m.b * 4096.0, stepY, fracStepY);
  // A coordinate that does not move, such as y when b is 0, is skipped for the whole row by
  // AdvanceRow.
  stepFlagX = stepX || fracStepX;
  stepFlagY = stepY || fracStepY;
  w = float(double(m.px) * x + double(m.py) * y + 1.0);
  wStep = cell * m.px;
  if (affine) {
    posX = numX;
    posY = numY;
  } else {
    // Whole and fractional parts are divided by w separately and then added: 8192 over w = 2 gives
    // 4096. Should w reach 0, ToInt32 turns the infinity or NaN into a defined integer.
    posX = ToInt32(double(ToInt32(numX / w)) + fracX / w / 4096.0);
    posY = ToInt32(double(ToInt32(numY / w)) + fracY / w / 4096.0);
  }
}

// Moves the numerators one pixel on and derives the position again, so rounding from the division
// does not build up in them.
void TFieldStage::AdvanceRow() {
  if (stepFlagX) {
    numX = WrapAdd(numX, stepX);
    fracX += fracStepX;
    // Both fractions are below 4096, so one carry is enough. Negative steps need no borrow, as
    // Split stores -0.25 as -1 and 3072. With a step fraction of 196 starting from 0, the first
    // carry comes on the 21st step.
    if (fracX >= 4096) {
      fracX -= 4096;
      numX = WrapAdd(numX, 1);
    }
  }
  if (stepFlagY) {
    numY = WrapAdd(numY, stepY);
    fracY += fracStepY;
    if (fracY >= 4096) {
      fracY -= 4096;
      numY = WrapAdd(numY, 1);
    }
  }
  if (affine) {
    posX = numX;
    posY = numY;
  } else {
    w += wStep;
    posX = ToInt32(double(ToInt32(numX / w)) + fracX / w / 4096.0);
    posY = ToInt32(double(ToInt32(numY / w)) + fracY / w / 4096.0);
  }
}

// Here cell is the width of a whole block of 4 pixels, not of one pixel: the affine terms are per
// block and are shifted down for the pixel step, the projective ones are divided by 4 at once.
void TFieldStage::BeginBlockStep(float cell, float x, float y) {
  const PerspectiveMatrix m = matrix ? *matrix : Identity();
  affine = m.IsAffine();
  const double X = (double(m.a) * x + double(m.c) * y + m.x0) * 4096.0;
  const double Y = (double(m.b) * x + double(m.d) * y + m.y0) * 4096.0;
  if (affine) {
    blockX0 = ToInt32(X);
    blockY0 = ToInt32(Y);
    const double terms[4] = {double(cell) * m.a * 4096.0, double(cell) * m.b * 4096.0,
                             double(cell) * m.c * 4096.0, double(cell) * m.d * 4096.0};
    for (int k = 0; k < 4; ++k) {
      Split(terms[k], blockInt[k], blockFrac[k]);
      // The pixel step loses its fraction: a block term of 10.5 gives steps of 2, so the pixels
      // lie at 0, 2, 4 and 6. The error stays inside the block because BlockPositions computes
      // each block's start anew.
      blockPixel[k] = blockInt[k] >> 2;
    }
  } else {
    projX0 = X;
    projY0 = Y;
    projW0 = double(m.px) * x + double(m.py) * y + 1.0;
    projTerm[0] = double(cell) * m.a * 4096.0 / 4;
    projTerm[1] = double(cell) * m.b * 4096.0 / 4;
    projTerm[2] = double(cell) * m.c * 4096.0 / 4;
    projTerm[3] = double(cell) * m.d * 4096.0 / 4;
    projTerm[4] = double(cell) * m.px / 4;
    projTerm[5] = double(cell) * m.py / 4;
  }
}

// i counts blocks along x and j along y. Nothing is accumulated between calls, so blocks may be
// visited in any order after BeginBlockStep.
void TFieldStage::BlockPositions(int32_t i, int32_t j, int32_t gx[16], int32_t gy[16]) const {
  if (affine) {
    // 64-bit factors keep block index times fraction from overflowing. For a term of 10 and
    // 2048/4096, block 2 starts at 20 + (4096 >> 12) = 21.
    const int64_t I = i, J = j;
    int32_t rowX = WrapAdd(blockX0, I * blockInt[0] + ((I * blockFrac[0]) >> 12) + J * blockInt[2] +
                                        ((J * blockFrac[2]) >> 12));
    int32_t rowY = WrapAdd(blockY0, I * blockInt[1] + ((I * blockFrac[1]) >> 12) + J * blockInt[3] +
                                        ((J * blockFrac[3]) >> 12));
    for (int r = 0; r < 4; ++r) {
      int32_t x = rowX, y = rowY;
      for (int c = 0; c < 4; ++c) {
        gx[r * 4 + c] = x;
        gy[r * 4 + c] = y;
        x = WrapAdd(x, blockPixel[0]);
        y = WrapAdd(y, blockPixel[1]);
      }
      rowX = WrapAdd(rowX, blockPixel[2]);
      rowY = WrapAdd(rowY, blockPixel[3]);
    }
    return;
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const int32_t p = 4 * i + c, q = 4 * j + r;
      double wv = projW0 + projTerm[5] * q + projTerm[4] * p;
      // Keeps the division finite where the projection's denominator vanishes; the large quotients
      // that follow are saturated by ToInt32.
      if (std::fabs(wv) < 1e-9) wv = 1e-9;
      gx[r * 4 + c] = ToInt32((projX0 + projTerm[2] * q + projTerm[0] * p) / wv);
      gy[r * 4 + c] = ToInt32((projY0 + projTerm[3] * q + projTerm[1] * p) / wv);
    }
}

void TFieldStage::ComputeExtent(FieldPoint& outMin, FieldPoint& outMax, const FieldPoint& wMin,
                                const FieldPoint& wMax, float scale) {
  for (TFieldStage* s = this; s; s = s->NextStage()) {
    // A stage without a grid, or with a size that is not positive, keeps the full window as its
    // extent and its old detail level.
    FieldPoint lo = wMin, hi = wMax;
    int32_t rows = 0, cols = 0;
    if (s->gridId && SharedGrids()) SharedGrids()->GetInfo(s->gridId, rows, cols);
    if (s->gridId && rows > 0 && cols > 0) {
      // Works on a copy, since Inverse changes the matrix in place. The inverse carries the grid's
      // corners back to document coordinates, where their bounding box is taken.
      PerspectiveMatrix inv = s->matrix ? *s->matrix : Identity();
      inv.Inverse();
      const PerspectivePoint corners[4] = {
          {0, 0}, {0, float(rows)}, {float(cols), float(rows)}, {float(cols), 0}};
      lo = {FLT_MAX, FLT_MAX};
      hi = {-FLT_MAX, -FLT_MAX};
      for (const auto& c : corners) {
        PerspectivePoint r;
        PerspectiveMatrix::TransformPointClamped(r, inv, c);
        lo.x = std::fmin(lo.x, r.x);
        lo.y = std::fmin(lo.y, r.y);
        hi.x = std::fmax(hi.x, r.x);
        hi.y = std::fmax(hi.y, r.y);
      }
      // Sums the document size of one tile along both axes, times the scale. A grid of 2 x 2 tiles
      // covering 200 x 200 at scale 1 gives (100 + 100) * 2.5 = 500, hence level 10. It must
      // precede the clipping, or the level would depend on the window.
      const double v = double(scale) *
                       (double(hi.y - lo.y) / rows + double(hi.x - lo.x) / cols) * 2.5;
      s->detailLevel = DetailLevelFor(v);
      lo.x = std::fmax(lo.x, wMin.x);
      lo.y = std::fmax(lo.y, wMin.y);
      hi.x = std::fmin(hi.x, wMax.x);
      hi.y = std::fmin(hi.y, wMax.y);
    }
    // An extent that misses the window is empty after clipping and must not widen the result.
    if (hi.x > lo.x && hi.y > lo.y) {
      outMin.x = std::fmin(outMin.x, lo.x);
      outMin.y = std::fmin(outMin.y, lo.y);
      outMax.x = std::fmax(outMax.x, hi.x);
      outMax.y = std::fmax(outMax.y, hi.y);
    }
  }
}

// Passes through ComputeExtent, so it also resets the detail levels for scale 1; compute the
// raster's extent again before sampling at another zoom. A stage without a grid makes the bounds
// the full float range, and if no stage contributes, left stays greater than right.
void TFieldStage::ComputeBounds(float& left, float& top, float& right, float& bottom) {
  FieldPoint lo{FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX};
  ComputeExtent(lo, hi, FieldPoint{-FLT_MAX, -FLT_MAX}, FieldPoint{FLT_MAX, FLT_MAX}, 1.0f);
  left = lo.x;
  top = lo.y;
  right = hi.x;
  bottom = hi.y;
}

void TFieldStage::ComputeExtentInRaster(int32_t rows, int32_t cols, float originX, float originY,
                                        float cell, FieldPoint& outMin, FieldPoint& outMax) {
  const FieldPoint wMin{originX, originY};
  const FieldPoint wMax{originX + cols * cell, originY + rows * cell};
  // Starts inside out so that a chain which misses the raster is recognisable. With origin 10, 100
  // columns and cell 0.5 the window ends at 60, so x starts as 61 and 9.
  outMin = {wMax.x + 1, wMax.y + 1};
  outMax = {wMin.x - 1, wMin.y - 1};
  // The scale is pixels per document unit: cell 0.5 gives 2, and a cell that is not positive
  // counts as 1.
  ComputeExtent(outMin, outMax, wMin, wMax, cell > 0 ? 1.0f / cell : 1.0f);
}

void TFieldStage::MarkForSave(bool flag) {
  ForChain([&](TFieldStage& s) {
    if (s.gridId && SharedGrids()) SharedGrids()->SetSaveMark(s.gridId, flag);
  });
}

// 1 selects spare1 and every other value spare2. Stages without a matrix are passed over, here and
// in RestoreFromSpare, and keep what they had.
void TFieldStage::SaveToSpare(int which) {
  ForChain([&](TFieldStage& s) {
    if (s.matrix) (which == 1 ? s.spare1 : s.spare2) = *s.matrix;
  });
}

void TFieldStage::RestoreFromSpare(int which) {
  ForChain([&](TFieldStage& s) {
    if (s.matrix) *s.matrix = which == 1 ? s.spare1 : s.spare2;
  });
}

// Changes accumulate from call to call. The affine flag is not refreshed here but by the Begin
// steps, so stepping must be started again afterwards.
void TFieldStage::TransformBy(const PerspectiveMatrix& m) {
  ForChain([&](TFieldStage& s) {
    if (s.matrix) *s.matrix *= m;
  });
}

bool TFieldStage::WriteBase(ChunkStream& s) const {
  const uint8_t has = matrix ? 1 : 0;
  // Stream calls and the matrix's Write return true on failure, the opposite of the methods here;
  // hence the inverted result at the end.
  bool bad = s.Write(&has, 1);
  if (matrix) bad |= matrix->Write(s);
  bad |= s.WriteBE32(uint32_t(posX)) | s.WriteBE32(uint32_t(posY)) |
         s.WriteBE32(uint32_t(stepX)) | s.WriteBE32(uint32_t(stepY)) |
         s.WriteBE16(uint16_t(detailLevel)) | s.WriteBE32(uint32_t(mode)) |
         s.WriteBE32(uint32_t(flags));
  return !bad;
}

bool TFieldStage::ReadBase(ChunkStream& s, bool oldMatrix) {
  uint8_t has = 0;
  if (s.Read(&has, 1)) return false;
  delete matrix;
  matrix = nullptr;
  if (has) {
    matrix = new (std::nothrow) PerspectiveMatrix(Identity());
    if (!matrix || matrix->Read(s, oldMatrix)) return false;
    affine = matrix->IsAffine();
  }
  uint32_t v[4];
  uint16_t level = 0;
  uint32_t m = 0, f = 0;
  // Everything is read into locals first, so a short stream leaves these fields at their former
  // values. The matrix has been replaced by then.
  if (s.ReadBE32(v[0]) || s.ReadBE32(v[1]) || s.ReadBE32(v[2]) || s.ReadBE32(v[3]) ||
      s.ReadBE16(level) || s.ReadBE32(m) || s.ReadBE32(f))
    return false;
  posX = int32_t(v[0]);
  posY = int32_t(v[1]);
  stepX = int32_t(v[2]);
  stepY = int32_t(v[3]);
  detailLevel = int16_t(level);
  mode = int32_t(m);
  flags = int32_t(f);
  return true;
}

bool TFieldStage::WriteGridRef(ChunkStream& s) const {
  const uint8_t has = gridId ? 1 : 0;
  bool bad = s.Write(&has, 1);
  if (gridId) bad |= s.WriteBE32(uint32_t(gridId));
  return !bad;
}

bool TFieldStage::ReadGridRef(ChunkStream& s, bool inlineGrid, uint32_t inlineKind) {
  uint8_t has = 0;
  if (s.Read(&has, 1)) return false;
  if (!has) return true;
  if (inlineGrid) {
    TSharedGrid* grid = CreateSharedGrid(inlineKind);
    if (!grid) return false;
    // A grid's Read returns true on success, unlike the stream's. Until AttachGrid takes the grid
    // over, it has to be deleted here on failure.
    if (!grid->Read(s, FourCharCode("0001"))) {
      delete grid;
      return false;
    }
    return AttachGrid(grid);
  }
  uint32_t stored = 0;
  if (s.ReadBE32(stored)) return false;
  // The stored number is an index from the time of saving and has to be translated into a current
  // id. An id of 0, or no table at all, leaves the stage without a new grid and still counts as
  // success.
  if (SharedGrids()) AttachGridId(SharedGrids()->FindByStoredIndex(int32_t(stored)));
  return true;
}

bool TFieldStage::Write(ChunkStream& s) { return WriteBase(s) && WriteGridRef(s); }
bool TFieldStage::Read(ChunkStream& s) { return ReadBase(s, false) && ReadGridRef(s, false, 0); }

// ---- chains of colour and displacement stages

namespace {

template <typename Stage>
void DeleteRest(Stage* n) {
  while (n) {
    Stage* after = n->next;
    // The destructor deletes whatever next points to. Cutting the link first stops it from freeing
    // the rest, which this loop still walks, and avoids deep recursion on long chains.
    n->next = nullptr;
    delete n;
    n = after;
  }
}

template <typename Stage>
Stage* CloneRest(const Stage* from) {
  Stage* head = nullptr;
  Stage** tail = &head;
  for (const Stage* s = from; s; s = s->next) {
    // Default construction plus CopyPart is deliberate: the stage's copy constructor clones its
    // own rest and would duplicate the tail. If memory runs out, the chain ends early but stays
    // well formed.
    Stage* copy = new (std::nothrow) Stage();
    if (!copy) break;
    copy->CopyPart(*s);
    *tail = copy;
    tail = &copy->next;
  }
  return head;
}

template <typename Stage, typename Grid>
bool LockChain(Stage* first) {
  // A failure does not stop the loop or undo earlier locks, so UnlockChain is needed after false
  // too.
  bool ok = true;
  for (Stage* s = first; s; s = s->next) {
    // The qualified call reaches the base version; the virtual Lock would start this function
    // again for the rest of the chain.
    s->TFieldStage::Lock();
    s->grid = nullptr;
    // The kind check is what makes the static_cast valid. A grid of another kind stays locked but
    // is not sampled, and the chain reports false.
    if (s->lockedGrid && s->lockedGrid->Kind() == Grid().Kind())
      s->grid = static_cast<Grid*>(s->lockedGrid);
    else if (s->gridId)
      ok = false;
  }
  return ok;
}

template <typename Stage>
void UnlockChain(Stage* first) {
  for (Stage* s = first; s; s = s->next) {
    s->TFieldStage::Unlock();
    s->grid = nullptr;
  }
}

template <typename Stage>
bool WriteChain(Stage* first, ChunkStream& s, uint32_t tag, uint32_t version) {
  // Writing goes on after an error, so each BeginChunk meets its EndChunk. The byte after the
  // stage's part tells the reader whether another chunk follows.
  bool ok = true;
  for (Stage* st = first; st; st = st->next) {
    s.BeginChunk(tag, version);
    ok &= st->WriteBasePart(s);
    const uint8_t more = st->next ? 1 : 0;
    ok &= !s.Write(&more, 1);
    s.EndChunk();
  }
  return ok && !s.Sticky();
}

// Reads the chain from the chunks that follow; a chunk of another tag is skipped and leaves
// the stage empty.
template <typename Stage>
bool ReadChain(Stage* first, ChunkStream& s, uint32_t tag, uint32_t kind) {
  Stage* st = first;
  bool ok = true;
  while (st) {
    ChunkInfo* info = s.ReadChunkHeader();
    if (!info) return false;
    uint8_t more = 0;
    if (info->tag == tag) {
      // A "0001" chunk has both the old matrix form and the inline grid, "0002" only the old
      // matrix. Later versions share one layout, so "0004" and "0005" are read alike.
      const bool old = info->version < FourCharCode("0003");
      const bool inlineGrid = info->version == FourCharCode("0001");
      if (!st->ReadBasePart(s, old, inlineGrid, kind) || s.Read(&more, 1)) {
        ok = false;
        more = 0;
      }
    }
    s.FreeChunkInfo(info);
    // The byte stays 0 after a failed read or a chunk with another tag, so the chain ends there.
    if (!more) break;
    st->next = new (std::nothrow) Stage();
    st = st->next;
  }
  return ok;
}

}  // namespace

// These members walk the chain from the stage they are called on, so callers use the first one.
// TransformFromSaved rebuilds each matrix from spare3, so repeated calls replace one another
// instead of adding up as with TransformBy; SaveMatrix must have run before it.
#define FIELD_CHAIN_COMMON(Stage, GridT)                                              \
  Stage::Stage(const Stage& o) : TFieldStage(o), spare3(o.spare3) { next = CloneRest(o.next); } \
  Stage::~Stage() { DeleteRest(next); }                                               \
  bool Stage::Lock() { return LockChain<Stage, GridT>(this); }                        \
  void Stage::Unlock() { UnlockChain(this); }                                         \
  void Stage::SaveMatrix() {                                                          \
    for (Stage* s = this; s; s = s->next)                                             \
      if (s->matrix) s->spare3 = *s->matrix;                                          \
  }                                                                                   \
  void Stage::RestoreMatrix() {                                                       \
    for (Stage* s = this; s; s = s->next)                                             \
      if (s->matrix) *s->matrix = s->spare3;                                          \
  }                                                                                   \
  void Stage::TransformFromSaved(const PerspectiveMatrix& m) {                        \
    for (Stage* s = this; s; s = s->next)                                             \
      if (s->matrix) PerspectiveMatrix::Product(*s->matrix, s->spare3, m);            \
  }                                                                                   \
  void Stage::BeginRow(float cell, float x, float y) {                                \
    for (Stage* s = this; s; s = s->next) s->BeginRowStep(cell, x, y);                \
  }                                                                                   \
  void Stage::BeginBlocks(float cell, float x, float y) {                             \
    for (Stage* s = this; s; s = s->next) s->BeginBlockStep(cell, x, y);              \
  }

FIELD_CHAIN_COMMON(TColourStage, ColourField)
FIELD_CHAIN_COMMON(TDisplacementStage, DisplacementField)

bool TColourStage::Write(ChunkStream& s) {
  return WriteChain(this, s, FourCharCode("MCK4"), FourCharCode("0004"));
}
bool TColourStage::Read(ChunkStream& s) {
  // The old tail goes first, since ReadChain refills this stage and overwrites next without
  // freeing it.
  DeleteRest(next);
  next = nullptr;
  return ReadChain(this, s, FourCharCode("MCK4"), FourCharCode("MSQ4"));
}
bool TDisplacementStage::Write(ChunkStream& s) {
  return WriteChain(this, s, FourCharCode("MCK3"), FourCharCode("0005"));
}
bool TDisplacementStage::Read(ChunkStream& s) {
  DeleteRest(next);
  next = nullptr;
  return ReadChain(this, s, FourCharCode("MCK3"), FourCharCode("MSQ3"));
}

// The accumulator is not cleared, so the caller supplies its starting values. Call it once per
// pixel, from left to right.
void TColourStage::SampleNext(int32_t acc[4]) {
  for (TColourStage* s = this; s; s = s->next) {
    int32_t v[4] = {0, 0, 0, 0}, c = 0;
    bool masked = false;
    if (s->grid) s->grid->Sample(s->posX, s->posY, s->detailLevel, v, &c, &masked);
    // Without a grid the sample is zero and unmasked: it adds nothing, except that mode 2 turns
    // the zero weight into 4096.
    ComposeSample(acc, v, 4, 3, s->mode, masked, c);
    // Stages without a grid advance as well, which keeps the whole chain on the same pixel.
    s->AdvanceRow();
  }
}

// Each stage finishes all 16 pixels before the next one starts; the order of composition per pixel
// is the same as in SampleNext.
void TColourStage::SampleBlock(int32_t acc[16][4], int32_t bc, int32_t br) {
  for (TColourStage* s = this; s; s = s->next) {
    int32_t gx[16], gy[16];
    s->BlockPositions(bc, br, gx, gy);
    for (int i = 0; i < 16; ++i) {
      int32_t v[4] = {0, 0, 0, 0}, c = 0;
      bool masked = false;
      if (s->grid) s->grid->Sample(gx[i], gy[i], s->detailLevel, v, &c, &masked);
      ComposeSample(acc[i], v, 4, 3, s->mode, masked, c);
    }
  }
}

void TColourStage::SamplePoint(int32_t acc[4], float x, float y) {
  for (TColourStage* s = this; s; s = s->next) {
    int32_t gx, gy, v[4] = {0, 0, 0, 0}, c = 0;
    bool masked = false;
    s->MapPoint(x, y, gx, gy);
    // Asks for level 32, the highest DetailLevelFor can return, so the result does not depend on
    // an earlier ComputeExtent.
    if (s->grid) s->grid->Sample(gx, gy, 32, v, &c, &masked);
    ComposeSample(acc, v, 4, 3, s->mode, masked, c);
  }
}

void TDisplacementStage::SampleNext(int32_t acc[3]) {
  for (TDisplacementStage* s = this; s; s = s->next) {
    int32_t v[3] = {0, 0, 0}, c = 0;
    bool masked = false;
    if (s->grid) s->grid->Sample(s->posX, s->posY, s->detailLevel, v, &c, &masked);
    ComposeSample(acc, v, 3, 2, s->mode, masked, c);
    s->AdvanceRow();
  }
}

void TDisplacementStage::SampleBlockWeights(int32_t acc[16], int32_t bc, int32_t br) {
  for (TDisplacementStage* s = this; s; s = s->next) {
    int32_t gx[16], gy[16];
    s->BlockPositions(bc, br, gx, gy);
    for (int i = 0; i < 16; ++i) {
      int32_t v[3] = {0, 0, 0}, c = 0;
      bool masked = false;
      if (s->grid) s->grid->Sample(gx[i], gy[i], s->detailLevel, v, &c, &masked);
      // Passes the weight as a one-channel sample, so its index is 0 here and mode 2 still inverts
      // it.
      ComposeSample(&acc[i], &v[2], 1, 0, s->mode, masked, c);
    }
  }
}

void TDisplacementStage::SamplePoint(int32_t acc[3], float x, float y) {
  for (TDisplacementStage* s = this; s; s = s->next) {
    int32_t gx, gy, v[3] = {0, 0, 0}, c = 0;
    bool masked = false;
    s->MapPoint(x, y, gx, gy);
    if (s->grid) s->grid->Sample(gx, gy, 32, v, &c, &masked);
    ComposeSample(acc, v, 3, 2, s->mode, masked, c);
  }
}

// The source chain must be locked, as the conversion reads the grids through lockedGrid; a stage
// without one yields a stage with no grid. The caller owns the returned chain.
TDisplacementStage* TDisplacementStage::FromPyramidFilter(TPyramidFilter& chain) {
  TDisplacementStage* head = nullptr;
  TDisplacementStage** tail = &head;
  for (TPyramidFilter* s = &chain; s; s = s->next) {
    auto* stage = new (std::nothrow) TDisplacementStage();
    if (!stage) break;
    stage->CopyPart(*s);
    // CopyPart has just taken a reference to the source's grid, whose kind LockChain would reject
    // for this stage, so it is given back before the converted grid is attached.
    stage->ReleaseGrid();
    // The cell grid as the stage's lock left it; the new grid is registered with one reference.
    if (s->lockedGrid && s->lockedGrid->Kind() == FourCharCode("MSQ2"))
      stage->AttachGrid(DisplacementField::FromCellGrid(*static_cast<TCellGrid*>(s->lockedGrid)));
    *tail = stage;
    tail = &stage->next;
  }
  return head;
}
