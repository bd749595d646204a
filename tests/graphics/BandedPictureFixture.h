/*
 * Backs BandedPicture with one pixel vector, so a test can let drawing code write through bands
 * and then read single pixels back in the picture's own coordinates.
 */
#pragma once

#include <algorithm>
#include <vector>

#include "graphics/canvas/PageCanvas.h"

namespace {

// A picture of w x h pixels handed out in bands of two rows.
struct Picture : BandedPicture {
  IntRect bounds;
  std::vector<uint32_t> px;
  Picture(IntRect b, uint32_t fill) : bounds(b), px(size_t(b.Width() * b.Height()), fill) {}
  IntRect Bounds() const override { return bounds; }
  bool Band(int32_t i, const IntRect& wanted, IntRect* band, uint32_t** first, int32_t* stride) override {
    const IntRect w = wanted.Intersect(bounds);
    // Bands count from the top of the clipped area: five wanted rows give heights 2, 2 and 1, then
    // false.
    const int32_t top = w.top + 2 * i;
    if (top >= w.bottom) return false;
    *band = IntRect(w.left, top, w.right, std::min(top + 2, w.bottom));
    *first = &px[size_t((top - bounds.top) * bounds.Width() + (w.left - bounds.left))];
    *stride = bounds.Width();
    return true;
  }
  uint32_t At(int32_t x, int32_t y) const { return px[size_t((y - bounds.top) * bounds.Width() + (x - bounds.left))]; }
};

}  // namespace
