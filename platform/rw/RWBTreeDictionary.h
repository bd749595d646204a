#pragma once
// Keys to values, kept in key order (compareTo of the keys). The dictionary owns its
// associations, not the keys and values; apply and asSortedCollection see the associations.
#include <cstddef>
#include <memory>
#include <vector>

#include "rw/RWCollection.h"

class RWBTreeDictionary : public RWCollection {
  RWDECLARE_COLLECTABLE(RWBTreeDictionary)
 public:
  RWBTreeDictionary() = default;
  RWBTreeDictionary(const RWBTreeDictionary& other);
  RWBTreeDictionary& operator=(const RWBTreeDictionary& other);
  ~RWBTreeDictionary() override;

  std::size_t entries() const override { return pairs_.size(); }
  // Adds a pair; answers the key, or nullptr (and no change) when an equal key (compareTo 0)
  // is present or the key is nullptr.
  RWCollectable* insertKeyAndValue(RWCollectable* key, RWCollectable* value);
  RWCollectable* insert(RWCollectable* key) override { return insertKeyAndValue(key, nullptr); }
  RWCollectable* findValue(const RWCollectable* key) const;
  RWCollectable* findValue(const RWCollectable* key, RWCollectable* newValue);
  RWCollectable* findKeyAndValue(const RWCollectable* key, RWCollectable*& value) const;
  RWCollectable* find(const RWCollectable* key) const override;
  RWCollectable* remove(const RWCollectable* key) override;
  RWCollectable* removeKeyAndValue(const RWCollectable* key, RWCollectable*& value);
  void clear() override;
  void clearAndDestroy() override;
  void apply(RWapplyCollectable fn, void* data) const override;
  using RWapplyKeyAndValue = void (*)(RWCollectable* key, RWCollectable* value, void* data);
  void applyToKeyAndValue(RWapplyKeyAndValue fn, void* data) const;

  RWspace binaryStoreSize() const override;
  void saveGuts(RWFile& file) const override;
  void restoreGuts(RWFile& file) override;

 private:
  friend class RWBTreeDictionaryIterator;
  // Kept sorted by key with a binary search of our own, so that keys whose compareTo is not a
  // consistent order (objects of unrelated classes) are only misplaced, never unsafe.
  std::size_t Find(const RWCollectable* key) const;
  std::vector<std::unique_ptr<RWCollectableAssociation>> pairs_;
};

// Walks the pairs in key order: operator() answers the next key, value() its value.
class RWBTreeDictionaryIterator : public RWIterator {
 public:
  explicit RWBTreeDictionaryIterator(const RWBTreeDictionary& d) : d_(&d) { reset(); }
  RWCollectable* operator()() override;
  RWCollectable* key() const override { return current_ ? current_->key() : nullptr; }
  RWCollectable* value() const { return current_ ? current_->value() : nullptr; }
  void reset() override { started_ = false; current_ = nullptr; }

 private:
  const RWBTreeDictionary* d_;
  std::size_t pos_ = 0;
  bool started_ = false;
  RWCollectableAssociation* current_ = nullptr;
};
