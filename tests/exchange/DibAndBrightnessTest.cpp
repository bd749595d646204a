// The bitmap image source on bitmaps built here byte by byte, and the brightness and contrast
// tables at their edges.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/images/BrightnessContrastTable.h"
#include "exchange/formats/DibImageSource.h"

namespace {

// A bitmap: 40-byte header, colour table, then the rows given top row first (stored bottom-up).
std::vector<uint8_t> Dib(int32_t w, int32_t h, uint16_t bits, const std::vector<uint32_t>& table,
                         const std::vector<std::vector<uint8_t>>& rowsTopFirst, uint32_t used = 0) {
  std::vector<uint8_t> b(40, 0);
  // Multi-byte values go in low byte first; a field that nobody sets below stays zero from the
  // fill above.
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); };
  put32(0, 40);
  put32(4, uint32_t(w));
  put32(8, uint32_t(h));
  b[12] = 1;
  // One byte is enough for this 16-bit field, since the depths used here go no higher than 32.
  b[14] = uint8_t(bits);
  // A table shorter than the depth allows must state its length: three colours at 4 bits store 3,
  // while two colours at 1 bit fill the table and leave 0.
  if (used == 0 && !table.empty() && table.size() < (size_t(1) << bits)) used = uint32_t(table.size());
  put32(32, used);
  for (uint32_t c : table) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
    b.push_back(uint8_t(c >> 16));
    b.push_back(0);
  }
  // Rows are padded to whole 4-byte words: 5 pixels of 4 bits are 20 bits, (20 + 31) / 32 = 1
  // word, so 4 bytes.
  const size_t stride = (size_t(bits) * w + 31) / 32 * 4;
  for (size_t r = rowsTopFirst.size(); r-- > 0;) {
    std::vector<uint8_t> row = rowsTopFirst[r];
    row.resize(stride, 0);
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// Reads the whole picture band by band into one top-down array. The fill value makes a pixel that
// no band wrote show up in the comparison.
std::vector<uint32_t> ReadAll(TDibImageSource& s) {
  std::vector<uint32_t> px(size_t(s.GetWidth()) * s.GetHeight(), 0xDEADBEEF);
  int32_t err = 0;
  EXPECT_TRUE(s.BeginAsSource(err, s.FullRect()));
  IntRect band = s.GetTransferBand();
  // The bound keeps a source that never reports its last band from hanging the test.
  for (int n = 0; n < 100000; ++n) {
    // The buffer starts at the band's top row within the full picture, so bands may arrive in any
    // vertical order.
    PixelBuffer b{px.data() + size_t(band.top) * s.GetWidth(), band.Width(), band.Height(), int32_t(s.GetWidth())};
    EXPECT_TRUE(s.GetRows(band, b, err));
    if (s.NextTransferBand(band, band) != 0) break;
  }
  s.EndAsSource(err);
  return px;
}

TEST(DibImageSource, EveryDepthUnpacksAsTheRowsSay) {
  const uint32_t black = 0x000000, white = 0xFFFFFF, red = 0xFF0000, blue = 0x0000FF;
  {  // 10 x 3 one-bit: 8 pixels from the first byte, 2 from the second
    // The highest bit is the leftmost pixel: 0xAA is 10101010, so white then black, and the top
    // two bits of 0xC0 are pixels 8 and 9.
    std::vector<uint8_t> d = Dib(10, 3, 1, {black, white}, {{0xAA, 0xC0}, {0x00, 0x00}, {0xFF, 0xFF}});
    TDibImageSource s(d.data(), d.size());
    const std::vector<uint32_t> px = ReadAll(s);
    EXPECT_EQ(px[0], white);
    EXPECT_EQ(px[1], black);
    EXPECT_EQ(px[8], white);
    EXPECT_EQ(px[9], white);
    EXPECT_EQ(px[10], black);
    EXPECT_EQ(px[29], white);
  }
  {  // 5 wide four-bit: the third byte's low nibble is not a pixel
    std::vector<uint8_t> d = Dib(5, 1, 4, {black, red, blue}, {{0x12, 0x01, 0x2F}});
    TDibImageSource s(d.data(), d.size());
    const std::vector<uint32_t> px = ReadAll(s);
    EXPECT_EQ(px[0], red);
    EXPECT_EQ(px[1], blue);
    EXPECT_EQ(px[2], black);
    EXPECT_EQ(px[3], red);
    EXPECT_EQ(px[4], blue);
  }
  {  // 16 bits: fields of 31 give 255, a field of 1 gives 8
    // Low byte first, the words are 0x7FFF (three fields of 31) and 0x0421 (three fields of 1).
    std::vector<uint8_t> d = Dib(2, 1, 16, {}, {{0xFF, 0x7F, 0x21, 0x04}});
    TDibImageSource s(d.data(), d.size());
    const std::vector<uint32_t> px = ReadAll(s);
    EXPECT_EQ(px[0], 0xFFFFFFu);
    EXPECT_EQ(px[1], 0x080808u);
  }
  {  // 24 and 32 bits: blue, green, red
    std::vector<uint8_t> d24 = Dib(1, 2, 24, {}, {{1, 2, 3}, {4, 5, 6}});
    TDibImageSource s24(d24.data(), d24.size());
    EXPECT_EQ(ReadAll(s24), (std::vector<uint32_t>{0x030201, 0x060504}));
    // The fourth byte, 99, must not reach the result.
    std::vector<uint8_t> d32 = Dib(1, 1, 32, {}, {{1, 2, 3, 99}});
    TDibImageSource s32(d32.data(), d32.size());
    EXPECT_EQ(ReadAll(s32), (std::vector<uint32_t>{0x030201}));
  }
}

TEST(DibImageSource, BandsWalkUpFromTheBottom) {
  // 2000 x 200 at 24 bits: 6000 bytes a row, 43 rows a band.
  std::vector<std::vector<uint8_t>> rows(200, std::vector<uint8_t>(6000, 7));
  std::vector<uint8_t> d = Dib(2000, 200, 24, {}, rows);
  TDibImageSource s(d.data(), d.size());
  int32_t err = 0;
  ASSERT_TRUE(s.BeginAsSource(err, s.FullRect()));
  EXPECT_EQ(s.RowsPerBand(), 43);
  IntRect band = s.GetTransferBand();
  EXPECT_EQ(band.top, 157);
  EXPECT_EQ(band.bottom, 200);
  // Counting starts at the band already in hand. Four bands of 43 rows make 172, and the fifth
  // takes the remaining 28.
  int bands = 1;
  while (s.NextTransferBand(band, band) == 0) ++bands;
  EXPECT_EQ(bands, 5);
  // The call that reports the end must still leave the band at the top of the picture.
  EXPECT_EQ(band.top, 0);
}

TEST(DibImageSource, DamagedBitmapsAreRefusedAndIndicesPastTheTableGiveBlack) {
  // Only two colours are stored, so the indices 2 and 255 point past the table.
  std::vector<uint8_t> d = Dib(4, 1, 8, {0xFF0000, 0x00FF00}, {{0, 1, 2, 255}}, 2);
  TDibImageSource s(d.data(), d.size());
  EXPECT_EQ(ReadAll(s), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0, 0}));
  // Rows beyond the bytes, a compressed bitmap, a header size past the end.
  TDibImageSource cut(d.data(), d.size() - 1);
  EXPECT_EQ(cut.Open(), 13032);
  std::vector<uint8_t> compressed = d;
  compressed[16] = 1;
  EXPECT_EQ(TDibImageSource(compressed.data(), compressed.size()).Open(), 13032);
  std::vector<uint8_t> header = d;
  header[0] = 0xFF;
  header[1] = 0xFF;
  EXPECT_EQ(TDibImageSource(header.data(), header.size()).Open(), 13032);
  std::vector<uint8_t> manyColours = d;
  // 65535 colours are claimed, far more than the bytes that follow the header can hold.
  manyColours[32] = 0xFF;
  manyColours[33] = 0xFF;
  EXPECT_EQ(TDibImageSource(manyColours.data(), manyColours.size()).Open(), 13032);
}

TEST(BrightnessContrastTable, EdgesOfTheCurve) {
  // Contrast 100 turns the curve into a step between 127 and 128, and -100 flattens it to 128.
  // Brightness shifts it: 30 lifts 10 by 77 to 87.
  const struct {
    int16_t brightness, contrast;
    int in, out;
  } table[] = {
      {0, 0, 0, 0},     {0, 0, 77, 77},     {0, 0, 255, 255},   {0, 100, 127, 0},  {0, 100, 128, 255},
      {0, 120, 140, 0}, {0, 120, 160, 255}, {0, -100, 0, 128},  {0, -100, 255, 128}, {100, 0, 0, 255},
      {-100, 0, 255, 0}, {30, 0, 10, 87},   {0, 50, 127, 127},  {0, 50, 200, 255},  {0, -50, 0, 64},
  };
  for (const auto& row : table) {
    BrightnessContrastTable t(row.brightness, row.contrast);
    EXPECT_EQ(t.valid, 1);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_EQ(t.Table(ch)[row.in], row.out) << row.brightness << " " << row.contrast << " " << row.in;
  }
}

}  // namespace
