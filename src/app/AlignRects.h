#pragma once
// Alignment and distribution of rectangles: the offset each rectangle moves by for a mode word
// (low byte horizontal, high byte vertical: 1 left/top, 2 right/bottom, 3 centres, 4 distribute
// centres, 5 equal gaps; anything else leaves that axis alone).

#include <cstdint>

#include "engine/geometry/Geometry.h"

void AlignRects(uint16_t mode, int32_t count, const RealRect* rects, RealPoint* offsets);

// Index orders of the rectangles by centre x and by centre y; equal centres keep input order.
void SortByCenters(int32_t count, const RealRect* rects, int32_t* byX, int32_t* byY);

// Gives the page objects' alignment this routine (at start-up).
void InstallAlignRects();
