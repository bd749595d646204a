/*
 * Runs a chain of fixed-point stages over a four-lane value and folds further scale-and-add steps
 * into the chain while it is being built. Start opens a stage, Scale and ScaleAndAddSample
 * multiply what the chain gives so far and add a constant or a pixel sample, Close ends the stage
 * with an operator, and Evaluate walks the stages in order. ApplyBlock works on a block of values
 * outside the chain; it shares one scratch buffer, so calls to it must not overlap.
 */
#include "ui/FixedPointStages.h"

#include <cstring>

#include "foundation/MemoryPool.h"
#include "ui/TwelveBitKernels.h"

using namespace lanes;

namespace {

PicturePixelReader gReader = nullptr;

// The one scratch buffer of the block form: never shrinks.
struct Scratch {
  void* block = nullptr;
  int16_t (*entries)[4] = nullptr;
  int32_t capacity = 0;
};
Scratch gScratch;

// Whether lanes 1 to 3 of the entries do not all share one high byte (every entry below 15
// entries, every third one from 15 on).
bool BlockVaries(const int16_t (*v)[4], int32_t n) {
  const int32_t step = n >= 15 ? 3 : 1;
  uint16_t all[3] = {0xFFFF, 0xFFFF, 0xFFFF}, any[3] = {0, 0, 0};
  for (int32_t i = 0; i < n; i += step)
    for (int k = 0; k < 3; ++k) {
      // AND and OR differ in just the bits on which the entries disagree: 0x1210 and 0x1310 leave
      // 0x0100, so the block varies, while 0x1210 and 0x12F0 leave 0x00E0, which the mask drops.
      all[k] = uint16_t(all[k] & uint16_t(v[i][k + 1]));
      any[k] = uint16_t(any[k] | uint16_t(v[i][k + 1]));
      if ((all[k] ^ any[k]) & 0xFF00) return true;
    }
  return false;
}

}  // namespace

void SetPicturePixelReader(PicturePixelReader reader) { gReader = reader; }

void ResetStageScratch() {
  PoolFree(gScratch.block);
  gScratch = Scratch();
}

bool ScaleFixed(int16_t& s, int16_t a) {
  // With twelve fraction bits 0x1000 stands for one, so 0x3000 times 0x2000 gives 0x6000. That is
  // stored unclamped yet reported, because the reported range, -0x4000 to 0x3FFF, is tighter than
  // the 16-bit clamp.
  const int32_t r = (int32_t(s) * int32_t(a)) >> 12;
  s = int16_t(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
  return r > 0x3FFF || r < -0x4000;
}

// ---------------------------------------------------------------------------------------------

void AccumulationStage::AddSamples(SampleTerm* first, int16_t acc[4]) {
  for (SampleTerm* t = first; t; t = t->next) {
    if (t->weight >= 0 && t->weight <= 3) continue;
    // 0x7FFF marks a pixel not read yet. A filled cache holds bytes, 0 to 255, so it cannot be
    // mistaken for an empty one, and later calls reuse it.
    if (t->cached[1] == 0x7FFF) {
      const uint32_t p = gReader ? gReader(t->source, t->x, t->y) : 0;
      uint8_t b[4];
      std::memcpy(b, &p, 4);
      for (int k = 0; k < 4; ++k) t->cached[k] = int16_t(b[k]);
    }
    for (int k = 0; k < 4; ++k) acc[k] = AddWrap(acc[k], Shl8(MulHi(t->cached[k], t->weight)));
  }
}

void VectorOperator::Apply(int16_t acc[4]) {
  for (int k = 0; k < 4; ++k) acc[k] = AddSat(Shl4(MulHi(vector[k], factor)), acc[k]);
  // The scale covers the incoming value as well as the vector just added, which lets Scale
  // multiply a whole closed stage by changing this one number.
  if (scale != 0x1000)
    for (int k = 0; k < 4; ++k) acc[k] = Shl4(MulHi(acc[k], scale));
}

void VectorOperator::ApplyBlock(int16_t (*values)[4], const int16_t* weights, int32_t count,
                                StageOperator* b, StageOperator* c, StageOperator* d) {
  const int32_t n = count * count;
  if (gScratch.capacity < n) {
    // The record is cleared before the new request, so a failed allocation leaves capacity 0 and
    // the next call tries again.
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
    auto* v = dynamic_cast<VectorOperator*>(corners[i]);
    if (v)
      std::memcpy(buf[i], v->vector, 8);
    else
      std::memset(buf[i], 0, 8);
  }
  if (n == 16 && !BlockVaries(values, n) && !BlockVaries(buf, 4)) {
    int16_t quad[4][4];
    // The corners are copied out because the expansion writes its result over buf, where they lie.
    std::memcpy(quad, buf, sizeof quad);
    ExpandCornerColours(quad, buf);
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
  if (lastStage) lastStage->op = op;
}

namespace {

// Steps 2a and 2c of both building operations: the previous operator's scale and every term
// weight of the open stage scaled by a.
bool ScaleOpenStage(AccumulationStage* t, int16_t a) {
  bool overflow = false;
  // Evaluate adds this stage's terms to the previous operator's output, so that output must take
  // the same factor for the sum to be scaled as a whole.
  if (t->previous && t->previous->op) overflow = ScaleFixed(t->previous->op->scale, a);
  // The call stands left of || so that the remaining weights are still scaled after one has
  // overflowed.
  for (SampleTerm* term = t->firstTerm; term; term = term->next)
    overflow = ScaleFixed(term->weight, a) || overflow;
  return overflow;
}

}  // namespace

bool FixedPointScaler::Scale(int16_t a, const int16_t v[4]) {
  AccumulationStage* t = lastStage;
  // A closed stage takes the factor into its operator's scale, and v begins the next stage. A
  // stage must exist already, since lastStage is used without a test.
  if (t->op) {
    ScaleFixed(t->op->scale, a);
    Start(v);
    return false;
  }
  const bool overflow = ScaleOpenStage(t, a);
  if (t->constant) {
    for (int k = 0; k < 4; ++k) t->constant[k] = AddSat(Shl4(MulHi(t->constant[k], a)), v[k]);
  } else {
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
  const bool overflow = ScaleOpenStage(t, a);
  if (t->constant)
    for (int k = 0; k < 4; ++k) t->constant[k] = Shl4(MulHi(t->constant[k], a));
  // The new term is linked only after the scaling, so its own weight is not multiplied by a.
  if (t->lastTerm)
    t->lastTerm->next = term;
  else
    t->firstTerm = term;
  t->lastTerm = term;
  return overflow;
}

void FixedPointScaler::Evaluate(int16_t acc[4]) const {
  for (AccumulationStage* s = firstStage; s; s = s->next) {
    // Constants reach lanes 1 to 3 only; samples and operators work on all four.
    if (s->constant)
      for (int k = 1; k < 4; ++k) acc[k] = AddWrap(acc[k], s->constant[k]);
    AccumulationStage::AddSamples(s->firstTerm, acc);
    if (s->op) s->op->Apply(acc);
  }
}
