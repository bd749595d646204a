// pkg-config: libtiff-4
// The program's TIFF codec against libtiff: files libtiff writes read to libtiff's bytes and pixels,
// files the codec writes pass tiffinfo and read in libtiff, damaged files are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

#include "TiffFixture.h"
#include "engine/images/TiffStream.h"
#include "foundation/FicNom.h"

namespace {

FicNom Ref(const std::string& path) { return FicNom(NFSName(path.c_str()), FileTypePtr()); }

// Expected (alpha, red, green, blue) of pixel x from a stored row, by the pixel-kind rules.
void Expected(const TiffSpec& s, const std::vector<uint8_t>& row, uint32_t x, uint8_t out[4]) {
  const uint32_t n = s.samples;
  if (s.bits == 1) {
    // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
    const bool bit = (row[x / 8] >> (7 - x % 8)) & 1;
    // With white-is-zero a set bit is black. For bilevel rows the alpha byte takes the same value
    // as the colours, while the other kinds give 0 when there is no alpha sample.
    const uint8_t v = (bit != (s.photometric == PHOTOMETRIC_MINISWHITE)) ? 255 : 0;
    out[0] = out[1] = out[2] = out[3] = v;
    return;
  }
  const uint8_t* p = row.data() + x * n;
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    // The colours are the high bytes of the map that WriteImage stores, so a change of the
    // formulas there must be repeated here.
    out[0] = n == 2 ? p[1] : 0;
    out[1] = uint8_t(p[0]);
    out[2] = uint8_t(255 - p[0]);
    out[3] = uint8_t((p[0] * 5) & 0xFF);
  } else if (n <= 2) {
    // White-is-zero is inverted: a stored 10 becomes 245.
    const uint8_t v = s.photometric == PHOTOMETRIC_MINISWHITE ? uint8_t(255 - p[0]) : p[0];
    out[0] = n == 2 ? p[1] : 0;
    out[1] = out[2] = out[3] = v;
  } else {
    out[0] = n >= 4 ? p[3] : 0;
    out[1] = p[0];
    out[2] = p[1];
    out[3] = p[2];
  }
}

// Each file is decoded by libtiff first, and those rows serve twice: as the bytes the codec must
// return unconverted, and as the input from which Expected works out the converted pixels.
TEST(TiffRead, FilesLibtiffWritesReadToLibtiffsBytesAndPixels) {
  struct Case {
    const char* name;
    TiffSpec spec;
  };
  auto spec = [](uint32_t w, uint32_t h, uint16_t samples, uint16_t bits, uint16_t photo, uint16_t comp,
                 uint16_t pred, uint32_t rps, bool be) {
    TiffSpec s;
    s.width = w;
    s.height = h;
    s.samples = samples;
    s.bits = bits;
    s.photometric = photo;
    s.compression = comp;
    s.predictor = pred;
    s.rowsPerStrip = rps;
    s.bigEndian = be;
    // RGBA and grey with alpha need the extra sample declared, since their photometric kind
    // accounts for only three samples and one.
    s.extraSamples = (samples == 4 && photo == PHOTOMETRIC_RGB) || (samples == 2) ? 1 : 0;
    return s;
  };
  // Many heights are no multiple of the strip: 30 rows at 7 per strip leave a last strip of 2. The
  // bilevel widths 10 and 37 end inside a byte, which tests the row length and the bit order at
  // the edge.
  const Case cases[] = {
      {"rgb raw II", spec(40, 30, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 1, 7, false)},
      {"rgb raw MM one strip", spec(40, 30, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 1, 30, true)},
      {"rgb lzw II", spec(40, 30, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, 1, 7, false)},
      {"rgb lzw predictor MM", spec(41, 30, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, 2, 4, true)},
      {"rgb lzw predictor long strips", spec(300, 60, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, 2, 30, false)},
      {"rgb lzw one row strips", spec(300, 9, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, 1, 1, true)},
      {"rgba lzw", spec(33, 20, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, 2, 8, false)},
      {"grey lzw predictor", spec(50, 20, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 2, 6, true)},
      {"grey white-is-zero", spec(50, 20, 1, 8, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 1, 6, false)},
      {"grey alpha", spec(17, 9, 2, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 1, 3, false)},
      {"palette lzw", spec(64, 16, 1, 8, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, 1, 5, true)},
      {"bilevel width 10", spec(10, 12, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 12, false)},
      {"bilevel white-is-zero lzw", spec(37, 12, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, 1, 5, true)},
      {"rgb packbits", spec(40, 30, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, 1, 7, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile f;
    WriteWithLibtiff(f.path, c.spec);
    uint32_t w = 0, h = 0;
    const auto rows = LibtiffRows(f.path, w, h);
    ASSERT_EQ(rows.size(), c.spec.height);
    TiffStream t(Ref(f.path), BinaryStream::kRead, 0);
    ASSERT_TRUE(t.IsTiff());
    // ReadInfo returns true when it refuses a file, so false is success here and in the tests
    // below.
    ASSERT_FALSE(t.ReadInfo());
    ASSERT_EQ(t.width, int32_t(w));
    ASSERT_EQ(t.height, int32_t(h));
    ASSERT_EQ(size_t(t.rowLength), rows[0].size());
    // The last argument of ReadRow picks the form: false gives rowLength stored bytes, true gives
    // four bytes per pixel in the order alpha, red, green, blue. The two buffers are sized to
    // match.
    std::vector<uint8_t> raw(size_t(t.rowLength)), pixels(size_t(w) * 4);
    for (uint32_t y = 0; y < h; ++y) {
      ASSERT_EQ(t.ReadRow(int32_t(y), raw.data(), false), 0) << y;
      ASSERT_EQ(raw, rows[y]) << "row " << y;
      ASSERT_EQ(t.ReadRow(int32_t(y), pixels.data(), true), 0);
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t e[4];
        Expected(c.spec, rows[y], x, e);
        ASSERT_EQ(0, std::memcmp(e, pixels.data() + 4 * x, 4)) << x << "," << y;
      }
    }
  }
}

TEST(TiffRead, ReducedImageFirstIsSkippedAndCmykIsRefused) {
  TempFile f;
  TiffSpec s;
  s.thumbnailFirst = true;
  WriteWithLibtiff(f.path, s);
  TiffStream t(Ref(f.path), BinaryStream::kRead, 0);
  ASSERT_FALSE(t.ReadInfo());
  // The first directory is 20 x 15, so 40 x 30 shows that the reader went on to the full image.
  EXPECT_EQ(t.width, 40);
  EXPECT_EQ(t.height, 30);

  TempFile g;
  TiffSpec cmyk;
  cmyk.samples = 4;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  WriteWithLibtiff(g.path, cmyk);
  TiffStream c(Ref(g.path), BinaryStream::kRead, 0);
  EXPECT_TRUE(c.ReadInfo());
}

std::vector<uint8_t> Pixels(int32_t w, int32_t h) {
  std::vector<uint8_t> p(size_t(w * h) * 4);
  for (int32_t i = 0; i < w * h; ++i) {
    // Alpha, red, green and blue use different formulas, so a swapped or shifted channel shows.
    // Values wrap at 256: pixel 100 is 44, 100, 189, 155.
    p[size_t(4 * i)] = uint8_t(i * 3);
    p[size_t(4 * i + 1)] = uint8_t(i);
    p[size_t(4 * i + 2)] = uint8_t(i * 7 + 1);
    p[size_t(4 * i + 3)] = uint8_t(255 - i);
  }
  return p;
}

TEST(TiffWrite, RgbAndGreyFilesPassTiffinfoAndReadInLibtiff) {
  const int32_t w = 100, h = 50;
  const auto src = Pixels(w, h);
  for (bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "rgb");
    TempFile f;
    {
      TiffStream t(Ref(f.path), BinaryStream::kCreate, 0);
      // The resolution is in pixels per millimetre: 11.811 x 25.4 = 299.9994, which is cut to
      // 299.99, the figure looked for in tiffinfo's output below.
      ASSERT_FALSE(grey ? t.BeginWriteGrey(w, h, 11.811f) : t.BeginWriteRGB(w, h, 11.811f));
      EXPECT_EQ(t.dataStart, grey ? 186 : 204);
      for (int32_t y = h - 1; y >= 0; --y)  // any row order
        ASSERT_EQ(grey ? t.WriteRowGrey(y, src.data() + size_t(y * w) * 4) : t.WriteRowRGB(y, src.data() + size_t(y * w) * 4), 0);
      // True means failure here too. Flushing inside the block brings a write error into the test
      // before other readers open the file.
      ASSERT_FALSE(t.FlushChecked());
    }
    std::string info;
    EXPECT_EQ(RunTiffinfo(f.path, &info), 0) << info;
    // The exit status alone is not enough, because tiffinfo can warn about a file and still
    // succeed.
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 299.99, 299.99 pixels/inch"), std::string::npos) << info;
    uint32_t lw = 0, lh = 0;
    const auto rows = LibtiffRows(f.path, lw, lh);
    ASSERT_EQ(rows.size(), size_t(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = src.data() + size_t(y * w + x) * 4;
        if (grey) {
          // The weights add up to 65536, so white stays 255. Pixel 1 has red 1, green 8, blue 254:
          // the sum 2224989 shifted by 16 gives 33, truncated and not rounded.
          ASSERT_EQ(rows[size_t(y)][size_t(x)], uint8_t((p[1] * 19595u + p[2] * 38470u + p[3] * 7471u) >> 16));
        } else {
          // The source pixel starts with alpha, which the file does not hold, hence p + 1 and
          // three bytes.
          ASSERT_EQ(0, std::memcmp(rows[size_t(y)].data() + 3 * x, p + 1, 3)) << x << "," << y;
        }
      }
  }
}

TEST(TiffWrite, ResolutionFractions) {
  // Dots per inch x 100, truncated, as the fraction is written.
  struct Case {
    float ppm;
    float dpi;
  } cases[] = {{float(300 / 25.4), 300.0f}, {float(72 / 25.4), 72.0f}, {11.811f, 299.99f}, {float(150.5 / 25.4), 150.49f}};
  for (const Case& c : cases) {
    TempFile f;
    {
      TiffStream t(Ref(f.path), BinaryStream::kCreate, 0);
      // No row is written, as the tags are all this test reads.
      ASSERT_FALSE(t.BeginWriteRGB(2, 2, c.ppm));
    }
    TIFF* lt = TIFFOpen(f.path.c_str(), "r");
    ASSERT_NE(lt, nullptr);
    float x = 0;
    TIFFGetField(lt, TIFFTAG_XRESOLUTION, &x);
    // The tolerance is half a hundredth, so a value rounded up instead of truncated fails.
    EXPECT_NEAR(x, c.dpi, 0.005) << c.ppm;
    TIFFClose(lt);
  }
}

// Layouts with more than one strip need more than a gigabyte: written sparse, read for their tags.
TEST(TiffWrite, MultiStripLayoutsHoldTheirArrays) {
  struct Case {
    int kind;
    int32_t width, height;
    uint32_t dataStart;
  } cases[] = {{0, 1 << 22, 300, 0}, {1, 1 << 22, 300, 0}, {2, 1 << 22, 300, 0}};
  for (const Case& c : cases) {
    TempFile f;
    uint8_t palette[6] = {10, 20, 30, 40, 50, 60};
    int32_t start = 0, rps = 0;
    {
      TiffStream t(Ref(f.path), BinaryStream::kCreate, 0);
      const bool failed = c.kind == 0   ? t.BeginWriteRGB(c.width, c.height, 4.0f)
                          : c.kind == 1 ? t.BeginWriteGrey(c.width, c.height, 4.0f)
                                        : t.BeginWritePalette(c.width, c.height, 4.0f, palette, 2);
      ASSERT_FALSE(failed);
      start = t.dataStart;
      rps = t.rowsPerStrip;
      std::vector<uint8_t> row(size_t(c.width) * 4, 7);
      // This write in the last row is the only pixel data of the file; the rows before it are
      // never written, which keeps the file sparse.
      ASSERT_EQ(t.WritePixelsRGB(c.height - 1, row.data(), c.width - 4, 4), c.kind == 0 ? 0 : 0);
    }
    const int32_t q = c.kind == 0 ? 3 : 1;
    // A strip holds as many whole rows as fit into 1073741824 bytes. At 4194304 pixels per row
    // that is 85 rows for RGB and 256 for one byte per pixel, so 300 rows make 4 strips or 2.
    EXPECT_EQ(rps, 1073741824 / c.width / q);
    const uint32_t n = uint32_t((c.height + rps - 1) / rps);
    ASSERT_GT(n, 1u);
    // Each strip adds 8 bytes before the pixels, 4 for its offset and 4 for its byte count: RGB
    // starts at 204 + 32 = 236, grey at 186 + 16 = 202. In a file with one strip both values fit
    // inside their directory entries, so nothing is added.
    const uint32_t expectedStart = (c.kind == 0 ? 198 + 6 : c.kind == 1 ? 186 : 1734) + 8 * n;
    EXPECT_EQ(uint32_t(start), expectedStart);
    TIFF* lt = TIFFOpen(f.path.c_str(), "r");
    ASSERT_NE(lt, nullptr);
    EXPECT_EQ(TIFFNumberOfStrips(lt), n);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    // The arrays belong to libtiff and last only until TIFFClose, so the checks come before it.
    ASSERT_TRUE(TIFFGetField(lt, TIFFTAG_STRIPOFFSETS, &offsets));
    ASSERT_TRUE(TIFFGetField(lt, TIFFTAG_STRIPBYTECOUNTS, &counts));
    // Computed in 64 bits: an RGB strip is 1069547520 bytes, and the offset of the fourth one no
    // longer fits a signed 32-bit integer.
    const uint64_t S = uint64_t(q) * uint64_t(rps) * uint64_t(c.width);
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(offsets[i], start + i * S);
      // The last strip counts only the rows that are left: 300 - 3 x 85 = 45 for RGB, 300 - 256 =
      // 44 for the others.
      const uint64_t rows = i + 1 == n ? uint64_t(c.height - rps * int32_t(n - 1)) : uint64_t(rps);
      EXPECT_EQ(counts[i], rows * q * uint64_t(c.width));
    }
    if (c.kind == 2) {
      uint16_t *r, *g, *b;
      ASSERT_TRUE(TIFFGetField(lt, TIFFTAG_COLORMAP, &r, &g, &b));
      // The palette is given as red, green, blue triplets, and each byte becomes the high byte of
      // a 16-bit map value. Entries past the two given must be zero.
      EXPECT_EQ(r[1], 40 * 256);
      EXPECT_EQ(b[0], 30 * 256);
      EXPECT_EQ(g[2], 0);
    }
    float x = 0;
    TIFFGetField(lt, TIFFTAG_XRESOLUTION, &x);
    EXPECT_NEAR(x, 101.6f, 0.01);
    TIFFClose(lt);
  }
}

TEST(TiffWrite, ZeroSizesAndRowsOutsideTheImageAreRefused) {
  TempFile f;
  TiffStream t(Ref(f.path), BinaryStream::kCreate, 0);
  EXPECT_TRUE(t.BeginWriteRGB(0, 10, 1.0f));
  EXPECT_TRUE(t.BeginWriteGrey(10, 0, 1.0f));
  // The same stream is used again after two refusals, so a refused size must leave it able to
  // begin a valid image.
  ASSERT_FALSE(t.BeginWriteRGB(4, 4, 1.0f));
  std::vector<uint8_t> row(16);
  EXPECT_NE(t.WriteRowRGB(4, row.data()), 0);
  // The last two arguments are the first column and the count: 3 + 2 passes the width of 4, while
  // 2 + 2 in the next line just fits.
  EXPECT_NE(t.WritePixelsRGB(0, row.data(), 3, 2), 0);
  EXPECT_EQ(t.WritePixelsRGB(3, row.data(), 2, 2), 0);
}

// Damaged files: each must be refused at open or give an error for the affected rows.
TEST(TiffRead, DamagedFilesAreRefusedWithoutReadingPastTheirArrays) {
  // A valid little-endian RGB file with one row per strip to damage.
  TempFile base;
  TiffSpec s;
  s.width = 8;
  s.height = 6;
  s.rowsPerStrip = 1;
  s.compression = COMPRESSION_LZW;
  s.xres = 100;
  s.yres = 100;
  WriteWithLibtiff(base.path, s);
  std::ifstream in(base.path, std::ios::binary);
  const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t ifd;
  // Bytes 4 to 7 hold the directory's offset. It is copied as it stands, as are the values patched
  // below, so the test needs a little-endian machine to match the file.
  std::memcpy(&ifd, good.data() + 4, 4);
  // A directory is a 2-byte count followed by 12-byte entries: the tag at 0, the number of values
  // at 4, the value or its file offset at 8. The result is the entry's place in the file, or 0
  // when the tag is absent.
  auto entryAt = [&](const std::vector<uint8_t>& b, uint16_t tag) -> size_t {
    uint16_t n;
    std::memcpy(&n, b.data() + ifd, 2);
    for (uint16_t i = 0; i < n; ++i) {
      uint16_t t;
      std::memcpy(&t, b.data() + ifd + 2 + 12 * i, 2);
      if (t == tag) return ifd + 2 + 12 * i;
    }
    return 0;
  };
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    // False means that the directory still reads and the damage may show up only in ReadRow.
    bool refusedAtOpen;
  } cases[] = {
      {"strip arrays shorter than the height", [&](auto& b) { put32(b, entryAt(b, 273) + 4, 3); put32(b, entryAt(b, 279) + 4, 3); }, true},
      {"zero width", [&](auto& b) { put16(b, entryAt(b, 256) + 8, 0); }, true},
      {"zero rows per strip", [&](auto& b) { put16(b, entryAt(b, 278) + 8, 0); }, true},
      {"directory loop", [&](auto& b) { put16(b, ifd, 0); }, true},
      {"entry values beyond the file", [&](auto& b) { put32(b, entryAt(b, 273) + 8, 0x7FFFFFF0); }, true},
      {"unknown compression", [&](auto& b) { put16(b, entryAt(b, 259) + 8, 7); }, true},
      {"bad magic", [&](auto& b) { b[2] = 43; }, true},
      {"strip offset beyond the file", [&](auto& b) {
         // Six offsets do not fit into the entry, so it holds the position of their array. 8 bytes
         // into it is the third offset, that of row 2.
         uint32_t at;
         std::memcpy(&at, b.data() + entryAt(b, 273) + 8, 4);
         put32(b, at + 8, 0x7FFFFFF0);
       }, false},
      {"garbage strip data", [&](auto& b) {
         // Here the data of the first strip is overwritten, not its offset. All-ones bytes make a
         // first LZW code of 511, which cannot open a strip.
         uint32_t at, off;
         std::memcpy(&at, b.data() + entryAt(b, 273) + 8, 4);
         std::memcpy(&off, b.data() + at, 4);
         for (uint32_t i = 0; i < 10; ++i) b[off + i] = 0xFF;
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    TempFile f;
    std::ofstream(f.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    TiffStream t(Ref(f.path), BinaryStream::kRead, 0);
    const bool refused = t.ReadInfo();
    EXPECT_EQ(refused, c.refusedAtOpen);
    if (refused) continue;
    std::vector<uint8_t> px(size_t(t.width) * 4);
    int failed = 0;
    for (int32_t y = 0; y < t.height; ++y) failed += t.ReadRow(y, px.data(), true) != 0;
    // With one row per strip the damage may cost a single row; more failures would mean that it
    // spread to intact strips.
    EXPECT_LE(failed, 1);
    // Row numbers just outside the image must give an error even in a file that is otherwise
    // readable.
    EXPECT_NE(t.ReadRow(t.height, px.data(), true), 0);
    EXPECT_NE(t.ReadRow(-1, px.data(), true), 0);
  }

  // Samples per pixel beyond reason: each strip of a few bytes would unpack to megabytes of rows.
  // Those rows are damage, refused without being made.
  std::vector<uint8_t> bytes = good;
  // At 8 bits per sample a row of 8 pixels would now be 240000 bytes. ReadInfo still accepts the
  // file, so the refusal has to come from each ReadRow.
  put16(bytes, entryAt(bytes, 277) + 8, 30000);
  TempFile f;
  std::ofstream(f.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  TiffStream t(Ref(f.path), BinaryStream::kRead, 0);
  ASSERT_FALSE(t.ReadInfo());
  std::vector<uint8_t> raw(size_t(t.rowLength));
  for (int32_t y = 0; y < t.height; ++y) EXPECT_NE(t.ReadRow(y, raw.data(), false), 0) << y;
}

TEST(TiffRead, ZeroDenominatorAndPaletteIndexOutsideTheMap) {
  TiffEntry e;
  e.tag = 282;
  e.type = TiffEntry::kRational;
  e.count = 1;
  // A rational is stored as numerator and denominator. Zero as denominator must give 0 instead of
  // a division, and so must an index past the values.
  e.values = {300, 0};
  EXPECT_EQ(e.Value(0), 0u);
  EXPECT_EQ(e.FloatValue(0), 0.0f);
  EXPECT_EQ(e.Value(5), 0u);

  TempFile f;
  TiffSpec s;
  s.samples = 1;
  s.photometric = PHOTOMETRIC_PALETTE;
  WriteWithLibtiff(f.path, s);
  // Cut the colour map's count to 3 x 16 entries: indexes up to 63 are in the rows.
  std::ifstream in(f.path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  uint32_t ifd;
  std::memcpy(&ifd, b.data() + 4, 4);
  uint16_t n;
  std::memcpy(&n, b.data() + ifd, 2);
  for (uint16_t i = 0; i < n; ++i) {
    uint16_t tag;
    std::memcpy(&tag, b.data() + ifd + 2 + 12 * i, 2);
    if (tag == 320) {
      const uint32_t count = 48;
      // Only the number of values changes; the map's data stays in the file, so the reader has to
      // go by the count.
      std::memcpy(b.data() + ifd + 2 + 12 * i + 4, &count, 4);
    }
  }
  std::ofstream(f.path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  TiffStream t(Ref(f.path), BinaryStream::kRead, 0);
  ASSERT_FALSE(t.ReadInfo());
  std::vector<uint8_t> px(size_t(t.width) * 4);
  int failed = 0;
  for (int32_t y = 0; y < t.height; ++y) failed += t.ReadRow(y, px.data(), true) != 0;
  // Row 0 already holds the index 21 in its fourth byte, beyond a map of 16, so at least one row
  // must be refused.
  EXPECT_GT(failed, 0);
}

TEST(TiffRead, ImageInsideALargerFileReadsFromItsBaseOffset) {
  TempFile f;
  TiffSpec s;
  WriteWithLibtiff(f.path, s);
  std::ifstream in(f.path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The offsets inside a TIFF count from its own start, so behind 1000 foreign bytes each has to
  // be moved by the base given to the stream.
  std::vector<uint8_t> wrapped(1000, 0xAB);
  wrapped.insert(wrapped.end(), b.begin(), b.end());
  TempFile g;
  std::ofstream(g.path, std::ios::binary).write(reinterpret_cast<const char*>(wrapped.data()), std::streamsize(wrapped.size()));
  uint32_t w = 0, h = 0;
  const auto rows = LibtiffRows(f.path, w, h);
  TiffStream t(Ref(g.path), BinaryStream::kRead, 1000);
  ASSERT_TRUE(t.IsTiff());
  ASSERT_FALSE(t.ReadInfo());
  std::vector<uint8_t> raw(size_t(t.rowLength));
  // Row 29 is in the fifth strip of 7 rows, so the base must be applied to the strip offsets as
  // well as to the header.
  ASSERT_EQ(t.ReadRow(29, raw.data(), false), 0);
  EXPECT_EQ(raw, rows[29]);
}

}  // namespace
