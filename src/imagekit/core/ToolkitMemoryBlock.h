#pragma once
// Owned byte block of the image toolkit (compression options, parameter blocks).
#include <cstdint>

class ToolkitMemoryBlock {
 public:
  ToolkitMemoryBlock() = default;
  ToolkitMemoryBlock(const ToolkitMemoryBlock& other);
  ToolkitMemoryBlock& operator=(const ToolkitMemoryBlock& other);
  ~ToolkitMemoryBlock();

  // Stores the pointer and size without copying; the block then owns the data.
  void Set(void* data, int32_t size);
  // Frees the data through ToolkitDelete and empties the block.
  void Clear();

  void* Data() const { return data_; }
  int32_t Size() const { return size_; }
  bool IsEmpty() const { return data_ == nullptr; }

 private:
  void CopyFrom(const ToolkitMemoryBlock& other);

  void* data_ = nullptr;
  int32_t size_ = 0;
};
