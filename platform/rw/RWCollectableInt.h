#pragma once
// A collectable 32-bit integer: compares, hashes and orders by value (also against objects of
// classes derived from it).
#include <cstdint>

#include "rw/RWCollectable.h"

class RWCollectableInt : public RWCollectable {
  RWDECLARE_COLLECTABLE(RWCollectableInt)
 public:
  RWCollectableInt() = default;
  explicit RWCollectableInt(std::int32_t v) : value_(v) {}

  std::int32_t value() const { return value_; }
  // Sets the value; answers the old one.
  std::int32_t value(std::int32_t v) { std::int32_t old = value_; value_ = v; return old; }

  int compareTo(const RWCollectable* other) const override;
  unsigned hash() const override { return static_cast<std::uint32_t>(value_); }
  bool isEqual(const RWCollectable* other) const override;
  RWspace binaryStoreSize() const override { return 4; }
  void saveGuts(RWFile& file) const override;
  void restoreGuts(RWFile& file) override;

 private:
  std::int32_t value_ = 0;
};
