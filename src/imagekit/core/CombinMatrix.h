#pragma once
// Fixed-point 3 x 4 colour matrix (1024 = 1.0) applied to the three colour bytes of a pixel.
#include <cstdint>

class CombinMatrix {
 public:
  CombinMatrix();
  CombinMatrix(const CombinMatrix& other);
  CombinMatrix& operator=(const CombinMatrix& other);

  // result = m1 after m2 (m2 applied first).
  static void Product(CombinMatrix& result, const CombinMatrix& m1, const CombinMatrix& m2);

  // Copies the active flag and the twelve coefficients into this matrix's own storage.
  void Assign(const CombinMatrix& other);

  // out bytes 1-3 from in bytes 1-3; byte 0 copied. An inactive matrix copies the pixel.
  void ApplyToPixel(uint8_t* out, const uint8_t* in) const;
  // Pixel words in memory order (kept, c0, c1, c2) and (c2, c1, c0, kept).
  uint32_t ApplyToPixel(uint32_t pixel) const;
  uint32_t ApplyToPixelSwapped(uint32_t pixel) const;

  int32_t& At(int row, int column) { return coefficients[row * 4 + column]; }
  int32_t At(int row, int column) const { return coefficients[row * 4 + column]; }

  uint8_t active = 0;
  int32_t* coefficients;  // twelve values, row by row, 8-byte aligned inside storage_

 private:
  void Align();
  // The three output channels for inputs (x0, x1, x2), each limited to 0..255.
  void Transform(const uint8_t x[3], uint8_t y[3]) const;
  int32_t storage_[14];
};
