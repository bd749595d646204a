// The codec table, the pack compressor and the JPEG compressor's parameter handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagekit/jpeg/CodecMemory.h"
#include "imagekit/jpeg/TileCompressor.h"
#include "imagekit_jpeg/JpegTestUtil.h"

using namespace jpegtest;

namespace {

// Refuses each request. TileCodecTable is built while this is installed, so its constructor meets
// a null slot array.
void* NoMemory(std::size_t) { return nullptr; }
// Partner of NoMemory: the allocator is set as a pair, so a release function has to go with it. It
// returns 0.
int Release(void* p) {
  std::free(p);
  return 0;
}

}  // namespace

TEST(TileCodecTable, SlotsAndKinds) {
  TileCodecTable t;
  ASSERT_NE(t.slots, nullptr);
  // Kinds 0, 2, 6 and 7 must be filled and the other slots must be null. Callers therefore have to
  // test what Get returns before using it.
  for (int k = 0; k < TileCodecTable::kSlots; ++k) {
    bool present = k == 0 || k == 2 || k == 6 || k == 7;
    EXPECT_EQ(t.Get(k) != nullptr, present) << k;
  }
  // A kind the table does not hold, a negative one included, is answered with null rather than
  // with a read outside the array.
  EXPECT_EQ(t.Get(26), nullptr);
  EXPECT_EQ(t.Get(-1), nullptr);
  EXPECT_NE(dynamic_cast<PTilePackCompressor*>(t.Get(2)), nullptr);
  EXPECT_NE(dynamic_cast<PTileSingleColorCompressor*>(t.Get(6)), nullptr);
  auto* jpeg = dynamic_cast<PTileJpegCompressor*>(t.Get(7));
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->canCompress, 1);
  EXPECT_EQ(jpeg->canDecompress, 1);
  EXPECT_EQ(jpeg->GetTablesHeaderSize(), 562u);
  // Kinds 0, 6 and 7 refuse the generic coding operations.
  uint8_t px[16] = {};
  // px, data and len only need to be valid arguments here: kinds 0, 6 and 7 return false from both
  // coding calls, while Configure accepts a null block.
  uint8_t* data = nullptr;
  uint32_t len = 0;
  for (int k : {0, 6, 7}) {
    EXPECT_FALSE(t.Get(k)->Compress(px, 2, 2, &data, &len)) << k;
    EXPECT_FALSE(t.Get(k)->Decompress(px, 2, 2, px, 16)) << k;
    EXPECT_TRUE(t.Get(k)->Configure(nullptr));
  }
  // Both outputs start non-null and non-zero, so the checks after the call prove that
  // GetOptionBlock clears them and does not merely leave them alone.
  void* opt = &len;
  uint32_t optSize = 5;
  t.Get(2)->GetOptionBlock(&opt, &optSize);
  EXPECT_EQ(opt, nullptr);
  EXPECT_EQ(optSize, 0u);
}

TEST(TileCodecTable, NoSlotsWhenTheArrayCannotBeAllocated) {
  // The table has to be constructed between the two SetCodecAllocator calls: the first makes its
  // array request fail, the second takes NoMemory out again before other tests allocate.
  SetCodecAllocator(NoMemory, Release);
  TileCodecTable t;
  SetCodecAllocator(nullptr, nullptr);
  EXPECT_EQ(t.slots, nullptr);
  // Get and ReleaseBuffers must both cope with a null slot array: one answers null, the other
  // reports that nothing was freed.
  for (int k = 0; k < TileCodecTable::kSlots; ++k) EXPECT_EQ(t.Get(k), nullptr);
  EXPECT_FALSE(t.ReleaseBuffers());
}

TEST(TileCodecTable, ReleaseStopsAtTheFirstBufferFreed) {
  TileCodecTable t;
  // The cast is unchecked, so it relies on slot 2 holding the pack compressor, as SlotsAndKinds
  // asserts with a dynamic_cast.
  auto* pack = static_cast<PTilePackCompressor*>(t.Get(2));
  EXPECT_FALSE(t.ReleaseBuffers());  // no buffer yet
  std::vector<uint8_t> px(16 * 4, 1);
  uint8_t* data;
  uint32_t len;
  // Packing one 4 x 4 tile gives the compressor a buffer of its own, which the purge below can
  // then free.
  ASSERT_TRUE(pack->Compress(px.data(), 4, 4, &data, &len));
  pack->inUse = 1;
  EXPECT_FALSE(t.Purge(1000));  // in use: kept
  pack->inUse = 0;
  EXPECT_TRUE(t.Purge(1000));
  EXPECT_EQ(pack->buffer, nullptr);
  EXPECT_EQ(pack->capacity, 0u);
  // The only buffer has already gone, so a further release finds nothing and says false again.
  EXPECT_FALSE(t.ReleaseBuffers());
}

TEST(PackCompressor, KeepsFirstOrLastBytes) {
  PTilePackCompressor p;
  const uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t src[8];
  std::memcpy(src, px, 8);
  uint8_t* data = nullptr;
  uint32_t len = 0;
  // One packing rule with its result. For the pixel 1 2 3 4, three channels with first = 0 keep
  // the last bytes, 2 3 4, and unpack to 0 2 3 4; with first = 1 they keep 1 2 3 and unpack to 1 2
  // 3 0. One channel with first = 0 keeps just the 4.
  struct Case {
    int channels;
    uint8_t first;
    std::vector<uint8_t> packed, back;
  } cases[] = {
      {3, 0, {2, 3, 4, 6, 7, 8}, {0, 2, 3, 4, 0, 6, 7, 8}},
      {3, 1, {1, 2, 3, 5, 6, 7}, {1, 2, 3, 0, 5, 6, 7, 0}},
      {1, 0, {4, 8}, {0, 0, 0, 4, 0, 0, 0, 8}},
      {4, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    p.channelCount = c.channels;
    p.channelsFirst = c.first;
    ASSERT_TRUE(p.Compress(src, 2, 1, &data, &len));
    ASSERT_EQ(len, c.packed.size());
    EXPECT_EQ(std::vector<uint8_t>(data, data + len), c.packed);
    uint8_t out[8];
    // The 0xEE fill shows that unpacking writes the dropped bytes as 0; bytes it skipped would
    // still read 0xEE.
    std::memset(out, 0xEE, 8);
    ASSERT_TRUE(p.Decompress(out, 2, 1, data, len));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), c.back);
  }
  // Coded data shorter than the tile: the missing pixels are 0, nothing is read past it.
  p.channelCount = 3;
  p.channelsFirst = 0;
  // Three bytes are one packed pixel of a tile that needs two, so the first pixel becomes 0 9 9 9
  // and the second is all zero.
  uint8_t shortData[3] = {9, 9, 9};
  uint8_t out[8];
  ASSERT_TRUE(p.Decompress(out, 2, 1, shortData, 3));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{0, 9, 9, 9, 0, 0, 0, 0}));
}

// Runs of any length between separate buffers (a vector form's whole groups and the pixels after
// them), touching nothing past the run; and a whole tile packed and unpacked, and one whose coded
// data stops early.
TEST(PackCompressor, RunsOfAnyLengthAndWholeTiles) {
  std::vector<uint8_t> pixels(64 * 64 * 4);
  // i * 7 alone would repeat every 256 bytes, or 64 pixels. Adding i / 5 shifts each repeat by 51
  // or 52, so a group copied from the wrong place does not match by chance.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 5);
  // The counts lie on and around multiples of 16, with 0 for an empty run and 100 = 6 * 16 + 4 for
  // several groups with pixels left over.
  for (const int32_t count : {0, 1, 3, 15, 16, 17, 31, 48, 100}) {
    // Eight bytes beyond each run are a guard: they must still be 0xEE afterwards.
    std::vector<uint8_t> narrow(std::size_t(count) * 3 + 8, 0xEE), wide(std::size_t(count) * 4 + 8, 0xEE);
    PixelsNarrow(pixels.data(), narrow.data(), count);
    PixelsWiden(narrow.data(), wide.data(), count);
    for (int32_t i = 0; i < count; ++i) {
      const std::size_t at = std::size_t(i);
      ASSERT_EQ(std::memcmp(&narrow[at * 3], &pixels[at * 4 + 1], 3), 0) << count << " " << i;
      EXPECT_EQ(wide[at * 4], 0) << count << " " << i;
      ASSERT_EQ(std::memcmp(&wide[at * 4 + 1], &pixels[at * 4 + 1], 3), 0) << count << " " << i;
    }
    for (std::size_t i = std::size_t(count) * 3; i < narrow.size(); ++i) ASSERT_EQ(narrow[i], 0xEE) << count;
    for (std::size_t i = std::size_t(count) * 4; i < wide.size(); ++i) ASSERT_EQ(wide[i], 0xEE) << count;
  }
  // Left at its defaults, the compressor packs three bytes a pixel and keeps the last three, as
  // the length and the unpacked pixels below confirm.
  PTilePackCompressor p;
  uint8_t* data = nullptr;
  uint32_t len = 0;
  ASSERT_TRUE(p.Compress(pixels.data(), 64, 64, &data, &len));
  ASSERT_EQ(len, 64u * 64 * 3);
  std::vector<uint8_t> back(pixels.size(), 0xEE);
  // 12288 - 211 = 12077 coded bytes hold 4025 whole pixels and 2 bytes of the next. That cut pixel
  // counts as missing, so 4096 - 71 pixels come back and the last 71 are zero.
  ASSERT_TRUE(p.Decompress(back.data(), 64, 64, data, len - 3 * 70 - 1));
  for (std::size_t i = 0; i < 64 * 64; ++i) {
    const bool coded = i < 64 * 64 - 71;
    EXPECT_EQ(back[i * 4], 0) << i;
    for (int c = 1; c < 4; ++c) ASSERT_EQ(back[i * 4 + c], coded ? pixels[i * 4 + c] : 0) << i;
  }
}

TEST(JpegCompressor, EncoderHeaderIsReusedWhileParametersHold) {
  PTileJpegCompressor c;
  ASSERT_EQ(c.SetParameters(0, 0x22, 1, 0x01012200, 20, 3, nullptr, 0, false), 0);
  ASSERT_EQ(c.encoderHeaderValid, 1);
  // A copy is needed, because the next steps alter the compressor's own header and then have it
  // rebuilt.
  std::vector<uint8_t> first(c.GetTablesHeader(), c.GetTablesHeader() + c.GetTablesHeaderSize());
  c.encoderHeader[10] ^= 0x55;  // a rebuild would restore it
  ASSERT_EQ(c.SetParameters(0, 0x22, 1, 0x01012200, 20, 3, nullptr, 0, false), 0);
  EXPECT_NE(c.encoderHeader[10], first[10]);
  // Only the fifth argument changes, from 20 to 30; that is enough to make the encoder build a
  // different header.
  ASSERT_EQ(c.SetParameters(0, 0x22, 1, 0x01012200, 30, 3, nullptr, 0, false), 0);
  EXPECT_NE(std::vector<uint8_t>(c.GetTablesHeader(), c.GetTablesHeader() + c.GetTablesHeaderSize()), first);
}

// Levels name the same tables by other non-zero selectors: the header is kept. A decode in between
// changes the compressor's settings but not the encoder's: the next encode sets the encoder up.
TEST(JpegCompressor, EncoderFollowsItsOwnSettingsAcrossSelectorsAndDecodes) {
  PTileJpegCompressor c;
  // The selector is the top byte of the fourth argument: 0x03012200 gives 3 and 0x02012200 below
  // gives 2. The lower bytes, which repeat the sampling 0x22 and the 1 before it, stay the same.
  ASSERT_EQ(c.SetParameters(0, 0x22, 1, 0x03012200, 20, 3, nullptr, 0, false), 0);
  const uint8_t kept = c.encoderHeader[10] ^= 0x55;  // a rebuild would restore it
  ASSERT_EQ(c.SetParameters(0, 0x22, 1, 0x02012200, 20, 3, nullptr, 0, false), 0);
  EXPECT_EQ(c.tablesSelector, 2);
  EXPECT_EQ(c.encoderHeader[10], kept);
  // The decode call stores 1 x 1 sampling while the encoder is still set up for 2 x 2. The encode
  // call that follows brings the same values, so comparing them with the last call alone would
  // wrongly keep the old encoder header.
  ASSERT_EQ(c.SetParameters(0, 0x11, 1, 0x02011100, 20, 3, nullptr, 0, true), 0);
  ASSERT_EQ(c.SetParameters(0, 0x11, 1, 0x02011100, 20, 3, nullptr, 0, false), 0);
  std::vector<uint8_t> src = MakeTile(64, 64, 3, 2);
  uint8_t* coded;
  uint32_t len;
  ASSERT_EQ(c.EncodeTile(src.data(), 64, 64, &coded, &len), 0);
  // The frame header's first component: sampling factors 1 x 1.
  const uint8_t sof[2] = {0xFF, 0xC0};
  // From the marker: 2 marker bytes, 2 of length, 1 of precision, 2 of height, 2 of width, 1
  // component count and 1 component id, which puts the first sampling byte at offset 11. If the
  // marker is not found, search returns the end and the next assertion stops the test before f[11]
  // is read.
  const uint8_t* f = std::search(coded, coded + len, sof, sof + 2);
  ASSERT_LT(f + 11, coded + len);
  EXPECT_EQ(f[11], 0x11);
}

TEST(JpegCompressor, ChannelCountErrors) {
  PTileJpegCompressor c;
  // The same bad channel count gives a different error for each direction: 4 when encoding, 6 when
  // decoding.
  EXPECT_EQ(c.SetParameters(0, 0x11, 0, 0x00001100, 20, 5, nullptr, 0, false), 4);
  EXPECT_EQ(c.SetParameters(0, 0x11, 0, 0x00001100, 20, 5, nullptr, 0, true), 6);
  std::vector<uint8_t> big(4000);
  EXPECT_EQ(c.SetParameters(0, 0x11, 0, 0x00001100, 20, 3, big.data(), 4000, true), kTileJpegTablesTooLong);
}

TEST(JpegCompressor, SelectorZeroWithEmptyTablesBlock) {
  PTileJpegCompressor enc, dec;
  ASSERT_EQ(enc.SetParameters(0, 0x11, 1, 0x00011100, 20, 3, nullptr, 0, false), 0);
  // The encoder works on a copy, since it may convert its source in place, and src is needed
  // unchanged for the comparison at the end.
  std::vector<uint8_t> src = MakeTile(64, 64, 3, 2), work = src;
  uint8_t* coded;
  uint32_t len;
  ASSERT_EQ(enc.EncodeTile(work.data(), 64, 64, &coded, &len), 0);
  std::vector<uint8_t> stream(coded, coded + len);
  // The decoder is given no tables and still succeeds, because the selector byte is 0. With
  // selector 2 the same omission makes decoding fail, as NoTablesLoadedForASelectorFails shows.
  ASSERT_EQ(dec.SetParameters(0, 0x11, 1, 0x00011100, 20, 3, nullptr, 0, true), 0);
  std::vector<uint8_t> out(64 * 64 * 3);
  ASSERT_EQ(dec.DecodeTile(out.data(), 64, 64, stream.data(), len), 0);
  EXPECT_LE(MaxDiff(out.data(), src.data(), out.size()), 12);
}

TEST(JpegCompressor, ColourWith2x2ConvertsTheSourceInPlace) {
  PTileJpegCompressor enc;
  ASSERT_EQ(enc.SetParameters(0, 0x22, 1, 0x00012200, 20, 3, nullptr, 0, false), 0);
  std::vector<uint8_t> src = MakeTile(64, 64, 3, 8), work = src;
  uint8_t* coded;
  uint32_t len;
  ASSERT_EQ(enc.EncodeTile(work.data(), 64, 64, &coded, &len), 0);
  EXPECT_NE(work, src);
  // The first group: Y of the four pixels of the first square, then Cb and Cr.
  auto y = [&](int x, int yy) {
    const uint8_t* p = &src[(yy * 64 + x) * 3];
    // The weights are fixed point with 15 fraction bits and add up to exactly 32768; 16384 rounds
    // to nearest. White therefore stays 255: (255 * 32768 + 16384) >> 15 = 255.
    int v = (9797 * p[0] + 19235 * p[1] + 3736 * p[2] + 16384) >> 15;
    return v > 255 ? 255 : v;
  };
  EXPECT_EQ(work[0], y(0, 0));
  EXPECT_EQ(work[1], y(1, 0));
  EXPECT_EQ(work[2], y(0, 1));
  EXPECT_EQ(work[3], y(1, 1));
}

TEST(JpegCompressor, NoTablesLoadedForASelectorFails) {
  PTileJpegCompressor enc, dec;
  // Selector 2 in the top byte: the tile stream alone is not enough to decode, and the tables have
  // to come from the encoder's header.
  ASSERT_EQ(enc.SetParameters(0, 0x11, 0, 0x02001100, 20, 3, nullptr, 0, false), 0);
  std::vector<uint8_t> src = MakeTile(64, 64, 3, 2);
  uint8_t* coded;
  uint32_t len;
  ASSERT_EQ(enc.EncodeTile(src.data(), 64, 64, &coded, &len), 0);
  std::vector<uint8_t> stream(coded, coded + len);
  ASSERT_EQ(dec.SetParameters(0, 0x11, 0, 0x02001100, 20, 3, nullptr, 0, true), 0);
  std::vector<uint8_t> out(64 * 64 * 3);
  EXPECT_EQ(dec.DecodeTile(out.data(), 64, 64, stream.data(), len), kJpegDecNoHuffman);
  // The tables arrive later and are cached by identity.
  ASSERT_EQ(dec.SetParameters(0, 0x11, 0, 0x02001100, 20, 3, enc.GetTablesHeader(), enc.GetTablesHeaderSize(), true), 0);
  JpegTableCache cache{};
  // The third argument is the identity kept in loadedTables, here 42. SetParameters has to supply
  // the tables block before LoadTables is called.
  ASSERT_EQ(dec.LoadTables(&cache, false, 42), 0);
  EXPECT_EQ(dec.loadedTables, 42u);
  ASSERT_EQ(dec.DecodeTile(out.data(), 64, 64, stream.data(), len), 0);
  EXPECT_LE(MaxDiff(out.data(), src.data(), out.size()), 6);
}

// A padded decode gives the plain decode's pixels behind a zero byte, on each output path (the
// vector 4:2:0 converter, colour alone, samples as stored); one channel is not padded.
TEST(JpegCompressor, PaddedPixelsAreThePlainPixelsBehindAZero) {
  // The subtype carries two other SetParameters arguments, which the loop unpacks: 0x00012200
  // gives sampling 0x22 and then 1, and 0x00001100 gives 0x11 and then 0.
  struct Case {
    const char* name;
    int channels;
    uint32_t subtype;
  } cases[] = {{"ycc 4:2:0", 3, 0x00012200}, {"ycc 4:4:4", 3, 0x00011100}, {"rgb as stored", 3, 0x00001100},
               {"one channel", 1, 0x00001100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PTileJpegCompressor enc, dec;
    const uint32_t st = c.subtype;
    ASSERT_EQ(enc.SetParameters(0, uint8_t(st >> 8), uint8_t(st >> 16), st, 20, int16_t(c.channels), nullptr, 0, false), 0);
    std::vector<uint8_t> src = MakeTile(64, 64, c.channels, 5);
    uint8_t* coded;
    uint32_t len;
    ASSERT_EQ(enc.EncodeTile(src.data(), 64, 64, &coded, &len), 0);
    std::vector<uint8_t> stream(coded, coded + len);
    ASSERT_EQ(dec.SetParameters(0, uint8_t(st >> 8), uint8_t(st >> 16), st, 20, int16_t(c.channels), nullptr, 0, true), 0);
    // padded has four bytes a pixel in every case. For one channel only the first 4096 are used,
    // so the 0xA5 after them shows where writing stopped.
    std::vector<uint8_t> plain(64 * 64 * c.channels), padded(64 * 64 * 4, 0xA5);
    ASSERT_EQ(dec.DecodeTile(plain.data(), 64, 64, stream.data(), len), 0);
    ASSERT_EQ(dec.DecodeTile(padded.data(), 64, 64, stream.data(), len, true), 0);
    if (c.channels != 3) {
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), padded.begin()));
      EXPECT_EQ(padded[plain.size()], 0xA5);  // nothing written past the plain output
      continue;
    }
    std::vector<uint8_t> expected(64 * 64 * 4);
    for (int i = 0; i < 64 * 64; ++i) {
      expected[i * 4] = 0;
      std::memcpy(&expected[i * 4 + 1], &plain[i * 3], 3);
    }
    EXPECT_EQ(padded, expected);
    // The next plain decode is not padded.
    std::vector<uint8_t> again(64 * 64 * 3);
    ASSERT_EQ(dec.DecodeTile(again.data(), 64, 64, stream.data(), len), 0);
    EXPECT_EQ(again, plain);
  }
}
