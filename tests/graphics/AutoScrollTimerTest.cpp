#include <gtest/gtest.h>

#include <vector>

#include "framework/core/CView.h"
#include "graphics/AutoScrollTimer.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"

namespace {

int32_t gNow = 0;
int32_t FakeClock() { return gNow; }

class AutoScrollTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGlobalClassLib::ResetIds();
        CUnits::SetCurrent(nullptr);
        lib_ = new CGlobalClassLib;
        gNow = 5000;
        AutoScrollTimer::SetClockForTests(&FakeClock);
    }
    void TearDown() override
    {
        AutoScrollTimer::SetClockForTests(nullptr);
        delete lib_;
    }
    CGlobalClassLib* lib_ = nullptr;
};

TEST_F(AutoScrollTimerTest, InnerRectangleAndOffsets)
{
    CView wide(nullptr, CRect(0, 0, 600, 300));
    AutoScrollTimer t(&wide);
    const CRect inner = t.GetInnerRect();
    EXPECT_FLOAT_EQ(inner.left, 30);
    EXPECT_FLOAT_EQ(inner.top, 16);
    EXPECT_FLOAT_EQ(inner.right, 570);
    EXPECT_FLOAT_EQ(inner.bottom, 284);

    CView small(nullptr, CRect(0, 0, 40, 40));
    EXPECT_FLOAT_EQ(AutoScrollTimer(&small).GetInnerRect().left, 40.0f / 3);

    const struct {
        CPoint p;
        bool inZone;
        float dx, dy;
    } rows[] = {
        {CPoint(610, 150), true, -40, 0},   // beyond the right edge
        {CPoint(300, 5), true, 0, 11},      // in the zone by its vertical position only
        {CPoint(10, 290), true, 20, -6},    // a corner
        {CPoint(570, 284), false, 0, 0},    // on the inner edges: inside
        {CPoint(300, 150), false, 0, 0},
        {CPoint(-20, -30), true, 50, 46},   // beyond the top-left corner
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.p.x << "," << r.p.y);
        EXPECT_EQ(t.IsInScrollZone(r.p) != 0, r.inZone);
        CPoint o(99, 99);
        t.OffsetPointIntoFrame(o, r.p);
        EXPECT_FLOAT_EQ(o.x, r.dx);
        EXPECT_FLOAT_EQ(o.y, r.dy);
    }
}

TEST_F(AutoScrollTimerTest, StepsComeFasterWhileThePointerStaysAndRestartOnReentry)
{
    CView view(nullptr, CRect(0, 0, 600, 300));
    AutoScrollTimer t(&view);
    const CPoint edge(590, 150);
    CPoint offset;
    // Reports every millisecond: the steps come 1000 ms after entry, then ever faster.
    std::vector<int32_t> gaps;
    int32_t last = gNow;
    for (int ms = 0; ms < 2100 && gaps.size() < 12; ++ms, ++gNow)
        if (t.Check(&view, edge, 0, 0, 0, offset)) {
            EXPECT_FLOAT_EQ(offset.x, -20);
            EXPECT_FLOAT_EQ(offset.y, 0);
            gaps.push_back(gNow - last);
            last = gNow;
        }
    EXPECT_EQ(gaps, (std::vector<int32_t>{1000, 500, 250, 125, 62, 31, 15, 7, 3, 1, 1, 1}));

    // Leaving the zone and coming back waits the first interval again.
    EXPECT_FALSE(t.Check(&view, CPoint(300, 150), 0, 0, 0, offset));
    EXPECT_FALSE(t.IsActive());
    const int32_t entered = gNow;
    EXPECT_FALSE(t.Check(&view, edge, 0, 0, 0, offset));
    gNow = entered + 999;
    EXPECT_FALSE(t.Check(&view, edge, 0, 0, 0, offset));
    gNow = entered + 1000;
    EXPECT_TRUE(t.Check(&view, edge, 0, 0, 0, offset));

    // Without reports nothing happens; the next report after a long pause is one step.
    gNow += 60000;
    EXPECT_TRUE(t.Check(&view, edge, 0, 0, 0, offset));
}

}  // namespace
