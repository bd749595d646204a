#pragma once
// The raster-format library: identifies, loads and saves the common raster formats, one function
// per role, over GraphicsMagick in the program's module "raster" (imaging/RasterModule.h), loaded
// on first use; without it the functions that need codecs answer kModuleMissing. Format numbers
// and result codes are the library's own (see the tables below); 1 is success, zero and negative
// values are failures.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace raster {

// Result codes.
enum : int32_t {
  kSuccess = 1,
  kNoMemory = -1,
  kWriteFailed = -5,
  kReadFailed = -4,
  kBadFormat = -9,
  kNotFound = -10,
  kRowOrientation = -12,
  kNotSupported = -15,
  kStopped = -100,
  kTooManyPixels = -200,  // the header declares more than kMostPixels pixels (the program's own code)
  kModuleMissing = -201,  // the codecs' module is not installed (the program's own code)
};

// Format numbers.
enum : int32_t {
  kFormatNone = 0,
  kFormatPcx = 1,
  kFormatGif = 2,
  kFormatTiff = 3,
  kFormatTarga = 4,
  kFormatBmp = 6,
  kFormatJpeg = 10,
  kFormatJpegProgressive = 11,
  kFormatWmf = 15,
  kFormatEps = 16,
  kFormatFax = 29,
  kFormatWpg = 54,
  kFormatSun = 55,
  kFormatPict = 56,
  kFormatPng = 75,
  kFormatPsd = 76,
  kFormatFlashPix = 80,
  kFormatDcx = 86,
  kFormatIco = 91,
  kFormatCur = 92,
};

// Option flags.
enum : int32_t { kFlagFax = 1, kFlagInterlace = 16, kFlagGrey = 64 };

struct FileInfo {
  int32_t format = kFormatNone;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  uint64_t sizeInMemory = 0;
  int32_t orientation = 0;  // 0 top-down, 2 bottom-up
  int32_t xdpi = 0;
  int32_t ydpi = 0;
};

// The load and save options: dpi, flags, passes (-1 progressive) and a fifth word.
struct Options {
  int32_t xdpi = 0;
  int32_t ydpi = 0;
  int32_t flags = 0;
  int32_t passes = 0;
  int32_t fifth = 1;
};

// Pixels in memory: bitsPerPixel 24 or 32 (colour order 1 = blue, green, red, then a pad byte at
// 32), 8 or 1 (leftmost pixel in the high bit); rows padded to 4 bytes. Pixels of 8 and 1 bits are
// indices into the palette (0x00RRGGBB) when it has entries, else grey levels (8) or black and
// white (1).
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 24;
  int32_t order = 1;
  int32_t orientation = 0;
  int32_t xdpi = 0;
  int32_t ydpi = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette;

  size_t BytesPerLine() const { return (size_t(width) * size_t(bitsPerPixel) + 31) / 32 * 4; }
  // Sizes the pixel memory; false when it cannot be had.
  bool Allocate();
  void Free() { std::vector<uint8_t>().swap(pixels); }
  uint8_t* Row(int32_t y) { return pixels.data() + size_t(y) * BytesPerLine(); }
  const uint8_t* Row(int32_t y) const { return pixels.data() + size_t(y) * BytesPerLine(); }
};

// Rows handed to a load callback (first row, count, rows of the bitmap's line size), or asked of a
// save callback (to be filled). Answer 1 to go on, a negative code to stop. While a load has no
// rows to give yet, its callback is also asked now and then with a count of 0 and no rows.
using RowCallback = int32_t (*)(void* user, int32_t first, int32_t count, uint8_t* rows);
// Told the number of rows done of a whole-file load, or the percent steps of a file-to-file
// conversion (at most 99 in all); a negative answer stops it.
using StatusCallback = int32_t (*)(int32_t rows);
// Writes a FlashPix file from a loaded bitmap (24 bits, order 1, top-down); the program registers
// it, as the format is its own. Answers a library result.
using FlashPixWriter = int32_t (*)(const char* path, const Bitmap& bitmap, int32_t quality);

void GetOptions(Options* out);
void SetOptions(const Options& options);

// The file's format and size; kSuccess when identified.
int32_t GetFileInfo(const char* path, FileInfo* info);
// Decodes the file and hands its rows top-down in blocks to the callback, at bits 24 or 32.
int32_t LoadWithRows(const char* path, Bitmap* bitmap, int32_t bits, int32_t order, int32_t flags,
                     RowCallback callback, void* user);
// Decodes the whole file into the bitmap at 24 bits.
int32_t LoadWhole(const char* path, Bitmap* bitmap, int32_t bits, int32_t order);
// The file's thumbnail stamp; kSuccess when it carries one.
int32_t ReadStamp(const char* path, Bitmap* bitmap);
// Saves bitmap->width x height rows that the callback fills in blocks (bits per pixel 32, 24, 8 or
// 1; 0 = grey), in the format and quality (the library's factor: smaller is better). Formats that
// store their rows bottom-up (BMP, WMF) ask for the blocks from the bottom. The bitmap's palette,
// when set, is the one of 8- and 1-bit rows.
int32_t SaveWithRows(const char* path, Bitmap* bitmap, int32_t format, int32_t bits, int32_t quality,
                     RowCallback callback, void* user);
int32_t SaveBitmap(const char* path, const Bitmap& bitmap, int32_t format, int32_t bits, int32_t quality);
// Loads the source and saves it in the format, at the size given (0 keeps the source's). The status
// callback is told the percent steps of the whole conversion; a stop leaves no file.
int32_t ConvertFile(const char* source, const char* destination, int32_t format, int32_t width,
                    int32_t height, int32_t bits, int32_t quality);
// Stores a thumbnail stamp of the saved file (kind 1: a JPEG thumbnail in the file's Exif block) of
// at most size x size pixels with the image's aspect; kSuccess, or why not.
int32_t WriteStamp(const char* path, int32_t kind, int32_t size, int32_t quality);
// Scales the source bitmap into the destination's size (24 bits).
int32_t Resize(const Bitmap& source, Bitmap* destination);

// The library's fixed palette for a save depth: 0 = 256 grey levels, 1 = black and white, 8 = a
// colour cube of 6 x 6 x 6 with 40 grey levels; kSuccess, or kNotSupported for other depths.
int32_t GetFixedPalette(int32_t bits, std::vector<uint32_t>* palette);
// Converts count pixels of 24 bits (colour order as given) in place to bits per pixel 8 or 1: the
// nearest palette entry's index, or without a palette the grey level (8) or black and white (1).
int32_t ConvertDepth(uint8_t* pixels, int32_t count, int32_t bits, int32_t order,
                     const std::vector<uint32_t>* palette);

StatusCallback SetStatusCallback(StatusCallback callback);
void SetFlashPixWriter(FlashPixWriter writer);

// Whether the library reads and writes a format here.
bool CanRead(int32_t format);
bool CanWrite(int32_t format);
// The library's quality factor (2 best .. 255) as a percentage for the codecs.
int32_t QualityPercent(int32_t factor);
// Largest image the library decodes, in pixels.
constexpr uint64_t kMostPixels = uint64_t(1) << 28;

}  // namespace raster
