/*
 * Makes repeatable test images, loads files from the data directory, walks the marker segments of
 * a JPEG stream and measures how far apart two sample buffers are. The functions share no state,
 * so tests can call them in any order.
 */
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace jpegtest {

// A smooth photo-like tile with some noise, n bytes per pixel.
inline std::vector<uint8_t> MakeTile(int w, int h, int n, unsigned seed = 1) {
  std::vector<uint8_t> px(std::size_t(w) * h * n);
  unsigned s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < n; ++c) {
        s = s * 1103515245u + 12345u;
        int noise = int((s >> 16) % 7) - 3;
        // Phase and frequency shift with the channel, so the channels differ. The wave stays
        // within 38 to 218, which leaves room for the noise of -3 to 3.
        double v = 128 + 90 * std::sin((x + 7 * c) / (7.0 + c)) * std::cos((y + 3 * c) / (11.0 + 2 * c));
        int iv = int(v) + noise;
        px[(std::size_t(y) * w + x) * n + c] = uint8_t(iv < 0 ? 0 : (iv > 255 ? 255 : iv));
      }
  return px;
}

// A file that can't be opened gives an empty vector, just as an empty file does.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> d;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
    std::fclose(f);
  }
  return d;
}

inline std::string DataPath(const char* name) { return std::string(TESSALY_TEST_DATA) + "/" + name; }

struct Segment {
  uint8_t marker;
  std::size_t offset;  // of the 0xFF
  std::size_t length;  // payload length (0 for markers without one)
};

// Marker segments up to and including SOS; the entropy data starts after the last one.
inline std::vector<Segment> Segments(const std::vector<uint8_t>& d) {
  std::vector<Segment> out;
  std::size_t i = 0;
  while (i + 1 < d.size() && d[i] == 0xFF) {
    uint8_t m = d[i + 1];
    if (m == 0xD8 || m == 0xD9) {
      out.push_back({m, i, 0});
      i += 2;
      continue;
    }
    // The big-endian length counts its own two bytes but not the marker: a field of 17 means a
    // payload of 15 and a step of 19 bytes to the next marker.
    std::size_t len = (std::size_t(d[i + 2]) << 8) | d[i + 3];
    out.push_back({m, i, len - 2});
    i += 2 + len;
    // The entropy data then starts at offset + 4 + length of the last segment.
    if (m == 0xDA) break;
  }
  return out;
}

inline int MaxDiff(const uint8_t* a, const uint8_t* b, std::size_t n) {
  int m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    int d = std::abs(int(a[i]) - int(b[i]));
    if (d > m) m = d;
  }
  return m;
}

inline double MeanDiff(const uint8_t* a, const uint8_t* b, std::size_t n) {
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += std::abs(int(a[i]) - int(b[i]));
  // Two empty buffers have a mean difference of 0, not 0 / 0.
  return n ? s / n : 0;
}

}  // namespace jpegtest
