/*
 * Supplies the colours, the palette and the image sinks used to draw pictures on the display. The
 * colour list is computed once and fills the one toolkit palette, which is kept in gPalette for
 * later requests. The sinks are made separately, for a display kind or over a resource image, and
 * for the screen's kind a colour-mapped sink takes its table from the window's palette.
 */
#include "app/DisplayPalette.h"

#include <new>

#include "xvt/xvt.h"

namespace {

XVT_PALETTE gPalette = nullptr;

constexpr COLOR Rgb(int r, int g, int b)
{
    return static_cast<COLOR>((r << 16) | (g << 8) | b);
}

// The order is fixed: 215 colours of a 6 by 6 by 6 cube without black, then 15 ramp colours, then
// 23 listed ones, 253 in all. Cube steps are 51 apart, so level 5 is 255; black comes only from
// the last list.
std::vector<COLOR> MakeColours()
{
    std::vector<COLOR> c;
    for (int r = 5; r >= 0; --r)
        for (int g = 5; g >= 0; --g)
            for (int b = 5; b >= 0; --b)
                if (r || g || b)
                    c.push_back(Rgb(r * 51, g * 51, b * 51));
    for (int channel = 0; channel < 3; ++channel)
        for (int v = 255; v >= 51; v -= 51)
            c.push_back(channel == 0 ? Rgb(v, 0, 0) : channel == 1 ? Rgb(0, v, 0) : Rgb(0, 0, v));
    const int further[][3] = {{128, 128, 0},   {128, 0, 128},   {0, 128, 128},   {238, 238, 238}, {230, 230, 230},
                              {221, 221, 221}, {192, 192, 192}, {191, 191, 191}, {187, 187, 187}, {170, 170, 170},
                              {136, 136, 136}, {128, 128, 128}, {127, 127, 127}, {119, 119, 119}, {85, 85, 85},
                              {77, 77, 77},    {68, 68, 68},    {64, 64, 64},    {34, 34, 34},    {26, 26, 26},
                              {17, 17, 17},    {0, 0, 0},       {136, 127, 175}};
    for (const auto& f : further)
        c.push_back(Rgb(f[0], f[1], f[2]));
    return c;
}

}  // namespace

const std::vector<COLOR>& AppPaletteColours()
{
    static const std::vector<COLOR> colours = MakeColours();
    return colours;
}

XVT_PALETTE BuildAppPalette()
{
    if (gPalette)
        return gPalette;
    XVT_PALETTE p = xvt_palet_create(5, NULL_WIN);
    if (!p)
        return nullptr;
    if (xvt_palet_get_size(p) != 256) {
        xvt_palet_destroy(p);
        return nullptr;
    }
    const std::vector<COLOR>& colours = AppPaletteColours();
    // Set before the colours are added, because the list holds close neighbours such as the greys
    // 127 and 128.
    xvt_palet_set_tolerance(p, 0);
    xvt_palet_add_colors(p, colours.data(), static_cast<int>(colours.size()));
    // Kept only on success, so a failed attempt is repeated at the next call.
    gPalette = p;
    return gPalette;
}

XvtImageSink* MakeDisplayConverter(const IntRect& source, short kind, WINDOW window)
{
    XvtImageSink* sink = nullptr;
    switch (NormaliseDisplayKind(kind)) {
    case 1: sink = new (std::nothrow) TMonoImageSink(source); break;
    case 4: sink = new (std::nothrow) TPaletteImageSink(source); break;
    case 6: sink = new (std::nothrow) TRgbImageSink(source); break;
    default: return nullptr;
    }
    if (!sink)
        return nullptr;
    if (!sink->IsValid()) {
        delete sink;
        return nullptr;
    }
    // Tests the kind as it was passed, not the normalised one: a caller that names a colour-mapped
    // kind itself keeps the sink's own table.
    if (kind == 0 && sink->HasColourTable() && window)
        if (XVT_PALETTE p = xvt_vobj_get_palet(window)) {
            COLOR colours[256];
            const int n = xvt_palet_get_colors(p, colours, 256);
            sink->SetColourTable(n, colours);
        }
    return sink;
}

XvtImageSink* MakeResourceImageSink(long id)
{
    // The sink of the image's format; an image of another format is destroyed.
    XVT_IMAGE image = xvt_res_get_image(id);
    return image ? MakeImageSinkOver(image) : nullptr;
}
