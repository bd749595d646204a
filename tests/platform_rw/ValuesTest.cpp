/*
 * Checks the small value classes: strings, the tokenizer that cuts them up, and bit vectors. The
 * cases centre on the edges, such as positions past the end, empty results and searches that find
 * nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rw/RWBitVec.h"
#include "rw/RWCString.h"
#include "rw/RWCTokenizer.h"

namespace {

TEST(RWCString, BuildsComparesAndSearches) {
  RWCString s("Photo");
  s.append("\tTab").append('!');
  EXPECT_EQ(s.length(), 10u);
  EXPECT_STREQ(s.data(), "Photo\tTab!");
  std::size_t tab = s.first('\t');
  ASSERT_EQ(tab, 5u);
  EXPECT_EQ(s(tab, s.length() - tab), "\tTab!");  // the text from the tab on
  EXPECT_EQ(s(0, tab), "Photo");
  EXPECT_EQ(s(40, 3), "");
  EXPECT_EQ(s.first('#'), RW_NPOS);
  EXPECT_EQ(s.index("Tab"), 6u);
  EXPECT_LT(RWCString("abc").compareTo("abd"), 0);
  EXPECT_EQ(RWCString("abc").compareTo(RWCString("abc")), 0);
  EXPECT_TRUE(RWCString().isNull());
  EXPECT_TRUE(RWCString(nullptr).isNull());
  // The explicit length keeps the text behind the embedded null character.
  EXPECT_EQ(RWCString("a\0b", 3).length(), 3u);
  EXPECT_EQ(RWCString("x") + "y" + RWCString("z"), "xyz");
  EXPECT_EQ(RWCString("ab").hash(), RWCString("ab").hash());
}

TEST(RWCTokenizer, SkipsRunsOfDelimiters) {
  RWCTokenizer next(RWCString("  one\ttwo,,three  "));
  EXPECT_EQ(next(), "one");
  EXPECT_EQ(next(" \t,"), "two");
  // The delimiters apply to a single call, so with just a comma the trailing blanks stay in the
  // token.
  EXPECT_EQ(next(","), "three  ");
  EXPECT_TRUE(next().isNull());
  EXPECT_TRUE(next().isNull());
}

TEST(RWBitVec, SetsTestsAndIgnoresOutOfRange) {
  RWBitVec v(10);
  v.setBit(3);
  v.setBit(9);
  v.setBit(10);  // ignored
  EXPECT_TRUE(v.testBit(3));
  EXPECT_TRUE(v[9]);
  EXPECT_FALSE(v(10));
  EXPECT_EQ(v.sum(), 2u);
  EXPECT_EQ(v.firstTrue(), 3u);
  EXPECT_EQ(v.firstFalse(), 0u);
  v.clearBit(3);
  EXPECT_EQ(v.firstTrue(), 9u);
  RWBitVec w(10, true);
  // ANDing a full vector with v must give exactly v.
  w &= v;
  EXPECT_EQ(w, v);
  // Growing adds clear bits, and vectors of different length then compare unequal.
  v.resize(12);
  EXPECT_FALSE(v.testBit(11));
  EXPECT_NE(w, v);
  EXPECT_EQ(RWBitVec(4).firstTrue(), RW_NPOS);
}

}  // namespace
