/*
 * Edits length-prefixed texts inside a fixed record and converts them to and from numbers.
 * AssignCString and AppendBytes cut their input so that the text stays within 255 bytes and its
 * length fits the leading byte. That byte alone defines the text; the closing zero is written on
 * demand by CStr() and AssignTerminated(). Number work goes through the numtext functions, which
 * hold the calling thread's numeric locale at "C" for the length of one call.
 */
#include "foundation/Str255.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace numtext {

namespace {

// A locale that is the "C" locale for numbers; switched in per thread, so the locale of the
// process (and of other threads) stays as it is.
locale_t CNumeric() {
  // Made once and kept. If newlocale fails, the null handle makes uselocale change nothing.
  static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

struct CNumericScope {
  locale_t previous;
  CNumericScope() : previous(uselocale(CNumeric())) {}
  ~CNumericScope() { uselocale(previous); }
};

}  // namespace

int FormatC(char* out, int size, const char* format, ...) {
  CNumericScope scope;
  va_list args;
  va_start(args, format);
  // The text is cut at size - 1 characters, but n is the length it would have had uncut.
  const int n = std::vsnprintf(out, size_t(size), format, args);
  va_end(args);
  return n;
}

void ThreeDigitExponent(char* text, int size) {
  char* e = std::strchr(text, 'e');
  if (!e) return;
  char* digits = e + 1;
  if (*digits == '+' || *digits == '-') ++digits;
  const int have = int(std::strlen(digits));
  if (have >= 3) return;
  const int pad = 3 - have;
  const int len = int(std::strlen(text));
  if (len + pad >= size) return;
  // The count of have + 1 takes the closing zero along with the digits.
  std::memmove(digits + pad, digits, size_t(have) + 1);
  std::memset(digits, '0', size_t(pad));
}

double ParseC(const char* text) {
  CNumericScope scope;
  return std::atof(text);
}

}  // namespace numtext

void Str255::Assign(const Str255& other) { std::memcpy(mData, other.mData, size_t(other.mData[0]) + 1); }

void Str255::AssignTerminated(const Str255& other) {
  Assign(other);
  // At length 255 this writes mData[256], the extra byte of the array.
  mData[mData[0] + 1] = 0;
}

void Str255::AssignCString(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n > 255) n = 255;
  std::memmove(mData + 1, text, n);
  mData[0] = uint8_t(n);
}

void Str255::AppendBytes(const char* text, uint32_t n) {
  if (n == 0) return;
  const uint32_t room = 255u - mData[0];
  if (n > room) n = room;
  std::memmove(mData + 1 + mData[0], text, n);
  mData[0] = uint8_t(mData[0] + n);
}

void Str255::Append(const Str255& other) {
  Str255 copy(other);  // the other may be this string
  AppendBytes(copy.Text(), copy.Length());
}

void Str255::AppendCString(const char* text) {
  if (text) AppendBytes(text, uint32_t(std::strlen(text)));
}

Str255 Str255Concat(const Str255& a, const Str255& b) {
  Str255 r(a);
  r.Append(b);
  return r;
}

Str255 Str255Concat(const Str255& a, const char* b) {
  Str255 r(a);
  r.AppendCString(b);
  return r;
}

Str255 Str255Concat(const char* a, const Str255& b) {
  Str255 r(a);
  r.Append(b);
  return r;
}

void Str255::FormatFloat(double value, int16_t precision, char decimal) {
  char buf[512];
  // With eight decimals even the largest double needs about 320 characters, so buf holds it.
  if (precision < 9) {
    numtext::FormatC(buf, sizeof buf, "%.*f", int(precision), value);
  } else {
    numtext::FormatC(buf, sizeof buf, "%g", value);
    numtext::ThreeDigitExponent(buf, sizeof buf);
  }
  // last follows the last fraction character that is not a zero and starts at the point itself:
  // "2.500" is cut to "2.5", and "2.000" to "2." with its point kept.
  int point = -1, last = -1;
  for (int i = 0; buf[i]; ++i) {
    if (point < 0 && buf[i] == '.') {
      if (decimal != 0 && decimal != '.') buf[i] = decimal;
      point = last = i;
    } else if (point >= 0 && buf[i] != '0') {
      last = i;
    }
  }
  if (point >= 0 && !std::strchr(buf, 'e')) buf[last + 1] = 0;
  AssignCString(buf);
}

float Str255::ToFloat() { return float(numtext::ParseC(CStr())); }

void Str255::ReplaceMarker(const Str255& replacement) {
  Str255 repl(replacement);
  const char* own = CStr();
  const char* marker = std::strstr(own, "^0");
  if (!marker) return;
  // Both texts have at most 255 characters, so the joined text fits before AssignCString cuts it.
  char buf[512];
  const size_t prefix = size_t(marker - own);
  std::memcpy(buf, own, prefix);
  const char* r = repl.CStr();
  const size_t rl = std::strlen(r);
  std::memcpy(buf + prefix, r, rl);
  std::strcpy(buf + prefix + rl, marker + 2);
  AssignCString(buf);
}
