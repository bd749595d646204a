// Alignment and distribution: offsets for each mode, on both axes.
#include <gtest/gtest.h>

#include <vector>

#include "app/AlignRects.h"

namespace {

using Offsets = std::vector<std::pair<double, double>>;

Offsets Align(uint16_t mode, const std::vector<RealRect>& rects)
{
    std::vector<RealPoint> out(rects.size(), RealPoint{99, 99});
    AlignRects(mode, static_cast<int32_t>(rects.size()), rects.data(), out.data());
    Offsets o;
    for (const RealPoint& p : out)
        o.emplace_back(p.x, p.y);
    return o;
}

RealRect R(double l, double t, double r, double b) { return RealRect::Raw(l, t, r, b); }

}  // namespace

TEST(AlignRects, Modes)
{
    // Three rectangles: widths 10, 20, 10; heights 10, 10, 30.
    const std::vector<RealRect> three = {R(0, 0, 10, 10), R(50, 20, 70, 30), R(20, 40, 30, 70)};
    struct Case {
        uint16_t mode;
        Offsets offsets;
    };
    const Case cases[] = {
        {0x0001, {{0, 0}, {-50, 0}, {-20, 0}}},            // left edges to 0
        {0x0002, {{60, 0}, {0, 0}, {40, 0}}},              // right edges to 70
        {0x0003, {{30, 0}, {-25, 0}, {10, 0}}},            // centres to 35
        {0x0100, {{0, 0}, {0, -20}, {0, -40}}},            // top edges
        {0x0200, {{0, 60}, {0, 40}, {0, 0}}},              // bottom edges to 70
        {0x0301, {{0, 30}, {-50, 10}, {-20, -20}}},        // left edges and vertical centres (35)
        // Centres 5, 60, 25 spread from 5 to 60 in centre order (5, 25, 60): step 27.5.
        {0x0004, {{0, 0}, {0, 0}, {7.5, 0}}},
        // Equal gaps: union 0..70, widths 40, gap 15: order 0, 2, 1.
        {0x0005, {{0, 0}, {0, 0}, {5, 0}}},
        {0x0606, {{0, 0}, {0, 0}, {0, 0}}},                // unknown modes move nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(Align(c.mode, three), c.offsets) << std::hex << c.mode;
}

TEST(AlignRects, EdgeCases)
{
    EXPECT_EQ(Align(0x0505, {R(3, 3, 9, 9)}), (Offsets{{0, 0}}));
    EXPECT_TRUE(Align(0x0101, {}).empty());
    // Overlapping rectangles end up side by side with a negative gap, (30 - 60) / 2: the middle one moves to 5..25.
    EXPECT_EQ(Align(0x0005, {R(0, 0, 20, 5), R(2, 0, 22, 5), R(10, 0, 30, 5)}), (Offsets{{0, 0}, {3, 0}, {0, 0}}));
    // Equal centres keep their input order when distributed.
    const std::vector<RealRect> same = {R(0, 0, 10, 10), R(0, 0, 10, 10), R(90, 0, 100, 10)};
    EXPECT_EQ(Align(0x0004, same), (Offsets{{0, 0}, {45, 0}, {0, 0}}));
    int32_t byX[3], byY[3];
    const std::vector<RealRect> mixed = {R(50, 0, 60, 10), R(0, 20, 10, 30), R(50, 0, 60, 10)};
    SortByCenters(3, mixed.data(), byX, byY);
    EXPECT_EQ(std::vector<int32_t>(byX, byX + 3), (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(std::vector<int32_t>(byY, byY + 3), (std::vector<int32_t>{0, 2, 1}));
}
