/*
 * Reads picture pixels through a linked chain of records, each of which blends pixels from a
 * displaced position over those at the asked position, weighted by its mask. A read enters at the
 * head; a record gets both of its inputs through Onward, from the next record or, at the end of
 * the chain, from the image, so the head's effect lies on top. Masks live in the shared grid
 * table: a record holds a counted reference by index and locks the grid for the length of a read.
 * In a stream the records follow one another, each with a byte telling whether another comes.
 */
#include "document/model/MaskClone.h"

#include <cmath>
#include <cstring>

#include "engine/render/MaskGrid.h"
#include "engine/render/SharedGridTable.h"
#include "foundation/ChunkStream.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "engine/render/GridCodecs.h"

namespace {

constexpr uint32_t kCloneTag = ChunkTag("MCLN");
constexpr uint32_t kCloneVersion = ChunkTag("0001");
// The further value the mask's sampling takes.
constexpr int32_t kSampleLevel = 32;

enum Status { kOutside = 0, kPartial = 1, kInside = 2 };

// Coverage is fixed point with 4096 as full, so 0 is outside, 4095 still partial and 4096 inside.
int32_t StatusOf(int32_t c) { return c <= 0 ? kOutside : (c >= 4096 ? kInside : kPartial); }

int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Byte 0 keeps the value of the undisplaced pixel. With c in 0..4096 the result stays a byte: out
// 100, shifted 200 and c 1024 give (204800 + 307200) >> 12 = 125.
void Blend(uint8_t* out, const uint8_t* shifted, int32_t c) {
  for (int k = 1; k < 4; ++k) out[k] = uint8_t((shifted[k] * c + out[k] * (4096 - c)) >> 12);
}

class ImageSource : public CloneSource {
 public:
  ImageSource(PHierarchicalImage* image, int32_t level) : image(image), level(level) {}
  bool ReadPixel(int32_t x, int32_t y, uint8_t pixel[4]) override {
    return image && image->ReadPixel(x, y, pixel, level) != 0;
  }
  bool ReadPixels16(const int32_t points[8], uint8_t pixels[64]) override {
    return image && image->ReadSamples(points, pixels, level) != 0;
  }

 private:
  PHierarchicalImage* image;
  int32_t level;
};

// Reads through the records after one, or from the source after the last.
class Onward : public CloneSource {
 public:
  Onward(MaskClone* next, CloneSource& source) : next(next), source(source) {}
  bool ReadPixel(int32_t x, int32_t y, uint8_t pixel[4]) override {
    return next ? next->ReadPixel(x, y, source, pixel) : source.ReadPixel(x, y, pixel);
  }
  bool ReadPixels16(const int32_t points[8], uint8_t pixels[64]) override {
    return next ? next->ReadPixels16(points, source, pixels) : source.ReadPixels16(points, pixels);
  }

 private:
  MaskClone* next;
  CloneSource& source;
};

PictureClip* MakeEmptyClone() { return new MaskClone(); }

}  // namespace

class MaskClone::MaskUse {
 public:
  explicit MaskUse(MaskClone& r) : record(r) {
    SharedGridTable* table = SharedGrids();
    if (record.mask && table) {
      // Set before the cast, so a locked entry that turns out not to be a TCellGrid is still
      // unlocked at the end.
      locked = true;
      record.maskObject = dynamic_cast<TCellGrid*>(table->Lock(record.mask));
    }
  }
  ~MaskUse() {
    record.maskObject = nullptr;
    if (locked)
      if (SharedGridTable* table = SharedGrids()) table->Unlock(record.mask);
  }
  MaskUse(const MaskUse&) = delete;
  MaskUse& operator=(const MaskUse&) = delete;

 private:
  MaskClone& record;
  bool locked = false;
};

// Takes ownership of the grid: it goes to the table, or is deleted when there is no table or the
// table answers index 0, which stands for no mask.
MaskClone::MaskClone(TCellGrid* grid, int32_t ox, int32_t oy, float s, int32_t sx, int32_t sy,
                     int32_t f)
    : x0(ox), y0(oy), scale(s), dx(sx), dy(sy), factor(f) {
  SharedGridTable* table = SharedGrids();
  if (!grid) return;
  if (!table) {
    delete grid;
    return;
  }
  mask = table->Register(grid);
  if (mask)
    table->AddRef(mask);
  else
    delete grid;
}

MaskClone::MaskClone(const MaskClone& other) {
  // Record by record, so that a long chain does not recurse.
  MaskClone* to = this;
  for (const MaskClone* from = &other; from; from = from->next) {
    to->x0 = from->x0;
    to->y0 = from->y0;
    to->scale = from->scale;
    to->dx = from->dx;
    to->dy = from->dy;
    to->factor = from->factor;
    // The copy shares the mask entry and counts its own reference; maskObject stays null, since it
    // is valid only during a read.
    to->mask = from->mask;
    if (to->mask)
      if (SharedGridTable* table = SharedGrids()) table->AddRef(to->mask);
    if (from->next) {
      to->next = new MaskClone();
      to = to->next;
    }
  }
}

MaskClone::~MaskClone() {
  if (mask)
    if (SharedGridTable* table = SharedGrids()) table->Release(mask);
  // The rest of the chain goes record by record.
  MaskClone* rest = next;
  next = nullptr;
  while (rest) {
    MaskClone* after = rest->next;
    // Cut off before the delete, so that the record's own destructor finds no chain and the call
    // depth does not grow with its length.
    rest->next = nullptr;
    delete rest;
    rest = after;
  }
}

void MaskClone::SetNext(MaskClone* record) {
  // Without this test, passing the present successor again would delete the record that is then
  // kept.
  if (record == next) return;
  delete next;
  next = record;
}

void MaskClone::TakeOver(PictureClip* previous) {
  auto* chain = dynamic_cast<MaskClone*>(previous);
  if (!chain) {
    delete previous;
    return;
  }
  MaskClone* last = this;
  while (last->next) last = last->next;
  // The earlier chain goes to the end, so this chain's records read its result. Either way the
  // previous clip now belongs to this object or is gone.
  last->next = chain;
}

void MaskClone::SetMaskFlag(bool value) {
  SharedGridTable* table = SharedGrids();
  if (!table) return;
  for (MaskClone* r = this; r; r = r->next)
    if (r->mask) table->SetSaveMark(r->mask, value);
}

bool MaskClone::Write(ChunkStream& s) const {
  bool bad = false;
  for (const MaskClone* r = this; r; r = r->next) {
    s.BeginChunk(kCloneTag, kCloneVersion);
    bad |= s.WriteBE32(uint32_t(r->x0));
    bad |= s.WriteBE32(uint32_t(r->y0));
    bad |= s.WriteFloat(r->scale);
    bad |= s.WriteBE32(uint32_t(r->dx));
    bad |= s.WriteBE32(uint32_t(r->dy));
    bad |= s.WriteBE32(uint32_t(r->factor));
    bad |= s.WriteBE32(uint32_t(r->mask));
    const uint8_t more = r->next ? 1 : 0;
    bad |= s.Write(&more, 1);
    s.EndChunk();
  }
  return !bad && s.Error() == 0;
}

// A chunk with another tag answers true with more false, so Read ends there and this record keeps
// its values.
bool MaskClone::ReadOne(ChunkStream& s, bool& more) {
  more = false;
  ChunkInfo* info = s.ReadChunkHeader();
  if (!info) return false;
  bool ok = true;
  if (info->tag == kCloneTag) {
    uint32_t v[5] = {};
    float f = 0;
    uint32_t stored = 0;
    uint8_t moreByte = 0;
    // The order must match Write. Everything goes into locals first, so a short or failed chunk
    // leaves the record as it was.
    ok = !s.ReadBE32(v[0]) && !s.ReadBE32(v[1]) && !s.ReadFloat(f) && !s.ReadBE32(v[2]) &&
         !s.ReadBE32(v[3]) && !s.ReadBE32(v[4]) && !s.ReadBE32(stored) && !s.Read(&moreByte, 1);
    if (ok) {
      x0 = int32_t(v[0]);
      y0 = int32_t(v[1]);
      scale = f;
      dx = int32_t(v[2]);
      dy = int32_t(v[3]);
      factor = int32_t(v[4]);
      SharedGridTable* table = SharedGrids();
      if (mask && table) table->Release(mask);
      mask = 0;
      if (stored != 0 && table) {
        // The number in the chunk is a stored index, which the table translates into a present
        // one; if it finds none, the record has no mask and passes reads through.
        mask = table->FindByStoredIndex(int32_t(stored));
        if (mask) table->AddRef(mask);
      }
      more = moreByte != 0;
    }
  }
  s.FreeChunkInfo(info);
  return ok;
}

bool MaskClone::Read(ChunkStream& s) {
  SetNext(nullptr);
  for (MaskClone* r = this; r;) {
    bool more = false;
    if (!r->ReadOne(s, more)) return false;
    if (!more) break;
    r->next = new MaskClone();
    r = r->next;
  }
  return true;
}

int32_t MaskClone::Coverage(TCellGrid* grid, int32_t x, int32_t y) const {
  // A record without a usable scale covers nothing.
  if (!grid || !std::isfinite(scale) || scale == 0) return 0;
  auto toMask = [&](int32_t v, int32_t origin) {
    // Truncates toward zero: with origin 100 and scale 2, position 107 becomes 3 and position 97
    // becomes -1.
    const double m = std::trunc((double(v) - double(origin)) / double(scale));
    // Clamped while still a double, because a tiny scale can give values that do not fit an
    // int32_t.
    return int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::isnan(m) ? 0 : m)));
  };
  int32_t value = 0, coverage = 0;
  grid->Lookup(toMask(x, x0), toMask(y, y0), kSampleLevel, value, coverage);
  return value < 0 ? 0 : (value > 4096 ? 4096 : value);
}

void MaskClone::Shift(int32_t& x, int32_t& y) const {
  // The general path drops the low eight bits of the distance: with x0 0 and x 1000, 1000 >> 8 is
  // 3 and factor 512 gives 1536. Factor 256 would give 768 there, so it skips the step and keeps x
  // exact.
  if (factor != 256) {
    x = Wrap(int64_t(x0) + int64_t(factor) * ((int64_t(x) - x0) >> 8));
    y = Wrap(int64_t(y0) + int64_t(factor) * ((int64_t(y) - y0) >> 8));
  }
  x = Wrap(int64_t(x) + dx);
  y = Wrap(int64_t(y) + dy);
}

bool MaskClone::ReadPixel(int32_t x, int32_t y, CloneSource& source, uint8_t pixel[4]) {
  MaskUse use(*this);
  Onward onward(next, source);
  const int32_t c = Coverage(maskObject, x, y);
  const int32_t status = StatusOf(c);
  // Under full coverage the undisplaced pixel cannot show, so its read is spared and the displaced
  // one goes straight into the output.
  if (status != kInside && !onward.ReadPixel(x, y, pixel)) return false;
  if (status == kOutside) return true;
  int32_t sx = x, sy = y;
  Shift(sx, sy);
  uint8_t shifted[4] = {0, 0, 0, 0};
  if (!onward.ReadPixel(sx, sy, status == kInside ? pixel : shifted)) return false;
  if (status == kPartial) Blend(pixel, shifted, c);
  return true;
}

bool MaskClone::ReadPixels16(const int32_t points[8], CloneSource& source, uint8_t pixels[64]) {
  MaskUse use(*this);
  Onward onward(next, source);
  int32_t s[4];
  for (int k = 0; k < 4; ++k) s[k] = Coverage(maskObject, points[2 * k], points[2 * k + 1]);
  // The four corners decide for the whole block: 0, 0, 4096, 4096 counts as partial, and just four
  // equal extremes take a shortcut.
  const int32_t status = (s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0) ? kOutside
                         : (s[0] == 4096 && s[1] == 4096 && s[2] == 4096 && s[3] == 4096) ? kInside
                                                                                          : kPartial;
  if (status != kInside && !onward.ReadPixels16(points, pixels)) return false;
  if (status == kOutside) return true;
  int32_t moved[8];
  for (int k = 0; k < 4; ++k) {
    moved[2 * k] = points[2 * k];
    moved[2 * k + 1] = points[2 * k + 1];
    Shift(moved[2 * k], moved[2 * k + 1]);
  }
  uint8_t shifted[64] = {};
  if (!onward.ReadPixels16(moved, status == kInside ? pixels : shifted)) return false;
  if (status == kPartial) {
    int16_t c[16];
    // Spreads the corner coverages over the sixteen pixels, giving each its own blend weight.
    InterpolateQuad4x4(s[0], s[1], s[2], s[3], c);
    for (int i = 0; i < 16; ++i) Blend(pixels + 4 * i, shifted + 4 * i, c[i]);
  }
  return true;
}

bool MaskClone::ReadSamples(PHierarchicalImage* image, const int32_t corners[8], uint8_t* pixels,
                            int32_t level) {
  ImageSource source(image, level);
  return ReadPixels16(corners, source, pixels);
}

bool MaskClone::ReadPixel(PHierarchicalImage* image, int32_t x, int32_t y, uint8_t* pixel,
                          int32_t level) {
  ImageSource source(image, level);
  return ReadPixel(x, y, source, pixel);
}

// The factory's records start without a mask, so they pass reads through until a chunk is read
// into them.
void InstallMaskCloneClips() { SetPictureClipFactory(MakeEmptyClone); }
