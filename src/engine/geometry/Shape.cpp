/*
 * Answers a mask request with none, clearing the caller's pointer if given.
 */
#include "engine/geometry/Shape.h"

bool Shape::MakeMask(int16_t, TPyramidFilter** mask, bool*, uint8_t*) {
  if (mask) *mask = nullptr;
  return false;
}
