/*
 * Formats and parses numbers, and formats times, by the conventions of a named locale. A snapshot
 * takes its separators and grouping when it is built, so later setlocale calls do not change them.
 * Output starts as plain digits that Group then separates; input goes the other way, as Normalize
 * reduces it to a plain form for from_chars. Times go through the locale handle that each snapshot
 * owns.
 */
#include "rw/RWLocale.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Null stands for defaultLocale. The pointer is not owned, so an installed locale must outlive its
// use as the global one.
std::atomic<const RWLocale*> gGlobal{nullptr};

locale_t Loc(void* p) { return static_cast<locale_t>(p); }

// Inserts sep into a run of digits by the localeconv grouping rule: sizes from the right, the
// last size repeating, CHAR_MAX (or a size <= 0) ending the grouping.
std::string Group(const std::string& digits, const std::string& grouping, const std::string& sep) {
  if (sep.empty() || grouping.empty()) return digits;
  std::string out;
  std::size_t end = digits.size();
  std::size_t gi = 0;
  int size = 0;
  std::vector<std::string> groups;
  while (end > 0) {
    // For 1234567, sizes 3 then 2 cut off 567, then 34, then leave 12, giving 12,34,567; size 3
    // alone gives 1,234,567.
    if (gi < grouping.size()) size = static_cast<signed char>(grouping[gi++]);
    // A size equal to the remaining length also ends the loop, so 123 gets no leading separator.
    // Where char is unsigned, CHAR_MAX turns negative in the cast above and is caught by size <=
    // 0.
    if (size <= 0 || size == CHAR_MAX || static_cast<std::size_t>(size) >= end) {
      groups.push_back(digits.substr(0, end));
      break;
    }
    groups.push_back(digits.substr(end - static_cast<std::size_t>(size), static_cast<std::size_t>(size)));
    end -= static_cast<std::size_t>(size);
  }
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
    if (!out.empty()) out += sep;
    out += *it;
  }
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Scans "spaces [sign] spaces digits-with-separators [decimal digits] [e [sign] digits] spaces"
// into a plain "C" form. allowReal permits the fraction and exponent.
bool Normalize(const std::string& s, const std::string& dec, const std::string& sep, bool allowReal,
               std::string& out) {
  std::size_t i = 0, n = s.size();
  auto starts = [&](const std::string& t) { return !t.empty() && s.compare(i, t.size(), t) == 0; };
  out.clear();
  while (i < n && IsSpace(s[i])) ++i;
  // A plus sign is dropped, because from_chars does not accept a leading one.
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out += '-';
    ++i;
    while (i < n && IsSpace(s[i])) ++i;
  }
  // Counts digits on both sides of the decimal mark, so ".5" and "5." pass but "." alone does not.
  std::size_t mantissa = 0;
  // A separator is skipped only between two digits, and group sizes are not checked: "1,2,3"
  // becomes 123, while "1,,2" stops at the first comma and is refused at the end.
  while (i < n) {
    if (IsDigit(s[i])) {
      out += s[i++];
      ++mantissa;
    } else if (mantissa > 0 && starts(sep) && i + sep.size() < n && IsDigit(s[i + sep.size()]) &&
               IsDigit(s[i - 1])) {
      i += sep.size();
    } else {
      break;
    }
  }
  if (allowReal && starts(dec)) {
    i += dec.size();
    out += '.';
    while (i < n && IsDigit(s[i])) {
      out += s[i++];
      ++mantissa;
    }
  }
  if (mantissa == 0) return false;
  if (allowReal && i < n && (s[i] == 'e' || s[i] == 'E')) {
    out += 'e';
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) out += s[i++];
    std::size_t expDigits = 0;
    while (i < n && IsDigit(s[i])) {
      out += s[i++];
      ++expDigits;
    }
    // An exponent mark without digits, as in "1e", refuses the whole text.
    if (expDigits == 0) return false;
  }
  while (i < n && IsSpace(s[i])) ++i;
  // Any leftover character refuses the text, such as the decimal mark of "12.5" when allowReal is
  // false.
  return i == n;
}

}  // namespace

const RWLocale& RWLocale::global() {
  const RWLocale* l = gGlobal.load();
  return l ? *l : defaultLocale();
}

const RWLocale* RWLocale::global(const RWLocale* locale) {
  // The exchange is atomic, so two threads switching at once cannot both get the same old locale.
  // Passing nullptr returns to the default.
  const RWLocale* old = gGlobal.exchange(locale);
  return old ? old : &defaultLocale();
}

const RWLocale& RWLocale::defaultLocale() {
  // Never destroyed, so formatting stays usable from other objects' destructors at exit.
  static const RWLocaleSnapshot* c = new RWLocaleSnapshot("C");
  return *c;
}

RWLocaleSnapshot::RWLocaleSnapshot(const char* name) {
  std::string nm;
  if (name) {
    nm = name;
  } else {
    // A null second argument only queries the name. It is copied into nm because a later setlocale
    // call may overwrite the returned string.
    const char* cur = setlocale(LC_ALL, nullptr);
    nm = cur ? cur : "C";
  }
  locale_t loc = newlocale(LC_ALL_MASK, nm.c_str(), static_cast<locale_t>(nullptr));
  // A composite current name ("LC_CTYPE=...;...") or an unknown name: take what the numeric
  // category alone gives, else the "C" conventions.
  if (!loc && !name) loc = newlocale(LC_ALL_MASK, setlocale(LC_NUMERIC, nullptr), static_cast<locale_t>(nullptr));
  if (!loc) loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  locale_ = loc;
  if (loc) {
    decimal_ = nl_langinfo_l(RADIXCHAR, loc);
    thousands_ = nl_langinfo_l(THOUSEP, loc);
    grouping_ = nl_langinfo_l(GROUPING, loc);
  }
  // Without a decimal mark, asString would run the whole part and the fraction together.
  if (decimal_.isNull()) decimal_ = ".";
}

RWLocaleSnapshot::RWLocaleSnapshot(const RWLocaleSnapshot& other)
    : RWLocale(other), decimal_(other.decimal_), thousands_(other.thousands_), grouping_(other.grouping_) {
  // Each snapshot needs its own handle, because each destructor frees the one it holds.
  locale_ = other.locale_ ? duplocale(Loc(other.locale_)) : nullptr;
}

RWLocaleSnapshot::~RWLocaleSnapshot() {
  if (locale_) freelocale(Loc(locale_));
}

RWCString RWLocaleSnapshot::asString(long value) const {
  // Magnitude in unsigned arithmetic, so LONG_MIN has one.
  unsigned long mag = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  std::string digits = std::to_string(mag);
  // The sign stays out of Group, which would count it as a digit and turn -123 into "-,123".
  std::string out = value < 0 ? "-" : "";
  out += Group(digits, grouping_.data(), thousands_.data());
  return RWCString(out.c_str());
}

RWCString RWLocaleSnapshot::asString(double value, int precision, bool showpoint) const {
  if (precision < 0) precision = 0;
  // With this limit the longest result fits in buf: 309 whole digits, a sign, a point and 60
  // decimals make 371 characters.
  if (precision > 60) precision = 60;
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) return RWCString();
  std::string s(buf, r.ptr);
  std::string sign;
  if (!s.empty() && s[0] == '-') {
    sign = "-";
    s.erase(0, 1);
  }
  if (s.empty() || !IsDigit(s[0])) return RWCString((sign + s).c_str());  // inf, nan
  std::size_t dot = s.find('.');
  std::string whole = s.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  std::string out = sign + Group(whole, grouping_.data(), thousands_.data());
  // With precision 0 there is no fraction, and showpoint decides between "5" and "5.".
  if (!frac.empty() || showpoint) out += decimal_.data();
  out += frac;
  return RWCString(out.c_str());
}

RWCString RWLocaleSnapshot::asString(const struct tm* t, char format) const {
  if (!t || !locale_ || !((format >= 'a' && format <= 'z') || (format >= 'A' && format <= 'Z'))) return RWCString();
  char fmt[3] = {'%', format, '\0'};
  char buf[256];
  // strftime_l answers 0 when the text does not fit, which gives an empty string.
  std::size_t n = strftime_l(buf, sizeof buf, fmt, t, Loc(locale_));
  return RWCString(buf, n);
}

bool RWLocaleSnapshot::stringToNum(const RWCString& text, long* value) const {
  std::string norm;
  if (!value || !Normalize(std::string(text.data(), text.length()), decimal_.data(), thousands_.data(), false, norm))
    return false;
  std::int64_t v = 0;
  auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  if (r.ec != std::errc() || r.ptr != norm.data() + norm.size()) return false;
  // Limits the result to 32 bits even where long is wider, so "2147483648" is refused on every
  // platform.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<long>(v);
  return true;
}

bool RWLocaleSnapshot::stringToNum(const RWCString& text, double* value) const {
  std::string norm;
  if (!value || !Normalize(std::string(text.data(), text.length()), decimal_.data(), thousands_.data(), true, norm))
    return false;
  double v = 0;
  auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  // Values beyond the range of double, such as "1e999", are refused here; "inf" and "nan" already
  // fail in Normalize for want of digits.
  if (r.ec != std::errc() || r.ptr != norm.data() + norm.size()) return false;
  *value = v;
  return true;
}
