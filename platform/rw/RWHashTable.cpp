/*
 * Implements a hash table and set over a multiset, a hashed dictionary over an unordered map, and
 * an ordered dictionary over a sorted vector. The containers hold plain pointers to items, keys
 * and values; the dictionaries own only the association that joins each pair. Both dictionaries
 * share templates for saving, restoring, applying and destroying, which reach each pair through
 * Assoc. Lookups rely on hash and isEqual, or on compareTo, so a stored key must not change in a
 * way that alters their results.
 */
#include "rw/RWHashTable.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "rw/RWBTreeDictionary.h"
#include "rw/RWFile.h"

RWDEFINE_COLLECTABLE(RWHashTable, RW_HASHTABLE_ID)
RWDEFINE_COLLECTABLE(RWSet, RW_SET_ID)
RWDEFINE_COLLECTABLE(RWHashDictionary, RW_HASHDICTIONARY_ID)
RWDEFINE_COLLECTABLE(RWBTreeDictionary, RW_BTREEDICTIONARY_ID)

// ---- RWHashTable, RWSet ----

RWHashTable::RWHashTable(std::size_t capacity) { items_.reserve(std::min<std::size_t>(capacity, 4096)); }

// The same pointer inserted twice takes two entries, and each remove takes out one of them.
RWCollectable* RWHashTable::insert(RWCollectable* item) {
  if (!item) return nullptr;
  items_.insert(item);
  return item;
}

RWCollectable* RWHashTable::find(const RWCollectable* target) const {
  if (!target) return nullptr;
  // The cast only matches the container's key type; the target is hashed and compared, not stored.
  // Among several equal items, which one is found is unspecified.
  auto it = items_.find(const_cast<RWCollectable*>(target));
  return it == items_.end() ? nullptr : *it;
}

RWCollectable* RWHashTable::remove(const RWCollectable* target) {
  if (!target) return nullptr;
  auto it = items_.find(const_cast<RWCollectable*>(target));
  if (it == items_.end()) return nullptr;
  // Read before erase, which invalidates the iterator. The item itself is not deleted.
  RWCollectable* p = *it;
  items_.erase(it);
  return p;
}

std::size_t RWHashTable::occurrencesOf(const RWCollectable* target) const {
  return target ? items_.count(const_cast<RWCollectable*>(target)) : 0;
}

void RWHashTable::apply(RWapplyCollectable fn, void* data) const {
  // Walks a copy, so fn may insert or remove items without invalidating the loop. An item that fn
  // removes before its turn is still visited, so it must stay alive until then.
  std::vector<RWCollectable*> copy(items_.begin(), items_.end());
  for (RWCollectable* p : copy) fn(p, data);
}

RWCollectable* RWSet::insert(RWCollectable* item) {
  if (!item) return nullptr;
  // A caller can tell a refusal by comparing the answer with the item passed in; a refused item is
  // left for the caller to deal with.
  if (RWCollectable* old = find(item)) return old;
  items_.insert(item);
  return item;
}

// The first call after reset moves to the beginning, later calls step on, and calls at the end
// keep answering nullptr. The table must not grow during a walk, since a rehash invalidates it_.
RWCollectable* RWHashTableIterator::operator()() {
  if (!started_) {
    started_ = true;
    it_ = t_->items_.begin();
  } else if (it_ != t_->items_.end()) {
    ++it_;
  }
  current_ = it_ == t_->items_.end() ? nullptr : *it_;
  return current_;
}

// ---- Dictionaries: shared parts ----

namespace {

// The association held by an element of a dictionary's store: a map entry or an owning pointer.
template <class K>
RWCollectableAssociation* Assoc(const std::pair<K, std::unique_ptr<RWCollectableAssociation>>& e) {
  return e.second.get();
}
RWCollectableAssociation* Assoc(const std::unique_ptr<RWCollectableAssociation>& e) { return e.get(); }

// Deletes each distinct object once, even if it serves several pairs: (A,B) and (C,B) collect A,
// B, C, B and delete A, B, C. self is skipped, so a dictionary that contains itself is not deleted
// from within.
template <class Map>
void DestroyPairs(Map& map, const RWCollectable* self) {
  std::vector<RWCollectable*> doomed;
  doomed.reserve(map.size() * 2);
  for (auto& e : map) {
    doomed.push_back(Assoc(e)->key());
    doomed.push_back(Assoc(e)->value());
  }
  // Emptied before the deletes, so no entry is left pointing to a deleted object while destructors
  // run.
  map.clear();
  // Compares addresses, not isEqual, so equal but separate objects are both deleted and no deleted
  // object is called.
  std::unordered_set<RWCollectable*> done;
  for (RWCollectable* p : doomed)
    if (p && p != self && done.insert(p).second) delete p;
}

// Within an outer store, each << joins its numbering, so a value shared by two pairs is written in
// full once and then as a reference.
template <class Map>
void SavePairs(const Map& map, RWFile& file) {
  std::vector<RWCollectableAssociation*> pairs;
  for (auto& e : map) pairs.push_back(Assoc(e));
  file.Write(static_cast<std::uint32_t>(pairs.size()));
  for (RWCollectableAssociation* a : pairs) {
    file << a->key();
    file << a->value();
  }
}

// Drops the present pairs without deleting their objects, then inserts the stored ones. Within an
// outer restore, the objects read here are on its list, so a failure needs only the error flag and
// no deletes.
template <class Dict>
void RestorePairs(Dict& dict, RWFile& file) {
  dict.clear();
  std::uint32_t n;
  if (!file.Read(n)) return;
  // Every pair takes at least two bytes.
  if (n > static_cast<std::uint64_t>(file.Remaining()) / 2) {
    // With 10 bytes left, at most 5 pairs can follow; a larger count is refused before any object
    // is made.
    file.SetError();
    return;
  }
  for (std::uint32_t i = 0; i < n && !file.Error(); ++i) {
    RWCollectable* key = nullptr;
    RWCollectable* value = nullptr;
    file >> key;
    if (!file.Error()) file >> value;
    if (file.Error()) return;
    // Going through insertKeyAndValue lets each dictionary place the pair by its own rule, so
    // pairs stored in any order end up sorted in the ordered one.
    if (!dict.insertKeyAndValue(key, value)) file.SetError();  // nil or repeated key
  }
}

template <class Map>
void ApplyPairs(const Map& map, RWapplyCollectable fn, void* data) {
  // These pointers refer to associations the map owns, so fn must not remove a pair whose turn is
  // still to come.
  std::vector<RWCollectableAssociation*> pairs;
  for (auto& e : map) pairs.push_back(Assoc(e));
  for (RWCollectableAssociation* a : pairs) fn(a, data);
}

template <class Map, class Fn>
void ApplyKeyAndValue(const Map& map, Fn fn, void* data) {
  // Copies the key and value pointers themselves, so fn may remove pairs during the walk as long
  // as the objects stay alive.
  std::vector<std::pair<RWCollectable*, RWCollectable*>> pairs;
  for (auto& e : map) pairs.emplace_back(Assoc(e)->key(), Assoc(e)->value());
  for (auto& [k, v] : pairs) fn(k, v, data);
}

template <class Map>
RWCollectableAssociation* FindPair(const Map& map, const RWCollectable* key) {
  // A null key must stop here, because hashing it would call hash() through the null pointer.
  if (!key) return nullptr;
  auto it = map.find(const_cast<RWCollectable*>(key));
  return it == map.end() ? nullptr : it->second.get();
}

template <class Map>
RWCollectable* InsertPair(Map& map, RWCollectable* key, RWCollectable* value) {
  // An equal key leaves the old pair as it is, including its value; use findValue with a new value
  // to replace it.
  if (!key || map.find(key) != map.end()) return nullptr;
  map.emplace(key, std::make_unique<RWCollectableAssociation>(key, value));
  return key;
}

template <class Map>
RWCollectable* RemovePair(Map& map, const RWCollectable* key, RWCollectable*& value) {
  // Set first, so that every miss gives the caller nullptr. A stored value can also be nullptr, so
  // the answered key is what shows success.
  value = nullptr;
  if (!key) return nullptr;
  auto it = map.find(const_cast<RWCollectable*>(key));
  if (it == map.end()) return nullptr;
  // Key and value are read before erase destroys the association that holds them.
  RWCollectable* k = it->second->key();
  value = it->second->value();
  map.erase(it);
  return k;
}

// Makes new associations around the same keys and values. Replacing a value in one dictionary does
// not affect the other, but destroying the objects through one leaves the other with dangling
// pointers.
template <class Map>
void CopyPairs(Map& to, const Map& from) {
  to.clear();
  for (auto& [k, a] : from) to.emplace(a->key(), std::make_unique<RWCollectableAssociation>(a->key(), a->value()));
}

}  // namespace

// ---- RWHashDictionary ----

RWHashDictionary::RWHashDictionary(std::size_t capacity) { map_.reserve(std::min<std::size_t>(capacity, 4096)); }
RWHashDictionary::RWHashDictionary(const RWHashDictionary& other) : RWCollection(other) { CopyPairs(map_, other.map_); }
RWHashDictionary& RWHashDictionary::operator=(const RWHashDictionary& other) {
  // CopyPairs clears its target first, so assigning a dictionary to itself would lose its pairs.
  if (this != &other) CopyPairs(map_, other.map_);
  return *this;
}
RWHashDictionary::~RWHashDictionary() = default;

RWCollectable* RWHashDictionary::insertKeyAndValue(RWCollectable* key, RWCollectable* value) {
  return InsertPair(map_, key, value);
}

// nullptr can mean an absent key or a stored nullptr value; findKeyAndValue tells the two apart.
RWCollectable* RWHashDictionary::findValue(const RWCollectable* key) const {
  RWCollectableAssociation* a = FindPair(map_, key);
  return a ? a->value() : nullptr;
}

RWCollectable* RWHashDictionary::findValue(const RWCollectable* key, RWCollectable* newValue) {
  RWCollectableAssociation* a = FindPair(map_, key);
  return a ? a->value(newValue) : nullptr;
}

RWCollectable* RWHashDictionary::findKeyAndValue(const RWCollectable* key, RWCollectable*& value) const {
  RWCollectableAssociation* a = FindPair(map_, key);
  value = a ? a->value() : nullptr;
  return a ? a->key() : nullptr;
}

RWCollectable* RWHashDictionary::find(const RWCollectable* key) const {
  RWCollectableAssociation* a = FindPair(map_, key);
  return a ? a->key() : nullptr;
}

RWCollectable* RWHashDictionary::remove(const RWCollectable* key) {
  RWCollectable* v;
  // The value is dropped here; call removeKeyAndValue when it has to be deleted too.
  return RemovePair(map_, key, v);
}

RWCollectable* RWHashDictionary::removeKeyAndValue(const RWCollectable* key, RWCollectable*& value) {
  return RemovePair(map_, key, value);
}

void RWHashDictionary::clear() { map_.clear(); }
void RWHashDictionary::clearAndDestroy() { DestroyPairs(map_, this); }
void RWHashDictionary::apply(RWapplyCollectable fn, void* data) const { ApplyPairs(map_, fn, data); }
void RWHashDictionary::applyToKeyAndValue(RWapplyKeyAndValue fn, void* data) const {
  ApplyKeyAndValue(map_, fn, data);
}
RWspace RWHashDictionary::binaryStoreSize() const { return rw_detail::MeasureGuts(*this); }
void RWHashDictionary::saveGuts(RWFile& file) const { SavePairs(map_, file); }
void RWHashDictionary::restoreGuts(RWFile& file) { RestorePairs(*this, file); }

RWCollectable* RWHashDictionaryIterator::operator()() {
  if (!started_) {
    started_ = true;
    it_ = d_->map_.begin();
  } else if (it_ != d_->map_.end()) {
    ++it_;
  }
  current_ = it_ == d_->map_.end() ? nullptr : it_->second.get();
  // Null keys are refused on insertion, so a nullptr answer can only mean the end.
  return key();
}

// ---- RWBTreeDictionary ----

namespace {
// A key equals itself without a call to compareTo.
int Compare(const RWCollectable* a, const RWCollectable* b) { return a == b ? 0 : a->compareTo(b); }
}  // namespace

RWBTreeDictionary::RWBTreeDictionary(const RWBTreeDictionary& other) : RWCollection(other) { *this = other; }

RWBTreeDictionary& RWBTreeDictionary::operator=(const RWBTreeDictionary& other) {
  if (this == &other) return *this;
  pairs_.clear();
  for (auto& a : other.pairs_) pairs_.push_back(std::make_unique<RWCollectableAssociation>(a->key(), a->value()));
  return *this;
}

RWBTreeDictionary::~RWBTreeDictionary() = default;

// Binary search, which needs pairs_ in ascending compareTo order. With keys 10, 20, 30, 40 and
// target 20, mid is 2 (30, too large), then 1, a match.
std::size_t RWBTreeDictionary::Find(const RWCollectable* key) const {
  if (!key) return RW_NPOS;
  std::size_t lo = 0, hi = pairs_.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    int c = Compare(pairs_[mid]->key(), key);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return RW_NPOS;
}

RWCollectable* RWBTreeDictionary::insertKeyAndValue(RWCollectable* key, RWCollectable* value) {
  if (!key || Find(key) != RW_NPOS) return nullptr;
  // Finds the first position whose key is not less than the new one. Inserting 25 into 10, 20, 30,
  // 40 looks at 30, then 20, and ends with lo = 2, between them; later pairs shift up by one.
  std::size_t lo = 0, hi = pairs_.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (Compare(pairs_[mid]->key(), key) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  pairs_.insert(pairs_.begin() + static_cast<std::ptrdiff_t>(lo),
                std::make_unique<RWCollectableAssociation>(key, value));
  return key;
}

RWCollectable* RWBTreeDictionary::findValue(const RWCollectable* key) const {
  std::size_t i = Find(key);
  return i == RW_NPOS ? nullptr : pairs_[i]->value();
}

RWCollectable* RWBTreeDictionary::findValue(const RWCollectable* key, RWCollectable* newValue) {
  std::size_t i = Find(key);
  return i == RW_NPOS ? nullptr : pairs_[i]->value(newValue);
}

RWCollectable* RWBTreeDictionary::findKeyAndValue(const RWCollectable* key, RWCollectable*& value) const {
  std::size_t i = Find(key);
  value = i == RW_NPOS ? nullptr : pairs_[i]->value();
  return i == RW_NPOS ? nullptr : pairs_[i]->key();
}

RWCollectable* RWBTreeDictionary::find(const RWCollectable* key) const {
  std::size_t i = Find(key);
  return i == RW_NPOS ? nullptr : pairs_[i]->key();
}

RWCollectable* RWBTreeDictionary::remove(const RWCollectable* key) {
  RWCollectable* v;
  return removeKeyAndValue(key, v);
}

RWCollectable* RWBTreeDictionary::removeKeyAndValue(const RWCollectable* key, RWCollectable*& value) {
  value = nullptr;
  std::size_t i = Find(key);
  if (i == RW_NPOS) return nullptr;
  RWCollectable* k = pairs_[i]->key();
  value = pairs_[i]->value();
  pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(i));
  return k;
}

void RWBTreeDictionary::clear() { pairs_.clear(); }

void RWBTreeDictionary::clearAndDestroy() { DestroyPairs(pairs_, this); }
void RWBTreeDictionary::apply(RWapplyCollectable fn, void* data) const { ApplyPairs(pairs_, fn, data); }
void RWBTreeDictionary::applyToKeyAndValue(RWapplyKeyAndValue fn, void* data) const {
  ApplyKeyAndValue(pairs_, fn, data);
}
RWspace RWBTreeDictionary::binaryStoreSize() const { return rw_detail::MeasureGuts(*this); }
void RWBTreeDictionary::saveGuts(RWFile& file) const { SavePairs(pairs_, file); }
void RWBTreeDictionary::restoreGuts(RWFile& file) { RestorePairs(*this, file); }

// pos_ is an index, so removing the current pair would move the next one into its place and the
// following call would step past it.
RWCollectable* RWBTreeDictionaryIterator::operator()() {
  if (!started_) {
    started_ = true;
    pos_ = 0;
  } else if (pos_ < d_->pairs_.size()) {
    ++pos_;
  }
  current_ = pos_ < d_->pairs_.size() ? d_->pairs_[pos_].get() : nullptr;
  return key();
}
