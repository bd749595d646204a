#pragma once
// OLE memory helpers: object descriptors in shared global memory and sizes in 0.01 mm.
#include <cstdint>

#include "xvt/xvt_oledrag.h"

struct HimetricSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

// An OLE object descriptor in shared global memory: the 52-byte header, then the user type name at
// offset 52 and the source of the copy after it (when none is given, both offsets name the user
// type name); null strings leave their offsets 0. None when there is no memory.
HGLOBAL MakeObjectDescriptor(const CLSID& classId, uint32_t drawAspect, HimetricSize size, POINTL point,
                             uint32_t status, const char16_t* userTypeName, const char16_t* sourceOfCopy);
// Pixels at the given pixels per inch (0: the screen's 96) in 0.01 mm, rounded as MulDiv rounds.
HimetricSize PixelsToHimetric(int32_t width, int32_t height, int32_t xPixelsPerInch = 0, int32_t yPixelsPerInch = 0);
// a x b / c rounded half away from zero; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
