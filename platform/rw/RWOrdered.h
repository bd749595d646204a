#pragma once
// An array-backed ordered list of collectables.
#include <cstddef>
#include <vector>

#include "rw/RWCollection.h"

class RWOrdered : public RWCollection {
  RWDECLARE_COLLECTABLE(RWOrdered)
 public:
  explicit RWOrdered(std::size_t capacity = DEFAULT_CAPACITY);
  RWOrdered(const RWOrdered&) = default;
  RWOrdered& operator=(const RWOrdered&) = default;

  std::size_t entries() const override { return items_.size(); }
  // Appends.
  RWCollectable* insert(RWCollectable* item) override;
  RWCollectable* append(RWCollectable* item) { return insert(item); }
  RWCollectable* prepend(RWCollectable* item) { return insertAt(0, item); }
  // Inserts before position i (i == entries() appends); nullptr and no change when i is past the end.
  RWCollectable* insertAt(std::size_t i, RWCollectable* item);
  RWCollectable* remove(const RWCollectable* target) override;
  // Removes the item at i; answers it, or nullptr when i is out of range.
  RWCollectable* removeAt(std::size_t i);
  RWCollectable* removeFirst();
  RWCollectable* removeLast();
  RWCollectable* find(const RWCollectable* target) const override;
  // Position of the first item equal to the target (isEqual), or RW_NPOS.
  std::size_t index(const RWCollectable* target) const;
  // The item at i, or nullptr when i is out of range.
  RWCollectable* at(std::size_t i) const { return i < items_.size() ? items_[i] : nullptr; }
  RWCollectable* operator[](std::size_t i) const { return at(i); }
  RWCollectable* operator()(std::size_t i) const { return at(i); }
  RWCollectable* first() const { return items_.empty() ? nullptr : items_.front(); }
  RWCollectable* last() const { return items_.empty() ? nullptr : items_.back(); }

  // As a stack: push appends, pop removes the last, top answers it.
  void push(RWCollectable* item) { insert(item); }
  RWCollectable* pop() { return removeLast(); }
  RWCollectable* top() const { return last(); }

  void clear() override { items_.clear(); }
  void apply(RWapplyCollectable fn, void* data) const override;

 private:
  std::vector<RWCollectable*> items_;
};

class RWOrderedIterator : public RWIterator {
 public:
  explicit RWOrderedIterator(const RWOrdered& list) : list_(&list) {}
  RWCollectable* operator()() override;
  RWCollectable* key() const override { return list_->at(pos_ - 1); }
  void reset() override { pos_ = 0; }
  // Advances to the next item equal to the target.
  RWCollectable* findNext(const RWCollectable* target);

 private:
  const RWOrdered* list_;
  std::size_t pos_ = 0;  // one past the current item; 0 before the first
};

// Items kept ascending by compareTo; equal items stay in insertion order.
class RWSortedVector : public RWCollection {
  RWDECLARE_COLLECTABLE(RWSortedVector)
 public:
  explicit RWSortedVector(std::size_t capacity = DEFAULT_CAPACITY);

  std::size_t entries() const override { return items_.size(); }
  RWCollectable* insert(RWCollectable* item) override;
  RWCollectable* remove(const RWCollectable* target) override;
  RWCollectable* find(const RWCollectable* target) const override;
  std::size_t index(const RWCollectable* target) const;
  RWCollectable* at(std::size_t i) const { return i < items_.size() ? items_[i] : nullptr; }
  RWCollectable* operator[](std::size_t i) const { return at(i); }
  void clear() override { items_.clear(); }
  void apply(RWapplyCollectable fn, void* data) const override;

 private:
  std::vector<RWCollectable*> items_;
};

class RWSortedVectorIterator : public RWIterator {
 public:
  explicit RWSortedVectorIterator(const RWSortedVector& v) : v_(&v) {}
  RWCollectable* operator()() override { return pos_ < v_->entries() ? v_->at(pos_++) : nullptr; }
  RWCollectable* key() const override { return pos_ ? v_->at(pos_ - 1) : nullptr; }
  void reset() override { pos_ = 0; }

 private:
  const RWSortedVector* v_;
  std::size_t pos_ = 0;
};
