/*
 * Recolours pixels that fall in a weighted range around a reference colour, in fixed point. Derive
 * turns the stored settings into hue, saturation and value figures, limits and ratios. Apply
 * converts a pixel, builds its changed colour by mode, asks Weight how well the pixel matches, and
 * writes the weighted difference rather than a finished colour. Derive must run again after a
 * stored field changes, since Apply and Weight read the derived fields. The 16-bit conversion at
 * the end is independent of this path.
 */
#include "engine/render/ColorChange.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kWeightCount = 8192;
constexpr int64_t kFullScaled = 16773120;  // 4095 x 4096

int32_t Clamp12(int32_t v) { return v > 4095 ? 4095 : (v <= 0 ? 0 : v); }

}  // namespace

// Built once on the first call and never freed, so the pointer stays valid. Entry 2048 is 4095 x
// 2^-1, cut to 2047; entry 4096 is 4095 x 2^-4, cut to 255.
const int32_t* ColorMatchWeights() {
  static int32_t* table = [] {
    auto* t = new int32_t[kWeightCount];
    const float c = float(-0.6931471805599453 / 4194304.0);
    const long double log2e = 1.4426950408889634073599246810018921L;
    for (int32_t i = 0; i < kWeightCount; ++i) {
      const long double e = (long double)c * (long double)i * (long double)i * log2e;
      t[i] = int32_t(4095.0L * exp2l(e));
    }
    return t;
  }();
  return table;
}

void ColorToHSV(ColorValue& colour, int32_t& hue, int32_t& saturation, int32_t& value) {
  int32_t rgb[3] = {colour.c[0], colour.c[1], colour.c[2]};
  int big = rgb[1] >= rgb[0] ? 1 : 0;
  if (rgb[2] > rgb[big]) big = 2;
  int small = 0;
  if (rgb[1] < rgb[small]) small = 1;
  if (rgb[2] < rgb[small]) small = 2;
  int32_t largest = rgb[big], smallest = rgb[small];
  // The component of greatest magnitude leads. For (-100, -50, -20) that is red: negated to (100,
  // 50, 20), d = 80, hue 30 x 4096 / 80 = 1536, turned by half a circle to 13824, saturation 3276,
  // value -100. ColorFromHSV undoes the half turn when it sees the negative value.
  if (smallest < 0 && (largest < 0 || -smallest > largest)) {
    std::swap(big, small);
    std::swap(largest, smallest);
  }
  bool negated = false;
  if (largest < 0) {
    largest = -largest;
    smallest = -smallest;
    for (int k = 0; k < 3; ++k) {
      rgb[k] = -rgb[k];
      colour.c[k] = int16_t(rgb[k]);
    }
    negated = true;
  }
  const int32_t d = largest - smallest;
  if (d == 0) {
    hue = 0;
    saturation = 0;
    value = negated ? -largest : largest;
    return;
  }
  const int32_t R = rgb[0], G = rgb[1], B = rgb[2];
  int32_t h;
  if (big == 0)
    h = ((G - B) * 4096) / d;
  else if (big == 1)
    h = ((B - R) * 4096) / d + 0x2000;
  else
    h = ((R - G) * 4096) / d + 0x4000;
  if (negated) h -= 0x3000;
  if (h < 0) h += 0x6000;
  hue = h;
  // A zero smallest component gives 4096, one above the 4095 that ColorFromHSV subtracts from. For
  // value 4095 its p then becomes -1, which the clamp in Apply brings back to 0.
  saturation = largest ? (d * 4096) / largest : 0;
  value = negated ? -largest : largest;
}

void ColorFromHSV(ColorValue& colour, int32_t h, int32_t s, int32_t v) {
  if (s == 0) {
    colour.c[0] = colour.c[1] = colour.c[2] = int16_t(v);
    return;
  }
  bool negated = false;
  if (v < 0) {
    v = -v;
    h += 0x3000;
    negated = true;
  }
  if (h < 0) h += 0x6000;
  if (h >= 0x6000) h -= 0x6000;
  // A shifted hue plus the half turn can still exceed one circle after the single subtraction
  // above; the remainder by 6 wraps the sector.
  const int32_t sector = (h >> 12) % 6, f = h & 0xFFF;
  const int32_t p = ((4095 - s) * v) >> 12;
  const int32_t q = ((4095 - ((f * s) >> 12)) * v) >> 12;
  const int32_t t = ((4095 - (((4095 - f) * s) >> 12)) * v) >> 12;
  int32_t r = 0, g = 0, b = 0;
  switch (sector < 0 ? sector + 6 : sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  if (negated) r = -r, g = -g, b = -b;
  colour.c[0] = int16_t(r);
  colour.c[1] = int16_t(g);
  colour.c[2] = int16_t(b);
}

ColorChange::ColorChange() { Derive(); }

void ColorChange::Derive() {
  // These two modes are rewritten in the stored part itself, so SameStored afterwards sees
  // kScaleHSV with no component changed.
  if (mode == 6 || mode == 7) {
    mode = kScaleHSV;
    change[0] = change[1] = change[2] = 0;
  }
  (void)ColorMatchWeights();
  // Any 32-bit value can stand in a record: the limits are kept between 0 and their most.
  auto limited = [&](int32_t t, int32_t most) {
    const int64_t v = int64_t(t) * selectivity / 100;
    return int32_t(std::clamp<int64_t>(v, 0, most));
  };
  tolH = limited(tolerance[0], 24570);
  tolS = limited(tolerance[1], 4095);
  tolV = limited(tolerance[2], 4095);
  limitH = 2 * tolH;
  limitS = 2 * tolS;
  limitV = 2 * tolV;
  ColorValue r = reference, f = from, t = to;
  ColorToHSV(r, refH, refS, refV);
  ColorToHSV(f, fromH, fromS, fromV);
  ColorToHSV(t, toH, toS, toV);
  shiftR = to.c[0] - from.c[0];
  shiftG = to.c[1] - from.c[1];
  shiftB = to.c[2] - from.c[2];
  hueShift = toH - fromH;
  satShift = toS - fromS;
  valShift = toV - fromV;
  satRatio = fromS ? (int64_t(toS) << 12) / fromS : kFullScaled;
  valRatio = fromV ? (int64_t(toV) << 12) / fromV : kFullScaled;
  satCap = satRatio > 4096 ? kFullScaled / satRatio : 65535;
  valCap = valRatio > 4096 ? kFullScaled / valRatio : 65535;
  // Greys carry hue 0 as a mere placeholder, so a hue shift needs saturation at both ends;
  // likewise a saturation change needs a value other than black's.
  hueOn = change[0] && fromS != 0 && toS != 0;
  satOn = change[1] && fromV != 0 && toV != 0;
}

// Each matched component adds the square of its distance, scaled so that one tolerance counts
// 2048. The root indexes the table: exactly one tolerance away gives 2047, half weight.
int32_t ColorChange::Weight(int32_t H, int32_t S, int32_t V) const {
  if (!matching) return 4095;
  int64_t D = 0;
  constexpr int64_t kFar = 67108864;
  if (match[0]) {
    int64_t h = std::llabs(int64_t(H) - refH);
    if (h > 0x3000) h = 0x6000 - h;
    // Hue counts less as the pixel nears grey. At saturation 0 the distance vanishes, so with hue
    // alone matched a grey gets full weight.
    h = (int64_t(S) * h) >> 12;
    // A tolerance of 0 makes the limit 0 as well, so the division is not reached: an exact match
    // adds nothing and any other distance is far.
    if (h < limitH) {
      h = (h << 11) / tolH;
      D = h * h;
    } else if (h != 0) {
      D = kFar;
    }
  }
  auto term = [&](int32_t value, int32_t ref, int32_t limit, int32_t tol) {
    int64_t d = std::llabs(int64_t(value) - ref);
    if (d < limit) {
      d = (d << 11) / tol;
      D += d * d;
    } else if (d != 0) {
      D += kFar;
    }
  };
  if (match[1]) term(S, refS, limitS, tolS);
  if (match[2]) term(V, refV, limitV, tolV);
  // One kFar term has the root 8192, just past the table, so a single component out of range
  // forces weight 0.
  const int64_t i = int64_t(std::sqrt(double(D)) + 0.5);
  return i < kWeightCount ? ColorMatchWeights()[i] : 0;
}

void ColorChange::Apply(const Pixel4& pixel, Pixel4& delta) const {
  const int32_t R = pixel.lane[1], G = pixel.lane[2], B = pixel.lane[3];
  // A copy, because ColorToHSV may negate its argument, while the difference below needs the
  // original components.
  ColorValue work;
  work.Set(int16_t(R), int16_t(G), int16_t(B));
  int32_t H = 0, S = 0, V = 0;
  ColorToHSV(work, H, S, V);
  int32_t r = R, g = G, b = B;
  switch (mode) {
    case kReplace:
      r = change[0] ? to.c[0] : R;
      g = change[1] ? to.c[1] : G;
      b = change[2] ? to.c[2] : B;
      break;
    case kShift:
      r = change[0] ? int16_t(R + shiftR) : R;
      g = change[1] ? int16_t(G + shiftG) : G;
      b = change[2] ? int16_t(B + shiftB) : B;
      break;
    case kSetHSV: {
      const int32_t h2 = (change[0] && toS != 0) ? toH : H;
      const int32_t s2 = (change[1] && toV != 0) ? toS : S;
      const int32_t v2 = change[2] ? toV : V;
      ColorValue out;
      ColorFromHSV(out, h2, s2, v2);
      r = out.c[0], g = out.c[1], b = out.c[2];
      break;
    }
    case kScaleHSV: {
      const int32_t h2 = hueOn ? H + hueShift : H;
      int64_t s2 = S;
      if (satOn) {
        // Up to fromS the saturation is scaled, above it shifted, and both meet at toS. With fromS
        // 1024 and toS 2048, 1000 becomes 2000 and 1500 becomes 2524. Value follows the same
        // scheme.
        if (S > fromS)
          s2 = S + satShift;
        else if (S > satCap)
          s2 = 4095;
        else
          s2 = (int64_t(S) * satRatio) >> 12;
      }
      int64_t v2 = V;
      if (change[2]) {
        if (V > fromV)
          v2 = V + valShift;
        else if (V > valCap)
          v2 = 4095;
        else
          v2 = (int64_t(V) * valRatio) >> 12;
      }
      ColorValue out;
      ColorFromHSV(out, h2, int32_t(s2), int32_t(v2));
      r = out.c[0], g = out.c[1], b = out.c[2];
      break;
    }
    default:
      // No change, and the modes that define no result colour: the pixel stays as it is.
      break;
  }
  r = Clamp12(r);
  g = Clamp12(g);
  b = Clamp12(b);
  const int32_t W = Weight(H, S, V);
  // Full weight is 4095, not 4096, and the shift rounds down: a change of 1000 yields 999, one of
  // -1000 yields -1000. Lane 0 of delta is left untouched.
  delta.lane[1] = int16_t(((r - R) * W) >> 12);
  delta.lane[2] = int16_t(((g - G) * W) >> 12);
  delta.lane[3] = int16_t(((b - B) * W) >> 12);
}

// Derived fields are left out because they follow from these; a new stored field has to be added
// here too.
bool ColorChange::SameStored(const ColorChange& o) const {
  return mode == o.mode && std::memcmp(from.c, o.from.c, sizeof from.c) == 0 &&
         std::memcmp(to.c, o.to.c, sizeof to.c) == 0 &&
         std::memcmp(change, o.change, sizeof change) == 0 && matching == o.matching &&
         std::memcmp(reference.c, o.reference.c, sizeof reference.c) == 0 &&
         std::memcmp(tolerance, o.tolerance, sizeof tolerance) == 0 &&
         std::memcmp(match, o.match, sizeof match) == 0 && selectivity == o.selectivity;
}

void RgbToHsv16(const uint16_t in[3], uint16_t out[3]) {
  const int32_t r = in[0], g = in[1], b = in[2];
  const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
  out[2] = uint16_t(mx);
  if (mx == 0) {
    out[1] = 0;
    out[0] = 0xFFFF;
    return;
  }
  const int32_t delta = mx - mn;
  // The largest product, 65535 x 65535, still fits 32 unsigned bits.
  out[1] = uint16_t(uint32_t(delta) * 65535u / uint32_t(mx));
  if (delta == 0) {
    out[0] = 0xFFFF;
    return;
  }
  // Products in 64 bits (a difference of 32768 or more would overflow 32), quotients toward zero,
  // the low 16 bits kept.
  auto sector = [delta](int32_t difference) {
    return int32_t(int64_t(difference) * 65536 / (6 * int64_t(delta)));
  };
  int32_t h;
  if (mx == r)
    h = sector(g - b);
  else if (mx == g)
    h = sector(b - r) + 0x5555;
  else
    h = sector(r - g) - 0x5556;
  // Negative hues wrap round the circle: pure blue gives -0x5556, kept as 0xAAAA.
  out[0] = uint16_t(uint32_t(h) & 0xFFFF);
}
