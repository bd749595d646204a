/*
 * Builds the operations common to all collections on the virtual apply, insert and clear, then
 * defines the key-value association and two vector-backed collections, one in the caller's order
 * and one sorted. The common operations first take a snapshot of the item pointers through apply,
 * so they can change the collection while going over it. Restoring passes the items through
 * insert, so the concrete class's own rules decide what it accepts. Both vectors look items up
 * with isEqual in a linear scan.
 */
#include "rw/RWCollection.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "rw/RWFile.h"
#include "rw/RWOrdered.h"

namespace {

std::vector<RWCollectable*> Items(const RWCollection& c) {
  std::vector<RWCollectable*> v;
  v.reserve(c.entries());
  // apply takes a plain function pointer, so the lambda captures nothing and reaches the vector
  // through the data argument.
  c.apply([](RWCollectable* item, void* d) { static_cast<std::vector<RWCollectable*>*>(d)->push_back(item); }, &v);
  return v;
}

}  // namespace

void RWCollection::clearAndDestroy() {
  std::vector<RWCollectable*> items = Items(*this);
  // Emptied before the deletions, so the collection holds no dangling pointers while destructors
  // run.
  clear();
  std::unordered_set<RWCollectable*> done;
  for (RWCollectable* p : items)
    if (p && p != this && done.insert(p).second) delete p;
}

void RWCollection::operator+=(const RWCollection& other) {
  // The snapshot lets a collection be added to itself: an RWOrdered holding a, b ends as a, b, a,
  // b.
  for (RWCollectable* p : Items(other)) insert(p);
}

RWSortedVector* RWCollection::asSortedCollection() const {
  auto* sorted = new RWSortedVector(entries());
  for (RWCollectable* p : Items(*this))
    if (p) sorted->insert(p);
  return sorted;
}

RWspace RWCollection::binaryStoreSize() const { return rw_detail::MeasureGuts(*this); }

void RWCollection::saveGuts(RWFile& file) const {
  std::vector<RWCollectable*> items = Items(*this);
  file.Write(static_cast<std::uint32_t>(items.size()));
  for (RWCollectable* p : items) file << p;
}

void RWCollection::restoreGuts(RWFile& file) {
  clear();
  std::uint32_t n;
  if (!file.Read(n)) return;
  // Every stored item takes at least one byte.
  if (n > static_cast<std::uint64_t>(file.Remaining())) {
    // A count of 1000 with 12 bytes left is refused here, before any item is read.
    file.SetError();
    return;
  }
  for (std::uint32_t i = 0; i < n && !file.Error(); ++i) {
    RWCollectable* item = nullptr;
    file >> item;
    if (file.Error()) return;
    // A stored nil passes even where insert refuses it, as the nullptr answered equals item.
    if (insert(item) != item) file.SetError();  // refused: a duplicate the collection cannot hold
  }
}

// ---- RWCollectableAssociation ----

RWDEFINE_COLLECTABLE(RWCollectableAssociation, RW_ASSOCIATION_ID)

namespace {
// Unwraps an association to its key, so an association can be compared with another one or with a
// bare key.
const RWCollectable* KeyOf(const RWCollectable* p) {
  auto a = dynamic_cast<const RWCollectableAssociation*>(p);
  return a ? a->key() : p;
}
}  // namespace

int RWCollectableAssociation::compareTo(const RWCollectable* other) const {
  const RWCollectable* k = KeyOf(other);
  // A null key sorts before every other key, and two null keys are equal.
  if (!key_ || !k) return key_ == k ? 0 : (key_ ? 1 : -1);
  return key_->compareTo(k);
}

unsigned RWCollectableAssociation::hash() const { return key_ ? key_->hash() : 0; }

bool RWCollectableAssociation::isEqual(const RWCollectable* other) const {
  const RWCollectable* k = KeyOf(other);
  if (!key_ || !k) return key_ == k;
  return key_ == k || key_->isEqual(k);
}

// ---- RWOrdered ----

RWDEFINE_COLLECTABLE(RWOrdered, RW_ORDERED_ID)

RWOrdered::RWOrdered(std::size_t capacity) { items_.reserve(std::min<std::size_t>(capacity, 4096)); }

RWCollectable* RWOrdered::insert(RWCollectable* item) {
  items_.push_back(item);
  return item;
}

RWCollectable* RWOrdered::insertAt(std::size_t i, RWCollectable* item) {
  // i equal to the size is allowed and appends.
  if (i > items_.size()) return nullptr;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), item);
  return item;
}

std::size_t RWOrdered::index(const RWCollectable* target) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    RWCollectable* p = items_[i];
    // The identity test comes first, which also lets a null target find a null element.
    if (p == target || (p && target && p->isEqual(target))) return i;
  }
  return RW_NPOS;
}

RWCollectable* RWOrdered::find(const RWCollectable* target) const { return at(index(target)); }

// A miss gives RW_NPOS, the largest size_t, which removeAt refuses as out of range.
RWCollectable* RWOrdered::remove(const RWCollectable* target) { return removeAt(index(target)); }

RWCollectable* RWOrdered::removeAt(std::size_t i) {
  if (i >= items_.size()) return nullptr;
  RWCollectable* p = items_[i];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  return p;
}

RWCollectable* RWOrdered::removeFirst() { return removeAt(0); }
RWCollectable* RWOrdered::removeLast() { return items_.empty() ? nullptr : removeAt(items_.size() - 1); }

void RWOrdered::apply(RWapplyCollectable fn, void* data) const {
  // Walks a copy, so fn may change the list; items it removes are still visited, those it adds are
  // not.
  std::vector<RWCollectable*> copy = items_;
  for (RWCollectable* p : copy) fn(p, data);
}

RWCollectable* RWOrderedIterator::operator()() {
  if (pos_ >= list_->entries()) {
    // With 3 entries pos_ becomes 4, so after one later append the walk still counts as ended.
    pos_ = list_->entries() + 1;  // stays past the end
    return nullptr;
  }
  return list_->at(pos_++);
}

RWCollectable* RWOrderedIterator::findNext(const RWCollectable* target) {
  // Goes on from the current position, so repeated calls step through the matches.
  while (RWCollectable* p = (*this)())
    if (p == target || (target && p->isEqual(target))) return p;
  return nullptr;
}

// ---- RWSortedVector ----

RWDEFINE_COLLECTABLE(RWSortedVector, RW_SORTEDVECTOR_ID)

RWSortedVector::RWSortedVector(std::size_t capacity) { items_.reserve(std::min<std::size_t>(capacity, 4096)); }

RWCollectable* RWSortedVector::insert(RWCollectable* item) {
  if (!item) return nullptr;
  // Binary search of our own: an inconsistent compareTo misplaces items but stays safe.
  std::size_t lo = 0, hi = items_.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    // Equal items go to the right, which keeps them in insertion order. Inserting 5 into 3, 5, 8:
    // mid 1 is not greater, so lo becomes 2; mid 2 is greater, so hi becomes 2, and the new 5
    // lands after the old one.
    if (item != items_[mid] && item->compareTo(items_[mid]) < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(lo), item);
  return item;
}

std::size_t RWSortedVector::index(const RWCollectable* target) const {
  if (!target) return RW_NPOS;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == target || items_[i]->isEqual(target)) return i;
  return RW_NPOS;
}

RWCollectable* RWSortedVector::find(const RWCollectable* target) const { return at(index(target)); }

RWCollectable* RWSortedVector::remove(const RWCollectable* target) {
  std::size_t i = index(target);
  if (i == RW_NPOS) return nullptr;
  RWCollectable* p = items_[i];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  return p;
}

void RWSortedVector::apply(RWapplyCollectable fn, void* data) const {
  std::vector<RWCollectable*> copy = items_;
  for (RWCollectable* p : copy) fn(p, data);
}
