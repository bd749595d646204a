#pragma once
// How the red-eye tool finds a pupil: the clicked colour smoothed over 3 x 3 pixels, the connected
// region of similar colours traced around its boundary, and a soft mask (0..255) of the region's
// similarity and edges over the traced box.
#include <cstdint>
#include <vector>

// Pixels 0x00RRGGBB of a raster of width x height; a point outside reads 0 (black).
class RedEyeRaster {
public:
    virtual ~RedEyeRaster() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual uint32_t Pixel(int32_t x, int32_t y) = 0;
};

class RedEyeRegion {
public:
    explicit RedEyeRegion(RedEyeRaster& raster) : raster_(raster) {}

    // The mask around the point for the slider value (10..80); false when the traced box is empty.
    bool ComputeMask(int32_t x, int32_t y, double sliderValue);

    void SampleReference(int32_t x, int32_t y, uint8_t t1, uint8_t t2, uint8_t t3);
    uint8_t Similarity(uint32_t pixel) const;
    // Whether the sampled colour may be a pupil the flash made red: red the strongest component,
    // saturated to at least one half within 30 degrees of red in hue, or a light red (a pupil
    // sampled beside its catchlight: saturated to at least a quarter, within 15 degrees). Grey,
    // skin, orange and the other hues are plainly not.
    bool ReferenceIsRed() const;
    bool IsMatch(int32_t x, int32_t y);

    // The traced box before clamping and widening.
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The mask: its top-left corner in the raster, its size and its values (0..255) row by row.
    int32_t originX = 0, originY = 0, width = 0, height = 0;
    std::vector<uint16_t> mask;
    uint8_t reference[3] = {0, 0, 0};  // red, green, blue
    float norm = 0;

private:
    struct Step {
        int32_t dx, dy;
    };
    static Step StepOf(int dir);
    void Widen(int32_t x, int32_t y);
    void WalkFrom(int32_t x, int32_t y, int dir, int32_t& ex, int32_t& ey);
    void TraceFrom(int32_t x, int32_t y, int dir);
    void TraceBoundary(int32_t x, int32_t y, int dir);

    RedEyeRaster& raster_;
    int32_t walkEndX_ = 0, walkEndY_ = 0;
    int walkDir_ = 0;
};

// The 3 x 3 smoothing of the tool: 1 2 1 / 2 4 2 / 1 2 1, the sum divided by 16.
int32_t RedEyeSmooth3x3(const int32_t v[9]);
