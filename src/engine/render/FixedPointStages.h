#pragma once
// Per-cell pixel expressions in 16-bit fixed point (4.12 factors, four signed 16-bit lanes):
// a cell is a chain of stages, each a constant vector plus weighted source pixels, closed by an
// operator that transforms the accumulator.
#include <cstdint>

class TImagePicture;

// Reads one 32-bit pixel of a picture (bytes in memory order become lanes 0..3). The sample terms
// read through TImagePicture::ReadPixel; another reader can stand in (null restores it).
using PicturePixelReader = uint32_t (*)(TImagePicture* picture, int32_t x, int32_t y);
void SetPicturePixelReader(PicturePixelReader reader);

// Lane arithmetic of the packed 16-bit kernels.
namespace lanes {
inline int16_t MulHi(int16_t p, int16_t q) { return int16_t((int32_t(p) * int32_t(q)) >> 16); }
inline int16_t Shl4(int16_t x) { return int16_t(uint16_t(x) << 4); }
inline int16_t Shl8(int16_t x) { return int16_t(uint16_t(x) << 8); }
inline int16_t AddSat(int32_t x, int32_t y) {
  const int32_t s = x + y;
  return int16_t(s < -32768 ? -32768 : (s > 32767 ? 32767 : s));
}
inline int16_t AddWrap(int16_t x, int16_t y) { return int16_t(uint16_t(x) + uint16_t(y)); }
}  // namespace lanes

// The value-to-colour correction of a vector operator's block form (a per-value correction
// object of the photo tools implements it).
class StageValueMapping {
 public:
  virtual ~StageValueMapping() = default;
  virtual void Map(const int16_t value[4], int16_t out[4]) = 0;
};

struct SampleTerm {
  TImagePicture* source = nullptr;
  int16_t cached[4] = {0, 0x7FFF, 0, 0};  // lane 1 is 0x7FFF until the pixel is read
  int32_t x = 0, y = 0;
  int16_t weight = 0;
  int32_t word = 0;
  SampleTerm* next = nullptr;
};

class StageOperator {
 public:
  virtual ~StageOperator() = default;
  virtual void Apply(int16_t acc[4]) = 0;
  // values: count x count 4-lane entries, weights: one per entry; b, c, d the other corners.
  virtual void ApplyBlock(int16_t (*values)[4], const int16_t* weights, int32_t count,
                          StageOperator* b, StageOperator* c, StageOperator* d) = 0;

  int16_t scale = 0x1000;
  int16_t factor = 0;
  int32_t word = 0;
};

class VectorOperator : public StageOperator {
 public:
  void Apply(int16_t acc[4]) override;
  void ApplyBlock(int16_t (*values)[4], const int16_t* weights, int32_t count, StageOperator* b,
                  StageOperator* c, StageOperator* d) override;

  int16_t vector[4] = {0, 0, 0, 0};
  StageValueMapping* mapping = nullptr;
};

struct AccumulationStage {
  int16_t* constant = nullptr;  // four lanes, or none
  SampleTerm* firstTerm = nullptr;
  SampleTerm* lastTerm = nullptr;
  StageOperator* op = nullptr;  // null while the stage is open
  AccumulationStage* next = nullptr;
  AccumulationStage* previous = nullptr;

  // Adds the weighted pixels of the chain; each source pixel is read once and cached.
  static void AddSamples(SampleTerm* first, int16_t acc[4]);
};

// A cell: it owns its stages, their constants, terms and operators.
class FixedPointScaler {
 public:
  FixedPointScaler() = default;
  FixedPointScaler(const FixedPointScaler&) = delete;
  FixedPointScaler& operator=(const FixedPointScaler&) = delete;
  ~FixedPointScaler();

  // Starts the cell with one open stage (constant v, no terms).
  void Start(const int16_t v[4]);
  // Multiplies the whole expression by a (4.12) and adds v; true when a weight or scale went
  // beyond +-4.0.
  bool Scale(int16_t a, const int16_t v[4]);
  // Multiplies the whole expression by a and adds one weighted source pixel.
  bool ScaleAndAddSample(int16_t a, TImagePicture* source, int32_t x, int32_t y, int16_t weight,
                         int32_t word);
  // Closes the last stage with an operator (the cell takes it).
  void Close(StageOperator* op);
  // The expression's value: per stage its constant (lanes 1-3), its samples, then its operator.
  void Evaluate(int16_t acc[4]) const;

  AccumulationStage* firstStage = nullptr;
  AccumulationStage* lastStage = nullptr;

 private:
  AccumulationStage* Append();
};

// (s x a) >> 12 saturated into s; answers whether the unsaturated result left +-4.0.
bool ScaleFixed(int16_t& s, int16_t a);

// Frees the shared block buffer of the vector operators (tests).
void ResetStageScratch();
