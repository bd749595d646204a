/*
 * Searches, counts and combines the bits of a std::vector<bool>. The combining operators read the
 * other vector through testBit, so the two lengths may differ.
 */
#include "rw/RWBitVec.h"

#include <algorithm>

std::size_t RWBitVec::First(bool v) const {
  auto it = std::find(bits_.begin(), bits_.end(), v);
  return it == bits_.end() ? RW_NPOS : static_cast<std::size_t>(it - bits_.begin());
}

std::size_t RWBitVec::sum() const {
  return static_cast<std::size_t>(std::count(bits_.begin(), bits_.end(), true));
}

// Bits of o past its end count as 0; the length stays that of this vector.
RWBitVec& RWBitVec::operator&=(const RWBitVec& o) {
  for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] = bits_[i] && o.testBit(i);
  return *this;
}

// Where o has ended, the bits here stay as they are: 1000 |= 01 gives 1100.
RWBitVec& RWBitVec::operator|=(const RWBitVec& o) {
  for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] = bits_[i] || o.testBit(i);
  return *this;
}

RWBitVec& RWBitVec::operator^=(const RWBitVec& o) {
  for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] = bits_[i] != o.testBit(i);
  return *this;
}
