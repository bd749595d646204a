/*
 * Measures how far apart two colours are as the Euclidean distance of their triples.
 */
#include "engine/geometry/ColorSamples.h"

#include <cmath>


long double ColorDistance(const ColorTriple& a, const ColorTriple& b) {
  const long double dr = std::fabs(a.r - b.r), dg = std::fabs(a.g - b.g), db = std::fabs(a.b - b.b);
  return std::sqrt(dr * dr + db * db + dg * dg);
}
