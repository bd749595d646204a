#pragma once
// Sinks over one toolkit image each (monochrome, 8-bit colour-mapped, RGB): rows of pixels move in
// and out as 32-bit 0x00RRGGBB pixels, packed blue-green-red bytes, or the image's native form. The
// colour-mapped sinks turn colours into indices through an inverse colour map: a 32 x 32 x 32 cube
// giving, for each 5-bit colour cell, the nearest colour-table entry.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/IntRect.h"
#include "xvt/xvt_defs.h"

class TToolkitImageSink {
public:
    virtual ~TToolkitImageSink();
    TToolkitImageSink(const TToolkitImageSink&) = delete;
    TToolkitImageSink& operator=(const TToolkitImageSink&) = delete;

    // The image's area in the caller's coordinates.
    const IntRect& GetBounds() const { return bounds_; }
    // 1 monochrome, 4 colour-mapped 256, 6 true colour.
    virtual short GetDisplayKind() const = 0;

    // One pixel in native form; points outside the bounds are ignored (reading gives 0).
    virtual void SetNativePixel(uint32_t value, const IntPoint& p) = 0;
    virtual void GetNativePixel(const IntPoint& p, uint32_t* value) const = 0;
    // One pixel as 0x00RRGGBB through the toolkit.
    void SetPixel(COLOR colour, const IntPoint& p);
    COLOR GetPixel(const IntPoint& p) const;

    // Rows of a rectangle inside the bounds; each returns the rows done (0 for a rectangle that is
    // empty or not inside the bounds). Native rows: monochrome 32-bit words of 32 pixels (leftmost in
    // bit 31), 8-bit index bytes, RGB 32-bit pixels.
    virtual long ReadNativeRows(const IntRect& r, void* buffer, long stride) const = 0;
    virtual long WriteNativeRows(const void* buffer, long stride, const IntRect& r) = 0;
    // Packed 3-byte pixels: blue, green, red.
    virtual long ReadRgbRows(const IntRect& r, uint8_t* buffer, long stride) const = 0;
    virtual long WriteRgbRows(const uint8_t* buffer, long stride, const IntRect& r) = 0;
    // 32-bit pixels 0x00RRGGBB; dithering: 0 none, 1 error diffusion, 2 exact colours kept.
    virtual long ReadPixelRows(const IntRect& r, uint32_t* buffer, long stride) const = 0;
    virtual long WritePixelRows(const uint32_t* buffer, long stride, const IntRect& r, int dithering) = 0;

    // The first pixel of row top + k of the rectangle inside the image, that row's rectangle and a
    // count of 0; answers the rows left after it (none pointed at when the row is outside).
    long GetRowPointer(long k, const IntRect& r, IntRect* row, uint8_t** pointer, long* count) const;

    // Draws the image under the rectangle into the window's destination rectangle.
    virtual void DrawInWindow(const IntRect& r, WINDOW window, const IntRect& destination, int dithering);
    // Copies the area into the other sink's image.
    void TransferTo(const IntRect& r, TToolkitImageSink& other, const IntRect& destination) const;

    bool IsValid() const { return image_ != nullptr; }
    virtual bool HasColourTable() const { return false; }
    virtual void SetColourTable(int count, const COLOR* colours) { (void)count, (void)colours; }
    // The image's colour count and the table (none when the count is 0).
    virtual void GetColourTable(int* count, const COLOR** colours) const;
    // Whether the image shows unchanged in the window: same display kind as the screen and, for a
    // sink with a colour table in a window with a palette, the same colours.
    bool MatchesWindowPalette(WINDOW window) const;

    XVT_IMAGE GetImage() const { return image_; }

protected:
    // Takes over the image (none when creation failed).
    TToolkitImageSink(const IntRect& bounds, XVT_IMAGE image);
    // The rectangle inside the bounds and not empty.
    bool Holds(const IntRect& r) const;
    bool HoldsPoint(const IntPoint& p) const;
    uint8_t* Row(int32_t y) const;  // image row of caller row y

private:
    IntRect bounds_;
    XVT_IMAGE image_ = nullptr;
};

class TColourMapImageSink : public TToolkitImageSink {
public:
    bool HasColourTable() const override { return true; }
    void SetColourTable(int count, const COLOR* colours) override;
    void GetColourTable(int* count, const COLOR** colours) const override;

    // Rebuilds the map from the image's colour table by growing shells around each entry's cell.
    void BuildInverseColourMap();
    uint8_t MapColourToIndex(COLOR colour) const
    {
        return inverse_[((colour >> 19) & 31) * 1024 + ((colour >> 11) & 31) * 32 + ((colour >> 3) & 31)];
    }
    // A row of colours to their indices (the map is read through one pointer: byte stores could
    // alias it).
    void MapColoursToIndices(const COLOR* in, uint8_t* out, int32_t count) const
    {
        const uint8_t* map = inverse_.data();
        for (int32_t i = 0; i < count; ++i) {
            const COLOR c = in[i];
            out[i] = map[((c >> 19) & 31) * 1024 + ((c >> 11) & 31) * 32 + ((c >> 3) & 31)];
        }
    }
    const COLOR* ColourTable() const { return table_; }

protected:
    TColourMapImageSink(const IntRect& bounds, XVT_IMAGE image);
    // For a sink over an existing image: copies its colour table and builds the map.
    void TakeImageColourTable();

    COLOR table_[256] = {};
    std::vector<uint8_t> inverse_ = std::vector<uint8_t>(32768, 0);
};

class TMonoImageSink : public TColourMapImageSink {
public:
    explicit TMonoImageSink(const IntRect& r);
    explicit TMonoImageSink(XVT_IMAGE image);

    short GetDisplayKind() const override { return 1; }
    void SetNativePixel(uint32_t value, const IntPoint& p) override;
    void GetNativePixel(const IntPoint& p, uint32_t* value) const override;
    long ReadNativeRows(const IntRect& r, void* buffer, long stride) const override;
    long WriteNativeRows(const void* buffer, long stride, const IntRect& r) override;
    long ReadRgbRows(const IntRect& r, uint8_t* buffer, long stride) const override;
    long WriteRgbRows(const uint8_t* buffer, long stride, const IntRect& r) override;
    long ReadPixelRows(const IntRect& r, uint32_t* buffer, long stride) const override;
    long WritePixelRows(const uint32_t* buffer, long stride, const IntRect& r, int dithering) override;

private:
    bool Bit(int32_t x, int32_t y) const;
    void SetBit(int32_t x, int32_t y, bool on);
};

class TPaletteImageSink : public TColourMapImageSink {
public:
    explicit TPaletteImageSink(const IntRect& r);
    explicit TPaletteImageSink(XVT_IMAGE image);

    short GetDisplayKind() const override { return 4; }
    void SetNativePixel(uint32_t value, const IntPoint& p) override;
    void GetNativePixel(const IntPoint& p, uint32_t* value) const override;
    long ReadNativeRows(const IntRect& r, void* buffer, long stride) const override;
    long WriteNativeRows(const void* buffer, long stride, const IntRect& r) override;
    long ReadRgbRows(const IntRect& r, uint8_t* buffer, long stride) const override;
    long WriteRgbRows(const uint8_t* buffer, long stride, const IntRect& r) override;
    long ReadPixelRows(const IntRect& r, uint32_t* buffer, long stride) const override;
    long WritePixelRows(const uint32_t* buffer, long stride, const IntRect& r, int dithering) override;

    // One step of error diffusion: the pixel plus the carried error, mapped, and the error left.
    struct DiffusionError {
        int32_t r = 0, g = 0, b = 0;
    };
    uint8_t DiffuseToIndex(COLOR pixel, DiffusionError& error) const;
    uint8_t DiffuseToIndexExact(COLOR pixel, DiffusionError& error) const;
};

class TRgbImageSink : public TToolkitImageSink {
public:
    explicit TRgbImageSink(const IntRect& r);
    explicit TRgbImageSink(XVT_IMAGE image);

    short GetDisplayKind() const override { return 6; }
    void SetNativePixel(uint32_t value, const IntPoint& p) override;
    void GetNativePixel(const IntPoint& p, uint32_t* value) const override;
    long ReadNativeRows(const IntRect& r, void* buffer, long stride) const override;
    long WriteNativeRows(const void* buffer, long stride, const IntRect& r) override;
    long ReadRgbRows(const IntRect& r, uint8_t* buffer, long stride) const override;
    long WriteRgbRows(const uint8_t* buffer, long stride, const IntRect& r) override;
    long ReadPixelRows(const IntRect& r, uint32_t* buffer, long stride) const override;
    long WritePixelRows(const uint32_t* buffer, long stride, const IntRect& r, int dithering) override;
    // With a dithering mode on a screen that is not true colour, draws through a display converter of
    // the screen's kind (nothing when none can be made); otherwise straight.
    void DrawInWindow(const IntRect& r, WINDOW window, const IntRect& destination, int dithering) override;
    // Writes the rows of the rectangle into the converter (a sink over the same rectangle) with the
    // dithering, then lets it draw.
    void DrawThroughConverter(const IntRect& r, WINDOW window, const IntRect& destination, int dithering,
                              TToolkitImageSink& converter) const;
};

// The sink over an existing image by its format (1 colour-mapped, 2 RGB, 3 monochrome); an image of
// another format is destroyed and no sink answered.
TToolkitImageSink* MakeImageSinkOver(XVT_IMAGE image);
// Display kinds: 0 the screen's own, 1 monochrome, 3 (raised to 4), 4 colour-mapped 8-bit, 6 direct colour.
short ScreenDisplayKind();
short NormaliseDisplayKind(short kind);

// The shell's display converter: a sink over the rectangle for a display kind (0: the screen's, and
// then it takes the window's palette), or none. Filled at start-up; none is made while it is empty.
using DisplayConverterMaker = std::function<TToolkitImageSink*(const IntRect& source, short kind, WINDOW window)>;
void SetDisplayConverterMaker(DisplayConverterMaker maker);
TToolkitImageSink* MakeDisplayConverterSink(const IntRect& source, short kind, WINDOW window);
