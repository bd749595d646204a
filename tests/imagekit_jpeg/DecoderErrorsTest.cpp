// Decoder results on damaged and hostile streams, restart intervals and table handling.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "imagekit/jpeg/JpegDecoder.h"
#include "imagekit/jpeg/TileCompressor.h"
#include "imagekit_jpeg/JpegTestUtil.h"

using namespace jpegtest;

namespace {

using Bytes = std::vector<uint8_t>;

// A self-contained 3-channel tile (SOI DQT DQT DHT SOF0 SOS data EOI).
Bytes SelfContained(int channels = 3, uint8_t sub = 0x11) {
  PTileJpegCompressor enc;
  // The sampling byte sits in bits 8 to 15 of the sub-type, so 0x11 becomes 0x00001100. The top
  // byte stays 0 here; TablesHeaderThenTileIsOneStream sets it to 1 and takes the tables from a
  // separate header.
  uint32_t st = uint32_t(sub) << 8;
  EXPECT_EQ(enc.SetParameters(0, sub, 0, st, 20, int16_t(channels), nullptr, 0, false), 0);
  Bytes src = MakeTile(64, 64, channels, 11);
  uint8_t* coded = nullptr;
  uint32_t len = 0;
  EXPECT_EQ(enc.EncodeTile(src.data(), 64, 64, &coded, &len), 0);
  // The coded bytes are copied out while enc still exists, because the pointer came from it and is
  // not freed here.
  return Bytes(coded, coded + len);
}

// Decodes a 64 x 64 tile without up-sampling or colour conversion and returns the decoder's result
// code. If out is given it is resized and receives the samples; otherwise they go to a local
// buffer and are dropped.
int32_t Decode(const Bytes& s, int channels = 3, Bytes* out = nullptr, int tablesInStream = 1) {
  JpegDecoderConfig cfg;
  JpegDecoderInit(&cfg);
  JpegDecoderSetTileSize(&cfg, 64, 64, channels);
  JpegDecoderSetSubtype(&cfg, 0x00001100);
  JpegDecoderDisableUpsampling(&cfg);
  JpegDecoderDisableColorConversion(&cfg);
  Bytes local(64 * 64 * channels);
  Bytes& o = out ? *out : local;
  // The buffer is sized and zeroed here, so a caller's vector may arrive empty or hold an earlier
  // result.
  o.assign(64 * 64 * channels, 0);
  return JpegDecoderDecodeTile(o.data(), o.size(), s.data(), s.size(), &cfg, tablesInStream, 1);
}

// Returns the offset of the 0xFF of the first match, or npos. It compares byte pairs and does not
// walk segments, so an equal pair inside an earlier payload would be found first.
std::size_t Find(const Bytes& s, uint8_t marker) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == 0xFF && s[i + 1] == marker) return i;
  return std::string::npos;
}

struct Mutation {
  const char* what;
  std::function<void(Bytes&)> edit;
  int32_t expect;
};

TEST(DecoderErrors, ResultCodes) {
  const Bytes base = SelfContained();
  // The unedited stream must decode, so that each code below can be put down to its edit.
  ASSERT_EQ(Decode(base), 0);
  // Offsets count from the 0xFF of the marker. In SOF0 the length is at +2, height at +5, width at
  // +7 and component count at +9; three bytes per component follow, so +14 is the second
  // component's sampling. In SOS the first component's identifier is at +5 and its table byte at
  // +6.
  const std::size_t sof = Find(base, 0xC0), sos = Find(base, 0xDA), dht = Find(base, 0xC4);
  // The search starts at byte 4, past SOI and the first DQT marker, so it finds the second DQT.
  // Adding 4 turns the result back into an offset in base.
  const std::size_t dqt2 = Find(Bytes(base.begin() + 4, base.end()), 0xDB) + 4;
  // In DHT the table byte is at +4 and the 16 code counts start at +5. Three codes of length 1
  // overflow the code space, since one bit allows two. The last two cases expect 0: damage inside
  // the entropy data is not reported as an error.
  Mutation cases[] = {
      {"no SOI", [](Bytes& s) { s[1] = 0xD9; }, kJpegDecNoSOI},
      {"progressive", [&](Bytes& s) { s[sof + 1] = 0xC2; }, kJpegDecNotBaseline},
      {"arithmetic", [&](Bytes& s) { s[sof + 1] = 0xC9; }, kJpegDecNotBaseline},
      {"five components", [&](Bytes& s) { s[sof + 9] = 5; }, kJpegDecBadComponentCount},
      {"height 0", [&](Bytes& s) { s[sof + 5] = 0; s[sof + 6] = 0; }, kJpegDecBadHeight},
      {"DHT identifier 2", [&](Bytes& s) { s[dht + 4] = 0x02; }, kJpegDecMalformed},
      {"scan names AC table 3", [&](Bytes& s) { s[sos + 6] = 0x03; }, kJpegDecMalformed},
      {"scan names unknown component", [&](Bytes& s) { s[sos + 5] = 9; }, kJpegDecMalformed},
      {"segment length 1", [&](Bytes& s) { s[sof + 2] = 0; s[sof + 3] = 1; }, kJpegDecMalformed},
      {"segment past the end", [&](Bytes& s) { s.resize(sof + 8); }, kJpegDecTruncated},
      {"EOI before the scan", [&](Bytes& s) { s.resize(sos); s.push_back(0xFF); s.push_back(0xD9); }, kJpegDecEarlyEOI},
      {"input ends before the scan", [&](Bytes& s) { s.resize(sos); }, kJpegDecEarlyEOI},
      {"DQT identifier 5", [&](Bytes& s) { s[dqt2 + 4] = 0x05; }, kJpegDecMalformed},
      {"frame larger than the tile", [&](Bytes& s) { s[sof + 8] = 65; }, kJpegDecNoLayout},
      {"sampling without a layout", [&](Bytes& s) { s[sof + 14] = 0x12; }, kJpegDecNoLayout},
      {"Huffman counts over 256", [&](Bytes& s) { s[dht + 5 + 15] = 0xFF; }, kJpegDecMalformed},
      {"Huffman code space overflow", [&](Bytes& s) { s[dht + 5] = 3; }, kJpegDecMalformed},
      {"entropy data cut short", [&](Bytes& s) { s.resize(sos + 40); }, 0},
      {"entropy data garbage", [&](Bytes& s) { for (std::size_t i = sos + 20; i < s.size() - 2; ++i) s[i] = uint8_t((i * 37) & 0x7F); }, 0},
  };
  for (const Mutation& m : cases) {
    // Each edit works on a new copy, so the offsets taken from base hold and the edits do not add
    // up.
    Bytes s = base;
    m.edit(s);
    EXPECT_EQ(Decode(s), m.expect) << m.what;
  }
}

TEST(DecoderErrors, MissingTables) {
  // Tables-only block with DC 0 / AC 0 only; the scan's chroma wants table 1.
  Bytes base = SelfContained();
  JpegDecoderConfig cfg;
  JpegDecoderInit(&cfg);
  JpegTableCache cache{};
  Bytes tables(base.begin(), base.begin() + long(Find(base, 0xC0)));
  // Keep DHT tables 0 only: rewrite the DHT length to cover DC0 and AC0 (17+12 + 17+162).
  std::size_t dht = Find(tables, 0xC4);
  // The length field counts its own two bytes: 2 + 29 + 179 = 210.
  std::size_t keep = 2 + 29 + 179;
  tables[dht + 2] = uint8_t(keep >> 8);
  tables[dht + 3] = uint8_t(keep);
  // The kept length does not include the marker, hence 2 more bytes. EOI is then added to close
  // the shortened block.
  tables.resize(dht + 2 + keep);
  tables.push_back(0xFF);
  tables.push_back(0xD9);
  ASSERT_EQ(JpegDecoderParseTables(&cache, tables.data(), tables.size(), &cfg, 1), 0);
  EXPECT_EQ(cfg.pairCount, 1);
  EXPECT_EQ(cfg.quantCount, 2);
  EXPECT_NE(cfg.dc[0], nullptr);
  EXPECT_EQ(cfg.dc[1], nullptr);
  JpegDecoderSetTileSize(&cfg, 64, 64, 3);
  JpegDecoderDisableColorConversion(&cfg);
  JpegDecoderDisableUpsampling(&cfg);
  Bytes tile(base.begin() + long(Find(base, 0xC0)), base.end());
  // The tile is everything from SOF0 on, with a new SOI in front, so it carries no tables and
  // depends on those in the configuration.
  tile.insert(tile.begin(), {0xFF, 0xD8});
  Bytes out(64 * 64 * 3);
  EXPECT_EQ(JpegDecoderDecodeTile(out.data(), out.size(), tile.data(), tile.size(), &cfg, 0, 1), kJpegDecNoHuffman);
  // No tables at all: the scan needs a Huffman table first.
  JpegDecoderConfig empty;
  JpegDecoderInit(&empty);
  EXPECT_EQ(JpegDecoderDecodeTile(out.data(), out.size(), tile.data(), tile.size(), &empty, 0, 1), kJpegDecNoHuffman);
  // Huffman tables but no dequantisation table.
  Bytes noDqt = tables;
  std::size_t d1 = Find(noDqt, 0xDB);
  // Removes both DQT segments at once, which relies on their being adjacent; each has 69 bytes
  // including its marker.
  noDqt.erase(noDqt.begin() + long(d1), noDqt.begin() + long(d1) + 2 * 69);
  JpegDecoderConfig cfg2;
  JpegDecoderInit(&cfg2);
  JpegTableCache cache2{};
  ASSERT_EQ(JpegDecoderParseTables(&cache2, noDqt.data(), noDqt.size(), &cfg2, 1), 0);
  // Only component 1 (tables 0) in a one-channel frame.
  Bytes gray = SelfContained(1);
  Bytes grayTile(gray.begin() + long(Find(gray, 0xC0)), gray.end());
  grayTile.insert(grayTile.begin(), {0xFF, 0xD8});
  JpegDecoderSetTileSize(&cfg2, 64, 64, 1);
  Bytes g(64 * 64);
  EXPECT_EQ(JpegDecoderDecodeTile(g.data(), g.size(), grayTile.data(), grayTile.size(), &cfg2, 0, 1), kJpegDecNoQuant);
  // The configuration that failed for three channels now succeeds, because a one-channel scan does
  // not ask for table 1.
  JpegDecoderSetTileSize(&cfg, 64, 64, 1);
  EXPECT_EQ(JpegDecoderDecodeTile(g.data(), g.size(), grayTile.data(), grayTile.size(), &cfg, 0, 1), 0);
  // A damaged tables block leaves no tables of the earlier parse behind.
  Bytes damaged(tables.begin(), tables.begin() + long(dht) + 6);
  // The cut leaves the DHT marker, length, table byte and a single count. The DQT segments before
  // it are whole, yet dq[0] must be null as well: a failed parse leaves nothing, not even the
  // tables it had already read.
  EXPECT_NE(JpegDecoderParseTables(&cache, damaged.data(), damaged.size(), &cfg, 1), 0);
  EXPECT_EQ(cfg.dc[0], nullptr);
  EXPECT_EQ(cfg.dq[0], nullptr);
  EXPECT_EQ(JpegDecoderDecodeTile(g.data(), g.size(), grayTile.data(), grayTile.size(), &cfg, 0, 1), kJpegDecNoHuffman);
}

TEST(DecoderErrors, TablesHeaderThenTileIsOneStream) {
  PTileJpegCompressor enc;
  ASSERT_EQ(enc.SetParameters(0, 0x11, 0, 0x01001100, 20, 3, nullptr, 0, false), 0);
  // The encoder gets the copy in work, so src stays as the reference for the comparison.
  Bytes src = MakeTile(64, 64, 3, 4), work = src;
  uint8_t* coded;
  uint32_t len;
  ASSERT_EQ(enc.EncodeTile(work.data(), 64, 64, &coded, &len), 0);
  Bytes s(enc.GetTablesHeader(), enc.GetTablesHeader() + enc.GetTablesHeaderSize());
  // The header ends with EOI and the tile starts with SOI, so the decoder has to go on past that
  // EOI to reach the frame.
  s.insert(s.end(), coded, coded + len);
  Bytes out;
  ASSERT_EQ(Decode(s, 3, &out), 0);
  EXPECT_LE(MaxDiff(out.data(), src.data(), out.size()), 6);
  // EOI then something else than SOI before the frame is an early EOI.
  Bytes bad(enc.GetTablesHeader(), enc.GetTablesHeader() + enc.GetTablesHeaderSize());
  // Puts an empty APP0 segment where the tile's SOI would be; its length of 2 covers just the
  // length field. Skipping two bytes of coded below drops the real SOI.
  bad.insert(bad.end(), {0xFF, 0xE0, 0x00, 0x02});
  bad.insert(bad.end(), coded + 2, coded + len);
  EXPECT_EQ(Decode(bad), kJpegDecEarlyEOI);
}

// Restart intervals from an independent encoder: one MCU per interval.
TEST(DecoderRestarts, LostIntervalsAreZeroFilled) {
  Bytes file = ReadFile(DataPath("rgb420_rst.jpg"));
  ASSERT_FALSE(file.empty());
  JpegDecoderConfig cfg;
  JpegDecoderInit(&cfg);
  JpegDecoderSetTileSize(&cfg, 64, 64, 3);
  JpegDecoderSetSubtype(&cfg, 0x00002200);
  JpegDecoderDisableUpsampling(&cfg);
  JpegDecoderDisableColorConversion(&cfg);
  Bytes full(64 * 64 * 3), cut(64 * 64 * 3);
  ASSERT_EQ(JpegDecoderDecodeTile(full.data(), full.size(), file.data(), file.size(), &cfg, 1, 1), 0);
  // Remove "RST1 I2 RST2 I3": RST3 arrives where RST1 was expected.
  std::vector<std::size_t> rst;
  std::size_t sos = Find(file, 0xDA);
  // Starting at the scan header keeps table bytes out of the search. In entropy data a 0xFF is
  // followed by a stuffed 0, so the range D0 to D7 finds real restart markers.
  for (std::size_t i = sos; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) rst.push_back(i);
  ASSERT_GE(rst.size(), 4u);
  // Interval n ends at rst[n], so cutting from rst[1] up to rst[3] removes intervals 2 and 3, and
  // the stream goes on with RST3 and interval 4.
  Bytes damaged(file.begin(), file.begin() + long(rst[1]));
  damaged.insert(damaged.end(), file.begin() + long(rst[3]), file.end());
  ASSERT_EQ(JpegDecoderDecodeTile(cut.data(), cut.size(), damaged.data(), damaged.size(), &cfg, 1, 1), 0);
  // 2 x 2 groups of 6 bytes, MCU = 16 x 16 pixels = 8 x 8 groups; MCUs 2 and 3 are zero.
  for (int gy = 0; gy < 32; ++gy)
    for (int gx = 0; gx < 32; ++gx) {
      // Four MCUs make a row of the tile: group (17, 3) belongs to MCU 0 * 4 + 17 / 8 = 2.
      int mcu = (gy / 8) * 4 + gx / 8;
      // Without up-sampling the 32 x 32 groups take 6144 bytes, the first half of the 12288-byte
      // buffer.
      const uint8_t* a = full.data() + (gy * 32 + gx) * 6;
      const uint8_t* b = cut.data() + (gy * 32 + gx) * 6;
      for (int k = 0; k < 6; ++k) {
        if (mcu == 2 || mcu == 3) ASSERT_EQ(b[k], 0) << mcu;
        else ASSERT_EQ(b[k], a[k]) << mcu;
      }
    }
  // Another marker in place of a restart: everything after it is zero, no error.
  Bytes stop(file.begin(), file.begin() + long(rst[4]));
  // Intervals 0 to 4 remain and EOI stands where RST4 was.
  stop.insert(stop.end(), {0xFF, 0xD9});
  ASSERT_EQ(JpegDecoderDecodeTile(cut.data(), cut.size(), stop.data(), stop.size(), &cfg, 1, 1), 0);
  // The pixel at x = 40, y = 48 is in group (20, 24), which belongs to MCU 3 * 4 + 2 = 14, well
  // after the stop. The buffer still holds the previous decode, so the call has to clear that part
  // itself.
  EXPECT_EQ(cut[(48 * 32 / 2 + 40 / 2) * 6], 0);
  EXPECT_EQ(cut[0], full[0]);
}

TEST(DecoderPostProcessing, FourChannelColourComesBackInverted) {
  // A pixel stored by the encoder as inverted YCbCr returns as its R, G, B; channel 4 unchanged.
  Bytes src(64 * 64 * 4);
  for (int i = 0; i < 64 * 64; ++i) {
    src[i * 4] = 200;
    src[i * 4 + 1] = 40;
    src[i * 4 + 2] = 90;
    // Channel 4 is a ramp while the colours are flat, which is why it is allowed a larger
    // difference below.
    src[i * 4 + 3] = uint8_t(i);
  }
  PTileJpegCompressor enc, dec;
  ASSERT_EQ(enc.SetParameters(0, 0x11, 1, 0x00011100, 20, 4, nullptr, 0, false), 0);
  Bytes work = src;
  uint8_t* coded;
  uint32_t len;
  ASSERT_EQ(enc.EncodeTile(work.data(), 64, 64, &coded, &len), 0);
  ASSERT_EQ(dec.SetParameters(0, 0x11, 1, 0x00011100, 20, 4, nullptr, 0, true), 0);
  Bytes out(64 * 64 * 4);
  ASSERT_EQ(dec.DecodeTile(out.data(), 64, 64, coded, len), 0);
  // The step of 97 is not a multiple of the row length, so the samples fall in different columns.
  for (int i = 0; i < 64 * 64; i += 97) {
    EXPECT_NEAR(out[i * 4], 200, 3);
    EXPECT_NEAR(out[i * 4 + 1], 40, 3);
    EXPECT_NEAR(out[i * 4 + 2], 90, 3);
    EXPECT_NEAR(out[i * 4 + 3], src[i * 4 + 3], 6);
  }
}

TEST(DecoderPostProcessing, UnsupportedCombinations) {
  Bytes s422 = SelfContained(3, 0x22);
  JpegDecoderConfig cfg;
  JpegDecoderInit(&cfg);
  JpegDecoderSetTileSize(&cfg, 64, 64, 3);
  Bytes out(64 * 64 * 3);
  // Colour with 2 x 2 up-sampling of planar data.
  ASSERT_EQ(JpegDecoderSetSubtype(&cfg, 0x00012201), 0);
  EXPECT_EQ(JpegDecoderDecodeTile(out.data(), out.size(), s422.data(), s422.size(), &cfg, 1, 1), kJpegDecPlanarColor);
  // Colour flag with a colour byte of 0 and no up-sampling to do.
  ASSERT_EQ(JpegDecoderSetSubtype(&cfg, 0x00001100), 0);
  Bytes s = SelfContained(3, 0x11);
  EXPECT_EQ(JpegDecoderDecodeTile(out.data(), out.size(), s.data(), s.size(), &cfg, 1, 1), kJpegDecNoLayout);
  // Sub-type bytes out of range.
  EXPECT_EQ(JpegDecoderSetSubtype(&cfg, 0x00001102), kJpegDecBadInterleave);
  EXPECT_EQ(JpegDecoderSetSubtype(&cfg, 0x00003100), kJpegDecBadFactor);
  EXPECT_EQ(JpegDecoderSetSubtype(&cfg, 0x00021100), kJpegDecBadColorByte);
  EXPECT_EQ(JpegDecoderSetTileSize(&cfg, 64, 64, 5), kJpegDecBadChannels);
  // A destination smaller than the tile is refused.
  JpegDecoderSetSubtype(&cfg, 0x00001100);
  // Colour conversion has to be off here; left on, it gave this same result code just above and
  // would hide the size check. The buffer is one byte short of 12288.
  JpegDecoderDisableColorConversion(&cfg);
  EXPECT_EQ(JpegDecoderDecodeTile(out.data(), out.size() - 1, s.data(), s.size(), &cfg, 1, 1), kJpegDecNoLayout);
}

}  // namespace
