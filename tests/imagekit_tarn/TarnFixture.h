/*
 * Supports tests that write an image through PTarnImage, check or patch its raw bytes and open it
 * again. CreatePattern fills the file at path_ from PatternPixel, ReadFile and WriteFile move the
 * whole file through memory, and the big-endian helpers work on that copy. OpenedTarn then reads
 * the result back. The path and the global toolkit context last for one test.
 */
#pragma once
// Temporary TARN files, big-endian byte access and a toolkit context per test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/BinaryStream.h"
#include "foundation/FicNom.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/tarn/PTarnImage.h"

using Bytes = std::vector<uint8_t>;

// at() throws on an offset past the end, so a wrong offset in a file fails the test instead of
// reading stray memory. The casts come before the shifts because a byte shifted by 24 could
// overflow int.
inline uint32_t GetBE32(const Bytes& b, size_t at) {
  return uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 |
         b.at(at + 3);
}
inline uint16_t GetBE16(const Bytes& b, size_t at) { return uint16_t(b.at(at) << 8 | b.at(at + 1)); }
inline void PutBE32(Bytes& b, size_t at, uint32_t v) {
  b.at(at) = uint8_t(v >> 24);
  b.at(at + 1) = uint8_t(v >> 16);
  b.at(at + 2) = uint8_t(v >> 8);
  b.at(at + 3) = uint8_t(v);
}
inline void PutBE16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = uint8_t(v >> 8);
  b.at(at + 1) = uint8_t(v);
}
inline void AppendBE32(Bytes& b, uint32_t v) {
  // Grows first, so b.size() - 4 below is the old end.
  b.resize(b.size() + 4);
  PutBE32(b, b.size() - 4, v);
}
inline void AppendBE16(Bytes& b, uint16_t v) {
  b.resize(b.size() + 2);
  PutBE16(b, b.size() - 2, v);
}

// Pixel (x, y) of the test pattern; byte 0 carries alpha.
inline uint32_t PatternPixel(int32_t x, int32_t y) {
  // Pixel (1, 1) gives 8, 1, 1 and 0 for bytes 0 to 3, or 0x00010108. Each byte keeps the low 8
  // bits, so the pattern repeats after 256 columns.
  return (uint32_t(x * 7 + y) & 0xFF) | (uint32_t(x) & 0xFF) << 8 | (uint32_t(y) & 0xFF) << 16 |
         uint32_t((x ^ y) & 0xFF) << 24;
}

class TarnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolkitInit();
    ASSERT_NE(gToolkitContext, nullptr);
    char tmpl[] = "/tmp/tarn_test_XXXXXX";
    // mkstemp fills in the X's, so tmpl must be a writable array. It also creates the file, so the
    // name exists, empty, before an image is made.
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = tmpl;
  }
  void TearDown() override {
    ToolkitReleaseFileList();
    // Tiles are purged while the toolkit still exists; the cache tables go after it has ended.
    PTile::PurgeTiles(nullptr, true);
    ToolkitTerminate();
    PTile::FreeCacheTables();
    std::remove(path_.c_str());
  }

  FicNom Name() const { return FicNom(NFSName(path_.c_str()), FileTypePtr()); }

  Bytes ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteFile(const Bytes& b) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }

  // Creates a file of the pattern; useAlpha decides the tile kind (0 with alpha, else 2).
  void CreatePattern(int32_t w, int32_t h, bool alpha, float resolution = 11.811024f) {
    // The file is complete only when this local image is destroyed on return.
    PTarnImage img(Name(), w, h, resolution);
    if (alpha) img.SetUseAlpha(1);
    ASSERT_EQ(img.OpenImage(), 0);
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) row[size_t(x)] = PatternPixel(x, y);
      ASSERT_EQ(img.WriteRectangle(0, y, w - 1, y, reinterpret_cast<uint8_t*>(row.data()), -1, 0), 0)
          << "row " << y;
    }
  }

  std::string path_;
};

// Opens a file for reading.
struct OpenedTarn {
  // A failed open does not stop construction, so tests check state before using img.
  explicit OpenedTarn(const FicNom& name) : img(name, nullptr) { state = img.OpenImage(); }
  PTarnImage img;
  int32_t state;
};
