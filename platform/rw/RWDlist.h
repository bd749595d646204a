#pragma once
// A doubly linked list of pointers to T, walked both ways. It does not delete its elements
// itself: clearAndDestroy deletes them.
#include <cstddef>
#include <iterator>
#include <list>

#include "rw/RWCollectable.h"

template <class T>
class RWDlist {
 public:
  RWDlist() = default;
  RWDlist(const RWDlist&) = default;
  RWDlist& operator=(const RWDlist&) = default;

  std::size_t entries() const { return items_.size(); }
  bool isEmpty() const { return items_.empty(); }
  void append(T* item) { items_.push_back(item); }
  void prepend(T* item) { items_.push_front(item); }
  // Inserts before position i (i == entries() appends); false and no change past the end.
  bool insertAt(std::size_t i, T* item) {
    if (i > items_.size()) return false;
    items_.insert(std::next(items_.begin(), static_cast<std::ptrdiff_t>(i)), item);
    return true;
  }
  // Removes the first link to item; answers it, or nullptr when it is not in the list.
  T* remove(const T* item) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (*it == item) {
        T* p = *it;
        items_.erase(it);
        return p;
      }
    return nullptr;
  }
  T* removeFirst() { return TakeAt(items_.begin()); }
  T* removeLast() { return items_.empty() ? nullptr : TakeAt(std::prev(items_.end())); }
  bool contains(const T* item) const { return index(item) != RW_NPOS; }
  std::size_t index(const T* item) const {
    std::size_t i = 0;
    for (T* p : items_) {
      if (p == item) return i;
      ++i;
    }
    return RW_NPOS;
  }
  T* at(std::size_t i) const {
    if (i >= items_.size()) return nullptr;
    return *std::next(items_.begin(), static_cast<std::ptrdiff_t>(i));
  }
  T* first() const { return items_.empty() ? nullptr : items_.front(); }
  T* last() const { return items_.empty() ? nullptr : items_.back(); }
  void clear() { items_.clear(); }
  void clearAndDestroy() {
    std::list<T*> doomed;
    doomed.swap(items_);
    for (T* p : doomed) delete p;
  }

  // Walks the list forward (operator++, operator()) or backward (toLast, operator--).
  class Iterator {
   public:
    explicit Iterator(const RWDlist& list) : list_(&list) {}
    // Advances and answers the new current item, or nullptr past the end.
    T* operator()() { return ++*this ? *it_ : nullptr; }
    bool operator++() {
      if (before_) {
        before_ = false;
        it_ = list_->items_.begin();
      } else if (it_ != list_->items_.end()) {
        ++it_;
      }
      return it_ != list_->items_.end();
    }
    bool operator--() {
      if (before_) return false;
      if (it_ == list_->items_.begin()) {
        before_ = true;
        return false;
      }
      --it_;
      return true;
    }
    void toFirst() { before_ = true; ++*this; }
    void toLast() {
      before_ = false;
      it_ = list_->items_.empty() ? list_->items_.end() : std::prev(list_->items_.end());
    }
    void reset() { before_ = true; }
    T* key() const { return before_ || it_ == list_->items_.end() ? nullptr : *it_; }

   private:
    const RWDlist* list_;
    typename std::list<T*>::const_iterator it_;
    bool before_ = true;
  };

 private:
  T* TakeAt(typename std::list<T*>::iterator it) {
    if (it == items_.end()) return nullptr;
    T* p = *it;
    items_.erase(it);
    return p;
  }
  std::list<T*> items_;
};

template <class T>
using RWDlistIterator = typename RWDlist<T>::Iterator;
