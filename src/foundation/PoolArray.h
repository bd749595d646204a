#pragma once
// A fixed-capacity array of plain records kept in the memory pool: it grows only through
// Reserve, and adding to a full array stores nothing.
#include <cstdint>
#include <cstring>

#include "foundation/MemoryPool.h"

template <typename T>
class PoolArray {
 public:
  PoolArray() = default;
  PoolArray(const PoolArray&) = delete;
  PoolArray& operator=(const PoolArray&) = delete;
  ~PoolArray() { Free(); }

  // Makes room for n records: nothing when the array already holds n; otherwise a new pool
  // block, the records in use copied over and the old block freed. A failed allocation keeps the
  // array as it was. Answers the capacity.
  int32_t Reserve(int32_t n) {
    if (data_ && capacity_ >= n) return capacity_;
    if (n <= 0) return capacity_;
    auto* fresh = static_cast<T*>(PoolAlloc(size_t(n) * sizeof(T)));
    if (!fresh) return capacity_;
    if (data_) {
      std::memcpy(static_cast<void*>(fresh), data_, size_t(count_) * sizeof(T));
      PoolFree(data_);
    }
    data_ = fresh;
    capacity_ = n;
    return capacity_;
  }
  // Stores the record when there is room and answers the new count; 0 when full.
  int32_t Add(const T& record) {
    if (count_ >= capacity_) return 0;
    data_[count_++] = record;
    return count_;
  }
  void Clear() { count_ = 0; }
  void Free() {
    PoolFree(data_);
    data_ = nullptr;
    count_ = capacity_ = 0;
  }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  const T& operator[](int32_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
};
