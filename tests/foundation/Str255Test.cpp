/*
 * Checks the fixed-size string Str255: number formatting, appending and marker replacement, with
 * most of the attention on the limit of 255 bytes, where text is cut instead of overflowing.
 * Text() copies a result into a std::string for comparison.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "foundation/Str255.h"

namespace {

// Takes the length from the string itself, not from the closing zero, so a wrong length fails the
// comparison too.
std::string Text(Str255 s) { return std::string(s.CStr(), s.Length()); }

// A decimal character of 0 stands for a point. Short precisions keep a bare separator, so 3 at
// precision 2 gives "3.", while 100 at precision 9 gives "100". Exponents have at least three
// digits.
TEST(Str255Test, FormatFloatTable) {
  struct Case {
    double value;
    int16_t precision;
    char decimal;
    const char* text;
  } cases[] = {
      {2.5, 2, ',', "2,5"},          {3, 2, ',', "3,"},           {3, 2, 0, "3."},
      {2.5, 9, 0, "2.5"},            {1.5e10, 9, 0, "1.5e+010"},  {1.5e-10, 9, 0, "1.5e-010"},
      {1.234567e6, 9, 0, "1.23457e+006"}, {0.0, 9, 0, "0"},      {-0.125, 3, '.', "-0.125"},
      {100, 9, 0, "100"},            {1.5, -1, 0, "1.5"},         {1e300, 20, 0, "1e+300"},
      {12.0, 0, 0, "12"},
  };
  for (const auto& c : cases) {
    Str255 s;
    s.FormatFloat(c.value, c.precision, c.decimal);
    EXPECT_EQ(Text(s), c.text) << c.value << " p" << c.precision;
  }
  Str255 huge;
  huge.FormatFloat(1e300, 8, 0);
  // At precision 8 the number is written out in full, over 300 digits, and is cut.
  EXPECT_EQ(huge.Length(), 255);
}

TEST(Str255Test, FormattingKeepsTheProcessLocale) {
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the text it returned.
  std::string saved = before ? before : "C";
  const char* comma = nullptr;
  // Looks for a locale with a decimal comma. If none is installed, the checks still run in the
  // current one.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"})
    if ((comma = std::setlocale(LC_NUMERIC, name))) break;
  Str255 s;
  s.FormatFloat(2.5, 9, 0);
  EXPECT_EQ(Text(s), "2.5");
  Str255 t("2.5");
  EXPECT_FLOAT_EQ(t.ToFloat(), 2.5f);
  if (comma) {
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), comma);
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Str255Test, AppendCutsAt255) {
  Str255 s(std::string(250, 'a').c_str());
  s.AppendCString("0123456789");
  EXPECT_EQ(s.Length(), 255);
  EXPECT_EQ(Text(s).substr(250), "01234");
  Str255 e("x");
  e.AppendCString("");
  EXPECT_EQ(Text(e), "x");
  Str255 self("ab");
  // Source and target are the same buffer here.
  self.Append(self);
  EXPECT_EQ(Text(self), "abab");
  EXPECT_EQ(Text(Str255Concat("pre", Str255("fix"))), "prefix");
  Str255 full(std::string(300, 'z').c_str());
  EXPECT_EQ(full.Length(), 255);
  EXPECT_EQ(std::strlen(full.CStr()), 255u);
}

TEST(Str255Test, ReplaceMarker) {
  Str255 s("The disk ^0 is full");
  s.ReplaceMarker(Str255("Photos"));
  EXPECT_EQ(Text(s), "The disk Photos is full");
  Str255 none("no marker");
  none.ReplaceMarker(Str255("x"));
  EXPECT_EQ(Text(none), "no marker");
  // Already 255 bytes long, so the 255 bytes put in for the marker push out every r.
  Str255 big(("^0" + std::string(253, 'r')).c_str());
  big.ReplaceMarker(Str255(std::string(255, 'p').c_str()));
  EXPECT_EQ(big.Length(), 255);
  EXPECT_EQ(Text(big), std::string(255, 'p'));
}

}  // namespace
