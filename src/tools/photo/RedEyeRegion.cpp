/*
 * Finds the area of similar colour around a clicked point and turns it into a soft mask.
 * ComputeMask samples a reference colour and a tolerance, walks right and left from the point to
 * the edge of the match, and traces the boundary from both ends to get a box. Over that box it
 * computes similarity, smooths it, adds edge strength and stretches the result to 0..255. The
 * reference, the norm and the box are members that later steps read, so the order of the calls
 * matters.
 */
#include "tools/photo/RedEyeRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Directions in raster terms, with y growing downwards: up is y - 1.
constexpr int kUp = 1, kDown = 2, kRight = 3, kLeft = 4;

int TurnLeft(int d)
{
    switch (d) {
    case kUp: return kLeft;
    case kLeft: return kDown;
    case kDown: return kRight;
    default: return kUp;
    }
}

int TurnRight(int d)
{
    switch (d) {
    case kUp: return kRight;
    case kRight: return kDown;
    case kDown: return kLeft;
    default: return kUp;
    }
}

}  // namespace

// The weights add up to 16, so an even area keeps its value: nine times 200 gives 200.
int32_t RedEyeSmooth3x3(const int32_t v[9])
{
    static const int8_t k[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    int32_t sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += k[i] * v[i];
    return sum / 16;
}

RedEyeRegion::Step RedEyeRegion::StepOf(int dir)
{
    switch (dir) {
    case kUp: return {0, -1};
    case kDown: return {0, 1};
    case kRight: return {1, 0};
    default: return {-1, 0};
    }
}

void RedEyeRegion::SampleReference(int32_t x, int32_t y, uint8_t t1, uint8_t t2, uint8_t t3)
{
    for (int c = 0; c < 3; ++c) {
        int32_t v[9];
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                v[j * 3 + i] = int32_t((raster_.Pixel(x - 1 + i, y - 1 + j) >> (16 - 8 * c)) & 0xFF);
        reference[c] = uint8_t(RedEyeSmooth3x3(v));
    }
    // Uses the same weights as the distance in Similarity, so their ratio is a relative distance.
    // Thresholds 45, 31, 31 give a norm of about 54.2.
    norm = float(std::sqrt(0.5 * t1 * t1 + double(t2) * t2 + double(t3) * t3));
}

uint8_t RedEyeRegion::Similarity(uint32_t pixel) const
{
    const double dr = double((pixel >> 16) & 0xFF) - reference[0];
    const double dg = double((pixel >> 8) & 0xFF) - reference[1];
    const double db = double(pixel & 0xFF) - reference[2];
    const double dist = std::sqrt(0.5 * dr * dr + dg * dg + db * db);
    // A zero norm would divide by zero; every colour then counts as identical.
    if (norm == 0)
        return 255;
    const double rel = dist / norm;
    if (rel >= 1)
        return 0;
    // Falls from 255 at no distance to 183 at 0.2 of the norm and 45 at 0.5.
    return uint8_t(255 * std::exp(-6 * std::pow(rel, 1.8)));
}

// The limit of 180 accepts colours up to about 0.2 of the norm away. Column 0, row 0 and
// everything outside the raster never match, which also ends the walks.
bool RedEyeRegion::IsMatch(int32_t x, int32_t y)
{
    if (x <= 0 || x >= raster_.Width() || y <= 0 || y >= raster_.Height())
        return false;
    return Similarity(raster_.Pixel(x, y)) > 180;
}

void RedEyeRegion::Widen(int32_t x, int32_t y)
{
    if (x <= minX)
        minX = x;
    if (x >= maxX)
        maxX = x;
    if (y <= minY)
        minY = y;
    if (y >= maxY)
        maxY = y;
}

// Answers the last matching point. If the start itself does not match, that is one step behind it,
// so the trace then begins at the start.
void RedEyeRegion::WalkFrom(int32_t x, int32_t y, int dir, int32_t& ex, int32_t& ey)
{
    const Step s = StepOf(dir);
    while (IsMatch(x, y))
        x += s.dx, y += s.dy;
    ex = x - s.dx;
    ey = y - s.dy;
}

void RedEyeRegion::TraceFrom(int32_t x, int32_t y, int dir)
{
    WalkFrom(x, y, dir, walkEndX_, walkEndY_);
    walkDir_ = dir;
    const Step s = StepOf(dir);
    TraceBoundary(walkEndX_ + s.dx, walkEndY_ + s.dy, dir);
}

// Turns left on a matching pixel and right on any other, which keeps it on the boundary. It stops
// only when both the first point and the first direction recur, as a point can be crossed in
// several directions. The pixels just outside are counted too: a lone match at (10, 10) gives a
// box of 9..11 both ways.
void RedEyeRegion::TraceBoundary(int32_t x, int32_t y, int dir)
{
    const Step s = StepOf(walkDir_);
    const int32_t stopX = walkEndX_ + s.dx, stopY = walkEndY_ + s.dy;
    // The trace is a cycle through its start; the bound only guards against a raster whose pixels
    // change while it is read.
    const int64_t limit = 4 * (int64_t(raster_.Width()) + 3) * (int64_t(raster_.Height()) + 3) + 16;
    for (int64_t n = 0; n < limit; ++n) {
        Widen(x, y);
        dir = IsMatch(x, y) ? TurnLeft(dir) : TurnRight(dir);
        const Step d = StepOf(dir);
        x += d.dx;
        y += d.dy;
        if (x == stopX && y == stopY && dir == walkDir_)
            return;
    }
}

bool RedEyeRegion::ReferenceIsRed() const
{
    const int32_t r = reference[0], g = reference[1], b = reference[2];
    const int32_t lowest = std::min(g, b);
    if (r <= std::max(g, b) || r == 0)
        return false;
    // Integer products stand in for saturation and hue divisions. (200, 80, 60) has spread 140 and
    // hue 20 and passes; (220, 180, 150) has 70 and 30 and fails both tests.
    const int32_t spread = r - lowest;
    const int32_t hue = std::abs(g - b);
    return (2 * spread >= r && 2 * hue <= spread) || (4 * spread >= r && 4 * hue <= spread);
}

bool RedEyeRegion::ComputeMask(int32_t px, int32_t py, double sliderValue)
{
    // The fraction is dropped: slider 45.8 gives 45 for red and 31 for green and blue.
    const uint8_t v = uint8_t(int32_t(sliderValue));
    const double product = double(v) * 0.7;
    const uint8_t d = uint8_t(int32_t(product));
    SampleReference(px, py, v, d, d);
    const int32_t W = raster_.Width(), H = raster_.Height();
    // The box starts inside out so that the first traced point sets all four sides.
    minX = W, maxX = -W, minY = H, maxY = -H;
    TraceFrom(px, py, kRight);
    // Both traces widen the same box; if one walk stops at a hole inside the region, the other may
    // still reach the outer edge.
    TraceFrom(px, py, kLeft);
    mask.clear();
    width = height = 0;
    if (minX >= maxX || minY >= maxY)
        return false;
    int32_t x0 = std::max(minX, 0), y0 = std::max(minY, 0);
    int32_t x1 = std::min(maxX, W), y1 = std::min(maxY, H);
    // The extra pixel each way gives the filters below a border to read, since they write inner
    // pixels only. A box of 9..11 becomes 8..12, width 5.
    x0 -= 1, y0 -= 1, x1 += 1, y1 += 1;
    originX = x0;
    originY = y0;
    const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    width = w;
    height = h;
    const size_t n = size_t(w) * size_t(h);
    std::vector<uint8_t> G(n), L(n, 0), E(n, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            G[size_t(y) * w + x] = Similarity(raster_.Pixel(x0 + x, y0 + y));
    auto smoothInto = [&](const std::vector<uint8_t>& from, std::vector<uint8_t>& to) {
        for (int32_t y = 1; y <= h - 2; ++y)
            for (int32_t x = 1; x <= w - 2; ++x) {
                int32_t k[9];
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i)
                        k[j * 3 + i] = from[size_t(y - 1 + j) * w + (x - 1 + i)];
                to[size_t(y) * w + x] = uint8_t(RedEyeSmooth3x3(k));
            }
    };
    smoothInto(G, L);
    // The second pass writes back into G, whose outermost pixels keep their unsmoothed similarity.
    smoothInto(L, G);
    for (int32_t y = 1; y <= h - 2; ++y)
        for (int32_t x = 1; x <= w - 2; ++x) {
            const size_t i = size_t(y) * w + x;
            const float lap = 4.0f * G[i] - G[i - 1] - G[i + 1] - G[i - size_t(w)] - G[i + size_t(w)];
            // Dividing by 4 keeps the result within a byte, as the difference is at most 4 * 255.
            E[i] = uint8_t(std::fabs(lap) / 4.0f);
        }
    uint8_t lo = 255, hi = 0;
    for (size_t i = 0; i < n; ++i) {
        // Edges weigh twice as much as similarity: E 50 and G 200 give 100.
        const float r = (2.0f * E[i] + G[i]) / 3.0f;
        L[i] = uint8_t(r);
        if (lo >= r)
            lo = uint8_t(r);
        if (hi <= r)
            hi = uint8_t(r);
    }
    // Maps lo to 0 and hi to 255. With lo 20 and hi 190 the scale is 1.5 and the offset -30, so
    // 100 becomes 120. If all values are equal, the mask is 0 throughout.
    const float scale = hi != lo ? 255.0f / float(hi - lo) : 255.0f;
    const float offset = -(float(lo) * scale);
    mask.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const float m = float(L[i]) * scale + offset;
        mask[i] = uint16_t(m < 0 ? 0 : (m > 255 ? 255 : m));
    }
    return true;
}
