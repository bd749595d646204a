// Tiles that each bring their own Huffman tables (written by libjpeg with optimised coding) decode
// the same whichever tiles came before them on the thread, and close to libjpeg-turbo's pixels.
// pkg-config: libjpeg libturbojpeg
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "imagekit/jpeg/JpegDecoder.h"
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

}  // namespace
