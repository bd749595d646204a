/*
 * Stores, reloads and samples a chain of clone stages. A pixel request enters Read16 or Read1 at
 * the top stage, looks up that stage's coverage, maps the position to its source, and asks the
 * stage below for both places until the picture's own image answers. Grids sit in the shared table
 * and are locked by GridUse while a coverage is looked up; each stage using an entry holds one
 * table reference from construction to destruction. WriteChain and ReadChain move the chain to and
 * from the project file, top stage first. BrushDab, apart from this, stamps soft round dabs into a
 * byte mask.
 */
#include "engine/images/CloneStage.h"

#include <cmath>
#include <cstring>

#include <vector>

#include "engine/images/Picture.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/SharedGridTable.h"
#include "foundation/ChunkStream.h"
#include "foundation/StoredFloat.h"

namespace {

constexpr uint32_t kStageTag = ChunkTag("MCLN");
constexpr uint32_t kStageVersion = ChunkTag("0001");

}  // namespace

// The stage's grid for the length of one read: locked in the shared table, or the stage's own.
class CloneStage::GridUse {
 public:
  explicit GridUse(const CloneStage& stage) : entry(stage.entry_), grid(stage.own_) {
    // Without an entry the stage's own grid is used as it is, and the destructor has nothing to
    // unlock.
    if (!entry) return;
    SharedGridTable* table = SharedGrids();
    TSharedGrid* locked = table ? table->Lock(entry) : nullptr;
    if (!locked) {
      // Clearing the entry keeps the destructor from unlocking something that was not locked; grid
      // then stays at own_, which is null for a stage with an entry, so its coverage reads as 0.
      entry = 0;
      return;
    }
    // An entry of another grid kind gives null here yet stays locked until the destructor;
    // ReadChain relies on that null to refuse such an entry.
    grid = dynamic_cast<TCellGrid*>(locked);
  }
  ~GridUse() {
    if (entry)
      if (SharedGridTable* table = SharedGrids()) table->Unlock(entry);
  }
  GridUse(const GridUse&) = delete;
  GridUse& operator=(const GridUse&) = delete;

  int32_t entry;
  const TCellGrid* grid;
};

CloneStage::CloneStage(TCellGrid* g, int32_t ox, int32_t oy, float u, int32_t dx, int32_t dy, int32_t f)
    : originX(ox), originY(oy), unit(StoredFloat(u)), offsetX(dx), offsetY(dy), factor(f) {
  // A null grid leaves entry_ at 0 and own_ null, so the stage covers nothing and reads pass
  // straight to the stage below.
  if (!g) return;
  // The grid's samples as the project file stores them (packed), so a saved stage reads back the same.
  g->Compact();
  SharedGridTable* table = SharedGrids();
  entry_ = table ? table->Register(g) : 0;
  // Exactly one of the two owners is set: the table reference that the destructor releases, or
  // own_, which it deletes.
  if (entry_)
    table->AddRef(entry_);
  else
    own_ = g;
}

// Used by ReadChain for a grid already in the table; the unit came from a file, so it is taken
// without another StoredFloat rounding.
CloneStage::CloneStage(int32_t entry, int32_t ox, int32_t oy, float u, int32_t dx, int32_t dy, int32_t f)
    : originX(ox), originY(oy), unit(u), offsetX(dx), offsetY(dy), factor(f), entry_(entry) {
  if (entry_)
    if (SharedGridTable* table = SharedGrids()) table->AddRef(entry_);
}

CloneStage::~CloneStage() {
  if (entry_)
    if (SharedGridTable* table = SharedGrids()) table->Release(entry_);
  delete own_;
  // The stages below go one by one, so that a long chain does not recurse.
  PSmartPtr rest = next;
  next = PSmartPtr();
  // Each stage is unlinked from its successor before it is let go, so its own destructor finds an
  // empty next. A reference count above 1 means that somebody besides rest holds the stage, and
  // from there on the chain must stay intact.
  while (auto* s = dynamic_cast<CloneStage*>(rest.Get())) {
    if (s->RefCount() > 1) break;
    PSmartPtr after = s->next;
    s->next = PSmartPtr();
    rest = after;
  }
}

int32_t CloneStage::StageCount() const {
  int32_t n = 1;
  for (auto* s = dynamic_cast<const CloneStage*>(next.Get()); s; s = dynamic_cast<const CloneStage*>(s->next.Get()))
    ++n;
  return n;
}

void CloneStage::MarkForSave(bool flag) const {
  SharedGridTable* table = SharedGrids();
  if (!table) return;
  for (auto* s = this; s; s = dynamic_cast<const CloneStage*>(s->next.Get()))
    if (s->entry_) table->SetSaveMark(s->entry_, flag);
}

int32_t CloneStage::Coverage(const TCellGrid* grid, int32_t x, int32_t y, int32_t ox, int32_t oy, float u) {
  // Written as !(u > 0) so that a NaN unit is turned away as well.
  if (!grid || !(u > 0)) return 0;
  // The subtraction is done in 64 bits because two far apart 32-bit positions could overflow. With
  // a unit of 2, a point 8192 (two pixels) from the origin gives 4096, one whole cell in 20.12.
  const double gx = double(int64_t(x) - ox) / u, gy = double(int64_t(y) - oy) / u;
  // Points left of or above the origin are uncovered, and the upper bound keeps the conversion to
  // int32_t defined.
  if (gx < 0 || gy < 0 || gx >= 2147483647.0 || gy >= 2147483647.0) return 0;
  int32_t value = 0, coverage = 0;
  grid->Lookup(int32_t(gx), int32_t(gy), 4, value, coverage);
  return value < 0 ? 0 : (value > 4096 ? 4096 : value);
}

int32_t CloneStage::CoverageAt(int32_t x, int32_t y) const {
  GridUse use(*this);
  return Coverage(use.grid, x, y, originX, originY, unit);
}

bool CloneStage::WriteChain(ChunkStream& s, bool moreAfter) const {
  // The stream calls answer true on failure, so failures are gathered while every chunk still gets
  // its EndChunk.
  bool bad = false;
  for (auto* r = this; r; r = dynamic_cast<const CloneStage*>(r->next.Get())) {
    s.BeginChunk(kStageTag, kStageVersion);
    bad |= s.WriteBE32(uint32_t(r->originX));
    bad |= s.WriteBE32(uint32_t(r->originY));
    bad |= s.WriteFloat(r->unit);
    bad |= s.WriteBE32(uint32_t(r->offsetX));
    bad |= s.WriteBE32(uint32_t(r->offsetY));
    bad |= s.WriteBE32(uint32_t(r->factor));
    bad |= s.WriteBE32(uint32_t(r->entry_));
    const uint8_t more = (r->next.Get() || moreAfter) ? 1 : 0;
    bad |= s.Write(&more, 1);
    s.EndChunk();
  }
  return !bad && s.Error() == 0;
}

bool CloneStage::ReadChain(ChunkStream& s, PSmartPtr& top) {
  top = PSmartPtr();
  auto refuse = [&] {
    if (!s.Error()) s.SetError(kErrBadFile);
    return false;
  };
  std::vector<PSmartPtr> read;
  for (bool more = true; more;) {
    // Checked before each record is read: 4096 records pass and a further one is refused.
    if (int32_t(read.size()) >= kMaxChain) return refuse();
    ChunkInfo* info = s.ReadChunkHeader();
    if (!info) return refuse();
    uint32_t v[6] = {}, entry = 0;
    float u = 0;
    uint8_t moreByte = 0;
    // The && chain stops at the first failed read, and the position test comes last, when all
    // fields have been taken.
    const bool fields = info->tag == kStageTag && info->version == kStageVersion && !s.ReadBE32(v[0]) &&
                        !s.ReadBE32(v[1]) && !s.ReadFloat(u) && !s.ReadBE32(v[2]) && !s.ReadBE32(v[3]) &&
                        !s.ReadBE32(v[4]) && !s.ReadBE32(entry) && !s.Read(&moreByte, 1) &&
                        s.Tell() <= info->end;  // the fields lie inside the record
    s.FreeChunkInfo(info);
    if (!fields || moreByte > 1 || !std::isfinite(u) || !(u > 0) || int32_t(v[4]) <= 0) return refuse();
    // The grid must be one the file holds, and a coverage grid.
    SharedGridTable* table = SharedGrids();
    // The number in the file is only a key for the lookup; the stage is built with the index
    // found. Entry 0 is refused like an unknown one.
    const int32_t found = table && entry ? table->FindExactStoredIndex(int32_t(entry)) : 0;
    if (!found) return refuse();
    PSmartPtr stage(new CloneStage(found, int32_t(v[0]), int32_t(v[1]), u, int32_t(v[2]), int32_t(v[3]),
                                   int32_t(v[4])));
    GridUse use(*static_cast<CloneStage*>(stage.Get()));
    if (!use.grid) return refuse();
    read.push_back(stage);
    more = moreByte != 0;
  }
  // Linked only after the last record has been accepted, so a refusal leaves top empty and the
  // vector releases the stages already built. The loop above ran at least once, so front() exists.
  for (size_t i = read.size(); i-- > 1;) static_cast<CloneStage*>(read[i - 1].Get())->SetNext(read[i]);
  top = read.front();
  return true;
}

void CloneStage::SourceOf(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const {
  // Unscaled copies keep the full 20.12 precision; the general path drops the low 8 bits of the
  // distance.
  if (factor == 256) {
    sx = x + offsetX;
    sy = y + offsetY;
    return;
  }
  // With factor 512, a point 4096 (one pixel) from the origin gives 512 * 16 = 8192, so the source
  // moves two pixels for each one painted, before the offset is added.
  sx = int32_t(int64_t(originX) + int64_t(factor) * ((int64_t(x) - originX) >> 8) + offsetX);
  sy = int32_t(int64_t(originY) + int64_t(factor) * ((int64_t(y) - originY) >> 8) + offsetY);
}

namespace {

bool ReadBelow16(const PSmartPtr& below, const TImagePicture& p, const int32_t c[8], uint8_t* px) {
  if (auto* s = dynamic_cast<const CloneStage*>(below.Get())) return s->Read16(p, c, px);
  return p.ReadImage16(c, px);
}

bool ReadBelow1(const PSmartPtr& below, const TImagePicture& p, int32_t x, int32_t y, uint8_t* px) {
  if (auto* s = dynamic_cast<const CloneStage*>(below.Get())) return s->Read1(p, x, y, px);
  return p.ReadImage1(x, y, px);
}

}  // namespace

bool CloneStage::Read16(const TImagePicture& picture, const int32_t corners[8], uint8_t* pixels) const {
  int32_t c[4];
  {
    // The lock ends with this block, before the stages below are read, so a long chain does not
    // hold its grids locked together.
    GridUse use(*this);
    for (int k = 0; k < 4; ++k) c[k] = Coverage(use.grid, corners[2 * k], corners[2 * k + 1], originX, originY, unit);
  }
  // Coverage is judged at the four corners alone; when they are all 0 the block passes through
  // this stage unchanged.
  if (!c[0] && !c[1] && !c[2] && !c[3]) return ReadBelow16(next, picture, corners, pixels);
  int32_t from[8];
  for (int k = 0; k < 4; ++k) SourceOf(corners[2 * k], corners[2 * k + 1], from[2 * k], from[2 * k + 1]);
  uint8_t here[64] = {}, there[64] = {};
  const bool all = c[0] == 4096 && c[1] == 4096 && c[2] == 4096 && c[3] == 4096;
  if (!ReadBelow16(next, picture, from, there)) return false;
  // Under full coverage the pixels at the place itself are not needed, which saves one of the two
  // walks down the chain.
  if (!all && !ReadBelow16(next, picture, corners, here)) return false;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // The coverage at the lattice point (i/4, j/4) between the four corners.
      const int32_t top = (c[0] * (4 - i) + c[1] * i) / 4, bottom = (c[2] * (4 - i) + c[3] * i) / 4;
      // Left corners at 0 and right corners at 4096 give w = 1024 for i = 1; values 100 here and
      // 200 there then blend to (100 * 3072 + 200 * 1024) >> 12 = 125.
      const int32_t w = (top * (4 - j) + bottom * j) / 4;
      uint8_t* out = pixels + 4 * (j * 4 + i);
      const uint8_t* a = here + 4 * (j * 4 + i);
      const uint8_t* b = there + 4 * (j * 4 + i);
      out[0] = 0;
      for (int k = 1; k < 4; ++k) out[k] = all ? b[k] : uint8_t((a[k] * (4096 - w) + b[k] * w) >> 12);
    }
  return true;
}

bool CloneStage::Read1(const TImagePicture& picture, int32_t x, int32_t y, uint8_t* pixel) const {
  const int32_t c = CoverageAt(x, y);
  if (c == 0) return ReadBelow1(next, picture, x, y, pixel);
  int32_t sx, sy;
  SourceOf(x, y, sx, sy);
  uint8_t here[4] = {}, there[4] = {};
  if (!ReadBelow1(next, picture, sx, sy, there)) return false;
  // Skipped at full coverage, where the loop below takes there alone.
  if (c < 4096 && !ReadBelow1(next, picture, x, y, here)) return false;
  pixel[0] = 0;
  for (int k = 1; k < 4; ++k) pixel[k] = c == 4096 ? there[k] : uint8_t((here[k] * (4096 - c) + there[k] * c) >> 12);
  return true;
}

void PushCloneStage(TImagePicture& picture, CloneStage* stage) {
  if (!stage) return;
  // Holds a reference before the links change; the old overlay is likewise taken as next before
  // the picture lets go of it.
  PSmartPtr hold(stage);
  stage->SetNext(picture.cloningOverlay);
  picture.cloningOverlay = hold;
}

BrushDab::BrushDab(int32_t size) : size_(size < 8 ? 8 : (size > 80 ? 80 : size)) {
  std::memset(table_, 0, sizeof table_);
  // One quadrant of the dab, rows packed size_ apart: 255 at the centre, falling to 1 at distance
  // size_ and to 0 beyond. For size 8, (4, 0) gives 255^0.75, stored as 63.
  const double s2 = double(size_) * size_;
  for (int32_t j = 0; j < size_; ++j)
    for (int32_t i = 0; i < size_; ++i)
      table_[size_t(j) * size_t(size_) + size_t(i)] =
          uint8_t(255.0 * std::pow(1.0 / 255.0, (double(i) * i + double(j) * j) / s2));
}

// Size 80 gives 16 and size 8 gives 1, so the clamped size keeps the spacing at 1 or more.
int32_t BrushDab::Spacing() const { return int32_t(size_ / (2 * std::sqrt(std::log(255.0)))); }

void BrushDab::Stamp(int32_t s, uint8_t* centre, int32_t stride) const {
  if (s <= 0) return;
  // The mask must extend size_ - 1 bytes from centre on every side, since nothing is clipped here.
  for (int32_t dy = -size_ + 1; dy < size_; ++dy)
    for (int32_t dx = -size_ + 1; dx < size_; ++dx) {
      const int32_t v = s * At(std::abs(dx), std::abs(dy)) / 255;
      uint8_t& b = centre[ptrdiff_t(dy) * stride + dx];
      // For s up to 255 the result stays within a byte: s = 128 at the centre over 100 gives 128 +
      // 100 * 127 / 255 = 177.
      b = uint8_t(v + b * (255 - v) / 255);
    }
}
