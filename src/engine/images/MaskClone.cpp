#include "engine/images/MaskClone.h"

#include <cmath>
#include <cstring>

#include <vector>

#include "engine/images/Picture.h"
#include "engine/render/GridCodecs.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/SharedGridTable.h"
#include "foundation/ChunkStream.h"
#include "foundation/StoredFloat.h"

namespace {

constexpr uint32_t kCloneTag = ChunkTag("MCLN");
constexpr uint32_t kCloneVersion = ChunkTag("0001");
// The level the mask is sampled at (its finest).
constexpr int32_t kSampleLevel = 32;

int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Bytes 1 to 3 of out move toward the copied pixel by the coverage c (0..4096).
void Blend(uint8_t* out, const uint8_t* copied, int32_t c) {
  for (int k = 1; k < 4; ++k) out[k] = uint8_t((copied[k] * c + out[k] * (4096 - c)) >> 12);
}

// Reads through the records after one, or from the source after the last.
class Onward : public CloneSource {
 public:
  Onward(const PSmartPtr& next, CloneSource& source)
      : next(dynamic_cast<const MaskClone*>(next.Get())), source(source) {}
  bool ReadPixel(int32_t x, int32_t y, uint8_t pixel[4]) override {
    return next ? next->ReadPixel(x, y, source, pixel) : source.ReadPixel(x, y, pixel);
  }
  bool ReadPixels16(const int32_t points[8], uint8_t pixels[64]) override {
    return next ? next->ReadPixels16(points, source, pixels) : source.ReadPixels16(points, pixels);
  }

 private:
  const MaskClone* next;
  CloneSource& source;
};

// Records partly covered at one place each read twice below them, so a read costs two reads a
// record. Past kMaxSplits such records in one read, coverage is taken as all or nothing (the
// nearer), which keeps a read of a long overlapping chain from a file bounded.
constexpr int32_t kMaxSplits = 12;
thread_local int32_t gSplits = 0;

struct Split {
  Split() { ++gSplits; }
  ~Split() { --gSplits; }
  Split(const Split&) = delete;
  Split& operator=(const Split&) = delete;
};

int32_t Settled(int32_t c) { return gSplits < kMaxSplits ? c : (c >= 2048 ? 4096 : 0); }

// The picture's own image, below every record.
class ImageReads : public CloneSource {
 public:
  explicit ImageReads(const TImagePicture& picture) : picture(picture) {}
  bool ReadPixel(int32_t x, int32_t y, uint8_t pixel[4]) override { return picture.ReadImage1(x, y, pixel); }
  bool ReadPixels16(const int32_t points[8], uint8_t pixels[64]) override {
    return picture.ReadImage16(points, pixels);
  }

 private:
  const TImagePicture& picture;
};

}  // namespace

// The record's mask for the length of one read: locked in the shared table, or the record's own.
class MaskClone::MaskUse {
 public:
  explicit MaskUse(const MaskClone& record) : entry(record.mask_), grid(record.own_) {
    if (!entry) return;
    SharedGridTable* table = SharedGrids();
    TSharedGrid* locked = table ? table->Lock(entry) : nullptr;
    if (!locked) {
      entry = 0;
      return;
    }
    grid = dynamic_cast<TCellGrid*>(locked);
  }
  ~MaskUse() {
    if (entry)
      if (SharedGridTable* table = SharedGrids()) table->Unlock(entry);
  }
  MaskUse(const MaskUse&) = delete;
  MaskUse& operator=(const MaskUse&) = delete;

  int32_t entry;
  const TCellGrid* grid;
};

MaskClone::MaskClone(TCellGrid* g, int32_t ox, int32_t oy, float s, int32_t sx, int32_t sy, int32_t f)
    : x0(ox), y0(oy), scale(StoredFloat(s)), dx(sx), dy(sy), factor(f) {
  if (!g) return;
  // The grid's samples as the project file stores them (packed), so a saved record reads back the same.
  g->Compact();
  SharedGridTable* table = SharedGrids();
  mask_ = table ? table->Register(g) : 0;
  if (mask_)
    table->AddRef(mask_);
  else
    own_ = g;
}

MaskClone::MaskClone(int32_t entry, int32_t ox, int32_t oy, float s, int32_t sx, int32_t sy, int32_t f)
    : x0(ox), y0(oy), scale(s), dx(sx), dy(sy), factor(f), mask_(entry) {
  if (mask_)
    if (SharedGridTable* table = SharedGrids()) table->AddRef(mask_);
}

MaskClone::~MaskClone() {
  if (mask_)
    if (SharedGridTable* table = SharedGrids()) table->Release(mask_);
  delete own_;
  // The records after this one go one by one, so that a long chain does not recurse.
  PSmartPtr rest = next;
  next = PSmartPtr();
  while (auto* r = dynamic_cast<MaskClone*>(rest.Get())) {
    if (r->RefCount() > 1) break;
    PSmartPtr after = r->next;
    r->next = PSmartPtr();
    rest = after;
  }
}

int32_t MaskClone::RecordCount() const {
  int32_t n = 1;
  for (auto* r = dynamic_cast<const MaskClone*>(next.Get()); r; r = dynamic_cast<const MaskClone*>(r->next.Get()))
    ++n;
  return n;
}

void MaskClone::SetMaskFlag(bool flag) const {
  SharedGridTable* table = SharedGrids();
  if (!table) return;
  for (auto* r = this; r; r = dynamic_cast<const MaskClone*>(r->next.Get()))
    if (r->mask_) table->SetSaveMark(r->mask_, flag);
}

int32_t MaskClone::Coverage(const TCellGrid* grid, int32_t x, int32_t y, int32_t ox, int32_t oy, float s) {
  // A record without a usable scale covers nothing.
  if (!grid || !std::isfinite(s) || !(s > 0)) return 0;
  // The mask position, truncated toward zero.
  const double gx = std::trunc(double(int64_t(x) - ox) / s), gy = std::trunc(double(int64_t(y) - oy) / s);
  if (gx < 0 || gy < 0 || gx > 2147483647.0 || gy > 2147483647.0) return 0;
  int32_t value = 0, coverage = 0;
  grid->Lookup(int32_t(gx), int32_t(gy), kSampleLevel, value, coverage);
  return value < 0 ? 0 : (value > 4096 ? 4096 : value);
}

int32_t MaskClone::CoverageAt(int32_t x, int32_t y) const {
  MaskUse use(*this);
  return Coverage(use.grid, x, y, x0, y0, scale);
}

void MaskClone::Shift(int32_t& x, int32_t& y) const {
  if (factor != 256) {
    x = Wrap(int64_t(x0) + int64_t(factor) * ((int64_t(x) - x0) >> 8));
    y = Wrap(int64_t(y0) + int64_t(factor) * ((int64_t(y) - y0) >> 8));
  }
  x = Wrap(int64_t(x) + dx);
  y = Wrap(int64_t(y) + dy);
}

bool MaskClone::Write(ChunkStream& s, bool moreAfter) const {
  bool bad = false;
  for (auto* r = this; r; r = dynamic_cast<const MaskClone*>(r->next.Get())) {
    s.BeginChunk(kCloneTag, kCloneVersion);
    bad |= s.WriteBE32(uint32_t(r->x0));
    bad |= s.WriteBE32(uint32_t(r->y0));
    bad |= s.WriteFloat(r->scale);
    bad |= s.WriteBE32(uint32_t(r->dx));
    bad |= s.WriteBE32(uint32_t(r->dy));
    bad |= s.WriteBE32(uint32_t(r->factor));
    bad |= s.WriteBE32(uint32_t(r->mask_));
    const uint8_t more = (r->next.Get() || moreAfter) ? 1 : 0;
    bad |= s.Write(&more, 1);
    s.EndChunk();
  }
  return !bad && s.Error() == 0;
}

bool MaskClone::Read(ChunkStream& s, PSmartPtr& top) {
  top = PSmartPtr();
  auto refuse = [&] {
    if (!s.Error()) s.SetError(kErrBadFile);
    return false;
  };
  std::vector<PSmartPtr> read;
  for (bool more = true; more;) {
    if (int32_t(read.size()) >= kMaxChain) return refuse();
    ChunkInfo* info = s.ReadChunkHeader();
    if (!info) return refuse();
    if (info->tag != kCloneTag) {
      // Skipped: it stands for a record without a mask, and nothing says more follow.
      s.FreeChunkInfo(info);
      read.push_back(PSmartPtr(new MaskClone()));
      break;
    }
    uint32_t v[6] = {}, entry = 0;
    float u = 0;
    uint8_t moreByte = 0;
    const bool fields = info->version == kCloneVersion && !s.ReadBE32(v[0]) && !s.ReadBE32(v[1]) &&
                        !s.ReadFloat(u) && !s.ReadBE32(v[2]) && !s.ReadBE32(v[3]) && !s.ReadBE32(v[4]) &&
                        !s.ReadBE32(entry) && !s.Read(&moreByte, 1) &&
                        s.Tell() <= info->end;  // the fields lie inside the record
    s.FreeChunkInfo(info);
    if (!fields || moreByte > 1 || !std::isfinite(u)) return refuse();
    // A mask must be one the file holds, and a coverage grid, with a scale and a factor a copy can
    // be made with; none (0) leaves the record without a mask.
    int32_t found = 0;
    if (entry != 0) {
      if (!(u > 0) || int32_t(v[4]) <= 0) return refuse();
      SharedGridTable* table = SharedGrids();
      found = table ? table->FindExactStoredIndex(int32_t(entry)) : 0;
      if (!found) return refuse();
    }
    PSmartPtr record(new MaskClone(found, int32_t(v[0]), int32_t(v[1]), u, int32_t(v[2]), int32_t(v[3]),
                                   int32_t(v[4])));
    if (found) {
      MaskUse use(*static_cast<MaskClone*>(record.Get()));
      if (!use.grid) return refuse();
    }
    read.push_back(record);
    more = moreByte != 0;
  }
  for (size_t i = read.size(); i-- > 1;) static_cast<MaskClone*>(read[i - 1].Get())->SetNext(read[i]);
  top = read.front();
  return true;
}

bool MaskClone::ReadPixel(int32_t x, int32_t y, CloneSource& source, uint8_t pixel[4]) const {
  Onward below(next, source);
  const int32_t c = Settled(CoverageAt(x, y));
  if (c == 0) return below.ReadPixel(x, y, pixel);
  int32_t sx = x, sy = y;
  Shift(sx, sy);
  if (c == 4096) return below.ReadPixel(sx, sy, pixel);
  Split split;
  uint8_t copied[4] = {};
  if (!below.ReadPixel(x, y, pixel) || !below.ReadPixel(sx, sy, copied)) return false;
  Blend(pixel, copied, c);
  return true;
}

bool MaskClone::ReadPixels16(const int32_t points[8], CloneSource& source, uint8_t pixels[64]) const {
  Onward below(next, source);
  int32_t c[4];
  {
    MaskUse use(*this);
    for (int k = 0; k < 4; ++k) c[k] = Settled(Coverage(use.grid, points[2 * k], points[2 * k + 1], x0, y0, scale));
  }
  if (!c[0] && !c[1] && !c[2] && !c[3]) return below.ReadPixels16(points, pixels);
  int32_t from[8];
  for (int k = 0; k < 4; ++k) {
    from[2 * k] = points[2 * k];
    from[2 * k + 1] = points[2 * k + 1];
    Shift(from[2 * k], from[2 * k + 1]);
  }
  if (c[0] == 4096 && c[1] == 4096 && c[2] == 4096 && c[3] == 4096) return below.ReadPixels16(from, pixels);
  Split split;
  uint8_t copied[64] = {};
  if (!below.ReadPixels16(points, pixels) || !below.ReadPixels16(from, copied)) return false;
  // The coverage of each of the sixteen pixels, spread from the four points'.
  int16_t spread[16];
  InterpolateQuad4x4(c[0], c[1], c[2], c[3], spread);
  for (int i = 0; i < 16; ++i) Blend(pixels + 4 * i, copied + 4 * i, spread[i]);
  return true;
}

bool MaskClone::ReadPixel(const TImagePicture& picture, int32_t x, int32_t y, uint8_t pixel[4]) const {
  ImageReads image(picture);
  return ReadPixel(x, y, image, pixel);
}

bool MaskClone::ReadPixels16(const TImagePicture& picture, const int32_t points[8], uint8_t pixels[64]) const {
  ImageReads image(picture);
  return ReadPixels16(points, image, pixels);
}

void PushMaskClone(TImagePicture& picture, MaskClone* record) {
  if (!record) return;
  PSmartPtr hold(record);
  record->SetNext(picture.cloningOverlay);
  picture.cloningOverlay = hold;
}
