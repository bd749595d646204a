/*
 * Checks how RWLocale turns numbers and dates into text and back, first under the default C
 * conventions and then under German ones. The early tests use the shared default object and
 * snapshots built by name. The German tests need a locale compiled at run time: the fixture builds
 * it once in a temporary folder and points LOCPATH there before MakeGerman asks for it by name.
 * Where it cannot be built, those tests are skipped rather than failed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "rw/RWLocale.h"

namespace {

TEST(RWLocale, CConventionsTable) {
  const RWLocale& c = RWLocale::defaultLocale();
  struct {
    long v;
    const char* text;
  } longs[] = {{0, "0"}, {1023, "1023"}, {-1234567, "-1234567"}, {2147483647, "2147483647"}};
  for (auto& row : longs) EXPECT_EQ(c.asString(row.v), row.text);

  // 10000 / 1024 is 9.765625 and prints as 9.8 at precision 1. Ties go to the even digit, so
  // -0.25, which is exact in binary, gives -0.2. With showpoint set, precision 0 still prints the
  // point.
  struct {
    double v;
    int precision;
    bool showpoint;
    const char* text;
  } doubles[] = {
      {10000.0 / 1024, 1, false, "9.8"},  {10000000.0 / 1048576, 1, false, "9.5"},
      {3.0, 1, false, "3.0"},             {2.5, 0, false, "2"},  // rounds to even
      {2.0, 0, true, "2."},               {-0.25, 1, false, "-0.2"},
      {1234.5678, 2, false, "1234.57"},   {0.0, 1, false, "0.0"},
  };
  for (auto& row : doubles)
    EXPECT_EQ(c.asString(row.v, row.precision, row.showpoint), row.text) << row.v << " " << row.precision;
}

TEST(RWLocale, ReadsWholeTextsOnly) {
  const RWLocale& c = RWLocale::defaultLocale();
  // The range is that of a 32-bit integer even where long is wider: 2147483647 reads and
  // 2147483648 does not. Blanks around the number or after its sign are accepted, leftover
  // characters are not.
  struct {
    const char* text;
    bool ok;
    long v;
  } longs[] = {
      {"42", true, 42},       {" -17 ", true, -17},   {"+5", true, 5},          {"- 3", true, -3},
      {"", false, 0},         {"-", false, 0},        {"12a", false, 0},        {"1.5", false, 0},
      {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"-2147483648", true, -2147483648L},
      {"99999999999999999999", false, 0}, {"1,000", false, 0},
  };
  for (auto& row : longs) {
    // The -99 mark shows that a refused text leaves the caller's variable unchanged.
    long v = -99;
    EXPECT_EQ(c.stringToNum(RWCString(row.text), &v), row.ok) << row.text;
    EXPECT_EQ(v, row.ok ? row.v : -99) << row.text;
  }
  struct {
    const char* text;
    bool ok;
    double v;
  } doubles[] = {
      {"2.5", true, 2.5}, {"-.5", true, -0.5}, {"3.", true, 3.0}, {"1e3", true, 1000.0}, {"1.5E-2", true, 0.015},
      {"", false, 0},     {"-", false, 0},     {".", false, 0},   {"1e", false, 0},      {"2,5", false, 0},
      {"nan", false, 0},  {"inf", false, 0},   {"1e999", false, 0},
  };
  for (auto& row : doubles) {
    double v = -99;
    EXPECT_EQ(c.stringToNum(RWCString(row.text), &v), row.ok) << row.text;
    EXPECT_DOUBLE_EQ(v, row.ok ? row.v : -99) << row.text;
  }
}

TEST(RWLocale, GlobalIsInstalledAndRestored) {
  EXPECT_EQ(&RWLocale::global(), &RWLocale::defaultLocale());
  RWLocaleSnapshot snap("C");
  // Installing a locale returns the one it replaces, and null puts the default back. snap is a
  // local object, so it must be uninstalled before the test ends or the global would refer to a
  // destroyed locale.
  const RWLocale* old = RWLocale::global(&snap);
  EXPECT_EQ(old, &RWLocale::defaultLocale());
  EXPECT_EQ(&RWLocale::global(), &snap);
  EXPECT_EQ(RWLocale::global(nullptr), &snap);
  EXPECT_EQ(&RWLocale::global(), &RWLocale::defaultLocale());
  // An unknown name falls back to the "C" conventions.
  RWLocaleSnapshot unknown("xx_NOWHERE.UTF-8");
  EXPECT_EQ(unknown.asString(1234567L), "1234567");
  EXPECT_EQ(unknown.decimalPoint(), ".");
}

TEST(RWLocale, DateByFormatLetter) {
  struct tm t = {};
  // struct tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 12;
  EXPECT_EQ(RWLocale::defaultLocale().asString(&t, 'x'), "12/12/26");
  EXPECT_EQ(RWLocale::defaultLocale().asString(&t, 'Y'), "2026");
  EXPECT_TRUE(RWLocale::defaultLocale().asString(nullptr, 'x').isNull());
  EXPECT_TRUE(RWLocale::defaultLocale().asString(&t, '%').isNull());
}

// A user locale with other separators: built with localedef into a private folder, when the
// system has the locale sources.
class GermanLocale : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::filesystem::temp_directory_path() / ("rw_locale_test." + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::string cmd = "localedef -i de_DE -f UTF-8 " + (dir_ / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    // localedef can return a nonzero status for mere warnings, so an existing LC_NUMERIC file also
    // counts as success.
    ok_ = std::system(cmd.c_str()) == 0 || std::filesystem::exists(dir_ / "de_DE.UTF-8" / "LC_NUMERIC");
    // glibc searches LOCPATH when a locale is loaded, so this has to be set before a snapshot is
    // built.
    if (ok_) setenv("LOCPATH", dir_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("LOCPATH");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void SetUp() override {
    if (!ok_) GTEST_SKIP() << "localedef or the de_DE locale sources are not installed";
  }
  static inline std::filesystem::path dir_;
  static inline bool ok_ = false;
};

// A separate function ends the leak-check exemption as soon as the snapshot is built, so later
// allocations in the test are still tracked.
std::unique_ptr<RWLocaleSnapshot> MakeGerman() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler keep;  // glibc keeps the LOCPATH list it parses
#endif
  return std::make_unique<RWLocaleSnapshot>("de_DE.UTF-8");
}

TEST_F(GermanLocale, GroupsDigitsAndUsesTheDecimalComma) {
  std::unique_ptr<RWLocaleSnapshot> german = MakeGerman();
  const RWLocaleSnapshot& de = *german;
  ASSERT_EQ(de.decimalPoint(), ",");
  EXPECT_EQ(de.asString(1234567L), "1.234.567");
  EXPECT_EQ(de.asString(-1023L), "-1.023");
  EXPECT_EQ(de.asString(999L), "999");
  EXPECT_EQ(de.asString(9876.54, 1), "9.876,5");
  EXPECT_EQ(de.asString(9.765625, 1), "9,8");
  double d = 0;
  EXPECT_TRUE(de.stringToNum("1.234,5", &d));
  EXPECT_DOUBLE_EQ(d, 1234.5);
  // A second decimal comma is refused, and so below is a group point with no digits after it.
  EXPECT_FALSE(de.stringToNum("1,2,3", &d));
  long l = 0;
  EXPECT_TRUE(de.stringToNum("12.345", &l));
  EXPECT_EQ(l, 12345);
  EXPECT_FALSE(de.stringToNum("12.", &l));
  struct tm t = {};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 12;
  EXPECT_EQ(de.asString(&t, 'x'), "12.12.2026");
  // Copies keep the conventions.
  RWLocaleSnapshot copy(de);
  EXPECT_EQ(copy.asString(1000L), "1.000");
}

}  // namespace
