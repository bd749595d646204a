// Tiles that each bring their own Huffman tables (written by libjpeg with optimised coding) decode
// the same whichever tiles came before them on the thread, and close to libjpeg-turbo's pixels.
// Tables the encoder makes from the symbols it counted code the same tiles in fewer bytes, to the
// same samples, in streams libjpeg-turbo reads.
// pkg-config: libjpeg libturbojpeg
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "imagekit/jpeg/JpegDecoder.h"
#include "imagekit/jpeg/JpegEncoder.h"
#include "imagekit_jpeg/JpegTestUtil.h"

namespace {

struct Tile {
  int channels;
  bool sub;
  std::vector<uint8_t> jpg;
};

std::vector<uint8_t> EncodeOptimised(const std::vector<uint8_t>& px, int n, bool sub, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = 64;
  c.image_height = 64;
  c.input_components = n;
  c.in_color_space = n == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.optimize_coding = TRUE;
  if (n == 3) {
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = sub ? 2 : 1;
    for (int i = 1; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(px.data()) + std::size_t(c.next_scanline) * 64 * n;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

int32_t Decode(const Tile& t, std::vector<uint8_t>& out) {
  JpegDecoderConfig cfg;
  JpegDecoderInit(&cfg);
  JpegDecoderSetTileSize(&cfg, 64, 64, t.channels);
  const uint32_t sub = t.sub ? 0x22 : 0x11;
  JpegDecoderSetSubtype(&cfg, sub << 8 | uint32_t(t.channels == 3 ? 1 : 0) << 16);
  if (t.channels == 1) JpegDecoderDisableColorConversion(&cfg);
  out.assign(64 * 64 * t.channels, 0);
  return JpegDecoderDecodeTile(out.data(), out.size(), t.jpg.data(), t.jpg.size(), &cfg, 1, 1);
}

TEST(HuffmanTables, EachTilesOwnTablesWhateverCameBefore) {
  // Different content and qualities give different code lengths and symbol orders; more tables
  // than a decoder would keep at once.
  std::vector<Tile> tiles;
  const int qualities[] = {30, 75, 90, 97, 100};
  for (int i = 0; i < 12; ++i) {
    Tile t;
    t.channels = i % 3 == 0 ? 1 : 3;
    t.sub = i % 3 == 2;
    std::vector<uint8_t> px = jpegtest::MakeTile(64, 64, t.channels, 17 + i);
    unsigned s = 5u + i;
    const int noise = 4 * (i % 4);
    for (auto& v : px) {
      s = s * 1664525u + 1013904223u;
      const int iv = int(v) + (noise ? int((s >> 24) % (2 * noise + 1)) - noise : 0);
      v = uint8_t(iv < 0 ? 0 : (iv > 255 ? 255 : iv));
    }
    t.jpg = EncodeOptimised(px, t.channels, t.sub, qualities[i % 5]);
    tiles.push_back(std::move(t));
  }

  // Each tile alone, on a thread of its own.
  std::vector<std::vector<uint8_t>> alone(tiles.size());
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    int32_t r = -1;
    std::thread th([&] { r = Decode(tiles[i], alone[i]); });
    th.join();
    ASSERT_EQ(r, 0) << "tile " << i;
    // Close to libjpeg-turbo's pixels (its accurate DCT, which rounds as ours does; replicated chroma).
    std::vector<uint8_t> ref(alone[i].size());
    tjhandle h = tjInitDecompress();
    ASSERT_EQ(tjDecompress2(h, tiles[i].jpg.data(), tiles[i].jpg.size(), ref.data(), 64, 0, 64,
                            tiles[i].channels == 1 ? TJPF_GRAY : TJPF_RGB, TJFLAG_FASTUPSAMPLE),
              0);
    tjDestroy(h);
    EXPECT_LE(jpegtest::MaxDiff(alone[i].data(), ref.data(), ref.size()), 8) << "tile " << i;
    EXPECT_LT(jpegtest::MeanDiff(alone[i].data(), ref.data(), ref.size()), 1.5) << "tile " << i;
  }

  // All of them in turn on one thread, forwards and backwards, twice.
  std::vector<uint8_t> out;
  for (int pass = 0; pass < 4; ++pass)
    for (std::size_t j = 0; j < tiles.size(); ++j) {
      const std::size_t i = pass % 2 ? tiles.size() - 1 - j : j;
      ASSERT_EQ(Decode(tiles[i], out), 0);
      ASSERT_EQ(out, alone[i]) << "tile " << i << " pass " << pass;
    }
}

// Lengths of a table's codes: at most 16 bits, every symbol of its class has one, and the code
// of all one bits is left free.
void ExpectCompleteTable(const JpegHuffmanDesc& d, int symbols) {
  double kraft = 0;
  int n = 0, longest = 0;
  for (int l = 1; l <= 16; ++l) {
    kraft += d.counts[l - 1] / double(1 << l);
    n += d.counts[l - 1];
    if (d.counts[l - 1]) longest = l;
  }
  EXPECT_EQ(n, symbols);
  // A full code but for one code of the longest length, the one of all one bits.
  EXPECT_EQ(kraft + 1.0 / double(1 << longest), 1.0);
}

TEST(HuffmanTables, TablesFromCountedSymbolsCodeTheSameSamplesInFewerBytes) {
  struct Case {
    const char* name;
    int channels, code, quality;
  } cases[] = {{"grey", 1, 17, 20}, {"rgb 2 x 2", 3, 34, 128}, {"rgb 2 x 1", 3, 33, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.channels;
    std::vector<std::vector<uint8_t>> tiles;
    for (unsigned t = 0; t < 6; ++t) {
      std::vector<uint8_t> px = jpegtest::MakeTile(64, 64, n, 40 + t);
      unsigned s = 9u + t;
      for (auto& v : px) {
        s = s * 1664525u + 1013904223u;
        const int iv = int(v) + int((s >> 24) % 41) - 20;
        v = uint8_t(iv < 0 ? 0 : (iv > 255 ? 255 : iv));
      }
      tiles.push_back(std::move(px));
    }
    // Self-contained streams of every tile with the encoder's Huffman tables.
    auto encode = [&](JpegEncoder* e, std::vector<std::vector<uint8_t>>& streams) {
      std::vector<uint8_t> header(2048);
      uint32_t len = 0;
      ASSERT_EQ(JpegEncoderKeepHeader(e, header.data(), &len), 0);
      for (const auto& t : tiles) {
        std::vector<uint8_t> px = t, out(64 * 64 * n * 7 + 4096);
        ASSERT_EQ(JpegEncoderSetTileSize(e, 64, 64, n), 0);
        const uint32_t l = JpegEncoderEncodeTile(e, px.data(), out.data(), out.size());
        ASSERT_GT(l, 0u);
        out.resize(l);
        streams.push_back(std::move(out));
      }
    };
    JpegEncoder* e = nullptr;
    ASSERT_EQ(JpegEncoderCreate(&e), 0);
    JpegEncoderSetQuality(e, c.quality);
    if (c.code == 17) JpegEncoderSetNoSubsampling(e);
    else JpegEncoderSetSubsampling(e, c.code);
    if (n == 3) JpegEncoderEnableColorConversion(e);
    else JpegEncoderDisableColorConversion(e);
    ASSERT_EQ(JpegEncoderSetTileSize(e, 64, 64, n), 0);
    std::vector<uint32_t> counts(8 * 256);
    JpegEncoderCountSymbols(e, counts.data());
    std::vector<std::vector<uint8_t>> plain, optimised;
    encode(e, plain);
    JpegEncoderCountSymbols(e, nullptr);

    JpegHuffmanDesc defaults[4], best[4];
    JpegDefaultHuffmanTables(defaults);
    uint64_t before = 0, after = 0;
    for (int t = 0; t < 4; ++t) {
      JpegOptimalHuffmanTable(counts.data() + t * 256, uint8_t(t & 1), uint8_t(t >> 1), &best[t]);
      ExpectCompleteTable(best[t], t & 1 ? 162 : 12);
      before += JpegHuffmanCodeBits(defaults[t], counts.data() + t * 256);
      after += JpegHuffmanCodeBits(best[t], counts.data() + t * 256);
    }
    EXPECT_LT(after, before);
    const uint8_t ids[4] = {0, 1, 1, 1};
    ASSERT_EQ(JpegEncoderSetHuffmanTables(e, 4, best, ids, ids), 0);
    encode(e, optimised);
    JpegEncoderFree(e);

    std::size_t plainBytes = 0, optimisedBytes = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      plainBytes += plain[i].size();
      optimisedBytes += optimised[i].size();
      // The same coefficients: our decoder gives the same samples from both streams, and so does
      // libjpeg-turbo.
      Tile a{n, c.code == 34, plain[i]}, b{n, c.code == 34, optimised[i]};
      std::vector<uint8_t> da, db;
      if (c.code != 33) {
        ASSERT_EQ(Decode(a, da), 0);
        ASSERT_EQ(Decode(b, db), 0);
        EXPECT_EQ(da, db) << "tile " << i;
      }
      std::vector<uint8_t> ta(64 * 64 * n), tb(ta.size());
      tjhandle h = tjInitDecompress();
      const int format = n == 1 ? TJPF_GRAY : TJPF_RGB;
      ASSERT_EQ(tjDecompress2(h, plain[i].data(), plain[i].size(), ta.data(), 64, 0, 64, format, 0), 0);
      ASSERT_EQ(tjDecompress2(h, optimised[i].data(), optimised[i].size(), tb.data(), 64, 0, 64, format, 0), 0);
      tjDestroy(h);
      EXPECT_EQ(ta, tb) << "tile " << i;
      if (n == 1) { EXPECT_EQ(da, ta) << "tile " << i; }  // the same inverse DCT
    }
    EXPECT_LT(optimisedBytes, plainBytes);
  }
}

TEST(HuffmanTables, OptimalTablesOfSkewedCountsStayWithin16Bits) {
  // Counts doubling from symbol to symbol would give codes of up to 161 bits unlimited; a single
  // symbol and no symbol at all still give every symbol a code.
  std::vector<uint32_t> skewed(256, 0), single(256, 0), none(256, 0);
  for (int s = 0; s < 256; ++s) skewed[s] = 1u << (s % 32);
  single[0x01] = 1000000;
  for (const auto* counts : {&skewed, &single, &none})
    for (uint8_t cls = 0; cls < 2; ++cls) {
      JpegHuffmanDesc d;
      JpegOptimalHuffmanTable(counts->data(), cls, 0, &d);
      ExpectCompleteTable(d, cls ? 162 : 12);
      EXPECT_LT(JpegHuffmanCodeBits(d, counts->data()), uint64_t(32) * 256 * (1ull << 31));
    }
  std::vector<uint32_t> big(256, 0xFFFFFFFFu);
  JpegHuffmanDesc d;
  JpegOptimalHuffmanTable(big.data(), 1, 0, &d);
  ExpectCompleteTable(d, 162);
}

}  // namespace
