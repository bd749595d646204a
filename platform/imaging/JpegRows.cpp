/*
 * Decodes a JPEG through libjpeg into blocks of 24- or 32-bit rows and hands each block to a
 * callback, so the whole image is never held in memory. The memory and file loaders differ only in
 * the source setter they give DecodeRows, which checks the header, fills in the bitmap's
 * description and then loops over the rows. A separate path stops after the header. A fatal
 * libjpeg error jumps back to the setjmp of the running function, which answers kBadFormat.
 */
#include "imaging/JpegRows.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace raster {

namespace {

// The manager must stay the first member: libjpeg only knows its address, and Fail casts that back
// to the whole struct.
struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void Fail(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); }
// Warnings (damaged data) go on, as the general decoder does: the rows decode as far as they can.
void Quiet(j_common_ptr, int) {}

int32_t Dpi(double v) { return v > 0 && v < 1e6 ? int32_t(v + 0.5) : 0; }

// The buffers live here, made before setjmp, so that they and libjpeg's memory are released on an
// error jump too.
struct Decoder {
  jpeg_decompress_struct info{};
  ErrorJump error{};
  std::vector<uint8_t> block;
  std::vector<JSAMPROW> rows;
  Decoder() {
    info.err = jpeg_std_error(&error.mgr);
    // Set after jpeg_std_error, which fills in every handler and would overwrite these.
    error.mgr.error_exit = Fail;
    error.mgr.emit_message = Quiet;
  }
  ~Decoder() { jpeg_destroy_decompress(&info); }
};

// The decoding after the source is set; setjmp stays in this frame while libjpeg runs.
int32_t DecodeRows(void (*setSource)(j_decompress_ptr, void*), void* source, Bitmap* bitmap, int32_t bits,
                   int32_t order, int32_t blockRows, RowCallback callback, void* user) {
  if (!bitmap || !callback || (bits != 24 && bits != 32) || blockRows <= 0) return kBadFormat;
  Decoder d;
  // Nothing with a destructor is made between here and the last libjpeg call.
  if (setjmp(d.error.jump)) return kBadFormat;
  jpeg_create_decompress(&d.info);
  setSource(&d.info, source);
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return kBadFormat;
  // Refused before the callback has seen a row, so LoadWithRows can still turn to the general
  // decoder.
  if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK) return kNotSupported;
  const uint64_t w = d.info.image_width, h = d.info.image_height;
  if (w == 0 || h == 0) return kBadFormat;
  // Checked before jpeg_start_decompress takes its working memory; the 64-bit operands keep the
  // product from overflowing.
  if (w * h > kMostPixels || w > (1u << 18) || h > (1u << 18)) return kTooManyPixels;
  if (bits == 32)
    d.info.out_color_space = order == 1 ? JCS_EXT_BGRX : JCS_EXT_RGBX;
  else
    d.info.out_color_space = order == 1 ? JCS_EXT_BGR : JCS_EXT_RGB;
  jpeg_start_decompress(&d.info);
  bitmap->width = int32_t(d.info.output_width);
  bitmap->height = int32_t(d.info.output_height);
  bitmap->bitsPerPixel = bits;
  bitmap->order = order;
  bitmap->orientation = 0;
  // Unit 2 is dots per centimetre: 118 * 2.54 = 299.72, which Dpi rounds to 300. Without a unit
  // the density is only an aspect ratio, so both values become 0.
  const double scale = d.info.density_unit == 1 ? 1.0 : d.info.density_unit == 2 ? 2.54 : 0.0;
  bitmap->xdpi = Dpi(d.info.X_density * scale);
  bitmap->ydpi = Dpi(d.info.Y_density * scale);
  const size_t line = bitmap->BytesPerLine();
  d.block.assign(line * size_t(blockRows), 0);
  d.rows.resize(size_t(blockRows));
  for (int32_t i = 0; i < blockRows; ++i) d.rows[size_t(i)] = d.block.data() + size_t(i) * line;
  int32_t y = 0;
  while (d.info.output_scanline < d.info.output_height) {
    const int32_t want = std::min<int32_t>(blockRows, bitmap->height - y);
    int32_t got = 0;
    // libjpeg may give fewer rows than asked for, so the block is filled in several reads. With
    // 100 rows and blocks of 64 the callback gets 64, then 36.
    while (got < want) {
      const auto n = int32_t(jpeg_read_scanlines(&d.info, d.rows.data() + got, JDIMENSION(want - got)));
      if (n <= 0) return kBadFormat;
      got += n;
    }
    if (bits == 32)
      for (int32_t r = 0; r < got; ++r)
        for (size_t x = 3; x < size_t(bitmap->width) * 4; x += 4) d.rows[size_t(r)][x] = 0;
    // The block is reused for the next rows, so the callback must take what it needs before
    // returning.
    const int32_t answer = callback(user, y, got, d.block.data());
    if (answer != kSuccess) return answer < 0 ? answer : kStopped;
    y += got;
  }
  jpeg_finish_decompress(&d.info);
  return kSuccess;
}

struct Memory {
  const uint8_t* data;
  size_t size;
};

}  // namespace

int32_t LoadJpegRows(const uint8_t* data, size_t size, Bitmap* bitmap, int32_t bits, int32_t order,
                     int32_t blockRows, RowCallback callback, void* user) {
  Memory memory{data, size};
  return DecodeRows(
      [](j_decompress_ptr info, void* m) {
        jpeg_mem_src(info, static_cast<Memory*>(m)->data, static_cast<unsigned long>(static_cast<Memory*>(m)->size));
      },
      &memory, bitmap, bits, order, blockRows, callback, user);
}

// Reads from the stream's current position and leaves closing it to the caller.
int32_t LoadJpegRows(std::FILE* file, Bitmap* bitmap, int32_t bits, int32_t order, int32_t blockRows,
                     RowCallback callback, void* user) {
  if (!file) return kBadFormat;
  return DecodeRows([](j_decompress_ptr info, void* f) { jpeg_stdio_src(info, static_cast<std::FILE*>(f)); }, file,
                    bitmap, bits, order, blockRows, callback, user);
}

// Gives the size as stored, without applying orientation or the pixel limit; GetFileInfo does
// both.
int32_t ReadJpegHeader(std::FILE* file, JpegHeader* out) {
  if (!file || !out) return kBadFormat;
  Decoder d;
  if (setjmp(d.error.jump)) return kBadFormat;
  jpeg_create_decompress(&d.info);
  jpeg_stdio_src(&d.info, file);
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return kBadFormat;
  if (d.info.image_width == 0 || d.info.image_height == 0) return kBadFormat;
  out->width = d.info.image_width;
  out->height = d.info.image_height;
  const double scale = d.info.density_unit == 1 ? 1.0 : d.info.density_unit == 2 ? 2.54 : 0.0;
  out->xdpi = Dpi(d.info.X_density * scale);
  out->ydpi = Dpi(d.info.Y_density * scale);
  return kSuccess;
}

}  // namespace raster
