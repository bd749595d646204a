#pragma once
// Number and date texts by locale. RWLocale::global() is the locale the program formats with:
// the "C" conventions until a snapshot of the user's locale is installed.
#include <ctime>

#include "rw/RWCString.h"


class RWLocale {
 public:
  virtual ~RWLocale() = default;

  // Whole numbers with the locale's digit grouping ("12,345").
  virtual RWCString asString(long value) const = 0;
  // precision digits after the decimal separator (rounded); with showpoint the separator is
  // written even when precision is 0.
  virtual RWCString asString(double value, int precision = 6, bool showpoint = false) const = 0;
  // A date or time by a strftime letter ('x': the locale's date).
  virtual RWCString asString(const struct tm* t, char format) const = 0;
  // Reads the whole text as a number: spaces around it, an optional sign, digits with the
  // locale's group separators, for doubles a decimal separator and exponent. False, leaving
  // *value unchanged, for anything else (also "", "-" and whole numbers outside 32 bits).
  virtual bool stringToNum(const RWCString& text, long* value) const = 0;
  virtual bool stringToNum(const RWCString& text, double* value) const = 0;

  // The global locale (never null).
  static const RWLocale& global();
  // Installs a global locale (not owned; nullptr restores the "C" locale); answers the
  // previous one.
  static const RWLocale* global(const RWLocale* locale);
  // The "C" conventions: '.' and no grouping.
  static const RWLocale& defaultLocale();
};

// The conventions of a named locale captured at construction: "" is the user's default locale,
// nullptr the process's current one. A name the system does not know gives the "C" conventions.
class RWLocaleSnapshot : public RWLocale {
 public:
  explicit RWLocaleSnapshot(const char* name = nullptr);
  RWLocaleSnapshot(const RWLocaleSnapshot& other);
  RWLocaleSnapshot& operator=(const RWLocaleSnapshot&) = delete;
  ~RWLocaleSnapshot() override;

  RWCString asString(long value) const override;
  RWCString asString(double value, int precision = 6, bool showpoint = false) const override;
  RWCString asString(const struct tm* t, char format) const override;
  bool stringToNum(const RWCString& text, long* value) const override;
  bool stringToNum(const RWCString& text, double* value) const override;

  const RWCString& decimalPoint() const { return decimal_; }
  const RWCString& thousandsSeparator() const { return thousands_; }

 private:
  RWCString decimal_ = ".";
  RWCString thousands_;
  RWCString grouping_;  // group sizes, as localeconv gives them
  void* locale_ = nullptr;  // the captured locale_t, for dates
};
