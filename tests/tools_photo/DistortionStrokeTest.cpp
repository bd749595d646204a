// The distortion tool's numbers: the stroke strength of the slider's ends, the bow drawn while
// dragging, and the strength kept in the user's preferences.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/photo/DistortionStroke.h"

TEST(DistortionStrokeTest, StrengthOfTheSlider)
{
    const struct {
        float intensity;
        int32_t strength;
    } table[] = {{100, 0}, {0, 4096}, {70, 1228}, {50, 2048}, {99, 40}};
    for (const auto& row : table)
        EXPECT_EQ(DistortionStrength(row.intensity), row.strength) << row.intensity;
}

TEST(DistortionStrokeTest, TheBowAcrossTheDrag)
{
    // A drag of no length puts every point on the current point.
    for (const CPoint& c : DistortionBow(CPoint(5, 5), CPoint(5, 5), 40))
        EXPECT_EQ(c, CPoint(5, 5));
    // A drag of 10 to the right at v = 100 (s = 0.25): the middle point is q, the ends lie
    // 2.5 across and bend back by (1 - e^-4) of the drag.
    const auto bow = DistortionBow(CPoint(0, 0), CPoint(10, 0), 100);
    EXPECT_EQ(bow[8], CPoint(10, 0));
    const double back = 10 * (1 - std::exp(-4.0));
    EXPECT_NEAR(bow[0].x, 10 - back, 1e-4);
    EXPECT_NEAR(bow[0].y, -2.5, 1e-4);
    EXPECT_NEAR(bow[16].x, 10 - back, 1e-4);
    EXPECT_NEAR(bow[16].y, 2.5, 1e-4);
    // At v = 0 the half-width is 8.25 drag lengths.
    EXPECT_NEAR(DistortionBow(CPoint(0, 0), CPoint(0, 2), 0)[16].x, -16.5, 1e-4);
}
