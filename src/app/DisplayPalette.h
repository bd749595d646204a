#pragma once
// The program's one display palette, the display kinds, and the pixel sinks that draw pictures
// into toolkit images of the display's depth.

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/render/ToolkitImageSink.h"
#include "xvt/xvt_defs.h"

// The 253 colours of the application palette, in order (red in bits 16-23, green 8-15, blue 0-7).
const std::vector<COLOR>& AppPaletteColours();

// The palette, made on the first request and kept; none when the display's palette does not hold 256 entries.
XVT_PALETTE BuildAppPalette();
// Tests: forgets the palette (destroys it).
void ResetAppPalette();


// The shell's name for the sinks over toolkit images (IsValid, HasColourTable, SetColourTable).
using XvtImageSink = TToolkitImageSink;

// Makers of the three sinks (kind 1, 4 or 6), for a source or over an existing image. An empty
// source maker makes no sink; an empty image maker gives the sink of the image's format.
struct ImageSinkMakers {
    std::function<XvtImageSink*(short kind, void* source)> forSource;
    std::function<XvtImageSink*(short kind, XVT_IMAGE image)> overImage;
};
ImageSinkMakers& GetImageSinkMakers();

// The sink for a display kind (0: the screen's, then the window's palette is given to a sink that uses one).
XvtImageSink* MakeDisplayConverter(void* source, short kind, WINDOW window);
// A sink over a resource image, by the image's format (1 colour-mapped, 2 RGB, 3 monochrome).
XvtImageSink* MakeResourceImageSink(long id);
