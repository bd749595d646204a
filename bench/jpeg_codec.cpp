// Tile JPEG codec against libjpeg-turbo: encode and decode of 64 x 64 tiles with the tables in each
// tile, one tile and a 4000 x 3000 photo cut into tiles, 1, 3 and 4 channels, 4:4:4 and 4:2:0, on a
// smooth and on a noisy photo-like image.
//
// Both sides use the same settings: the fast integer (scaled AAN) DCT in both directions and plain
// replicating chroma up-sampling (libjpeg-turbo's TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE), colour
// conversion to YCbCr (4 channels: libjpeg-turbo codes CMYK as YCCK, ours inverted YCbCr plus A).
// libjpeg-turbo's quality is chosen per case so that its coded size is the closest to ours; each
// case reports its coded bytes, the quality used and the PSNR of the decoded tiles against the
// source. bench/ratios.py turns a run with repetitions into time ratios with their spreads.
// links: imagekit_jpeg
// pkg-config: libturbojpeg
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "imagekit/jpeg/TileCompressor.h"
#include "Noise.h"

namespace {

constexpr int kTile = 64;
constexpr int kQualityOurs = 20;  // the tile compressor's default
constexpr int kTurboFlags = TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;

enum Image { kSmooth, kNoisy };
constexpr int kNoise[2] = {4, 24};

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

using Tiles = std::vector<std::vector<uint8_t>>;

const Tiles& GetTiles(int n, bool photo, Image im) {
  static std::map<std::tuple<int, bool, Image>, Tiles> cache;
  auto& t = cache[{n, photo, im}];
  if (t.empty()) {
    int w = photo ? 4000 : kTile, h = photo ? 3000 : kTile;
    // The single tile is cut from the photo's textured corner.
    auto img = PhotoLike(photo ? w : 4000, photo ? h : kTile, n, kNoise[im]);
    t = CutTiles(img, photo ? w : 4000, h, n);
    if (!photo) t.resize(1);
  }
  return t;
}

uint32_t Subtype(int n, bool sub) {
  uint8_t ss = (sub && n >= 3) ? 0x22 : 0x11;
  uint8_t color = n >= 3 ? 1 : 0;
  return uint32_t(ss) << 8 | uint32_t(color) << 16;
}

int TurboFormat(int n) { return n == 1 ? TJPF_GRAY : (n == 3 ? TJPF_RGB : TJPF_CMYK); }
int TurboSamp(int n, bool sub) { return n == 1 ? TJSAMP_GRAY : (sub ? TJSAMP_420 : TJSAMP_444); }

double Psnr(const Tiles& ref, const Tiles& got) {
  double se = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < ref.size(); ++i)
    for (std::size_t k = 0; k < ref[i].size(); ++k) {
      double d = double(ref[i][k]) - double(got[i][k]);
      se += d * d;
      ++count;
    }
  double mse = se / double(count);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

Tiles OursStreams(const Tiles& tiles, int n, bool sub) {
  PTileJpegCompressor enc;
  uint32_t stv = Subtype(n, sub);
  enc.SetParameters(0, uint8_t(stv >> 8), uint8_t(stv >> 16), stv, kQualityOurs, int16_t(n), nullptr, 0, false);
  Tiles out;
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

Tiles TurboStreams(const Tiles& tiles, int n, bool sub, int quality) {
  tjhandle c = tjInitCompress();
  Tiles out;
  for (const auto& t : tiles) {
    unsigned char* p = nullptr;
    unsigned long len = 0;
    tjCompress2(c, t.data(), kTile, 0, kTile, TurboFormat(n), &p, &len, TurboSamp(n, sub), quality, kTurboFlags);
    out.emplace_back(p, p + len);
    tjFree(p);
  }
  tjDestroy(c);
  return out;
}

std::size_t Total(const Tiles& s) {
  std::size_t b = 0;
  for (const auto& x : s) b += x.size();
  return b;
}

// What one case compares: both sides' streams at about equal size and the decoded quality.
struct Case {
  Tiles ours, turbo;
  int turboQuality = 0;
  double oursPsnr = 0, turboPsnr = 0;
};

const Case& GetCase(int n, bool sub, bool photo, Image im) {
  static std::map<std::tuple<int, bool, bool, Image>, Case> cache;
  Case& k = cache[{n, sub, photo, im}];
  if (!k.ours.empty()) return k;
  const Tiles& tiles = GetTiles(n, photo, im);
  k.ours = OursStreams(tiles, n, sub);
  const std::size_t target = Total(k.ours);
  // Coded size grows with the quality: bisect for the closest.
  int lo = 1, hi = 100;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (Total(TurboStreams(tiles, n, sub, mid)) < target) lo = mid + 1;
    else hi = mid;
  }
  int best = lo;
  if (lo > 1) {
    long a = long(Total(TurboStreams(tiles, n, sub, lo))) - long(target);
    long b = long(target) - long(Total(TurboStreams(tiles, n, sub, lo - 1)));
    if (b < a) best = lo - 1;
  }
  k.turboQuality = best;
  k.turbo = TurboStreams(tiles, n, sub, best);

  Tiles dec(tiles.size(), std::vector<uint8_t>(kTile * kTile * n));
  PTileJpegCompressor d;
  uint32_t stv = Subtype(n, sub);
  d.SetParameters(0, uint8_t(stv >> 8), uint8_t(stv >> 16), stv, kQualityOurs, int16_t(n), nullptr, 0, true);
  for (std::size_t i = 0; i < tiles.size(); ++i)
    d.DecodeTile(dec[i].data(), kTile, kTile, k.ours[i].data(), uint32_t(k.ours[i].size()));
  k.oursPsnr = Psnr(tiles, dec);
  tjhandle h = tjInitDecompress();
  for (std::size_t i = 0; i < tiles.size(); ++i)
    tjDecompress2(h, k.turbo[i].data(), k.turbo[i].size(), dec[i].data(), kTile, 0, kTile, TurboFormat(n),
                  kTurboFlags);
  tjDestroy(h);
  k.turboPsnr = Psnr(tiles, dec);
  return k;
}

void Report(benchmark::State& st, const Case& k, bool ours, std::size_t tiles) {
  st.counters["coded_bytes"] = double(Total(ours ? k.ours : k.turbo));
  st.counters["psnr"] = ours ? k.oursPsnr : k.turboPsnr;
  st.counters["quality"] = ours ? kQualityOurs : k.turboQuality;
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(tiles) * kTile * kTile);
}

void OursEncode(benchmark::State& st, int n, bool sub, bool photo, Image im) {
  const Case& k = GetCase(n, sub, photo, im);
  const Tiles& tiles = GetTiles(n, photo, im);
  PTileJpegCompressor enc;
  uint32_t stv = Subtype(n, sub);
  enc.SetParameters(0, uint8_t(stv >> 8), uint8_t(stv >> 16), stv, kQualityOurs, int16_t(n), nullptr, 0, false);
  std::vector<uint8_t> work(kTile * kTile * n);
  for (auto _ : st) {
    for (const auto& t : tiles) {
      std::memcpy(work.data(), t.data(), work.size());  // 4:2:0 converts in place
      uint8_t* c;
      uint32_t len;
      if (enc.EncodeTile(work.data(), kTile, kTile, &c, &len)) st.SkipWithError("encode");
    }
  }
  Report(st, k, true, tiles.size());
}

void TurboEncode(benchmark::State& st, int n, bool sub, bool photo, Image im) {
  const Case& k = GetCase(n, sub, photo, im);
  const Tiles& tiles = GetTiles(n, photo, im);
  tjhandle h = tjInitCompress();
  std::vector<uint8_t> out(tjBufSize(kTile, kTile, TurboSamp(n, sub)));
  std::vector<uint8_t> work(kTile * kTile * n);
  for (auto _ : st) {
    for (const auto& t : tiles) {
      std::memcpy(work.data(), t.data(), work.size());
      unsigned char* p = out.data();
      unsigned long len = out.size();
      if (tjCompress2(h, work.data(), kTile, 0, kTile, TurboFormat(n), &p, &len, TurboSamp(n, sub),
                      k.turboQuality, TJFLAG_NOREALLOC | kTurboFlags))
        st.SkipWithError("encode");
    }
  }
  tjDestroy(h);
  Report(st, k, false, tiles.size());
}

void OursDecode(benchmark::State& st, int n, bool sub, bool photo, Image im) {
  const Case& k = GetCase(n, sub, photo, im);
  PTileJpegCompressor dec;
  uint32_t stv = Subtype(n, sub);
  dec.SetParameters(0, uint8_t(stv >> 8), uint8_t(stv >> 16), stv, kQualityOurs, int16_t(n), nullptr, 0, true);
  std::vector<uint8_t> out(kTile * kTile * n);
  for (auto _ : st) {
    for (const auto& s : k.ours)
      if (dec.DecodeTile(out.data(), kTile, kTile, s.data(), uint32_t(s.size()))) st.SkipWithError("decode");
    benchmark::DoNotOptimize(out.data());
  }
  Report(st, k, true, k.ours.size());
}

void TurboDecode(benchmark::State& st, int n, bool sub, bool photo, Image im) {
  const Case& k = GetCase(n, sub, photo, im);
  tjhandle d = tjInitDecompress();
  std::vector<uint8_t> out(kTile * kTile * n);
  for (auto _ : st) {
    for (const auto& s : k.turbo)
      if (tjDecompress2(d, s.data(), s.size(), out.data(), kTile, 0, kTile, TurboFormat(n), kTurboFlags))
        st.SkipWithError("decode");
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(d);
  Report(st, k, false, k.turbo.size());
}

void Register() {
  struct Op {
    const char* name;
    void (*fn)(benchmark::State&, int, bool, bool, Image);
  } ops[] = {{"Encode/Ours", OursEncode}, {"Encode/Turbo", TurboEncode},
             {"Decode/Ours", OursDecode}, {"Decode/Turbo", TurboDecode}};
  for (Image im : {kSmooth, kNoisy})
    for (bool photo : {false, true})
      for (int n : {1, 3, 4})
        for (bool sub : {false, true}) {
          if (n == 1 && sub) continue;
          for (const Op& op : ops) {
            char name[96];
            std::snprintf(name, sizeof name, "%s/%s/%s/ch%d/%s", op.name, im == kSmooth ? "smooth" : "noisy",
                          photo ? "photo4000x3000" : "tile64", n, sub ? "420" : "444");
            auto* b = benchmark::RegisterBenchmark(name, [=](benchmark::State& s) { op.fn(s, n, sub, photo, im); });
            b->Unit(benchmark::kMicrosecond);
            if (photo) b->Iterations(3);
          }
        }
}

const int kRegistered = (Register(), 0);

}  // namespace

BENCHMARK_MAIN();
