// GIF codec against GraphicsMagick (and giflib when its headers are installed), in the same run:
// encode and decode of a 4000 x 3000 palette image (colours of the toolkit's stock palette, runs
// broken by noise). Ours encodes from 32-bit pixels through the image-object copy (the colour
// mapping included) into a file and decodes the file into 32-bit pixels; GraphicsMagick writes the
// same pixels as a GIF file and reads it back into 32-bit pixels; giflib encodes from the same
// 32-bit pixels (each mapped to its palette index through a hash of the palette's colours) and
// decodes to indices mapped to colours. Ours and giflib's encodes alternate within each
// iteration (Encode: giflib_over_ours_encode is the median of the iterations' ratios, goal at
// least 1.5; *_bytes the files' sizes). The decodes of ours and giflib alternate likewise, on our
// file and on an interlaced file of the same pixels (giflib_over_ours_decode and
// giflib_over_ours_interlaced, medians of the iterations' ratios, goal at least 1.0).
// links: exchange
// pkg-config: GraphicsMagick++
// pkg-config: libgif
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <Magick++.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/images/ImageObject.h"
#include "exchange/formats/GifFormat.h"
#include "xvt/xvt.h"

#include <gif_lib.h>
#include "BenchScratch.h"
#include "Median.h"

namespace {

constexpr uint32_t kW = 4000, kH = 3000;

class PixelSource : public TImageObject {
 public:
  explicit PixelSource(const std::vector<uint32_t>& px) : TImageObject(kW, kH, 72.0f), pixels(px) {}
  int32_t OpenAsSource() override { return 0; }
  int32_t CanGiveAnyRect() override { return 1; }
  int16_t BeginAsSource(int32_t& err, const IntRect&) override {
    err = 0;
    return 1;
  }
  int16_t GetRows(const IntRect& r, const PixelBuffer& b, int32_t& err) override {
    for (int32_t y = 0; y < b.height; ++y) {
      const uint32_t* in = pixels.data() + size_t(r.top + y) * kW + size_t(r.left);
      std::copy(in, in + b.width, b.RowAddress(y));
    }
    err = 0;
    return 1;
  }
  int16_t EndAsSource(int32_t& err) override {
    err = 0;
    return 1;
  }
  const std::vector<uint32_t>& pixels;
};

struct Fixture {
  std::vector<uint32_t> palette = std::vector<uint32_t>(256, 0);
  std::vector<uint8_t> indices;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> rgb;
  std::string dir;

  Fixture() {
    Magick::InitializeMagick(nullptr);
    XVT_PALETTE p = xvt_palet_create(XVT_PALETTE_STOCK, NULL_WIN);
    xvt_palet_get_colors(p, reinterpret_cast<COLOR*>(palette.data()), 256);
    xvt_palet_destroy(p);
    indices.resize(size_t(kW) * kH);
    pixels.resize(indices.size());
    rgb.resize(indices.size() * 3);
    uint32_t seed = 7;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        seed = seed * 1103515245u + 12345u;
        // Colour cube entries away from the grey diagonal, so each colour keeps its index.
        uint32_t k = (x / 24 + y / 16) % 216;
        if ((seed >> 24) < 40) k = (seed >> 8) % 216;
        const uint32_t r = k / 36, g = (k / 6) % 6, b = k % 6;
        if (r == g && g == b) k = (k + 1) % 216;
        const size_t i = size_t(y) * kW + x;
        indices[i] = uint8_t(k);
        pixels[i] = palette[k];
        rgb[3 * i] = uint8_t(palette[k] >> 16);
        rgb[3 * i + 1] = uint8_t(palette[k] >> 8);
        rgb[3 * i + 2] = uint8_t(palette[k]);
      }
    dir = bench_scratch::MakeFolder("gif");
  }
  ~Fixture() {
    for (const char* n : {"/ours.gif", "/ours-interlaced.gif", "/ours-encode.gif", "/gm.gif", "/giflib.gif"})
      std::remove((dir + n).c_str());
    rmdir(dir.c_str());
  }
  std::string Path(const char* name) const { return dir + "/" + name; }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

uint64_t FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n > 0 ? uint64_t(n) : 0;
}

void EncodeGraphicsMagick(benchmark::State& state) {
  Fixture& f = Data();
  const std::string path = f.Path("gm.gif");
  for (auto _ : state) {
    Magick::Image img(kW, kH, "RGB", Magick::CharPixel, f.rgb.data());
    img.magick("GIF");
    img.write(path);
  }
  state.counters["bytes"] = double(FileSize(path));
}

// Our file of the pixels, written once (interlaced: in the order of the four passes).
std::string OurFile(bool interlaced) {
  Fixture& f = Data();
  const std::string path = f.Path(interlaced ? "ours-interlaced.gif" : "ours.gif");
  if (FileSize(path) == 0) {
    PixelSource source(f.pixels);
    GifImageObject gif(NFSName(path.c_str()), kW, kH, 72.0f);
    gif.SetInterlace(interlaced);
    int32_t err = 0;
    source.CopyTo(&gif, err, nullptr, nullptr, 0, nullptr, 0);
  }
  return path;
}

// Our decode of the file into 32-bit pixels; whether it read every row.
bool DecodeOursOnce(const std::string& path, std::vector<uint32_t>& out) {
  TGifFormat gif{NFSName(path.c_str())};
  int32_t err = 0;
  if (!gif.BeginAsSource(err, gif.FullRect())) return false;
  bool ok = true;
  for (uint32_t y = 0; y < kH; ++y)
    if (gif.ReadRow(out.data() + size_t(gif.NextRow()) * kW, int32_t(kW)) != 0) ok = false;
  gif.EndAsSource(err);
  benchmark::DoNotOptimize(out.data());
  return ok;
}


void DecodeGraphicsMagick(benchmark::State& state) {
  Fixture& f = Data();
  const std::string path = f.Path("gm.gif");
  if (FileSize(path) == 0) {
    Magick::Image img(kW, kH, "RGB", Magick::CharPixel, f.rgb.data());
    img.write(path);
  }
  std::vector<uint8_t> out(size_t(kW) * kH * 4);
  for (auto _ : state) {
    Magick::Image img(path);
    img.write(0, 0, kW, kH, "BGRA", Magick::CharPixel, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

// giflib's side of the encode: each pixel to its palette index (the last one remembered for runs,
// else a hash of the palette's colours), a line at a time.
class PaletteIndex {
 public:
  explicit PaletteIndex(const std::vector<uint32_t>& palette) {
    for (int i = 255; i >= 0; --i) {  // the first of equal colours wins
      const uint32_t c = palette[size_t(i)] & 0xFFFFFF;
      uint32_t h = Hash(c);
      while (used_[h] && key_[h] != c) h = (h + 1) & (kSlots - 1);
      used_[h] = true, key_[h] = c, index_[h] = uint8_t(i);
    }
  }
  uint8_t operator()(uint32_t pixel) {
    const uint32_t c = pixel & 0xFFFFFF;
    if (c == lastColour_) return lastIndex_;
    uint32_t h = Hash(c);
    while (used_[h] && key_[h] != c) h = (h + 1) & (kSlots - 1);
    lastColour_ = c, lastIndex_ = used_[h] ? index_[h] : 0;
    return lastIndex_;
  }

 private:
  static constexpr uint32_t kSlots = 1024;
  static uint32_t Hash(uint32_t c) { return (c * 2654435761u) >> 22; }
  uint32_t key_[kSlots] = {};
  uint8_t index_[kSlots] = {};
  bool used_[kSlots] = {};
  uint32_t lastColour_ = 0xFFFFFFFF;
  uint8_t lastIndex_ = 0;
};

bool EncodeGiflibOnce(const Fixture& f, const std::string& path) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = {GifByteType(f.palette[size_t(i)] >> 16), GifByteType(f.palette[size_t(i)] >> 8),
                  GifByteType(f.palette[size_t(i)])};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  PaletteIndex index(f.palette);
  std::vector<GifByteType> line(kW);
  bool ok = EGifPutScreenDesc(gif, kW, kH, 8, 0, map) == GIF_OK && EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr) == GIF_OK;
  for (uint32_t y = 0; ok && y < kH; ++y) {
    const uint32_t* in = f.pixels.data() + size_t(y) * kW;
    for (uint32_t x = 0; x < kW; ++x) line[x] = index(in[x]);
    ok = EGifPutLine(gif, line.data(), kW) == GIF_OK;
  }
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  return ok;
}

bool EncodeOursOnce(const Fixture& f, const std::string& path) {
  PixelSource source(f.pixels);
  GifImageObject gif(NFSName(path.c_str()), kW, kH, 72.0f);
  int32_t err = 0;
  return source.CopyTo(&gif, err, nullptr, nullptr, 0, nullptr, 0);
}

// Ours and giflib's sides of a case, once each per iteration, alternated (each iteration's first
// side swaps); each side returns whether it worked. Each side's median seconds and the median of
// the iterations' ratios (giflib's over ours); false when a side failed.
struct SideTimes {
  double ours = 0, giflib = 0, ratio = 0;
};
template <class Ours, class Giflib>
bool TimeAlternated(benchmark::State& state, Ours ours, Giflib giflib, SideTimes* t) {
  using Clock = std::chrono::steady_clock;
  const auto timed = [](auto& body) {
    const auto t0 = Clock::now();
    const bool ok = body();
    return ok ? std::chrono::duration<double>(Clock::now() - t0).count() : -1.0;
  };
  std::vector<double> tOurs, tGiflib, ratios;
  for (auto _ : state) {
    double o = 0, g = 0;
    if (tOurs.size() % 2 == 0) o = timed(ours), g = timed(giflib);
    else g = timed(giflib), o = timed(ours);
    if (o < 0 || g < 0) return false;
    tOurs.push_back(o), tGiflib.push_back(g), ratios.push_back(g / o);
    state.SetIterationTime(o);
  }
  *t = SideTimes{Median(tOurs), Median(tGiflib), Median(ratios)};
  return true;
}

// Ours and giflib from the same 32-bit pixels, alternated (each iteration's first side swaps).
void Encode(benchmark::State& state) {
  Fixture& f = Data();
  const std::string ours = f.Path("ours-encode.gif"), giflib = f.Path("giflib.gif");
  SideTimes t;
  if (!TimeAlternated(state, [&] { return EncodeOursOnce(f, ours); }, [&] { return EncodeGiflibOnce(f, giflib); }, &t)) {
    state.SkipWithError("encode failed");
    return;
  }
  state.counters["ours_ms"] = 1000 * t.ours;
  state.counters["giflib_ms"] = 1000 * t.giflib;
  state.counters["giflib_over_ours_encode"] = t.ratio;
  state.counters["ours_bytes"] = double(FileSize(ours));
  state.counters["giflib_bytes"] = double(FileSize(giflib));
  std::remove(ours.c_str());
}

// giflib's decode of the same file as its users read one: lines in file order (an interlaced
// file's to the rows of the four passes), indices mapped to colours.
bool DecodeGiflibOnce(const std::string& path, bool interlaced, std::vector<uint8_t>& line,
                      std::vector<uint32_t>& out) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  GifRecordType type;
  bool read = false;
  while (gif && !read && DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext;
      DGifGetExtension(gif, &code, &ext);
      while (ext) DGifGetExtensionNext(gif, &ext);
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      DGifGetImageDesc(gif);
      const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
      static constexpr uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      uint32_t pass = 0, y = 0;
      for (uint32_t n = 0; n < kH; ++n) {
        DGifGetLine(gif, line.data(), kW);
        uint32_t* o = out.data() + size_t(interlaced ? y : n) * kW;
        for (uint32_t x = 0; x < kW; ++x) {
          const GifColorType& c = map->Colors[line[x]];
          o[x] = uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
        }
        if (interlaced)
          for (y += kStep[pass]; y >= kH && pass < 3;) y = kStart[++pass];
      }
      read = true;
    }
  }
  if (gif) DGifCloseFile(gif, &error);
  benchmark::DoNotOptimize(out.data());
  return read;
}

// Ours and giflib's decodes of our file, alternated (each iteration's first side swaps): each
// side's median time and giflib_over_ours_decode, the median of the iterations' ratios (goal at
// least 1.0). Each side's pixels are checked against the fixture's.
void Decode(benchmark::State& state, bool interlaced) {
  Fixture& f = Data();
  const std::string path = OurFile(interlaced);
  std::vector<uint8_t> line(kW);
  std::vector<uint32_t> ours(size_t(kW) * kH), giflib(size_t(kW) * kH);
  SideTimes t;
  if (!TimeAlternated(state, [&] { return DecodeOursOnce(path, ours); },
                      [&] { return DecodeGiflibOnce(path, interlaced, line, giflib); }, &t)) {
    state.SkipWithError("decode failed");
    return;
  }
  if (ours != f.pixels) state.SkipWithError("decoded pixels differ");
  else if (giflib != f.pixels) state.SkipWithError("giflib's pixels differ");
  state.counters["ours_ms"] = 1000 * t.ours;
  state.counters["giflib_ms"] = 1000 * t.giflib;
  state.counters[interlaced ? "giflib_over_ours_interlaced" : "giflib_over_ours_decode"] = t.ratio;
}

void Decode(benchmark::State& state) { Decode(state, false); }
void DecodeInterlaced(benchmark::State& state) { Decode(state, true); }

BENCHMARK(Encode)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();
BENCHMARK(EncodeGraphicsMagick)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();
BENCHMARK(DecodeInterlaced)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();
BENCHMARK(DecodeGraphicsMagick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
