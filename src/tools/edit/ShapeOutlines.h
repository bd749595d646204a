#pragma once
// The five outlines the shape tools stretch: 0 rectangle (the unit square), 1 oval (the circle of
// radius 1 about (1, 1)), 2 heart (in a 16 x 16 box), 3 star (five points of radius 1 about the
// origin), 4 voice balloon (the oval's circle with a tail at the lower left).

#include "graphics/objects/Shape.h"

ShapeRef MakeShapeOutline(int shape);
