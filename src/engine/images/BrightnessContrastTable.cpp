/*
 * Builds one 256-entry table and uses it three times: the contrast curve turns about mid-range
 * 127.5, then the brightness offset is added and the sum held at 0 to 255.
 */
#include "engine/images/BrightnessContrastTable.h"

#include <algorithm>
#include <cmath>

BrightnessContrastTable::BrightnessContrastTable(int16_t b, int16_t c) : brightness(b), contrast(c) {
  const float cf = float(c * 0.01);
  const double k = double(cf) * 127.5;
  const double scaled = std::round(double(b) * 2.55);
  const int16_t add = int16_t(std::clamp(scaled, -32768.0, 32767.0));
  uint8_t out[256];
  for (int i = 0; i < 256; ++i) {
    int curve;
    double r = 0;
    bool computed = true;
    if (cf < 0) {
      r = (1 + double(cf)) * i - k;
    } else if (i <= k) {
      curve = 0, computed = false;
    } else if (i >= 255 - k) {
      curve = 255, computed = false;
    } else {
      // At contrast 100 k is 127.5 and the two branches above take every i, so the divisor is
      // never 0 here.
      r = (i - k) / (1 - double(cf));
    }
    if (computed) curve = r <= 0 ? 0 : r >= 254.5 ? 255 : int(r + 0.5);
    const int16_t sum = int16_t(curve + add);
    out[i] = uint8_t(std::clamp<int>(sum, 0, 255));
  }
  PickedColorSet tables(out, out, out);
  Assign(tables);
}
