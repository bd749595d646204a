/*
 * Checks the chunk format byte by byte: expected files are put together by hand from tags,
 * big-endian lengths and body bytes, then compared with what the stream writes or given to it to
 * read. A chunk is a 12-byte header (tag, version, length L), a body, and L again in 4 bytes, so L
 * is the body size plus 4. Tests that write end the stream's scope before they look at the file,
 * since bytes may still sit in its buffer. Later tests cover false lengths, reopening, floats as
 * text, the error count and file references.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "StreamFixture.h"
#include "foundation/ChunkStream.h"

namespace {

class ChunkStreamTest : public TempDirTest {};

// L is taken as given and never checked against a body, so tests can also build headers that lie.
// Shifting by hand keeps the expected byte order independent of the stream's own WriteBE32.
std::vector<unsigned char> Header(const char* tag, const char* version, uint32_t L) {
  return Cat(Cat(S(tag), S(version)), B({int(L >> 24), int((L >> 16) & 255), int((L >> 8) & 255), int(L & 255)}));
}
std::vector<unsigned char> Be32(uint32_t v) {
  return B({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)});
}
// Ends a list of child chunks. Its 8 bytes count in the parent's L, and a chunk without children
// has none.
const std::vector<unsigned char> kEofd = Cat(S("EOFD"), B({0, 0, 0, 0}));
// Follows the finished top chunk and lies outside its L.
const std::vector<unsigned char> kEoff = Cat(S("EOFF"), B({0, 0, 0, 0}));

TEST_F(ChunkStreamTest, ExactChunkBytes) {
  {
    ChunkStream s(Ref("a"), BinaryStream::kCreate, 4096);
    // The result is the offset of the body's first byte: the header starts at 0 and takes 12
    // bytes.
    EXPECT_EQ(s.BeginChunk(ChunkTag("DATA"), ChunkTag("0001")), 12u);
    s.Write("xyz", 3);
    s.EndChunk();
  }
  // L = 3 body bytes + 4 for the closing copy = 7, so the file has 12 + 7 = 19 bytes.
  EXPECT_EQ(Bytes("a"), Cat(Cat(Header("DATA", "0001", 7), S("xyz")), Be32(7)));
  {
    ChunkStream s(Ref("b"), BinaryStream::kCreate);  // unbuffered gives the same bytes
    s.BeginChunk(ChunkTag("DATA"), ChunkTag("0001"));
    s.Write("xyz", 3);
    // DATA is still open, so KIDS becomes its child; the two EndChunk calls below close KIDS
    // first, then DATA.
    s.BeginChunk(ChunkTag("KIDS"), ChunkTag("0002"));
    s.EndChunk();
    s.EndChunk();
  }
  // A chunk takes L + 12 bytes: the empty child 16, the parent's L = 4 + 3 + 16 + 8.
  auto child = Cat(Header("KIDS", "0002", 4), Be32(4));
  auto expected = Cat(Cat(Cat(Cat(Header("DATA", "0001", 31), S("xyz")), child), kEofd), Be32(31));
  EXPECT_EQ(Bytes("b"), expected);
  EXPECT_EQ(expected.size(), 43u);
}

TEST_F(ChunkStreamTest, EndFileClosesAllAndMarks) {
  {
    ChunkStream s(Ref("f"), BinaryStream::kCreate, 4096);
    s.BeginLayeredFile();
    s.BeginChunk(ChunkTag("INFO"), ChunkTag("0001"));
    // INFO and the top chunk are both still open here, and EndFile closes them from the inside
    // out. False means no error.
    EXPECT_FALSE(s.EndFile());
    EXPECT_EQ(s.OpenChunk(), nullptr);
  }
  auto inner = Cat(Header("INFO", "0001", 4), Be32(4));
  auto expected = Cat(Cat(Cat(Cat(Header("VOXA", "3004", 4 + 16 + 8), inner), kEofd), Be32(28)), kEoff);
  EXPECT_EQ(Bytes("f"), expected);
}

// Writes VOXA { INFO "abc", SKIP { DEEP }, LAST } and reads it back level by level.
TEST_F(ChunkStreamTest, ReadingLevelsSkipsUnknownChunks) {
  {
    ChunkStream s(Ref("f"), BinaryStream::kCreate, 4096);
    s.BeginLayeredFile();
    s.BeginChunk(ChunkTag("INFO"), ChunkTag("0001"));
    s.Write("abc", 3);
    s.EndChunk();
    s.BeginChunk(ChunkTag("SKIP"), ChunkTag("0001"));
    s.BeginChunk(ChunkTag("DEEP"), ChunkTag("0001"));
    s.Write("zzzzzz", 6);
    s.EndChunk();
    s.EndChunk();
    s.BeginChunk(ChunkTag("LAST"), ChunkTag("0009"));
    s.WriteBE32(42);
    s.EndFile();
  }
  ChunkStream r(Ref("f"), BinaryStream::kRead, 512);
  // The check also enters the top chunk, so the first header the loop gets is INFO, not VOXA.
  ASSERT_TRUE(r.IsLayeredFile());
  std::vector<uint32_t> tags;
  uint32_t last = 0;
  // A null header ends the level both at EOFD and on damage; only Error() tells the two apart,
  // hence the check after the loop.
  while (ChunkInfo* c = r.ReadChunkHeader()) {
    tags.push_back(c->tag);
    if (c->tag == ChunkTag("LAST")) {
      EXPECT_EQ(c->version, ChunkTag("0009"));
      r.ReadBE32(last);
    }
    if (c->tag == ChunkTag("INFO")) {
      char b[2];
      r.Read(b, 2);  // part of the body only
    }
    // Moves to the chunk's end however much of its body was read. INFO still has one byte left,
    // and SKIP is passed unread with its child, which is why DEEP is not among the tags.
    r.FreeChunkInfo(c);
  }
  EXPECT_EQ(r.Error(), 0);
  EXPECT_EQ(tags, (std::vector<uint32_t>{ChunkTag("INFO"), ChunkTag("SKIP"), ChunkTag("LAST")}));
  EXPECT_EQ(last, 42u);
  r.FreeCurrentChunk();
  EXPECT_EQ(r.ReadChunkHeader(), nullptr);  // "EOFF"
  EXPECT_EQ(r.Error(), 0);
  EXPECT_EQ(r.Tell(), r.Size());
}

TEST_F(ChunkStreamTest, ReadChunkAtFindsHeaderOfBody) {
  uint32_t second;
  {
    ChunkStream s(Ref("f"), BinaryStream::kCreate, 4096);
    s.BeginChunk(ChunkTag("ONE "), ChunkTag("0001"));
    s.Write("abcd", 4);
    s.EndChunk();
    // ONE takes 12 + 4 + 4 = 20 bytes, so TWO's body starts at 20 + 12 = 32.
    second = s.BeginChunk(ChunkTag("TWO "), ChunkTag("0007"));
    s.EndChunk();
  }
  ChunkStream r(Ref("f"), BinaryStream::kRead, 4096);
  ChunkInfo* c = r.ReadChunkAt(second);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->tag, ChunkTag("TWO "));
  EXPECT_EQ(c->version, ChunkTag("0007"));
  // start is the offset of the length field, here 28, and the body follows its 4 bytes.
  EXPECT_EQ(c->start + 4, second);
  r.FreeChunkInfo(c);
  EXPECT_EQ(r.Tell(), r.Size());
}

TEST_F(ChunkStreamTest, OtherTopTagKeepsHeaderAndReadChunkAt) {
  Put("f", Cat(Cat(Header("ALBM", "0001", 6), S("hi")), Be32(6)));
  ChunkStream r(Ref("f"), BinaryStream::kRead);
  EXPECT_FALSE(r.IsLayeredFile());
  ASSERT_NE(r.TopChunk(), nullptr);
  EXPECT_EQ(r.TopChunk()->tag, ChunkTag("ALBM"));
  EXPECT_EQ(r.ReadChunkAt(12), nullptr);  // the first chunk has nothing 16 bytes before its body
}

TEST_F(ChunkStreamTest, LyingLengthsStopTheLevel) {
  // Each case breaks one rule: 1000 bytes promised with 3 present; 12 + 0xFFFFFFF8 wraps in 32
  // bits to 4, which would look like a place inside the file; L = 2 cannot even hold the 4-byte
  // closing copy; and a header of 10 bytes instead of 12.
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"past end", Cat(Header("DATA", "0001", 1000), S("abc"))},
      {"wrapping", Cat(Cat(Header("DATA", "0001", 0xFFFFFFF8u), S("abcd")), Be32(8))},
      {"too short", Cat(Header("DATA", "0001", 2), Be32(2))},
      {"cut header", Header("DATA", "00", 0)},
  };
  for (const auto& c : cases) {
    Put("f", c.bytes);
    ChunkStream r(Ref("f"), BinaryStream::kRead, 256);
    EXPECT_EQ(r.ReadChunkHeader(), nullptr) << c.name;
    EXPECT_NE(r.Error(), 0) << c.name;
  }
}

TEST_F(ChunkStreamTest, ReopenTopChunkAppendsChildren) {
  {
    ChunkStream s(Ref("f"), BinaryStream::kCreate, 4096);
    s.BeginLayeredFile();
    s.BeginChunk(ChunkTag("ONE "), ChunkTag("0001"));
    s.EndFile();
  }
  {
    ChunkStream s(Ref("f"), BinaryStream::kUpdate, 4096);
    // The old end marks have to give way: ONE ends at 12 + 16 = 28, and TWO's header goes there,
    // where EOFD stood.
    ASSERT_TRUE(s.ReopenTopChunk());
    s.BeginChunk(ChunkTag("TWO "), ChunkTag("0001"));
    s.Write("!", 1);
    EXPECT_FALSE(s.EndFile());
  }
  auto one = Cat(Header("ONE ", "0001", 4), Be32(4));
  auto two = Cat(Cat(Header("TWO ", "0001", 5), S("!")), Be32(5));
  // Closing copy 4, ONE 12 + 4, TWO 12 + 5, EOFD 8: 45 in all.
  const uint32_t L = 4 + 16 + 17 + 8;
  EXPECT_EQ(Bytes("f"), Cat(Cat(Cat(Cat(Cat(Header("VOXA", "3004", L), one), two), kEofd), Be32(L)), kEoff));
  // A top chunk without children keeps its body.
  {
    ChunkStream s(Ref("g"), BinaryStream::kCreate, 4096);
    s.BeginLayeredFile();
    s.Write("0123456789", 10);
    s.EndFile();
  }
  {
    ChunkStream s(Ref("g"), BinaryStream::kUpdate, 4096);
    ASSERT_TRUE(s.ReopenTopChunk());
    s.EndFile();
  }
  EXPECT_EQ(Bytes("g"), Cat(Cat(Cat(Header("VOXA", "3004", 14), S("0123456789")), Be32(14)), kEoff));
}

TEST_F(ChunkStreamTest, FloatsAsText) {
  // The text keeps six significant digits and a three-digit exponent, so 1234567 becomes
  // "1.23457e+006". One length byte precedes it.
  struct Case {
    float value;
    const char* text;
  } cases[] = {{2.5f, "2.5"}, {1.234567e6f, "1.23457e+006"}, {0.0f, "0"}, {1.5e10f, "1.5e+010"}, {-0.25f, "-0.25"}};
  for (const auto& c : cases) {
    {
      ChunkStream s(Ref("f"), BinaryStream::kCreate, 256);
      s.WriteFloat(c.value);
    }
    std::vector<unsigned char> expected = B({int(std::strlen(c.text))});
    EXPECT_EQ(Bytes("f"), Cat(expected, S(c.text))) << c.text;
    ChunkStream r(Ref("f"), BinaryStream::kRead, 256);
    // Starts away from 0 so that the "0" case shows the value was really read.
    float back = 1;
    EXPECT_FALSE(r.ReadFloat(back));
    // Compared with the text, not with c.value, because digits dropped in writing cannot come
    // back.
    EXPECT_FLOAT_EQ(back, std::strtof(c.text, nullptr));
  }
}

TEST_F(ChunkStreamTest, ErrorCountStopsAtFive) {
  Put("f", S("ab"));
  ChunkStream r(Ref("f"), BinaryStream::kRead, 256);
  char b[8];
  for (int i = 0; i < 6; ++i) {
    // Clears the error but not the count: six failing reads, 8 bytes wanted from a file of 2,
    // leave the count at 5.
    r.SetError(0);
    r.Read(b, 8);
  }
  EXPECT_EQ(r.ErrorCount(), 5u);
}

TEST_F(ChunkStreamTest, FileRefRecords) {
  {
    ChunkStream s(Ref("r"), BinaryStream::kCreate, 256);
    FicNom empty;
    s.WriteFileRef(empty, ChunkTag("NEWF"));
  }
  EXPECT_EQ(Bytes("r"), B({0, 0, 0, 0, 0, 0, 0}));  // three empty strings, code 0
  {
    ChunkStream s(Ref("r"), BinaryStream::kCreate, 256);
    FicNom abc(NFSName(Path("abc").c_str()), FileTypePtr::ConstructFromCode(TypeCode("JPEG")));
    s.WriteFileRef(abc, ChunkTag("OLDF"));
  }
  EXPECT_EQ(Bytes("r"), Cat(Cat(B({3}), S("abcJPEG")), B({0, 0, 0, 0, 0, 0})));

  FicNom photo(NFSName(Path("photo.jpg").c_str()), FileTypePtr::ConstructFromCode(TypeCode("JPEG")));
  {
    ChunkStream s(Ref("r"), BinaryStream::kCreate, 256);
    s.WriteFileRef(photo, ChunkTag("NEWF"));
  }
  ChunkStream r(Ref("r"), BinaryStream::kRead, 256);
  FicNom back;
  ASSERT_FALSE(r.ReadFileRef(back, ChunkTag("NEWF")));
  EXPECT_TRUE(back.Equals(photo));
  EXPECT_EQ(back.GetFileType()->GetTypeCode(), TypeCode("JPEG"));
  // Both hold the same object, because a type made from a code is shared while somebody holds it,
  // and photo does.
  EXPECT_EQ(back.GetFileType().Get(), photo.GetFileType().Get());
  // A cut record leaves the reference unchanged.
  Put("cut", S("only"));
  ChunkStream c(Ref("cut"), BinaryStream::kRead, 256);
  FicNom keep = photo;
  // Four bytes are fewer than the 7 of even an empty record, so the read reports an error.
  EXPECT_TRUE(c.ReadFileRef(keep, ChunkTag("NEWF")));
  EXPECT_TRUE(keep.Equals(photo));
}

// Old-form references hold at most 255 bytes of the name, cut between characters.
TEST_F(ChunkStreamTest, OldFileRefNamesAreCutBetweenCharacters) {
  const std::string e = "\xC3\xA9";  // two bytes
  // The limit is 255 bytes. 254 + 2 would split the last character, so 254 are stored; 253 + 2 and
  // 252 + 3 end exactly at 255; 202 bytes fit whole.
  const struct {
    std::string name;
    std::string stored;
  } cases[] = {
      {std::string(254, 'a') + e, std::string(254, 'a')},
      {std::string(253, 'a') + e + "b", std::string(253, 'a') + e},
      {std::string(252, 'a') + "\xE2\x82\xAC" + "xyz", std::string(252, 'a') + "\xE2\x82\xAC"},
      {std::string(200, 'a') + e, std::string(200, 'a') + e},
  };
  for (const auto& c : cases) {
    {
      ChunkStream s(Ref("r"), BinaryStream::kCreate, 256);
      FicNom ref(NFSName((dir + "/" + c.name).c_str()), FileTypePtr::ConstructFromCode(TypeCode("JPEG")));
      ASSERT_FALSE(s.WriteFileRef(ref, ChunkTag("OLDF")));
    }
    auto bytes = Bytes("r");
    ASSERT_FALSE(bytes.empty());
    // The record's first byte is the length of the name that follows it.
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 1 + bytes[0]), c.stored) << c.name.size();
    ChunkStream r(Ref("r"), BinaryStream::kRead, 256);
    FicNom back;
    ASSERT_FALSE(r.ReadFileRef(back, ChunkTag("OLDF")));
    ASSERT_FALSE(back.IsNull());
    MBString own;
    back->NativeName(own);
    EXPECT_EQ(std::string(own.CStr(), own.ByteLength()), c.stored);
    // The names carry no extension, so the type can only come from the stored code.
    EXPECT_EQ(back.GetFileType()->GetTypeCode(), TypeCode("JPEG"));
  }
}

}  // namespace
