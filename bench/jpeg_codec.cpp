// Tile JPEG codec against libjpeg-turbo: encode and decode of 64 x 64 tiles with the tables in each
// tile, one tile and a 4000 x 3000 photo cut into tiles, 1, 3 and 4 channels, 4:4:4 and 4:2:0, on a
// smooth and on a noisy photo-like image.
//
// libjpeg-turbo encodes through its libjpeg interface with each of its DCTs: the fast integer
// (scaled AAN) DCT (dct_method = JDCT_IFAST, Encode/TurboFast), as ours uses, and its accurate
// integer DCT (JDCT_ISLOW, Encode/TurboAccurate). Its one-call interface is not used for encoding:
// it takes the accurate DCT at quality 96 and above whatever its fast-DCT flag says. Decoding uses
// the one-call interface with the fast DCT and plain replicating chroma up-sampling
// (TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) on the TurboFast streams. Colour conversion to YCbCr
// (4 channels: libjpeg-turbo codes CMYK as YCCK, ours inverted YCbCr plus A). For each DCT,
// libjpeg-turbo's quality is chosen per case so that its coded size is the closest to ours, and for
// its accurate DCT also so that its PSNR is the closest to ours (Encode/TurboAccurateEqualPsnr):
// the anchors are the accurate DCT at equal size and at equal PSNR (the fast DCT needs a quality
// near 98 for our size, where it is much slower than the accurate one, so it overstates our lead;
// it is kept for reference). Each case reports its coded bytes, the quality used and the PSNR of the decoded tiles against the
// source; our cases also report the PSNR of our streams decoded by libjpeg-turbo with its accurate
// DCT and smooth up-sampling (libjpeg_decoded_psnr): the same tables, its reconstruction against
// ours (psnr). The photo is also coded and decoded whole by libjpeg-turbo as its users run it, one
// call a file (tjCompress2 and tjDecompress2, default flags: accurate DCT, smooth up-sampling), at
// the quality whose PSNR is the closest to ours (Encode/TurboWhole, Decode/TurboWhole): ours codes
// the same photo's tiles. bench/ratios.py turns a run with repetitions into time ratios with their
// spreads; run with --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true so that
// each figure is the median of at least 7 runs taken in turn with the others.
// A 24-megapixel photo (6000 x 4000, quality 90, 4:2:0) decoded whole at 1/2, 1/4 and 1/8 of its
// size, as a large photo's reduced picture is made (ScaledDecode/Ours, the whole file in memory),
// against libjpeg-turbo's own reduced decode (scale_denom, its default DCT and up-sampling, as
// libvips' shrink on load runs it; ScaledDecode/Turbo).
// TESSALY_VECTOR_LEVEL (README) runs our SSSE3, AVX2 or portable forms on one machine.
// links: imagekit_jpeg
// pkg-config: libturbojpeg libjpeg
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "imagekit/jpeg/JpegScaledDecoder.h"
#include "imagekit/jpeg/TileCompressor.h"
#include "Noise.h"

namespace {

constexpr int kTile = 64;
constexpr int kQualityOurs = 20;  // the tile compressor's default
constexpr int kTurboFlags = TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;  // decoding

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

// libjpeg-turbo's encoder through its libjpeg interface, set up once for a case (channels n,
// 4:2:0 when sub, a quality and a DCT); Encode codes one 64 x 64 tile into out.
class TurboEncoder {
 public:
  TurboEncoder(int n, bool sub, int quality, J_DCT_METHOD dct) {
    c_.err = jpeg_std_error(&err_);
    jpeg_create_compress(&c_);
    c_.image_width = kTile;
    c_.image_height = kTile;
    c_.input_components = n;
    c_.in_color_space = n == 1 ? JCS_GRAYSCALE : (n == 3 ? JCS_RGB : JCS_CMYK);
    jpeg_set_defaults(&c_);
    if (n == 4) jpeg_set_colorspace(&c_, JCS_YCCK);
    jpeg_set_quality(&c_, quality, TRUE);
    c_.dct_method = dct;
    for (int i = 0; i < c_.num_components; ++i) {
      const bool full = sub && (i == 0 || i == 3);
      c_.comp_info[i].h_samp_factor = c_.comp_info[i].v_samp_factor = full ? 2 : 1;
    }
    out_.resize(tjBufSize(kTile, kTile, TurboSamp(n, sub)));
    n_ = n;
  }
  ~TurboEncoder() { jpeg_destroy_compress(&c_); }
  TurboEncoder(const TurboEncoder&) = delete;
  TurboEncoder& operator=(const TurboEncoder&) = delete;

  // The coded bytes (valid until the next call).
  std::pair<const uint8_t*, std::size_t> Encode(const uint8_t* tile) {
    unsigned char* buffer = out_.data();
    unsigned long size = out_.size();
    jpeg_mem_dest(&c_, &buffer, &size);
    jpeg_start_compress(&c_, TRUE);
    JSAMPROW rows[kTile];
    for (int y = 0; y < kTile; ++y) rows[y] = const_cast<uint8_t*>(tile) + std::size_t(y) * kTile * n_;
    jpeg_write_scanlines(&c_, rows, kTile);
    jpeg_finish_compress(&c_);
    if (buffer != out_.data()) {  // grown by the library: keep its bytes, free its buffer
      out_.assign(buffer, buffer + size);
      std::free(buffer);
      return {out_.data(), out_.size()};
    }
    return {buffer, size};
  }

 private:
  jpeg_compress_struct c_{};
  jpeg_error_mgr err_{};
  std::vector<uint8_t> out_;
  int n_ = 1;
};

Tiles TurboStreams(const Tiles& tiles, int n, bool sub, int quality, J_DCT_METHOD dct) {
  TurboEncoder e(n, sub, quality, dct);
  Tiles out;
  for (const auto& t : tiles) {
    const auto coded = e.Encode(t.data());
    out.emplace_back(coded.first, coded.first + coded.second);
  }
  return out;
}

std::size_t Total(const Tiles& s) {
  std::size_t b = 0;
  for (const auto& x : s) b += x.size();
  return b;
}

// What one case compares: ours and libjpeg-turbo's streams with each DCT at about equal size, and
// the decoded quality (libjpeg-turbo's decoded from its fast-DCT streams).
struct Case {
  Tiles ours, turbo[3];
  int turboQuality[3] = {0, 0, 0};
  double oursPsnr = 0, turboPsnr[3] = {0, 0, 0};
  double oursByLibjpegPsnr = 0;  // our streams decoded by libjpeg-turbo's accurate path
};

// The fast DCT and the accurate one at our size, the accurate one at our PSNR.
constexpr J_DCT_METHOD kDct[3] = {JDCT_IFAST, JDCT_ISLOW, JDCT_ISLOW};

// libjpeg-turbo's quality whose coded size is the closest to target (coded size grows with the
// quality: bisected).
int MatchQuality(const Tiles& tiles, int n, bool sub, J_DCT_METHOD dct, std::size_t target) {
  int lo = 1, hi = 100;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (Total(TurboStreams(tiles, n, sub, mid, dct)) < target) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 1) {
    long a = long(Total(TurboStreams(tiles, n, sub, lo, dct))) - long(target);
    long b = long(target) - long(Total(TurboStreams(tiles, n, sub, lo - 1, dct)));
    if (b < a) return lo - 1;
  }
  return lo;
}

// libjpeg-turbo's streams of the tiles decoded as the benchmark decodes them: their PSNR.
double TurboPsnr(const Tiles& tiles, const Tiles& streams, int n) {
  Tiles dec(tiles.size(), std::vector<uint8_t>(kTile * kTile * n));
  tjhandle h = tjInitDecompress();
  for (std::size_t i = 0; i < tiles.size(); ++i)
    tjDecompress2(h, streams[i].data(), streams[i].size(), dec[i].data(), kTile, 0, kTile, TurboFormat(n), kTurboFlags);
  tjDestroy(h);
  return Psnr(tiles, dec);
}

// libjpeg-turbo's quality whose PSNR is the closest to target (PSNR grows with the quality).
int MatchPsnrQuality(const Tiles& tiles, int n, bool sub, J_DCT_METHOD dct, double target) {
  std::map<int, double> seen;
  const auto at = [&](int q) {
    if (!seen.count(q)) seen[q] = TurboPsnr(tiles, TurboStreams(tiles, n, sub, q, dct), n);
    return seen[q];
  };
  int lo = 1, hi = 100;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (at(mid) < target) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 1 && target - at(lo - 1) < at(lo) - target) --lo;
  return lo;
}

const Case& GetCase(int n, bool sub, bool photo, Image im) {
  static std::map<std::tuple<int, bool, bool, Image>, Case> cache;
  Case& k = cache[{n, sub, photo, im}];
  if (!k.ours.empty()) return k;
  const Tiles& tiles = GetTiles(n, photo, im);
  k.ours = OursStreams(tiles, n, sub);
  const std::size_t target = Total(k.ours);
  Tiles dec(tiles.size(), std::vector<uint8_t>(kTile * kTile * n));
  {
    PTileJpegCompressor d;
    uint32_t stv = Subtype(n, sub);
    d.SetParameters(0, uint8_t(stv >> 8), uint8_t(stv >> 16), stv, kQualityOurs, int16_t(n), nullptr, 0, true);
    for (std::size_t i = 0; i < tiles.size(); ++i)
      d.DecodeTile(dec[i].data(), kTile, kTile, k.ours[i].data(), uint32_t(k.ours[i].size()));
    k.oursPsnr = Psnr(tiles, dec);
  }
  tjhandle h = tjInitDecompress();
  for (int m = 0; m < 3; ++m) {
    k.turboQuality[m] = m < 2 ? MatchQuality(tiles, n, sub, kDct[m], target)
                              : MatchPsnrQuality(tiles, n, sub, kDct[m], k.oursPsnr);
    k.turbo[m] = TurboStreams(tiles, n, sub, k.turboQuality[m], kDct[m]);
    for (std::size_t i = 0; i < tiles.size(); ++i)
      tjDecompress2(h, k.turbo[m][i].data(), k.turbo[m][i].size(), dec[i].data(), kTile, 0, kTile, TurboFormat(n),
                    kTurboFlags);
    k.turboPsnr[m] = Psnr(tiles, dec);
  }
  if (n != 4) {  // our four channels are not libjpeg's CMYK
    for (std::size_t i = 0; i < tiles.size(); ++i)
      tjDecompress2(h, k.ours[i].data(), k.ours[i].size(), dec[i].data(), kTile, 0, kTile, TurboFormat(n), 0);
    k.oursByLibjpegPsnr = Psnr(tiles, dec);
  }
  tjDestroy(h);
  return k;
}

// side: -1 ours, 0 libjpeg-turbo's fast DCT, 1 its accurate DCT (equal size), 2 its accurate DCT
// (equal PSNR).
void Report(benchmark::State& st, const Case& k, int side, std::size_t tiles) {
  st.counters["coded_bytes"] = double(Total(side < 0 ? k.ours : k.turbo[side]));
  st.counters["psnr"] = side < 0 ? k.oursPsnr : k.turboPsnr[side];
  st.counters["quality"] = side < 0 ? kQualityOurs : k.turboQuality[side];
  if (side < 0 && k.oursByLibjpegPsnr > 0) st.counters["libjpeg_decoded_psnr"] = k.oursByLibjpegPsnr;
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
  Report(st, k, -1, tiles.size());
}

void TurboEncodeWith(benchmark::State& st, int n, bool sub, bool photo, Image im, int m) {
  const Case& k = GetCase(n, sub, photo, im);
  const Tiles& tiles = GetTiles(n, photo, im);
  TurboEncoder e(n, sub, k.turboQuality[m], kDct[m]);
  std::vector<uint8_t> work(kTile * kTile * n);
  for (auto _ : st) {
    for (const auto& t : tiles) {
      std::memcpy(work.data(), t.data(), work.size());
      benchmark::DoNotOptimize(e.Encode(work.data()).second);
    }
  }
  Report(st, k, m, tiles.size());
}

void TurboFastEncode(benchmark::State& st, int n, bool sub, bool photo, Image im) {
  TurboEncodeWith(st, n, sub, photo, im, 0);
}

void TurboAccurateEncode(benchmark::State& st, int n, bool sub, bool photo, Image im) {
  TurboEncodeWith(st, n, sub, photo, im, 1);
}

void TurboAccurateEqualPsnrEncode(benchmark::State& st, int n, bool sub, bool photo, Image im) {
  TurboEncodeWith(st, n, sub, photo, im, 2);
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
  Report(st, k, -1, k.ours.size());
}

void TurboDecode(benchmark::State& st, int n, bool sub, bool photo, Image im) {
  const Case& k = GetCase(n, sub, photo, im);
  tjhandle d = tjInitDecompress();
  std::vector<uint8_t> out(kTile * kTile * n);
  for (auto _ : st) {
    for (const auto& s : k.turbo[0])
      if (tjDecompress2(d, s.data(), s.size(), out.data(), kTile, 0, kTile, TurboFormat(n), kTurboFlags))
        st.SkipWithError("decode");
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(d);
  Report(st, k, 0, k.turbo[0].size());
}

// libjpeg-turbo's whole photo: one stream a file, at the quality whose PSNR is the closest to
// our tiles'.
struct WholeCase {
  std::vector<uint8_t> image, stream;
  int quality = 0;
  double psnr = 0;
};

std::vector<uint8_t> WholeEncode(tjhandle h, const std::vector<uint8_t>& img, int n, bool sub, int quality) {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> out;
  if (tjCompress2(h, img.data(), 4000, 0, 3000, TurboFormat(n), &buffer, &size, TurboSamp(n, sub), quality, 0) == 0)
    out.assign(buffer, buffer + size);
  tjFree(buffer);
  return out;
}

double WholePsnr(tjhandle d, const std::vector<uint8_t>& img, const std::vector<uint8_t>& stream, int n) {
  std::vector<uint8_t> dec(img.size());
  if (tjDecompress2(d, stream.data(), stream.size(), dec.data(), 4000, 0, 3000, TurboFormat(n), 0) != 0) return 0;
  return Psnr(Tiles{img}, Tiles{dec});
}

const WholeCase& GetWhole(int n, bool sub, Image im) {
  static std::map<std::tuple<int, bool, Image>, WholeCase> cache;
  WholeCase& w = cache[{n, sub, im}];
  if (!w.stream.empty()) return w;
  const double target = GetCase(n, sub, true, im).oursPsnr;
  w.image = PhotoLike(4000, 3000, n, kNoise[im]);
  tjhandle c = tjInitCompress(), d = tjInitDecompress();
  std::map<int, double> seen;
  const auto at = [&](int q) {
    if (!seen.count(q)) seen[q] = WholePsnr(d, w.image, WholeEncode(c, w.image, n, sub, q), n);
    return seen[q];
  };
  int lo = 1, hi = 100;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (at(mid) < target) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 1 && target - at(lo - 1) < at(lo) - target) --lo;
  w.quality = lo;
  w.stream = WholeEncode(c, w.image, n, sub, lo);
  w.psnr = at(lo);
  tjDestroy(c);
  tjDestroy(d);
  return w;
}

void ReportWhole(benchmark::State& st, const WholeCase& w) {
  st.counters["coded_bytes"] = double(w.stream.size());
  st.counters["psnr"] = w.psnr;
  st.counters["quality"] = w.quality;
  st.SetItemsProcessed(int64_t(st.iterations()) * 4000 * 3000);
}

void TurboWholeEncode(benchmark::State& st, int n, bool sub, bool, Image im) {
  const WholeCase& w = GetWhole(n, sub, im);
  tjhandle c = tjInitCompress();
  for (auto _ : st) {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (tjCompress2(c, w.image.data(), 4000, 0, 3000, TurboFormat(n), &buffer, &size, TurboSamp(n, sub), w.quality,
                    0))
      st.SkipWithError("encode");
    tjFree(buffer);
  }
  tjDestroy(c);
  ReportWhole(st, w);
}

void TurboWholeDecode(benchmark::State& st, int n, bool sub, bool, Image im) {
  const WholeCase& w = GetWhole(n, sub, im);
  tjhandle d = tjInitDecompress();
  std::vector<uint8_t> out(w.image.size());
  for (auto _ : st) {
    if (tjDecompress2(d, w.stream.data(), w.stream.size(), out.data(), 4000, 0, 3000, TurboFormat(n), 0))
      st.SkipWithError("decode");
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(d);
  ReportWhole(st, w);
}

// The 24-megapixel photo as a file's bytes.
const std::vector<uint8_t>& LargePhotoFile() {
  static std::vector<uint8_t> file;
  if (file.empty()) {
    const std::vector<uint8_t> img = PhotoLike(6000, 4000, 3, kNoise[kSmooth]);
    tjhandle c = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (tjCompress2(c, img.data(), 6000, 0, 4000, TJPF_RGB, &buffer, &size, TJSAMP_420, 90, 0) == 0)
      file.assign(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(c);
  }
  return file;
}

void OursScaledDecode(benchmark::State& st, int scale, JpegReduction reduction) {
  const std::vector<uint8_t>& file = LargePhotoFile();
  for (auto _ : st) {
    JpegScaledPicture picture;
    if (JpegDecodeScaled(file.data(), file.size(), scale, picture, uint64_t(1) << 28, reduction) != 0)
      st.SkipWithError("decode");
    benchmark::DoNotOptimize(picture.rgb.data());
  }
  st.counters["file_bytes"] = double(file.size());
}

void TurboScaledDecode(benchmark::State& st, int scale) {
  const std::vector<uint8_t>& file = LargePhotoFile();
  for (auto _ : st) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    d.scale_num = 1;
    d.scale_denom = unsigned(scale);
    jpeg_start_decompress(&d);
    std::vector<uint8_t> out(size_t(d.output_width) * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = out.data() + size_t(d.output_scanline) * d.output_width * 3;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["file_bytes"] = double(file.size());
}

void Register() {
  struct Op {
    const char* name;
    void (*fn)(benchmark::State&, int, bool, bool, Image);
  } ops[] = {{"Encode/Ours", OursEncode},         {"Encode/TurboFast", TurboFastEncode},
             {"Encode/TurboAccurate", TurboAccurateEncode},
             {"Encode/TurboAccurateEqualPsnr", TurboAccurateEqualPsnrEncode}, {"Decode/Ours", OursDecode},
             {"Decode/Turbo", TurboDecode}, {"Encode/TurboWhole", TurboWholeEncode},
             {"Decode/TurboWhole", TurboWholeDecode}};
  for (Image im : {kSmooth, kNoisy})
    for (bool photo : {false, true})
      for (int n : {1, 3, 4})
        for (bool sub : {false, true}) {
          if (n == 1 && sub) continue;
          for (const Op& op : ops) {
            if (!photo && std::strstr(op.name, "Whole")) continue;  // a whole file is the photo
            char name[96];
            std::snprintf(name, sizeof name, "%s/%s/%s/ch%d/%s", op.name, im == kSmooth ? "smooth" : "noisy",
                          photo ? "photo4000x3000" : "tile64", n, sub ? "420" : "444");
            auto* b = benchmark::RegisterBenchmark(name, [=](benchmark::State& s) { op.fn(s, n, sub, photo, im); });
            b->Unit(benchmark::kMicrosecond);
            if (photo) b->Iterations(3);
          }
        }
  for (int scale : {2, 4, 8})
    for (int who : {0, 1, 2}) {
      // Ours by its lowest frequencies and to means (every coefficient counted), libjpeg-turbo's.
      const std::string name = std::string("ScaledDecode/") + (who == 0 ? "Ours" : who == 1 ? "OursMeans" : "Turbo") +
                               "/photo6000x4000/s" + std::to_string(scale);
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
        if (who == 2)
          TurboScaledDecode(s, scale);
        else
          OursScaledDecode(s, scale, who == 1 ? JpegReduction::Means : JpegReduction::LowFrequencies);
      })->Unit(benchmark::kMillisecond)->Iterations(3);
    }
}

const int kRegistered = (Register(), 0);

}  // namespace

BENCHMARK_MAIN();
