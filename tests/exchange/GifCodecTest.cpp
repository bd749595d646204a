// pkg-config: GraphicsMagick++
// The program's own GIF codec: files it writes are read back by GraphicsMagick (and Python's PIL
// when installed) pixel for pixel and the reverse; interlaced files come out with the right rows;
// crafted files end in 13032; the file services hand every GIF to the codec.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Magick++.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/images/ImageObject.h"
#include "exchange/formats/GifFormat.h"
#include "exchange/formats/LeadImageObject.h"
#include "exchange/services/FileServices.h"
#include "foundation/PrivateTemp.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "xvt/xvt.h"

namespace {

// A source of pixels in memory that gives any rectangle.
class PixelSource : public TImageObject {
 public:
  // The vector must hold w * h pixels, row after row from the top, since GetRows indexes it
  // without a bounds check.
  PixelSource(uint32_t w, uint32_t h, std::vector<uint32_t> px) : TImageObject(w, h, 72.0f), pixels(std::move(px)) {}
  // Two conventions meet in these overrides: OpenAsSource returns an error code, where 0 is
  // success, while BeginAsSource, GetRows and EndAsSource return 1 for success and pass the code
  // through err.
  int32_t OpenAsSource() override { return 0; }
  // The source keeps no read position, so it can serve rows in whatever order a destination names
  // them. An interlaced GIF needs that, as its bands do not run from top to bottom.
  int32_t CanGiveAnyRect() override { return 1; }
  int16_t BeginAsSource(int32_t& err, const IntRect&) override {
    err = 0;
    return 1;
  }
  // The size of the buffer decides how much is copied; only the top left corner of the rectangle
  // is used. A rectangle with top 8 and left 0 in a picture 4 wide starts at pixels[32].
  int16_t GetRows(const IntRect& r, const PixelBuffer& b, int32_t& err) override {
    for (int32_t y = 0; y < b.height; ++y)
      for (int32_t x = 0; x < b.width; ++x)
        b.RowAddress(y)[x] = pixels[size_t(r.top + y) * width + size_t(r.left + x)];
    err = 0;
    return 1;
  }
  int16_t EndAsSource(int32_t& err) override {
    err = 0;
    return 1;
  }
  std::vector<uint32_t> pixels;
};

// What a reader got from one file, with pixels packed as 0x00RRGGBB from the top row down.
// ReadOurs alone fills err and rowOrder; ReadMagick leaves them at 0 and empty.
struct Decoded {
  int32_t err = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<int32_t> rowOrder;
};

// Reads through the codec's band walk, one row per band at the row the walk names.
Decoded ReadOurs(const std::string& path) {
  // A failure at any stage leaves its code in err and returns early, so a caller must check err
  // before it trusts the pixels. The width and height stay 0 if the open itself failed.
  Decoded d;
  TGifFormat gif{NFSName(path.c_str())};
  d.err = gif.OpenAsSource();
  if (d.err != 0) return d;
  d.width = gif.GetWidth();
  d.height = gif.GetHeight();
  if (!gif.BeginAsSource(d.err, gif.FullRect())) return d;
  // The filler has its top byte set, which a 24-bit colour never has, so a row the walk forgets
  // shows up as a mismatch.
  d.pixels.assign(size_t(d.width) * d.height, 0xFFFFFFFFu);
  IntRect band = gif.GetTransferBand();
  for (;;) {
    PixelBuffer row;
    // The row lands at the place the band names and not at the next free one, which is how the
    // interlaced order is undone. It relies on the reader's bands being one row high.
    row.pixels = d.pixels.data() + size_t(band.top) * d.width;
    row.width = int32_t(d.width);
    row.height = 1;
    row.stride = int32_t(d.width);
    d.rowOrder.push_back(band.top);
    if (!gif.GetRows(band, row, d.err)) {
      gif.AbortSource();
      return d;
    }
    // The same rectangle serves as the current band and as the result, so the loop holds no other
    // position.
    const int32_t next = gif.NextTransferBand(band, band);
    if (next == kErrNoMoreBands) break;
  }
  // The code from the end of the read replaces the one from the rows, so an error found only on
  // closing still reaches the test.
  gif.EndAsSource(d.err);
  return d;
}

// Magick++ throws when it cannot read a file, so a broken file fails the test through the
// exception and not through err.
Decoded ReadMagick(const std::string& path) {
  Decoded d;
  Magick::Image img(path);
  d.width = img.columns();
  d.height = img.rows();
  std::vector<uint8_t> rgb(size_t(d.width) * d.height * 3);
  img.write(0, 0, d.width, d.height, "RGB", Magick::CharPixel, rgb.data());
  for (size_t i = 0; i < size_t(d.width) * d.height; ++i)
    d.pixels.push_back(uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2]);
  return d;
}

// Fetches the 256 colours of the stock palette in index order, so that the position of a colour in
// the result is its GIF index. The cast requires COLOR to have the size of uint32_t.
std::vector<uint32_t> StockColours() {
  std::vector<uint32_t> c(256, 0);
  XVT_PALETTE p = xvt_palet_create(XVT_PALETTE_STOCK, NULL_WIN);
  xvt_palet_get_colors(p, reinterpret_cast<COLOR*>(c.data()), 256);
  xvt_palet_destroy(p);
  return c;
}

// Colours of the stock cube that are not grey: each keeps its own index.
std::vector<uint32_t> ExactColours() {
  std::vector<uint32_t> out;
  for (uint32_t c : StockColours()) {
    const uint32_t r = c >> 16, g = (c >> 8) & 255, b = c & 255;
    // Components must be multiples of 51, that is 0, 51, 102, 153, 204 or 255. So 0x336699 is
    // taken and 0x333333 is dropped as grey, which leaves at most 6 * 6 * 6 - 6 = 210 different
    // colours.
    if (!(r == g && g == b) && r % 51 == 0 && g % 51 == 0 && b % 51 == 0) out.push_back(c);
  }
  return out;
}

// Runs of colours broken by noise, so that the code table fills and is cleared.
std::vector<uint32_t> Picture(uint32_t w, uint32_t h) {
  const std::vector<uint32_t> colours = ExactColours();
  std::vector<uint32_t> px(size_t(w) * h);
  // The fixed seed makes the picture the same on every run, so a failure can be repeated. The
  // arithmetic is unsigned and wraps by definition.
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      // Rows 0 to 7 of every 16 hold runs of five pixels: in row 2, x from 0 to 4 gives k = 2 and
      // x = 5 gives 3. The other eight rows take the upper half of the seed, because the low bits
      // of such a generator repeat after short periods.
      const uint32_t k = (y % 16 < 8) ? (x / 5 + y) : (seed >> 16);
      px[size_t(y) * w + x] = colours[k % colours.size()];
    }
  return px;
}

// A file that cannot be opened gives an empty string, not an error, so callers find out through
// their checks of size or content.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier file of that name. The stream is a temporary, so the file is flushed and
// closed before the function returns and can be read at once.
void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// LZW codes, each of its width, packed from the least significant bit, in sub-blocks.
std::string Codes(std::initializer_list<std::pair<int, int>> codes) {
  // For the codes 4, 0, 1, 2 of 3 bits and 3, 5 of 4 bits, the first nine bits give 0x44 with one
  // bit left over, the next seven complete 0x34, and the last four are flushed as 0x05. With the
  // length in front the result is 03 44 34 05.
  std::string bytes;
  uint32_t acc = 0;
  int n = 0;
  for (auto [code, width] : codes) {
    // Fewer than 8 bits are pending here, so a code of up to 12 bits always fits in the 32-bit
    // accumulator.
    acc |= uint32_t(code) << n;
    n += width;
    while (n >= 8) {
      bytes.push_back(char(acc & 255));
      acc >>= 8;
      n -= 8;
    }
  }
  if (n > 0) bytes.push_back(char(acc & 255));
  std::string blocks;
  for (size_t i = 0; i < bytes.size(); i += 255) {
    const std::string part = bytes.substr(i, 255);
    blocks.push_back(char(part.size()));
    blocks += part;
  }
  return blocks;
}

// A 2 x 2 GIF: a global table of 2 << field entries (none for field -1), the extensions, the
// minimum code size and the data sub-blocks (terminator and trailer added).
std::string TinyGif(const char* version, int field, int minSize, const std::string& data,
                    const std::string& extensions = "", bool terminate = true) {
  std::string g = std::string("GIF") + version;
  // The length is given because the literal contains zero bytes; without it the string would end
  // at the first one.
  g += std::string("\x02\x00\x02\x00", 4);
  // The flag 0x80 announces the table and the low bits carry field. Field 1 gives 0x81 and 2 << 1
  // = 4 entries, 12 bytes in all; entry 1 is then 40, 101, 190, or 0x2865BE.
  g.push_back(char(field >= 0 ? 0x80 | field : 0));
  g += std::string("\x00\x00", 2);
  if (field >= 0)
    for (int i = 0; i < (2 << field); ++i) g += {char(i * 40), char(100 + i), char(200 - i * 10)};
  g += extensions;
  g += std::string(",\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);
  g.push_back(char(minSize));
  g += data;
  if (terminate) g += std::string("\x00;", 2);
  return g;
}

// Gives each test a temporary directory of its own, removed afterwards with all it holds, and a
// way to write a GIF through the same CopyTo the program's image objects use.
class GifCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static makes the library start once per process, though SetUp runs before every test.
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tessaly-gif-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Writes the pixels as a GIF through the copy of image objects; the copy's success.
  bool Write(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint32_t>& px, bool interlace,
             int32_t& err) {
    // Both image objects live only inside this call, so the tests look at the file after its
    // writer has been destroyed. The vector must hold w * h colours; err carries the code when the
    // result is false.
    PixelSource source(w, h, px);
    GifImageObject gif(NFSName(path.c_str()), w, h, 72.0f);
    gif.SetInterlace(interlace);
    err = 0;
    return source.CopyTo(&gif, err, nullptr, nullptr, 0, nullptr, 0) != 0;
  }

  std::string dir;
};

TEST_F(GifCodec, WrittenFilesReadBackPixelForPixel) {
  struct Case {
    uint32_t w, h;
    bool interlace;
  };
  // The sizes cover a single pixel, a picture with fewer rows than the first interlace step, and
  // odd heights. 700 x 93 is one row past the 92-row band that BandsOfTheWriter expects at that
  // width.
  for (const Case c : {Case{1, 1, false}, Case{4, 4, true}, Case{700, 93, false}, Case{301, 257, true},
                       Case{1000, 700, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (c.interlace ? " interlaced" : ""));
    const std::string path = Path("out.gif");
    const std::vector<uint32_t> px = Picture(c.w, c.h);
    int32_t err = 0;
    ASSERT_TRUE(Write(path, c.w, c.h, px, c.interlace, err)) << err;

    const std::string bytes = Slurp(path);
    // The fixed parts are 13 bytes of header, 768 of colour table, 11 for the image descriptor
    // with the minimum code size, and 2 at the end. The check comes first so that the offsets
    // below stay inside the string.
    ASSERT_GT(bytes.size(), 13u + 768 + 11 + 2);
    EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
    // The low three bits are 7, so the table has 2 << 7 = 256 entries of three bytes, the 768 used
    // in the offsets.
    EXPECT_EQ(uint8_t(bytes[10]), 0xE7);
    EXPECT_EQ(uint8_t(bytes[13 + 768 + 9]), c.interlace ? 0x40 : 0x00);
    EXPECT_EQ(uint8_t(bytes[13 + 768 + 10]), 8);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\x00;", 2));
    // Every data sub-block holds at most 254 bytes.
    size_t at = 13 + 768 + 11;
    while (at < bytes.size() && bytes[at] != 0) {
      EXPECT_LE(uint8_t(bytes[at]), 254);
      at += 1 + uint8_t(bytes[at]);
    }
    // The walk from length byte to length byte must stop on the zero terminator just before the
    // trailer. A wrong length would land it elsewhere.
    EXPECT_EQ(at, bytes.size() - 2);

    // GraphicsMagick refuses interlaced files of fewer than 5 rows, its own too.
    if (!c.interlace || c.h >= 5) {
      const Decoded magick = ReadMagick(path);
      ASSERT_EQ(magick.width, c.w);
      ASSERT_EQ(magick.height, c.h);
      EXPECT_TRUE(magick.pixels == px);
    }
    const Decoded ours = ReadOurs(path);
    ASSERT_EQ(ours.err, 0);
    EXPECT_TRUE(ours.pixels == px);
  }
}

// The first row and the step of each interlace pass.
constexpr uint32_t kPassFirst[4] = {0, 4, 2, 1};
// With 4 rows, pass 0 gives row 0, pass 1 would start at row 4 and gives none, pass 2 gives row 2,
// and pass 3 gives rows 1 and 3: the order 0, 2, 1, 3.
constexpr uint32_t kPassStep[4] = {8, 8, 4, 2};

// The greedy LZW of 8-bit indices as the writer codes it: a clear code first, the width grown
// after the code that used the last code of the width, a clear code when the table is full, then
// the end code; packed from the least significant bit. Without clearWhenFull a full table is kept
// and the codes stay 12 bits wide.
std::string GreedyLzw(const std::vector<uint8_t>& indices, bool clearWhenFull = true) {
  std::string out;
  uint64_t acc = 0;
  int bits = 0, width = 9, nextFree = 258;
  const auto put = [&](int code) {
    acc |= uint64_t(code) << bits;
    for (bits += width; bits >= 8; bits -= 8, acc >>= 8) out.push_back(char(acc & 255));
    // nextFree does not yet count the entry this code will lead to. Once entry 511 exists nextFree
    // is 512, the next code still goes out in 9 bits, and only the one after it takes 10. A
    // decoder builds its table one entry behind, so growing sooner would put it out of step.
    if (nextFree > (1 << width) - 1 && width < 12) ++width;
  };
  std::map<std::pair<int, int>, int> table;
  put(256);
  // Empty input has no prefix, and the stream is then just the clear code and the end code.
  int prefix = indices.empty() ? -1 : indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const auto found = table.find({prefix, indices[i]});
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    put(prefix);
    // Codes stop at 4095, the last that fits in 12 bits. On a full table the pair that missed is
    // not recorded; its last index simply starts the next string.
    if (nextFree < 4096) {
      table[{prefix, indices[i]}] = nextFree++;
    } else if (clearWhenFull) {
      table.clear();
      nextFree = 258;
      put(256);
      // The width is reset after the clear code is put, because that code must still go out in the
      // 12 bits the decoder expects at this point.
      width = 9;
    }
    prefix = indices[i];
  }
  if (prefix >= 0) put(prefix);
  put(257);
  if (bits > 0) out.push_back(char(acc & 255));
  return out;
}

TEST_F(GifCodec, WrittenDataIsTheGreedyLzwOfTheIndices) {
  // A code string missed in the writer's table still gives a readable file, only a longer one.
  const std::vector<uint32_t> stock = StockColours();
  for (const bool interlace : {false, true}) {
    SCOPED_TRACE(interlace ? "interlaced" : "top to bottom");
    const uint32_t w = 1000, h = 301;
    const std::vector<uint32_t> px = Picture(w, h);
    std::vector<uint32_t> rows;
    // Lists the rows in the order they stand in the file. A plain file is treated as one pass from
    // row 0 with step 1.
    for (int pass = 0; pass < (interlace ? 4 : 1); ++pass)
      for (uint32_t y = interlace ? kPassFirst[pass] : 0; y < h; y += interlace ? kPassStep[pass] : 1)
        rows.push_back(y);
    std::vector<uint8_t> indices;
    // The indices form one unbroken sequence over rows and passes, as the strings are not cut at
    // either. std::find takes the first match, so a colour that occurs twice in the palette counts
    // under its lower index.
    for (uint32_t y : rows)
      for (uint32_t x = 0; x < w; ++x)
        indices.push_back(uint8_t(std::find(stock.begin(), stock.end(), px[size_t(y) * w + x]) - stock.begin()));
    int32_t err = 0;
    ASSERT_TRUE(Write(Path("lzw.gif"), w, h, px, interlace, err)) << err;
    const std::string bytes = Slurp(Path("lzw.gif"));
    std::string data;
    // Strips the length bytes and joins the sub-blocks, so the comparison covers the code stream
    // alone and not how it was divided.
    for (size_t at = 13 + 768 + 11; at < bytes.size() && bytes[at] != 0; at += 1 + uint8_t(bytes[at]))
      data += bytes.substr(at + 1, uint8_t(bytes[at]));
    EXPECT_TRUE(data == GreedyLzw(indices)) << data.size() << " bytes against " << GreedyLzw(indices).size();
  }
}

TEST_F(GifCodec, StringsRunAcrossRowsAndAFullTableIsKept) {
  // A narrow picture of long runs: its strings outgrow a row many times over.
  const std::vector<uint32_t> colours = ExactColours();
  const uint32_t w = 3, h = 3000;
  // In one colour each string is a pixel longer than the last, and 1 + 2 + ... + 88 = 3916. So
  // before the change at pixel 4000 the strings reach 88 pixels, more than 29 rows of 3.
  std::vector<uint32_t> px(size_t(w) * h, colours[0]);
  for (size_t i = 4000; i < 4010; ++i) px[i] = colours[1];
  px.back() = colours[2];
  int32_t err = 0;
  ASSERT_TRUE(Write(Path("narrow.gif"), w, h, px, false, err)) << err;
  const Decoded narrow = ReadOurs(Path("narrow.gif"));
  ASSERT_EQ(narrow.err, 0);
  EXPECT_TRUE(narrow.pixels == px);
  EXPECT_TRUE(ReadMagick(Path("narrow.gif")).pixels == px);

  // A writer that keeps its full table instead of clearing it.
  const std::vector<uint32_t> stock = StockColours();
  const uint32_t pw = 1000, ph = 301;
  const std::vector<uint32_t> picture = Picture(pw, ph);
  std::vector<uint8_t> indices;
  for (uint32_t c : picture) indices.push_back(uint8_t(std::find(stock.begin(), stock.end(), c) - stock.begin()));
  ASSERT_TRUE(Write(Path("cleared.gif"), pw, ph, picture, false, err)) << err;
  const std::string data = GreedyLzw(indices, false);
  // Keeps everything up to and including the minimum code size from a file of the writer, and puts
  // the other code stream behind it. The picture and its indices are the same, so only the
  // handling of the full table differs.
  std::string bytes = Slurp(Path("cleared.gif")).substr(0, 13 + 768 + 11);
  // These sub-blocks are filled to 255 bytes, the most a length byte can state, while the writer's
  // own hold at most 254. The reader thus meets the larger size too.
  for (size_t at = 0; at < data.size(); at += 255) {
    const std::string part = data.substr(at, 255);
    bytes.push_back(char(part.size()));
    bytes += part;
  }
  bytes += std::string("\x00;", 2);
  Spill(Path("kept.gif"), bytes);
  const Decoded kept = ReadOurs(Path("kept.gif"));
  ASSERT_EQ(kept.err, 0);
  EXPECT_TRUE(kept.pixels == picture);
  // GraphicsMagick must agree as well, which shows that the stream built here is well formed and
  // not merely to our reader's liking.
  EXPECT_TRUE(ReadMagick(Path("kept.gif")).pixels == picture);
}

TEST_F(GifCodec, BandsOfTheWriter) {
  // Interlaced: one row a band in the order of the passes; otherwise bands of a multiple of 4 rows.
  GifImageObject small(NFSName(Path("s.gif").c_str()), 4, 4, 72.0f);
  small.SetInterlace(true);
  int32_t err = 0;
  ASSERT_TRUE(small.BeginAsDest(err, small.FullRect())) << err;
  std::vector<int32_t> rows;
  IntRect band = small.GetTransferBand();
  do rows.push_back(band.top);
  while (small.NextTransferBand(band, band) == 0);
  EXPECT_EQ(rows, (std::vector<int32_t>{0, 2, 1, 3}));
  small.AbortDest();
  // After AbortDest no file may remain under the name.
  EXPECT_NE(access(Path("s.gif").c_str(), F_OK), 0);

  GifImageObject wide(NFSName(Path("w.gif").c_str()), 700, 200, 72.0f);
  ASSERT_TRUE(wide.BeginAsDest(err, wide.FullRect())) << err;
  // 92 is a multiple of 4, and 200 rows then divide into 92, 92 and a last band cut to 16, from
  // row 184 to 200.
  EXPECT_EQ(wide.RowsPerBand(), 92);
  std::vector<IntRect> bands{wide.GetTransferBand()};
  while (wide.NextTransferBand(band, bands.back()) == 0) bands.push_back(band);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0], IntRect(0, 0, 700, 92));
  EXPECT_EQ(bands[2], IntRect(0, 184, 700, 200));
  wide.AbortDest();
  // The estimate allows half a byte per pixel plus 818: 70000 + 818 = 70818. It can still be asked
  // for after the abort.
  EXPECT_EQ(wide.GetFileSizeEstimate(), uint64_t(700 * 200 / 2 + 818));
}

TEST_F(GifCodec, FilesOfGraphicsMagickReadAsItReadsThem) {
  for (bool interlace : {false, true}) {
    SCOPED_TRACE(interlace ? "interlaced" : "plain");
    const uint32_t w = 123, h = 77;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (uint32_t i = 0; i < w * h; ++i) {
      const uint32_t x = i % w, y = i / w;
      // The masks leave 8 levels of red, 8 of green and 4 of blue, so at most 256 colours occur
      // and they fit one GIF palette.
      rgb[3 * i] = uint8_t((x * 37) & 0xE0);
      rgb[3 * i + 1] = uint8_t((y * 11) & 0xE0);
      rgb[3 * i + 2] = uint8_t(((x ^ y) * 5) & 0xC0);
    }
    Magick::Image img(w, h, "RGB", Magick::CharPixel, rgb.data());
    img.magick("GIF");
    // The comment puts an extension block into the file, which our reader has to step over before
    // the image.
    img.comment("made by a test");
    if (interlace) img.interlaceType(Magick::LineInterlace);
    const std::string path = Path(interlace ? "gm-i.gif" : "gm.gif");
    img.write(path);

    const Decoded ours = ReadOurs(path);
    ASSERT_EQ(ours.err, 0);
    const Decoded magick = ReadMagick(path);
    ASSERT_EQ(ours.width, w);
    ASSERT_EQ(ours.height, h);
    EXPECT_TRUE(ours.pixels == magick.pixels);
    if (interlace) {
      ASSERT_GE(ours.rowOrder.size(), 3u);
      // The second row of an interlaced file is row 8, as the first pass takes every eighth. This
      // shows that the walk really followed the interlaced order.
      EXPECT_EQ(ours.rowOrder[1], 8);
    }
  }
}

TEST_F(GifCodec, HalfWidthBufferTakesEverySecondPixel) {
  const std::vector<uint32_t> px = Picture(10, 3);
  int32_t err = 0;
  ASSERT_TRUE(Write(Path("h.gif"), 10, 3, px, false, err)) << err;
  TGifFormat gif{NFSName(Path("h.gif").c_str())};
  // Here the read begins without a call of OpenAsSource, so BeginAsSource has to manage the
  // opening by itself.
  ASSERT_TRUE(gif.BeginAsSource(err, gif.FullRect())) << err;
  std::vector<uint32_t> row(5);
  for (int y = 0; y < 3; ++y) {
    ASSERT_EQ(gif.ReadRow(row.data(), 5), 0);
    // A buffer of 5 for a row of 10 takes column 2 * k: its pixel 3 is column 6. Columns are
    // picked and not averaged, so the colours match exactly.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(row[size_t(k)], px[size_t(y) * 10 + size_t(2 * k)]) << y << " " << k;
  }
  gif.EndAsSource(err);
}

TEST_F(GifCodec, CraftedFilesGiveBadFile) {
  // Min code size 2: clear 4, end 5; codes of 3 bits until the table reaches 8, then 4.
  const std::string good = Codes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}});
  const std::string extensions =
      std::string("!\xF9\x04\x00\x00\x00\x00\x00", 8) + std::string("!\xFE\x05hello\x00", 9);
  Spill(Path("good.gif"), TinyGif("87a", 1, 2, good));
  Spill(Path("good89.gif"), TinyGif("89a", 1, 2, good, extensions));
  const Decoded g87 = ReadOurs(Path("good.gif")), g89 = ReadOurs(Path("good89.gif"));
  ASSERT_EQ(g87.err, 0);
  ASSERT_EQ(g89.err, 0);
  // The indices 0 to 3 in order, so these are the four table colours TinyGif computes.
  EXPECT_EQ(g87.pixels, (std::vector<uint32_t>{0x0064C8, 0x2865BE, 0x5066B4, 0x7867AA}));
  EXPECT_EQ(g87.pixels, g89.pixels);
  EXPECT_TRUE(g87.pixels == ReadMagick(Path("good.gif")).pixels);

  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each case breaks one thing. A table of 2 entries meets index 2; code 7 comes when 6 is the
  // next free entry; 6 follows the clear code directly. The cut at 13 + 12 + 10 + 3 keeps the code
  // size, the block length and one of its three data bytes; the cut at 40 leaves 27 of the table's
  // 768 bytes.
  const std::vector<Case> cases = {
      {"bad version", TinyGif("88a", 1, 2, good)},
      {"trailer only", std::string("GIF89a\x02\x00\x02\x00\x00\x00\x00;", 14)},
      {"no colour table", TinyGif("87a", -1, 2, good)},
      {"code size 12", TinyGif("87a", 1, 12, good)},
      {"code size 0", TinyGif("87a", 1, 0, good)},
      {"index past the table", TinyGif("87a", 0, 2, good)},
      {"code past the table", TinyGif("87a", 1, 2, Codes({{4, 3}, {0, 3}, {7, 3}, {1, 3}, {5, 4}}))},
      {"first code not an index", TinyGif("87a", 1, 2, Codes({{4, 3}, {6, 3}, {1, 3}, {5, 4}}))},
      {"end code early", TinyGif("87a", 1, 2, Codes({{4, 3}, {0, 3}, {5, 3}}))},
      {"data cut short", TinyGif("87a", 1, 2, Codes({{4, 3}, {0, 3}}))},
      {"file cut in a block", TinyGif("87a", 1, 2, good, "", false).substr(0, 13 + 12 + 10 + 3)},
      {"file cut in the table", TinyGif("87a", 7, 2, good).substr(0, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spill(Path("bad.gif"), c.bytes);
    const Decoded d = ReadOurs(Path("bad.gif"));
    // ReadOurs returns the first error from opening, beginning or reading rows, so the check holds
    // whichever stage notices the damage.
    EXPECT_EQ(d.err, kErrBadFile);
  }
}

TEST_F(GifCodec, FileServicesGiveEveryGifToTheCodec) {
  const std::vector<uint32_t> px = Picture(20, 10);
  int32_t err = 0;
  ASSERT_TRUE(Write(Path("a.gif"), 20, 10, px, false, err)) << err;
  // Only the name changes, so with an unknown type the services have nothing but the content to
  // recognise the GIF by.
  ASSERT_EQ(std::rename(Path("a.gif").c_str(), Path("a.dat").c_str()), 0);
  ASSERT_TRUE(Write(Path("b.gif"), 20, 10, px, true, err)) << err;
  ASSERT_EQ(std::rename(Path("b.gif").c_str(), Path("b.png").c_str()), 0);
  ASSERT_TRUE(Write(Path("c.gif"), 20, 10, px, false, err)) << err;

  mkdir(Path("cache").c_str(), 0700);
  TFileServices services(NFSName(Path("cache").c_str()), 1u << 30);
  services.RegisterHandlers();
  const FileTypePtr gifType = FileTypePtr::ConstructFromCode(TypeCode("GIFf"));
  std::unique_ptr<TImageObject> byType(services.OpenImageObject(NFSName(Path("c.gif").c_str()), gifType));
  EXPECT_NE(dynamic_cast<GifImageObject*>(byType.get()), nullptr);
  std::unique_ptr<TImageObject> byContent(
      services.OpenImageObject(NFSName(Path("a.dat").c_str()), FileTypePtr::ConstructUnknown()));
  // An ASSERT, because the next lines use the object and a null pointer would crash the whole run.
  ASSERT_NE(dynamic_cast<GifImageObject*>(byContent.get()), nullptr);
  EXPECT_EQ(byContent->OpenAsSource(), 0);
  EXPECT_EQ(byContent->GetWidth(), 20u);
  // A GIF under another type's name is not handed to the raster library.
  std::unique_ptr<TImageObject> misnamed(
      services.OpenImageObject(NFSName(Path("b.png").c_str()), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
  ASSERT_NE(misnamed, nullptr);
  // An object is still returned for the misnamed file, and the mismatch appears only when it is
  // opened.
  EXPECT_EQ(misnamed->OpenAsSource(), kErrBadFile);
}

TEST_F(GifCodec, PilReadsOursAndWeReadPils) {
  // The distribution's Python has the distribution's PIL.
  std::string python;
  // The first interpreter that can import PIL is kept and the search then stops; the system's own
  // path is tried before the one found through PATH.
  for (const char* p : {"/usr/bin/python3", "python3"})
    if (python.empty() && std::system((std::string(p) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0) python = p;
  if (python.empty()) GTEST_SKIP() << "Python's PIL is not installed";
  const uint32_t w = 97, h = 61;
  const std::vector<uint32_t> px = Picture(w, h);
  int32_t err = 0;
  ASSERT_TRUE(Write(Path("ours.gif"), w, h, px, true, err)) << err;
  const std::string script = Path("pil.py");
  Spill(script,
        "import sys\n"
        "from PIL import Image\n"
        "d = sys.argv[1]\n"
        "open(d + '/ours.rgb', 'wb').write(Image.open(d + '/ours.gif').convert('RGB').tobytes())\n"
        "im = Image.new('P', (97, 61))\n"
        "im.putpalette([(i * 7) % 256 for i in range(768)])\n"
        "im.putdata([(x * 3 + y * 5) % 200 for y in range(61) for x in range(97)])\n"
        "im.save(d + '/pil.gif')\n"
        "open(d + '/pil.rgb', 'wb').write(Image.open(d + '/pil.gif').convert('RGB').tobytes())\n");
  // Results come back through files in the test directory, raw RGB bytes without a header. A
  // Python error gives a nonzero status and stops the test before they are read.
  ASSERT_EQ(std::system((python + " '" + script + "' '" + dir + "'").c_str()), 0);

  auto asPixels = [](const std::string& rgb) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      out.push_back(uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 | uint8_t(rgb[i + 2]));
    return out;
  };
  EXPECT_TRUE(asPixels(Slurp(Path("ours.rgb"))) == px);
  const Decoded pil = ReadOurs(Path("pil.gif"));
  ASSERT_EQ(pil.err, 0);
  EXPECT_TRUE(pil.pixels == asPixels(Slurp(Path("pil.rgb"))));
}

}  // namespace

// A JPEG photo copied into a GIF, at its own size and at another: the raster library's rows reach
// the codec through a temporary TARN copy, and the GIF shows the photo.
TEST_F(GifCodec, AJpegPhotoCopiedIntoAGifAtAnySize) {
  // The toolkit has to be up before the first copy, since the copy from the JPEG goes through its
  // temporary file.
  ToolkitInit();  // the temporary TARN copy is the image toolkit's
  RemovePrivateTempDirectory();  // made anew where this test's environment puts it
  {
    Magick::Image photo(Magick::Geometry(64, 48), Magick::Color("red"));
    photo.quality(95);
    photo.write(Path("photo.jpg"));
  }
  mkdir(Path("cache").c_str(), 0700);
  TFileServices services(NFSName(Path("cache").c_str()), 1u << 30);
  services.RegisterHandlers();
  // The photo's own size, half of it and a larger one, all of the same 4 to 3 shape, so both
  // shrinking and enlarging are exercised.
  struct Case {
    uint32_t w, h;
  } cases[] = {{64, 48}, {32, 24}, {100, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const std::string out = Path("photo-" + std::to_string(c.w) + ".gif");
    std::unique_ptr<TImageObject> from(
        services.OpenImageObject(NFSName(Path("photo.jpg").c_str()), FileTypePtr::ConstructFromCode(TypeCode("JPEG"))));
    // Makes sure the photo comes from the raster library's class; with another source the route
    // through the temporary copy would go untested.
    ASSERT_NE(dynamic_cast<TLeadImageObject*>(from.get()), nullptr);
    GifImageObject gif(NFSName(out.c_str()), c.w, c.h, 72.0f);
    int32_t err = 0;
    ASSERT_TRUE(from->CopyTo(&gif, err, nullptr, nullptr, 0, nullptr, 0)) << err;
    from.reset();
    const Decoded d = ReadMagick(out);
    ASSERT_EQ(d.width, c.w);
    ASSERT_EQ(d.height, c.h);
    const uint32_t centre = d.pixels[size_t(c.h / 2) * c.w + c.w / 2];
    // JPEG loss and the match to a fixed palette can shift the red a little, so the centre is
    // checked against limits and not for equality.
    EXPECT_GT(centre >> 16, 200u) << std::hex << centre;
    EXPECT_LT((centre >> 8) & 255, 60u) << std::hex << centre;
  }
  // No temporary copy is left behind.
  EXPECT_FALSE(std::ifstream(PrivateTempPath() + "TemporaryTARN.trn").good());
  ToolkitReleaseFileList();
  PTile::PurgeTiles(nullptr, true);
  ToolkitTerminate();
  PTile::FreeCacheTables();
}
