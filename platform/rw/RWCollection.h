#pragma once
// Base of the collections of collectables, their iterators, and the key-value association.
//
// Collections hold pointers and never delete their elements, except through clearAndDestroy.
// Iterators stay valid while the collection is not changed other than through them.
#include <cstddef>

#include "rw/RWCollectable.h"

class RWSortedVector;

using RWapplyCollectable = void (*)(RWCollectable* item, void* data);

class RWCollection : public RWCollectable {
 public:
  static constexpr std::size_t DEFAULT_CAPACITY = 64;

  virtual std::size_t entries() const = 0;
  bool isEmpty() const { return entries() == 0; }
  // Adds an item; answers it, or nullptr when the collection refuses it.
  virtual RWCollectable* insert(RWCollectable* item) = 0;
  // Removes the first item equal to the target (isEqual); answers it, or nullptr.
  virtual RWCollectable* remove(const RWCollectable* target) = 0;
  // The first item equal to the target, or nullptr.
  virtual RWCollectable* find(const RWCollectable* target) const = 0;
  bool contains(const RWCollectable* target) const { return find(target) != nullptr; }
  virtual void clear() = 0;
  // Deletes every distinct item once (an item held twice is deleted once), then clears.
  virtual void clearAndDestroy();
  // Calls fn for every item, in the collection's order.
  virtual void apply(RWapplyCollectable fn, void* data) const = 0;
  // Adds every item of other.
  void operator+=(const RWCollection& other);
  // A new collection of the items sorted ascending by compareTo; the caller deletes it (not the
  // items).
  RWSortedVector* asSortedCollection() const;

  // Stored form: a 32-bit count, then each item as a collectable pointer.
  RWspace binaryStoreSize() const override;
  void saveGuts(RWFile& file) const override;
  void restoreGuts(RWFile& file) override;
};

// Walks a collection: each call answers the next item, or nullptr at the end.
class RWIterator {
 public:
  virtual ~RWIterator() = default;
  virtual RWCollectable* operator()() = 0;
  virtual RWCollectable* key() const = 0;
  virtual void reset() = 0;
};

// A key and its value, compared, hashed and ordered by the key.
class RWCollectableAssociation : public RWCollectable {
  RWDECLARE_COLLECTABLE(RWCollectableAssociation)
 public:
  RWCollectableAssociation() = default;
  RWCollectableAssociation(RWCollectable* key, RWCollectable* value) : key_(key), value_(value) {}
  RWCollectable* key() const { return key_; }
  RWCollectable* value() const { return value_; }
  // Sets the value; answers the old one.
  RWCollectable* value(RWCollectable* v) { RWCollectable* old = value_; value_ = v; return old; }

  int compareTo(const RWCollectable* other) const override;
  unsigned hash() const override;
  bool isEqual(const RWCollectable* other) const override;

 private:
  RWCollectable* key_ = nullptr;
  RWCollectable* value_ = nullptr;
};
