#include "graphics/render/TilePixmap.h"

#include <cstring>
#include <new>

#include "xvt/xvt.h"

namespace {

TilePixmapMaker& PixmapMaker()
{
    static TilePixmapMaker maker;
    return maker;
}

TileDisplayConverterMaker& ConverterMaker()
{
    static TileDisplayConverterMaker maker;
    return maker;
}

}  // namespace

// Calls fn(y, row address, strip) for every row of every strip of the pixels inside r.
template <class Fn>
void EachStripRow(TilePixmap& pixmap, const IntRect& r, Fn fn)
{
    bool more = true;
    for (int32_t i = 0; more; ++i) {
        IntRect strip;
        uint8_t* first = nullptr;
        long stride = 0;
        more = pixmap.GetStrip(i, r, &strip, &first, &stride);
        if (!first)
            continue;
        for (int32_t y = strip.top; y < strip.bottom; ++y)
            fn(y, first + (y - strip.top) * stride, strip);
    }
}

bool TilePixmap::ReadPixel(int32_t x, int32_t y, uint32_t* out)
{
    bool found = false;
    EachStripRow(*this, IntRect(x, y, x + 1, y + 1), [&](int32_t, uint8_t* p, const IntRect&) {
        std::memcpy(out, p, 4);
        found = true;
    });
    return found;
}

void TilePixmap::WritePixel(int32_t x, int32_t y, uint32_t value) { Fill(IntRect(x, y, x + 1, y + 1), value); }

bool TilePixmap::ReadRect(const IntRect& r, uint8_t* buffer)
{
    if (r.IsEmpty() || !Bounds().ContainsRect(r))
        return false;
    const size_t rowBytes = size_t(r.Width()) * 4;
    EachStripRow(*this, r, [&](int32_t y, uint8_t* p, const IntRect& strip) {
        std::memcpy(buffer + size_t(y - r.top) * rowBytes + size_t(strip.left - r.left) * 4, p,
                    size_t(strip.Width()) * 4);
    });
    return true;
}

bool TilePixmap::WriteRect(const IntRect& r, const uint8_t* buffer)
{
    if (r.IsEmpty() || !Bounds().ContainsRect(r))
        return false;
    const size_t rowBytes = size_t(r.Width()) * 4;
    EachStripRow(*this, r, [&](int32_t y, uint8_t* p, const IntRect& strip) {
        std::memcpy(p, buffer + size_t(y - r.top) * rowBytes + size_t(strip.left - r.left) * 4,
                    size_t(strip.Width()) * 4);
    });
    return true;
}

void TilePixmap::Fill(const IntRect& r, uint32_t value)
{
    EachStripRow(*this, r, [&](int32_t, uint8_t* p, const IntRect& strip) {
        for (int32_t x = 0; x < strip.Width(); ++x)
            std::memcpy(p + size_t(x) * 4, &value, 4);
    });
}

ToolkitPixmap::ToolkitPixmap(int32_t width, int32_t height) : width_(width), height_(height)
{
    if (width > 0 && height > 0 && width <= 32767 && height <= 32767)
        image_ = xvt_image_create(XVT_IMAGE_RGB, static_cast<short>(width), static_cast<short>(height), 0);
    if (!image_)
        width_ = height_ = 0;
}

ToolkitPixmap::~ToolkitPixmap()
{
    if (image_)
        xvt_image_destroy(image_);
}

bool ToolkitPixmap::GetStrip(int32_t index, const IntRect& within, IntRect* strip, uint8_t** first, long* stride)
{
    *strip = IntRect();
    *first = nullptr;
    *stride = 0;
    if (index != 0 || !image_)
        return false;
    const IntRect r = within.Intersect(Bounds());
    if (r.IsEmpty())
        return false;
    *strip = r;
    *stride = xvt_image_get_row_bytes(image_);
    *first = xvt_image_get_scanline(image_, static_cast<short>(r.top)) + size_t(r.left) * 4;
    return false;
}

bool ToolkitPixmap::CanDrawInto(WINDOW) const { return image_ != nullptr; }

void ToolkitPixmap::DrawInto(WINDOW window, const IntRect& source, const IntRect& destination, int)
{
    if (!image_ || source.IsEmpty() || destination.IsEmpty())
        return;
    const RCT src{Clamp16(source.top), Clamp16(source.left), Clamp16(source.bottom), Clamp16(source.right)};
    const RCT dst{Clamp16(destination.top), Clamp16(destination.left), Clamp16(destination.bottom),
                  Clamp16(destination.right)};
    xvt_dwin_draw_image(window, image_, &dst, &src);
}

void SetTilePixmapMaker(TilePixmapMaker maker) { PixmapMaker() = std::move(maker); }

TilePixmap* MakeTilePixmap(int32_t width, int32_t height)
{
    if (PixmapMaker())
        return PixmapMaker()(width, height);
    auto* p = new (std::nothrow) ToolkitPixmap(width, height);
    if (p && !p->IsValid()) {
        delete p;
        return nullptr;
    }
    return p;
}

void SetTileDisplayConverterMaker(TileDisplayConverterMaker maker) { ConverterMaker() = std::move(maker); }

TileDisplayConverter* MakeTileDisplayConverter(const IntRect& r, short kind, WINDOW window)
{
    return ConverterMaker() ? ConverterMaker()(r, kind, window) : nullptr;
}
