#pragma once
// Colour shift tables (three per-channel offsets as channel tables) and the length-prefixed
// strings in which printer and print-layout names are stored.
#include <cstdint>

#include "engine/images/PickedColorSet.h"

class ColorShiftSet : public PickedColorSet {
 public:
  // shift[0] is not used by the tables; shift[1..3] are the offsets of red, green and blue.
  explicit ColorShiftSet(const int16_t shift[4]);
  void Rebuild(const int16_t shift[4]);

  int16_t shiftRecord[4] = {0, 0, 0, 0};
};

// Copies the characters of a length-prefixed string followed by a zero byte; the destination
// holds length + 1 bytes. Answers the source.
const uint8_t* PrefixedToTerminated(const uint8_t* source, char* destination);
// 1 when the lengths differ; else 0 when equal, -1 or 1 at the first differing (unsigned) byte.
int ComparePrefixedStrings(const uint8_t* a, const uint8_t* b);
