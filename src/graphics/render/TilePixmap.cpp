/*
 * Copies and fills 32-bit pixels by asking a pixmap for one strip after another and walking the
 * rows of each, so the read, write and fill helpers need not know how the memory is laid out. The
 * toolkit pixmap answers with a single strip that points straight into its image sink. New pixmaps
 * come from an installed maker when there is one, otherwise from the toolkit class.
 */
#include "graphics/render/TilePixmap.h"

#include <cstring>
#include <new>

#include "xvt/xvt.h"

namespace {

// A function-local static is built on first use, so a maker can be installed even from another
// file's static initialisers.
TilePixmapMaker& PixmapMaker()
{
    static TilePixmapMaker maker;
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
        // The address alone tells whether there are pixels: the last strip arrives together with
        // false, so `more` decides only whether to ask again.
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
    // Buffer rows are packed to the width of r, not of the strip. For r from (10, 20) to (14, 22)
    // a row is 16 bytes, so a strip starting at x 12 puts its pixels of row 21 at byte 16 + 8 =
    // 24.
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

ToolkitPixmap::ToolkitPixmap(int32_t width, int32_t height) : sink_(IntRect(0, 0, width, height)) {}

bool ToolkitPixmap::GetStrip(int32_t index, const IntRect& within, IntRect* strip, uint8_t** first, long* stride)
{
    *strip = IntRect();
    *first = nullptr;
    *stride = 0;
    if (index != 0 || !IsValid())
        return false;
    const IntRect r = within.Intersect(Bounds());
    if (r.IsEmpty())
        return false;
    long count = 0;
    sink_.GetRowPointer(0, r, strip, first, &count);
    *strip = r;
    *stride = xvt_image_get_row_bytes(sink_.GetImage());
    return false;
}

bool ToolkitPixmap::CanDrawInto(WINDOW window) const { return IsValid() && sink_.MatchesWindowPalette(window); }

void ToolkitPixmap::DrawInto(WINDOW window, const IntRect& source, const IntRect& destination, int flag)
{
    if (source.IsEmpty() || destination.IsEmpty())
        return;
    sink_.DrawInWindow(source, window, destination, flag);
}

void SetTilePixmapMaker(TilePixmapMaker maker) { PixmapMaker() = std::move(maker); }

TilePixmap* MakeTilePixmap(int32_t width, int32_t height)
{
    if (PixmapMaker())
        return PixmapMaker()(width, height);
    auto* p = new (std::nothrow) ToolkitPixmap(width, height);
    // The constructor cannot report a failed sink, so validity is checked here and callers see
    // null for either kind of failure.
    if (p && !p->IsValid()) {
        delete p;
        return nullptr;
    }
    return p;
}
