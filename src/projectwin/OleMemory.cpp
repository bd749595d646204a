/*
 * Converts pixel sizes to 0.01 mm and packs an object descriptor into movable global memory. Both
 * size functions end in MulDiv, which sets their rounding and their failure value. The descriptor
 * is written byte by byte at fixed offsets, so its layout does not depend on structure padding; it
 * is returned unlocked and belongs to the caller.
 */
#include "projectwin/OleMemory.h"

#include <cstdlib>
#include <cstring>

#include "win/WinMemory.h"

namespace {

// The last header field, the source offset, sits at 48 and takes 4 bytes, so the texts start at
// 52.
constexpr size_t kDescriptorHeader = 52;

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

size_t WideLength(const char16_t* s)
{
    size_t n = 0;
    while (s && s[n])
        ++n;
    return n;
}

// The string and its terminator, little-endian.
void PutWide(uint8_t* p, const char16_t* s, size_t n)
{
    for (size_t i = 0; i <= n; ++i) {
        const char16_t c = i < n ? s[i] : u'\0';
        p[2 * i] = uint8_t(c & 0xFF);
        p[2 * i + 1] = uint8_t(c >> 8);
    }
}

}  // namespace

// Works on absolute values in 64 bits and restores the sign last: -5 x 1 / 2 gives (5 + 1) / 2 =
// 3, so -3. A result outside 32 bits also answers -1, which can equally be a true quotient.
int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    const int64_t product = int64_t(a) * b;
    const int64_t half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const int64_t q = (std::llabs(product) + half) / std::llabs(c);
    const int64_t r = negative ? -q : q;
    return r > INT32_MAX || r < INT32_MIN ? -1 : int32_t(r);
}

HimetricSize PixelsToHimetricAt(int32_t width, int32_t height, int32_t xPpi, int32_t yPpi)
{
    // An inch is 2540 units: 48 pixels at 96 per inch give 1270. A density of 0 gives -1 for that
    // side.
    return HimetricSize{MulDiv(2540, width, xPpi), MulDiv(2540, height, yPpi)};
}

HimetricSize PixelsToHimetric(HDC dc, int32_t width, int32_t height)
{
    HDC screen = nullptr;
    // The null test must come first. Only a device context fetched here is kept in screen, so the
    // caller's own is not released.
    if (!dc || GetDeviceCaps(dc, TECHNOLOGY) == DT_METAFILE || GetDeviceCaps(dc, LOGPIXELSX) == 0)
        dc = screen = GetDC(nullptr);
    const HimetricSize size = PixelsToHimetricAt(width, height, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY));
    if (screen)
        ReleaseDC(nullptr, screen);
    return size;
}

HGLOBAL MakeObjectDescriptor(const CLSID& classId, uint32_t drawAspect, HimetricSize size, POINTL point,
                             uint32_t status, const char16_t* userTypeName, const char16_t* sourceOfCopy)
{
    // Without a source text of its own, the user type text is written again as the source.
    if (!sourceOfCopy)
        sourceOfCopy = userTypeName;
    // Counts include the terminator: "AB" without a source takes 3 + 3 characters, so the total is
    // 52 + 12 = 64 and the source starts at 58.
    const size_t typeChars = userTypeName ? WideLength(userTypeName) + 1 : 0;
    const size_t sourceChars = sourceOfCopy ? WideLength(sourceOfCopy) + 1 : 0;
    const size_t total = kDescriptorHeader + 2 * (typeChars + sourceChars);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, total);
    auto* p = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!p) {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    // Clearing the block leaves the offsets at 44 and 48 zero for texts that are not given.
    std::memset(p, 0, total);
    Put32(p, uint32_t(total));
    Put32(p + 4, classId.Data1);
    p[8] = uint8_t(classId.Data2), p[9] = uint8_t(classId.Data2 >> 8);
    p[10] = uint8_t(classId.Data3), p[11] = uint8_t(classId.Data3 >> 8);
    std::memcpy(p + 12, classId.Data4, 8);
    Put32(p + 20, drawAspect);
    Put32(p + 24, uint32_t(size.cx));
    Put32(p + 28, uint32_t(size.cy));
    Put32(p + 32, uint32_t(point.x));
    Put32(p + 36, uint32_t(point.y));
    Put32(p + 40, status);
    size_t at = kDescriptorHeader;
    if (userTypeName) {
        Put32(p + 44, uint32_t(at));
        PutWide(p + at, userTypeName, typeChars - 1);
        at += 2 * typeChars;
    }
    if (sourceOfCopy) {
        Put32(p + 48, uint32_t(at));
        PutWide(p + at, sourceOfCopy, sourceChars - 1);
    }
    GlobalUnlock(block);
    return block;
}
