// The coded streams and the decoded samples stay byte for byte what this codec produces: each
// case's stream and decoded output are compared by length and FNV-1a hash with the values
// recorded from the original one-symbol-at-a-time scalar codec (the decoded samples since the
// decoder's inverse DCT became the accurate one; the coarse 4:2:0 case since the second base
// quantisation table's second entry became 2, which qualities below 34 scale alike).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagekit/jpeg/JpegDecoder.h"
#include "imagekit/jpeg/JpegEncoder.h"
#include "imagekit/jpeg/JpegIdct.h"
#include "imagekit_jpeg/JpegTestUtil.h"

namespace {

uint64_t Fnv(const uint8_t* p, std::size_t n) {
  uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Noisy content: the photo-like tile plus wide noise, so that every code length and 0xFF stuffing occur.
std::vector<uint8_t> NoisyTile(int w, int h, int n, unsigned seed) {
  std::vector<uint8_t> px = jpegtest::MakeTile(w, h, n, seed);
  unsigned s = seed * 7 + 1;
  for (auto& v : px) {
    s = s * 1664525u + 1013904223u;
    int iv = int(v) + int((s >> 24) % 61) - 30;
    v = uint8_t(iv < 0 ? 0 : (iv > 255 ? 255 : iv));
  }
  return px;
}

struct Case {
  const char* name;
  int size, channels, code;  // code 17, 33 or 34
  bool color, planar, noisy, keptHeader;
  int quality;
  uint32_t streamLength;
  uint64_t streamHash;
  uint64_t decodedHash;
};

// Recorded from the original codec.
const Case kCases[] = {
#include "imagekit_jpeg/StreamsUnchanged.inc"
};

TEST(JpegStreams, UnchangedForEveryLayout) {
  bool record = std::getenv("JPEG_RECORD_STREAMS") != nullptr;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    JpegEncoder* e = nullptr;
    ASSERT_EQ(JpegEncoderCreate(&e), 0);
    JpegEncoderSetQuality(e, c.quality);
    if (c.code == 17) JpegEncoderSetNoSubsampling(e);
    else JpegEncoderSetSubsampling(e, c.code);
    if (c.planar) JpegEncoderSetPlanar(e);
    if (c.color) JpegEncoderEnableColorConversion(e);
    else JpegEncoderDisableColorConversion(e);
    ASSERT_EQ(JpegEncoderSetTileSize(e, c.size, c.size, c.channels), 0);
    std::vector<uint8_t> header(2048);
    uint32_t headerLength = 0;
    if (c.keptHeader) ASSERT_EQ(JpegEncoderKeepHeader(e, header.data(), &headerLength), 0);
    else ASSERT_EQ(JpegEncoderWriteHeader(e, 2048, header.data(), &headerLength), 0);
    header.resize(headerLength);

    // Several tiles through one context: predictors and the bit writer restart per tile.
    std::vector<uint8_t> all;
    std::size_t raw = std::size_t(c.size) * c.size * c.channels;
    std::vector<std::vector<uint8_t>> streams;
    for (unsigned t = 0; t < 3; ++t) {
      std::vector<uint8_t> px = c.noisy ? NoisyTile(c.size, c.size, c.channels, t + 1)
                                        : jpegtest::MakeTile(c.size, c.size, c.channels, t + 1);
      ASSERT_EQ(JpegEncoderSetTileSize(e, c.size, c.size, c.channels), 0);
      std::vector<uint8_t> out(raw + 2048 + 1440);
      uint32_t len = JpegEncoderEncodeTile(e, px.data(), out.data(), out.size());
      ASSERT_GT(len, 0u);
      out.resize(len);
      all.insert(all.end(), out.begin(), out.end());
      streams.push_back(std::move(out));
    }
    JpegEncoderFree(e);

    // Decode each with the fixed-point path, tables from the stream or from the header.
    JpegDecoderConfig cfg;
    JpegDecoderInit(&cfg);
    JpegDecoderSetTileSize(&cfg, c.size, c.size, c.channels);
    uint32_t sub = c.code == 34 ? 0x22 : (c.code == 33 ? 0x21 : 0x11);
    JpegDecoderSetSubtype(&cfg, (c.planar ? 1u : 0u) | sub << 8 | uint32_t(c.color ? 1 : 0) << 16);
    if (!c.color) JpegDecoderDisableColorConversion(&cfg);
    if (c.planar && c.code != 17) JpegDecoderDisableUpsampling(&cfg);
    JpegTableCache cache;
    if (!c.keptHeader) {
      ASSERT_EQ(JpegDecoderParseTables(&cache, header.data(), header.size(), &cfg, 1), 0);
    }
    // Both inverse DCT paths: blocks two at a time where the processor allows, and one at a time.
    uint64_t decodedHashes[2] = {};
    for (int single = 0; single < 2; ++single) {
      JpegIdctSetPairAllowed(single == 0);
      std::vector<uint8_t> decoded;
      for (const auto& s : streams) {
        std::vector<uint8_t> out(raw);
        EXPECT_EQ(JpegDecoderDecodeTile(out.data(), out.size(), s.data(), s.size(), &cfg, c.keptHeader ? 1 : 0, 1), 0);
        decoded.insert(decoded.end(), out.begin(), out.end());
      }
      decodedHashes[single] = Fnv(decoded.data(), decoded.size());
    }
    JpegIdctSetPairAllowed(true);
    uint64_t sh = Fnv(all.data(), all.size()), dh = decodedHashes[0];
    if (record) {
      std::printf("    {\"%s\", %d, %d, %d, %s, %s, %s, %s, %d, %zuu, 0x%016llxull, 0x%016llxull},\n", c.name, c.size,
                  c.channels, c.code, c.color ? "true" : "false", c.planar ? "true" : "false",
                  c.noisy ? "true" : "false", c.keptHeader ? "true" : "false", c.quality, all.size(),
                  (unsigned long long)sh, (unsigned long long)dh);
      continue;
    }
    EXPECT_EQ(all.size(), c.streamLength);
    EXPECT_EQ(sh, c.streamHash);
    EXPECT_EQ(dh, c.decodedHash);
    EXPECT_EQ(decodedHashes[1], c.decodedHash) << "one block at a time";
  }
}

}  // namespace
