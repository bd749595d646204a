#include "app/ControlRectNormaliser.h"

#include <algorithm>

namespace {
// The least width and height of a control type, and whether raising each counts as collapsed.
struct Minimum {
    int width, height;
};

Minimum MinimumOf(int type)
{
    switch (type) {
    case 12:
    case 15:
    case 17:
    case 18: return {1, 0};  // horizontal kinds: only the width matters
    case 16: return {0, 1};  // a vertical scroll bar
    default: return {1, 1};
    }
}
}  // namespace

RCT* ControlRectNormaliser(RCT* rect, short flags, int controlType)
{
    if (!rect)
        return nullptr;
    int width = rect->right - rect->left, height = rect->bottom - rect->top;
    const Minimum m = MinimumOf(controlType);
    bool collapsed = false;
    if (width < 1) {
        collapsed = collapsed || m.width == 1;
        width = m.width == 1 ? 1 : std::max(width, 0);
    }
    if (height < 1) {
        collapsed = collapsed || m.height == 1;
        height = m.height == 1 ? 1 : std::max(height, 0);
    }
    if (flags & 2) {
        rect->right = static_cast<short>(rect->left + width);
        rect->bottom = static_cast<short>(rect->top + height);
    }
    if ((flags & 1) && collapsed)
        *rect = RCT{-50, -50, -5, -5};
    return rect;
}
