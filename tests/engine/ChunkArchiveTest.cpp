/*
 * Checks how ChunkArchive stores strings, integers, reals and nested chunks, and what it refuses
 * when reading. One set of calls serves both directions: the same String or Int32 call writes from
 * its argument in WriteChunk and fills it in ReadChunk, so reads must follow the order of the
 * writes. Body gives the stored bytes for comparison, and ReadChunk returns the stream's error, 0
 * when all went well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ArchiveFixture.h"

namespace {

// The length goes into a single byte, so the text may be at most 255 bytes long.
std::vector<unsigned char> Pascal(const char* text) {
  auto v = S(text);
  v.insert(v.begin(), static_cast<unsigned char>(v.size()));
  return v;
}

TEST_F(ArchiveTest, StringEncodings) {
  // A string is stored as a four-byte length, high byte first, a second length byte that stops at
  // 255, the characters and a zero byte. 300 = 1 x 256 + 44 gives 0, 0, 1, 44, then 255.
  const std::string long300(300, 'x');
  struct Case { std::string text; std::vector<unsigned char> bytes; } cases[] = {
      {"", B({0, 0, 0, 0, 0, 0})},
      {"abc", B({0, 0, 0, 3, 3, 'a', 'b', 'c', 0})},
      {long300, Cat(Cat(B({0, 0, 1, 44, 255}), S(long300.c_str())), B({0}))},
  };
  for (const Case& c : cases) {
    WriteChunk("s", [&](ChunkArchive& a) {
      String s(c.text.c_str());
      a.String(&s);
    });
    EXPECT_EQ(Body("s"), c.bytes) << c.text.size();
    // Starting from other text shows that reading an empty string really clears the old value.
    String back("old");
    EXPECT_EQ(ReadChunk("s", [&](ChunkArchive& a) {
      a.String(&back);
      EXPECT_EQ(a.Remaining(), 0u);
    }), 0);
    EXPECT_EQ(std::string(back.CStr()), c.text);
  }
}

TEST_F(ArchiveTest, IntegersAndRealsAsTheyAreStored) {
  WriteChunk("n", [](ChunkArchive& a) {
    int32_t i = -2;
    int16_t h = 0x1234;
    double r1 = 0.1, r2 = 1234567.0, r3 = -2.5, r4 = 0;
    a.Int32(&i);
    a.Int16(&h);
    a.Real(&r1);
    a.Real(&r2);
    a.Real(&r3);
    a.Real(&r4);
  });
  // Reals are stored as text with six significant digits and a three-digit exponent, so 1234567
  // comes back as 1234570.
  const auto expected = Cat(Cat(Cat(Cat(B({0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34}), Pascal("0.1")),
                                    Pascal("1.23457e+006")), Pascal("-2.5")), Pascal("0"));
  EXPECT_EQ(Body("n"), expected);
  int32_t i = 0;
  int16_t h = 0;
  double r[4] = {};
  EXPECT_EQ(ReadChunk("n", [&](ChunkArchive& a) {
    a.Int32(&i);
    a.Int16(&h);
    for (double& v : r) a.Real(&v);
  }), 0);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(h, 0x1234);
  // The value read has float precision, hence the comparison with 0.1f and not 0.1.
  EXPECT_EQ(r[0], double(0.1f));
  EXPECT_EQ(r[1], 1234570.0);
  EXPECT_EQ(r[2], -2.5);
  EXPECT_EQ(r[3], 0.0);
}

// A child chunk opened by the writer reads back with its tag and version; what the reader leaves
// unread in it is skipped, and the next value comes from after the child.
TEST_F(ArchiveTest, ChildChunksAreLeftByTheirLength) {
  WriteChunk("c", [](ChunkArchive& a) {
    ChunkScope* s = a.OpenChunk(ChunkTag("KIDA"), ChunkTag("0007"));
    int32_t x = 11, y = 22;
    a.Int32(&x);
    a.Int32(&y);
    a.CloseChunk(s);
    int32_t z = 33;
    a.Int32(&z);
  });
  int32_t x = 0, z = 0;
  EXPECT_EQ(ReadChunk("c", [&](ChunkArchive& a) {
    // A reader passes zeros, and the scope reports the tag and version found in the file.
    ChunkScope* s = a.OpenChunk(0, 0);
    EXPECT_EQ(s->Tag(), ChunkTag("KIDA"));
    EXPECT_EQ(s->Version(), ChunkTag("0007"));
    a.Int32(&x);
    // y is still unread here; closing moves past its four bytes so that the next Int32 gives 33.
    a.CloseChunk(s);
    a.Int32(&z);
    ChunkScope* none = a.OpenChunk(0, 0);  // nothing further in the chunk
    EXPECT_FALSE(none->IsChunk());
    // Even a scope that found no chunk is an object and is closed like the others.
    a.CloseChunk(none);
  }), 0);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(z, 33);
}

// Lengths and counts from the file are checked against what is left of the chunk before
// anything is allocated or read: the value is refused and the file reported damaged.
TEST_F(ArchiveTest, LengthsFromTheFileAreCheckedAgainstTheChunk) {
  struct Case { const char* name; std::vector<unsigned char> body; } cases[] = {
      {"huge string", B({0x7F, 0xFF, 0xFF, 0xF0, 3, 'a', 'b', 'c', 0})},
      {"negative string", B({0xFF, 0xFF, 0xFF, 0xFF, 3, 'a', 'b', 'c', 0})},
      {"cut string", B({0, 0, 0, 9, 9, 'a', 'b'})},
      {"cut real", B({9, '1', '2'})},
  };
  for (const Case& c : cases) {
    // The stored length counts the body and four more bytes, and stands both before and after the
    // body. It fits the last byte because the bodies are short.
    const uint32_t L = uint32_t(c.body.size()) + 4;
    const auto header = Cat(S("TEST0001"), B({0, 0, 0, int(L)}));
    // The bytes behind the body are enough to satisfy the cut real's count of 9, so the refusal
    // has to come from the chunk's end and not from the end of the file.
    Put("bad", Cat(Cat(Cat(header, c.body), B({0, 0, 0, int(L)})), S("TAIL")));
    String s("kept");
    double r = 7;
    const uint16_t error = ReadChunk("bad", [&](ChunkArchive& a) {
      if (std::strstr(c.name, "real"))
        a.Real(&r);
      else
        a.String(&s);
    });
    EXPECT_EQ(error, kErrBadFile) << c.name;
    EXPECT_STREQ(s.CStr(), "kept") << c.name;
    EXPECT_EQ(r, 7) << c.name;
  }
}

TEST_F(ArchiveTest, CountsMustFitTheChunk) {
  WriteChunk("k", [](ChunkArchive& a) {
    int32_t n = 3;
    a.Int32(&n);
    EXPECT_TRUE(a.CountFits(1 << 30, 100));  // a writer never refuses
  });
  EXPECT_EQ(ReadChunk("k", [](ChunkArchive& a) {
    // The body is one Int32, so four items of one byte just fit and five do not. Refusing a count
    // also marks the file as damaged.
    EXPECT_TRUE(a.CountFits(4, 1));
    EXPECT_FALSE(a.CountFits(5, 1));
  }), kErrBadFile);
  EXPECT_EQ(ReadChunk("k", [](ChunkArchive& a) { EXPECT_FALSE(a.CountFits(-1, 1)); }), kErrBadFile);
}

}  // namespace
