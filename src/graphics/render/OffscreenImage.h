#pragma once
// The 32-bit image an offscreen view draws into and copies to its window: a toolkit image of the
// view's size seen as a pixel block (rows, locking) with scrolling, filling, drawing and copying.
// Pixels are blue, green, red and a fourth byte in memory order.

#include <cstdint>

#include "engine/render/PixelKernels.h"
#include "graphics/render/TilePixmap.h"
#include "xvt/xvt_defs.h"

class OffscreenImage : public PixelBlock, public ToolkitPixmap {
public:
    OffscreenImage(uint16_t width, uint16_t height);
    ~OffscreenImage() override = default;

    // A new image, or none when the toolkit cannot make it.
    static OffscreenImage* Create(uint16_t width, uint16_t height);

    void Reserved() override {}
    uint32_t* RowPointer(int32_t row) override { return reinterpret_cast<uint32_t*>(Row(row)); }

    // Pixels from one row's start to the next's.
    virtual int16_t RowPixels() const { return rowStride_; }
    virtual uint8_t* Row(int32_t y);
    // Moves a row address one row on (answers the step in bytes) or back.
    virtual int32_t NextRow(uint8_t*& row);
    virtual void PrevRow(uint8_t*& row);
    // Moves the content by (dx, dy); the strips that become free keep old pixels. -1 when nothing
    // of the image stays in view.
    virtual int32_t Scroll(int16_t dx, int16_t dy);
    // Fills the part of the rectangle inside the image with a colour.
    virtual void FillRect(const RCT& r, uint8_t red, uint8_t green, uint8_t blue);
    virtual void DrawTo(WINDOW window, const RCT& source, const RCT& destination);
    virtual void CopyTo(OffscreenImage* target, const RCT& source, const RCT& destination);

    uint8_t* PixelAddress(int32_t x, int32_t y) { return Row(y) + int64_t(x) * 4; }
    uint16_t ImageWidth() const { return PixelBlock::width; }
    uint16_t ImageHeight() const { return PixelBlock::height; }

private:
    int16_t rowStride_ = 0;
};
