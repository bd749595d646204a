#pragma once
// Hashed collections of collectables, keyed by hash() and isEqual(): RWHashTable (duplicates
// allowed), RWSet (no duplicates) and RWHashDictionary (key to value). Their order is unspecified.
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "rw/RWCollection.h"

namespace rw_detail {
struct CollectableHash {
  std::size_t operator()(const RWCollectable* p) const { return p->hash(); }
};
struct CollectableEqual {
  bool operator()(const RWCollectable* a, const RWCollectable* b) const { return a == b || a->isEqual(b); }
};
}  // namespace rw_detail

class RWHashTable : public RWCollection {
  RWDECLARE_COLLECTABLE(RWHashTable)
 public:
  explicit RWHashTable(std::size_t capacity = DEFAULT_CAPACITY);

  std::size_t entries() const override { return items_.size(); }
  // Adds the item (also when an equal one is present); nullptr is refused.
  RWCollectable* insert(RWCollectable* item) override;
  RWCollectable* remove(const RWCollectable* target) override;
  RWCollectable* find(const RWCollectable* target) const override;
  // Number of items equal to the target.
  std::size_t occurrencesOf(const RWCollectable* target) const;
  void clear() override { items_.clear(); }
  void apply(RWapplyCollectable fn, void* data) const override;

 protected:
  using Items = std::unordered_multiset<RWCollectable*, rw_detail::CollectableHash, rw_detail::CollectableEqual>;
  Items items_;
  friend class RWHashTableIterator;
};

// A hash table without duplicates: insert answers the item already present when there is an
// equal one, and leaves the new item out.
class RWSet : public RWHashTable {
  RWDECLARE_COLLECTABLE(RWSet)
 public:
  explicit RWSet(std::size_t capacity = DEFAULT_CAPACITY) : RWHashTable(capacity) {}
  RWCollectable* insert(RWCollectable* item) override;
};

class RWHashTableIterator : public RWIterator {
 public:
  explicit RWHashTableIterator(const RWHashTable& table) : t_(&table) { reset(); }
  RWCollectable* operator()() override;
  RWCollectable* key() const override { return current_; }
  void reset() override { started_ = false; current_ = nullptr; }

 private:
  const RWHashTable* t_;
  RWHashTable::Items::const_iterator it_;
  bool started_ = false;
  RWCollectable* current_ = nullptr;
};
using RWSetIterator = RWHashTableIterator;

// Keys to values. The dictionary keeps one association per key and owns the associations, not
// the keys and values. apply and asSortedCollection see the associations (key() and value()).
class RWHashDictionary : public RWCollection {
  RWDECLARE_COLLECTABLE(RWHashDictionary)
 public:
  explicit RWHashDictionary(std::size_t capacity = DEFAULT_CAPACITY);
  RWHashDictionary(const RWHashDictionary& other);
  RWHashDictionary& operator=(const RWHashDictionary& other);
  ~RWHashDictionary() override;

  std::size_t entries() const override { return map_.size(); }
  // Adds a pair; answers the key, or nullptr (and no change) when an equal key is present or
  // the key is nullptr.
  RWCollectable* insertKeyAndValue(RWCollectable* key, RWCollectable* value);
  // insert(key) adds the key with a nullptr value.
  RWCollectable* insert(RWCollectable* key) override { return insertKeyAndValue(key, nullptr); }
  // The value of the key equal to the target, or nullptr.
  RWCollectable* findValue(const RWCollectable* key) const;
  // Replaces the value of the key; answers the old value, or nullptr when the key is absent.
  RWCollectable* findValue(const RWCollectable* key, RWCollectable* newValue);
  // The stored key equal to the target (nullptr when absent) and its value.
  RWCollectable* findKeyAndValue(const RWCollectable* key, RWCollectable*& value) const;
  RWCollectable* find(const RWCollectable* key) const override;
  // Removes the pair; answers the stored key (for the caller to delete), or nullptr.
  RWCollectable* remove(const RWCollectable* key) override;
  RWCollectable* removeKeyAndValue(const RWCollectable* key, RWCollectable*& value);
  void clear() override;
  // Deletes every distinct key and value once, then clears.
  void clearAndDestroy() override;
  void apply(RWapplyCollectable fn, void* data) const override;
  using RWapplyKeyAndValue = void (*)(RWCollectable* key, RWCollectable* value, void* data);
  void applyToKeyAndValue(RWapplyKeyAndValue fn, void* data) const;

  // Stored form: a 32-bit count, then key and value of each pair.
  RWspace binaryStoreSize() const override;
  void saveGuts(RWFile& file) const override;
  void restoreGuts(RWFile& file) override;

 private:
  friend class RWHashDictionaryIterator;
  using Map = std::unordered_map<RWCollectable*, std::unique_ptr<RWCollectableAssociation>,
                                 rw_detail::CollectableHash, rw_detail::CollectableEqual>;
  Map map_;
};

// Walks the pairs: operator() answers the next key, value() the current key's value.
class RWHashDictionaryIterator : public RWIterator {
 public:
  explicit RWHashDictionaryIterator(const RWHashDictionary& d) : d_(&d) { reset(); }
  RWCollectable* operator()() override;
  RWCollectable* key() const override { return current_ ? current_->key() : nullptr; }
  RWCollectable* value() const { return current_ ? current_->value() : nullptr; }
  void reset() override { started_ = false; current_ = nullptr; }

 private:
  const RWHashDictionary* d_;
  RWHashDictionary::Map::const_iterator it_;
  bool started_ = false;
  RWCollectableAssociation* current_ = nullptr;
};
