/*
 * Reads and writes TIFF files, with every offset counted from baseOffset. ReadInfo picks a
 * directory, loads its entries, copies them into fields and settles the pixel kind; after it
 * ReadRow delivers rows, unpacking a strip at a time where the file is compressed. A BeginWrite
 * call lays out the whole header for uncompressed data, and the row writers then put bytes at
 * computed places. Converted pixels are four bytes: alpha, red, green, blue. ReadAtBase, ReadInfo
 * and the BeginWrite methods return true on failure, whereas IsTiff, ReadDirectory, LoadValues and
 * ReadStrip return true on success.
 */
#include "engine/images/TiffStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr int32_t kErrRow = 13032;       // a row the file cannot give
constexpr int32_t kErrWriteRange = 13020;
constexpr uint32_t kMaxDirectories = 256;
// These two limits bound the memory that sizes named in a header can ask for: 1 GiB for an
// unpacked strip and 256 MiB for a row.
constexpr uint64_t kMaxStripBuffer = uint64_t(1) << 30;
constexpr int32_t kMaxRowBytes = 1 << 28;

uint32_t TypeSize(uint16_t type) {
  switch (type) {
    case TiffEntry::kByte:
    case TiffEntry::kAscii: return 1;
    case TiffEntry::kShort: return 2;
    case TiffEntry::kLong: return 4;
    case TiffEntry::kRational: return 8;
    // Size 0 marks a type whose values are not loaded; Value then gives 0 for such an entry.
    default: return 0;
  }
}

void PutBE16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 24);
  b[at + 1] = uint8_t(v >> 16);
  b[at + 2] = uint8_t(v >> 8);
  b[at + 3] = uint8_t(v);
}
}  // namespace

// ---- entries ----

uint32_t TiffEntry::Value(uint32_t index) const {
  if (index >= count) return 0;
  // A rational takes two places in values, numerator then denominator. The division drops the
  // fraction, so 7/2 gives 3, and a zero denominator gives 0.
  if (type == kRational) {
    if (size_t(2) * index + 1 >= values.size()) return 0;
    const uint32_t den = values[2 * index + 1];
    return den ? values[2 * index] / den : 0;
  }
  return index < values.size() ? values[index] : 0;
}

// Keeps the fraction that Value drops: 11811/100 gives 118.11. Resolutions are read through this.
float TiffEntry::FloatValue(uint32_t index) const {
  if (type != kRational) return float(Value(index));
  if (index >= count || size_t(2) * index + 1 >= values.size()) return 0;
  const uint32_t den = values[2 * index + 1];
  return den ? float(double(values[2 * index]) / double(den)) : 0.0f;
}

// ---- stream ----

TiffStream::TiffStream(const FicNom& file, int32_t mode, int32_t base) : BinaryStream(file, mode), baseOffset(base) {
  Seek(uint32_t(baseOffset));
}

TiffStream::TiffStream(const FicNom& file, int32_t mode, uint32_t bufferBytes, int32_t base)
    : BinaryStream(file, mode, bufferBytes, kTypeCode), baseOffset(base) {
  Seek(uint32_t(baseOffset));
}

TiffStream::~TiffStream() = default;

// swapBytes is set for big-endian files and assumes a little-endian machine: the bytes 00 2A load
// as 0x2A00 and swap to 42.
uint16_t TiffStream::Swap16(uint16_t v) const { return swapBytes ? uint16_t(v >> 8 | v << 8) : v; }
uint32_t TiffStream::Swap32(uint32_t v) const { return swapBytes ? __builtin_bswap32(v) : v; }

bool TiffStream::ReadAtBase(void* buffer, uint32_t n, uint64_t position) {
  // The sum is made in 64 bits so that a large offset from the file cannot wrap round and pass the
  // size check. fileSize must be set before the first call.
  const uint64_t at = uint64_t(uint32_t(baseOffset)) + position;
  if (at + n > fileSize) return true;
  // Clears an older error, so that Error() afterwards speaks of this read.
  SetError(0);
  return ReadAt(buffer, n, uint32_t(at));
}

bool TiffStream::IsTiff() {
  fileSize = Size();
  uint8_t h[8];
  if (ReadAtBase(h, 8, 0)) return false;
  uint16_t order, magic;
  std::memcpy(&order, h, 2);
  std::memcpy(&magic, h + 2, 2);
  const int16_t keep = swapBytes;
  // Set just long enough to decode the magic number and then restored, so the test leaves the byte
  // order in use unchanged. Both order marks repeat one byte and read the same either way.
  swapBytes = order == 0x4D4D;
  const bool ok = (order == 0x4949 || order == 0x4D4D) && Swap16(magic) == 42;
  swapBytes = keep;
  return ok;
}

// Gives the fields the values that hold when a tag is absent, and forgets the rows and strips of
// an earlier file. It also resets swapBytes, so ReadInfo must call it before it looks at the byte
// order.
void TiffStream::SetDefaults() {
  grayResponseUnit = 2;
  width = height = 0;
  samplesPerPixel = 1;
  hasAlpha = 0;
  xResolution = yResolution = 0;
  resolutionUnit = 2;
  swapBytes = 0;
  entries.clear();
  ifdOffset = 8;
  entryCount = 0;
  bitsPerSample = 1;
  colorMap = TiffEntry();
  transferEntry = TiffEntry();
  compression = 1;
  predictor = 1;
  group3Options = group4Options = 0;
  subfileType = 0;
  photometric = 2;
  planarConfig = 1;
  // Stands for a single strip holding all rows; ReadInfo lowers it to the height.
  rowsPerStrip = 2147483647;
  stripByteCounts = TiffEntry();
  stripOffsets = TiffEntry();
  cachedStrip = -1;
  stripCount = 1;
  rowBuffer.clear();
  rowLength = 0;
  inkSet = 1;
  pixelKind = kNone;
}

bool TiffStream::ReadDirectory(uint32_t offset, uint32_t& next) {
  uint16_t n;
  if (ReadAtBase(&n, 2, offset)) return false;
  n = Swap16(n);
  if (n == 0) return false;
  // Twelve bytes for each entry and four for the next directory's offset: 14 entries take 172
  // bytes.
  std::vector<uint8_t> raw(size_t(n) * 12 + 4);
  if (ReadAtBase(raw.data(), uint32_t(raw.size()), uint64_t(offset) + 2)) {
    // The next-directory word may be missing at the very end of a file.
    raw.resize(size_t(n) * 12);
    if (ReadAtBase(raw.data(), uint32_t(raw.size()), uint64_t(offset) + 2)) return false;
    raw.resize(raw.size() + 4, 0);
  }
  // Nothing is replaced until the raw bytes are in, so a directory that cannot be read leaves the
  // previous one's entries for ReadInfo to use.
  entries.clear();
  entryCount = int16_t(n);
  subfileType = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* p = raw.data() + i * 12;
    TiffEntry e;
    uint16_t t16;
    uint32_t t32;
    std::memcpy(&t16, p, 2);
    e.tag = Swap16(t16);
    std::memcpy(&t16, p + 2, 2);
    e.type = Swap16(t16);
    std::memcpy(&t32, p + 4, 4);
    e.count = Swap32(t32);
    // Kept in file order, because whether these four bytes are values or an offset depends on the
    // type and count, which LoadValues works out.
    std::memcpy(e.field, p + 8, 4);
    // The subfile type is decoded at once, as ReadInfo needs it to choose a directory before other
    // values are loaded.
    if (e.tag == 254 && (e.type == TiffEntry::kLong || e.type == TiffEntry::kShort)) {
      std::memcpy(&t32, e.field, 4);
      if (e.type == TiffEntry::kLong) {
        subfileType = int32_t(Swap32(t32));
      } else {
        std::memcpy(&t16, e.field, 2);
        subfileType = Swap16(t16);
      }
    }
    entries.push_back(std::move(e));
  }
  uint32_t nx;
  std::memcpy(&nx, raw.data() + size_t(n) * 12, 4);
  next = Swap32(nx);
  ifdOffset = offset;
  return true;
}

bool TiffStream::LoadValues(TiffEntry& e) {
  const uint32_t size = TypeSize(e.type);
  if (size == 0) return true;  // a type this reader does not use
  const uint64_t bytes = uint64_t(size) * e.count;
  // Values cannot take more room than the file has, which stops a damaged count from asking for a
  // huge allocation.
  if (bytes > fileSize) return false;
  std::vector<uint8_t> raw;
  // Up to four bytes sit in the entry itself; more lie at the offset it holds. Two shorts fit,
  // while three take 6 bytes elsewhere.
  if (bytes <= 4) {
    raw.assign(e.field, e.field + bytes);
  } else {
    uint32_t at;
    std::memcpy(&at, e.field, 4);
    raw.resize(size_t(bytes));
    if (ReadAtBase(raw.data(), uint32_t(bytes), Swap32(at))) return false;
  }
  // A rational becomes two 32-bit numbers, which the default case below reads one by one.
  const uint32_t perValue = e.type == TiffEntry::kRational ? 2 : 1;
  e.values.resize(size_t(e.count) * perValue);
  for (uint32_t i = 0; i < e.count * perValue; ++i) {
    switch (e.type) {
      case TiffEntry::kByte:
      case TiffEntry::kAscii: e.values[i] = raw[i]; break;
      case TiffEntry::kShort: {
        uint16_t v;
        std::memcpy(&v, raw.data() + 2 * i, 2);
        e.values[i] = Swap16(v);
        break;
      }
      default: {
        uint32_t v;
        std::memcpy(&v, raw.data() + 4 * i, 4);
        e.values[i] = Swap32(v);
      }
    }
  }
  return true;
}

// Copies an entry's first value into its field. Strip offsets, strip sizes, the transfer entry and
// the colour map are arrays, so those keep the whole entry; tags not listed are ignored.
void TiffStream::Apply(const TiffEntry& e) {
  const int32_t v = int32_t(e.Value(0));
  switch (e.tag) {
    case 254: subfileType = v; break;
    case 256: width = v; break;
    case 257: height = v; break;
    case 258: bitsPerSample = int16_t(v); break;
    case 259: compression = int16_t(v); break;
    case 262: photometric = int16_t(v); break;
    case 273:
      stripOffsets = e;
      stripCount = int32_t(std::min<uint32_t>(e.count, INT32_MAX));
      break;
    case 277: samplesPerPixel = int16_t(v); break;
    case 278: rowsPerStrip = v; break;
    case 279: stripByteCounts = e; break;
    case 282: xResolution = e.FloatValue(0); break;
    case 283: yResolution = e.FloatValue(0); break;
    case 284: planarConfig = int16_t(v); break;
    case 290: grayResponseUnit = int16_t(v); break;
    case 291:
    case 301: transferEntry = e; break;
    case 292: group3Options = v; break;
    case 293: group4Options = v; break;
    case 296: resolutionUnit = int16_t(v); break;
    case 317: predictor = int16_t(v); break;
    case 320: colorMap = e; break;
    case 332: inkSet = int16_t(v); break;
    default: break;
  }
}

// Maps samples, bits and photometric value to a layout that ConvertRow can read. A combination
// that matches no branch stays kNone, which ReadInfo refuses. Four samples of 8 bits with
// photometric 2 become kRGB with alpha in the fourth; further samples are stepped over.
void TiffStream::ChooseKind() {
  const int32_t s = samplesPerPixel, b = bitsPerSample, p = photometric;
  const bool palette = colorMap.Present() && p == 3;
  pixelKind = kNone;
  hasAlpha = 0;
  if (s == 1 && b == 1) {
    pixelKind = kBilevel;
  } else if ((s == 1 || s == 2) && b == 8) {
    pixelKind = palette ? kPalette : kGrey;
    hasAlpha = s == 2;
  } else if (s == 3 && b == 8 && p == 2) {
    pixelKind = kRGB;
  } else if (s >= 4 && b == 8 && p == 5 && inkSet == 1) {
    pixelKind = kCMYK;
    hasAlpha = s > 4;
  } else if (s >= 4 && b == 8 && p == 2) {
    pixelKind = kRGB;
    hasAlpha = 1;
  }
}

// Fills the fields from the file and returns true if it cannot be used. Every check here supports
// ReadRow, which relies on a positive rowLength and strips for every row.
bool TiffStream::ReadInfo() {
  SetDefaults();
  fileSize = Size();
  Seek(uint32_t(baseOffset));
  uint8_t h[8];
  if (ReadAtBase(h, 8, 0)) return true;
  uint16_t order, magic;
  uint32_t first;
  std::memcpy(&order, h, 2);
  std::memcpy(&magic, h + 2, 2);
  std::memcpy(&first, h + 4, 4);
  if (order != 0x4949 && order != 0x4D4D) return true;
  swapBytes = order == 0x4D4D;
  if (Swap16(magic) != 42) return true;

  uint32_t offset = Swap32(first);
  std::vector<uint32_t> seen;
  bool read = false;
  for (uint32_t n = 0; n < kMaxDirectories && offset != 0; ++n) {
    if (std::find(seen.begin(), seen.end(), offset) != seen.end()) break;  // a loop
    seen.push_back(offset);
    uint32_t next = 0;
    if (!ReadDirectory(offset, next)) break;
    read = true;
    // Bits 1 and 4 mark a reduced image or a mask, so the walk goes on to find the full image:
    // type 2 gives 2 & 5 = 0 and is taken. If the chain ends first, the last directory read is
    // used.
    if ((subfileType & 5) == 0 || next == 0) break;
    offset = next;
  }
  if (!read || entries.empty()) return true;

  for (TiffEntry& e : entries)
    if (!LoadValues(e)) return true;
  for (const TiffEntry& e : entries) Apply(e);

  // Only interleaved samples are handled; separate planes leave the kind at kNone.
  if (planarConfig == 1 && width > 0 && height > 0 && stripOffsets.Present() && stripByteCounts.Present()) {
    ChooseKind();
    if (rowsPerStrip > height) rowsPerStrip = height;
  }
  if (pixelKind == kNone || rowsPerStrip <= 0) return true;
  // Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2.
  const int64_t length = (int64_t(samplesPerPixel) * bitsPerSample * width + 7) / 8;
  if (length <= 0 || length > kMaxRowBytes) return true;
  rowLength = int32_t(length);
  // Strips must be there for every row; the decoder works only the compressions it knows.
  const int64_t strips = (int64_t(height) + rowsPerStrip - 1) / rowsPerStrip;
  // The strip count is rounded up as well: 100 rows at 32 to a strip need 4 entries in both
  // arrays.
  if (stripOffsets.count < strips || stripByteCounts.count < strips) return true;
  // compression is a signed 16-bit field where 32773 is held as a negative number, so it is cast
  // back before the comparison.
  if (compression != 1 && compression != 5 && uint16_t(compression) != 32773) return true;
  // A CMYK file has its fields filled in but still counts as a failure, and ReadRow refuses it
  // too.
  return pixelKind == kCMYK;
}

bool TiffStream::ReadStrip(int32_t strip) {
  cachedStrip = strip;
  // The last strip may be shorter: 100 rows at 32 to a strip leave 100 - 96 = 4 for strip 3.
  const int32_t rows = std::min(rowsPerStrip, height - strip * rowsPerStrip);
  const uint64_t want = uint64_t(rowLength) * uint64_t(rows);
  if (want > kMaxStripBuffer) return false;
  const uint32_t bytes = stripByteCounts.Value(uint32_t(strip));
  const uint32_t offset = stripOffsets.Value(uint32_t(strip));
  if (bytes > fileSize) return false;
  // A strip unpacks to no more than its bytes allow (PackBits: 128 bytes from every 2; LZW: at
  // most 4096 bytes from each code of 9 bits or more). A strip said to hold more is damage, not
  // rows of zeros to be made at great cost.
  const uint64_t most = compression == 5 ? (uint64_t(bytes) * 8 / 9 + 1) * 4096 : uint64_t(bytes) * 64 + 128;
  // For 9 bytes of LZW the bound is (72 / 9 + 1) x 4096 = 36864; for 100 bytes of PackBits it is
  // 6528.
  if (want > most) return false;
  std::vector<uint8_t> packed(bytes);
  if (bytes && ReadAtBase(packed.data(), bytes, offset)) return false;
  // Zeroed first because the decoders may stop early, and their byte counts are not checked: rows
  // missing from a short strip come out as zeros.
  rowBuffer.assign(size_t(want), 0);
  if (compression == 5)
    DecodeTiffLzw(packed.data(), packed.size(), rowBuffer.data(), rowBuffer.size());
  else
    DecodePackBits(packed.data(), packed.size(), rowBuffer.data(), rowBuffer.size());
  // With this predictor a sample is stored as the difference from the same channel one pixel to
  // the left, modulo 256. The RGB pixels 10, 20, 30 and 5, 0, 255 become 10, 20, 30 and 15, 20,
  // 29. The sum starts afresh on each row.
  if (compression == 5 && predictor == 2 && bitsPerSample == 8) {
    const int32_t spp = samplesPerPixel;
    for (int32_t r = 0; r < rows; ++r) {
      uint8_t* row = rowBuffer.data() + size_t(r) * size_t(rowLength);
      for (int32_t i = spp; i < rowLength; ++i) row[i] = uint8_t(row[i] + row[i - spp]);
    }
  }
  return true;
}

void TiffStream::ConvertRow(const uint8_t* in, uint8_t* out) const {
  const int32_t s = samplesPerPixel;
  switch (pixelKind) {
    case kBilevel:
      for (int32_t x = 0; x < width; ++x) {
        const bool bit = (in[x >> 3] >> (7 - (x & 7))) & 1;
        // The leftmost pixel is the highest bit. With photometric 0 a set bit is black, otherwise
        // white, and all four output bytes, alpha included, take the value.
        const uint8_t v = (bit != (photometric == 0)) ? 255 : 0;
        std::memset(out + 4 * x, v, 4);
      }
      break;
    case kGrey:
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t g = in[x * s];
        // Photometric 0 counts from white, so a stored 0 becomes 255.
        const uint8_t v = photometric == 0 ? uint8_t(255 - g) : g;
        out[4 * x] = hasAlpha ? in[x * s + 1] : 0;
        out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = v;
      }
      break;
    case kPalette: {
      // The map holds n reds, then n greens, then n blues, as 16-bit values of which the high byte
      // is kept. With n at 256, index 5 reads places 5, 261 and 517. ReadRow has checked the
      // indexes against n.
      const uint32_t n = colorMap.count / 3;
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t i = in[x * s];
        out[4 * x] = hasAlpha ? in[x * s + 1] : 0;
        out[4 * x + 1] = uint8_t(colorMap.Value(i) >> 8);
        out[4 * x + 2] = uint8_t(colorMap.Value(n + i) >> 8);
        out[4 * x + 3] = uint8_t(colorMap.Value(2 * n + i) >> 8);
      }
      break;
    }
    case kRGB:
      for (int32_t x = 0; x < width; ++x) {
        out[4 * x] = hasAlpha ? in[x * s + 3] : 0;
        out[4 * x + 1] = in[x * s];
        out[4 * x + 2] = in[x * s + 1];
        out[4 * x + 3] = in[x * s + 2];
      }
      break;
    default: break;
  }
}

// Returns 0 or an error code. With convert, pixels must have room for four bytes per pixel;
// without it, for the rowLength bytes copied as they are stored.
int32_t TiffStream::ReadRow(int32_t row, uint8_t* pixels, bool convert) {
  if (pixelKind == kNone || pixelKind == kCMYK || row < 0 || row >= height || rowsPerStrip <= 0) return kErrRow;
  // With 32 rows to a strip, row 70 is row 6 of strip 2.
  const int32_t strip = row / rowsPerStrip, r = row % rowsPerStrip;
  if (uint32_t(strip) >= stripOffsets.count || uint32_t(strip) >= stripByteCounts.count) return kErrRow;
  const uint8_t* data;
  if (compression == 5 || uint16_t(compression) == 32773) {
    // The unpacked strip stays in rowBuffer, so reading rows in order decodes each strip once,
    // while jumping between strips decodes again at every change.
    if (strip != cachedStrip && !ReadStrip(strip)) return Error() ? int32_t(Error()) : kErrRow;
    if (rowBuffer.size() < size_t(r + 1) * size_t(rowLength)) return kErrRow;
    data = rowBuffer.data() + size_t(r) * size_t(rowLength);
  } else {
    // Uncompressed rows are read singly from their own place, and rowBuffer then holds just this
    // row.
    rowBuffer.resize(size_t(rowLength));
    const uint64_t at = uint64_t(stripOffsets.Value(uint32_t(strip))) + uint64_t(r) * uint64_t(rowLength);
    if (ReadAtBase(rowBuffer.data(), uint32_t(rowLength), at)) return Error() ? int32_t(Error()) : kErrRow;
    data = rowBuffer.data();
  }
  if (!convert) {
    std::memcpy(pixels, data, size_t(rowLength));
    return 0;
  }
  if (pixelKind == kPalette) {
    // Every index must lie inside the colour map.
    const uint32_t n = colorMap.count / 3;
    for (int32_t x = 0; x < width; ++x)
      if (data[x * samplesPerPixel] >= n) return kErrRow;
  }
  ConvertRow(data, pixels);
  return 0;
}

int32_t TiffStream::ReadRowRGB(int32_t row, uint8_t* rgb) {
  std::vector<uint8_t> four(size_t(std::max(width, 0)) * 4);
  const int32_t err = ReadRow(row, four.data(), true);
  if (err) return err;
  // Starts one byte in, to leave out the alpha.
  for (int32_t x = 0; x < width; ++x) std::memcpy(rgb + 3 * x, four.data() + 4 * x + 1, 3);
  return 0;
}

// ---- writers ----

bool TiffStream::BeginWrite(int32_t kind, int32_t w, int32_t h, float pixelsPerMm, const uint8_t* palette,
                            int32_t paletteCount) {
  // The width limit keeps a row of four samples at 2^30 bytes or less, so that it fits the 32-bit
  // rowBytes.
  if (w <= 0 || h <= 0 || w > (1 << 28)) return true;
  // hasAlpha must be set before the call, because it decides the samples per pixel for the whole
  // file.
  const int32_t q = kind == kRGB ? (hasAlpha ? 4 : 3) : (hasAlpha ? 2 : 1);
  const uint64_t rowSize = uint64_t(w) * uint64_t(q);
  // As many rows as fit in 1 GiB go in a strip. A width of 4000 with 3 samples allows 89478 rows,
  // so an image 3000 high is a single strip.
  int32_t r = int32_t(std::max<int64_t>(1, 1073741824 / w / q));
  r = std::min(r, h);
  const uint32_t n = uint32_t(h / r + (h % r ? 1 : 0));
  const uint32_t S = uint32_t(uint64_t(q) * uint64_t(r) * uint64_t(w));
  const uint32_t lastRows = uint32_t(h % r ? h % r : r);
  // Several strips need an array of offsets and one of sizes, four bytes each; the values of a
  // single strip fit in the directory entries.
  const uint32_t arrays = n > 1 ? 8 * n : 0;

  uint32_t entryTotal, bitsAt = 0, stripsAt, xAt, mapAt = 0;
  int32_t start;
  if (kind == kRGB) {
    entryTotal = 14;
    // Header 8, entry count 2, 14 entries of 12 and the next offset 4 add up to 182. The sample
    // depths come next, then 16 bytes for two resolutions, the strip arrays and the pixels, so
    // three samples in one strip start at 204.
    bitsAt = 182;
    xAt = 182 + 2 * q;
    stripsAt = 198 + 2 * q;
    start = int32_t(198 + 2 * q + arrays);
  } else if (kind == kGrey) {
    entryTotal = 13;
    // One entry fewer than for RGB, so the extra data begins at 170.
    xAt = 170;
    stripsAt = 186;
    start = int32_t(186 + arrays);
  } else {
    entryTotal = 14;
    // Here the strip arrays come first, then the resolutions and a colour map of 768 x 2 = 1536
    // bytes, which brings the pixels to 1734 plus the arrays.
    stripsAt = 182;
    xAt = 182 + arrays;
    mapAt = 198 + arrays;
    start = int32_t(1734 + arrays);
  }
  // Offsets in the file are 32 bits wide, so the end of the last row must stay within them. This
  // also lets WriteBytesAt narrow its position without loss.
  if (uint64_t(uint32_t(baseOffset)) + uint64_t(start) + rowSize * uint64_t(h) > 0xFFFFFFFFull) return true;

  std::vector<uint8_t> b(size_t(start), 0);
  b[0] = b[1] = 'M';
  PutBE16(b, 2, 42);
  PutBE32(b, 4, 8);
  PutBE16(b, 8, uint16_t(entryTotal));
  size_t at = 10;
  // Appends one directory entry. Calls must come in rising tag order, and their number must equal
  // entryTotal, since the positions after the directory were computed from it. A single short goes
  // in the first two bytes of the value field.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    PutBE16(b, at, tag);
    PutBE16(b, at + 2, type);
    PutBE32(b, at + 4, count);
    if (type == TiffEntry::kShort && count == 1)
      PutBE16(b, at + 8, uint16_t(value));
    else
      PutBE32(b, at + 8, value);
    at += 12;
  };
  const uint16_t sizeType = [](int32_t v) { return v < 32768 ? TiffEntry::kShort : TiffEntry::kLong; }(w);
  const uint16_t heightType = h < 32768 ? TiffEntry::kShort : TiffEntry::kLong;
  entry(254, TiffEntry::kLong, 1, 0);
  entry(256, sizeType, 1, uint32_t(w));
  entry(257, heightType, 1, uint32_t(h));
  if (kind == kRGB) {
    entry(258, TiffEntry::kShort, uint32_t(q), bitsAt);
    for (int32_t i = 0; i < q; ++i) PutBE16(b, bitsAt + 2 * i, 8);
  } else if (q == 1) {
    entry(258, TiffEntry::kShort, 1, 8);
  } else {
    // Two depths fit inside the value field, which the lambda cannot express because it stores one
    // value.
    PutBE16(b, at, 258);
    PutBE16(b, at + 2, TiffEntry::kShort);
    PutBE32(b, at + 4, 2);
    PutBE16(b, at + 8, 8);
    PutBE16(b, at + 10, 8);
    at += 12;
  }
  entry(259, TiffEntry::kShort, 1, 1);
  entry(262, TiffEntry::kShort, 1, kind == kRGB ? 2 : kind == kGrey ? 1 : 3);
  // One strip stores its offset directly, several store the place of the offset array. The sizes
  // follow the same rule, with their array 4 x n bytes further on.
  entry(273, TiffEntry::kLong, n, n == 1 ? uint32_t(start) : stripsAt);
  entry(277, TiffEntry::kShort, 1, uint32_t(q));
  entry(278, TiffEntry::kLong, 1, uint32_t(r));
  entry(279, TiffEntry::kLong, n, n == 1 ? uint32_t(rowSize * uint64_t(h)) : stripsAt + 4 * n);
  entry(282, TiffEntry::kRational, 1, xAt);
  entry(283, TiffEntry::kRational, 1, xAt + 8);
  if (kind == kRGB) entry(284, TiffEntry::kShort, 1, 1);
  entry(296, TiffEntry::kShort, 1, 2);
  if (kind == kPalette) entry(320, TiffEntry::kShort, 768, mapAt);
  PutBE32(b, at, 0);  // no further directory

  // Resolution: dots per inch x 100, as the shortest of three fractions.
  const uint32_t t = uint32_t(double(pixelsPerMm) * 2540.0);
  uint32_t num = t, den = 100;
  // A t of 30000 is stored as 300/1, 7250 as 725/10 and 7201 as 7201/100.
  if (t % 100 == 0) {
    num = t / 100;
    den = 1;
  } else if (t % 10 == 0) {
    num = t / 10;
    den = 10;
  }
  for (uint32_t k = 0; k < 2; ++k) {
    PutBE32(b, xAt + 8 * k, num);
    PutBE32(b, xAt + 8 * k + 4, den);
  }
  if (n > 1) {
    for (uint32_t i = 0; i < n; ++i) {
      // Strips lie one after another without gaps, which is why WriteBytesAt can find a row
      // without knowing its strip. Offsets leave out baseOffset, as the reader adds it.
      PutBE32(b, stripsAt + 4 * i, uint32_t(start) + i * S);
      PutBE32(b, stripsAt + 4 * n + 4 * i, i + 1 == n ? uint32_t(rowSize * lastRows) : S);
    }
  }
  if (kind == kPalette) {
    // The map has room for 256 colours whatever the palette holds, and unused places are 0. Each
    // byte is multiplied by 256 to fill 16 bits, which the shift by 8 in ConvertRow undoes.
    const int32_t count = std::clamp(paletteCount, 0, 256);
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t i = 0; i < 256; ++i)
        PutBE16(b, mapAt + 2 * (c * 256 + i), i < count && palette ? uint16_t(palette[3 * i + c] * 256) : 0);
  }
  // The header is complete before any pixel is written, so rows need no later correction of
  // offsets. The fields the row writers use are set after this succeeds.
  if (WriteAt(b.data(), uint32_t(b.size()), uint32_t(baseOffset)) || Error()) return true;

  dataStart = start;
  rowBytes = int32_t(rowSize);
  writeSamples = q;
  width = w;
  height = h;
  samplesPerPixel = int16_t(q);
  stripCount = int32_t(n);
  rowsPerStrip = r;
  try {
    rowBuffer.assign(size_t(rowSize), 0);
  } catch (...) {
    return true;
  }
  return false;
}

bool TiffStream::BeginWriteRGB(int32_t w, int32_t h, float ppm) { return BeginWrite(kRGB, w, h, ppm, nullptr, 0); }
bool TiffStream::BeginWriteGrey(int32_t w, int32_t h, float ppm) { return BeginWrite(kGrey, w, h, ppm, nullptr, 0); }
bool TiffStream::BeginWritePalette(int32_t w, int32_t h, float ppm, const uint8_t* palette, int32_t count) {
  return BeginWrite(kPalette, w, h, ppm, palette, count);
}

int32_t TiffStream::WriteBytesAt(int32_t row, int32_t firstByte, const uint8_t* bytes, uint32_t n) {
  // The byte range must stay within one row, or the write would run into the next.
  if (row < 0 || row >= height || firstByte < 0 || uint64_t(firstByte) + n > uint64_t(rowBytes)) return kErrWriteRange;
  // The place follows from the row number alone, so rows may be written in any order. With data at
  // 204 and rows of 300 bytes, row 2 starts at 804.
  const uint64_t at = uint64_t(uint32_t(baseOffset)) + uint64_t(dataStart) + uint64_t(row) * uint64_t(rowBytes) +
                      uint64_t(firstByte);
  WriteAt(bytes, n, uint32_t(at));
  return Error();
}

int32_t TiffStream::WriteRowRaw(int32_t row, const uint8_t* bytes) {
  return WriteBytesAt(row, 0, bytes, uint32_t(rowBytes));
}

namespace {
// Converts count source pixels (alpha, red, green, blue) into q samples each.
template <typename Convert>
void ConvertPixels(const uint8_t* pixels, int32_t count, int32_t q, uint8_t* out, Convert convert) {
  for (int32_t i = 0; i < count; ++i) convert(pixels + 4 * i, out + q * i);
}
}  // namespace

// Writes count pixels from column first on; pixels points to the first of them, not to the start
// of the row. BeginWriteRGB must have run, as it sets writeSamples and sizes rowBuffer.
int32_t TiffStream::WritePixelsRGB(int32_t row, const uint8_t* pixels, int32_t first, int32_t count) {
  const int32_t q = writeSamples;
  if (count < 0 || first < 0 || int64_t(first) + count > width) return kErrWriteRange;
  ConvertPixels(pixels, count, q, rowBuffer.data(), [q](const uint8_t* p, uint8_t* o) {
    o[0] = p[1];
    o[1] = p[2];
    o[2] = p[3];
    // Alpha moves from the first byte in memory to the last sample in the file, where ConvertRow
    // looks for it.
    if (q == 4) o[3] = p[0];
  });
  return WriteBytesAt(row, first * q, rowBuffer.data(), uint32_t(count * q));
}

int32_t TiffStream::WritePixelsGrey(int32_t row, const uint8_t* pixels, int32_t first, int32_t count) {
  const int32_t q = writeSamples;
  if (count < 0 || first < 0 || int64_t(first) + count > width) return kErrWriteRange;
  ConvertPixels(pixels, count, q, rowBuffer.data(), [q](const uint8_t* p, uint8_t* o) {
    // The weights for red, green and blue add up to 65536, so the shift by 16 brings white back to
    // exactly 255.
    o[0] = uint8_t((p[1] * 19595u + p[2] * 38470u + p[3] * 7471u) >> 16);
    if (q == 2) o[1] = p[0];
  });
  return WriteBytesAt(row, first * q, rowBuffer.data(), uint32_t(count * q));
}

int32_t TiffStream::WriteRowRGB(int32_t row, const uint8_t* pixels) { return WritePixelsRGB(row, pixels, 0, width); }
int32_t TiffStream::WriteRowGrey(int32_t row, const uint8_t* pixels) { return WritePixelsGrey(row, pixels, 0, width); }

// ---- decoders ----

size_t DecodeTiffLzw(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  // A string is a place and a length in the output already written, so decoding one is a single
  // copy rather than a walk along a chain of prefixes.
  struct Str {
    uint32_t pos, len;
  };
  // Not cleared between calls: a code is looked up only if it is below next, and those places were
  // filled since the last reset. It is static to keep 32 KB off the stack, and per thread so that
  // decoders can run side by side.
  static thread_local Str table[4096];
  uint64_t acc = 0;  // the next bits, most significant first, in the low `bits` bits
  uint32_t bits = 0;
  size_t ip = 0;
  uint32_t width = 9, next = 258;
  bool havePrev = false;
  Str prev{0, 0};
  size_t o = 0;
  for (;;) {
    while (bits < width && ip < inSize) {
      acc = (acc << 8) | in[ip++];
      bits += 8;
    }
    // Input that ends without the end code is accepted, and what was decoded so far is returned.
    if (bits < width) break;
    bits -= width;
    const uint32_t code = uint32_t(acc >> bits) & ((1u << width) - 1);
    if (code == 257) break;
    // The reset code returns to 9-bit codes with 258 as the first free one. The code after it
    // defines no string, as there is no previous one to extend.
    if (code == 256) {
      width = 9;
      next = 258;
      havePrev = false;
      continue;
    }
    Str cur;
    if (code < 256) {
      if (o >= outSize) break;
      cur = {uint32_t(o), 1};
      out[o++] = uint8_t(code);
    } else if (code < next && havePrev) {
      const Str s = table[code];
      // A string that would pass the end of the output is dropped whole and decoding stops.
      if (o + s.len > outSize) break;
      std::memmove(out + o, out + s.pos, s.len);
      cur = {uint32_t(o), s.len};
      o += s.len;
    } else if (code == next && havePrev) {
      // The string being defined: the previous one and its own first byte.
      if (o + prev.len + 1 > outSize) break;
      // Codes 65 and 258 after a reset show the case: 258 is still undefined, so it means A plus
      // its own first byte, and the output is AAA.
      std::memmove(out + o, out + prev.pos, prev.len);
      out[o + prev.len] = out[prev.pos];
      cur = {uint32_t(o), prev.len + 1};
      o += prev.len + 1;
    } else {
      break;  // a code that cannot be valid here
    }
    if (havePrev && next < 4096) {
      // The new string is the previous one and the first byte of the current. These lie side by
      // side in the output, so the old position with a length one greater describes it without a
      // copy.
      table[next] = {prev.pos, prev.len + 1};
      ++next;
      // The width grows one code early, as TIFF's LZW does: once code 510 is defined next is 511,
      // and the following code has 10 bits.
      if (next >= 2047)
        width = 12;
      else if (next >= 1023)
        width = 11;
      else if (next >= 511)
        width = 10;
    }
    prev = cur;
    havePrev = true;
  }
  return o;
}

// Returns the bytes written and stops at the end of either buffer. A control byte n from 0 to 127
// copies the next n + 1 bytes, a negative one repeats the next byte 1 - n times, and -128 does
// nothing. FE AA is n = -2 and gives AA three times.
size_t DecodePackBits(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  size_t i = 0, o = 0;
  while (i < inSize && o < outSize) {
    const int8_t n = int8_t(in[i++]);
    if (n >= 0) {
      // The copy is cut to what both buffers still hold. The input index below moves by the full
      // length, so a truncated run ends the loop.
      const size_t run = std::min<size_t>(size_t(n) + 1, std::min(inSize - i, outSize - o));
      std::memcpy(out + o, in + i, run);
      i += size_t(n) + 1;
      o += run;
    } else if (n != -128) {
      if (i >= inSize) break;
      const size_t run = std::min<size_t>(size_t(1 - n), outSize - o);
      std::memset(out + o, in[i++], run);
      o += run;
    }
  }
  return o;
}
