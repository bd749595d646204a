// Colour shift tables and length-prefixed names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/images/ColorShift.h"

namespace {

TEST(ColorShiftTest, OffsetsBecomeClampedChannelTables) {
  // Each case adds the offset to one table entry and clamps to 0..255: 240 + 20 gives 255. The sum
  // is held in 16 bits first, so 32767 + 200 wraps to a negative number and ends at 0, not 255.
  struct Case {
    int16_t offset;
    int in, out;
  } cases[] = {{20, 0, 20},  {20, 240, 255}, {0, 77, 77},    {-20, 10, 0},
               {-20, 255, 235}, {300, 0, 255}, {-300, 255, 0}, {32767, 200, 0}};  // 16-bit wrap
  for (const auto& c : cases) {
    // Elements 1 to 3 drive tables 0 to 2; element 0 shifts nothing and is only kept in the
    // record. The zero in the middle must leave table 1 an identity.
    const int16_t shift[4] = {999, c.offset, 0, c.offset};
    const ColorShiftSet set(shift);
    EXPECT_EQ(set.valid, 1);
    EXPECT_EQ(set.tables[0][c.in], c.out) << c.offset << " at " << c.in;
    EXPECT_EQ(set.tables[2][c.in], c.out) << c.offset << " at " << c.in;
    EXPECT_EQ(set.tables[1][c.in], c.in);
    EXPECT_EQ(set.shiftRecord[0], 999);
  }
}

TEST(ColorShiftTest, RebuildReplacesTheTables) {
  const int16_t a[4] = {0, 20, 0, -20}, b[4] = {0, 0, 5, 0};
  ColorShiftSet set(a);
  set.Rebuild(b);
  EXPECT_EQ(set.tables[0][100], 100);
  EXPECT_EQ(set.tables[1][100], 105);
  EXPECT_EQ(set.shiftRecord[1], 0);
  // Composed after other tables as the document does.
  PickedColorSet out;
  // After the rebuild, set shifts only table 1, so 120 and 80 come from the +20 and -20 of a.
  ComposeColorTables(out, set, ColorShiftSet(a));
  EXPECT_EQ(out.tables[0][100], 120);
  EXPECT_EQ(out.tables[2][100], 80);
}

// The length goes into a single byte, so the text may have at most 255 characters.
std::string P(const std::string& s) { return std::string(1, char(s.size())) + s; }
// The pointer reaches into the string's own storage, so the string must outlive its use; hence the
// named locals below.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(PrefixedStringsTest, CompareAndConvert) {
  // Unequal lengths give 1 whichever side is longer; equal lengths compare as unsigned bytes, so
  // 0xE9 ranks above 'e'.
  struct Case {
    std::string a, b;
    int want;
  } cases[] = {{"", "", 0},          {"abc", "abc", 0},  {"abc", "abd", -1}, {"abd", "abc", 1},
               {"ab", "abc", 1},     {"abc", "ab", 1},   {"\xe9", "e", 1},   {"e", "\xe9", -1}};
  for (const auto& c : cases) {
    const std::string a = P(c.a), b = P(c.b);
    EXPECT_EQ(ComparePrefixedStrings(U(a), U(b)), c.want) << c.a << " / " << c.b;
  }
  const std::string name = P("Printer 1");
  char out[16];
  std::memset(out, 'x', sizeof out);
  // The source pointer is what comes back. Nine characters put the terminator at out[9].
  EXPECT_EQ(PrefixedToTerminated(U(name), out), U(name));
  EXPECT_STREQ(out, "Printer 1");
  EXPECT_EQ(out[10], 'x');  // nothing past the terminator
}

}  // namespace
