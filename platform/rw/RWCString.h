#pragma once
// A byte string.
#include <algorithm>
#include <cstddef>
#include <string>

#include "rw/RWCollectable.h"

class RWCString {
 public:
  RWCString() = default;
  RWCString(const char* s) : s_(s ? s : "") {}
  RWCString(const char* s, std::size_t n) : s_(s ? std::string(s, n) : std::string()) {}
  RWCString(char c, std::size_t n) : s_(n, c) {}

  const char* data() const { return s_.c_str(); }
  operator const char*() const { return s_.c_str(); }
  std::size_t length() const { return s_.size(); }
  bool isNull() const { return s_.empty(); }

  RWCString& append(const char* s) { if (s) s_ += s; return *this; }
  RWCString& append(const char* s, std::size_t n) { if (s) s_.append(s, n); return *this; }
  RWCString& append(const RWCString& s) { s_ += s.s_; return *this; }
  RWCString& append(char c, std::size_t n = 1) { s_.append(n, c); return *this; }
  RWCString& prepend(const char* s) { if (s) s_.insert(0, s); return *this; }
  RWCString& operator+=(const char* s) { return append(s); }
  RWCString& operator+=(const RWCString& s) { return append(s); }
  RWCString& operator+=(char c) { return append(c); }

  // Byte-wise comparison: negative, 0 or positive.
  int compareTo(const char* s) const { return s_.compare(s ? s : ""); }
  int compareTo(const RWCString& s) const { return s_.compare(s.s_); }

  // Position of the first (last) occurrence, or RW_NPOS.
  std::size_t first(char c) const { return Npos(s_.find(c)); }
  std::size_t last(char c) const { return Npos(s_.rfind(c)); }
  std::size_t index(const char* pattern, std::size_t start = 0) const {
    return Npos(s_.find(pattern ? pattern : "", start));
  }
  bool contains(const char* pattern) const { return index(pattern) != RW_NPOS; }

  // Substring of at most len bytes from start (empty when start is past the end).
  RWCString operator()(std::size_t start, std::size_t len) const {
    return start >= s_.size() ? RWCString() : RWCString(s_.data() + start, std::min(len, s_.size() - start));
  }
  // The byte at i (0 past the end).
  char operator[](std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  char operator()(std::size_t i) const { return (*this)[i]; }

  unsigned hash() const;

  friend RWCString operator+(const RWCString& a, const RWCString& b) { RWCString r(a); return r.append(b); }
  friend RWCString operator+(const RWCString& a, const char* b) { RWCString r(a); return r.append(b); }
  friend RWCString operator+(const char* a, const RWCString& b) { RWCString r(a); return r.append(b); }
  friend bool operator==(const RWCString& a, const RWCString& b) { return a.s_ == b.s_; }
  friend bool operator==(const RWCString& a, const char* b) { return a.compareTo(b) == 0; }
  friend bool operator!=(const RWCString& a, const RWCString& b) { return a.s_ != b.s_; }
  friend bool operator!=(const RWCString& a, const char* b) { return a.compareTo(b) != 0; }
  friend bool operator<(const RWCString& a, const RWCString& b) { return a.s_ < b.s_; }

 private:
  static std::size_t Npos(std::size_t p) { return p == std::string::npos ? RW_NPOS : p; }
  std::string s_;
};

// Splits a string into tokens: each call answers the next run of characters that are not
// delimiters (runs of delimiters are skipped), or an empty string when none is left.
class RWCTokenizer {
 public:
  explicit RWCTokenizer(const RWCString& s) : s_(s) {}
  RWCString operator()(const char* delimiters = " \t\n");

 private:
  RWCString s_;
  std::size_t pos_ = 0;
};
