#pragma once
// JPEG decoded row by row through libjpeg: only a block of rows is ever held, whatever the
// photo's size, so that the pixel ceiling, not the memory a whole decoded image would take,
// decides which photos open.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "imaging/RasterLibrary.h"

namespace raster {

// Decodes the JPEG stream data[0, size) into blocks of at most blockRows rows of the bitmap's
// layout (bits 24 or 32, order 1 blue first; the pad byte 0), handed top-down to the callback.
// Sets the bitmap's size and density first. kNotSupported when the stream needs the general
// decoder (CMYK); kNoMemory past kMostPixels; kBadFormat when it is no JPEG or its data ends
// before the image does; a callback's stop as LoadWithRows answers it. The rows are decoded on a
// thread of their own, a few blocks ahead; the callback runs on the caller's thread, in row order.
int32_t LoadJpegRows(const uint8_t* data, size_t size, Bitmap* bitmap, int32_t bits, int32_t order,
                     int32_t blockRows, RowCallback callback, void* user);
// The same from an open file, read through a small buffer from its current place.
int32_t LoadJpegRows(std::FILE* file, Bitmap* bitmap, int32_t bits, int32_t order, int32_t blockRows,
                     RowCallback callback, void* user);

// What a JPEG's header says: its size and density (dots per inch, 0 when not given).
struct JpegHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t xdpi = 0;
  int32_t ydpi = 0;
};
// Reads the header of the JPEG at the file's current place: only the markers before the image data.
int32_t ReadJpegHeader(std::FILE* file, JpegHeader* out);

}  // namespace raster
