// pkg-config: GraphicsMagick++ libjpeg libtiff-4 libpng
// Large and hostile JPEG files: rows decoded up to the pixel ceiling, too many scans refused and
// stopped, files cut short.
#include <gtest/gtest.h>

#include "platform_imaging/RasterFixture.h"

namespace {

using namespace rastertest;

// A JPEG of width x height written by rows through libjpeg (4:2:0): a few bands of colour.
void WriteLargeJpeg(const std::string& path, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 50, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < width; ++x) {
      row[size_t(x) * 3] = uint8_t(x * 4 / width * 60);
      row[size_t(x) * 3 + 1] = uint8_t(y * 4 / height * 60);
      row[size_t(x) * 3 + 2] = 128;
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

// A photo past what a whole decoded image may take (GraphicsMagick's 1 GB) but within the pixel
// ceiling decodes by rows: every row arrives once, in order, with its colours; past the ceiling,
// no memory is asked for. A callback's stop ends a JPEG's rows at once; data broken mid-scan fails after
// the rows before it.
TEST_F(RasterLibraryTest, LargeJpegDecodesByRowsUpToThePixelCeiling) {
  const int w = 12000, h = 10000;  // 120 megapixels
  WriteLargeJpeg(Path("large.jpg"), w, h);
  raster::FileInfo info;
  ASSERT_EQ(raster::GetFileInfo(Path("large.jpg").c_str(), &info), raster::kSuccess);
  EXPECT_EQ(info.width, w);
  EXPECT_EQ(info.height, h);
  struct Seen {
    int32_t next = 0;
    bool inOrder = true;
    int worst = 0;
    int w = 0, h = 0;
  } seen;
  seen.w = w, seen.h = h;
  auto take = [](void* user, int32_t first, int32_t count, uint8_t* rows) -> int32_t {
    auto* s = static_cast<Seen*>(user);
    s->inOrder = s->inOrder && first == s->next;
    s->next = first + count;
    const size_t line = size_t(s->w) * 4;
    for (int32_t r = 0; r < count; r += 7) {
      const int y = first + r;
      if (y % (s->h / 4) < 16 || y % (s->h / 4) > s->h / 4 - 16) continue;  // band edges
      for (int x = 5 * s->w / 8; x < 5 * s->w / 8 + 64; ++x) {
        const uint8_t* p = rows + size_t(r) * line + size_t(x) * 4;
        const int want[3] = {128, y * 4 / s->h * 60, x * 4 / s->w * 60};  // blue, green, red
        for (int ch = 0; ch < 3; ++ch) s->worst = std::max(s->worst, std::abs(p[ch] - want[ch]));
      }
    }
    return 1;
  };
  raster::Bitmap b;
  ASSERT_EQ(raster::LoadWithRows(Path("large.jpg").c_str(), &b, 32, 1, 8, take, &seen), raster::kSuccess);
  EXPECT_TRUE(seen.inOrder);
  EXPECT_EQ(seen.next, h);
  EXPECT_EQ(b.width, w);
  EXPECT_EQ(b.height, h);
  EXPECT_LE(seen.worst, 3);
  EXPECT_TRUE(b.pixels.empty());

  int stops = 0;
  auto stop = [](void* user, int32_t, int32_t, uint8_t*) -> int32_t {
    ++*static_cast<int*>(user);
    return -100;
  };
  EXPECT_EQ(raster::LoadWithRows(Path("large.jpg").c_str(), &b, 32, 1, 8, stop, &stops), -100);
  EXPECT_EQ(stops, 1);  // no block after the stop

  // Data that breaks off mid-scan into a bad segment: the rows before it in order, then the failure.
  WriteLargeJpeg(Path("broken.jpg"), 640, 960);
  std::string broken;
  {
    std::ifstream in(Path("broken.jpg"), std::ios::binary);
    broken.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t scan = broken.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  broken.insert(scan + (broken.size() - scan) / 2, std::string("\xFF\xC0\x00\x03", 4));  // a second frame header
  WriteBytes(Path("broken.jpg"), broken);
  Seen partial;
  partial.w = 640, partial.h = 960;
  EXPECT_EQ(raster::LoadWithRows(Path("broken.jpg").c_str(), &b, 32, 1, 8, take, &partial), raster::kBadFormat);
  EXPECT_TRUE(partial.inOrder);

  // 17000 x 16000 is past 2^28 pixels: refused from the header.
  WriteLargeJpeg(Path("past.jpg"), 17000, 16);
  std::string bytes;
  {
    std::ifstream in(Path("past.jpg"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The height in the frame header (SOF0: FF C0, length, precision, height, width).
  const size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  bytes[sof + 5] = char(16000 >> 8);
  bytes[sof + 6] = char(16000 & 255);
  WriteBytes(Path("past.jpg"), bytes);
  int calls = 0;
  auto count = [](void* user, int32_t, int32_t, uint8_t*) -> int32_t {
    ++*static_cast<int*>(user);
    return 1;
  };
  EXPECT_EQ(raster::LoadWithRows(Path("past.jpg").c_str(), &b, 32, 1, 8, count, &calls), raster::kTooManyPixels);
  EXPECT_EQ(calls, 0);
}

// A progressive JPEG of width x height whose last scan is repeated `extra` times: each repeat
// passes over the whole image again (a "scan bomb" when there are thousands).
std::string ProgressiveWithScans(const std::string& path, int width, int height, int extra) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < width; ++x) row[size_t(x) * 3] = uint8_t(x), row[size_t(x) * 3 + 1] = uint8_t(c.next_scanline);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t last = bytes.rfind("\xFF\xDA");
  if (last == std::string::npos || bytes.size() < last + 2) return {};
  const std::string scan = bytes.substr(last, bytes.size() - 2 - last);
  std::string more;
  for (int i = 0; i < extra; ++i) more += scan;
  bytes.insert(bytes.size() - 2, more);
  WriteBytes(path, bytes);
  return bytes;
}

struct ScanRows {
  int32_t rows = 0;     // rows handed over
  int32_t waits = 0;    // calls with no rows
  bool stopWaiting = false;
};

int32_t TakeScanRows(void* user, int32_t, int32_t count, uint8_t*) {
  auto* s = static_cast<ScanRows*>(user);
  s->rows += count;
  if (count == 0) ++s->waits;
  return count == 0 && s->stopWaiting ? raster::kStopped : raster::kSuccess;
}

// A progressive JPEG of a few repeated scans opens; one past the scan limit is refused before any
// row, however small the file; while the scans are read no row comes, but the caller is asked
// whether to go on, and its stop ends the reading at once.
TEST_F(RasterLibraryTest, AJpegOfTooManyScansIsRefusedAndItsScansCanBeStopped) {
  raster::Bitmap b;
  ASSERT_FALSE(ProgressiveWithScans(Path("some.jpg"), 64, 48, 10).empty());
  ScanRows some;
  EXPECT_EQ(raster::LoadWithRows(Path("some.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &some), raster::kSuccess);
  EXPECT_EQ(some.rows, 48);

  ASSERT_FALSE(ProgressiveWithScans(Path("bomb.jpg"), 64, 48, 2000).empty());
  ScanRows refused;
  EXPECT_EQ(raster::LoadWithRows(Path("bomb.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &refused), raster::kBadFormat);
  EXPECT_EQ(refused.rows, 0);

  // Within the limit but slow: 450 passes over four million pixels take far longer than the
  // wait between two questions.
  ASSERT_FALSE(ProgressiveWithScans(Path("slow.jpg"), 2000, 2000, 450).empty());
  ScanRows stopped;
  stopped.stopWaiting = true;
  EXPECT_EQ(raster::LoadWithRows(Path("slow.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &stopped), raster::kStopped);
  EXPECT_EQ(stopped.rows, 0);
  EXPECT_EQ(stopped.waits, 1);
}

// A JPEG cut short, sequential or progressive, is refused rather than read with its missing rows
// grey: cut right after its scan header or within its data; one that lacks only its end marker reads.
TEST_F(RasterLibraryTest, AJpegCutShortIsRefusedButOneWithoutItsEndMarkerReads) {
  WriteLargeJpeg(Path("plain.jpg"), 640, 960);
  std::ifstream in(Path("plain.jpg"), std::ios::binary);
  const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string progressive = ProgressiveWithScans(Path("progressive.jpg"), 640, 960, 0);
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(progressive.empty());
  const auto scanData = [](const std::string& bytes) {
    const size_t sos = bytes.find("\xFF\xDA");
    return sos == std::string::npos ? bytes.size() : sos + 2 + (size_t(uint8_t(bytes[sos + 2])) << 8 | uint8_t(bytes[sos + 3]));
  };
  struct Case {
    const char* name;
    std::string bytes;
    int32_t result;
  };
  const Case cases[] = {
      {"header only", plain.substr(0, scanData(plain)), raster::kBadFormat},
      {"cut in its data", plain.substr(0, scanData(plain) + (plain.size() - scanData(plain)) / 2), raster::kBadFormat},
      {"no end marker", plain.substr(0, plain.size() - 2), raster::kSuccess},
      {"progressive, header only", progressive.substr(0, scanData(progressive)), raster::kBadFormat},
      {"progressive, cut in its first scan", progressive.substr(0, scanData(progressive) + 100), raster::kBadFormat},
      {"progressive, no end marker", progressive.substr(0, progressive.size() - 2), raster::kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("cut.jpg"), c.bytes);
    raster::Bitmap b;
    ScanRows rows;
    EXPECT_EQ(raster::LoadWithRows(Path("cut.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &rows), c.result);
    if (c.result == raster::kSuccess) {
      EXPECT_EQ(rows.rows, 960);
    }
  }
}

// A progressive JPEG of the largest frame the library opens whose 2,000 scans are empty (a file
// of a few kilobytes): refused before its first scan is read, without taking the memory the frame's
// coefficients would need. The file also carries, in a segment before the frame, the markers of
// more scans than the limit, which are not scans of the file: with them a few scans still open.
TEST_F(RasterLibraryTest, AFileOfThousandsOfEmptyScansIsRefusedBeforeItsCoefficientsAreHeld) {
  const auto segment = [](uint8_t marker, const std::string& body) {
    const size_t n = body.size() + 2;
    return std::string("\xFF") + char(marker) + char(n >> 8) + char(n & 255) + body;
  };
  const auto progressive = [&](int side, const std::string& scanData, int scans) {
    std::string f = "\xFF\xD8";
    // An application segment holding start-of-scan markers of its own.
    std::string inert;
    for (int i = 0; i < 600; ++i) inert += "\xFF\xDA";
    f += segment(0xE1, inert);
    f += segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
    f += segment(0xC2, std::string("\x08", 1) + char(side >> 8) + char(side & 255) + char(side >> 8) +
                           char(side & 255) + std::string("\x01\x01\x11\x00", 4));
    // One DC code, one bit long: a difference of 0.
    f += segment(0xC4, std::string("\x00\x01", 2) + std::string(15, '\0') + std::string(1, '\0'));
    for (int i = 0; i < scans; ++i) f += segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6)) + scanData;
    return f + "\xFF\xD9";
  };
  raster::Bitmap b;
  // A few whole scans of a small frame open.
  WriteBytes(Path("few.jpg"), progressive(64, std::string(8, '\0'), 3));
  ScanRows few;
  EXPECT_EQ(raster::LoadWithRows(Path("few.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &few), raster::kSuccess);
  EXPECT_EQ(few.rows, 64);

  WriteBytes(Path("empty.jpg"), progressive(16384, "", 2000));
  long before = 0, after = 0;
  const auto peak = [] {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0L;
  };
  before = peak();
  ScanRows refused;
  EXPECT_EQ(raster::LoadWithRows(Path("empty.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &refused), raster::kBadFormat);
  after = peak();
  EXPECT_EQ(refused.rows, 0);
  // The coefficients of 16384 x 16384 pixels take 512 MB.
  EXPECT_LT(after - before, 64 * 1024) << "peak memory rose by " << (after - before) << " kB";
}

}  // namespace
