/*
 * Both list kinds share the code of RWListCollectables, which keeps bare pointers in a std::list
 * and never deletes an item: a removal unlinks the pointer and hands it back. Lookups match either
 * by Same, which may ask isEqual, or by address alone. The iterator stands on a node of that same
 * std::list, so removing its current item invalidates it, while changes to other items do not.
 */
#include "rw/RWSlistCollectables.h"

#include <iterator>
#include <vector>

RWDEFINE_COLLECTABLE(RWSlistCollectables, RW_SLISTCOLLECTABLES_ID)
RWDEFINE_COLLECTABLE(RWDlistCollectables, RW_DLISTCOLLECTABLES_ID)

namespace {
// Identity is tested first, so a null target matches only a null item and isEqual is never reached
// with a null on either side. The stored item's isEqual decides, not the target's.
bool Same(const RWCollectable* p, const RWCollectable* target) {
  return p == target || (p && target && p->isEqual(target));
}

// Unlinks the first item that matches; answers it, or nullptr when none does.
template <class Match>
RWCollectable* TakeFirst(std::list<RWCollectable*>& items, Match match) {
  for (auto it = items.begin(); it != items.end(); ++it)
    if (match(*it)) {
      RWCollectable* p = *it;
      items.erase(it);
      return p;
    }
  return nullptr;
}
}  // namespace

RWCollectable* RWListCollectables::insert(RWCollectable* item) {
  items_.push_back(item);
  return item;
}

RWCollectable* RWListCollectables::prepend(RWCollectable* item) {
  items_.push_front(item);
  return item;
}

RWCollectable* RWListCollectables::insertAt(std::size_t i, RWCollectable* item) {
  if (i > items_.size()) return nullptr;
  items_.insert(std::next(items_.begin(), static_cast<std::ptrdiff_t>(i)), item);
  return item;
}

RWCollectable* RWListCollectables::removeFirst() {
  if (items_.empty()) return nullptr;
  RWCollectable* p = items_.front();
  items_.pop_front();
  return p;
}

RWCollectable* RWListCollectables::removeLast() {
  if (items_.empty()) return nullptr;
  RWCollectable* p = items_.back();
  items_.pop_back();
  return p;
}

RWCollectable* RWListCollectables::remove(const RWCollectable* target) {
  return TakeFirst(items_, [target](const RWCollectable* p) { return Same(p, target); });
}

RWCollectable* RWListCollectables::removeReference(const RWCollectable* target) {
  return TakeFirst(items_, [target](const RWCollectable* p) { return p == target; });
}

RWCollectable* RWListCollectables::find(const RWCollectable* target) const {
  for (RWCollectable* p : items_)
    if (Same(p, target)) return p;
  return nullptr;
}

RWCollectable* RWListCollectables::findReference(const RWCollectable* target) const {
  for (RWCollectable* p : items_)
    if (p == target) return p;
  return nullptr;
}

std::size_t RWListCollectables::index(const RWCollectable* target) const {
  std::size_t i = 0;
  for (RWCollectable* p : items_) {
    if (Same(p, target)) return i;
    ++i;
  }
  return RW_NPOS;
}

RWCollectable* RWListCollectables::at(std::size_t i) const {
  if (i >= items_.size()) return nullptr;
  return *std::next(items_.begin(), static_cast<std::ptrdiff_t>(i));
}

void RWListCollectables::apply(RWapplyCollectable fn, void* data) const {
  // fn gets the pointers from a copy, so it may insert or remove items here; the walk still visits
  // just those present at the start.
  std::vector<RWCollectable*> copy(items_.begin(), items_.end());
  for (RWCollectable* p : copy) fn(p, data);
}

// ---- Iterator ----

void RWListCollectablesIterator::reset() {
  before_ = true;
  it_ = list_->items_.end();
}

// Once at the end it stays there, so further calls keep answering false.
bool RWListCollectablesIterator::operator++() {
  if (before_) {
    before_ = false;
    it_ = list_->items_.begin();
  } else if (it_ != list_->items_.end()) {
    ++it_;
  }
  return it_ != list_->items_.end();
}

bool RWListCollectablesIterator::operator--() {
  if (before_) return false;
  // Backing up from the end lands on the last item; only an empty list has begin equal to end.
  if (it_ == list_->items_.begin()) {
    before_ = true;
    return false;
  }
  --it_;
  return true;
}

RWCollectable* RWListCollectablesIterator::operator()() { return ++*this ? *it_ : nullptr; }

RWCollectable* RWListCollectablesIterator::key() const {
  return before_ || it_ == list_->items_.end() ? nullptr : *it_;
}

void RWListCollectablesIterator::toFirst() {
  reset();
  ++*this;
}

void RWListCollectablesIterator::toLast() {
  before_ = false;
  it_ = list_->items_.empty() ? list_->items_.end() : std::prev(list_->items_.end());
}

// The search begins after the current item, so repeated calls step through successive matches.
// Call reset first to search the whole list.
RWCollectable* RWListCollectablesIterator::findNext(const RWCollectable* target) {
  while (RWCollectable* p = (*this)())
    if (Same(p, target)) return p;
  return nullptr;
}
