#pragma once
// The brightness and contrast correction of a photo as its three (equal) lookup tables.
#include <cstdint>

#include "engine/images/PickedColorSet.h"

class BrightnessContrastTable : public PickedColorSet {
 public:
  // brightness and contrast nominally -100 .. 100.
  BrightnessContrastTable(int16_t brightness, int16_t contrast);

  int16_t brightness;
  int16_t contrast;
};
