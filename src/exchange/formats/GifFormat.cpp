#include "exchange/formats/GifFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <unistd.h>

#include "exchange/dialogs/SaveAsWindows.h"
#include "exchange/services/FileServices.h"
#include "imaging/RasterLibrary.h"
#include "win/SideFiles.h"
#include "graphics/render/ToolkitImageSink.h"
#include "xvt/xvt.h"

namespace {

FileTypePtr GifType() { return FileTypePtr::ConstructFromCode(TypeCode("GIFf")); }

constexpr int32_t kTableSize = 4096;
constexpr int32_t kStackSize = 8192;
constexpr int32_t kClear = 256;
constexpr int32_t kEnd = 257;
constexpr int32_t kPacketBytes = 254;

// The first row and the step of each interlace pass.
constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};

// The row after row in the interlace passes; false after the last. Passes that start at or below
// the last row are skipped.
bool NextInterlacedRow(int32_t& pass, int32_t& row, int32_t height) {
  row += kPassStep[pass];
  while (row >= height) {
    if (++pass >= 4) return false;
    row = kPassStart[pass];
  }
  return true;
}

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

// The LZW decoder writes each code's whole string at once, from its end back to its start, eight
// indices at a time: each code keeps the last one to eight indices of its string and the code of
// the string before them (whose length is a multiple of eight). A string goes straight into the row,
// or, when it runs past the row's end, into a side buffer whose rest begins the next row. The data
// sub-blocks are read from the file in large chunks and fed into a 64-bit bit buffer.
struct TGifFormat::Decoder {
  static constexpr int32_t kChunk = 1 << 16;
  // Room for the eight-index stores that run past a string's end.
  static constexpr int32_t kSlack = 8;
  int32_t codeSize = 0;
  int32_t initialSize = 0;
  int32_t clearCode = 0;
  int32_t endCode = 0;
  int32_t nextFree = 0;
  int32_t limit = 0;
  int32_t oldCode = 0;
  bool fresh = true;
  bool failed = false;
  // Per code: its string's length less one, its last indices, the code of the rest.
  uint16_t lengthLess1[kTableSize] = {};
  uint8_t tail[kTableSize][8] = {};
  uint16_t head[kTableSize] = {};
  // The bit buffer and the sub-block being read.
  uint64_t bitBuffer = 0;
  int32_t bits = 0;
  int32_t blockLeft = 0;
  bool done = false;
  // File bytes read ahead: [at, have) not yet used.
  int32_t at = 0;
  int32_t have = 0;
  uint8_t chunk[kChunk] = {};
  // The rest of a string that ran past a row's end.
  uint8_t pending[kTableSize + kSlack] = {};
  int32_t pendingAt = 0;
  int32_t pendingEnd = 0;
  // One row of indices.
  std::vector<uint8_t> indices;
  // Colours of the table in force and its entry count.
  uint32_t colours[256] = {};
  int32_t entries = 0;
};

// The LZW string table is kept in an open-addressed table of 8192 slots (at most 4096 codes, so at
// most half full): each slot holds (pixel << 12 | prefix) << 12 | code, 0 when free (codes start at
// 258). Codes are packed into a 64-bit accumulator and the bytes gathered into whole 254-byte
// packets before they are written.
struct TGifFormat::Encoder {
  static constexpr int32_t kSlots = 16384;
  static constexpr int32_t kPackets = 64;
  // The code writer's state, kept in registers by the pixel loop.
  struct Coder {
    uint64_t accumulator = 0;
    int32_t bits = 0;
    int32_t width = 9;
    int32_t maxCode = 511;
    int32_t nextFree = 258;
    int32_t byteCount = 0;
    bool clearPending = false;

    // The code at the current width into the bytes; the width grows when the next free code no
    // longer fits, or goes back to 9 bits after a clear code.
    void Put(int32_t code, uint8_t* bytes) {
      accumulator |= uint64_t(uint32_t(code)) << bits;
      bits += width;
      if (bits >= 32) {
        uint8_t* out = bytes + byteCount;
        out[0] = uint8_t(accumulator);
        out[1] = uint8_t(accumulator >> 8);
        out[2] = uint8_t(accumulator >> 16);
        out[3] = uint8_t(accumulator >> 24);
        byteCount += 4;
        accumulator >>= 32;
        bits -= 32;
      }
      if (clearPending) {
        width = 9;
        maxCode = 511;
        clearPending = false;
      } else if (nextFree > maxCode) {
        ++width;
        maxCode = width == 12 ? kTableSize : (1 << width) - 1;
      }
    }
    // The last bits, padded to a byte.
    void Finish(uint8_t* bytes) {
      while (bits > 0) {
        bytes[byteCount++] = uint8_t(accumulator);
        accumulator >>= 8;
        bits -= 8;
      }
      bits = 0;
      accumulator = 0;
    }
  };

  Coder coder;
  bool started = false;
  int32_t prefix = 0;
  uint32_t slots[kSlots] = {};
  // Per code, the last string found or made from it: (pixel + 1) << 12 | code, 0 for none.
  uint32_t lastChild[kTableSize] = {};
  // The coded bytes not yet written, and the packets they are written as.
  uint8_t bytes[kPackets * kPacketBytes + 16] = {};
  uint8_t packets[kPackets * (kPacketBytes + 1)] = {};

  static uint32_t Slot(uint32_t key) { return (key * 2654435761u) >> 18; }
  void ClearTable() {
    std::memset(slots, 0, sizeof slots);
    std::memset(lastChild, 0, sizeof lastChild);
  }
};

TGifFormat::TGifFormat(const NFSName& file) : TFileImageObject(file, GifType()) {}

TGifFormat::TGifFormat(const NFSName& file, uint32_t w, uint32_t h, float dpi)
    : TFileImageObject(file, GifType(), w, h, dpi) {}

std::unique_ptr<TImageObject> TGifFormat::MakeSampleWriter(const std::string& path, uint32_t w, uint32_t h) {
  auto writer = std::make_unique<TGifFormat>(NFSName(path.c_str()), w, h, resolution);
  writer->SetInterlace(interlace != 0);
  return writer;
}

TGifFormat::~TGifFormat() {
  FreeReading();
  FreeWriting();
  Close();
}

void TGifFormat::GetPixelFormat(int32_t* colour, int32_t* bits) {
  if (colour) *colour = 1;
  if (bits) *bits = 8;
}

bool TGifFormat::HasSignature(const uint8_t* b, size_t n) {
  return n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0);
}

bool TGifFormat::IsGifFile(const NFSName& file) {
  if (file.IsNull()) return false;
  MBString path;
  file->GetNativePath(path);
  const int fd = outsidefile::OpenRegular(path.CStr());
  if (fd < 0) return false;
  uint8_t b[6] = {};
  const ssize_t n = ::read(fd, b, sizeof b);
  ::close(fd);
  return n > 0 && HasSignature(b, size_t(n));
}

// ---- the band walk ----

IntRect TGifFormat::GetTransferBand() {
  walkPass = 0;
  walkRow = 0;
  if (writing && !interlace) return IntRect(0, 0, int32_t(width), std::min(rowsPerBand, int32_t(height)));
  return IntRect(0, 0, int32_t(width), 1);
}

int32_t TGifFormat::NextTransferBand(IntRect& band, const IntRect&) {
  const int32_t h = int32_t(height);
  if (writing && !interlace) {
    walkRow += rowsPerBand;
    if (walkRow >= h) return kErrNoMoreBands;
    band = IntRect(0, walkRow, int32_t(width), std::min(walkRow + rowsPerBand, h));
    return 0;
  }
  if (interlace) {
    if (!NextInterlacedRow(walkPass, walkRow, h)) return kErrNoMoreBands;
  } else if (++walkRow >= h) {
    return kErrNoMoreBands;
  }
  band = IntRect(0, walkRow, int32_t(width), walkRow + 1);
  return 0;
}

// ---- reading ----

int32_t TGifFormat::ReadBytes(void* out, uint32_t count) {
  if (!stream.Get()) return kErrBadFile;
  return stream->Read(out, 1, count) == count ? 0 : kErrBadFile;
}

int32_t TGifFormat::ReadColorTable(std::vector<uint32_t>& table, uint32_t entries) {
  uint8_t rgb[768];
  if (ReadBytes(rgb, entries * 3) != 0) return kErrBadFile;
  table.resize(entries);
  for (uint32_t i = 0; i < entries; ++i)
    table[i] = (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
  return 0;
}

int32_t TGifFormat::ReadDataBlock(uint8_t* out, uint32_t& count) {
  uint8_t n = 0;
  count = 0;
  if (ReadBytes(&n, 1) != 0) return kErrBadFile;
  if (n && ReadBytes(out, n) != 0) return kErrBadFile;
  count = n;
  return 0;
}

int32_t TGifFormat::SkipExtension() {
  uint8_t skip[255];
  uint32_t n = 0;
  do {
    if (ReadDataBlock(skip, n) != 0) return kErrBadFile;
  } while (n != 0);
  return 0;
}

int16_t TGifFormat::ReadHeader(int32_t& err) {
  FreeReading();
  err = kErrBadFile;
  uint8_t b[13];
  if (ReadBytes(b, 6) != 0 || !HasSignature(b, 6)) return 0;
  if (ReadBytes(b, 7) != 0) return 0;
  if ((b[4] & 0x80) && ReadColorTable(globalTable, 2u << (b[4] & 7)) != 0) return 0;
  uint8_t next = 0;
  if (ReadBytes(&next, 1) != 0) return 0;
  while (next == '!') {
    uint8_t label = 0;
    if (ReadBytes(&label, 1) != 0 || SkipExtension() != 0 || ReadBytes(&next, 1) != 0) return 0;
  }
  if (next == ';') return 0;  // no image
  if (ReadBytes(b, 9) != 0) return 0;
  const uint32_t w = Le16(b + 4), h = Le16(b + 6);
  const uint8_t flags = b[8];
  inForce = globalTable.empty() ? nullptr : &globalTable;
  if (flags & 0x80) {
    if (ReadColorTable(localTable, 1u << ((flags & 7) + 1)) != 0) return 0;
    inForce = &localTable;
  }
  interlace = (flags & 0x40) ? 1 : 0;
  pass = 0;
  row = 0;
  uint8_t size = 0;
  if (ReadBytes(&size, 1) != 0) return 0;
  // Sizes the code tables cannot hold, an image without pixels or without any colour table.
  // A header past the pixel ceiling is refused before any copy of it is begun.
  if (uint64_t(w) * h > raster::kMostPixels) {
    err = kErrTooManyPixels;
    return 0;
  }
  if (size < 1 || size > 11 || w == 0 || h == 0 || !inForce) return 0;
  SetWidth(w);
  SetHeight(h);
  decoder.reset(new (std::nothrow) Decoder);
  if (!decoder) {
    err = kErrNoMemory;
    return 0;
  }
  decoder->entries = int32_t(inForce->size());
  std::copy(inForce->begin(), inForce->end(), decoder->colours);
  StartDecoder(size);
  err = 0;
  return 1;
}

void TGifFormat::StartDecoder(int32_t size) {
  Decoder& d = *decoder;
  d.initialSize = size;
  // Roots stand for themselves; they never change.
  for (int32_t i = 0; i < (1 << size) && i < 256; ++i) {
    d.lengthLess1[i] = 0;
    d.tail[i][0] = uint8_t(i);
  }
  ResetTables();
  d.bitBuffer = 0;
  d.bits = 0;
  d.blockLeft = 0;
  d.done = false;
  d.fresh = true;
  d.failed = false;
  d.pendingAt = d.pendingEnd = 0;
}

void TGifFormat::ResetTables() {
  Decoder& d = *decoder;
  const int32_t size = d.initialSize;
  d.clearCode = 1 << size;
  d.endCode = d.clearCode + 1;
  d.codeSize = size + 1;
  d.nextFree = d.clearCode + 2;
  d.limit = 2 * d.clearCode;
}

bool TGifFormat::FillChunk() {
  Decoder& d = *decoder;
  d.at = 0;
  d.have = stream.Get() ? int32_t(stream->Read(d.chunk, 1, Decoder::kChunk)) : 0;
  return d.have > 0;
}

int32_t TGifFormat::DecodeIndices(uint8_t* out, int32_t count) {
  Decoder& d = *decoder;
  if (d.failed) return -1;
  int32_t x = 0;
  if (d.pendingAt < d.pendingEnd) {
    const int32_t n = std::min(count, d.pendingEnd - d.pendingAt);
    std::memcpy(out, d.pending + d.pendingAt, size_t(n));
    d.pendingAt += n;
    x = n;
  }
  // The hot state lives in locals (the index stores could alias the decoder's fields).
  uint64_t buffer = d.bitBuffer;
  int32_t bits = d.bits, blockLeft = d.blockLeft, at = d.at, have = d.have;
  int32_t codeSize = d.codeSize, nextFree = d.nextFree, limit = d.limit, oldCode = d.oldCode;
  bool fresh = d.fresh, done = d.done;
  const int32_t clear = d.clearCode, endCode = d.endCode;
  const uint8_t* const chunk = d.chunk;
  uint16_t* const lengthLess1 = d.lengthLess1;
  uint8_t(*const tail)[8] = d.tail;
  uint16_t* const head = d.head;

  const auto fill = [&]() -> bool {
    d.at = at;
    if (!FillChunk()) return false;
    at = d.at;
    have = d.have;
    return true;
  };
  // At least codeSize bits in the buffer; false when the data ends first.
  const auto refill = [&]() -> bool {
    while (bits < codeSize) {
      if (blockLeft == 0) {
        // The next sub-block; the empty one ends the data.
        if (done || (at == have && !fill())) return false;
        blockLeft = chunk[at++];
        if (blockLeft == 0) {
          done = true;
          return false;
        }
      }
      if (at == have && !fill()) return false;
      if (blockLeft >= 8 && have - at >= 8) {
        uint64_t v = 0;
        std::memcpy(&v, chunk + at, 8);
        const int32_t n = (63 - bits) >> 3;
        buffer = (buffer | v << bits) & ((uint64_t(1) << (bits + 8 * n)) - 1);
        bits += 8 * n, at += n, blockLeft -= n;
      } else {
        buffer |= uint64_t(chunk[at++]) << bits;
        bits += 8, --blockLeft;
      }
    }
    return true;
  };
  const auto next = [&]() -> int32_t {
    if (bits < codeSize && !refill()) return -1;
    const int32_t code = int32_t(buffer & ((1u << codeSize) - 1));
    buffer >>= codeSize;
    bits -= codeSize;
    return code;
  };

  int32_t result = 0;
  while (x < count) {
    int32_t code = next();
    if (code < 0) {
      result = -1;
      break;
    }
    if (fresh || code == clear) {
      if (!fresh) codeSize = d.initialSize + 1, nextFree = clear + 2, limit = 2 * clear;
      fresh = false;
      while (code == clear)
        if ((code = next()) < 0) break;
      // The first code after a clear must be a colour index.
      if (code < 0 || code >= clear || code > 255) {
        result = -1;
        break;
      }
      oldCode = code;
      out[x++] = uint8_t(code);
      continue;
    }
    int32_t len = 0;
    if (code < clear) {
      // Roots past 255 are indices no colour table holds.
      len = code > 255 ? 0 : 1;
    } else if (code < nextFree && code != endCode) {
      len = lengthLess1[code] + 1;
    } else if (code == nextFree) {
      // Only the code being defined may be used ahead of its definition: the previous string and
      // its own first index.
      len = lengthLess1[oldCode] + 2;
    }
    // Else the end code before the image is complete, or a code not defined yet.
    if (len == 0) {
      result = -1;
      break;
    }
    uint8_t* const dst = x + len <= count ? out + x : d.pending;
    const bool ahead = code == nextFree;
    int32_t c = ahead ? oldCode : code;
    const int32_t n = ahead ? len - 1 : len;
    uint8_t* p = dst + n - (((n - 1) & 7) + 1);
    std::memcpy(p, tail[c], 8);
    while (p > dst) {
      c = head[c];
      p -= 8;
      std::memcpy(p, tail[c], 8);
    }
    if (ahead) dst[n] = dst[0];
    if (nextFree < kTableSize) {
      const int32_t oldLength = lengthLess1[oldCode] + 1;
      lengthLess1[nextFree] = uint16_t(oldLength);
      if (oldLength & 7) {
        std::memcpy(tail[nextFree], tail[oldCode], 8);
        tail[nextFree][oldLength & 7] = dst[0];
        head[nextFree] = head[oldCode];
      } else {
        tail[nextFree][0] = dst[0];
        head[nextFree] = uint16_t(oldCode);
      }
      if (++nextFree >= limit && limit < kTableSize) {
        limit *= 2;
        ++codeSize;
      }
    }
    oldCode = code;
    if (dst == d.pending) {
      const int32_t m = count - x;
      std::memcpy(out + x, d.pending, size_t(m));
      d.pendingAt = m;
      d.pendingEnd = len;
      x = count;
    } else {
      x += len;
    }
  }
  d.bitBuffer = buffer;
  d.bits = bits, d.blockLeft = blockLeft, d.at = at, d.have = have;
  d.codeSize = codeSize, d.nextFree = nextFree, d.limit = limit, d.oldCode = oldCode;
  d.fresh = fresh, d.done = done;
  if (result != 0) d.failed = true;
  return result;
}

int32_t TGifFormat::ReadRow(uint32_t* out, int32_t count) {
  if (!decoder || writing || count <= 0) return kErrBadFile;
  Decoder& d = *decoder;
  const int32_t W = int32_t(width);
  if (d.indices.size() != size_t(W) + Decoder::kSlack) {
    try {
      d.indices.resize(size_t(W) + Decoder::kSlack);
    } catch (const std::bad_alloc&) {
      return kErrNoMemory;
    }
  }
  const uint8_t* const in = d.indices.data();
  if (DecodeIndices(d.indices.data(), W) != 0) return kErrBadFile;
  uint8_t most = 0;
  for (int32_t x = 0; x < W; ++x) most = std::max(most, in[x]);
  if (int32_t(most) >= d.entries) {
    d.failed = true;
    return kErrBadFile;
  }
  const uint32_t* colours = d.colours;
  if (count == W) {
    for (int32_t x = 0; x < W; ++x) out[x] = colours[in[x]];
  } else {
    for (int32_t k = 0; k < count; ++k) out[k] = colours[in[int64_t(k) * W / count]];
  }
  AdvanceRow();
  return 0;
}

void TGifFormat::AdvanceRow() {
  if (interlace) {
    if (!NextInterlacedRow(pass, row, int32_t(height))) row = int32_t(height);
  } else {
    ++row;
  }
}

int16_t TGifFormat::BeginAsSource(int32_t& err, const IntRect&) {
  FreeWriting();
  writing = false;
  err = OpenForRead();
  if (err != 0) return 0;
  if (!ReadHeader(err)) {
    FreeReading();
    Close();
    return 0;
  }
  return 1;
}

int16_t TGifFormat::GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) {
  err = 0;
  for (int32_t k = 0; k < rect.Height() && k < buffer.height; ++k) {
    err = ReadRow(buffer.RowAddress(k), buffer.width);
    if (err != 0) return 0;
  }
  return 1;
}

int16_t TGifFormat::EndAsSource(int32_t& err) {
  FreeReading();
  err = Close();
  return err == 0;
}

void TGifFormat::AbortSource() {
  FreeReading();
  Close();
}

void TGifFormat::FreeReading() {
  decoder.reset();
  std::vector<uint32_t>().swap(globalTable);
  std::vector<uint32_t>().swap(localTable);
  inForce = nullptr;
}

// ---- writing ----

int32_t TGifFormat::WriteBytes(const void* data, uint32_t count) {
  if (writeError != 0) return writeError;
  if (!stream.Get() || stream->Write(data, 1, count) != count) {
    writeError = stream.Get() && stream->Error() ? stream->Error() : int32_t(kErrWrite);
  }
  return writeError;
}

int16_t TGifFormat::BeginAsDest(int32_t& err, const IntRect& peer) {
  FreeReading();
  FreeWriting();
  writing = true;
  writeError = 0;
  // The format's sizes are 16-bit.
  if (width == 0 || height == 0 || width > 65535 || height > 65535) {
    err = kErrWrite;
    return 0;
  }
  if (!TFileImageObject::BeginAsDest(err, peer)) return 0;

  palette.assign(256, 0);
  XVT_PALETTE stock = xvt_palet_create(XVT_PALETTE_STOCK, NULL_WIN);
  if (stock) {
    xvt_palet_get_colors(stock, reinterpret_cast<COLOR*>(palette.data()), 256);
    xvt_palet_destroy(stock);
  }
  uint8_t header[13 + 768 + 11];
  uint8_t* p = header;
  std::memcpy(p, "GIF87a", 6);
  p += 6;
  auto put16 = [&p](uint32_t v) {
    *p++ = uint8_t(v & 0xFF);
    *p++ = uint8_t(v >> 8);
  };
  put16(width);
  put16(height);
  *p++ = 0xE7;
  *p++ = 0;
  *p++ = 0;
  for (uint32_t c : palette) {
    *p++ = uint8_t(c >> 16);
    *p++ = uint8_t(c >> 8);
    *p++ = uint8_t(c);
  }
  *p++ = ',';
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  *p++ = interlace ? 0x40 : 0;
  *p++ = 8;
  if (WriteBytes(header, uint32_t(p - header)) != 0) {
    err = writeError;
    CloseAndDelete();
    return 0;
  }

  rowsPerBand = int32_t(262144u / (4u * width)) / 4 * 4;
  rowsPerBand = std::max(1, std::min(rowsPerBand, int32_t(height)));
  encoder.reset(new (std::nothrow) Encoder);
  if (!encoder) {
    err = kErrNoMemory;
    CloseAndDelete();
    return 0;
  }
  err = 0;
  return 1;
}

int16_t TGifFormat::PutRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) {
  if (!encoder || !writing) {
    err = kErrWrite;
    return 0;
  }
  const int32_t w = std::min(buffer.width, int32_t(width));
  const int32_t h = std::min(buffer.height, rect.Height());
  if (w <= 0 || h <= 0) {
    err = 0;
    return 1;
  }
  // The palette image's colour map gives each colour its index, row by row; a narrower buffer
  // leaves the rest of the row at index 0.
  if (!bandImage) {
    bandImage.reset(new (std::nothrow) TPaletteImageSink(IntRect(0, 0, 1, 1)));
    if (!bandImage || !bandImage->IsValid()) {
      bandImage.reset();
      err = kErrNoMemory;
      return 0;
    }
    bandImage->SetColourTable(256, reinterpret_cast<const COLOR*>(palette.data()));
  }
  indices.assign(width, 0);
  const TPaletteImageSink& map = *bandImage;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = indices.data();
    map.MapColoursToIndices(buffer.RowAddress(y), out, w);
    EncodeIndices(out, indices.size());
  }
  err = writeError;
  return err == 0;
}

void TGifFormat::EncodeIndices(const uint8_t* in, size_t count) {
  Encoder& e = *encoder;
  size_t i = 0;
  if (count == 0) return;
  if (!e.started) {
    e.started = true;
    e.prefix = in[i++];
    e.ClearTable();
    e.coder.Put(kClear, e.bytes);
  }
  uint32_t* const slots = e.slots;
  uint32_t* const lastChild = e.lastChild;
  uint8_t* const bytes = e.bytes;
  Encoder::Coder k = e.coder;
  int32_t prefix = e.prefix;
  for (; i < count; ++i) {
    const uint32_t c = in[i];
    const uint32_t last = lastChild[prefix];
    if (last >> 12 == c + 1) {
      prefix = int32_t(last & 0xFFF);
      continue;
    }
    const uint32_t key = c << 12 | uint32_t(prefix);
    uint32_t slot = Encoder::Slot(key);
    for (;;) {
      const uint32_t entry = slots[slot];
      if (entry == 0) break;
      if (entry >> 12 == key) {
        lastChild[prefix] = (c + 1) << 12 | (entry & 0xFFF);
        prefix = int32_t(entry & 0xFFF);
        goto found;
      }
      slot = (slot + 1) & (Encoder::kSlots - 1);
    }
    k.Put(prefix, bytes);
    if (k.nextFree < kTableSize) {
      lastChild[prefix] = (c + 1) << 12 | uint32_t(k.nextFree);
      prefix = int32_t(c);
      slots[slot] = key << 12 | uint32_t(k.nextFree++);
    } else {
      prefix = int32_t(c);
      e.ClearTable();
      k.nextFree = 258;
      k.clearPending = true;
      k.Put(kClear, bytes);
    }
    if (k.byteCount >= Encoder::kPackets * kPacketBytes) {
      e.coder = k;
      WritePackets(false);
      k.byteCount = e.coder.byteCount;
    }
  found:;
  }
  e.coder = k;
  e.prefix = prefix;
}

// The whole packets of the coded bytes, or with last every byte; the rest stays for the next call.
void TGifFormat::WritePackets(bool last) {
  Encoder& e = *encoder;
  int32_t done = 0;
  uint8_t* out = e.packets;
  while (e.coder.byteCount - done >= kPacketBytes || (last && e.coder.byteCount > done)) {
    const int32_t n = std::min(kPacketBytes, e.coder.byteCount - done);
    *out++ = uint8_t(n);
    std::memcpy(out, e.bytes + done, size_t(n));
    out += n;
    done += n;
  }
  if (out != e.packets) WriteBytes(e.packets, uint32_t(out - e.packets));
  std::memmove(e.bytes, e.bytes + done, size_t(e.coder.byteCount - done));
  e.coder.byteCount -= done;
}

int32_t TGifFormat::EndWrite() {
  if (!encoder) return kErrWrite;
  Encoder& e = *encoder;
  e.coder.Put(e.started ? e.prefix : kClear, e.bytes);
  e.coder.Put(kEnd, e.bytes);
  e.coder.Finish(e.bytes);
  WritePackets(true);
  const uint8_t tail[2] = {0, ';'};
  WriteBytes(tail, 2);
  return writeError;
}

int16_t TGifFormat::EndAsDest(int32_t& err, TProgressMonitor*) {
  err = EndWrite();
  FreeWriting();
  if (err != 0) {
    CloseAndDelete();
    writing = false;
    return 0;
  }
  err = Close();
  writing = false;
  return err == 0;
}

void TGifFormat::AbortDest() {
  FreeWriting();
  CloseAndDelete();
  writing = false;
}

void TGifFormat::FreeWriting() {
  encoder.reset();
  bandImage.reset();
  std::vector<uint32_t>().swap(palette);
  std::vector<uint8_t>().swap(indices);
}

// ---- the file services' object ----

int32_t GifImageObject::ShowOptions(int32_t kind) {
  if (kind == 1 || kind == 3) return RunSaveAsGif(this, kind == 3);
  if (kind == 2) return RunSimpleSaveAs(this);
  return kind;
}

int32_t GifImageObject::CheckDiskSpace() {
  const int32_t err = TGifFormat::CheckDiskSpace();
  if (err != 0) return err;
  return TFileServices::CheckTempDiskSpace(fileName, EstimateSize());
}
