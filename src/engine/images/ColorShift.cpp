/*
 * Builds clamped channel tables from colour offsets, and converts and compares length-prefixed
 * strings.
 */
#include "engine/images/ColorShift.h"

ColorShiftSet::ColorShiftSet(const int16_t shift[4]) { Rebuild(shift); }

void ColorShiftSet::Rebuild(const int16_t shift[4]) {
  for (int i = 0; i < 4; ++i) shiftRecord[i] = shift[i];
  uint8_t t[3][256];
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) {
      // An offset of 100 takes 200 to 300, clamped to 255; a huge one wraps first, so 255 + 32767
      // becomes -32514 and gives 0.
      const int16_t sum = int16_t(v + shift[c + 1]);  // signed 16-bit arithmetic
      t[c][v] = uint8_t(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
    }
  PickedColorSet built;
  built.Set(t[0], t[1], t[2]);
  Assign(built);
}

const uint8_t* PrefixedToTerminated(const uint8_t* source, char* destination) {
  const int n = source[0];
  destination[n] = 0;
  for (int i = n - 1; i >= 0; --i) destination[i] = char(source[i + 1]);
  return source;
}

int ComparePrefixedStrings(const uint8_t* a, const uint8_t* b) {
  // Differing lengths give 1 whichever is longer, so the result is no sort order.
  if (a[0] != b[0]) return 1;
  for (int i = 1; i <= a[0]; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
