#pragma once
// OLE memory helpers: object descriptors in shared global memory and sizes in 0.01 mm.
#include <cstdint>

#include "xvt/xvt_oledrag.h"

struct HimetricSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

// An OLE object descriptor in shared global memory: the 52-byte header, then the user type name at
// offset 52 and the source of the copy after it (when none is given, the user type name is written
// again as the source); null strings leave their offsets 0. None when there is no memory.
HGLOBAL MakeObjectDescriptor(const CLSID& classId, uint32_t drawAspect, HimetricSize size, POINTL point,
                             uint32_t status, const char16_t* userTypeName, const char16_t* sourceOfCopy);
// Pixels in 0.01 mm at the device's density: the screen's when no device is given, when the device
// is a metafile or reports no density. Rounded as MulDiv rounds.
HimetricSize PixelsToHimetric(HDC dc, int32_t width, int32_t height);
// Pixels in 0.01 mm at the given pixels per inch.
HimetricSize PixelsToHimetricAt(int32_t width, int32_t height, int32_t xPixelsPerInch, int32_t yPixelsPerInch);
// a x b / c rounded half away from zero; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
