/*
 * Checks the search for the row with the strongest vertical step in each column of a small grid.
 * Grid makes a grey picture, BandEdgeImage turns it into one byte of edge strength per cell, and
 * BandPeakRows picks one row per column from those bytes. The strength image comes from the pool
 * and is the caller's to free. The allocation test replaces an allocator hook that outlives the
 * call, so it has to be put back before other code relies on it.
 */
#include "engine/masks/BandEdge.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/MemoryPool.h"

namespace {

// A W x H grid of grey pixels (the same value in the three colour bytes).
std::vector<uint8_t> Grid(int32_t W, int32_t H, uint8_t (*value)(int32_t x, int32_t y)) {
  std::vector<uint8_t> g(size_t(W) * size_t(H) * 4);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      uint8_t* p = &g[(size_t(y) * size_t(W) + size_t(x)) * 4];
      p[0] = 0xEE;  // unused byte
      p[1] = p[2] = p[3] = value(x, y);
    }
  return g;
}

struct Edge {
  uint8_t* data;
  explicit Edge(uint8_t* d) : data(d) {}
  // Runs also when an ASSERT leaves the test early, so the pool block goes back on that path too.
  ~Edge() { PoolFree(data); }
};

std::vector<int32_t> Rows(const std::vector<uint8_t>& grid, int32_t W, int32_t H, bool smooth) {
  Edge e(BandEdgeImage(grid.data(), W, H));
  // ASSERT macros need a function returning void, so this expects and then guards the use of the
  // pointer itself.
  EXPECT_NE(e.data, nullptr);
  // No row is numbered -7, so a column that was never written fails the caller's comparison.
  std::vector<int32_t> rows(size_t(W), -7);
  if (e.data) {
    EXPECT_TRUE(BandPeakRows(e.data, W, H, smooth, rows.data()));
  }
  return rows;
}

TEST(BandEdge, UniformGridGivesZerosAndTheMiddleRow) {
  const auto g = Grid(20, 18, [](int32_t, int32_t) -> uint8_t { return 90; });
  Edge e(BandEdgeImage(g.data(), 20, 18));
  ASSERT_NE(e.data, nullptr);
  for (int32_t i = 0; i < 20 * 18; ++i) ASSERT_EQ(e.data[i], 0) << i;
  // With no step anywhere there is no peak to find, and each column falls back to H / 2 = 18 / 2 =
  // 9.
  for (int32_t r : Rows(g, 20, 18, true)) EXPECT_EQ(r, 9);
}

TEST(BandEdge, StepIsStoredOnTheLowerRowBothWays) {
  // Rows 0..5 dark, 6.. light; then the reverse: the same value, on row 6.
  const auto down = Grid(20, 18, [](int32_t, int32_t y) -> uint8_t { return y <= 5 ? 40 : 70; });
  const auto up = Grid(20, 18, [](int32_t, int32_t y) -> uint8_t { return y <= 5 ? 70 : 40; });
  Edge a(BandEdgeImage(down.data(), 20, 18));
  Edge b(BandEdgeImage(up.data(), 20, 18));
  ASSERT_TRUE(a.data && b.data);
  EXPECT_EQ(a.data[6 * 20 + 4], 120);  // 4 x 30 weighted units
  EXPECT_EQ(b.data[6 * 20 + 4], 120);
  // The row above the step stays 0, so row 6 is the only candidate in the column.
  EXPECT_EQ(a.data[5 * 20 + 4], 0);
  for (int32_t r : Rows(down, 20, 18, true)) EXPECT_EQ(r, 6);
}

TEST(BandEdge, SaturatedStepsGoToTheUpperRow) {
  // Two steps of 4 x 100 units saturate at 255: rows 4 and 9 tie, row 4 wins.
  const auto g = Grid(16, 18, [](int32_t, int32_t y) -> uint8_t { return y < 4 ? 0 : (y < 9 ? 100 : 200); });
  Edge e(BandEdgeImage(g.data(), 16, 18));
  ASSERT_NE(e.data, nullptr);
  EXPECT_EQ(e.data[4 * 16 + 3], 255);
  EXPECT_EQ(e.data[9 * 16 + 3], 255);
  EXPECT_EQ(BandPeakRow(e.data, 16, 18, 3), 4);
}

TEST(BandEdge, RunningMedianReplacesAStrayColumnAndKeepsTheEnds) {
  const int32_t src[9] = {1, 7, 5, 5, 12, 5, 5, 3, 9};
  int32_t dst[9] = {};
  // At index 4 the window is 5, 5, 12, 5, 5, whose median 5 replaces the 12. The two values at
  // either end lack a full window and are copied, which is why 7 and 3 survive.
  RunningMedian5(src, dst, 9);
  const int32_t want[9] = {1, 7, 5, 5, 5, 5, 5, 3, 9};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(dst[i], want[i]) << i;
  // Four values cannot fill a window of five, so all of them come back unchanged.
  const int32_t few[4] = {4, 1, 9, 2};
  int32_t out[4] = {};
  RunningMedian5(few, out, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], few[i]);

  // Slot 0 holds the count and the sorted values follow it. Five inserts therefore need six slots,
  // and equal values are kept: 5 appears twice.
  int32_t list[6] = {0};
  for (int32_t v : {5, 2, 5, 9, 1}) SortedInsert(list, v);
  const int32_t sorted[6] = {5, 1, 2, 5, 5, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list[i], sorted[i]);
}

// The fixed per-column arrays of the original design: grids wider than they hold, or too small,
// are refused instead of written past.
TEST(BandEdge, SizesOutsideTheArraysAreRefused) {
  const struct {
    int32_t W, H;
    bool valid;
  } cases[] = {{3, 3, true},     {kBandMaxColumns, 18, true}, {kBandMaxColumns + 1, 18, false},
               {2, 18, false},   {18, 2, false},              {18, kBandMaxRows + 1, false},
               {-5, 18, false},  {18, kBandMaxRows, true}};
  for (const auto& c : cases) EXPECT_EQ(BandGridSizeValid(c.W, c.H), c.valid) << c.W << "x" << c.H;

  // The buffers have the full refused size, so the test itself stays within bounds whatever the
  // functions do.
  std::vector<uint8_t> wide(size_t(kBandMaxColumns + 1) * 4 * 4, 50);
  EXPECT_EQ(BandEdgeImage(wide.data(), kBandMaxColumns + 1, 4), nullptr);
  std::vector<uint8_t> edge(size_t(kBandMaxColumns + 1) * 4, 0);
  std::vector<int32_t> rows(size_t(kBandMaxColumns + 1), -7);
  EXPECT_FALSE(BandPeakRows(edge.data(), kBandMaxColumns + 1, 4, true, rows.data()));
  // The last entry belongs to the first column past the limit; it must still hold its starting
  // value after the refusal.
  EXPECT_EQ(rows.back(), -7);

  // The widest accepted grid works end to end.
  const auto g = Grid(kBandMaxColumns, 5, [](int32_t, int32_t y) -> uint8_t { return y < 3 ? 10 : 200; });
  for (int32_t r : Rows(g, kBandMaxColumns, 5, true)) ASSERT_EQ(r, 3);
}

int gCalls = 0;
int gFailAt = 0;
// Counts calls from 1 and fails only call number gFailAt; the others are passed on to the pool, so
// their blocks can be freed with PoolFree. Reset gCalls before each run.
void* FailingAllocator(size_t n) { return ++gCalls == gFailAt ? nullptr : PoolAlloc(n); }

TEST(BandEdge, AllocationFailuresAreReported) {
  const auto g = Grid(20, 18, [](int32_t, int32_t y) -> uint8_t { return y < 7 ? 10 : 200; });
  SetBandEdgeAllocator(FailingAllocator);
  // BandEdgeImage asks for three blocks, and losing any one of them must give nullptr. With
  // gFailAt = 4 the failing call is never reached and the image is made.
  for (int failAt = 1; failAt <= 3; ++failAt) {
    gCalls = 0;
    gFailAt = failAt;
    EXPECT_EQ(BandEdgeImage(g.data(), 20, 18), nullptr) << failAt;
  }
  gCalls = 0;
  gFailAt = 4;
  Edge e(BandEdgeImage(g.data(), 20, 18));
  ASSERT_NE(e.data, nullptr);
  gCalls = 0;
  gFailAt = 1;
  std::vector<int32_t> rows(20, -7);
  EXPECT_FALSE(BandPeakRows(e.data, 20, 18, true, rows.data()));
  // A failed call leaves the caller's rows as they were.
  EXPECT_EQ(rows[0], -7);
  // nullptr ends the use of FailingAllocator, so the same call on the same image now succeeds and
  // finds the step at row 7.
  SetBandEdgeAllocator(nullptr);
  EXPECT_TRUE(BandPeakRows(e.data, 20, 18, true, rows.data()));
  EXPECT_EQ(rows[5], 7);
}

}  // namespace
