// Point mapping into 20.12 positions.
#include <gtest/gtest.h>

#include <memory>

#include "engine/geometry/PointMapping.h"

namespace {

TEST(PointMappingTest, FixedAndIdentity) {
  // x becomes 2x + 10 and y becomes y / 2 - 4, then both are scaled by 4096, so (1.5, 8) gives 13
  // * 4096 and 0.
  const RealTransform t = RealTransform::Affine(2, 0, 0, 0.5, 10, -4);
  struct Case {
    float x, y, fx, fy;
  } cases[] = {{0, 0, 10 * 4096.f, -4 * 4096.f}, {1.5f, 8, 13 * 4096.f, 0}, {-5, 2, 0, -3 * 4096.f}};
  for (const auto& c : cases) {
    float x, y;
    MapToFixed(t, c.x, c.y, x, y);
    EXPECT_FLOAT_EQ(x, c.fx);
    EXPECT_FLOAT_EQ(y, c.fy);
    // The transform is passed but must have no effect here, and the factor 4096 is not applied.
    MapIdentity(t, c.x, c.y, x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  std::unique_ptr<TransformPair> pair(NewTransformPair(7, t));
  EXPECT_EQ(pair->tag, 7);
  EXPECT_EQ(pair->first, t);
  EXPECT_EQ(pair->second, RealTransform::Identity());
}

}  // namespace
