#pragma once
// The 32-bit pixmap of an offscreen tile: blue, green, red and a fourth byte per pixel in memory
// order, over a rectangle (0, 0, width, height). Tiles reach their pixmaps only through this interface.

#include <cstdint>
#include <functional>

#include "foundation/IntRect.h"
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

// A pixmap over a toolkit image of the 32-bit RGB format.
class ToolkitPixmap : public TilePixmap {
public:
    ToolkitPixmap(int32_t width, int32_t height);
    ~ToolkitPixmap() override;

    bool IsValid() const { return image_ != nullptr; }
    XVT_IMAGE Image() const { return image_; }

    IntRect Bounds() const override { return IntRect(0, 0, width_, height_); }
    bool GetStrip(int32_t index, const IntRect& within, IntRect* strip, uint8_t** first, long* stride) override;
    bool CanDrawInto(WINDOW window) const override;
    void DrawInto(WINDOW window, const IntRect& source, const IntRect& destination, int flag) override;

private:
    XVT_IMAGE image_ = nullptr;
    int32_t width_;
    int32_t height_;
};

// Makes the pixmaps of the offscreen pool: a toolkit pixmap unless another maker is installed
// (an empty function restores the default). None when no pixmap can be made.
using TilePixmapMaker = std::function<TilePixmap*(int32_t width, int32_t height)>;
void SetTilePixmapMaker(TilePixmapMaker maker);
TilePixmap* MakeTilePixmap(int32_t width, int32_t height);

// The converter that draws complete tiles on a display the pixmaps cannot draw into directly.
class TileDisplayConverter {
public:
    virtual ~TileDisplayConverter() = default;
    virtual bool CanDrawInto(WINDOW window) const = 0;
    // Takes rows of 32-bit pixels for the strip rectangle.
    virtual void TakeRows(const uint8_t* rows, long stride, const IntRect& strip, int flag) = 0;
    virtual void DrawInto(WINDOW window, const IntRect& source, const IntRect& destination, int flag) = 0;
};

// The shell's display converter maker (rectangle, display kind, window); none while not installed.
using TileDisplayConverterMaker = std::function<TileDisplayConverter*(const IntRect& r, short kind, WINDOW window)>;
void SetTileDisplayConverterMaker(TileDisplayConverterMaker maker);
TileDisplayConverter* MakeTileDisplayConverter(const IntRect& r, short kind, WINDOW window);
