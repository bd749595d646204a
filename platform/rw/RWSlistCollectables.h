#pragma once
// Linked lists of collectables: RWSlistCollectables (singly linked) and RWDlistCollectables
// (doubly linked, walked both ways).
#include <cstddef>
#include <list>

#include "rw/RWCollection.h"

class RWListCollectables : public RWCollection {
 public:
  std::size_t entries() const override { return items_.size(); }
  // Appends.
  RWCollectable* insert(RWCollectable* item) override;
  RWCollectable* append(RWCollectable* item) { return insert(item); }
  RWCollectable* prepend(RWCollectable* item);
  // Inserts before position i (i == entries() appends); nullptr and no change past the end.
  RWCollectable* insertAt(std::size_t i, RWCollectable* item);
  // Removes and answers the first item, or nullptr when empty.
  RWCollectable* get() { return removeFirst(); }
  RWCollectable* removeFirst();
  RWCollectable* removeLast();
  // Removes the first item equal to the target (isEqual).
  RWCollectable* remove(const RWCollectable* target) override;
  // Removes the first link to this very object.
  RWCollectable* removeReference(const RWCollectable* target);
  RWCollectable* find(const RWCollectable* target) const override;
  RWCollectable* findReference(const RWCollectable* target) const;
  bool containsReference(const RWCollectable* target) const { return findReference(target) != nullptr; }
  // Position of the first item equal to the target, or RW_NPOS.
  std::size_t index(const RWCollectable* target) const;
  RWCollectable* at(std::size_t i) const;
  RWCollectable* first() const { return items_.empty() ? nullptr : items_.front(); }
  RWCollectable* last() const { return items_.empty() ? nullptr : items_.back(); }
  void clear() override { items_.clear(); }
  void apply(RWapplyCollectable fn, void* data) const override;

 protected:
  RWListCollectables() = default;
  RWListCollectables(const RWListCollectables&) = default;
  RWListCollectables& operator=(const RWListCollectables&) = default;

 private:
  friend class RWListCollectablesIterator;
  std::list<RWCollectable*> items_;
};

class RWSlistCollectables : public RWListCollectables {
  RWDECLARE_COLLECTABLE(RWSlistCollectables)
 public:
  RWSlistCollectables() = default;
  explicit RWSlistCollectables(RWCollectable* item) { insert(item); }
};

class RWDlistCollectables : public RWListCollectables {
  RWDECLARE_COLLECTABLE(RWDlistCollectables)
 public:
  RWDlistCollectables() = default;
  explicit RWDlistCollectables(RWCollectable* item) { insert(item); }
};

// Walks a list forward; operator-- and toLast walk it backward.
class RWListCollectablesIterator : public RWIterator {
 public:
  explicit RWListCollectablesIterator(const RWListCollectables& list) : list_(&list) { reset(); }
  // Advances and answers the new current item, or nullptr past the end.
  RWCollectable* operator()() override;
  RWCollectable* key() const override;
  void reset() override;
  // Advances (backs up); false when it moves off the end (the start).
  bool operator++();
  bool operator--();
  void toFirst();
  void toLast();
  // Advances to the next item equal to the target (isEqual), or to the end.
  RWCollectable* findNext(const RWCollectable* target);

 private:
  using It = std::list<RWCollectable*>::const_iterator;
  const RWListCollectables* list_;
  It it_;
  bool before_ = true;  // before the first item (it_ unused)
};

using RWSlistCollectablesIterator = RWListCollectablesIterator;
using RWDlistCollectablesIterator = RWListCollectablesIterator;
