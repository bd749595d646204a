/*
 * Gives the boxed integer its ordering, equality and stored form by value, and registers the class
 * with the factory.
 */
#include "rw/RWCollectableInt.h"

#include "rw/RWFile.h"

RWDEFINE_COLLECTABLE(RWCollectableInt, RW_COLLECTABLEINT_ID)

int RWCollectableInt::compareTo(const RWCollectable* other) const {
  auto o = dynamic_cast<const RWCollectableInt*>(other);
  // Against null or an object that is no integer, the order falls back to addresses.
  if (!o) return RWCollectable::compareTo(other);
  return value_ == o->value_ ? 0 : (value_ > o->value_ ? 1 : -1);
}

bool RWCollectableInt::isEqual(const RWCollectable* other) const {
  auto o = dynamic_cast<const RWCollectableInt*>(other);
  return o && o->value_ == value_;
}

void RWCollectableInt::saveGuts(RWFile& file) const { file.Write(value_); }
void RWCollectableInt::restoreGuts(RWFile& file) { file.Read(value_); }
