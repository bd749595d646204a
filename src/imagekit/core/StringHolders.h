#pragma once
// Holders of a narrow or wide string pointer that free the string only when they own it.
#include <cstdint>
#include <cstring>

#include "foundation/MemoryPool.h"
#include "foundation/String.h"

class NarrowStringHolder {
 public:
  explicit NarrowStringHolder(const char* text) : mText(const_cast<char*>(text)) {}
  NarrowStringHolder(const NarrowStringHolder&) = delete;
  NarrowStringHolder& operator=(const NarrowStringHolder&) = delete;
  ~NarrowStringHolder() {
    if (mOwned) PoolFree(mText);
  }
  char* Get() const { return mText; }

 private:
  char* mText;
  int16_t mOwned = 0;
};

class WideStringHolder {
 public:
  static constexpr uint32_t kMaxChars = 65535;

  // Keeps the pointer without owning it.
  explicit WideStringHolder(const char16_t* text) : mText(const_cast<char16_t*>(text)) {}
  // Converts a multibyte text (at most 65535 characters) into a pool block it owns; the pointer
  // is null when the block cannot be had.
  explicit WideStringHolder(const char* text) : mOwned(1) {
    const WideString wide = MBString(text ? text : "").ToWide();
    uint32_t n = wide.Length();
    if (n > kMaxChars) n = kMaxChars;
    mText = static_cast<char16_t*>(PoolAlloc((size_t(n) + 1) * sizeof(char16_t)));
    if (mText && n) std::memcpy(mText, wide.Chars(), size_t(n) * sizeof(char16_t));
  }
  WideStringHolder(const WideStringHolder&) = delete;
  WideStringHolder& operator=(const WideStringHolder&) = delete;
  ~WideStringHolder() {
    if (mOwned) PoolFree(mText);
  }
  char16_t* Get() const { return mText; }

 private:
  char16_t* mText = nullptr;
  int16_t mOwned = 0;
};
