#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "print/FakePageRaster.h"
#include "print/PrintAbort.h"
#include "print/PrintItemList.h"
#include "print/ProjectPageRaster.h"
#include "engine/render/DitherTables.h"

namespace {
using namespace print_test;

class BandRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrintAbort::SetAborted(false);
    PrintAbort::SetPump(nullptr);
  }
  void TearDown() override {
    PrintAbort::SetAborted(false);
    PrintAbort::SetPump(nullptr);
  }
  int16_t Print(TPrintItemList& list, DevicePage& device, int16_t dpi, double devicePerMm) {
    PrinterDeviceContext record;
    record.device = &device;
    PrinterPort port;
    port.Attach(&record);
    return list.RenderBands(RealTransform::Affine(devicePerMm, 0, 0, devicePerMm, 0, 0), port, nullptr, page, dpi);
  }
  // Every device pixel inside the paper rectangle shows the page point that lands there.
  template <typename PageOf>
  int CountWrongPixels(const DevicePage& device, const RealRect& paper, double perMm, PageOf pageOf) {
    int wrong = 0;
    for (int32_t y = int32_t(paper.top * perMm); y < int32_t(paper.bottom * perMm); ++y)
      for (int32_t x = int32_t(paper.left * perMm); x < int32_t(paper.right * perMm); ++x) {
        double px, py;
        pageOf((x + 0.5) / perMm, (y + 0.5) / perMm, &px, &py);
        // Pixels on a colour edge may go either way.
        if (std::fabs(px - 50) < 0.2 || std::fabs(py - 30) < 0.2) continue;
        if (device.At(x, y) != PageColour(px, py)) ++wrong;
      }
    return wrong;
  }
  FakePage page;
};

TEST(BandRowsTest, RowsFollowTheWidestAndTallestPiece) {
  struct Case {
    int32_t widest, tallest, rows;
  } cases[] = {
      {2000, 5000, 16},   // 131072 / 32000 = 4 -> 16 rows
      {10000, 5000, 4},   // 0 raised to 1 -> 4 rows
      {100, 3, 3},        // cut to the tallest piece
      {8192, 100, 4},     // exactly 1
      {1, 100000, 32768},
      {0, 10, 0},
      {10, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TPrintItemList::BandRows(c.widest, c.tallest), c.rows) << c.widest << " x " << c.tallest;
}

TEST(PixelMapTest, FlipsAndChannelCopies) {
  uint8_t mem[4 * 3 * 3] = {};
  TPixelMap map(IntRect(10, 20, 13, 23), mem, 12, 4, 4);
  EXPECT_EQ(map.PixelAddress(12, 21), mem + 2 * 4 + 12);
  EXPECT_EQ(map.offsets, (std::vector<int32_t>{3, 2, 1, 0}));
  TPixelMap v = map;
  v.FlipVertical();
  EXPECT_EQ(v.PixelAddress(10, 20), mem + 24);
  EXPECT_EQ(v.PixelAddress(10, 22), mem);
  TPixelMap h = map;
  h.FlipHorizontal();
  EXPECT_EQ(h.PixelAddress(10, 20), mem + 8);
  EXPECT_EQ(h.PixelAddress(12, 20), mem);

  // Two 16-bit pixels of four channels; values 0 and 4095 are exact through the table.
  const int16_t src16[8] = {4095, 0, 4095, 0, 0, 4095, 0, 4095};
  TPixelMap src(IntRect(0, 0, 2, 1), (uint8_t*)src16, 16, 8, 4, {0, 2, 4, 6});
  struct Case {
    const char* what;
    std::vector<int32_t> map;
    int32_t destChannels;
    uint8_t expect[6];
  } cases[] = {
      // Without a map the last three source channels pair with the three destination channels.
      {"last three", {}, 3, {0, 255, 0, 255, 0, 255}},
      {"mapped", {2, -1, 0, -1}, 3, {255, 0, 255, 0, 0, 0}},
      {"one channel", {}, 1, {0, 0, 0, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t out[6] = {};
    TPixelMap dest(IntRect(0, 0, 2, 1), out, 6, 3, c.destChannels, c.destChannels == 1 ? std::vector<int32_t>{0} : std::vector<int32_t>{});
    if (c.destChannels == 1) dest.columnStep = 3;
    src.CopyChannels(IntRect(0, 0, 2, 1), IntPoint(0, 0), dest, c.map.empty() ? nullptr : c.map.data());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], c.expect[i]) << c.what << " byte " << i;
  }
}

TEST(ChannelTableTest, EveryByteSurvivesTheTwelveBitRoundTrip) {
  const uint8_t* t = ClampTo8();
  for (int v = 0; v < 256; ++v) EXPECT_EQ(t[ChannelTo12Bits(uint8_t(v))], v);
}

// A 100 x 60 mm piece at 254 dpi is 1000 pixels wide: bands of 32 rows, 19 of them down the piece,
// and the device page shows the page exactly.
TEST_F(BandRendererTest, BandsSweepThePieceOntoThePaper) {
  TPrintItemList list;
  TPrintPlacement* item = list.AppendNew(RealRect(0, 0, 100, 60));
  ASSERT_NE(item, nullptr);
  item->placement.transform = RealTransform::Translation(5, 7);
  EXPECT_TRUE(list.GetBounds() == RealRect(5, 7, 105, 67));
  DevicePage device(1100, 700);
  ASSERT_EQ(Print(list, device, 254, 10), 0);
  EXPECT_EQ(page.c.jobs, 19);
  EXPECT_EQ(device.draws, 19);
  int32_t rows = 0;
  for (const IntRect& a : page.c.areas) {
    EXPECT_EQ(a.right, 1000);
    EXPECT_LE(a.bottom, 32);
    rows += a.bottom;
  }
  EXPECT_EQ(rows, 600);
  EXPECT_FALSE(device.outside);
  EXPECT_EQ(CountWrongPixels(device, RealRect(5, 7, 105, 67), 10,
                             [](double x, double y, double* px, double* py) {
                               *px = x - 5;
                               *py = y - 7;
                             }),
            0);
  EXPECT_EQ(device.At(20, 20), 0xFFFFFFFFu);  // outside the piece nothing is drawn
}

// A piece turned over (flip signs -1) is written top row first and lands mirrored on the paper.
TEST_F(BandRendererTest, MirroredPiecesLandMirrored) {
  struct Case {
    bool horizontal, vertical;
  } cases[] = {{false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    FakePage fresh;
    TPrintItemList list;
    TPrintPlacement* item = list.AppendNew(RealRect(0, 0, 100, 60));
    if (c.horizontal) {
      EXPECT_EQ(item->placement.FlipHorizontal(), -1);
    }
    if (c.vertical) {
      EXPECT_EQ(item->placement.FlipVertical(), -1);
    }
    DevicePage device(1000, 600);
    PrinterDeviceContext record;
    record.device = &device;
    PrinterPort port;
    port.Attach(&record);
    ASSERT_EQ(list.RenderBands(RealTransform::Affine(10, 0, 0, 10, 0, 0), port, nullptr, fresh, 254), 0);
    EXPECT_EQ(CountWrongPixels(device, RealRect(0, 0, 100, 60), 10,
                               [&](double x, double y, double* px, double* py) {
                                 *px = c.horizontal ? 100 - x : x;
                                 *py = c.vertical ? 60 - y : y;
                               }),
              0)
        << c.horizontal << c.vertical;
  }
}

// A 3 x 2 repeat grid draws each band piece six times, at the grid's offsets.
TEST_F(BandRendererTest, RepeatGridDrawsEveryPieceAtEachOffset) {
  TPrintItemList list;
  list.AppendNew(RealRect(0, 0, 20, 10));
  list.SetGrid(3, 2);
  list.SetGridSteps(25, 15);
  DevicePage device(800, 300);
  ASSERT_EQ(Print(list, device, 254, 10), 0);
  ASSERT_EQ(page.c.jobs, 1);  // 200 x 100 pixels: one band of 100 rows
  ASSERT_EQ(device.draws, 6);
  const IntRect expected[6] = {{0, 0, 200, 100},     {250, 0, 450, 100},   {500, 0, 700, 100},
                               {0, 150, 200, 250},   {250, 150, 450, 250}, {500, 150, 700, 250}};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(device.dests[size_t(i)] == expected[i]) << i;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(device.sources[size_t(i)].bottom, 100);
}

// Only bands that cross a piece rasterise it; a piece outside the band costs nothing.
TEST_F(BandRendererTest, PiecesOutsideABandAreSkipped) {
  TPrintItemList list;
  list.AppendNew(RealRect(0, 0, 100, 1));  // 1000 pixels wide: bands of 32 rows, 3.2 mm
  TPrintPlacement* low = list.AppendNew(RealRect(0, 0, 100, 1));
  low->placement.transform = RealTransform::Translation(0, 61);  // inside the band 60.8 .. 64
  DevicePage device(1000, 700);
  ASSERT_EQ(Print(list, device, 254, 10), 0);
  // 20 bands down the union; only the first and the last hold a piece.
  EXPECT_EQ(page.c.jobs, 2);
  EXPECT_EQ(device.draws, 2);
}

TEST_F(BandRendererTest, NothingToPrintAndFailures) {
  {  // no pixel size
    TPrintItemList list;
    list.AppendNew(RealRect(0, 0, 0.01, 50));
    DevicePage device(10, 10);
    EXPECT_EQ(Print(list, device, 254, 10), 0);
    EXPECT_EQ(device.draws, 0);
    TPrintItemList empty;
    EXPECT_EQ(Print(empty, device, 254, 10), 0);
    EXPECT_TRUE(empty.GetBounds() == RealRect::Raw(0, 0, 0, 0));
  }
  {  // the device fails on the second band: its code, no third band
    TPrintItemList list;
    list.AppendNew(RealRect(0, 0, 100, 60));
    DevicePage device(1000, 600);
    device.failAt = 2;
    EXPECT_EQ(Print(list, device, 254, 10), 1234);
    EXPECT_EQ(device.draws, 2);
    EXPECT_EQ(page.c.jobs, 2);
  }
}

// Cancel pressed while a piece is rasterised: -1, the piece is not drawn, the sweep stops.
TEST_F(BandRendererTest, CancelDuringRasterisingStopsThePage) {
  TPrintItemList list;
  list.AppendNew(RealRect(0, 0, 100, 60));
  page.c.finishAtOnce = false;
  int pumps = 0;
  PrintAbort::SetPump([&] { ++pumps; });
  page.c.duringRaster = [&] {
    if (page.c.jobs == 3) PrintAbort::SetAborted(true);
  };
  DevicePage device(1000, 600);
  EXPECT_EQ(Print(list, device, 254, 10), -1);
  EXPECT_EQ(device.draws, 2);
  EXPECT_EQ(page.c.pieces, 2);  // the third piece was never finished
  EXPECT_EQ(pumps, 5);          // before and during each of the first two, before the third
}

// A piece whose transform shrinks heights more than widths would need more rows than its band;
// it is kept to the band (and to the band memory).
TEST_F(BandRendererTest, APieceIsNeverTallerThanItsBand) {
  TPrintItemList list;
  TPrintPlacement* item = list.AppendNew(RealRect(0, 0, 1000, 100));
  // 10000 pixels wide -> bands of 4 rows (0.4 mm); 0.4 mm of paper is 0.48 mm of the piece, 4.8 rows.
  item->placement.transform = RealTransform::Affine(1, 0, 0, 1 / 1.2, 0, 0);
  DevicePage device(1000, 100);
  ASSERT_EQ(Print(list, device, 254, 1), 0);
  ASSERT_FALSE(page.c.areas.empty());
  for (const IntRect& a : page.c.areas) EXPECT_LE(a.bottom - a.top, 4);
  for (size_t i = 0; i < device.sources.size(); ++i) EXPECT_LE(device.sources[i].bottom, device.bitmapHeights[i]);
}

}  // namespace
