/*
 * Checks that FormatByteSize divides by 1024 per unit and shows one rounded decimal below 10, but
 * whole numbers cut off above: 100000 / 1024 = 97.7 gives 97 KB.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "engine/images/ByteSize.h"

namespace {

TEST(ByteSizeTest, PicksTheUnitAndPrecision) {
  // The expected texts need a point as the decimal sign.
  std::setlocale(LC_NUMERIC, "C");
  struct Case {
    uint32_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},        {1023, "1023 bytes"},   {1024, "1.0 KB"},     {10000, "9.8 KB"},
      {10240, "10 KB"},      {100000, "97 KB"},      {1048575, "1023 KB"}, {1048576, "1.0 MB"},
      {10000000, "9.5 MB"},  {100000000, "95 MB"},   {4294967295u, "4095 MB"},
  };
  for (const Case& c : cases) {
    std::string text;
    FormatByteSize(text, c.bytes);
    EXPECT_EQ(text, c.text) << c.bytes;
  }
}

}  // namespace
