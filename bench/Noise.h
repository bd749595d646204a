#pragma once
// Reproducible pseudo-random bytes and photo-like test images for the benchmarks.
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// One row of the synthetic photo: smooth shading, textured areas and hard edges, plus sensor
// noise spread over -noise..noise (triangular, so most samples move a little and few a lot)
// drawn from `next`.
template <typename Next>
inline void PhotoLikeRow(uint8_t* out, int w, int y, int n, int noise, Next& next) {
  for (int x = 0; x < w; ++x) {
    double sky = 0.5 + 0.5 * std::sin(y * 0.002 + x * 0.0007);
    double texture = 0.5 + 0.5 * std::sin(x * 0.21) * std::cos(y * 0.17 + std::sin(x * 0.01) * 3);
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
