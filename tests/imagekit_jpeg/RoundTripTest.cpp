// Tiles through the JPEG tile compressor, checked against libjpeg-turbo both ways.
// pkg-config: libturbojpeg
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <vector>

#include "imagekit/jpeg/JpegDecoder.h"
#include "imagekit/jpeg/TileCompressor.h"
#include "imagekit_jpeg/JpegTestUtil.h"

using namespace jpegtest;

namespace {

// Packs the four bytes lowest first, so Subtype(0, 0x22, 1, 0) is 0x00012200. Each byte is widened
// before its shift because a selector of 128 or more, shifted by 24 as a plain int, would not fit.
uint32_t Subtype(uint8_t interleave, uint8_t sub, uint8_t color, uint8_t selector) {
  return uint32_t(interleave) | uint32_t(sub) << 8 | uint32_t(color) << 16 | uint32_t(selector) << 24;
}

// Samples the encoder codes for an n-channel tile: colour converted and sub-sampled as the
// codec does it, in component planes (chroma at its own size).
struct Planes {
  // Sizes and samples are indexed by component, and entries from the channel count upwards stay
  // unfilled. The test's own mine uses p alone and leaves w and h unset.
  int w[4], h[4];
  std::vector<uint8_t> p[4];
};

// Works on 64 x 64 tiles only, so px must hold 4096 * n bytes. The result has seen neither DCT nor
// quantisation, which is why a decoded stream is compared with it under a tolerance.
Planes Reference(const std::vector<uint8_t>& px, int n, int sub, bool color) {
  Planes r;
  const int W = 64, H = 64;
  std::vector<uint8_t> conv = px;
  if (color && n >= 3) {
    for (int i = 0; i < W * H; ++i) {
      int R = px[i * n], G = px[i * n + 1], B = px[i * n + 2];
      // With four channels the first three are inverted before the conversion, while the fourth
      // keeps the value copied from px.
      if (n == 4) {
        R = 255 - R;
        G = 255 - G;
        B = 255 - B;
      }
      // The weights add up to 256 and 128 rounds to nearest, so white gives (65280 + 128) >> 8 =
      // 255.
      conv[i * n] = uint8_t((77 * R + 150 * G + 29 * B + 128) >> 8);
      // 32896 is the 128 offset times 256 plus a half for rounding. The extremes are (32385 +
      // 32896) >> 8 = 255 and (-32640 + 32896) >> 8 = 1, so neither chroma line needs a clamp. The
      // weights add up to -1, hence white gives 127 and black 128.
      conv[i * n + 1] = uint8_t((-43 * R - 85 * G + 127 * B + 32896) >> 8);
      conv[i * n + 2] = uint8_t((127 * R - 107 * G - 21 * B + 32896) >> 8);
    }
  }
  // Code 17 keeps chroma at full size, 33 halves its width and 34 halves width and height. With
  // fewer than three channels the code has no effect, so component 1 of a two-channel tile stays
  // 64 x 64.
  int hs = (n >= 3 && sub != 17) ? 2 : 1, vs = (n >= 3 && sub == 34) ? 2 : 1;
  for (int c = 0; c < n; ++c) {
    bool chroma = c == 1 || c == 2;
    int cw = chroma ? W / hs : W, ch = chroma ? H / vs : H;
    r.w[c] = cw;
    r.h[c] = ch;
    r.p[c].resize(std::size_t(cw) * ch);
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        if (!chroma || (hs == 1 && vs == 1)) {
          r.p[c][y * cw + x] = conv[(y * W + x) * n + c];
          continue;
        }
        int sum = 0, cnt = 0;
        for (int dy = 0; dy < vs; ++dy)
          for (int dx = 0; dx < hs; ++dx, ++cnt) sum += conv[((y * vs + dy) * W + x * hs + dx) * n + c];
        // Adding half the count rounds the mean to nearest, halves upwards: 10, 10, 11, 11 gives
        // (42 + 2) / 4 = 11.
        r.p[c][y * cw + x] = uint8_t((sum + cnt / 2) / cnt);
      }
  }
  return r;
}

// Decodes a full JPEG file with libjpeg-turbo into component planes without colour conversion.
bool TurboPlanes(const std::vector<uint8_t>& jpg, int n, int hs, int vs, Planes& out) {
  // Failures are carried in ok rather than returned early, so the one tjDestroy at the end
  // releases the handle on each path.
  tjhandle t = tjInitDecompress();
  int w, h, sub, cs;
  bool ok = tjDecompressHeader3(t, jpg.data(), jpg.size(), &w, &h, &sub, &cs) == 0;
  // Three components come straight out as planes at their coded size, so hs and vs matter only in
  // the other branch.
  if (ok && n == 3) {
    for (int c = 0; c < 3; ++c) {
      out.w[c] = tjPlaneWidth(c, w, sub);
      out.h[c] = tjPlaneHeight(c, h, sub);
      out.p[c].resize(std::size_t(out.w[c]) * out.h[c]);
    }
    unsigned char* planes[3] = {out.p[0].data(), out.p[1].data(), out.p[2].data()};
    int strides[3] = {out.w[0], out.w[1], out.w[2]};
    ok = tjDecompressToYUVPlanes(t, jpg.data(), jpg.size(), planes, w, strides, h, TJFLAG_ACCURATEDCT) == 0;
  } else if (ok) {
    std::vector<uint8_t> px(std::size_t(w) * h * n);
    ok = tjDecompress2(t, jpg.data(), jpg.size(), px.data(), w, 0, h, n == 1 ? TJPF_GRAY : TJPF_CMYK,
                       TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE) == 0;
    // Replicated chroma (fast up-sampling) back to its own size.
    for (int c = 0; c < n; ++c) {
      bool chroma = c == 1 || c == 2;
      int cw = chroma ? w / hs : w, ch = chroma ? h / vs : h;
      out.w[c] = cw;
      out.h[c] = ch;
      out.p[c].resize(std::size_t(cw) * ch);
      // The first pixel of each hs x vs group stands for the whole group. At 2 x 2, chroma sample
      // x = 3, y = 5 is read from pixel x = 6, y = 10.
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
          out.p[c][y * cw + x] = px[((chroma ? y * vs : y) * w + (chroma ? x * hs : x)) * n + c];
    }
  }
  tjDestroy(t);
  return ok;
}

struct Case {
  int channels;
  uint8_t sub;
  uint8_t color;
  uint8_t selector;
};

class CompressorRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(CompressorRoundTrip, EncodeDecode) {
  const Case c = GetParam();
  const int n = c.channels;
  std::vector<uint8_t> src = MakeTile(64, 64, n, 3 + n);
  PTileJpegCompressor enc, dec;
  ASSERT_EQ(enc.canCompress, 1);
  const uint32_t st = Subtype(0, c.sub, c.color, c.selector);
  ASSERT_EQ(enc.SetParameters(0, c.sub, c.color, st, 20, int16_t(n), nullptr, 0, false), 0);
  // The encoder gets a copy so that src stays intact for the comparisons further down.
  std::vector<uint8_t> work = src;
  uint8_t* coded = nullptr;
  uint32_t len = 0;
  ASSERT_EQ(enc.EncodeTile(work.data(), 64, 64, &coded, &len), 0);
  std::vector<uint8_t> stream(coded, coded + len);

  // Decoding: the stand-alone tables header for a non-zero selector, none for 0.
  const uint8_t* tables = c.selector ? enc.GetTablesHeader() : nullptr;
  uint32_t tablesLen = c.selector ? enc.GetTablesHeaderSize() : 0;
  ASSERT_EQ(dec.SetParameters(0, c.sub, c.color, st, 20, int16_t(n), tables, tablesLen, true), 0);
  JpegTableCache cache{};
  // The header was handed over in SetParameters, so the tables are loaded after that call and
  // before the tile is decoded.
  if (c.selector) {
    ASSERT_EQ(dec.LoadTables(&cache, true, 1), 0);
  }
  // Filled with 0xEE so that samples the decoder fails to write show up as differences instead of
  // passing for black.
  std::vector<uint8_t> out(64 * 64 * n, 0xEE);
  ASSERT_EQ(dec.DecodeTile(out.data(), 64, 64, stream.data(), len), 0);
  // Quality 20 keeps the samples within a few levels; sub-sampled chroma within the average.
  // Colour conversion adds the rounding of both conversions.
  const bool plain = c.sub == 17 || n < 3;
  // Sub-sampling decides the wide limit, not colour: Case{3, 34, 0, 0} has no conversion, yet its
  // components 1 and 2 are averaged over 2 x 2 pixels, and a single pixel may lie far from that
  // mean.
  int tol = plain ? (c.color ? 12 : 6) : 40;
  EXPECT_LE(MaxDiff(out.data(), src.data(), out.size()), tol);
  EXPECT_LT(MeanDiff(out.data(), src.data(), out.size()), plain ? (c.color ? 2.5 : 1.5) : 6.0);

  // A selector-0 tile is a complete JPEG file: libjpeg-turbo decodes it to the same samples.
  // (libjpeg has no colour space for two components.)
  if (c.selector == 0 && n != 2) {
    // These factors must agree with the ones Reference derives, or the plane sizes compared below
    // would differ.
    int hs = (n >= 3 && c.sub != 17) ? 2 : 1, vs = (n >= 3 && c.sub == 34) ? 2 : 1;
    Planes want = Reference(src, n, c.sub, c.color);
    Planes got;
    ASSERT_TRUE(TurboPlanes(stream, n, hs, vs, got));
    for (int k = 0; k < n; ++k) {
      // The sizes must match before MaxDiff runs, since it is given one length for both buffers.
      ASSERT_EQ(got.p[k].size(), want.p[k].size());
      EXPECT_LE(MaxDiff(got.p[k].data(), want.p[k].data(), want.p[k].size()), 8) << "component " << k;
    }
    // And ours gives libjpeg-turbo's samples exactly (the same accurate inverse DCT).
    PTileJpegCompressor raw;
    // Colour is 0 here even when the stream was coded with conversion, because the coded component
    // values themselves are wanted.
    ASSERT_EQ(raw.SetParameters(0, c.sub, 0, Subtype(0, c.sub, 0, 0), 20, int16_t(n), nullptr, 0, true), 0);
    JpegDecoderDisableUpsampling(&raw.decoder);
    JpegDecoderDisableColorConversion(&raw.decoder);
    // Large enough for every layout. Sub-sampled tiles fill only part of it: three channels at 2 x
    // 2 take 4096 + 2 * 1024 = 6144 of the 12288 bytes.
    std::vector<uint8_t> samples(64 * 64 * n);
    ASSERT_EQ(raw.DecodeTile(samples.data(), 64, 64, stream.data(), len), 0);
    Planes mine;
    for (int k = 0; k < n; ++k) mine.p[k].assign(got.p[k].size(), 0);
    if (hs == 1) {
      for (int i = 0; i < 64 * 64; ++i)
        for (int k = 0; k < n; ++k) mine.p[k][i] = samples[i * n + k];
    } else {
      // Without up-sampling the samples come in groups, row by row over the tile: the first
      // component's 2 x vs samples, one of each chroma, then the fourth component's 2 x vs if
      // present. At 2 x 2 that is 6 bytes a group for three channels and 10 for four, and g must
      // step over exactly these to stay aligned.
      const uint8_t* g = samples.data();
      for (int y = 0; y < 64; y += vs)
        for (int x = 0; x < 64; x += 2) {
          for (int dy = 0; dy < vs; ++dy)
            for (int dx = 0; dx < 2; ++dx) mine.p[0][(y + dy) * 64 + x + dx] = *g++;
          // Chroma planes are 32 wide: the group at x = 6, y = 10 with vs = 2 goes to index 5 * 32
          // + 3 = 163.
          mine.p[1][(y / vs) * 32 + x / 2] = *g++;
          mine.p[2][(y / vs) * 32 + x / 2] = *g++;
          if (n == 4)
            for (int dy = 0; dy < vs; ++dy)
              for (int dx = 0; dx < 2; ++dx) mine.p[3][(y + dy) * 64 + x + dx] = *g++;
        }
    }
    for (int k = 0; k < n; ++k)
      EXPECT_EQ(MaxDiff(mine.p[k].data(), got.p[k].data(), got.p[k].size()), 0) << "component " << k;
  }
}

// Cases with a non-zero selector exercise the separate tables header and skip the libjpeg-turbo
// comparison, as does the two-channel case.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CompressorRoundTrip,
    ::testing::Values(Case{1, 17, 0, 0}, Case{2, 17, 0, 0}, Case{3, 17, 0, 0}, Case{3, 17, 1, 0},
                      Case{3, 34, 1, 0}, Case{3, 33, 1, 0}, Case{3, 34, 0, 0}, Case{3, 33, 0, 0},
                      Case{4, 17, 0, 0}, Case{4, 17, 1, 0}, Case{4, 34, 1, 0}, Case{4, 33, 1, 0},
                      Case{4, 34, 0, 0}, Case{1, 17, 0, 3}, Case{3, 34, 1, 1}, Case{4, 33, 1, 2},
                      Case{3, 17, 0, 5}));

// Baseline files written by libjpeg's cjpeg decode with ours to libjpeg-turbo's pixels.
struct FileCase {
  const char* name;
  int channels;
  // The same codes as in Case, written in hex: 0x11 is 17, 0x21 is 33 and 0x22 is 34.
  uint8_t sub;
};

class IndependentFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(IndependentFiles, DecodeLikeLibjpeg) {
  const FileCase fc = GetParam();
  std::vector<uint8_t> jpg = ReadFile(DataPath(fc.name));
  ASSERT_FALSE(jpg.empty());
  const int n = fc.channels;
  // Reference: libjpeg-turbo with replicated chroma.
  std::vector<uint8_t> ref(64 * 64 * n);
  tjhandle t = tjInitDecompress();
  ASSERT_EQ(tjDecompress2(t, jpg.data(), jpg.size(), ref.data(), 64, 0, 64, n == 1 ? TJPF_GRAY : TJPF_RGB,
                          TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE),
            0);
  tjDestroy(t);
  JpegDecoderConfig cfg;
  JpegDecoderInit(&cfg);
  ASSERT_EQ(JpegDecoderSetTileSize(&cfg, 64, 64, n), 0);
  // The colour byte is set for three channels because cjpeg stores RGB pictures as YCbCr, and the
  // reference is RGB.
  ASSERT_EQ(JpegDecoderSetSubtype(&cfg, Subtype(0, fc.sub, n == 3 ? 1 : 0, 0)), 0);
  if (n == 1) JpegDecoderDisableColorConversion(&cfg);
  std::vector<uint8_t> out(64 * 64 * n);
  ASSERT_EQ(JpegDecoderDecodeTile(out.data(), out.size(), jpg.data(), jpg.size(), &cfg, 1, 1), 0);
  // Colour gets the wider limit since each decoder also rounds in its conversion to RGB.
  EXPECT_LE(MaxDiff(out.data(), ref.data(), out.size()), n == 1 ? 2 : 4);
  EXPECT_LT(MeanDiff(out.data(), ref.data(), out.size()), 1.5);
}

INSTANTIATE_TEST_SUITE_P(Cjpeg, IndependentFiles,
                         ::testing::Values(FileCase{"gray.jpg", 1, 0x11}, FileCase{"rgb444.jpg", 3, 0x11},
                                           FileCase{"rgb422.jpg", 3, 0x21}, FileCase{"rgb420.jpg", 3, 0x22},
                                           FileCase{"rgb420_rst.jpg", 3, 0x22}));

}  // namespace

namespace {

std::vector<uint8_t> TurboGray(const std::vector<uint8_t>& jpg) {
  std::vector<uint8_t> out(64 * 64);
  tjhandle t = tjInitDecompress();
  int r = tjDecompress2(t, jpg.data(), jpg.size(), out.data(), 64, 0, 64, TJPF_GRAY, TJFLAG_ACCURATEDCT);
  tjDestroy(t);
  // An empty result signals failure, which the caller catches by comparing sizes before it reads
  // any sample.
  if (r) out.clear();
  return out;
}

// Blocks whose only coefficient is the last zig-zag position (three ZRL, no EOB) or sits after
// a run of 40 zeros: both decoders read the same samples.
TEST(EntropyCoding, LongRunsAndBlocksWithoutEob) {
  // Each pair is the row and column in the 8 x 8 coefficient block, so t[0] goes with y and t[1]
  // with x. Row 4, column 5 is zig-zag position 45: the 44 zeros before it take two ZRL symbols
  // and a run of 12.
  const int targets[][2] = {{7, 7}, {4, 5}};  // zig-zag 63; zig-zag 41 (run of 40)
  for (const auto& t : targets) {
    std::vector<uint8_t> px(64 * 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // One cosine basis pattern around mid-grey, repeated in each block. The amplitude of 110
        // keeps values between 18 and 238, so nothing is clipped, which would add other
        // frequencies.
        double v = 128 + 110 * std::cos((2 * (x % 8) + 1) * t[1] * M_PI / 16) *
                             std::cos((2 * (y % 8) + 1) * t[0] * M_PI / 16);
        px[y * 64 + x] = uint8_t(std::lround(v));
      }
    PTileJpegCompressor enc;
    ASSERT_EQ(enc.SetParameters(0, 0x11, 0, 0x00001100, 255, 1, nullptr, 0, false), 0);
    std::vector<uint8_t> work = px;
    uint8_t* coded;
    uint32_t len;
    ASSERT_EQ(enc.EncodeTile(work.data(), 64, 64, &coded, &len), 0);
    std::vector<uint8_t> stream(coded, coded + len);
    std::vector<uint8_t> ref = TurboGray(stream);
    ASSERT_EQ(ref.size(), px.size());
    PTileJpegCompressor dec;
    ASSERT_EQ(dec.SetParameters(0, 0x11, 0, 0x00001100, 255, 1, nullptr, 0, true), 0);
    std::vector<uint8_t> out(64 * 64);
    ASSERT_EQ(dec.DecodeTile(out.data(), 64, 64, stream.data(), len), 0);
    // Both decoders read the same stream, so only their rounding may differ. The next check is
    // looser because it includes the quantisation loss against the source.
    EXPECT_LE(MaxDiff(out.data(), ref.data(), out.size()), 2);
    EXPECT_LE(MaxDiff(out.data(), px.data(), out.size()), 40);
    // The pattern survives: samples are not flat.
    EXPECT_GT(MaxDiff(out.data(), std::vector<uint8_t>(64 * 64, 128).data(), out.size()), 40);
  }
}

// Planar tiles: one plane per channel, in and out.
TEST(EntropyCoding, PlanarTilesRoundTrip) {
  std::vector<uint8_t> src = MakeTile(64, 64, 3, 21), planar(64 * 64 * 3);
  // Sample i of channel c moves to c * 4096 + i: for i = 10, c = 2, src[32] goes to planar[8202].
  for (int i = 0; i < 64 * 64; ++i)
    for (int c = 0; c < 3; ++c) planar[c * 4096 + i] = src[i * 3 + c];
  PTileJpegCompressor enc, dec;
  // The lowest byte of the subtype repeats the planar flag given as the first argument. Its
  // selector byte is 0, so the decoder below gets no tables header.
  ASSERT_EQ(enc.SetParameters(1, 0x11, 0, 0x00001101, 20, 3, nullptr, 0, false), 0);
  std::vector<uint8_t> work = planar;
  uint8_t* coded;
  uint32_t len;
  ASSERT_EQ(enc.EncodeTile(work.data(), 64, 64, &coded, &len), 0);
  std::vector<uint8_t> stream(coded, coded + len);
  ASSERT_EQ(dec.SetParameters(1, 0x11, 0, 0x00001101, 20, 3, nullptr, 0, true), 0);
  std::vector<uint8_t> out(64 * 64 * 3);
  ASSERT_EQ(dec.DecodeTile(out.data(), 64, 64, stream.data(), len), 0);
  EXPECT_LE(MaxDiff(out.data(), planar.data(), out.size()), 6);
  // libjpeg-turbo reads the same samples from the stream.
  Planes got;
  ASSERT_TRUE(TurboPlanes(stream, 3, 1, 1, got));
  // The stream is not sub-sampled, so each libjpeg-turbo plane has 4096 samples and lines up with
  // one plane of out.
  for (int c = 0; c < 3; ++c) EXPECT_LE(MaxDiff(got.p[c].data(), out.data() + c * 4096, 4096), 2);
}

}  // namespace
