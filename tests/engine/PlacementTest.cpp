// Placement of layout items: moves, centring, fitting, flips and clipping, as tables of cases.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/geometry/Placement.h"

namespace {

struct Box {
  double l, t, r, b;
};

// Allows 1e-9 on each edge and carries on after a failure, so one bad case reports all its wrong
// edges under its name.
void ExpectBox(const RealRect& got, const Box& want, const char* name) {
  EXPECT_NEAR(got.left, want.l, 1e-9) << name;
  EXPECT_NEAR(got.top, want.t, 1e-9) << name;
  EXPECT_NEAR(got.right, want.r, 1e-9) << name;
  EXPECT_NEAR(got.bottom, want.b, 1e-9) << name;
}

TEST(PlacementTest, MovesCentringAndFitting) {
  // The target is 290 wide and 280 high with its centre at (155, 160). A 100 by 50 box centred
  // there starts at 155 - 50 = 105 and 160 - 25 = 135; after the fit it is 290 by 145 and starts
  // at 10 and 160 - 72.5 = 87.5.
  const RealRect target = RealRect::Raw(10, 20, 300, 300);
  using Op = std::function<void(TPlacement&)>;
  struct Case {
    const char* name;
    // Steps run in list order on one placement, each starting from the box the previous step left.
    // In the bottom centre case the horizontal centring changes x only, so the bottom edge stays
    // at 300.
    std::vector<Op> ops;
    Box box;
  } cases[] = {
      {"move to", {[&](TPlacement& p) { p.MoveTo(target); }}, {10, 20, 110, 70}},
      {"top right", {[&](TPlacement& p) { p.MoveTopRightTo(target); }}, {200, 20, 300, 70}},
      {"bottom left", {[&](TPlacement& p) { p.MoveBottomLeftTo(target); }}, {10, 250, 110, 300}},
      {"bottom right", {[&](TPlacement& p) { p.MoveBottomRightTo(target); }}, {200, 250, 300, 300}},
      {"centre horizontally", {[&](TPlacement& p) { p.CenterHorizontallyIn(target); }}, {105, 0, 205, 50}},
      {"centre vertically", {[&](TPlacement& p) { p.CenterVerticallyIn(target); }}, {0, 135, 100, 185}},
      {"centre", {[&](TPlacement& p) { p.CenterIn(target); }}, {105, 135, 205, 185}},
      {"bottom centre",
       {[&](TPlacement& p) { p.MoveBottomLeftTo(target); }, [&](TPlacement& p) { p.CenterHorizontallyIn(target); }},
       {105, 250, 205, 300}},
      // 290 / 100 against 280 / 50: the width ratio 2.9; no translation.
      {"fit", {[&](TPlacement& p) { p.FitIn(target); }}, {0, 0, 290, 145}},
      {"fit and centre",
       {[&](TPlacement& p) { p.FitIn(target); }, [&](TPlacement& p) { p.CenterIn(target); }},
       {10, 87.5, 300, 232.5}},
      {"scale", {[&](TPlacement& p) { p.Scale(0.5f); }}, {0, 0, 50, 25}},
      {"fit into a square",
       {[&](TPlacement& p) { p.FitIn(RealRect::Raw(0, 0, 200, 200)); }},
       {0, 0, 200, 100}},
  };
  for (const auto& c : cases) {
    TPlacement p;
    p.Init(RealRect::Raw(0, 0, 100, 50));
    for (const auto& op : c.ops) op(p);
    ExpectBox(p.PageBox(), c.box, c.name);
  }
}

TEST(PlacementTest, FitOfAFlatBoxChangesNothing) {
  TPlacement p;
  // The height is zero, so 200 / 0 is no usable scale. The fit has to leave the transform alone
  // instead of applying the width ratio 2.
  p.Init(RealRect::Raw(0, 0, 100, 0));
  p.FitIn(RealRect::Raw(0, 0, 200, 200));
  EXPECT_EQ(p.transform, RealTransform::Identity());
}

TEST(PlacementTest, FlipsMirrorAboutTheCentreAndRestore) {
  TPlacement p;
  p.Init(RealRect::Raw(10, 0, 30, 40));
  // The 20 by 40 box now covers 100 to 120 and 100 to 140. Its local left edge is 10, not 0, so a
  // flip about the local origin would shift the box and fail below.
  p.MoveTo(RealRect::Raw(100, 100, 200, 200));
  const RealRect before = p.PageBox();
  // The result is the sign of the axis after the flip: -1 when mirrored, 1 when restored.
  EXPECT_EQ(p.FlipHorizontal(), -1);
  ExpectBox(p.PageBox(), {before.left, before.top, before.right, before.bottom}, "mirror keeps the box");
  // The local left edge now maps to the right edge of the box.
  const RealPoint leftEdge = p.transform.MapPoint({10, 0});
  EXPECT_NEAR(leftEdge.x, before.right, 1e-9);
  EXPECT_EQ(p.FlipHorizontal(), 1);
  EXPECT_EQ(p.transform.MapPoint({10, 0}).x, before.left);
  EXPECT_EQ(p.FlipVertical(), -1);
  EXPECT_NEAR(p.transform.MapPoint({10, 0}).y, before.bottom, 1e-9);
  EXPECT_EQ(p.FlipVertical(), 1);
  ExpectBox(p.PageBox(), {before.left, before.top, before.right, before.bottom}, "two flips");
}

TEST(PlacementTest, ClipToPageRect) {
  struct Case {
    const char* name;
    double scale;
    Box page, local;
  } cases[] = {
      {"inside", 2, {0, 0, 1000, 1000}, {0, 0, 100, 50}},
      {"cut", 2, {50, 20, 120, 1000}, {25, 10, 60, 50}},
      {"apart", 2, {300, 300, 400, 400}, {0, 0, 0, 0}},
      {"touching edge", 2, {200, 0, 400, 400}, {0, 0, 0, 0}},
      {"empty page rect", 2, {50, 50, 50, 60}, {0, 0, 0, 0}},
      {"singular: unchanged", 0, {300, 300, 400, 400}, {0, 0, 100, 50}},
  };
  for (const auto& c : cases) {
    TPlacement p;
    p.Init(RealRect::Raw(0, 0, 100, 50));
    // In local units the page rectangle is divided by 2: 50, 20, 120, 1000 becomes 25, 10, 60,
    // 500, and the local bottom edge cuts 500 to 50. Scale 0 has no inverse, so there the local
    // box must stay whole.
    p.transform = RealTransform::Affine(c.scale, 0, 0, c.scale, 0, 0);
    p.ClipToPageRect(RealRect::Raw(c.page.l, c.page.t, c.page.r, c.page.b));
    ExpectBox(p.local, c.local, c.name);
  }
}

}  // namespace
