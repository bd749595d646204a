#pragma once
// The program's one display palette, the display kinds, and the pixel sinks that draw pictures
// into toolkit images of the display's depth.

#include <cstdint>
#include <vector>

#include "graphics/render/ToolkitImageSink.h"
#include "xvt/xvt_defs.h"

// The 253 colours of the application palette, in order (red in bits 16-23, green 8-15, blue 0-7).
const std::vector<COLOR>& AppPaletteColours();

// The palette, made on the first request and kept; none when the display's palette does not hold 256 entries.
XVT_PALETTE BuildAppPalette();


// The shell's name for the sinks over toolkit images (IsValid, HasColourTable, SetColourTable).
using XvtImageSink = TToolkitImageSink;

// The sink over the source rectangle for a display kind: monochrome (1), colour-mapped (2 to 4) or
// true colour (5, 6); kind 0 is the screen's, and then the window's palette is given to a sink that
// uses one. None for another kind or when the sink's image cannot be made. Start-up makes it the
// display converter of the lower folders.
XvtImageSink* MakeDisplayConverter(const IntRect& source, short kind, WINDOW window);
// A sink over a resource image, by the image's format (1 colour-mapped, 2 RGB, 3 monochrome).
XvtImageSink* MakeResourceImageSink(long id);
