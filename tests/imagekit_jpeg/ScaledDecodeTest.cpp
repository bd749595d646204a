// Whole files read at 1/1 to 1/8, checked against libjpeg-turbo's full decode averaged down.
// pkg-config: libturbojpeg
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagekit/jpeg/JpegDecoder.h"
#include "imagekit/jpeg/JpegScaledDecoder.h"
#include "imagekit_jpeg/JpegTestUtil.h"

using namespace jpegtest;

namespace {

enum Kind { kBaseline, kProgressive, kRestarts };

// A photo-like picture: detail in the brightness, colour that changes slowly.
std::vector<uint8_t> MakePhoto(int w, int h) {
  std::vector<uint8_t> px = MakeTile(w, h, 1, 5);
  std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int l = px[std::size_t(y) * w + x];
      const int r = l + int(30 * std::sin(x / 40.0 + y / 60.0)), b = l - int(25 * std::cos(y / 50.0));
      uint8_t* o = &rgb[(std::size_t(y) * w + x) * 3];
      o[0] = uint8_t(std::clamp(r, 0, 255));
      o[1] = uint8_t(l);
      o[2] = uint8_t(std::clamp(b, 0, 255));
    }
  return rgb;
}

// A libjpeg-turbo file of the picture (restart intervals of seven MCUs for kRestarts).
std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgb, int w, int h, int sub, Kind kind) {
  if (kind == kRestarts) setenv("TJ_RESTART", "7B", 1);
  tjhandle t = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int pf = sub == TJSAMP_GRAY ? TJPF_GRAY : TJPF_RGB;
  std::vector<uint8_t> src = rgb;
  if (pf == TJPF_GRAY)
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) src[i] = rgb[i * 3 + 1];
  const int flags = kind == kProgressive ? TJFLAG_PROGRESSIVE : 0;
  const int r = tjCompress2(t, src.data(), w, 0, h, pf, &out, &size, sub, 90, flags);
  unsetenv("TJ_RESTART");
  std::vector<uint8_t> file;
  if (r == 0) file.assign(out, out + size);
  tjFree(out);
  tjDestroy(t);
  return file;
}

std::vector<uint8_t> TurboDecode(const std::vector<uint8_t>& file, int w, int h) {
  tjhandle t = tjInitDecompress();
  std::vector<uint8_t> px(std::size_t(w) * h * 3);
  const int r = tjDecompress2(t, file.data(), file.size(), px.data(), w, 0, h, TJPF_RGB, TJFLAG_ACCURATEDCT);
  tjDestroy(t);
  return r == 0 ? px : std::vector<uint8_t>();
}

// Each scale x scale box averaged (the boxes at the right and bottom edges as far as they go).
std::vector<uint8_t> Reduce(const std::vector<uint8_t>& px, int w, int h, int scale) {
  const int rw = (w + scale - 1) / scale, rh = (h + scale - 1) / scale;
  std::vector<uint8_t> out(std::size_t(rw) * rh * 3);
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0, n = 0;
        for (int yy = y * scale; yy < std::min(h, (y + 1) * scale); ++yy)
          for (int xx = x * scale; xx < std::min(w, (x + 1) * scale); ++xx, ++n) sum += px[(std::size_t(yy) * w + xx) * 3 + c];
        out[(std::size_t(y) * rw + x) * 3 + c] = uint8_t((sum + n / 2) / n);
      }
  return out;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double se = 0;
  for (std::size_t i = 0; i < a.size(); ++i) se += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
  return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

struct Case {
  int w, h, sub;
  Kind kind;
};

class ScaledDecode : public ::testing::TestWithParam<Case> {};

TEST_P(ScaledDecode, GivesTheFullDecodeAveragedDown) {
  const Case c = GetParam();
  const std::vector<uint8_t> rgb = MakePhoto(c.w, c.h);
  const std::vector<uint8_t> file = Encode(rgb, c.w, c.h, c.sub, c.kind);
  ASSERT_FALSE(file.empty());
  const std::vector<uint8_t> full = TurboDecode(file, c.w, c.h);
  ASSERT_FALSE(full.empty());
  JpegFrameInfo info;
  ASSERT_EQ(JpegReadFrameInfo(file.data(), file.size(), info), 0);
  EXPECT_EQ(info.width, c.w);
  EXPECT_EQ(info.height, c.h);
  EXPECT_EQ(info.progressive, c.kind == kProgressive);
  for (int scale : {1, 2, 4, 8}) {
    SCOPED_TRACE(scale);
    JpegScaledPicture pic;
    ASSERT_EQ(JpegDecodeScaled(file.data(), file.size(), scale, pic), 0);
    // Progressive files come from their DC scans: always 1/8.
    const int made = c.kind == kProgressive ? 8 : scale;
    ASSERT_EQ(pic.scale, made);
    EXPECT_EQ(pic.width, (c.w + made - 1) / made);
    EXPECT_EQ(pic.height, (c.h + made - 1) / made);
    EXPECT_EQ(pic.fullWidth, c.w);
    EXPECT_EQ(pic.fullHeight, c.h);
    // The reduced transforms and the interpolated chroma only approximate the average: close,
    // not equal.
    EXPECT_GT(Psnr(pic.rgb, Reduce(full, c.w, c.h, made)), made == 1 ? 50.0 : 38.0);
  }
}

// The share of two pictures' pixels more than 8 levels apart in a channel.
double ShareApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1;
  std::size_t apart = 0;
  for (std::size_t i = 0; i < a.size(); i += 3)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(a[i + c]) - int(b[i + c])) > 8) {
        ++apart;
        break;
      }
  return double(apart) / double(a.size() / 3);
}

// A picture with sharp edges in brightness and colour (stripes 40 and 90 pixels wide) and noise.
std::vector<uint8_t> MakeStripes(int w, int h) {
  std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = int(seed >> 28) - 8;
      uint8_t* o = &rgb[(std::size_t(y) * w + x) * 3];
      o[0] = uint8_t(std::clamp(200 + x * 50 / w + n, 0, 255));
      o[1] = uint8_t(std::clamp(60 + y * 100 / h + ((x + y) / 40 % 2) * 30 + n, 0, 255));
      o[2] = uint8_t(std::clamp(20 + (x / 90 % 2) * 30 + n, 0, 255));
    }
  return rgb;
}

// Reduced to means, a file gives the picture its full decode averaged down gives, edges and
// sub-sampled colour included (to within the rounding of the two ways); the lowest frequencies
// alone miss the edges inside blocks.
TEST(ScaledDecodeMeans, GivesTheFullDecodeAveragedDownAtEdgesToo) {
  const int w = 611, h = 403;
  const std::vector<uint8_t> rgb = MakeStripes(w, h);
  for (int sub : {TJSAMP_420, TJSAMP_422, TJSAMP_444, TJSAMP_GRAY}) {
    const std::vector<uint8_t> file = Encode(rgb, w, h, sub, kBaseline);
    ASSERT_FALSE(file.empty());
    const std::vector<uint8_t> full = TurboDecode(file, w, h);
    ASSERT_FALSE(full.empty());
    for (int scale : {2, 4, 8}) {
      SCOPED_TRACE("sampling " + std::to_string(sub) + ", 1/" + std::to_string(scale));
      const std::vector<uint8_t> averaged = Reduce(full, w, h, scale);
      JpegScaledPicture means, low;
      ASSERT_EQ(JpegDecodeScaled(file.data(), file.size(), scale, means, uint64_t(1) << 28, JpegReduction::Means), 0);
      ASSERT_EQ(JpegDecodeScaled(file.data(), file.size(), scale, low), 0);
      EXPECT_EQ(means.scale, scale);
      EXPECT_EQ(means.width, (w + scale - 1) / scale);
      EXPECT_EQ(means.height, (h + scale - 1) / scale);
      EXPECT_LT(ShareApart(means.rgb, averaged), 0.001);
      EXPECT_GT(Psnr(means.rgb, averaged), 48.0);
      // A block of one pixel is its DC either way; otherwise the lowest frequencies fall short.
      if (scale < 8 || (sub != TJSAMP_444 && sub != TJSAMP_GRAY))
        EXPECT_LT(Psnr(low.rgb, averaged), Psnr(means.rgb, averaged) - 3);
      // Sub-sampled colour interpolated from blocks twice as large is off at its edges.
      if (sub == TJSAMP_420 && scale == 8) EXPECT_GT(ShareApart(low.rgb, averaged), 0.01);
    }
  }
}

// A source giving the file in pieces of at most `piece` bytes, counting what it gave.
struct Pieces {
  const std::vector<uint8_t>& file;
  std::size_t piece;
  std::size_t given = 0;
  JpegByteSource Source() {
    return [this](uint8_t* to, std::size_t most) {
      const std::size_t n = std::min({most, piece, file.size() - given});
      std::copy_n(file.begin() + long(given), n, to);
      given += n;
      return n;
    };
  }
};

// Read piece by piece, whatever the pieces' size, the file gives the picture it gives whole; its
// frame is found without reading on into the scans.
TEST_P(ScaledDecode, StreamedInAnyPiecesGivesThePictureOfTheWholeFile) {
  const Case c = GetParam();
  const std::vector<uint8_t> file = Encode(MakePhoto(c.w, c.h), c.w, c.h, c.sub, c.kind);
  ASSERT_FALSE(file.empty());
  // A cut file ends in the middle of a scan.
  const std::vector<uint8_t> cut(file.begin(), file.begin() + long(file.size() * 2 / 3));
  for (const std::vector<uint8_t>* bytes : {&file, &cut}) {
    JpegFrameInfo whole, streamed;
    ASSERT_EQ(JpegReadFrameInfo(bytes->data(), bytes->size(), whole), 0);
    Pieces header{*bytes, 1};
    ASSERT_EQ(JpegReadFrameInfo(header.Source(), streamed), 0);
    EXPECT_EQ(streamed.width, whole.width);
    EXPECT_EQ(streamed.height, whole.height);
    EXPECT_EQ(streamed.progressive, whole.progressive);
    EXPECT_LT(header.given, bytes->size() / 2);
    for (int scale : {1, 8}) {
      JpegScaledPicture expected;
      const int32_t result = JpegDecodeScaled(bytes->data(), bytes->size(), scale, expected);
      for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(61), std::size_t(4096), bytes->size()}) {
        SCOPED_TRACE(testing::Message() << "cut " << (bytes == &cut) << " scale " << scale << " piece " << piece);
        Pieces pieces{*bytes, piece};
        JpegScaledPicture picture;
        ASSERT_EQ(JpegDecodeScaled(pieces.Source(), scale, picture), result);
        EXPECT_EQ(picture.width, expected.width);
        EXPECT_EQ(picture.height, expected.height);
        EXPECT_TRUE(picture.rgb == expected.rgb);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScaledDecode,
    ::testing::Values(Case{203, 117, TJSAMP_420, kBaseline}, Case{64, 64, TJSAMP_444, kBaseline},
                      Case{333, 45, TJSAMP_422, kBaseline}, Case{97, 150, TJSAMP_GRAY, kBaseline},
                      Case{203, 117, TJSAMP_420, kRestarts}, Case{150, 97, TJSAMP_444, kRestarts},
                      Case{203, 117, TJSAMP_420, kProgressive}, Case{97, 61, TJSAMP_GRAY, kProgressive}));

// Noise at quality 100: most blocks code all 63 AC coefficients, long codes and magnitudes among
// them, and end at the last position without an end-of-block symbol. The 1/8 picture skips them
// all and still gives each block's mean.
TEST(ScaledDecodeFile, BlocksCodedToTheirLastCoefficientAreSkippedExactly) {
  const int w = 160, h = 96;
  std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
  uint32_t seed = 99;
  for (uint8_t& v : rgb) {
    seed = seed * 1664525u + 1013904223u;
    v = uint8_t(seed >> 24);
  }
  tjhandle t = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(tjCompress2(t, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 100, 0), 0);
  const std::vector<uint8_t> file(out, out + size);
  tjFree(out);
  tjDestroy(t);
  const std::vector<uint8_t> full = TurboDecode(file, w, h);
  ASSERT_FALSE(full.empty());
  JpegScaledPicture pic;
  ASSERT_EQ(JpegDecodeScaled(file.data(), file.size(), 8, pic), 0);
  ASSERT_EQ(pic.scale, 8);
  EXPECT_GT(Psnr(pic.rgb, Reduce(full, w, h, 8)), 38.0);
}

// A file many times the decoder's window, with restart markers and stuffed bytes at every place
// of the window's edges: streamed, the same picture as whole.
TEST(ScaledDecodeFile, AFileLargerThanTheReadWindowStreamsToTheSamePicture) {
  const int w = 1600, h = 1200;
  std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
  uint32_t seed = 7;
  for (uint8_t& v : rgb) {
    seed = seed * 1664525u + 1013904223u;
    v = uint8_t(seed >> 24);
  }
  for (Kind kind : {kBaseline, kRestarts}) {
    const std::vector<uint8_t> file = Encode(rgb, w, h, TJSAMP_420, kind);
    ASSERT_GT(file.size(), std::size_t(1) << 20);
    JpegScaledPicture expected;
    ASSERT_EQ(JpegDecodeScaled(file.data(), file.size(), 2, expected), 0);
    for (std::size_t piece : {std::size_t(997), std::size_t(65536), std::size_t(1) << 30}) {
      SCOPED_TRACE(testing::Message() << "restarts " << (kind == kRestarts) << " piece " << piece);
      Pieces pieces{file, piece};
      JpegScaledPicture picture;
      ASSERT_EQ(JpegDecodeScaled(pieces.Source(), 2, picture), 0);
      EXPECT_EQ(pieces.given, file.size());
      EXPECT_TRUE(picture.rgb == expected.rgb);
    }
  }
}

TEST(ScaledDecodeFile, TheFrameInfoGivesTheJfifDensity) {
  std::vector<uint8_t> file = Encode(MakePhoto(40, 30), 40, 30, TJSAMP_444, kBaseline);
  ASSERT_GT(file.size(), 20u);
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&file[6]), 4), "JFIF");
  // Units at 13, densities at 14 and 16: 2 (per centimetre), 118 x 120.
  file[13] = 2;
  file[14] = 0, file[15] = 118;
  file[16] = 0, file[17] = 120;
  JpegFrameInfo info;
  ASSERT_EQ(JpegReadFrameInfo(file.data(), file.size(), info), 0);
  EXPECT_TRUE(info.jfif);
  EXPECT_EQ(info.densityUnits, 2);
  EXPECT_EQ(info.xDensity, 118);
  EXPECT_EQ(info.yDensity, 120);
  EXPECT_EQ(info.width, 40);
  // Without the segment there is no density.
  std::vector<uint8_t> bare(file.begin(), file.begin() + 2);
  bare.insert(bare.end(), file.begin() + 20, file.end());
  ASSERT_EQ(JpegReadFrameInfo(bare.data(), bare.size(), info = JpegFrameInfo()), 0);
  EXPECT_FALSE(info.jfif);
  EXPECT_EQ(info.height, 30);
}

TEST(ScaledDecodeFile, DamagedAndCutFilesGiveAnErrorOrAPictureOfTheirSize) {
  const std::vector<uint8_t> rgb = MakePhoto(120, 80);
  const std::vector<uint8_t> file = Encode(rgb, 120, 80, TJSAMP_420, kRestarts);
  ASSERT_FALSE(file.empty());
  JpegScaledPicture pic;
  EXPECT_EQ(JpegDecodeScaled(file.data(), file.size(), 3, pic), kJpegDecBadFactor);
  EXPECT_EQ(JpegDecodeScaled(file.data() + 2, file.size() - 2, 1, pic), kJpegDecNoSOI);
  // Cut in the entropy-coded data: what is there, the rest grey.
  const std::vector<uint8_t> cut(file.begin(), file.begin() + long(file.size() * 2 / 3));
  ASSERT_EQ(JpegDecodeScaled(cut.data(), cut.size(), 2, pic), 0);
  EXPECT_EQ(pic.width, 60);
  EXPECT_EQ(pic.height, 40);
  EXPECT_EQ(pic.rgb[pic.rgb.size() - 1], 128);
  // Cut before the first scan: nothing to show.
  const std::vector<uint8_t> header(file.begin(), file.begin() + 40);
  EXPECT_NE(JpegDecodeScaled(header.data(), header.size(), 8, pic), 0);
  // A frame past the pixel limit is refused before any memory is taken.
  EXPECT_EQ(JpegDecodeScaled(file.data(), file.size(), 1, pic, 100), kJpegDecNoMemory);
  // The frame's own size counts, also when the reduced picture would be within the limit.
  EXPECT_EQ(JpegDecodeScaled(file.data(), file.size(), 8, pic, 120 * 80 - 1), kJpegDecNoMemory);
  EXPECT_EQ(JpegDecodeScaled(file.data(), file.size(), 8, pic, 120 * 80), 0);
  // Bytes flipped all over the entropy-coded data still decode to a picture of the size.
  std::vector<uint8_t> flipped = file;
  for (std::size_t i = 700; i < flipped.size() - 2; i += 37) flipped[i] ^= 0x5A;
  if (JpegDecodeScaled(flipped.data(), flipped.size(), 1, pic) == 0) {
    EXPECT_EQ(pic.rgb.size(), std::size_t(120 * 80 * 3));
  }
}

}  // namespace
