/*
 * Moves pixels between caller buffers, XVT images and windows, for monochrome, 8-bit indexed and
 * 32-bit RGB images. A sink owns its image and works in the caller's coordinates, subtracting the
 * left and top of its bounds before it touches image memory. The row methods first check the
 * rectangle with Holds, then go through Row to the scanlines. Indexed sinks share a colour table
 * and an inverse map built from it, so the table must be set before colours can be turned into
 * indices. RGB sinks drawn with dithering on a screen of fewer colours pass their rows to a
 * converter sink, which comes from a replaceable maker function and does the drawing.
 */
#include "graphics/render/ToolkitImageSink.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "xvt/xvt.h"

namespace {

XVT_IMAGE CreateImage(XVT_IMAGE_FORMAT format, const IntRect& r)
{
    // The toolkit takes sizes as shorts, so a side over 32767 would change value in the casts
    // below. An empty or oversized rectangle gives no image, and a sink built on that fails Holds
    // for whatever rectangle it is asked about.
    if (r.Width() <= 0 || r.Height() <= 0 || r.Width() > 32767 || r.Height() > 32767)
        return nullptr;
    return xvt_image_create(format, static_cast<short>(r.Width()), static_cast<short>(r.Height()), 0);
}

// Gives bounds starting at 0, 0, so for a sink over an existing image the caller's coordinates
// equal the image's. Without an image the rectangle is empty.
IntRect ImageBounds(XVT_IMAGE image)
{
    short w = 0, h = 0;
    if (image)
        xvt_image_get_dimensions(image, &w, &h);
    return IntRect(0, 0, w, h);
}

// Takes 32-bit edges to the toolkit's rectangle, passing them through Clamp16 one by one.
RCT ToRct(const IntRect& r)
{
    RCT c;
    c.left = Clamp16(r.left);
    c.top = Clamp16(r.top);
    c.right = Clamp16(r.right);
    c.bottom = Clamp16(r.bottom);
    return c;
}

// Builds the colour from single bytes, so the result does not depend on the machine's byte order:
// bytes 0x10, 0x20, 0x30 give 0x302010. PutBgr is the reverse and drops the top byte of the
// colour.
COLOR Bgr(const uint8_t* p) { return (COLOR(p[2]) << 16) | (COLOR(p[1]) << 8) | p[0]; }
void PutBgr(uint8_t* p, COLOR c)
{
    p[0] = c & 0xFF;
    p[1] = (c >> 8) & 0xFF;
    p[2] = (c >> 16) & 0xFF;
}

// The stride counts bytes whatever T is, so the pointer goes through a byte type before the offset
// is added. The byte type is const when T is, which lets the same helper serve reading and
// writing. With k = 0 the stride has no effect, so a caller passing one row may give 0.
template <class T>
T* RowOf(T* buffer, long stride, int32_t k)
{
    using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(buffer) + stride * k);
}

int32_t Clamp255(int32_t v) { return std::clamp(v, 0, 255); }

}  // namespace

// Display kinds.

short ScreenDisplayKind()
{
    // Attribute values without a case give 0, an unknown kind. TRgbImageSink::DrawInWindow treats
    // that like true colour and draws straight.
    switch (xvt_vobj_get_attr(NULL_WIN, ATTR_DISPLAY_TYPE)) {
    case 0: return 1;
    case 1:
    case 3: return 3;
    case 2:
    case 4: return 4;
    case 5: return 6;
    default: return 0;
    }
}

namespace {
// The maker lives in a function so that it is constructed on first use; setting it from another
// file's static initialiser therefore works.
DisplayConverterMaker& ConverterMaker()
{
    static DisplayConverterMaker maker;
    return maker;
}
}  // namespace

void SetDisplayConverterMaker(DisplayConverterMaker maker) { ConverterMaker() = std::move(maker); }

// The caller owns the sink that comes back. TRgbImageSink::DrawInWindow frees it with delete, so a
// maker must create it with new.
TToolkitImageSink* MakeDisplayConverterSink(const IntRect& source, short kind, WINDOW window)
{
    return ConverterMaker() ? ConverterMaker()(source, kind, window) : nullptr;
}

// Replaces 0 by the screen's kind before folding, so a screen kind of 3 also ends as 4. The result
// is never 2, 3 or 5, but it can still be 0 when the screen's kind is unknown.
short NormaliseDisplayKind(short kind)
{
    if (kind == 0)
        kind = ScreenDisplayKind();
    if (kind == 2 || kind == 3)
        return 4;
    if (kind == 5)
        return 6;
    return kind;
}

// The base.

TToolkitImageSink::TToolkitImageSink(const IntRect& bounds, XVT_IMAGE image) : bounds_(bounds), image_(image) {}

// The sink is the owner of its image, so a handle taken from GetImage must not be used after this.
TToolkitImageSink::~TToolkitImageSink()
{
    if (image_)
        xvt_image_destroy(image_);
}

// Guards the raw memory access of the row methods: it fails without an image, for an empty
// rectangle, and for one that sticks out on any side. Right and bottom are exclusive, so they may
// equal the bounds.
bool TToolkitImageSink::Holds(const IntRect& r) const
{
    return image_ && r.Width() > 0 && r.Height() > 0 && r.left >= bounds_.left && r.top >= bounds_.top &&
           r.right <= bounds_.right && r.bottom <= bounds_.bottom;
}

bool TToolkitImageSink::HoldsPoint(const IntPoint& p) const
{
    return image_ && p.x >= bounds_.left && p.y >= bounds_.top && p.x < bounds_.right && p.y < bounds_.bottom;
}

// Does no checking of its own. Callers must have passed Holds or HoldsPoint first, which also
// keeps the difference within the image's height. With a top of 100, y = 103 is scanline 3.
uint8_t* TToolkitImageSink::Row(int32_t y) const
{
    return xvt_image_get_scanline(image_, static_cast<short>(y - bounds_.top));
}

void TToolkitImageSink::SetPixel(COLOR colour, const IntPoint& p)
{
    if (HoldsPoint(p))
        xvt_image_set_pixel(image_, static_cast<short>(p.x - bounds_.left), static_cast<short>(p.y - bounds_.top),
                            colour);
}

COLOR TToolkitImageSink::GetPixel(const IntPoint& p) const
{
    if (!HoldsPoint(p))
        return 0;
    return xvt_image_get_pixel(image_, static_cast<short>(p.x - bounds_.left), static_cast<short>(p.y - bounds_.top));
}

// The outputs get their values before the checks, so a failed call leaves a null pointer and a
// count of 0, while the row rectangle is still filled in. The last row also answers 0: for a
// height of 3, k = 0 gives 2 and k = 2 gives 0. A caller must therefore test the pointer, not the
// result, to tell success.
long TToolkitImageSink::GetRowPointer(long k, const IntRect& r, IntRect* row, uint8_t** pointer, long* count) const
{
    if (count)
        *count = 0;
    if (pointer)
        *pointer = nullptr;
    const int32_t y = r.top + static_cast<int32_t>(k);
    if (row)
        *row = IntRect(r.left, y, r.right, y + 1);
    if (k < 0 || !Holds(r) || y >= r.bottom)
        return 0;
    if (pointer) {
        uint8_t* base = Row(y);
        const int32_t x = r.left - bounds_.left;
        // The offset depends on the bytes per pixel. For monochrome it is the byte holding the
        // first pixel, which need not be that byte's top bit: x = 13 gives byte 1, where the pixel
        // is the bit 0x80 >> 5.
        switch (GetDisplayKind()) {
        case 6: *pointer = base + x * 4; break;
        case 4: *pointer = base + x; break;
        default: *pointer = base + x / 8; break;
        }
    }
    return r.Height() - k - 1;
}

// Moves the source rectangle into image coordinates but leaves the destination in the window's.
// The rectangle is not checked against the bounds here, and the dithering argument is ignored.
void TToolkitImageSink::DrawInWindow(const IntRect& r, WINDOW window, const IntRect& destination, int)
{
    if (!image_ || !window)
        return;
    const RCT src = ToRct(IntRect(r.left - bounds_.left, r.top - bounds_.top, r.right - bounds_.left,
                                  r.bottom - bounds_.top));
    const RCT dst = ToRct(destination);
    xvt_dwin_draw_image(window, image_, &dst, &src);
}

// The two rectangles are shifted by different origins, the source by this sink's bounds and the
// destination by the other's, so the sinks may cover different areas.
void TToolkitImageSink::TransferTo(const IntRect& r, TToolkitImageSink& other, const IntRect& destination) const
{
    if (!image_ || !other.image_)
        return;
    const IntRect& ob = other.bounds_;
    const RCT src = ToRct(IntRect(r.left - bounds_.left, r.top - bounds_.top, r.right - bounds_.left,
                                  r.bottom - bounds_.top));
    const RCT dst = ToRct(IntRect(destination.left - ob.left, destination.top - ob.top, destination.right - ob.left,
                                  destination.bottom - ob.top));
    xvt_image_transfer(other.image_, image_, &dst, &src);
}

void TToolkitImageSink::GetColourTable(int* count, const COLOR** colours) const
{
    if (count)
        *count = 0;
    if (colours)
        *colours = nullptr;
}

bool TToolkitImageSink::MatchesWindowPalette(WINDOW window) const
{
    if (GetDisplayKind() != NormaliseDisplayKind(0))
        return false;
    // Without a table, a window or a window palette there are no colours to compare, and equal
    // display kinds are enough.
    if (!HasColourTable() || !window)
        return true;
    XVT_PALETTE palette = xvt_vobj_get_palet(window);
    if (!palette)
        return true;
    int n = 0;
    const COLOR* mine = nullptr;
    GetColourTable(&n, &mine);
    COLOR theirs[256];
    const int m = xvt_palet_get_colors(palette, theirs, 256);
    // Rejects a palette of another size, and also one that handed over fewer colours than needed,
    // so the loop below reads entries that were filled in.
    if (n != xvt_palet_get_ncolors(palette) || m < n)
        return false;
    // The comparison is by position, since pixels hold indices: the same colours in another order
    // do not match. The top byte is not part of the colour and is masked off.
    for (int i = 0; i < n; ++i)
        if ((mine[i] & 0xFFFFFF) != (theirs[i] & 0xFFFFFF))
            return false;
    return true;
}

// Colour-mapped sinks.

TColourMapImageSink::TColourMapImageSink(const IntRect& bounds, XVT_IMAGE image) : TToolkitImageSink(bounds, image) {}

// Needed by sinks over an existing image. A sink made from a rectangle does not come through here,
// so its table and map are all zero and every colour maps to index 0 until SetColourTable is
// called.
void TColourMapImageSink::TakeImageColourTable()
{
    if (!GetImage())
        return;
    // table_ has 256 entries, so a larger count from the image must not reach the copy.
    const int n = std::clamp<int>(xvt_image_get_ncolors(GetImage()), 0, 256);
    if (n > 0)
        xvt_image_get_clut(GetImage(), table_, static_cast<short>(n));
    BuildInverseColourMap();
}

void TColourMapImageSink::SetColourTable(int count, const COLOR* colours)
{
    if (!GetImage() || count < 0 || (count > 0 && !colours))
        return;
    count = std::min(count, 256);
    xvt_image_set_ncolors(GetImage(), static_cast<short>(count));
    // The count is read back from the image, and that number drives both the image's table and
    // table_, so they describe the same entries. The map must be rebuilt last because it reads
    // table_.
    const int n = xvt_image_get_ncolors(GetImage());
    if (n > 0)
        xvt_image_set_clut(GetImage(), colours, static_cast<short>(n));
    std::copy(colours, colours + n, table_);
    BuildInverseColourMap();
}

void TColourMapImageSink::GetColourTable(int* count, const COLOR** colours) const
{
    const int n = GetImage() ? xvt_image_get_ncolors(GetImage()) : 0;
    if (count)
        *count = n;
    if (colours)
        *colours = n > 0 ? table_ : nullptr;
}

// Grows a cube around each entry's cell, one step of d at a time, and gives unclaimed cells on its
// surface to that entry. Nearness is thus the largest difference among the three 5-bit components.
// An entry 0xFF8000 starts at r = 31, g = 16, b = 0, which is cell 31 * 1024 + 16 * 32 + 0 =
// 32256. With no colours the previous map stays.
void TColourMapImageSink::BuildInverseColourMap()
{
    const int n = GetImage() ? std::min<int>(xvt_image_get_ncolors(GetImage()), 256) : 0;
    if (n <= 0)
        return;
    std::vector<uint8_t> claimed(32768, 0);
    bool growing[256];
    std::fill(growing, growing + 256, true);
    long remaining = 32768;
    // The first claim on a cell stands. On equal distance the lower index wins, because entries
    // are visited in index order.
    auto claim = [&](int r, int g, int b, int p) {
        const int cell = r * 1024 + g * 32 + b;
        if (claimed[cell])
            return;
        claimed[cell] = 1;
        inverse_[cell] = static_cast<uint8_t>(p);
        growing[p] = true;
        --remaining;
    };
    auto in = [](int v) { return v >= 0 && v <= 31; };
    // All growing entries finish distance d before any goes on to d + 1; swapping the loops would
    // let entry 0 take the whole cube. Cells are at most 31 apart, so the limit on d is enough to
    // fill the map.
    for (int d = 0; remaining > 0 && d <= 32; ++d) {
        for (int p = 0; p < n; ++p) {
            if (!growing[p])
                continue;
            // An entry stays in play only if it claims a cell in this round. Once its whole shell
            // belongs to others, cells further out are at least as near to those. A duplicate of
            // an earlier entry drops out at d = 0.
            growing[p] = false;
            const COLOR c = table_[p];
            const int r = (c >> 19) & 31, g = (c >> 11) & 31, b = (c >> 3) & 31;
            const int r0 = std::max(r - d, 0), r1 = std::min(r + d, 31);
            const int g0 = std::max(g - d, 0), g1 = std::min(g + d, 31);
            // The faces b - d and b + d.
            for (int bb : {b - d, b + d}) {
                // For d = 0 both faces are the same single cell, which is why the loop breaks
                // after the first one.
                if (!in(bb) || (d == 0 && bb != b))
                    continue;
                for (int rr = r0; rr <= r1; ++rr)
                    for (int gg = g0; gg <= g1; ++gg)
                        claim(rr, gg, bb, p);
                if (d == 0)
                    break;
            }
            if (d == 0)
                continue;
            // The b faces already covered their full squares, so the g faces leave out those two
            // layers, and the r faces further down leave out the g layers too. No cell is visited
            // twice: for d = 1 away from the edges that is 18 + 6 + 2 = 26 cells, the 27 of the
            // cube less its centre.
            const int b0 = std::max(b - d + 1, 0), b1 = std::min(b + d - 1, 31);
            // The faces g - d and g + d.
            for (int gg : {g - d, g + d})
                if (in(gg))
                    for (int rr = r0; rr <= r1; ++rr)
                        for (int bb = b0; bb <= b1; ++bb)
                            claim(rr, gg, bb, p);
            // The faces r - d and r + d.
            const int gi0 = std::max(g - d + 1, 0), gi1 = std::min(g + d - 1, 31);
            for (int rr : {r - d, r + d})
                if (in(rr))
                    for (int gg = gi0; gg <= gi1; ++gg)
                        for (int bb = b0; bb <= b1; ++bb)
                            claim(rr, gg, bb, p);
        }
    }
}

// Monochrome.

TMonoImageSink::TMonoImageSink(const IntRect& r) : TColourMapImageSink(r, CreateImage(XVT_IMAGE_MONO, r)) {}

// The sink takes over the image. The table can be read here because the base constructor has
// already stored the image.
TMonoImageSink::TMonoImageSink(XVT_IMAGE image) : TColourMapImageSink(ImageBounds(image), image)
{
    TakeImageColourTable();
}

// The leftmost pixel is the top bit of its byte: ix = 10 is byte 1, mask 0x20. Like SetBit, it
// relies on the caller having checked the point.
bool TMonoImageSink::Bit(int32_t x, int32_t y) const
{
    const int32_t ix = x - GetBounds().left;
    return (Row(y)[ix / 8] & (0x80 >> (ix % 8))) != 0;
}

void TMonoImageSink::SetBit(int32_t x, int32_t y, bool on)
{
    const int32_t ix = x - GetBounds().left;
    uint8_t& byte = Row(y)[ix / 8];
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (ix % 8));
    byte = on ? (byte | mask) : (byte & ~mask);
}

// A single native pixel is carried in bit 0x80, so a value of 1 clears the pixel. This differs
// from native rows, where pixels are packed into 32-bit words.
void TMonoImageSink::SetNativePixel(uint32_t value, const IntPoint& p)
{
    if (HoldsPoint(p))
        SetBit(p.x, p.y, (value & 0x80) != 0);
}

void TMonoImageSink::GetNativePixel(const IntPoint& p, uint32_t* value) const
{
    if (value)
        *value = HoldsPoint(p) && Bit(p.x, p.y) ? 0x80 : 0;
}

long TMonoImageSink::ReadNativeRows(const IntRect& r, void* buffer, long stride) const
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        uint32_t* words = RowOf(static_cast<uint32_t*>(buffer), stride, k);
        // The words are cleared first because the loop only ORs bits in; this also zeroes the
        // spare bits of the last word. A width of 33 writes two whole words, so the buffer needs
        // room for 8 bytes per row.
        std::fill(words, words + (r.Width() + 31) / 32, 0u);
        for (int32_t i = 0; i < r.Width(); ++i)
            if (Bit(r.left + i, r.top + k))
                words[i / 32] |= 0x80000000u >> (i % 32);
    }
    return r.Height();
}

long TMonoImageSink::WriteNativeRows(const void* buffer, long stride, const IntRect& r)
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        const uint32_t* words = RowOf(static_cast<const uint32_t*>(buffer), stride, k);
        // Pixels are set one by one, so neighbours sharing a byte at the rectangle's edges keep
        // their values, and spare bits in the last word are ignored.
        for (int32_t i = 0; i < r.Width(); ++i)
            SetBit(r.left + i, r.top + k, (words[i / 32] & (0x80000000u >> (i % 32))) != 0);
    }
    return r.Height();
}

long TMonoImageSink::ReadRgbRows(const IntRect& r, uint8_t* buffer, long stride) const
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        uint8_t* out = buffer + stride * k;
        // A clear bit shows table entry 0 and a set bit entry 1.
        for (int32_t i = 0; i < r.Width(); ++i)
            PutBgr(out + 3 * i, table_[Bit(r.left + i, r.top + k) ? 1 : 0]);
    }
    return r.Height();
}

long TMonoImageSink::WriteRgbRows(const uint8_t* buffer, long stride, const IntRect& r)
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        const uint8_t* in = buffer + stride * k;
        // The colour goes through the inverse map, and any index other than 0 sets the bit.
        for (int32_t i = 0; i < r.Width(); ++i)
            SetBit(r.left + i, r.top + k, MapColourToIndex(Bgr(in + 3 * i)) != 0);
    }
    return r.Height();
}

long TMonoImageSink::ReadPixelRows(const IntRect& r, uint32_t* buffer, long stride) const
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        uint32_t* out = RowOf(buffer, stride, k);
        for (int32_t i = 0; i < r.Width(); ++i)
            out[i] = table_[Bit(r.left + i, r.top + k) ? 1 : 0] & 0xFFFFFF;
    }
    return r.Height();
}

// The dithering argument has no effect here; colours go straight to the nearest table entry.
long TMonoImageSink::WritePixelRows(const uint32_t* buffer, long stride, const IntRect& r, int)
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        const uint32_t* in = RowOf(buffer, stride, k);
        for (int32_t i = 0; i < r.Width(); ++i)
            SetBit(r.left + i, r.top + k, MapColourToIndex(in[i]) != 0);
    }
    return r.Height();
}

// 8-bit colour-mapped.

TPaletteImageSink::TPaletteImageSink(const IntRect& r) : TColourMapImageSink(r, CreateImage(XVT_IMAGE_CL8, r)) {}

TPaletteImageSink::TPaletteImageSink(XVT_IMAGE image) : TColourMapImageSink(ImageBounds(image), image)
{
    TakeImageColourTable();
}

// The native value is a table index, and its upper 24 bits are dropped.
void TPaletteImageSink::SetNativePixel(uint32_t value, const IntPoint& p)
{
    if (HoldsPoint(p))
        Row(p.y)[p.x - GetBounds().left] = static_cast<uint8_t>(value);
}

void TPaletteImageSink::GetNativePixel(const IntPoint& p, uint32_t* value) const
{
    if (value)
        *value = HoldsPoint(p) ? Row(p.y)[p.x - GetBounds().left] : 0;
}

long TPaletteImageSink::ReadNativeRows(const IntRect& r, void* buffer, long stride) const
{
    if (!Holds(r) || !buffer)
        return 0;
    // Rows are copied separately because the caller's stride need not equal the distance between
    // the image's scanlines.
    for (int32_t k = 0; k < r.Height(); ++k)
        std::memcpy(static_cast<uint8_t*>(buffer) + stride * k, Row(r.top + k) + (r.left - GetBounds().left),
                    size_t(r.Width()));
    return r.Height();
}

long TPaletteImageSink::WriteNativeRows(const void* buffer, long stride, const IntRect& r)
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k)
        std::memcpy(Row(r.top + k) + (r.left - GetBounds().left), static_cast<const uint8_t*>(buffer) + stride * k,
                    size_t(r.Width()));
    return r.Height();
}

long TPaletteImageSink::ReadRgbRows(const IntRect& r, uint8_t* buffer, long stride) const
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        const uint8_t* in = Row(r.top + k) + (r.left - GetBounds().left);
        uint8_t* out = buffer + stride * k;
        for (int32_t i = 0; i < r.Width(); ++i)
            PutBgr(out + 3 * i, table_[in[i]]);
    }
    return r.Height();
}

// Maps each pixel on its own, without error diffusion; WritePixelRows is the method that can
// dither.
long TPaletteImageSink::WriteRgbRows(const uint8_t* buffer, long stride, const IntRect& r)
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        const uint8_t* in = buffer + stride * k;
        uint8_t* out = Row(r.top + k) + (r.left - GetBounds().left);
        for (int32_t i = 0; i < r.Width(); ++i)
            out[i] = MapColourToIndex(Bgr(in + 3 * i));
    }
    return r.Height();
}

long TPaletteImageSink::ReadPixelRows(const IntRect& r, uint32_t* buffer, long stride) const
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        const uint8_t* in = Row(r.top + k) + (r.left - GetBounds().left);
        uint32_t* out = RowOf(buffer, stride, k);
        // Table entries come from the toolkit or the caller and may carry something in the top
        // byte, so it is cleared to give plain 0x00RRGGBB.
        for (int32_t i = 0; i < r.Width(); ++i)
            out[i] = table_[in[i]] & 0xFFFFFF;
    }
    return r.Height();
}

// The whole error goes to the next pixel. With a table of black and white, grey 128 maps to white
// and leaves 128 - 255 = -127; the next grey becomes 1, maps to black and leaves 1; the one after
// is 129 and white again.
uint8_t TPaletteImageSink::DiffuseToIndex(COLOR pixel, DiffusionError& e) const
{
    const int32_t r = e.r + int32_t((pixel >> 16) & 0xFF);
    const int32_t g = e.g + int32_t((pixel >> 8) & 0xFF);
    const int32_t b = e.b + int32_t(pixel & 0xFF);
    // Clamping is for the lookup alone, since a sum outside 0 to 255 would spill into other
    // components. The error below is taken from the unclamped sums, so the excess is carried on.
    const uint8_t index = MapColourToIndex((COLOR(Clamp255(r)) << 16) | (COLOR(Clamp255(g)) << 8) | COLOR(Clamp255(b)));
    const COLOR c = table_[index];
    // The carried error stays within one colour's range, so a colour the table cannot reach does
    // not pile up error without end.
    e.r = std::clamp(r - int32_t((c >> 16) & 0xFF), -255, 255);
    e.g = std::clamp(g - int32_t((c >> 8) & 0xFF), -255, 255);
    e.b = std::clamp(b - int32_t(c & 0xFF), -255, 255);
    return index;
}

// A colour found in the table is kept as it is and ends the carried error, so flat areas of table
// colours stay free of speckles. The comparison covers just the entry the map gives: if two
// entries share a 5-bit cell, the later one is not found and its colour is diffused.
uint8_t TPaletteImageSink::DiffuseToIndexExact(COLOR pixel, DiffusionError& e) const
{
    const uint8_t index = MapColourToIndex(pixel);
    if ((table_[index] & 0xFFFFFF) == (pixel & 0xFFFFFF)) {
        e = DiffusionError{};
        return index;
    }
    return DiffuseToIndex(pixel, e);
}

long TPaletteImageSink::WritePixelRows(const uint32_t* buffer, long stride, const IntRect& r, int dithering)
{
    if (!Holds(r) || !buffer)
        return 0;
    // The error runs on from one row to the next within a call, and starts from zero with each new
    // call.
    DiffusionError e;
    for (int32_t k = 0; k < r.Height(); ++k) {
        const uint32_t* in = RowOf(buffer, stride, k);
        uint8_t* out = Row(r.top + k) + (r.left - GetBounds().left);
        const int32_t w = r.Width();
        if (dithering == 0) {
            MapColoursToIndices(in, out, w);
            continue;
        }
        // Alternate rows run in opposite directions, so the error carried over a row's end lands
        // on the pixel just below. The parity comes from the image row, not from k, so a caller
        // writing one row per call still gets the alternation. With a top of 10, row 13 runs right
        // to left.
        const bool leftToRight = ((r.top + k - GetBounds().top) % 2) == 0;
        for (int32_t j = 0; j < w; ++j) {
            const int32_t i = leftToRight ? j : w - 1 - j;
            out[i] = dithering == 1 ? DiffuseToIndex(in[i], e) : DiffuseToIndexExact(in[i], e);
        }
    }
    return r.Height();
}

// RGB.

TRgbImageSink::TRgbImageSink(const IntRect& r) : TToolkitImageSink(r, CreateImage(XVT_IMAGE_RGB, r)) {}

TRgbImageSink::TRgbImageSink(XVT_IMAGE image) : TToolkitImageSink(ImageBounds(image), image) {}

// Copies the four bytes in the machine's own order, so on a little-endian machine a 0x00RRGGBB
// value lands as blue, green, red, 0, the order the other methods use.
void TRgbImageSink::SetNativePixel(uint32_t value, const IntPoint& p)
{
    if (HoldsPoint(p))
        std::memcpy(Row(p.y) + 4 * (p.x - GetBounds().left), &value, 4);
}

void TRgbImageSink::GetNativePixel(const IntPoint& p, uint32_t* value) const
{
    if (!value)
        return;
    *value = 0;
    if (HoldsPoint(p))
        std::memcpy(value, Row(p.y) + 4 * (p.x - GetBounds().left), 4);
}

// Keeps the fourth byte of each pixel, which the packed and 0x00RRGGBB forms leave out.
long TRgbImageSink::ReadNativeRows(const IntRect& r, void* buffer, long stride) const
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k)
        std::memcpy(static_cast<uint8_t*>(buffer) + stride * k, Row(r.top + k) + 4 * (r.left - GetBounds().left),
                    size_t(r.Width()) * 4);
    return r.Height();
}

long TRgbImageSink::WriteNativeRows(const void* buffer, long stride, const IntRect& r)
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k)
        std::memcpy(Row(r.top + k) + 4 * (r.left - GetBounds().left), static_cast<const uint8_t*>(buffer) + stride * k,
                    size_t(r.Width()) * 4);
    return r.Height();
}

long TRgbImageSink::ReadRgbRows(const IntRect& r, uint8_t* buffer, long stride) const
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        const uint8_t* in = Row(r.top + k) + 4 * (r.left - GetBounds().left);
        uint8_t* out = buffer + stride * k;
        // Image pixels are already in blue, green, red order, so dropping the fourth byte is the
        // whole conversion.
        for (int32_t i = 0; i < r.Width(); ++i)
            std::memcpy(out + 3 * i, in + 4 * i, 3);
    }
    return r.Height();
}

long TRgbImageSink::WriteRgbRows(const uint8_t* buffer, long stride, const IntRect& r)
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        const uint8_t* in = buffer + stride * k;
        uint8_t* out = Row(r.top + k) + 4 * (r.left - GetBounds().left);
        for (int32_t i = 0; i < r.Width(); ++i) {
            std::memcpy(out + 4 * i, in + 3 * i, 3);
            // The packed form has no fourth byte, so it is set to 0 rather than left with what the
            // image held before.
            out[4 * i + 3] = 0;
        }
    }
    return r.Height();
}

long TRgbImageSink::ReadPixelRows(const IntRect& r, uint32_t* buffer, long stride) const
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        const uint8_t* in = Row(r.top + k) + 4 * (r.left - GetBounds().left);
        uint32_t* out = RowOf(buffer, stride, k);
        for (int32_t i = 0; i < r.Width(); ++i)
            out[i] = Bgr(in + 4 * i);
    }
    return r.Height();
}

// Stores the full colour, so there is no error to diffuse and the dithering argument is ignored.
long TRgbImageSink::WritePixelRows(const uint32_t* buffer, long stride, const IntRect& r, int)
{
    if (!Holds(r) || !buffer)
        return 0;
    for (int32_t k = 0; k < r.Height(); ++k) {
        const uint32_t* in = RowOf(buffer, stride, k);
        uint8_t* out = Row(r.top + k) + 4 * (r.left - GetBounds().left);
        for (int32_t i = 0; i < r.Width(); ++i) {
            PutBgr(out + 4 * i, in[i]);
            out[4 * i + 3] = 0;
        }
    }
    return r.Height();
}

// Asks for the converter with kind 0, the screen's own, and frees it after the draw. When the
// maker is empty or gives none, nothing is drawn.
void TRgbImageSink::DrawInWindow(const IntRect& r, WINDOW window, const IntRect& destination, int dithering)
{
    const short screen = NormaliseDisplayKind(0);
    if (dithering == 0 || screen == 6 || screen == 0) {
        TToolkitImageSink::DrawInWindow(r, window, destination, 0);
        return;
    }
    std::unique_ptr<TToolkitImageSink> converter(MakeDisplayConverterSink(r, 0, window));
    if (converter)
        DrawThroughConverter(r, window, destination, dithering, *converter);
}

void TRgbImageSink::DrawThroughConverter(const IntRect& r, WINDOW window, const IntRect& destination, int dithering,
                                         TToolkitImageSink& converter) const
{
    // Checked before the row buffer is sized from the width, which must not be negative.
    if (!Holds(r))
        return;
    std::vector<uint32_t> row(size_t(r.Width()));
    for (long k = 0; k < r.Height(); ++k) {
        IntRect rowRect;
        uint8_t* p = nullptr;
        long count = 0;
        // The result is ignored because it is 0 for the last row too; the pointer shows whether
        // there is a row to copy.
        GetRowPointer(k, r, &rowRect, &p, &count);
        if (!p)
            break;
        for (int32_t i = 0; i < r.Width(); ++i)
            row[size_t(i)] = Bgr(p + 4 * i);
        // One row is passed at a time, so the stride of 0 is never multiplied by anything but 0.
        // Each call starts with no carried error, so in a TPaletteImageSink diffusion stays within
        // the row.
        converter.WritePixelRows(row.data(), 0, rowRect, dithering);
    }
    // The pixels are dithered by now, hence mode 0. It also keeps a converter that is itself an
    // RGB sink from asking for another converter.
    converter.DrawInWindow(r, window, destination, 0);
}

// Factory.

TToolkitImageSink* MakeImageSinkOver(XVT_IMAGE image)
{
    if (!image)
        return nullptr;
    // Ownership of the image passes to this function in every case: a sink destroys it later, and
    // an unsupported format is destroyed at once. The caller must not use or destroy the handle
    // afterwards, even when the answer is null.
    switch (xvt_image_get_format(image)) {
    case XVT_IMAGE_CL8: return new TPaletteImageSink(image);
    case XVT_IMAGE_RGB: return new TRgbImageSink(image);
    case XVT_IMAGE_MONO: return new TMonoImageSink(image);
    default: xvt_image_destroy(image); return nullptr;
    }
}
