#pragma once
// The clone brush's painter: the 8-bit coverage mask of one stroke group in view pixels, soft
// dabs stamped along each stroke, a preview that blends the photo's destination and source pixels
// into an offscreen image for the picture view's window (at most every 40 ms while painting), and
// the commit that turns the halved mask into one clone stage on the picture's cloning overlay.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/images/MaskClone.h"
#include "graphics/render/SoftBrushKernel.h"

class TImagePicture;

// The preview's offscreen image: 32-bit pixels with blue, green, red in bytes 0..2.
class ClonePreviewTarget {
public:
    virtual ~ClonePreviewTarget() = default;
    virtual uint8_t* RowAddress(int32_t row) = 0;
    // Shows the rectangle (right and bottom exclusive) of the image.
    virtual void Show(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void Resize(int32_t width, int32_t height) = 0;
};

// A preview image kept in memory; Show only counts.
class MemoryPreviewTarget : public ClonePreviewTarget {
public:
    uint8_t* RowAddress(int32_t row) override { return pixels.data() + size_t(row) * size_t(width) * 4; }
    void Show(int32_t, int32_t, int32_t, int32_t) override { ++shown; }
    void Resize(int32_t w, int32_t h) override
    {
        width = w;
        height = h;
        pixels.assign(size_t(w) * size_t(h) * 4, 0);
    }
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0, shown = 0;
};

// What the clone brush reads from the cloning window's sliders: scale = scale slider / 100, at
// least 0.2; pressure = pressure slider x 0.7; brush size = the brushes slider, reduced for a
// reduced copy (size = trunc((scale x 5 + 1) x (size x 50) / 600) below scale 1), at least 8.
struct CloneBrushSettings {
    float scale = 1;
    float pressure = 0;
    int32_t size = 8;
};
CloneBrushSettings ReadCloneBrush(double brushesSlider, double pressureSlider, double scaleSlider);

class CloneStrokePainter {
public:
    CloneStrokePainter();
    virtual ~CloneStrokePainter();
    CloneStrokePainter(const CloneStrokePainter&) = delete;
    CloneStrokePainter& operator=(const CloneStrokePainter&) = delete;

    void SetBrush(int32_t size);
    void Setup(TImagePicture* picture, float placementX, float placementY, float step, int32_t width, int32_t height,
               float sourceX, float sourceY, float anchorX, float anchorY, float scale, ClonePreviewTarget* preview);
    // Clamps the point into the buffer (in place) and stamps dabs from the last point to it.
    void StrokeTo(int32_t& x, int32_t& y, int32_t strength);
    void AddDirty(int32_t x, int32_t y, int32_t r);
    void Render();
    void Flush();
    void RenderPainted();
    // Pushes the group's stage onto the picture's overlay; false when nothing was painted.
    bool Commit();
    bool PaintedBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    void HalveMask();

    int32_t Stride() const { return stride_; }
    int32_t Rows() const { return rows_; }
    const uint8_t* Buffer() const { return buffer_.data(); }
    const SoftBrushKernel* Dab() const { return dab_.get(); }
    int32_t SpacingSquared() const { return spacing2_; }
    bool DirtyOpen() const { return !dirtyEmpty_; }
    void DirtyRect(int32_t& l, int32_t& t, int32_t& r, int32_t& b) const { l = dl_, t = dt_, r = dr_, b = db_; }
    // The clock in milliseconds; tests may put their own in.
    using Clock = int64_t (*)();
    static void SetClock(Clock clock);

private:
    void StampAt(int32_t x, int32_t y, int32_t s);

    std::unique_ptr<SoftBrushKernel> dab_;
    std::vector<uint8_t> buffer_;
    int32_t stride_ = 0, rows_ = 0;
    int32_t lastX_ = 0, lastY_ = 0;
    bool hasLast_ = false;
    int32_t spacing2_ = 0;
    TImagePicture* picture_ = nullptr;
    float placementX_ = 0, placementY_ = 0, step_ = 1;
    float sourceX_ = 0, sourceY_ = 0, anchorX_ = 0, anchorY_ = 0, scale_ = 1;
    ClonePreviewTarget* preview_ = nullptr;
    int32_t dl_ = 0, dt_ = 0, dr_ = 0, db_ = 0;
    int64_t dirtyStart_ = 0;
    bool dirtyEmpty_ = true;
};
