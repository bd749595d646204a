#pragma once
// Colours of a column of pixels as a list of red, green, blue triples, and the distance of two
// colours in RGB space.
#include <cstdint>

#include "foundation/PoolArray.h"

struct ColorTriple {
  float r = 0, g = 0, b = 0;
};

class ColorSampleList {
 public:
  virtual ~ColorSampleList() = default;

  // Grows the array to n triples (never shrinks it); answers the capacity.
  int32_t Reserve(int32_t n) { return samples_.Reserve(n); }
  // Stores the triple when there is room and answers the new count; 0 when the list is full.
  int32_t Append(float r, float g, float b) { return samples_.Add(ColorTriple{r, g, b}); }
  void Clear() { samples_.Clear(); }

  int32_t Count() const { return samples_.Count(); }
  int32_t Capacity() const { return samples_.Capacity(); }
  const ColorTriple& At(int32_t i) const { return samples_[i]; }

 private:
  PoolArray<ColorTriple> samples_;
};

long double ColorDistance(const ColorTriple& a, const ColorTriple& b);
