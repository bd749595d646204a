/*
 * Checks pixel type lookups, conversions, buffer descriptions, the half-size reductions and the
 * thumbnail bitmaps. Pixels are four bytes, and the type number decides which byte holds which
 * channel. The reduction tests compute each expected value again with plain loops and compare byte
 * by byte, covering the borders where a filter window would leave the image. The thumbnail tests
 * need the toolkit started first, which their fixture does; one test leaves it out on purpose.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagekit/core/PixelTypes.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

struct Px {
  uint8_t b[4];
};

// Conversion happens in place, so the pixel is taken by value and the caller's case keeps its
// input.
Px Convert(Px p, int from, int to) {
  ConvertPixels(p.b, 1, from, to);
  return p;
}

// The arrays are indexed by type number. An alpha byte of 0 is ambiguous alone: types 0, 3 and 6
// report it because they have no alpha, types 1 and 4 because alpha really is in byte 0.
TEST(PixelTypesTest, TypeTable) {
  const bool alpha[10] = {false, true, true, false, true, true, false, true, true, true};
  const int alphaByte[10] = {0, 0, 3, 0, 0, 3, 0, 2, 3, 3};
  const int channels[10] = {3, 4, 4, 3, 4, 4, 1, 2, 2, 1};
  for (int t = 0; t < 10; ++t) {
    EXPECT_EQ(PixelTypeHasAlpha(t), alpha[t]) << t;
    EXPECT_EQ(PixelTypeAlphaByte(t), alphaByte[t]) << t;
    EXPECT_EQ(PixelTypeChannels(t), channels[t]) << t;
    ColorSpaceDescription d;
    TypeToColorSpace(t, d);
    // Describing a type and looking it up again must return the same number, so no two of the ten
    // descriptions may be alike.
    EXPECT_EQ(ColorSpaceToType(d), t);
  }
}

TEST(PixelTypesTest, ColorSpaceToTypeNeedsAnExactList) {
  ColorSpaceDescription d;
  d.count = 4;
  d.channels[0].code = 6;
  d.channels[1].code = 3;
  d.channels[2].code = 4;
  d.channels[3].code = 5;
  EXPECT_EQ(ColorSpaceToType(d), 1);
  d.count = 3;
  d.channels[0].code = 3;
  d.channels[1].code = 4;
  d.channels[2].code = 6;
  // 10 is one past the last type and means that nothing matched. Three codes that are each valid
  // elsewhere still fail if the list as a whole fits no type.
  EXPECT_EQ(ColorSpaceToType(d), 10);
  d.channels[2].code = 5;
  EXPECT_EQ(ColorSpaceToType(d), 0);
  // The codes alone are not enough: a different value in one channel also breaks the match.
  d.channels[1].value = 1;
  EXPECT_EQ(ColorSpaceToType(d), 10);
  d.count = 900;
  EXPECT_EQ(ColorSpaceToType(d), 10);
}

TEST(PixelTypesTest, ConvertPixelsPlacesChannels) {
  // The cases show the layouts: type 7 keeps alpha in byte 2 and grey in byte 3, type 8 the
  // reverse. A source without alpha gets 255, bytes that belong to no channel stay as they were,
  // and an unknown type such as 12 changes nothing.
  struct Case {
    int from, to;
    Px in, out;
  } cases[] = {
      {0, 2, {{9, 10, 20, 30}}, {{10, 20, 30, 255}}},
      {0, 1, {{9, 10, 20, 30}}, {{255, 10, 20, 30}}},
      {2, 0, {{10, 20, 30, 40}}, {{40, 10, 20, 30}}},
      {2, 1, {{10, 20, 30, 40}}, {{40, 10, 20, 30}}},
      {1, 2, {{40, 10, 20, 30}}, {{10, 20, 30, 40}}},
      {7, 0, {{1, 2, 50, 60}}, {{50, 60, 60, 60}}},
      {8, 2, {{1, 2, 60, 50}}, {{60, 60, 60, 50}}},
      {6, 7, {{1, 2, 3, 60}}, {{1, 2, 255, 60}}},
      {8, 7, {{1, 2, 60, 50}}, {{1, 2, 50, 60}}},
      {7, 8, {{1, 2, 50, 60}}, {{1, 2, 60, 50}}},
      {6, 9, {{1, 2, 3, 60}}, {{1, 2, 3, 60}}},
      {9, 0, {{1, 2, 3, 60}}, {{60, 60, 60, 60}}},
      {0, 0, {{1, 2, 3, 4}}, {{1, 2, 3, 4}}},
      {12, 0, {{1, 2, 3, 4}}, {{1, 2, 3, 4}}},
  };
  for (const Case& c : cases) {
    Px r = Convert(c.in, c.from, c.to);
    EXPECT_EQ(0, std::memcmp(r.b, c.out.b, 4))
        << c.from << "->" << c.to << ": " << int(r.b[0]) << " " << int(r.b[1]) << " " << int(r.b[2])
        << " " << int(r.b[3]);
  }
}

TEST(PixelTypesTest, ColourSpaceChangesRoundTrip) {
  // Grey stays grey through PhotoYCC and back; colours come back within a few steps.
  const Px colours[] = {{{0, 0, 0, 0}},       {{0, 255, 255, 255}}, {{0, 128, 128, 128}},
                        {{0, 200, 30, 90}},   {{0, 20, 220, 140}}};
  for (const Px& c : colours) {
    Px y = Convert(c, 0, 3);
    Px back = Convert(y, 3, 0);
    // Starts at byte 1 because byte 0 carries no colour in these types. Rounding to bytes in both
    // directions is why up to 4 steps are allowed.
    for (int k = 1; k < 4; ++k) EXPECT_NEAR(back.b[k], c.b[k], 4) << k;
  }
  Px white = Convert({{0, 255, 255, 255}}, 0, 3);
  EXPECT_NEAR(white.b[1], 251, 1);  // 342 x 0.004047 x 181.9
  EXPECT_NEAR(white.b[2], 156, 2);
  EXPECT_NEAR(white.b[3], 137, 2);
  // RGB to monochrome: luma weights.
  Px mono = Convert({{0, 100, 200, 50}}, 0, 6);
  // The weighted sum is truncated, not rounded, so the expected value uses the same cast.
  EXPECT_EQ(mono.b[3], int(0.299f * 100 + 0.587f * 200 + 0.114f * 50));
  // Monochrome to PhotoYCC goes through RGB.
  Px ym = Convert({{0, 0, 0, 128}}, 6, 3);
  Px yg = Convert({{0, 128, 128, 128}}, 0, 3);
  EXPECT_EQ(0, std::memcmp(ym.b + 1, yg.b + 1, 3));
}

TEST(PixelTypesTest, SingleColourIgnoresByteZero) {
  const uint8_t same[8] = {0, 1, 2, 3, 255, 1, 2, 3};
  uint32_t first = 0;
  // The two pixels differ only in byte 0, 0 against 255, and still count as one colour. The colour
  // returned is the whole first pixel, byte 0 included.
  EXPECT_TRUE(IsSingleColour(same, 2, 1, &first));
  EXPECT_EQ(first, 0x03020100u);
  const uint8_t differ[8] = {0, 1, 2, 3, 0, 1, 2, 4};
  EXPECT_FALSE(IsSingleColour(differ, 1, 2, &first));
  EXPECT_TRUE(IsSingleColour(same, 1, 1, &first));
  // An empty area has no pixel that differs, so it counts as a single colour.
  EXPECT_TRUE(IsSingleColour(same, 0, 0, &first));
}

TEST(PixelTypesTest, BufferDescriptionsPointAtTheChannels) {
  // Fills 3 x 2 pixels with one word. Bytes 20 to 23 are the sixth and last pixel, which shows
  // that the fill reaches the end; the lowest byte, 0x44, comes first in memory.
  ToolkitPixelBuffer buf(0x11223344u, 3, 2, 8);
  ASSERT_NE(buf.pixels, nullptr);
  EXPECT_EQ(buf.pixels[20], 0x44);
  EXPECT_EQ(buf.pixels[23], 0x11);
  ASSERT_NE(buf.description, nullptr);
  EXPECT_EQ(buf.description->count, 2);
  EXPECT_EQ(buf.description->components[0].channel, kChannelMono);
  EXPECT_EQ(buf.description->components[0].data, buf.pixels + 2);
  EXPECT_EQ(buf.description->components[1].channel, kChannelAlpha);
  EXPECT_EQ(buf.description->components[1].data, buf.pixels + 3);
  // Strides are in bytes: 3 pixels of 4 bytes make a line of 12.
  EXPECT_EQ(buf.description->components[1].lineStride, 12);
  EXPECT_EQ(buf.description->components[1].columnStride, 4);

  BufferDescription* d = BuildBufferDescription(4, buf.pixels, 3);
  ASSERT_NE(d, nullptr);
  const int codes[4] = {6, 0, 1, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d->components[i].channel, codes[i]);
    EXPECT_EQ(d->components[i].data, buf.pixels + i);
  }
  // The caller owns a description it built itself and must free it with the toolkit's own call.
  ToolkitDelete(d);
  EXPECT_EQ(BuildBufferDescription(10, buf.pixels, 3), nullptr);
}

// Reduction kernels against a scalar reading of their formulas.
std::vector<uint8_t> Ramp(int w, int h, unsigned seed) {
  std::vector<uint8_t> v(size_t(w) * h * 4);
  // The i >> 5 term moves the values on by one every 32 bytes, so the pattern doesn't simply
  // repeat every 256 bytes and a kernel reading the wrong row is more likely to be noticed.
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t((i * 37 + seed * 11 + (i >> 5)) & 0xFF);
  return v;
}

TEST(PixelTypesTest, BoxReductionAveragesFourPixels) {
  // Even and odd widths, into a destination wider than the result.
  for (const auto& [sw, sh] : std::vector<std::pair<int, int>>{{4, 4}, {7, 5}, {70, 6}, {128, 4}}) {
    auto src = Ramp(sw, sh, unsigned(sw));
    // The destination has 3 spare pixels per row, filled with 0xEE below, so a write past the
    // result shows up. Odd sizes round down: 7 x 5 gives 3 x 2, and the last source column and row
    // are not used.
    const int dw = sw / 2, dh = sh / 2, stride = dw + 3;
    std::vector<uint8_t> dst(size_t(stride) * dh * 4, 0xEE);
    ReduceBox2x2(src.data(), sw, sh, dst.data(), stride);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < stride; ++x)
        for (int k = 0; k < 4; ++k) {
          // The width is captured under a new name because a structured binding can't be captured
          // directly by a lambda before C++20.
          auto at = [&, w = sw](int xx, int yy) { return src[(size_t(yy) * w + xx) * 4 + k]; };
          int e = x >= dw ? 0xEE
                          : (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) >> 2;
          ASSERT_EQ(dst[(size_t(y) * stride + x) * 4 + k], e) << sw << " x " << sh << " at " << x << ", " << y;
        }
  }
}

TEST(PixelTypesTest, FourByFourReductionOnFlatAndEdges) {
  // Flat 200: o = 4*200 + (8*200 >> 1) + (4*200 >> 2) = 1800; (1800 >> 4) + (45000 >> 9) = 112 + 87.
  std::vector<uint8_t> flat(8 * 8 * 4, 200), dst(4 * 4 * 4, 0);
  Reduce4x4(flat.data(), 8, 8, dst.data(), 4);
  // Rounding down in both shifts costs the filter one step here, while the box mean on the border
  // keeps 200 exactly.
  EXPECT_EQ(dst[(1 * 4 + 1) * 4], 199);  // inner pixel through the filter
  EXPECT_EQ(dst[0], 200);                 // first row: box
  EXPECT_EQ(dst[(3 * 4 + 3) * 4], 200);   // last row: box
  // All-255: the filter saturates at 255 without wrapping its 16-bit lanes.
  std::vector<uint8_t> white(8 * 8 * 4, 255);
  Reduce4x4(white.data(), 8, 8, dst.data(), 4);
  EXPECT_EQ(dst[(1 * 4 + 2) * 4 + 3], 255);
  // A varied block against the formula.
  auto src = Ramp(9, 8, 3);
  std::vector<uint8_t> out(4 * 4 * 4);
  Reduce4x4(src.data(), 9, 8, out.data(), 4);
  for (int k = 0; k < 4; ++k) {
    auto at = [&](int xx, int yy) { return int(src[(yy * 9 + xx) * 4 + k]); };
    // The window covers source columns 5 to 8 and rows 1 to 4. Column 8 exists only because the
    // width is 9; at width 8 this pixel would fall back to the box.
    const int x = 3, y = 1;  // last column with odd width: filtered
    int S = 0, E = 0, K = 0;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        int v = at(2 * x - 1 + i, 2 * y - 1 + j);
        bool ie = i == 0 || i == 3, je = j == 0 || j == 3;
        // Corners go to K, the eight other border samples to E and the middle four to S. With
        // weights of 1, 1/2 and 1/4 the total weight is 4 + 4 + 1 = 9.
        if (ie && je) K += v;
        else if (ie || je) E += v;
        else S += v;
      }
    int o = S + (E >> 1) + (K >> 2);
    // The shifts stand in for a division by 9: 1/16 + 25/512 is about 0.1113. For all-255 input o
    // is 2295 and 25 x o is 57375, which still fits 16 unsigned bits; the result is 143 + 112 =
    // 255.
    int e = (o >> 4) + ((25 * o) >> 9);
    EXPECT_EQ(out[(y * 4 + x) * 4 + k], std::min(e, 255));
  }
}

// Every pixel of random blocks of even and odd widths: the filter inside (the last column too when
// the width is odd), 2 x 2 means on the first and last rows and columns.
TEST(PixelTypesTest, FourByFourReductionEveryPixel) {
  uint32_t seed = 7;
  for (const auto& [sw, sh] : std::vector<std::pair<int, int>>{{70, 37}, {71, 12}, {6, 6}, {3, 5}, {128, 128}}) {
    std::vector<uint8_t> src(size_t(sw) * sh * 4);
    // The fixed seed makes every run use the same data. The top byte is taken because the low bits
    // of such a generator repeat after short periods.
    for (auto& b : src) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    const int dw = sw / 2, dh = sh / 2;
    std::vector<uint8_t> out(size_t(dw) * dh * 4);
    Reduce4x4(src.data(), sw, sh, out.data(), dw);
    auto at = [&, w = sw](int x, int y, int k) { return int(src[(size_t(y) * w + x) * 4 + k]); };
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x)
        for (int k = 0; k < 4; ++k) {
          // The window runs from 2x - 1 to 2x + 2. At x = 0 it would start at -1, and in the last
          // column of a width of 6 it would need column 6. The last row uses the box even when the
          // height is odd. At 3 x 5 the result is one pixel wide, so it is all box.
          const bool box = y == 0 || y == dh - 1 || x == 0 || (x == dw - 1 && sw % 2 == 0);
          int e;
          if (box) {
            e = (at(2 * x, 2 * y, k) + at(2 * x + 1, 2 * y, k) + at(2 * x, 2 * y + 1, k) + at(2 * x + 1, 2 * y + 1, k)) >> 2;
          } else {
            int S = 0, E = 0, K = 0;
            for (int j = 0; j < 4; ++j)
              for (int i = 0; i < 4; ++i) {
                const int v = at(2 * x - 1 + i, 2 * y - 1 + j, k);
                const bool ie = i == 0 || i == 3, je = j == 0 || j == 3;
                (ie && je ? K : (ie || je ? E : S)) += v;
              }
            const int o = S + (E >> 1) + (K >> 2);
            e = std::min((o >> 4) + ((25 * o) >> 9), 255);
          }
          ASSERT_EQ(out[(size_t(y) * dw + x) * 4 + k], e) << sw << "x" << sh << " at " << x << "," << y << " channel " << k;
        }
  }
}

TEST(PixelTypesTest, CrossReduction) {
  auto src = Ramp(6, 6, 5);
  std::vector<uint8_t> out(3 * 3 * 4);
  ReduceCross(src.data(), 6, 6, out.data(), 3);
  auto at = [&](int x, int y, int k) { return int(src[(y * 6 + x) * 4 + k]); };
  for (int k = 0; k < 4; ++k) {
    // The corner is a plain copy. Along the first row only the left and right neighbours are used,
    // along the first column only those above and below, each with the centre counted twice.
    EXPECT_EQ(out[k], at(0, 0, k));
    EXPECT_EQ(out[(0 * 3 + 1) * 4 + k], (2 * at(2, 0, k) + at(1, 0, k) + at(3, 0, k)) >> 2);
    EXPECT_EQ(out[(1 * 3 + 0) * 4 + k], (2 * at(0, 2, k) + at(0, 1, k) + at(0, 3, k)) >> 2);
    // Away from the first row and column the centre weighs 4 and its four neighbours 1 each, hence
    // the shift by 3. Output (2, 2) reads around source (4, 4), so it reaches column 5 and row 5,
    // the last ones.
    EXPECT_EQ(out[(2 * 3 + 2) * 4 + k],
              (4 * at(4, 4, k) + at(3, 4, k) + at(5, 4, k) + at(4, 3, k) + at(4, 5, k)) >> 3);
  }
}

// Starts and stops the toolkit around each test, so gToolkitContext is there to be used and no
// state passes from one test to the next.
class ThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override { ToolkitInit(); }
  void TearDown() override { ToolkitTerminate(); }
};

TEST_F(ThumbnailTest, TwentyFourBitRowsArePaddedAndReversed) {
  ASSERT_NE(gToolkitContext->GetCodecTable(), nullptr);
  uint8_t px[3 * 2 * 4];
  for (int i = 0; i < 6; ++i) {
    px[i * 4] = 0xEE;
    // Values encode pixel and channel, so pixel 3 is 31, 32, 33 and a wrong row or channel order
    // can be read off the failure.
    px[i * 4 + 1] = uint8_t(10 * i + 1);  // red
    px[i * 4 + 2] = uint8_t(10 * i + 2);  // green
    px[i * 4 + 3] = uint8_t(10 * i + 3);  // blue
  }
  ThumbnailBitmap bmp;
  ASSERT_TRUE(MakeThumbnailBitmap(px, 0, 3, 2, &bmp));
  // A row of 3 pixels takes 9 bytes and is padded to 12, so two rows make 24. The 48 bytes before
  // them are 8 leading bytes and a 40-byte bitmap header, which is why the header fields below
  // start at offset 8.
  EXPECT_EQ(bmp.size, 24 + 48);
  EXPECT_EQ(bmp.marker, -1);
  const uint8_t* b = bmp.block;
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[4], 8);
  EXPECT_EQ(b[8], 40);
  EXPECT_EQ(b[12], 3);
  EXPECT_EQ(b[16], 2);
  EXPECT_EQ(b[22], 24);
  EXPECT_EQ(b[28], 24);   // image size
  EXPECT_EQ(b[32], 2925 & 0xFF);
  const uint8_t* rows = b + 48;
  // First row in memory is the bottom row (pixels 3..5), blue first.
  EXPECT_EQ(rows[0], 33);
  EXPECT_EQ(rows[1], 32);
  EXPECT_EQ(rows[2], 31);
  // Bytes 9 to 11 are row padding and must be zero. Byte 12 then starts the second stored row, the
  // top of the image, with the blue of pixel 0.
  EXPECT_EQ(rows[9], 0);
  EXPECT_EQ(rows[11], 0);
  EXPECT_EQ(rows[12], 3);
  // The block belongs to the caller once the call succeeds.
  ToolkitDelete(bmp.block);
}

TEST_F(ThumbnailTest, MonochromeGetsAGreyPalette) {
  ASSERT_NE(gToolkitContext->GetCodecTable(), nullptr);
  uint8_t px[2 * 2 * 4] = {1, 2, 77, 9, 1, 2, 78, 9, 1, 2, 79, 9, 1, 2, 80, 9};
  ThumbnailBitmap bmp;
  ASSERT_TRUE(MakeThumbnailBitmap(px, 8, 2, 2, &bmp));  // type 8: monochrome in byte 2
  // Two rows of 2 bytes, each padded to 4, give 8. The 1072 are the 48 bytes of headers and a
  // palette of 256 entries of 4 bytes.
  EXPECT_EQ(bmp.size, 8 + 1072);
  const uint8_t* b = bmp.block;
  EXPECT_EQ(b[22], 8);
  // Entry n holds the grey level n, so pixel bytes can be stored as palette indexes without
  // change.
  EXPECT_EQ(b[48 + 4 * 200], 200);
  EXPECT_EQ(b[48 + 4 * 200 + 3], 0);
  const uint8_t* rows = b + 48 + 1024;
  // The bottom row comes first again, with the grey taken from byte 2 of each pixel; the top row
  // starts at byte 4, after the padding.
  EXPECT_EQ(rows[0], 79);
  EXPECT_EQ(rows[1], 80);
  EXPECT_EQ(rows[4], 77);
  ToolkitDelete(bmp.block);
}

// A plain TEST without the fixture, so the toolkit is never started here and the call must report
// failure.
TEST(ThumbnailNoToolkit, FailsWithoutTheCodec) {
  uint8_t px[4] = {};
  ThumbnailBitmap bmp;
  EXPECT_FALSE(MakeThumbnailBitmap(px, 0, 1, 1, &bmp));
}

}  // namespace
