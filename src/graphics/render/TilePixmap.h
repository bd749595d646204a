#pragma once
// The 32-bit pixmap of an offscreen tile: blue, green, red and a fourth byte per pixel in memory
// order, over a rectangle (0, 0, width, height). Tiles reach their pixmaps only through this interface.

#include <cstdint>
#include <functional>

#include "foundation/IntRect.h"
#include "graphics/render/ToolkitImageSink.h"
#include "xvt/xvt_defs.h"

class TilePixmap {
public:
    virtual ~TilePixmap() = default;

    virtual IntRect Bounds() const = 0;
    int32_t Width() const { return Bounds().Width(); }
    int32_t Height() const { return Bounds().Height(); }

    // Strip `index` of the pixels inside `within`: its rectangle, the address of its first pixel and its
    // row step in bytes (an empty rectangle and a null address when nothing lies inside). True when
    // further strips follow.
    virtual bool GetStrip(int32_t index, const IntRect& within, IntRect* strip, uint8_t** first, long* stride) = 0;

    // One pixel; nothing outside the bounds (ReadPixel then answers false and leaves `out`).
    bool ReadPixel(int32_t x, int32_t y, uint32_t* out);
    void WritePixel(int32_t x, int32_t y, uint32_t value);
    // A rectangle of pixels to or from a buffer of 4 bytes per pixel, rows packed; false when the
    // rectangle does not lie inside the bounds.
    bool ReadRect(const IntRect& r, uint8_t* buffer);
    bool WriteRect(const IntRect& r, const uint8_t* buffer);
    // Sets every pixel inside `r` to `value`.
    void Fill(const IntRect& r, uint32_t value);

    // True when the pixmap can draw straight into the window (no conversion for its display).
    virtual bool CanDrawInto(WINDOW window) const = 0;
    // Draws the source part into the window at the destination.
    virtual void DrawInto(WINDOW window, const IntRect& source, const IntRect& destination, int flag) = 0;
};

// A pixmap over the 32-bit RGB image sink: one strip, drawn by the sink, which draws straight into
// a window of the screen's display kind.
class ToolkitPixmap : public TilePixmap {
public:
    ToolkitPixmap(int32_t width, int32_t height);
    ~ToolkitPixmap() override = default;

    bool IsValid() const { return sink_.IsValid(); }
    XVT_IMAGE Image() const { return sink_.GetImage(); }

    IntRect Bounds() const override { return IsValid() ? sink_.GetBounds() : IntRect(); }
    bool GetStrip(int32_t index, const IntRect& within, IntRect* strip, uint8_t** first, long* stride) override;
    bool CanDrawInto(WINDOW window) const override;
    void DrawInto(WINDOW window, const IntRect& source, const IntRect& destination, int flag) override;

private:
    TRgbImageSink sink_;
};

// Makes the pixmaps of the offscreen pool: a toolkit pixmap unless another maker is installed
// (an empty function restores the default). None when no pixmap can be made.
using TilePixmapMaker = std::function<TilePixmap*(int32_t width, int32_t height)>;
void SetTilePixmapMaker(TilePixmapMaker maker);
TilePixmap* MakeTilePixmap(int32_t width, int32_t height);
