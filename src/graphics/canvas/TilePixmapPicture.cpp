/*
 * Shifts rectangles between the tile's frame and the pixmap's own coordinates, and hands out the
 * pixmap's strips as numbered bands of 32-bit pixels that point straight into its memory.
 */
#include "graphics/canvas/TilePixmapPicture.h"

IntRect TilePixmapPicture::Bounds() const
{
    const IntRect b = pixmap_.Bounds();
    return IntRect(frame_.left, frame_.top, frame_.left + b.Width(), frame_.top + b.Height());
}

bool TilePixmapPicture::Band(int32_t index, const IntRect& wanted, IntRect* band, uint32_t** first, int32_t* stride)
{
    IntRect local(wanted.left - frame_.left, wanted.top - frame_.top, wanted.right - frame_.left,
                  wanted.bottom - frame_.top);
    // Strips come in order; skip the empty ones so that each index is a band with pixels.
    int32_t found = -1;
    bool more = true;
    for (int32_t i = 0; more; ++i) {
        IntRect strip;
        uint8_t* p = nullptr;
        long step = 0;
        // The flag is tested only after the strip is handled, so a strip returned together with
        // false still counts.
        more = pixmap_.GetStrip(i, local, &strip, &p, &step);
        if (!p || strip.Width() <= 0 || strip.Height() <= 0)
            continue;
        if (++found < index)
            continue;
        // The stride is answered in 32-bit pixels: 256 bytes become 64, while 258 could not be
        // expressed.
        if (step % 4 != 0)
            return false;
        *band = IntRect(strip.left + frame_.left, strip.top + frame_.top, strip.right + frame_.left,
                        strip.bottom + frame_.top);
        *first = reinterpret_cast<uint32_t*>(p);
        *stride = int32_t(step / 4);
        return true;
    }
    return false;
}
