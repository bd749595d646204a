/*
 * Builds and evaluates pixel expressions as linked chains of stages, so multiplying an expression
 * only rewrites constants, weights and scales, and no pixel is read before Evaluate. Start must
 * come first, because Scale and ScaleAndAddSample work on the last stage. They rescale it in place
 * while it is open; once Close has given it an operator, they adjust that operator's scale and
 * append a new stage. The pixel reader and the block buffer are shared by all chains.
 */
#include "engine/render/FixedPointStages.h"

#include <cstring>

#include "engine/images/Picture.h"
#include "engine/render/PixelKernels.h"
#include "foundation/MemoryPool.h"

using namespace lanes;

namespace {

uint32_t ReadFromPicture(TImagePicture* picture, int32_t x, int32_t y) {
  // The zeros are the result for a null picture.
  uint8_t b[4] = {0, 0, 0, 0};
  if (picture) picture->ReadPixel(x, y, b);
  uint32_t p;
  std::memcpy(&p, b, 4);
  return p;
}

PicturePixelReader gReader = ReadFromPicture;

// The one scratch buffer of the block form: never shrinks.
struct Scratch {
  // The pointer to free; entries is the same memory rounded up to 8 bytes.
  void* block = nullptr;
  int16_t (*entries)[4] = nullptr;
  int32_t capacity = 0;
};
Scratch gScratch;

// The kernels' run colour test over 4-lane entries.
bool BlockVaries(const int16_t (*v)[4], int32_t n) {
  // Larger blocks do not fit the local array and are reported as varying.
  if (n > 16) return true;
  Pixel4 p[16];
  for (int32_t i = 0; i < n; ++i) std::memcpy(p[i].lane, v[i], 8);
  return ColoursDiffer(p, n);
}

}  // namespace

void SetPicturePixelReader(PicturePixelReader reader) { gReader = reader ? reader : ReadFromPicture; }

void ResetStageScratch() {
  PoolFree(gScratch.block);
  gScratch = Scratch();
}

bool ScaleFixed(int16_t& s, int16_t a) {
  // 0x3000 times 0x2000, or 3.0 times 2.0, gives 0x6000: it is stored unsaturated, but the answer
  // is true because it passed 4.0.
  const int32_t r = (int32_t(s) * int32_t(a)) >> 12;
  s = int16_t(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
  return r > 0x3FFF || r < -0x4000;
}

// ---------------------------------------------------------------------------------------------

void AccumulationStage::AddSamples(SampleTerm* first, int16_t acc[4]) {
  for (SampleTerm* t = first; t; t = t->next) {
    // Such weights times a byte vanish in the high half, so the pixel need not be read. Small
    // negative weights stay, since the shift rounds them down to -1.
    if (t->weight >= 0 && t->weight <= 3) continue;
    // No byte can equal 0x7FFF, so the marker cannot be mistaken for a read pixel.
    if (t->cached[1] == 0x7FFF) {
      const uint32_t p = gReader(t->source, t->x, t->y);
      uint8_t b[4];
      std::memcpy(b, &p, 4);
      for (int k = 0; k < 4; ++k) t->cached[k] = int16_t(b[k]);
    }
    // A pixel of 200 at weight 4096 gives 819200 >> 16 = 12, then 12 << 8 = 3072, close to 200 <<
    // 4.
    for (int k = 0; k < 4; ++k) acc[k] = AddWrap(acc[k], Shl8(MulHi(t->cached[k], t->weight)));
  }
}

void VectorOperator::Apply(int16_t acc[4]) {
  for (int k = 0; k < 4; ++k) acc[k] = AddSat(Shl4(MulHi(vector[k], factor)), acc[k]);
  // Scaling by 1.0 is skipped because it would still drop the low four bits: 3205 would become
  // 3200. The scale covers the added vector too.
  if (scale != 0x1000)
    for (int k = 0; k < 4; ++k) acc[k] = Shl4(MulHi(acc[k], scale));
}

// Adds a correction to each entry, weighted by weights; factor and scale play no part here.
void VectorOperator::ApplyBlock(int16_t (*values)[4], const int16_t* weights, int32_t count,
                                StageOperator* b, StageOperator* c, StageOperator* d) {
  const int32_t n = count * count;
  if (gScratch.capacity < n) {
    // The old contents are not needed, so the buffer is freed before the larger one is requested.
    // After a failed request it stays empty and the next call tries again.
    PoolFree(gScratch.block);
    gScratch = Scratch();
    void* block = PoolAlloc(size_t(n) * 8 + 8);
    if (!block) return;  // the values stay as they were
    gScratch.block = block;
    gScratch.entries = reinterpret_cast<int16_t(*)[4]>((reinterpret_cast<uintptr_t>(block) + 7) & ~uintptr_t(7));
    gScratch.capacity = n;
  }
  int16_t(*buf)[4] = gScratch.entries;
  StageOperator* corners[4] = {this, b, c, d};
  for (int i = 0; i < 4; ++i) {
    // A null corner or another kind of operator counts as a zero vector.
    auto* v = dynamic_cast<VectorOperator*>(corners[i]);
    if (v)
      std::memcpy(buf[i], v->vector, 8);
    else
      std::memset(buf[i], 0, 8);
  }
  // For an even 4x4 block with even corners, the corrections are interpolated between the corner
  // vectors instead of mapped entry by entry.
  if (n == 16 && !BlockVaries(values, n) && !BlockVaries(buf, 4)) {
    Pixel4 corner[4], block[16];
    // The corners are copied out first because the interpolated block overwrites buf.
    for (int i = 0; i < 4; ++i) std::memcpy(corner[i].lane, buf[i], 8);
    InterpolateQuad4x4Lanes(corner[0], corner[1], corner[2], corner[3], block);
    for (int i = 0; i < 16; ++i) std::memcpy(buf[i], block[i].lane, 8);
  } else {
    for (int32_t i = 0; i < n; ++i) {
      if (mapping)
        mapping->Map(values[i], buf[i]);
      else
        std::memset(buf[i], 0, 8);
    }
  }
  for (int32_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) values[i][k] = AddSat(values[i][k], Shl4(MulHi(buf[i][k], weights[i])));
}

// ---------------------------------------------------------------------------------------------

FixedPointScaler::~FixedPointScaler() {
  for (AccumulationStage* s = firstStage; s;) {
    AccumulationStage* next = s->next;
    for (SampleTerm* t = s->firstTerm; t;) {
      SampleTerm* n = t->next;
      delete t;
      t = n;
    }
    delete[] s->constant;
    delete s->op;
    delete s;
    s = next;
  }
}

AccumulationStage* FixedPointScaler::Append() {
  auto* s = new AccumulationStage;
  s->previous = lastStage;
  if (lastStage)
    lastStage->next = s;
  else
    firstStage = s;
  lastStage = s;
  return s;
}

void FixedPointScaler::Start(const int16_t v[4]) {
  AccumulationStage* s = Append();
  s->constant = new int16_t[4];
  std::memcpy(s->constant, v, 8);
}

void FixedPointScaler::Close(StageOperator* op) {
  // A set operator marks the stage as closed.
  if (lastStage) lastStage->op = op;
}

namespace {

// Steps 2a and 2c of both building operations: the previous operator's scale and every term
// weight of the open stage scaled by a.
bool ScaleOpenStage(AccumulationStage* t, int16_t a) {
  bool overflow = false;
  // The previous operator's scale multiplies everything accumulated before this stage, so changing
  // that one covers all earlier stages.
  if (t->previous && t->previous->op) overflow = ScaleFixed(t->previous->op->scale, a);
  for (SampleTerm* term = t->firstTerm; term; term = term->next)
    overflow = ScaleFixed(term->weight, a) || overflow;
  return overflow;
}

}  // namespace

bool FixedPointScaler::Scale(int16_t a, const int16_t v[4]) {
  AccumulationStage* t = lastStage;
  if (t->op) {
    ScaleFixed(t->op->scale, a);
    Start(v);
    return false;
  }
  const bool overflow = ScaleOpenStage(t, a);
  if (t->constant) {
    // A constant of 800 with a = 0x0800 and v = 100 becomes 400 + 100 = 500.
    for (int k = 0; k < 4; ++k) t->constant[k] = AddSat(Shl4(MulHi(t->constant[k], a)), v[k]);
  } else {
    // A stage opened by a sample has no constant yet, so v becomes it.
    t->constant = new int16_t[4];
    std::memcpy(t->constant, v, 8);
  }
  return overflow;
}

bool FixedPointScaler::ScaleAndAddSample(int16_t a, TImagePicture* source, int32_t x, int32_t y,
                                         int16_t weight, int32_t word) {
  auto* term = new SampleTerm;
  term->source = source;
  term->x = x;
  term->y = y;
  term->weight = weight;
  term->word = word;
  AccumulationStage* t = lastStage;
  if (t->op) {
    ScaleFixed(t->op->scale, a);
    AccumulationStage* s = Append();
    s->firstTerm = s->lastTerm = term;
    return false;
  }
  // Runs before the new term is linked, since a applies only to what the expression already held.
  const bool overflow = ScaleOpenStage(t, a);
  if (t->constant)
    for (int k = 0; k < 4; ++k) t->constant[k] = Shl4(MulHi(t->constant[k], a));
  if (t->lastTerm)
    t->lastTerm->next = term;
  else
    t->firstTerm = term;
  t->lastTerm = term;
  return overflow;
}

void FixedPointScaler::Evaluate(int16_t acc[4]) const {
  // Adds to what the caller put in acc. Lane 0 takes no constant, only samples and operators.
  // Pixels read here stay cached in the terms, even though the method is const.
  for (AccumulationStage* s = firstStage; s; s = s->next) {
    if (s->constant)
      for (int k = 1; k < 4; ++k) acc[k] = AddWrap(acc[k], s->constant[k]);
    AccumulationStage::AddSamples(s->firstTerm, acc);
    if (s->op) s->op->Apply(acc);
  }
}
