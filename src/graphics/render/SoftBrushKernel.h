#pragma once
// A soft circular 8-bit dab: one quadrant of Gaussian fall-off, stamped into a byte mask.
#include <cstdint>

class BrushKernel {
 public:
  virtual ~BrushKernel() = default;
};

class SoftBrushKernel : public BrushKernel {
 public:
  // The table's side is the radius clamped to 8..80.
  explicit SoftBrushKernel(int32_t radius);
  ~SoftBrushKernel() override;
  SoftBrushKernel(const SoftBrushKernel&) = delete;
  SoftBrushKernel& operator=(const SoftBrushKernel&) = delete;

  int32_t EffectiveRadius() const;
  int32_t Side() const { return mN; }
  uint8_t Entry(int32_t i, int32_t j) const { return mTable[i * mN + j]; }

  // Blends the dab, scaled by alpha, into the width x height byte buffer (rows stride bytes apart)
  // around (x, y); bytes outside the buffer are left alone.
  void Stamp(uint8_t alpha, uint8_t* buffer, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y) const;

 private:
  uint8_t* mTable;
  int32_t mN;
};
