#pragma once
// A vector of bits. Positions past the end read as 0 and are ignored when set or cleared.
#include <cstddef>
#include <vector>

#include "rw/RWCollectable.h"

class RWBitVec {
 public:
  RWBitVec() = default;
  explicit RWBitVec(std::size_t n, bool value = false) : bits_(n, value) {}

  std::size_t length() const { return bits_.size(); }
  // New bits take the value 0.
  void resize(std::size_t n) { bits_.resize(n, false); }
  void setBit(std::size_t i) { if (i < bits_.size()) bits_[i] = true; }
  void clearBit(std::size_t i) { if (i < bits_.size()) bits_[i] = false; }
  bool testBit(std::size_t i) const { return i < bits_.size() && bits_[i]; }
  bool operator[](std::size_t i) const { return testBit(i); }
  bool operator()(std::size_t i) const { return testBit(i); }
  // Position of the first 1 (0) bit, or RW_NPOS when there is none.
  std::size_t firstTrue() const { return First(true); }
  std::size_t firstFalse() const { return First(false); }
  // Number of 1 bits.
  std::size_t sum() const;

  RWBitVec& operator&=(const RWBitVec& o);
  RWBitVec& operator|=(const RWBitVec& o);
  RWBitVec& operator^=(const RWBitVec& o);
  friend bool operator==(const RWBitVec& a, const RWBitVec& b) { return a.bits_ == b.bits_; }
  friend bool operator!=(const RWBitVec& a, const RWBitVec& b) { return a.bits_ != b.bits_; }

 private:
  std::size_t First(bool v) const;
  std::vector<bool> bits_;
};
