#pragma once
// Kernels of the encoder's entropy coding. Each has a portable form and, where the processor has
// the instructions, a vector form with the same results; the encoder calls them through the
// table chosen once at run time (JpegEncodeKernelsActive).
#include <cstddef>
#include <cstdint>

struct JpegEncodeKernels {
  const char* name;
  // For a quantized block in natural order, per coefficient i (natural order, at zig-zag position
  // k) clamped to -1023..1023: its bit length (0 for 0) times 16 plus k - 1 in sizes[i] (the Huffman
  // table index of the coefficient after a run of k - 1 zeros from the DC), and its magnitude bits
  // in bits[i] (the value when positive, the value less 1 cut to its bit length when negative).
  // Returns the mask with bit k set for each non-zero coefficient at zig-zag position k.
  uint64_t (*prepareBlock)(const int16_t* q, int16_t* bits, int16_t* sizes);
  // Copies n bytes to out with a 0x00 after every 0xFF. Returns the end of what was written, or
  // null (with nothing written past end) when it needs more than end - out bytes.
  uint8_t* (*stuffBytes)(const uint8_t* src, std::size_t n, uint8_t* out, uint8_t* end);
  // Writes count / 2 groups of 6 bytes from two rows of count (even) Y values and count / 2 Cb
  // and Cr values: the 2 x 2 square's four Y (top row first), then Cb and Cr.
  void (*groups22)(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, int count,
                   uint8_t* out);
  // The colour conversion of JpegKernels::rgbToYcc (count pixels of n = 3 or 4 bytes into planes),
  // same bytes.
  void (*rgbToYcc)(const uint8_t* src, int n, int count, uint8_t* y, uint8_t* cb, uint8_t* cr, uint8_t* a);
  // The colour conversion of JpegKernels::rgbToYcc22 (two rows of 3-byte pixels to Y and 2 x 2
  // Cb, Cr means), same bytes.
  void (*rgbToYcc22)(const uint8_t* row0, const uint8_t* row1, int count, uint8_t* y0, uint8_t* y1,
                     uint8_t* cb, uint8_t* cr);
  // A row of blocks side by side to quantized coefficients (JpegFdctQuantizeRow).
  void (*fdctRow)(const uint8_t* p, int stride, int blocks, const int16_t* reciprocals, int16_t* out);
  // The encoder's block coder may use BMI2 instructions.
  bool bmi2;
};

const JpegEncodeKernels& JpegEncodeKernelsPortable();
// Each vector form, or null when the processor lacks its instructions.
const JpegEncodeKernels* JpegEncodeKernelsSsse3();
const JpegEncodeKernels* JpegEncodeKernelsSsse3Bmi2();
const JpegEncodeKernels* JpegEncodeKernelsAvx2Bmi2();
const JpegEncodeKernels* JpegEncodeKernelsAvx512();
// The widest vector forms present, else the portable ones.
const JpegEncodeKernels& JpegEncodeKernelsBest();
// The forms the encoder uses: the best unless set (tests run the encoder on each form; null
// goes back to the best). Not for use while tiles are being coded.
const JpegEncodeKernels& JpegEncodeKernelsActive();
void JpegEncodeKernelsSetActive(const JpegEncodeKernels* forms);
