#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "engine/MemoryGridTable.h"
#include "engine/render/MaskGrid.h"
#include "graphics/geometry/OutlineMask.h"
#include "graphics/objects/BezierPath.h"

namespace {

// A small cell grid that records what the builder hands over.
struct FakeGrid {
  int32_t rows = 0, cols = 0;
  bool full16 = false;
  std::set<std::pair<int32_t, int32_t>> full;  // (col, row)
  std::map<std::pair<int32_t, int32_t>, std::array<uint16_t, 121>> cells;
  OutlineSegment* outline = nullptr;
  int32_t cropTop = 0, cropLeft = 0, cropRows = -1, cropCols = -1;
  ~FakeGrid() { FreeOutline(outline); }
};
struct FakeFilter {
  FakeGrid* grid;
  PerspectiveMatrix matrix;
  ~FakeFilter() { delete grid; }
};
int gGridsAlive = 0;
bool gRaiseInCell = false;

FakeGrid* G(TCellGrid* g) { return reinterpret_cast<FakeGrid*>(g); }

MaskGridHooks FakeHooks() {
  MaskGridHooks h;
  h.makeGrid = [](int32_t rows, int32_t cols) { ++gGridsAlive; auto* g = new FakeGrid;
    g->rows = rows;
    g->cols = cols;
    return reinterpret_cast<TCellGrid*>(g);
  };
  h.makeFull16 = []() {
    ++gGridsAlive;
    auto* g = new FakeGrid;
    g->rows = g->cols = 16;
    g->full16 = true;
    return reinterpret_cast<TCellGrid*>(g);
  };
  h.markFull = [](TCellGrid* g, int32_t c, int32_t r) { G(g)->full.insert({c, r}); };
  h.createCell = [](TCellGrid* g, int32_t c, int32_t r, int32_t levels, const uint16_t* s) {
    EXPECT_EQ(levels, 4);
    if (gRaiseInCell) ErrorFrame::Raise(12000, 1);
    std::array<uint16_t, 121> a;
    std::copy(s, s + 121, a.begin());
    G(g)->cells[{c, r}] = a;
  };
  h.crop = [](TCellGrid* g, int32_t top, int32_t left, int32_t rows, int32_t cols) {
    G(g)->cropTop = top;
    G(g)->cropLeft = left;
    G(g)->cropRows = rows;
    G(g)->cropCols = cols;
  };
  h.setOutline = [](TCellGrid* g, OutlineSegment* o) { G(g)->outline = o; };
  h.makeFilter = [](TCellGrid* g, const PerspectiveMatrix& m) {
    return reinterpret_cast<TPyramidFilter*>(new FakeFilter{G(g), m});
  };
  h.destroyGrid = [](TCellGrid* g) { --gGridsAlive; delete G(g); };
  return h;
}

class OutlineMaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gGridsAlive = 0;
    gRaiseInCell = false;
    ErrorFrame::ResetForTests();
    SetMaskGridHooks(FakeHooks());
  }
  void TearDown() override {
    delete filter;
    SetMaskGridHooks(EngineMaskGridHooks());
  }
  // Builds from a path; the filter is kept for the test.
  FakeFilter* Build(const BezierPath& path, float feather, uint8_t hard) {
    OutlineSegment* outline = path.ToOutline();
    TPyramidFilter* f = builder.Build(outline, feather, hard);
    delete filter;
    filter = reinterpret_cast<FakeFilter*>(f);
    return filter;
  }
  static PerspectivePoint Map(const PerspectiveMatrix& m, float x, float y) {
    PerspectivePoint out;
    PerspectiveMatrix::TransformPoint(out, m, PerspectivePoint{x, y});
    return out;
  }
  // The mask's value at a page point: 4096 in a full cell, else the nearest stored sample.
  int Coverage(float x, float y) const {
    const PerspectivePoint g = Map(filter->matrix, x, y);
    const bool cropped = filter->grid->cropRows > 0;
    const int32_t col = int32_t(std::floor(g.x)), row = int32_t(std::floor(g.y));
    const std::pair<int32_t, int32_t> key{col + (cropped ? filter->grid->cropLeft : 0),
                                          row + (cropped ? filter->grid->cropTop : 0)};
    if (filter->grid->full.count(key)) return 4096;
    auto it = filter->grid->cells.find(key);
    if (it == filter->grid->cells.end()) return 0;
    const int u = std::clamp(int((g.x - col) * 8 + 1.875f), 0, 10);
    const int v = std::clamp(int((g.y - row) * 8 + 1.875f), 0, 10);
    return it->second[size_t(v * 11 + u)];
  }
  OutlineMaskBuilder builder;
  FakeFilter* filter = nullptr;
};

BezierPath Polygon(std::initializer_list<RealPoint> pts, bool close = true) {
  BezierPath p;
  auto it = pts.begin();
  RealPoint first = *it, prev = *it;
  for (++it; it != pts.end(); ++it) {
    if (p.Count() == 0)
      p.MoveTo(prev, prev, *it, *it);
    else
      p.CurveTo(prev, *it, *it);
    prev = *it;
  }
  if (close) p.CurveTo(prev, first, first);
  return p;
}

TEST_F(OutlineMaskTest, HardParallelogramSkipsRasterising) {
  BezierPath p = Polygon({{10, 10}, {50, 20}, {60, 60}, {20, 50}});
  ASSERT_NE(Build(p, 0.5f, 1), nullptr);
  EXPECT_TRUE(builder.UsedParallelogram());
  EXPECT_TRUE(filter->grid->full16);
  struct { float x, y, gx, gy; } corners[] = {{10, 10, 0, 0}, {50, 20, 16, 0}, {20, 50, 0, 16}, {60, 60, 16, 16}};
  for (auto& c : corners) {
    const PerspectivePoint g = Map(filter->matrix, c.x, c.y);
    EXPECT_NEAR(g.x, c.gx, 1e-3) << c.x;
    EXPECT_NEAR(g.y, c.gy, 1e-3) << c.y;
  }
  // Without the hard edge the same figure is rasterised.
  ASSERT_NE(Build(p, 0.5f, 0), nullptr);
  EXPECT_FALSE(filter->grid->full16);
}

TEST_F(OutlineMaskTest, LevelFollowsTheFeatherShareOfTheSmallerSide) {
  BezierPath square = Polygon({{0, 0}, {100, 0}, {100, 200}, {0, 200}});
  struct { float feather; int level, q; } cases[] = {{5.3f, 0, 1}, {5.5f, 2, 2}, {12.4f, 2, 2}, {12.6f, 3, 3}, {30, 3, 3}};
  for (auto& c : cases) {
    ASSERT_NE(Build(square, c.feather, 0), nullptr) << c.feather;
    EXPECT_EQ(builder.Level(), c.level) << c.feather;
    EXPECT_EQ(builder.Q(), c.q) << c.feather;
    EXPECT_EQ(builder.RasterWidth() % 64, 0);
    EXPECT_EQ(builder.RasterHeight() % 64, 0);
    EXPECT_GT(builder.RasterWidth(), 100 * builder.Scale());
    // Fully covered well inside, empty well outside.
    EXPECT_GE(Coverage(50, 100), 4080) << c.feather;
    EXPECT_EQ(Coverage(-60, 100), 0) << c.feather;
  }
  // A hard edge forces level 0 whatever the feather.
  ASSERT_NE(Build(square, 30, 1), nullptr);
  EXPECT_EQ(builder.Level(), 0);
}

TEST_F(OutlineMaskTest, EvenOddRuleAndOpenFigures) {
  // Two overlapping squares as two figures: their overlap is outside the mask.
  BezierPath two = Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  BezierPath second = Polygon({{50, 50}, {150, 50}, {150, 150}, {50, 150}});
  ShapeRef ref(new BezierPath(second));
  two.AppendCopies(ref);
  ASSERT_NE(Build(two, 1.0f, 0), nullptr);
  EXPECT_EQ(builder.Q(), 1);
  EXPECT_EQ(Coverage(25, 25), 4096);
  EXPECT_EQ(Coverage(75, 75), 0);
  EXPECT_EQ(Coverage(125, 125), 4096);
  EXPECT_EQ(Coverage(125, 25), 0);

  // An open triangle is closed by a straight edge back to its start.
  BezierPath open = Polygon({{0, 0}, {200, 0}, {0, 200}}, false);
  ASSERT_NE(Build(open, 1.0f, 0), nullptr);
  EXPECT_EQ(Coverage(40, 40), 4096);
  EXPECT_EQ(Coverage(150, 150), 0);
}

// A comb crosses each scan row many times: every crossing is kept in its row's order while the
// crossing store grows.
TEST_F(OutlineMaskTest, ManyCrossingsPerRow) {
  BezierPath comb;
  std::vector<RealPoint> pts;
  for (int t = 0; t < 60; ++t) {
    pts.push_back({t * 20.0, 0});
    pts.push_back({t * 20.0, 300});
    pts.push_back({t * 20.0 + 10, 300});
    pts.push_back({t * 20.0 + 10, 0});
  }
  pts.push_back({1200, 0});
  pts.push_back({1200, 320});
  pts.push_back({-5, 320});
  pts.push_back({-5, 0});
  comb.MoveTo(pts[0], pts[0], pts[1], pts[1]);
  for (size_t i = 2; i < pts.size(); ++i) comb.CurveTo(pts[i - 1], pts[i], pts[i]);
  comb.CurveTo(pts.back(), pts[0], pts[0]);
  ASSERT_NE(Build(comb, 1.0f, 0), nullptr);
  EXPECT_EQ(Coverage(15, 150), 4096);    // inside a tooth
  EXPECT_EQ(Coverage(5, 150), 0);        // between two teeth
  EXPECT_EQ(Coverage(1185, 150), 0);
  EXPECT_EQ(Coverage(1195, 150), 4096);
  EXPECT_EQ(Coverage(600, 310), 4096);   // the comb's back
}

TEST_F(OutlineMaskTest, CropKeepsWrittenCellsAndTheCentre) {
  BezierPath square = Polygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
  ASSERT_NE(Build(square, 10, 0), nullptr);
  ASSERT_GT(builder.Q(), 1);
  const FakeGrid& g = *filter->grid;
  EXPECT_GT(g.cropRows, 0);
  for (const auto& [key, samples] : g.cells) {
    EXPECT_GE(key.first, g.cropLeft);
    EXPECT_LT(key.first, g.cropLeft + g.cropCols);
    EXPECT_GE(key.second, g.cropTop);
    EXPECT_LT(key.second, g.cropTop + g.cropRows);
  }
}

// A grid that cannot be cropped is kept whole, and the page-to-grid matrix matches it.
TEST_F(OutlineMaskTest, GridWithoutCropKeepsItsOrigin) {
  MaskGridHooks h = FakeHooks();
  h.crop = nullptr;
  SetMaskGridHooks(h);
  BezierPath square = Polygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
  ASSERT_NE(Build(square, 10, 0), nullptr);
  ASSERT_GT(builder.Q(), 1);
  EXPECT_EQ(filter->grid->cropRows, -1);
  EXPECT_GE(Coverage(20, 20), 4080);
  EXPECT_EQ(Coverage(-60, 20), 0);
}

// A raise inside a build ends that build with no mask and frees its grid; a raise with no frame
// open is refused and counted, and the process goes on.
TEST_F(OutlineMaskTest, RaisesYieldNoMaskAndNeverEndTheProcess) {
  gRaiseInCell = true;
  BezierPath square = Polygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
  EXPECT_EQ(Build(square, 1.0f, 0), nullptr);
  EXPECT_EQ(gGridsAlive, 0);
  EXPECT_EQ(ErrorFrame::Current(), nullptr);
  EXPECT_FALSE(ErrorFrame::Raise(13032, 5));
  EXPECT_EQ(ErrorFrame::UnhandledRaises(), 1);
}

TEST_F(OutlineMaskTest, CutoutShapeMask) {
  CutoutShape flat;
  flat.MoveTo({0, 0}, {0, 0}, {50, 0}, {50, 0});
  TPyramidFilter* mask = reinterpret_cast<TPyramidFilter*>(1);
  bool coarse = true;
  uint8_t fill = 9;
  EXPECT_FALSE(flat.MakeMask(100, &mask, &coarse, &fill));
  EXPECT_EQ(mask, nullptr);
  EXPECT_FALSE(coarse);

  CutoutShape shape(Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
  shape.SetFlag(0x1234);
  for (auto [feather, wantCoarse] : {std::pair{int16_t(39), true}, std::pair{int16_t(40), false}}) {
    EXPECT_TRUE(shape.MakeMask(feather, &mask, &coarse, &fill));
    EXPECT_EQ(coarse, wantCoarse);
    EXPECT_EQ(fill, 0x34);
    delete reinterpret_cast<FakeFilter*>(mask);
  }
  // Without the raster engine's grid there is no mask.
  SetMaskGridHooks(MaskGridHooks());
  EXPECT_FALSE(shape.MakeMask(100, &mask, &coarse, &fill));
}

// Cutout masks on the raster engine's own cell grid, sampled as contents sample them: full inside,
// nothing outside (also past the grid's edge), soft across the edge, for each way of building.
TEST(OutlineMaskEngineTest, CutoutMaskOnTheEngineGrid) {
  MemoryGridTable table;
  ErrorFrame::ResetForTests();
  const BezierPath square = Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  struct Case {
    float feather;
    uint8_t hard;
    int32_t level;
    bool parallelogram;
  };
  for (const Case c : {Case{1, 0, 0, false}, Case{10, 0, 2, false}, Case{20, 0, 3, false},
                       Case{10, 1, 0, true}}) {
    SCOPED_TRACE(c.feather + 100 * c.hard);
    OutlineMaskBuilder builder;
    OutlineSegment* outline = square.ToOutline();
    TPyramidFilter* mask = builder.Build(outline, c.feather, c.hard);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(builder.Level(), c.level);
    EXPECT_EQ(builder.UsedParallelogram(), c.parallelogram);
    ASSERT_TRUE(mask->Lock());
    auto at = [&](float x, float y) {
      int32_t v = 0;
      mask->ValueAt(v, x, y);
      return v;
    };
    for (auto [x, y] : {std::pair{50.f, 50.f}, {c.feather + 2, 50.f}, {50.f, 97.f - c.feather}})
      EXPECT_EQ(at(x, y), 4096) << x << "," << y;
    for (auto [x, y] : {std::pair{-40.f, 50.f}, {50.f, 100.f + 2 * c.feather + 2}, {-500.f, -500.f},
                        {900.f, 50.f}, {140.f, 140.f}})
      EXPECT_EQ(at(x, y), 0) << x << "," << y;
    if (!c.parallelogram) {
      // Across the left edge the value falls steadily from full to nothing.
      int32_t previous = 4096;
      bool soft = false;
      for (float x = 2 * c.feather + 2; x >= -2 * c.feather - 2; x -= 0.25f) {
        const int32_t v = at(x, 50);
        EXPECT_LE(v, previous + 16) << x;
        soft |= v > 256 && v < 3840;
        previous = v;
      }
      EXPECT_TRUE(soft);
      EXPECT_NEAR(at(0, 50), 2048, 700);
    }
    // The grid keeps the outline, in grid units.
    const CurveSegment* kept = mask->GetOutline();
    ASSERT_NE(kept, nullptr);
    int segments = 0;
    for (; kept; kept = kept->next) ++segments;
    EXPECT_EQ(segments, 4);
    mask->Unlock();
    delete mask;
  }
}

}  // namespace

// With no table to register the mask's grid in, the engine's filter cannot be made after the grid
// took the outline: the cutout shape's mask is refused and the outline is freed once.
TEST(OutlineMaskEngineTest, CutoutMaskWithoutAGridTableIsRefusedCleanly) {
  SetSharedGrids(nullptr);
  ASSERT_EQ(SharedGrids(), nullptr);
  ErrorFrame::ResetForTests();
  SetMaskGridHooks(EngineMaskGridHooks());
  CutoutShape shape(Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
  TPyramidFilter* mask = reinterpret_cast<TPyramidFilter*>(1);
  EXPECT_FALSE(shape.MakeMask(100, &mask, nullptr, nullptr));
  EXPECT_EQ(mask, nullptr);
  // Without hooks at all, the builder frees the outline it was given.
  SetMaskGridHooks(MaskGridHooks());
  OutlineMaskBuilder builder;
  EXPECT_EQ(builder.Build(shape.ToOutline(), 2, 0), nullptr);
  SetMaskGridHooks(EngineMaskGridHooks());
}
