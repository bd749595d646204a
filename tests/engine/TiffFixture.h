/*
 * Builds TIFF files with libtiff from a TiffSpec and decodes them with libtiff, so a test can set
 * the program's codec against known bytes. WriteWithLibtiff sends one or two images through
 * WriteImage, which takes its rows from SpecRow; LibtiffRows reads the stored rows back, and
 * RunTiffinfo gives the tool's verdict on a file. A TempFile supplies the path and must outlive
 * the streams that use it by name.
 */
#pragma once
// TIFF files made and read by libtiff, the independent reference for the program's own codec.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct TiffSpec {
  uint32_t width = 40, height = 30;
  uint16_t samples = 3, bits = 8, photometric = PHOTOMETRIC_RGB;
  uint16_t compression = COMPRESSION_NONE, predictor = 1;
  uint32_t rowsPerStrip = 7;
  bool bigEndian = false;
  uint16_t extraSamples = 0;  // 1: one unassociated alpha
  float xres = 0, yres = 0;
  uint16_t resUnit = RESUNIT_INCH;
  bool thumbnailFirst = false;
};

// Deterministic sample bytes of stored row y.
inline std::vector<uint8_t> SpecRow(const TiffSpec& s, uint32_t y) {
  // Rounds up to whole bytes: 10 one-bit samples give (10 + 7) / 8 = 2 bytes.
  const size_t n = (size_t(s.width) * s.samples * s.bits + 7) / 8;
  std::vector<uint8_t> row(n);
  for (size_t i = 0; i < n; ++i) row[i] = uint8_t((i * 7 + y * 13 + (i / 5) * (y % 3)) & 0xFF);
  if (s.photometric == PHOTOMETRIC_PALETTE)
    for (auto& b : row) b &= 0x3F;  // within a 64-entry map
  return row;
}

inline void WriteImage(TIFF* t, const TiffSpec& s, uint32_t w, uint32_t h, uint32_t subfile) {
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, subfile);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  // Set after the compression, because libtiff knows the predictor tag only once a codec that has
  // it is chosen.
  if (s.compression == COMPRESSION_LZW && s.predictor != 1) TIFFSetField(t, TIFFTAG_PREDICTOR, s.predictor);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
  if (s.extraSamples) {
    uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  if (s.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  if (s.xres > 0) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, s.xres);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, s.yres);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, s.resUnit);
  }
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    static uint16_t r[256], g[256], b[256];
    for (int i = 0; i < 256; ++i) {
      // Multiplying by 257 fills 16 bits and keeps i as the high byte: 255 becomes 65535. An 8-bit
      // reader that takes high bytes gets 60, 195, 44 for entry 60.
      r[i] = uint16_t(i * 257);
      g[i] = uint16_t((255 - i) * 257);
      b[i] = uint16_t(((i * 5) & 0xFF) << 8);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, r, g, b);
  }
  // SpecRow sizes its row by the spec's width, so the half-size image needs a copy with its own
  // width.
  TiffSpec sized = s;
  sized.width = w;
  for (uint32_t y = 0; y < h; ++y) {
    auto row = SpecRow(sized, y);
    ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
  }
}

inline void WriteWithLibtiff(const std::string& path, const TiffSpec& s) {
  TIFF* t = TIFFOpen(path.c_str(), s.bigEndian ? "wb" : "wl");
  ASSERT_NE(t, nullptr);
  if (s.thumbnailFirst) {
    // The small image becomes the first directory, 20 x 15 for the default spec;
    // TIFFWriteDirectory closes it, and TIFFClose writes the main one.
    WriteImage(t, s, s.width / 2, s.height / 2, FILETYPE_REDUCEDIMAGE);
    ASSERT_EQ(TIFFWriteDirectory(t), 1);
  }
  WriteImage(t, s, s.width, s.height, 0);
  TIFFClose(t);
}

// Decoded stored bytes of every row, as libtiff gives them.
inline std::vector<std::vector<uint8_t>> LibtiffRows(const std::string& path, uint32_t& w, uint32_t& h) {
  std::vector<std::vector<uint8_t>> rows;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  // A failed open or row gives fewer rows than the height, so callers check the count.
  if (!t) return rows;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  const tmsize_t n = TIFFScanlineSize(t);
  for (uint32_t y = 0; y < h; ++y) {
    std::vector<uint8_t> row(static_cast<size_t>(n));
    if (TIFFReadScanline(t, row.data(), y, 0) != 1) break;
    rows.push_back(row);
  }
  TIFFClose(t);
  return rows;
}

inline int RunTiffinfo(const std::string& path, std::string* output = nullptr) {
  const std::string cmd = "tiffinfo " + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  if (output) *output = out;
  // This is the wait status, not the bare exit code: zero still means that the tool ended with
  // success.
  return pclose(p);
}

class TempFile {
 public:
  TempFile() {
    char tmpl[] = "/tmp/tiff_test_XXXXXX";
    const int fd = mkstemp(tmpl);
    close(fd);
    path = tmpl;
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
};
