/*
 * Wraps a toolkit image as a block of 4-byte pixels that can be scrolled, filled, drawn to a
 * window or copied to another image. The constructor reads the row stride once, in pixels;
 * stepping between rows and filling rely on that figure, while Row asks the toolkit for each
 * scanline. Create hands out only images that passed IsValid.
 */
#include "graphics/render/OffscreenImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "xvt/xvt.h"

OffscreenImage::OffscreenImage(uint16_t width, uint16_t height)
    : PixelBlock(width, height), ToolkitPixmap(width, height)
{
    if (Image())
        rowStride_ = static_cast<int16_t>(xvt_image_get_row_bytes(Image()) / 4);
}

OffscreenImage* OffscreenImage::Create(uint16_t width, uint16_t height)
{
    auto* image = new (std::nothrow) OffscreenImage(width, height);
    if (image && !image->IsValid()) {
        delete image;
        return nullptr;
    }
    return image;
}

uint8_t* OffscreenImage::Row(int32_t y)
{
    if (!Image() || y < 0 || y >= PixelBlock::height)
        return nullptr;
    return xvt_image_get_scanline(Image(), static_cast<short>(y));
}

int32_t OffscreenImage::NextRow(uint8_t*& row)
{
    const int32_t step = int32_t(rowStride_) * 4;
    row += step;
    return step;
}

void OffscreenImage::PrevRow(uint8_t*& row) { row -= int32_t(rowStride_) * 4; }

int32_t OffscreenImage::Scroll(int16_t dx, int16_t dy)
{
    // The kept part is worked out at its new place, then shifted back to find its source. In a 100
    // x 80 image, (10, -5) gives target columns 10 to 100 and rows 0 to 75, read from columns 0 to
    // 90 and rows 5 to 80.
    const int32_t w = PixelBlock::width, h = PixelBlock::height;
    const int32_t tl = std::max(0, int32_t(dx)), tt = std::max(0, int32_t(dy));
    const int32_t tr = std::min(w, w + dx), tb = std::min(h, h + dy);
    if (tr <= tl || tb <= tt || !Image())
        return -1;
    Lock();
    const int32_t sl = tl - dx, st = tt - dy, sr = tr - dx, sb = tb - dy;
    uint8_t* first = PixelAddress(sl, st);
    uint8_t* last = PixelAddress(sr - 1, sb - 1);
    uint8_t* destination = PixelAddress(tl, tt);
    // One move of the whole kept block: rows follow each other at the stride.
    std::memmove(destination, first, size_t(last + 4 - first));
    Unlock();
    return 0;
}

void OffscreenImage::FillRect(const RCT& r, uint8_t red, uint8_t green, uint8_t blue)
{
    const IntRect inside = IntRect(r.left, r.top, r.right, r.bottom)
                               .Intersect(IntRect(0, 0, rowStride_, PixelBlock::height))
                               .Intersect(Bounds());
    // Red 255, green 128, blue 0 gives 0x00FF8000; the fourth byte is zero.
    const uint32_t colour = (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
    Fill(inside, colour);
}

void OffscreenImage::DrawTo(WINDOW window, const RCT& source, const RCT& destination)
{
    DrawInto(window, IntRect(source.left, source.top, source.right, source.bottom),
             IntRect(destination.left, destination.top, destination.right, destination.bottom), 1);
}

void OffscreenImage::CopyTo(OffscreenImage* target, const RCT& source, const RCT& destination)
{
    if (!target || !target->Image() || !Image())
        return;
    xvt_image_transfer(target->Image(), Image(), &destination, &source);
}
