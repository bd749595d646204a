#pragma once
// Reproducible pseudo-random bytes and photo-like test images for the benchmarks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

inline std::vector<uint8_t> Noise(size_t pixels) {
  std::vector<uint8_t> v(pixels * 4);
  uint32_t s = 12345;
  for (auto& b : v) {
    s = s * 1103515245u + 12345u;
    b = uint8_t(s >> 16);
  }
  return v;
}

// The terms of the synthetic photo that depend on x alone, for rows of width w (made once per
// width), so that a row costs a few multiplications a pixel and large photos are made quickly.
struct PhotoLikeColumns {
  explicit PhotoLikeColumns(int w) : tex(w), cosA(w), sinA(w), cosSky(w), sinSky(w) {
    for (int x = 0; x < w; ++x) {
      const double a = std::sin(x * 0.01) * 3;
      tex[x] = std::sin(x * 0.21);
      cosA[x] = std::cos(a);
      sinA[x] = std::sin(a);
      cosSky[x] = std::cos(x * 0.0007);
      sinSky[x] = std::sin(x * 0.0007);
    }
  }
  static const PhotoLikeColumns& For(int w) {
    thread_local std::deque<PhotoLikeColumns> made;
    for (const PhotoLikeColumns& c : made)
      if (int(c.tex.size()) == w) return c;
    made.emplace_back(w);
    return made.back();
  }
  std::vector<double> tex, cosA, sinA, cosSky, sinSky;
};

// One row of the synthetic photo: smooth shading, textured areas and hard edges, plus sensor
// noise spread over -noise..noise (triangular, so most samples move a little and few a lot)
// drawn from `next`. Shading 0.5 + 0.5 sin(0.002 y + 0.0007 x); texture 0.5 + 0.5 sin(0.21 x)
// cos(0.17 y + 3 sin(0.01 x)), each angle sum expanded over the column terms.
template <typename Next>
inline void PhotoLikeRow(uint8_t* out, int w, int y, int n, int noise, Next& next) {
  const PhotoLikeColumns& col = PhotoLikeColumns::For(w);
  const double sy = std::sin(y * 0.002), cy = std::cos(y * 0.002);
  const double st = std::sin(y * 0.17), ct = std::cos(y * 0.17);
  for (int x = 0; x < w; ++x) {
    double sky = 0.5 + 0.5 * (sy * col.cosSky[x] + cy * col.sinSky[x]);
    double texture = 0.5 + 0.5 * col.tex[x] * (ct * col.cosA[x] - st * col.sinA[x]);
    bool edge = ((x / 300) + (y / 250)) % 3 == 0;
    for (int c = 0; c < n; ++c) {
      double v = edge ? 40 + 150 * texture * (0.6 + 0.2 * c) : 60 + 170 * sky * (1.0 - 0.15 * c);
      int d = noise ? int(next() % (noise + 1)) - int(next() % (noise + 1)) : 0;
      int iv = int(v) + d;
      out[std::size_t(x) * n + c] = uint8_t(iv < 0 ? 0 : (iv > 255 ? 255 : iv));
    }
  }
}

// A synthetic photo of n bytes per pixel, its noise from one generator over the whole image.
inline std::vector<uint8_t> PhotoLike(int w, int h, int n, int noise) {
  std::vector<uint8_t> px(std::size_t(w) * h * n);
  uint32_t s = 12345;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 16;
  };
  for (int y = 0; y < h; ++y) PhotoLikeRow(&px[std::size_t(y) * w * n], w, y, n, noise, next);
  return px;
}

// Rows y0 .. y0 + rows - 1 of a photo-like image, with noise drawn from a generator seeded per
// row, so that a photo too large to hold can be made a band at a time.
inline std::vector<uint8_t> PhotoLikeBand(int w, int y0, int rows, int n, int noise) {
  std::vector<uint8_t> px(std::size_t(w) * rows * n);
  for (int j = 0; j < rows; ++j) {
    uint32_t s = 12345u + uint32_t(y0 + j) * 2654435761u;
    auto next = [&s] {
      s = s * 1664525u + 1013904223u;
      return s >> 16;
    };
    PhotoLikeRow(&px[std::size_t(j) * w * n], w, y0 + j, n, noise, next);
  }
  return px;
}
