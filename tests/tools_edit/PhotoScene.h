#pragma once
// Test photos: objects of known shape on a noisy, textured ground, and the measures of how well
// an outline covers the object.
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/objects/BezierPath.h"

namespace scene {

inline uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// -a..a, repeatable per pixel and channel.
inline int Noise(int32_t x, int32_t y, int channel, int a) {
  return int(Hash(uint32_t(x) * 73856093U ^ uint32_t(y) * 19349663U ^ uint32_t(channel) * 83492791U) % uint32_t(2 * a + 1)) - a;
}

inline uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One sample of the scene at a point of a 3 times finer raster: a grass-like ground (stripes and
// grain) with a skin-toned, shaded disc on it.
inline void DiscSample(int32_t fx, int32_t fy, double cx, double cy, double r, int rgb[3]) {
  const double x = (fx + 0.5) / 3, y = (fy + 0.5) / 3;
  const double d = std::hypot(x - cx, y - cy);
  const double stripes = 14 * std::sin(x * 0.21 + y * 0.07) + 9 * std::sin(y * 0.13 - x * 0.05);
  int base[3];
  if (d < r) {
    const double shade = 18 * std::cos((x - cx) / r * 1.2) * std::cos((y - cy) / r * 1.2);
    base[0] = int(205 + shade);
    base[1] = int(150 + shade);
    base[2] = int(120 + shade);
  } else {
    base[0] = int(80 + stripes);
    base[1] = int(125 + stripes);
    base[2] = int(70 + stripes / 2);
  }
  for (int c = 0; c < 3; ++c) rgb[c] = base[c] + Noise(fx, fy, c, 14);
}

// The scene as a photo shows it on screen: every pixel the mean of 3 x 3 samples (grain and a
// soft edge, as a photo scaled down to the view has); 0x00RRGGBB.
inline uint32_t DiscPhoto(int32_t x, int32_t y, double cx, double cy, double r) {
  int sum[3] = {0, 0, 0};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      int rgb[3];
      DiscSample(3 * x + i, 3 * y + j, cx, cy, r, rgb);
      for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
    }
  return uint32_t(Clamp(sum[0] / 9)) << 16 | uint32_t(Clamp(sum[1] / 9)) << 8 | Clamp(sum[2] / 9);
}

// The path flattened into a polygon per subpath.
inline std::vector<std::vector<RealPoint>> Flatten(const BezierPath& path, int steps = 12) {
  std::vector<std::vector<RealPoint>> polys;
  for (BezierSegment* s = path.Head(); s; s = s->next) {
    if (s->startsSubpath || polys.empty()) polys.push_back({s->start});
    for (int k = 1; k <= steps; ++k) {
      const double t = double(k) / steps, u = 1 - t;
      polys.back().push_back(RealPoint(u * u * u * s->start.x + 3 * u * u * t * s->control1.x +
                                           3 * u * t * t * s->control2.x + t * t * t * s->end.x,
                                       u * u * u * s->start.y + 3 * u * u * t * s->control1.y +
                                           3 * u * t * t * s->control2.y + t * t * t * s->end.y));
    }
  }
  return polys;
}

// Even-odd inside test over all polygons.
inline bool Inside(const std::vector<std::vector<RealPoint>>& polys, double x, double y) {
  bool in = false;
  for (const auto& p : polys)
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
      if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) in = !in;
  return in;
}

// The photo: 240 x 160 pixels, skin with grain, two eyes (dark iris ring, red pupil of radius 9).
constexpr int kFaceWidth = 240, kFaceHeight = 160;
constexpr double kEyes[2][2] = {{80, 70}, {160, 70}};
constexpr double kPupil = 9, kIris = 15;

inline uint32_t FacePixel(int x, int y)
{
    int rgb[3] = {214, 160, 128};  // skin
    const double shade = 10 * std::sin(x * 0.05) * std::cos(y * 0.04);
    for (int c = 0; c < 3; ++c)
        rgb[c] += int(shade);
    for (const auto& e : kEyes) {
        const double d = std::hypot(x - e[0], y - e[1]);
        if (d < kPupil) {
            rgb[0] = 225, rgb[1] = 45, rgb[2] = 38;  // the flash's red pupil
        } else if (d < kIris) {
            rgb[0] = 95, rgb[1] = 70, rgb[2] = 45;
        } else if (d < kIris + 6) {
            rgb[0] = 235, rgb[1] = 232, rgb[2] = 228;  // white of the eye
        }
    }
    for (int c = 0; c < 3; ++c)
        rgb[c] += Noise(x, y, c, 6);
    return uint32_t(Clamp(rgb[0])) << 16 | uint32_t(Clamp(rgb[1])) << 8 | Clamp(rgb[2]);
}

}  // namespace scene
