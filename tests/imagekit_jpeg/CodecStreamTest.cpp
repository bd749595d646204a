// Memory hooks, tables header bytes, quality scaling and the entropy coding of simple tiles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagekit/jpeg/CodecMemory.h"
#include "imagekit/jpeg/JpegCommon.h"
#include "imagekit/jpeg/JpegDecoder.h"
#include "imagekit/jpeg/JpegEncoder.h"
#include "imagekit_jpeg/JpegTestUtil.h"

using namespace jpegtest;

namespace {

// Tests the codec's memory hooks and then the encoder, mostly by comparing its bytes with expected
// ones. The two counters are shared by the hook functions below, so a test that reads them zeroes
// them first. The encoder tests use a fixture that owns one handle: settings made on it persist
// until changed, a tables header or a tile is then written, and Segments splits the result into
// markers for checking.
int gAllocs = 0;
int gFrees = 0;
void* CountingAlloc(std::size_t n) {
  ++gAllocs;
  return std::malloc(n);
}
int CountingFree(void* p) {
  ++gFrees;
  std::free(p);
  // The odd result 7 lets a test see that CodecFree hands back the hook's own return value;
  // without hooks the test expects 0.
  return 7;
}
void* FailingAlloc(std::size_t) { return nullptr; }

// Clears the hooks in its destructor, so they are removed even when an ASSERT leaves the test
// early. Otherwise later tests would allocate through them.
struct HookReset {
  ~HookReset() { SetCodecAllocator(nullptr, nullptr); }
};

}  // namespace

TEST(CodecMemory, HooksInstallAndClear) {
  HookReset reset;
  gAllocs = gFrees = 0;
  EXPECT_EQ(SetCodecAllocator(CountingAlloc, CountingFree), &CountingAlloc);
  void* p = CodecAlloc(10);
  EXPECT_EQ(CodecFree(p), 7);
  EXPECT_EQ(gAllocs, 1);
  EXPECT_EQ(gFrees, 1);
  // One null argument removes both hooks.
  EXPECT_EQ(JpegCodecSetAllocator(CountingAlloc, nullptr), nullptr);
  // With the hooks gone this block comes from the default allocator, which is why gAllocs is still
  // 1 below.
  p = CodecCalloc(4, 4);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t*>(p)[i], 0);
  EXPECT_EQ(CodecFree(p), 0);
  EXPECT_EQ(gAllocs, 1);
  // The product does not fit in size_t, so the call must return null rather than allocate a
  // wrapped, smaller size.
  EXPECT_EQ(CodecCalloc(SIZE_MAX / 2, 4), nullptr);
}

TEST(CodecMemory, EncoderCreateFailsWithoutMemory) {
  HookReset reset;
  SetCodecAllocator(FailingAlloc, CountingFree);
  // Starts as a non-null value so that the check below proves the failed call wrote null into it.
  JpegEncoder* e = reinterpret_cast<JpegEncoder*>(1);
  EXPECT_EQ(JpegEncoderCreate(&e), kJpegEncNoMemory);
  EXPECT_EQ(e, nullptr);
}

class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(JpegEncoderCreate(&e), 0); }
  void TearDown() override { JpegEncoderFree(e); }
  // Returns the tables header at the given quality, cut to the length the encoder reports. The
  // quality stays set on the shared handle afterwards.
  std::vector<uint8_t> Header(int quality) {
    JpegEncoderSetQuality(e, quality);
    std::vector<uint8_t> buf(2048);
    uint32_t len = 0;
    EXPECT_EQ(JpegEncoderWriteHeader(e, uint32_t(buf.size()), buf.data(), &len), 0);
    buf.resize(len);
    return buf;
  }
  JpegEncoder* e = nullptr;
};

TEST_F(EncoderTest, DefaultTablesHeaderIs562Bytes) {
  std::vector<uint8_t> h = Header(50);
  // 2 bytes of SOI, two DQT segments of 69 (marker 2, length 2, identifier 1, entries 64), one DHT
  // segment of 420 and 2 bytes of EOI: 2 + 138 + 420 + 2 = 562.
  ASSERT_EQ(h.size(), 562u);
  std::vector<Segment> segs = Segments(h);
  ASSERT_EQ(segs.size(), 5u);
  EXPECT_EQ(segs[0].marker, 0xD8);
  EXPECT_EQ(segs[1].marker, 0xDB);
  EXPECT_EQ(segs[1].length, 65u);
  EXPECT_EQ(segs[2].marker, 0xDB);
  EXPECT_EQ(segs[3].marker, 0xC4);
  // Two DC tables of 1 + 16 + 12 bytes and two AC tables of 1 + 16 + 162 make 58 + 358 = 416.
  // Segment lengths here leave out the two bytes of the length field itself.
  EXPECT_EQ(segs[3].length, 416u);  // length field 418
  EXPECT_EQ(segs[4].marker, 0xD9);
  // DQT: identifiers, base tables in zig-zag order; the tables as written in row order.
  static const uint8_t kLuminance[64] = {
      2, 1, 1, 2, 3, 5,  6,  7,  1, 1, 2, 2, 3,  7,  7,  7,  2, 2, 2,  3,  5,  7,
      8, 7, 2, 2, 3, 3,  6,  10, 10, 7, 2, 3, 4,  7,  8,  13, 12, 9, 3,  4,  7,  8,
      10, 12, 14, 11, 6, 8, 9, 10, 12, 15, 14, 12, 9, 11, 11, 12, 13, 12, 12, 12};
  static const uint8_t kChrominance[64] = {
      2,  2,  3,  6,  12, 12, 12, 12, 2,  3,  3,  8,  12, 12, 12, 12, 3,  3,  7,  12, 12, 12,
      12, 12, 6,  8,  12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
      12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12};
  // The identifier follows SOI, the DQT marker and the length, two bytes each; the second table's
  // identifier lies one 69-byte segment later.
  EXPECT_EQ(h[6], 0x00);
  EXPECT_EQ(h[6 + 69], 0x01);
  for (int k = 0; k < 64; ++k) {
    // The header holds entries in zig-zag order and the arrays above are in row order, so the
    // index goes through kNaturalOrder.
    EXPECT_EQ(h[7 + k], kLuminance[jpeg::kNaturalOrder[k]]) << k;
    EXPECT_EQ(h[7 + 69 + k], kChrominance[jpeg::kNaturalOrder[k]]) << k;
  }
  // DHT: DC 0 (K.3), AC 0 (K.5), DC 1 (K.4), AC 1 (K.6), byte for byte.
  std::vector<uint8_t> expect;
  // Appends one table as DHT stores it: a byte with the class in the high half and the identifier
  // in the low half (0x10 is AC 0), 16 code counts, then the n symbols.
  auto add = [&](uint8_t tc, const uint8_t* counts, const uint8_t* syms, int n) {
    expect.push_back(tc);
    expect.insert(expect.end(), counts, counts + 16);
    expect.insert(expect.end(), syms, syms + n);
  };
  add(0x00, jpeg::kDcLumCounts, jpeg::kDcLumSymbols, 12);
  add(0x10, jpeg::kAcLumCounts, jpeg::kAcLumSymbols, 162);
  add(0x01, jpeg::kDcChromCounts, jpeg::kDcChromSymbols, 12);
  add(0x11, jpeg::kAcChromCounts, jpeg::kAcChromSymbols, 162);
  std::vector<uint8_t> got(h.begin() + long(segs[3].offset) + 4, h.begin() + long(segs[3].offset) + 4 + 416);
  EXPECT_EQ(got, expect);
}

// The standard tables as libjpeg writes them: DHT segments of a cjpeg file.
TEST_F(EncoderTest, HuffmanTablesMatchAnIndependentEncoder) {
  std::vector<uint8_t> file = ReadFile(DataPath("rgb420.jpg"));
  ASSERT_FALSE(file.empty());
  std::vector<uint8_t> ours = Header(50);
  std::vector<Segment> os = Segments(ours);
  std::vector<uint8_t> ourTables(ours.begin() + long(os[3].offset) + 4, ours.begin() + long(os[3].offset) + 4 + 416);
  std::vector<uint8_t> theirs;
  // Joins the payloads of the DHT segments, so it does not matter whether the other encoder puts
  // its tables in one segment or several. Their order does matter.
  for (const Segment& s : Segments(file))
    if (s.marker == 0xC4) theirs.insert(theirs.end(), file.begin() + long(s.offset) + 4, file.begin() + long(s.offset) + 4 + long(s.length));
  // cjpeg writes DC0, AC0, DC1, AC1 too.
  EXPECT_EQ(ourTables, theirs);
}

TEST_F(EncoderTest, QualityScaling) {
  struct Case {
    int q;
    int entry0, last0, entry1, last1;  // zig-zag 0 and 63 of both tables
  } cases[] = {
      {50, 2, 12, 2, 12}, {100, 4, 24, 4, 24}, {1, 1, 2, 1, 2}, {0, 1, 2, 1, 2}, {-5, 1, 2, 1, 2},
      {8, 1, 2, 1, 2},    {300, 10, 61, 10, 61},
  };
  // Worked cases: at q = 8 the first entry is 2 * 8 / 50 = 0, raised to 1, and the last is 12 * 8
  // / 50 = 1, raised to 2. At q = 300, taken as 255, they are 2 * 255 / 50 = 10 and 12 * 255 / 50
  // = 61.
  for (const Case& c : cases) {
    std::vector<uint8_t> h = Header(c.q);
    ASSERT_EQ(h.size(), 562u);
    EXPECT_EQ(h[7], c.entry0) << c.q;
    EXPECT_EQ(h[7 + 63], c.last0) << c.q;
    EXPECT_EQ(h[7 + 69], c.entry1) << c.q;
    EXPECT_EQ(h[7 + 69 + 63], c.last1) << c.q;
    for (int k = 0; k < 64; ++k) {
      // Quality is clamped to 1..255 before scaling, so 0 and -5 must give the same tables as 1.
      int q = c.q < 1 ? 1 : (c.q > 255 ? 255 : c.q);
      int v0 = q * jpeg::kBaseQuant0[jpeg::kNaturalOrder[k]] / 50;
      v0 = v0 < 1 ? 1 : (v0 > 255 ? 255 : v0);
      // The last zig-zag entry has a floor of 2 where the others have 1.
      if (k == 63 && v0 < 2) v0 = 2;
      EXPECT_EQ(h[7 + k], v0) << "q " << c.q << " k " << k;
    }
  }
  // q = 100 doubles every entry of the base tables.
  std::vector<uint8_t> h = Header(100);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(h[7 + 69 + k], 2 * jpeg::kBaseQuant1[jpeg::kNaturalOrder[k]]);
}

TEST_F(EncoderTest, FlatTileCodesDcAndEobPerBlock) {
  ASSERT_EQ(JpegEncoderSetNoSubsampling(e), 0);
  ASSERT_EQ(JpegEncoderDisableColorConversion(e), 0);
  ASSERT_EQ(JpegEncoderSetTileSize(e, 64, 64, 1), 0);
  std::vector<uint8_t> hdr(2048);
  uint32_t hl = 0;
  // The tables go out in this separate header, and the tile's stream is then expected to hold
  // none.
  ASSERT_EQ(JpegEncoderWriteHeader(e, 2048, hdr.data(), &hl), 0);
  // The value 128 becomes 0 after the level shift, so each block quantises to zeros.
  std::vector<uint8_t> src(64 * 64, 128), out(64 * 64 + 2048);
  uint32_t n = JpegEncoderEncodeTile(e, src.data(), out.data(), out.size());
  ASSERT_GT(n, 0u);
  out.resize(n);
  std::vector<Segment> segs = Segments(out);
  ASSERT_EQ(segs.size(), 3u);  // SOI, SOF0, SOS: abbreviated stream
  EXPECT_EQ(segs[1].marker, 0xC0);
  // Single component: identifier 0, sampling 0x11, table byte 0.
  const uint8_t sof[] = {0xFF, 0xC0, 0x00, 0x0B, 8, 0, 64, 0, 64, 1, 0, 0x11, 0};
  EXPECT_EQ(0, std::memcmp(out.data() + 2, sof, sizeof sof));
  const uint8_t sos[] = {0xFF, 0xDA, 0x00, 0x08, 1, 0, 0x00, 0, 63, 0};
  EXPECT_EQ(0, std::memcmp(out.data() + 2 + sizeof sof, sos, sizeof sos));
  // 64 blocks of "00" (DC difference 0) + "1010" (EOB): 48 bytes of 0x28 0xA2 0x8A.
  std::size_t start = 2 + sizeof sof + sizeof sos;
  // 2 + 13 + 10 = 25 bytes precede the entropy data, and n is 75. The 64 blocks take 6 bits each,
  // 384 bits in total, which fill 48 bytes with no padding; four blocks repeat every three bytes.
  ASSERT_EQ(n, start + 48 + 2);
  for (int i = 0; i < 48; i += 3) {
    EXPECT_EQ(out[start + i], 0x28);
    EXPECT_EQ(out[start + i + 1], 0xA2);
    EXPECT_EQ(out[start + i + 2], 0x8A);
  }
  EXPECT_EQ(out[n - 2], 0xFF);
  EXPECT_EQ(out[n - 1], 0xD9);
}

TEST_F(EncoderTest, SetterErrors) {
  EXPECT_EQ(JpegEncoderSetSubsampling(e, 18), kJpegEncBadSubsampling);
  EXPECT_EQ(JpegEncoderSetTileSize(e, 64, 64, 5), kJpegEncBadChannels);
  EXPECT_EQ(JpegEncoderSetTileSize(e, 64, 64, 0), kJpegEncBadChannels);
  JpegHuffmanDesc h[3] = {};
  uint8_t ids[4] = {};
  EXPECT_EQ(JpegEncoderSetHuffmanTables(e, 3, h, ids, ids), kJpegEncBadHuffmanCount);
  // The array has just three entries, so a count of 10 has to be refused before the descriptors
  // are read.
  EXPECT_EQ(JpegEncoderSetHuffmanTables(e, 10, h, ids, ids), kJpegEncBadHuffmanCount);
  JpegQuantDesc q[5] = {};
  EXPECT_EQ(JpegEncoderSetQuantTables(e, 0, q, ids), kJpegEncBadQuantCount);
  EXPECT_EQ(JpegEncoderSetQuantTables(e, 5, q, ids), kJpegEncBadQuantCount);
  EXPECT_EQ(JpegEncoderSetQuality(nullptr, 5), kJpegEncNoContext);
  // This call returns a length and has no error code, so 0 stands for failure.
  EXPECT_EQ(JpegEncoderEncodeTile(nullptr, nullptr, nullptr, 0), 0u);
  // The header is unchanged by the refused settings.
  EXPECT_EQ(Header(50).size(), 562u);
}

TEST_F(EncoderTest, StreamThatDoesNotFitFailsWithoutOverrun) {
  ASSERT_EQ(JpegEncoderSetNoSubsampling(e), 0);
  ASSERT_EQ(JpegEncoderDisableColorConversion(e), 0);
  // Quality 1 brings the quantiser entries down to 1 (2 for the last), so noise keeps nearly all
  // its detail and codes to more bytes than the pixels take.
  ASSERT_EQ(JpegEncoderSetQuality(e, 1), 0);
  ASSERT_EQ(JpegEncoderSetTileSize(e, 64, 64, 3), 0);
  uint32_t hl = 0;
  ASSERT_EQ(JpegEncoderKeepHeader(e, nullptr, &hl), 0);
  std::vector<uint8_t> src(64 * 64 * 3);
  unsigned s = 9;
  // Takes bits 16 to 23 of the generator, because the low bits of such a sequence repeat after a
  // short period.
  for (uint8_t& b : src) b = uint8_t((s = s * 1103515245u + 12345u) >> 16);
  std::vector<uint8_t> out(64 * 64 * 3 + 2048);
  // The buffer has 12288 + 2048 = 14336 bytes; the same tile must succeed below with 88064, which
  // shows that space was the reason for the 0.
  EXPECT_EQ(JpegEncoderEncodeTile(e, src.data(), out.data(), out.size()), 0u);
  std::vector<uint8_t> big(64 * 64 * 3 * 7 + 2048);
  EXPECT_GT(JpegEncoderEncodeTile(e, src.data(), big.data(), big.size()), 0u);
}

TEST_F(EncoderTest, EntropyDataStuffsEveryFF) {
  ASSERT_EQ(JpegEncoderSetNoSubsampling(e), 0);
  ASSERT_EQ(JpegEncoderDisableColorConversion(e), 0);
  ASSERT_EQ(JpegEncoderSetQuality(e, 1), 0);
  ASSERT_EQ(JpegEncoderSetTileSize(e, 64, 64, 3), 0);
  uint32_t hl = 0;
  ASSERT_EQ(JpegEncoderKeepHeader(e, nullptr, &hl), 0);
  std::vector<uint8_t> src = MakeTile(64, 64, 3, 5);
  std::vector<uint8_t> out(64 * 64 * 3 * 7 + 2048);
  uint32_t n = JpegEncoderEncodeTile(e, src.data(), out.data(), out.size());
  ASSERT_GT(n, 0u);
  out.resize(n);
  std::vector<Segment> segs = Segments(out);
  // Entropy data begins after the last segment's marker and length field, four bytes together, and
  // its payload.
  std::size_t start = segs.back().offset + 4 + segs.back().length;
  int ff = 0;
  // The bound stops the scan at n - 3, because the last two bytes are the EOI marker, whose 0xFF
  // is not stuffed.
  for (std::size_t i = start; i + 2 < n; ++i)
    if (out[i] == 0xFF) {
      ++ff;
      EXPECT_EQ(out[i + 1], 0x00) << i;
    }
  // Without at least one 0xFF in the data the loop above would have checked nothing.
  EXPECT_GT(ff, 0);
}
