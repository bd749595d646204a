/*
 * Checks how curve segment lists and perspective matrices are stored in a stream, by round trips
 * through a temporary file and by reading bytes laid out by hand. A list is a four-byte count,
 * high byte first, followed by its records; the code passed to the reader selects the record
 * layout. Write and Read calls return false on success. Lists read back belong to the caller, who
 * frees the whole chain with one call.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ChunkStream.h"
#include "foundation/FicNom.h"
#include "imagekit/core/PerspectiveMatrix.h"

namespace {

class CurveStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkstemp replaces the X's in place. Only the name is needed, so the
    // descriptor is closed.
    char tmpl[] = "/tmp/ikcurvesXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = tmpl;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  FicNom File() const { return FicNom(NFSName(path_.c_str()), FileTypePtr()); }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> v;
    FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return v;
    // An int rather than a byte, so that a stored 0xFF is not taken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) v.push_back(uint8_t(c));
    std::fclose(f);
    return v;
  }
  void SetBytes(const std::vector<uint8_t>& v) const {
    FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(v.data(), 1, v.size(), f);
    std::fclose(f);
  }
  std::string path_;
};

TEST_F(CurveStreamTest, EmptyListIsFourZeroBytes) {
  {
    // The inner scope closes the stream before the file is read back.
    ChunkStream s(File(), BinaryStream::kCreate);
    ASSERT_EQ(s.Error(), 0);
    EXPECT_FALSE(WriteCurveSegments(s, nullptr));
  }
  EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0, 0, 0, 0}));
  ChunkStream r(File(), BinaryStream::kRead);
  EXPECT_EQ(ReadCurveSegments(r, 0x30303033u), nullptr);
}

TEST_F(CurveStreamTest, SegmentsAndMatrixRoundTrip) {
  CurveSegment* a = new CurveSegment;
  a->Set(1, 2, 3, 4, 5, 6, 7.5f, -8.25f);
  a->flag = 3;
  a->next = new CurveSegment;
  a->next->Set(0.1f, 0, 0, 0, 0, 0, 0, 1e10f);
  const PerspectiveMatrix m(1.5f, 0.25f, -0.5f, 2, 10, -4, 0.001f, -0.002f);
  {
    ChunkStream s(File(), BinaryStream::kCreate);
    EXPECT_FALSE(WriteCurveSegments(s, a));
    EXPECT_FALSE(m.Write(s));
    // Written twice because each Read below consumes one matrix.
    EXPECT_FALSE(m.Write(s));
  }
  FreeCurveSegments(a);
  ChunkStream r(File(), BinaryStream::kRead);
  CurveSegment* b = ReadCurveSegments(r, 0x30303037u);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->next, nullptr);
  EXPECT_EQ(b->next->next, nullptr);
  EXPECT_FLOAT_EQ(b->points[6], 7.5f);
  EXPECT_FLOAT_EQ(b->points[7], -8.25f);
  EXPECT_EQ(b->flag, 3);
  EXPECT_FLOAT_EQ(b->next->points[0], 0.1f);
  EXPECT_FLOAT_EQ(b->next->points[7], 1e10f);
  FreeCurveSegments(b);
  PerspectiveMatrix got;
  EXPECT_FALSE(got.Read(r, false));
  EXPECT_FLOAT_EQ(got.py, -0.002f);
  EXPECT_FLOAT_EQ(got.x0, 10);
  // With true, Read takes a from the file but keeps the object's px and py, which differ here from
  // the stored 0.001 and -0.002.
  PerspectiveMatrix affine(1, 0, 0, 1, 0, 0, 0.5f, 0.25f);
  EXPECT_FALSE(affine.Read(r, true));
  EXPECT_FLOAT_EQ(affine.a, 1.5f);
  EXPECT_FLOAT_EQ(affine.px, 0.5f);
  EXPECT_FLOAT_EQ(affine.py, 0.25f);
}

TEST_F(CurveStreamTest, OldRecordsAreFortyBytes) {
  // Each record is 8 floats * 4 bytes + 1 flag byte + 7 filler bytes = 40. The count is stored
  // high byte first, the floats low byte first.
  std::vector<uint8_t> v = {0, 0, 0, 2};
  for (int s = 0; s < 2; ++s) {
    for (int k = 0; k < 8; ++k) {
      float f = float(s * 10 + k);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      for (int b = 0; b < 4; ++b) v.push_back(uint8_t(u >> (8 * b)));
    }
    v.push_back(uint8_t(s + 1));
    // The filler is nonzero so that a reader taking it for data would show; the links must be
    // rebuilt from the record order.
    for (int b = 0; b < 7; ++b) v.push_back(0xCC);  // padding and the old pointer
  }
  SetBytes(v);
  ChunkStream r(File(), BinaryStream::kRead);
  CurveSegment* c = ReadCurveSegments(r, 0x30303032u);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->next, nullptr);
  EXPECT_FLOAT_EQ(c->points[3], 3);
  EXPECT_FLOAT_EQ(c->next->points[0], 10);
  EXPECT_EQ(c->next->flag, 2);
  FreeCurveSegments(c);
}

TEST_F(CurveStreamTest, AHugeCountInAShortFileKeepsWhatWasRead) {
  // The count promises far more than the 41 bytes that follow, so it cannot be relied on for the
  // list's length: one whole record is kept and the partial one is dropped.
  std::vector<uint8_t> v = {0xFF, 0xFF, 0xFF, 0xFF};
  for (int k = 0; k < 40; ++k) v.push_back(0);
  v.push_back(1);  // start of a second record, cut short
  SetBytes(v);
  ChunkStream r(File(), BinaryStream::kRead);
  CurveSegment* c = ReadCurveSegments(r, 0x30303031u);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->next, nullptr);
  FreeCurveSegments(c);
  FreeCurveSegments(nullptr);
}

}  // namespace
