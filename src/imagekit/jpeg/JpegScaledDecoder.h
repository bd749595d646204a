#pragma once
// Whole JPEG files read at a reduced size: each block's inverse DCT keeps only its lowest
// 8 / scale frequencies in each direction (scale 1, 2, 4 or 8), so a reduced picture costs little
// beyond the entropy decoding. Sequential Huffman files (baseline and extended, 8-bit samples, any
// sampling factors, restart intervals) at any of the scales; progressive files through their DC
// scans only, so at 1/8 whatever scale was asked.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct JpegScaledPicture {
  int32_t width = 0, height = 0;          // the reduced size: the full size / scale, rounded up
  int32_t fullWidth = 0, fullHeight = 0;  // the frame's own size
  int32_t scale = 1;                      // the reduction made
  std::vector<uint8_t> rgb;               // three bytes a pixel, rows from the top, no padding
};

struct JpegFrameInfo {
  int32_t width = 0, height = 0;
  int32_t components = 0;
  bool progressive = false;
  // The JFIF segment's density, when one comes before the frame: units 0 (an aspect ratio only),
  // 1 (dots per inch) or 2 (dots per centimetre).
  bool jfif = false;
  int32_t densityUnits = 0, xDensity = 0, yDensity = 0;
};

// A file's bytes in order, piece by piece: up to `most` bytes put at `to`, their count returned;
// 0 at the end (or when reading fails, taken as the end).
using JpegByteSource = std::function<std::size_t(uint8_t* to, std::size_t most)>;

// The frame's size and kind, read from the markers before the first scan; 0 or a JpegDecoderError.
int32_t JpegReadFrameInfo(const uint8_t* data, std::size_t size, JpegFrameInfo& info);
// The same from a source, read only as far as the frame.
int32_t JpegReadFrameInfo(const JpegByteSource& source, JpegFrameInfo& info);

// How a picture is reduced: by keeping each block's lowest frequencies (the cheapest), or to the
// means of the full picture's pixels each reduced pixel covers (every coefficient counts, and
// sub-sampled colour is decoded at the reduced size, not interpolated): the picture a full decode
// reduced by averaging gives, but for rounding. Progressive files are reduced by frequencies.
enum class JpegReduction { LowFrequencies, Means };

// Decodes the file at 1/scale; 0 or a JpegDecoderError (kJpegDecNotBaseline for the coding
// processes not read, kJpegDecNoMemory for a frame past maxPixels pixels, before any decoding). Data missing at the end
// leaves the rest of the picture grey.
int32_t JpegDecodeScaled(const uint8_t* data, std::size_t size, int32_t scale, JpegScaledPicture& out,
                         uint64_t maxPixels = uint64_t(1) << 28,
                         JpegReduction reduction = JpegReduction::LowFrequencies);
// The same from a source, read piece by piece as the decode goes: the whole file is never held.
int32_t JpegDecodeScaled(const JpegByteSource& source, int32_t scale, JpegScaledPicture& out,
                         uint64_t maxPixels = uint64_t(1) << 28,
                         JpegReduction reduction = JpegReduction::LowFrequencies);
