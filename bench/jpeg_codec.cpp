// Tile JPEG codec against libjpeg-turbo: encode and decode of 64 x 64 tiles, one tile and a
// 4000 x 3000 photo cut into tiles, 1, 3 and 4 channels, with and without 2 x 2 sub-sampling.
// links: imagekit_jpeg
// pkg-config: libturbojpeg
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imagekit/jpeg/TileCompressor.h"

namespace {

constexpr int kTile = 64;
constexpr int kQualityOurs = 20;   // the tile compressor's default
constexpr int kQualityTurbo = 98;  // about the same coded size

// A synthetic photo: smooth shading, textured areas, hard edges and sensor noise.
std::vector<uint8_t> MakePhoto(int w, int h, int n) {
  std::vector<uint8_t> px(std::size_t(w) * h * n);
  uint32_t s = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sky = 0.5 + 0.5 * std::sin(y * 0.002 + x * 0.0007);
      double texture = 0.5 + 0.5 * std::sin(x * 0.21) * std::cos(y * 0.17 + std::sin(x * 0.01) * 3);
      bool edge = ((x / 300) + (y / 250)) % 3 == 0;
      for (int c = 0; c < n; ++c) {
        s = s * 1664525u + 1013904223u;
        double v = edge ? 40 + 150 * texture * (0.6 + 0.2 * c) : 60 + 170 * sky * (1.0 - 0.15 * c);
        int iv = int(v) + int((s >> 24) % 9) - 4;
        px[(std::size_t(y) * w + x) * n + c] = uint8_t(iv < 0 ? 0 : (iv > 255 ? 255 : iv));
      }
    }
  return px;
}

// Cuts the image into 64 x 64 tiles (edges replicated).
std::vector<std::vector<uint8_t>> CutTiles(const std::vector<uint8_t>& img, int w, int h, int n) {
  std::vector<std::vector<uint8_t>> tiles;
  for (int ty = 0; ty < (h + kTile - 1) / kTile; ++ty)
    for (int tx = 0; tx < (w + kTile - 1) / kTile; ++tx) {
      std::vector<uint8_t> t(kTile * kTile * n);
      for (int y = 0; y < kTile; ++y) {
        int sy = std::min(ty * kTile + y, h - 1);
        for (int x = 0; x < kTile; ++x) {
          int sx = std::min(tx * kTile + x, w - 1);
          std::memcpy(&t[(y * kTile + x) * n], &img[(std::size_t(sy) * w + sx) * n], n);
        }
      }
      tiles.push_back(std::move(t));
    }
  return tiles;
}

const std::vector<std::vector<uint8_t>>& Tiles(int n, bool photo) {
  static std::vector<std::vector<uint8_t>> cache[2][5];
  auto& t = cache[photo][n];
  if (t.empty()) {
    if (photo) t = CutTiles(MakePhoto(4000, 3000, n), 4000, 3000, n);
    else t = CutTiles(MakePhoto(kTile, kTile, n), kTile, kTile, n);
  }
  return t;
}

uint32_t Subtype(int n, bool sub) {
  uint8_t ss = (sub && n >= 3) ? 0x22 : 0x11;
  uint8_t color = n >= 3 ? 1 : 0;
  return uint32_t(ss) << 8 | uint32_t(color) << 16;
}

void OursEncode(benchmark::State& st, int n, bool sub, bool photo) {
  const auto& tiles = Tiles(n, photo);
  PTileJpegCompressor enc;
  uint32_t stv = Subtype(n, sub);
  enc.SetParameters(0, uint8_t(stv >> 8), uint8_t(stv >> 16), stv, kQualityOurs, int16_t(n), nullptr, 0, false);
  std::vector<uint8_t> work(kTile * kTile * n);
  std::size_t bytes = 0;
  for (auto _ : st) {
    bytes = 0;
    for (const auto& t : tiles) {
      std::memcpy(work.data(), t.data(), work.size());
      uint8_t* c;
      uint32_t len;
      if (enc.EncodeTile(work.data(), kTile, kTile, &c, &len)) st.SkipWithError("encode");
      bytes += len;
    }
  }
  st.counters["coded_bytes"] = double(bytes);
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(tiles.size()) * kTile * kTile);
}

void TurboEncode(benchmark::State& st, int n, bool sub, bool photo) {
  const auto& tiles = Tiles(n, photo);
  tjhandle h = tjInitCompress();
  int pf = n == 1 ? TJPF_GRAY : (n == 3 ? TJPF_RGB : TJPF_CMYK);
  int samp = n == 1 ? TJSAMP_GRAY : (sub ? TJSAMP_420 : TJSAMP_444);
  std::vector<uint8_t> out(tjBufSize(kTile, kTile, samp));
  std::vector<uint8_t> work(kTile * kTile * n);
  std::size_t bytes = 0;
  for (auto _ : st) {
    bytes = 0;
    for (const auto& t : tiles) {
      std::memcpy(work.data(), t.data(), work.size());
      unsigned char* p = out.data();
      unsigned long len = out.size();
      if (tjCompress2(h, work.data(), kTile, 0, kTile, pf, &p, &len, samp, kQualityTurbo, TJFLAG_NOREALLOC))
        st.SkipWithError("encode");
      bytes += len;
    }
  }
  tjDestroy(h);
  st.counters["coded_bytes"] = double(bytes);
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(tiles.size()) * kTile * kTile);
}

std::vector<std::vector<uint8_t>> OursStreams(int n, bool sub, bool photo) {
  const auto& tiles = Tiles(n, photo);
  PTileJpegCompressor enc;
  uint32_t stv = Subtype(n, sub);
  enc.SetParameters(0, uint8_t(stv >> 8), uint8_t(stv >> 16), stv, kQualityOurs, int16_t(n), nullptr, 0, false);
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> work(kTile * kTile * n);
  for (const auto& t : tiles) {
    std::memcpy(work.data(), t.data(), work.size());
    uint8_t* c;
    uint32_t len;
    enc.EncodeTile(work.data(), kTile, kTile, &c, &len);
    out.emplace_back(c, c + len);
  }
  return out;
}

void OursDecode(benchmark::State& st, int n, bool sub, bool photo) {
  auto streams = OursStreams(n, sub, photo);
  PTileJpegCompressor dec;
  uint32_t stv = Subtype(n, sub);
  dec.SetParameters(0, uint8_t(stv >> 8), uint8_t(stv >> 16), stv, kQualityOurs, int16_t(n), nullptr, 0, true);
  std::vector<uint8_t> out(kTile * kTile * n);
  for (auto _ : st) {
    for (const auto& s : streams)
      if (dec.DecodeTile(out.data(), kTile, kTile, s.data(), uint32_t(s.size()))) st.SkipWithError("decode");
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(streams.size()) * kTile * kTile);
}

void TurboDecode(benchmark::State& st, int n, bool sub, bool photo) {
  const auto& tiles = Tiles(n, photo);
  tjhandle c = tjInitCompress();
  int pf = n == 1 ? TJPF_GRAY : (n == 3 ? TJPF_RGB : TJPF_CMYK);
  int samp = n == 1 ? TJSAMP_GRAY : (sub ? TJSAMP_420 : TJSAMP_444);
  std::vector<std::vector<uint8_t>> streams;
  std::vector<uint8_t> work(kTile * kTile * n);
  for (const auto& t : tiles) {
    std::memcpy(work.data(), t.data(), work.size());
    unsigned char* p = nullptr;
    unsigned long len = 0;
    tjCompress2(c, work.data(), kTile, 0, kTile, pf, &p, &len, samp, kQualityTurbo, 0);
    streams.emplace_back(p, p + len);
    tjFree(p);
  }
  tjDestroy(c);
  tjhandle d = tjInitDecompress();
  std::vector<uint8_t> out(kTile * kTile * n);
  for (auto _ : st) {
    for (const auto& s : streams)
      if (tjDecompress2(d, s.data(), s.size(), out.data(), kTile, 0, kTile, pf, 0)) st.SkipWithError("decode");
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(d);
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(streams.size()) * kTile * kTile);
}

void Register() {
  struct Op {
    const char* name;
    void (*fn)(benchmark::State&, int, bool, bool);
  } ops[] = {{"Encode/Ours", OursEncode}, {"Encode/Turbo", TurboEncode},
             {"Decode/Ours", OursDecode}, {"Decode/Turbo", TurboDecode}};
  for (bool photo : {false, true})
    for (int n : {1, 3, 4})
      for (bool sub : {false, true}) {
        if (n == 1 && sub) continue;
        for (const Op& op : ops) {
          char name[96];
          std::snprintf(name, sizeof name, "%s/%s/ch%d/%s", op.name, photo ? "photo4000x3000" : "tile64", n,
                        sub ? "2x2" : "1x1");
          auto* b = benchmark::RegisterBenchmark(name, [=](benchmark::State& s) { op.fn(s, n, sub, photo); });
          b->Unit(benchmark::kMicrosecond);
          if (photo) b->Iterations(3);
        }
      }
}

const int kRegistered = (Register(), 0);

}  // namespace

BENCHMARK_MAIN();
