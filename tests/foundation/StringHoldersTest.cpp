/*
 * Checks that the string holders hand back a pointer already in the wanted form unchanged, and
 * make text of their own, never null here, when they have to convert.
 */
#include <gtest/gtest.h>

#include "imagekit/core/StringHolders.h"

namespace {

TEST(StringHoldersTest, OwnOnlyWhatTheyConvert) {
  const char16_t fixed[] = u"fixed";
  WideStringHolder borrowed(fixed);
  EXPECT_EQ(borrowed.Get(), fixed);
  WideStringHolder converted("caf\xC3\xA9");
  ASSERT_NE(converted.Get(), nullptr);
  EXPECT_EQ(std::u16string(converted.Get()), u"caf\u00E9");
  WideStringHolder empty("");
  ASSERT_NE(empty.Get(), nullptr);
  EXPECT_EQ(empty.Get()[0], 0);
  const char* text = "narrow";
  NarrowStringHolder n(text);
  EXPECT_EQ(n.Get(), text);
}

}  // namespace
