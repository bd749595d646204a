#include <gtest/gtest.h>

#include <vector>

#include "graphics/render/PrinterPort.h"

namespace {

TEST(BandBitmapTest, HeaderRowsAndCapacity) {
  struct { int16_t dpi; int32_t perMetre; } cases[] = {{300, 11811}, {72, 2834}};
  for (auto& c : cases) {
    BandBitmap b(10, 4, c.dpi);
    EXPECT_EQ(b.PelsPerMeterX(), c.perMetre);
    EXPECT_EQ(b.PelsPerMeterY(), c.perMetre);
  }
  BandBitmap b(5, 8, 300);
  EXPECT_EQ(b.RowBytes(), 16);
  EXPECT_EQ(b.SizeImage(), 5u * 8 * 3);
  const auto h = b.Header();
  EXPECT_EQ(h[0], 40);
  EXPECT_EQ(h[4], 5);
  EXPECT_EQ(h[8], 8);
  EXPECT_EQ(h[12], 1);
  EXPECT_EQ(h[14], 24);
  uint8_t* bits = nullptr;
  EXPECT_EQ(b.AllocBits(&bits), 0);
  EXPECT_NE(bits, nullptr);
  EXPECT_TRUE(b.Resize(5, 8));
  EXPECT_FALSE(b.Resize(6, 8));
  EXPECT_FALSE(b.Resize(5, 9));
  EXPECT_TRUE(b.Resize(3, 2));
  EXPECT_EQ(b.SizeImage(), 18u);
  EXPECT_EQ(b.RowBytes(), 12);
}

// A device that records transfers and answers as told.
struct FakeSurface : PrintSurface {
  uint32_t caps;
  bool succeed;
  int transfers = 0;
  FakeSurface(uint32_t c, bool s) : caps(c), succeed(s) {}
  uint32_t RasterCaps() override { return caps; }
  bool StretchBits(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t,
                   int32_t) override {
    ++transfers;
    return succeed;
  }
  uint16_t LastError() override { return 1234; }
};

// A stretch that fails is reported, one that succeeds is not, and a device that cannot take the
// band reports that nothing was drawn.
TEST(PrinterPortTest, DrawBitmapReportsWhatHappened) {
  struct Case { uint32_t caps; bool succeed; bool drawn; bool error; } cases[] = {
      {RC_BITBLT | RC_STRETCHDIB, true, true, false},
      {RC_BITBLT | RC_STRETCHDIB, false, true, true},
      {RC_STRETCHDIB, true, true, false},
      {RC_BITBLT, true, false, true},
      {0, true, false, true},
  };
  BandBitmap band(4, 4, 300);
  band.AllocBits(nullptr);
  const RCT r{0, 0, 4, 4};
  for (const Case& c : cases) {
    FakeSurface dev(c.caps, c.succeed);
    PrinterDeviceContext record;
    record.device = &dev;
    PrinterPort port;
    port.Attach(&record);
    const uint16_t code = port.DrawBitmap(band, r, r);
    EXPECT_EQ(dev.transfers, c.drawn ? 1 : 0) << c.caps;
    EXPECT_EQ(code != 0, c.error) << c.caps << " " << c.succeed;
  }
  // Path operations leave an ordinary printer untouched.
  FakeSurface dev(RC_STRETCHDIB, true);
  PrinterDeviceContext record;
  record.device = &dev;
  PrinterPort port;
  port.Attach(&record);
  port.NewPath();
  port.MoveTo(1, 2);
  port.Clip(true, true);
  EXPECT_EQ(dev.transfers, 0);
  EXPECT_FLOAT_EQ(PrinterPort().Record().xScale, 72 / 25.4f);
}

TEST(PixelLayoutTest, CopyRectChannelPairs) {
  std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2 pixels of 3 bytes
  struct Case {
    int srcChannels;
    std::vector<int32_t> srcOffsets, dstOffsets;
    std::vector<int32_t> map;
    std::vector<uint8_t> firstPixel;
  } cases[] = {
      {3, {2, 1, 0}, {0, 1, 2}, {}, {3, 2, 1}},       // offsets swap the first and third bytes
      {3, {0, 1, 2}, {0, 1, 2}, {-1, -1, -1}, {0, 0, 0}},  // all negative: nothing
      {3, {0, 1, 2}, {0, 1, 2}, {2, -1, 0}, {3, 0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> dst(12, 0);
    PixelLayout from(0, 0, 2, 2, src.data(), 6, 3, c.srcChannels, c.srcOffsets);
    PixelLayout to(10, 20, 12, 22, dst.data(), 6, 3, 3, c.dstOffsets);
    from.CopyRect(IntRect(0, 0, 2, 2), IntPoint(10, 20), to, c.map.empty() ? nullptr : c.map.data());
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 3), c.firstPixel);
  }
  // Four channels into three without a map: channels 0 to 2 only; a rectangle part-way in.
  std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> rgb(6, 0);
  PixelLayout four(0, 0, 2, 1, rgba.data(), 8, 4, 4, {0, 1, 2, 3});
  PixelLayout three(0, 0, 2, 1, rgb.data(), 6, 3, 3, {0, 1, 2});
  four.CopyRect(IntRect(1, 0, 2, 1), IntPoint(0, 0), three, nullptr);
  EXPECT_EQ(rgb, (std::vector<uint8_t>{5, 6, 7, 0, 0, 0}));
  four.CopyRect(IntRect(0, 0, 0, 1), IntPoint(1, 0), three, nullptr);  // zero width
  EXPECT_EQ(rgb[3], 0);
  // Without offsets, channel i lies at count - 1 - i.
  EXPECT_EQ(PixelLayout(0, 0, 1, 1, nullptr, 3, 3, 3).offsets, (std::vector<int32_t>{2, 1, 0}));
}

}  // namespace
