/*
 * Hashes a string's bytes and cuts tokens out of a string, with pos_ carrying the place from one
 * call to the next.
 */
#include "rw/RWCString.h"

#include <cstring>

unsigned RWCString::hash() const {
  // FNV-1a over the bytes.
  unsigned h = 2166136261u;
  for (unsigned char c : s_) h = (h ^ c) * 16777619u;
  return h;
}

RWCString RWCTokenizer::operator()(const char* delimiters) {
  if (!delimiters) delimiters = "";
  const char* d = s_.data();
  std::size_t n = s_.length();
  // strchr also matches the terminating zero, so a zero byte is ruled out first and stays inside
  // its token.
  auto isDelim = [&](char c) { return c != '\0' && std::strchr(delimiters, c) != nullptr; };
  while (pos_ < n && isDelim(d[pos_])) ++pos_;
  std::size_t start = pos_;
  while (pos_ < n && !isDelim(d[pos_])) ++pos_;
  return RWCString(d + start, pos_ - start);
}
