/*
 * Checks the shared, code-page-aware strings: how their storage grows and is shared, how
 * characters are counted, searched and compared, and how text converts to wide characters, numbers
 * and resource strings. Copies share one body until one of them is written to, which the tests see
 * by comparing Rep() pointers. Positions and counts are in characters, while StringLength() and
 * capacities are in bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/String.h"

namespace {

TEST(StringTest, EmptyTextIsEmptyHandle) {
  String s("");
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_STREQ(s.CStr(), "");
  EXPECT_EQ(s.CharCount(), 0u);
  EXPECT_EQ(StringLength(s), 0u);
}

TEST(StringTest, CapacityRoundsLengthPlusTwoToEight) {
  // Worked through: 6 + 2 is 8 and stays 8, 7 + 2 is 9 and becomes 16, 14 + 2 is 16 and stays, 15
  // + 2 is 17 and becomes 24.
  struct Case {
    uint32_t len, cap;
  } cases[] = {{0, 8}, {6, 8}, {7, 16}, {14, 16}, {15, 24}, {22, 24}};
  for (auto c : cases) {
    std::string text(c.len, 'x');
    ByteString b(text.c_str(), c.len);
    ASSERT_NE(b.Body(), nullptr);
    EXPECT_EQ(b.Body()->Capacity(), c.cap) << c.len;
    EXPECT_EQ(b.CStr()[c.len], 0);
    // Two zero bytes close the text, which is where the extra two in the capacity come from.
    EXPECT_EQ(b.CStr()[c.len + 1], 0);
  }
}

TEST(StringTest, CopiesShareUntilWritten) {
  String a("photo");
  String b(a);
  EXPECT_EQ(a.Rep(), b.Rep());
  // Writing to b gives it a body of its own; a must not notice.
  b += String(".jpg");
  EXPECT_STREQ(a.CStr(), "photo");
  EXPECT_STREQ(b.CStr(), "photo.jpg");
  EXPECT_NE(a.Rep(), b.Rep());
  String c = a + String("s");
  EXPECT_STREQ(c.CStr(), "photos");
  EXPECT_STREQ(a.CStr(), "photo");
  // The text inserted lies in the very body that has to grow, so it must not be lost while the
  // body is replaced.
  a += a;  // insert a string into itself
  EXPECT_STREQ(a.CStr(), "photophoto");
}

TEST(StringTest, InsertGrowsAcrossCapacityAndKeepsTerminators) {
  String s("abcdef");  // capacity 8
  s.Insert(String("XYZ"), 2);
  EXPECT_STREQ(s.CStr(), "abXYZcdef");
  // Nine characters and two zeros need 11 bytes, which rounds up to 16. The two insertions that
  // follow bring it to 14 and still fit.
  EXPECT_EQ(s.Rep()->Capacity(), 16u);
  s.Insert(String("12"), 100);  // clamped to the end
  EXPECT_STREQ(s.CStr(), "abXYZcdef12");
  s.Insert(String("<"), 0);
  EXPECT_STREQ(s.CStr(), "<abXYZcdef12");
  EXPECT_EQ(s.CharCount(), 12u);
  ByteString b("head");
  b.Insert(ByteString("-"), 2);
  EXPECT_STREQ(b.CStr(), "he-ad");
}

TEST(StringTest, CharacterCodes) {
  char out[4];
  // A negative code is a single byte taken as signed: -23 is 256 - 23 = 233, or 0xE9.
  EXPECT_EQ(MBString::EncodeChar(-23, out), 1);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xE9);
  const char two[] = {char(0x82), char(0xA0)};
  const int32_t code = MBString::DecodeChar(two, 2);
  EXPECT_EQ(MBString::EncodeChar(code, out), 2);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x82);
  EXPECT_EQ(static_cast<unsigned char>(out[1]), 0xA0);
  EXPECT_EQ(MBString::EncodeChar(0x41, out), 1);
  EXPECT_EQ(MBString::EncodeChar(0x123456, out), 3);

  String s("a\xC3\xA9z");  // a, e-acute (2 bytes), z
  EXPECT_EQ(s.CharCount(), 3u);
  EXPECT_EQ(StringLength(s), 4u);
  EXPECT_EQ(s.CharAt(0), 'a');
  EXPECT_EQ(s.CharAt(1), MBString::DecodeChar("\xC3\xA9", 2));
  // Position 2 is the third character, although z is the fourth byte.
  EXPECT_EQ(s.CharAt(2), 'z');
  String bad("\xFFx");  // an invalid byte is a character of its own
  EXPECT_EQ(bad.CharCount(), 2u);
  EXPECT_EQ(bad.CharAt(0), -1);
}

TEST(StringTest, LeftRightAndSharing) {
  String s("a\xC3\xA9z");
  EXPECT_TRUE(s.Left(0).IsEmpty());
  // Asking for more characters than there are returns the same body, not a copy.
  EXPECT_EQ(s.Left(10).Rep(), s.Rep());
  EXPECT_STREQ(s.Left(2).CStr(), "a\xC3\xA9");
  EXPECT_STREQ(s.Right(2).CStr(), "\xC3\xA9z");
  EXPECT_STREQ(s.Right(1).CStr(), "z");
}

TEST(StringTest, FindAndFindLast) {
  String abc("abc");
  EXPECT_EQ(abc.Find(abc, 0, 0), 0);
  EXPECT_EQ(abc.Find(abc, 1, 0), -1);
  String path("a.b.c\xC3\xA9.d");
  EXPECT_EQ(path.Find('.', 0, 0), 1);
  EXPECT_EQ(path.Find('.', 2, 0), 3);
  // The answer counts characters: the last dot is byte 7 but character 6, because the accented
  // letter takes two bytes. A start beyond the end is accepted and means the end.
  EXPECT_EQ(path.FindLast('.', 0xFFFFFFFFu, 0), 6);
  EXPECT_EQ(path.FindLast('.', 5, 0), 3);
  EXPECT_EQ(path.FindLast('q', 100, 0), -1);
  // The last argument is a comparison mode; 2 ignores case and 0 does not.
  EXPECT_EQ(String("ABC").Find(String("bc"), 0, 2), 1);
  EXPECT_EQ(String("ABC").Find(String("bc"), 0, 0), -1);
  EXPECT_EQ(String().Find('a', 0, 0), -1);
}

TEST(StringTest, CompareModes) {
  struct Case {
    const char* a;
    const char* b;
    int mode;
    bool equal;
  } cases[] = {
      {"Photo", "photo", 0, false}, {"Photo", "photo", 2, true}, {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", 2, true},
      {"abc", "abd", 2, false},     {"abc", "abc", 1, true},     {"abc", "ab", 0, false},
      {"abc", "xyz", 7, true},      {"", "", 0, true},           {"", "a", 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(String(c.a).MBString::Compare(String(c.b), c.mode) == 0, c.equal) << c.a << " " << c.b << " " << c.mode;
  EXPECT_EQ(String("X").Compare(String("x"), true), 0);
  EXPECT_NE(String("X").Compare(String("x"), false), 0);
  EXPECT_TRUE(String("x") == String("x"));
}

TEST(StringTest, CodePagesConvertBeforeComparing) {
  MBString a("same", 1252);
  MBString b("same", kUtf8CodePage);
  EXPECT_EQ(a.Compare(b, 0), 0);
  MBString c(b, 1252);
  EXPECT_EQ(c.CodePage(), 1252);
  // Conversion to the code page a string already has shares its body.
  EXPECT_EQ(MBString(b, kUtf8CodePage).Rep(), b.Rep());
  // Strings of another code page against empty ones, both ways and in every mode.
  const MBString empty;
  for (int mode : {0, 1, 2}) {
    EXPECT_NE(a.Compare(empty, mode), 0) << mode;
    EXPECT_NE(empty.Compare(a, mode), 0) << mode;
    EXPECT_EQ(empty.Compare(MBString("", 1252), mode), 0) << mode;
    EXPECT_EQ(MBString(empty, 1252).Compare(empty, mode), 0) << mode;
  }
}

TEST(StringTest, WideRoundTrip) {
  String s("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // a, e-acute, euro, emoji
  WideString w = s.ToWide();
  // Three characters take one unit each and the emoji a surrogate pair, which makes five.
  EXPECT_EQ(w.Length(), 5u);
  EXPECT_EQ(w.Chars()[2], u'\u20AC');
  String back(w, 0);
  EXPECT_EQ(back.MBString::Compare(s, 0), 0);
}

TEST(StringTest, ByteStringNumbers) {
  EXPECT_STREQ(ByteString(int32_t(-42)).CStr(), "-42");
  // Above the largest signed 32-bit value, so it must not pass through an int.
  EXPECT_STREQ(ByteString(uint32_t(4000000000u)).CStr(), "4000000000");
  EXPECT_EQ(ByteString("17 apples").ToInt(), 17);
  EXPECT_EQ(ByteString("none").ToInt(), 0);
  EXPECT_EQ(ByteString().ToUnsigned(), 0u);
}

// Behaves like a loader with a bounded buffer: it copies at most size - 1 characters and closes
// them with a zero, so a buffer that is too small gives cut text and no error.
void Source300(long, char* buffer, long size) {
  std::string text(300, 'r');
  size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// Leaves the buffer untouched, so the empty result expected below depends on the loader clearing
// it beforehand.
void SourceNone(long, char*, long) {}

TEST(StringTest, ResourceStringGrowsBuffer) {
  String s;
  long last = 0;
  LoadResStringFrom(Source300, s, 1, &last);
  EXPECT_EQ(StringLength(s), 300u);
  // The size of the last buffer tried: 300 characters do not fit into 254 bytes but do fit into
  // 382.
  EXPECT_EQ(last, 382);
  LoadResStringFrom(SourceNone, s, 2, &last);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(last, 254);
}

TEST(StringTest, MeasurementUnit) {
  EXPECT_DOUBLE_EQ(UserUnitMillimetresFor("0"), 10.0);
  EXPECT_DOUBLE_EQ(UserUnitMillimetresFor("1"), 25.4);
}

}  // namespace
