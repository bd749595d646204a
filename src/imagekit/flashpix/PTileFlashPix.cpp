/*
 * Converts FlashPix tiles between their coded bytes in the level's data stream and four-byte
 * pixels in the image's working type. A read first makes sure the tile's table entry is known,
 * keeps pixels that still match the view, and otherwise has Produce allocate memory, call Decode,
 * and then apply view effects, type conversion and alpha handling in that order. CopyRect serves
 * rectangles without touching the tile's own pixels, decoding into a block of its own when it
 * must. Write goes the other way: it pads and converts the pixels, picks a codec, and puts the
 * result over the old bytes or at the stream's end. Tiles of a level share its stream, its loaded
 * JPEG tables and its table selector, so coding one tile can change what later tiles use.
 */
#include "imagekit/flashpix/PTileFlashPix.h"
#include "imagekit/jpeg/VectorLevel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "imagekit/core/ColorTwist.h"
#include "imagekit/core/PixelTypes.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FlashPixFile.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "imagekit/flashpix/PResolutionFlashPix.h"
#include "imagekit/jpeg/TileCompressor.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEStream.h"
#include "imagekit/view/Filtering.h"
#include "imagekit/view/PImageView.h"

namespace {

// Longest coded tile accepted: a tile's raw bytes several times over.
constexpr int64_t kMaxCodedFactor = 8;

// Null when there is no toolkit context or codec table, so callers test the result before use.
PTileCompressor* Codec(int kind) {
  TileCodecTable* t = gToolkitContext ? gToolkitContext->GetCodecTable() : nullptr;
  return t ? t->Get(kind) : nullptr;
}

// Marks a compressor in use for a scope.
struct Borrow {
  // A null codec is accepted. The destructor clears the mark on every way out of the scope,
  // including the breaks in the codec switches; the mark is a flag and not a count, so two scopes
  // on one compressor must not nest.
  explicit Borrow(PTileCompressor* c) : codec(c) {
    if (codec) codec->inUse = 1;
  }
  ~Borrow() {
    if (codec) codec->inUse = 0;
  }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  PTileCompressor* codec;
};

// Marks PTile's shared scratch buffer as taken for a scope. The end of the scope sets the mark to
// false whatever it was before.
struct ScratchInUse {
  ScratchInUse() { PTile::SetScratchInUse(true); }
  ~ScratchInUse() { PTile::SetScratchInUse(false); }
  ScratchInUse(const ScratchInUse&) = delete;
  ScratchInUse& operator=(const ScratchInUse&) = delete;
};

// Callback through which FilterTile fetches source pixels. The cast is unchecked, so the tile must
// be a PTileFlashPix.
bool FilterCopy(PTile* tile, uint8_t* dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t row) {
  return tile && static_cast<PTileFlashPix*>(tile)->CopyRect(dest, x, y, w, h, row);
}

// Bytes of a pixel that a type uses (a mask over bytes 0..3).
uint8_t UsedBytes(int32_t type) {
  // Bit k stands for byte k: 0xE (binary 1110) means bytes 1 to 3 carry colour and byte 0 is
  // spare.
  switch (type) {
    case 0: case 3: return 0xE;
    case 6: case 9: return 0x8;
    case 7: case 8: return 0xC;
    default: return 0xF;
  }
}

// Compares each pixel with the first in the bytes its type uses. Spare bytes are ignored, since a
// difference there is no difference in colour.
bool SingleColour(const uint8_t* block, int32_t count, int32_t type) {
  const uint8_t used = UsedBytes(type);
  for (int32_t i = 1; i < count; ++i)
    for (int k = 0; k < 4; ++k)
      if ((used >> k & 1) && block[i * 4 + k] != block[k]) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pixel rows

void CopyPixelRect(const uint8_t* s, uint8_t* d, int32_t rows, int32_t bytes, int32_t sStep, int32_t dStep) {
  // Steps are in bytes and may exceed the row's bytes, which lets one side be a whole tile and the
  // other a cropped one. Source and destination must not overlap, because memcpy does the work.
  for (int32_t r = 0; r < rows; ++r) std::memcpy(d + size_t(r) * dStep, s + size_t(r) * sStep, size_t(bytes));
}

void FillWithPixel(uint8_t* d, int32_t w, int32_t h, uint32_t v) {
  const size_t n = size_t(w) * size_t(h);
  for (size_t i = 0; i < n; ++i) std::memcpy(d + i * 4, &v, 4);
}

// Drops byte 0 of each pixel and closes up the other three. The count is fixed at 4096 pixels, a
// 64 by 64 tile.
void PixelRows32To24Portable(const uint8_t* s, uint8_t* d) {
  for (int32_t i = 0; i < 4096; ++i) {
    d[i * 3] = s[i * 4 + 1];
    d[i * 3 + 1] = s[i * 4 + 2];
    d[i * 3 + 2] = s[i * 4 + 3];
  }
}

void PixelRows32To24(const uint8_t* s, uint8_t* d) { PixelsNarrow(s, d, 4096); }

// Paints diagonal stripes that mark a tile whose data could not be decoded. The block must hold
// side * side four-byte pixels.
void FPXFillDamaged(uint8_t* block, int32_t side) {
  static const uint32_t kPattern[8] = {0x007F7F7F, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
                                       0x007F7F7F, 0x00000000, 0x00000000, 0x00000000};
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      // Adding 8 before the second remainder keeps the index in 0..7 where x is less than y: x =
      // 0, y = 3 gives -3, then 5, a black pixel.
      const uint32_t v = kPattern[((x - y) % 8 + 8) % 8];
      std::memcpy(block + (size_t(y) * side + x) * 4, &v, 4);
    }
}

// ---------------------------------------------------------------------------------------------
// Construction

PTileFlashPix::PTileFlashPix() { codecKind = CodecKind(0); }
PTileFlashPix::~PTileFlashPix() = default;

// Maps the compression number of a tile table entry to the codec number used here: 0 is raw, 1 a
// single colour, 2 to 4 JPEG. Other numbers give -1, which has no case of its own in Decode or
// Write and ends in their default branch.
int32_t PTileFlashPix::CodecKind(int32_t c) {
  switch (c) {
    case 0: return 0;
    case 1: return 6;
    case 2: case 3: case 4: return 7;
    default: return -1;
  }
}

PResolutionFlashPix* PTileFlashPix::FpxLevel() const { return static_cast<PResolutionFlashPix*>(level); }

void PTileFlashPix::InitFromLevel(PResolutionLevel* lv, int32_t offset, int32_t length, int32_t i) {
  PTile::InitFromLevel(lv, offset, length, i);
  codecKind = CodecKind(fpxCompression);
  if (PResolutionFlashPix* l = FpxLevel()) {
    jpegQuality = l->jpegQuality;
    channelCount = int16_t(l->channelCount);
    // A raw tile that already has a place in the file holds just the level's channels for each
    // pixel, so it goes through the packing codec unless there are four.
    if (fpxCompression == 0 && offset >= 0 && l->channelCount != 4) codecKind = 2;
  }
}

void PTileFlashPix::InitFromEntry(PResolutionFlashPix* lv, int32_t offset, int32_t length, int32_t i,
                                  int32_t compression, uint32_t subtype) {
  // These are set before InitFromLevel, which derives codecKind from fpxCompression. Clearing
  // entryPending is what lets Read and CopyRect go on.
  fpxCompression = compression;
  fpxSubtype = subtype;
  compressionKind = compression;
  entryPending = 0;
  InitFromLevel(lv, offset, length, i);
}

// ---------------------------------------------------------------------------------------------
// JPEG tables

bool PTileFlashPix::LoadJpegTables(PFileFlashPix* file) {
  PResolutionFlashPix* l = FpxLevel();
  if (!l || !file) return false;
  // The top byte of the sub-type names the tables: 0x02000000 selects set 2. Selector 0 loads
  // nothing and succeeds.
  const uint8_t selector = uint8_t(fpxSubtype >> 24);
  l->reloadTables = 0;
  if (selector == 0) return true;
  if (l->jpegTables && l->loadedSelector == selector) return true;
  // The old tables go before the new ones are looked up. If a later step fails, jpegTables stays
  // null, so the test above cannot match the old selector and the next tile tries again.
  ToolkitDelete(l->jpegTables);
  l->jpegTables = nullptr;
  l->jpegTablesLength = 0;
  OLEProperty* p = nullptr;
  if (!file->GetContentsProperty(kFPXJpegTables + (uint32_t(selector) << 16), &p)) return false;
  const OLEBlob* b = p->GetBlob();
  // The size comes from the file, so it is held to the compressor's capacity before memory is
  // allocated for it.
  if (!b || !b->pBlobData || b->cbSize == 0 || b->cbSize > PTileJpegCompressor::kTablesCapacity) return false;
  l->jpegTables = static_cast<uint8_t*>(ToolkitNew(b->cbSize));
  if (!l->jpegTables) return false;
  std::memcpy(l->jpegTables, b->pBlobData, b->cbSize);
  l->jpegTablesLength = int32_t(b->cbSize);
  l->loadedSelector = selector;
  l->reloadTables = 1;
  return true;
}

// Counts the one-byte selectors still free, taking the larger of the level count and the highest
// selector recorded in the file as used. With 6 levels and a recorded maximum of 9, 246 are left.
int32_t PTileFlashPix::FreeJpegSelectors(PFileFlashPix* file) {
  OLEProperty* p = nullptr;
  uint32_t used = uint32_t(Image() ? Image()->levelCount : 0);
  if (file && file->GetContentsProperty(kFPXMaxJpegTable, &p)) used = std::max(used, p->GetUInt32());
  return used >= 255 ? 0 : int32_t(255 - used);
}

// Makes sure the file holds the tables the tile was just coded with, and that the tile's sub-type
// names them. The level's own selector is tried first; if it is taken by different tables, another
// is found and both the level's default and this tile's sub-type are switched to it.
bool PTileFlashPix::StoreJpegTables(PFileFlashPix* file, const uint8_t* header, uint32_t length) {
  PResolutionFlashPix* l = FpxLevel();
  if (!l || !file) return false;
  uint8_t s = l->tablesSelector;
  if (s == 0) return true;
  OLEProperty* p = nullptr;
  uint32_t id = kFPXJpegTables + (uint32_t(s) << 16);
  if (file->GetContentsProperty(id, &p)) {
    const OLEBlob* b = p->GetBlob();
    if (b && b->pBlobData && b->cbSize == length && std::memcmp(b->pBlobData, header, length) == 0)
      return true;
    // Other tables (another quality, the level's own Huffman tables) are kept under a selector of
    // their own: one that holds the same tables, else one past the largest.
    uint32_t next = uint32_t(Image() ? Image()->levelCount : 0) + 1;
    if (file->GetContentsProperty(kFPXMaxJpegTable, &p)) next = std::max(next, p->GetUInt32() + 1);
    // Looks for the same bytes under a selector already in use before spending a new one. With 5
    // levels and a recorded maximum of 7, next is 8 and selectors 1 to 7 are compared.
    for (uint32_t k = 1; k < next && k <= 255; ++k) {
      if (k == s || !file->GetContentsProperty(kFPXJpegTables + (k << 16), &p)) continue;
      const OLEBlob* o = p->GetBlob();
      if (o && o->pBlobData && o->cbSize == length && std::memcmp(o->pBlobData, header, length) == 0) {
        l->tablesSelector = uint8_t(k);
        l->defaultJpegSubtype = (k << 24) | (l->defaultJpegSubtype & 0x00FFFFFFu);
        fpxSubtype = (k << 24) | (fpxSubtype & 0x00FFFFFFu);
        return true;
      }
    }
    while (next <= 255 && file->GetContentsProperty(kFPXJpegTables + (next << 16), &p)) ++next;
    // A selector has to fit the top byte of the sub-type. When none is left, the caller treats the
    // tile as failed.
    if (next > 255) return false;
    s = uint8_t(next);
    l->tablesSelector = s;
    l->defaultJpegSubtype = (uint32_t(s) << 24) | (l->defaultJpegSubtype & 0x00FFFFFFu);
    fpxSubtype = (uint32_t(s) << 24) | (fpxSubtype & 0x00FFFFFFu);
    id = kFPXJpegTables + (uint32_t(s) << 16);
  }
  OLEBlob blob{length, const_cast<uint8_t*>(header)};
  if (!file->NewContentsProperty(id, VT_BLOB, &p) || !p->SetBlob(&blob)) return false;
  // The recorded maximum is raised here and not lowered, as both the search above and
  // FreeJpegSelectors rely on it covering the stored tables.
  if (file->GetContentsProperty(kFPXMaxJpegTable, &p)) {
    if (p->GetUInt32() < s) p->SetUInt32(s);
  } else {
    if (!file->NewContentsProperty(kFPXMaxJpegTable, VT_UI4, &p)) return false;
    p->SetUInt32(s);
  }
  // The contents are committed here, which in Write comes before the tile's coded bytes reach the
  // data stream.
  return file->ImageContents() && file->ImageContents()->Commit();
}

// ---------------------------------------------------------------------------------------------
// Contrast

bool PTileFlashPix::ApplyContrast(float c, int32_t type, uint8_t* px, int32_t count) {
  // ch lists the bytes that take the contrast and a is the alpha byte, as they lie in each pixel
  // type. Other types return false with the pixels unchanged.
  int ch[3], nch, a;
  switch (type) {
    case 0: case 1: ch[0] = 1; ch[1] = 2; ch[2] = 3; nch = 3; a = 0; break;
    case 2: ch[0] = 0; ch[1] = 1; ch[2] = 2; nch = 3; a = 3; break;
    case 6: case 7: ch[0] = 3; nch = 1; a = 2; break;
    case 8: ch[0] = 2; nch = 1; a = 3; break;
    default: return false;
  }
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) {
    // A power curve around 0.43: the large constant is about 1 / 0.43, so that level stays put for
    // any exponent and c = 1 changes nothing. With c = 2, 64 becomes 37 and 128 becomes 148. The
    // cap at 0.999 keeps the entry at 255 or less.
    float v = float(std::pow(double(i) / 256.0 * 2.3255813566654555, double(c)) * 0.43);
    if (v >= 1.0f) v = 0.999f;
    table[i] = uint8_t(int32_t(v * 256.0f));
  }
  const bool alpha = PixelTypeHasAlpha(type);
  float w[256];
  // Colour that is multiplied by alpha needs a further factor of alpha to the power 1 - c to stay
  // in proportion after the curve. For c = 0.5 and alpha 64 the weight is 0.5. The cap also
  // catches the infinite result of alpha 0 when c is above 1.
  if (alpha)
    for (int i = 0; i < 256; ++i) w[i] = std::min(float(std::pow(double(i) / 256.0, double(1.0f - c))), 0.999f);
  for (int32_t n = 0; n < count; ++n, px += 4) {
    for (int k = 0; k < nch; ++k) {
      uint8_t& b = px[ch[k]];
      if (!alpha) {
        b = table[b];
      } else {
        const int32_t v = int32_t(float(table[b]) * w[px[a]]);
        b = uint8_t(std::clamp(v, 0, 255));
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool PTileFlashPix::Load() { return Read(false); }
bool PTileFlashPix::LoadPixels() { return Read(true); }

// Tells whether the pixels in memory can be used as they are. Pixels that came from the file can
// be decoded again, so they are kept only while their type and the view they were made for still
// match.
bool PTileFlashPix::KeepsPixels(bool) {
  if (!pixels) return false;
  PHierarchicalImage* img = Image();
  if (!img) return true;
  // Pixels not yet in the file are the only copy.
  if (writtenCount > 0 || filePosition < 0) return true;
  PImageView* view = PImageView::FirstViewOf(img);
  // Produce stamps the tile with the view's revision and the effects flag; a change in either
  // means the effects in the pixels are out of date.
  const bool sameView = !view || (view->revision == viewRevision && img->subclassFlag == viewEffects);
  return pixelType == img->tilePixelType && sameView;
}

// Has the level read the table block that holds this tile's entry. The result is not returned, so
// callers test entryPending afterwards: still set means the entry could not be had.
void PTileFlashPix::EnsureEntry() {
  if (entryPending && FpxLevel()) FpxLevel()->ReadTableEntries(index);
}

// The entry must come first, because KeepsPixels and Produce both decide by filePosition.
bool PTileFlashPix::Read(bool fromLoadPixels) {
  EnsureEntry();
  if (entryPending) return false;
  if (KeepsPixels(fromLoadPixels)) return true;
  return Produce();
}

// Decodes a whole tile into block, which must hold side * side four-byte pixels even for a tile
// cut off by the image edge. The caller sets pixelType to the stored type first; it is changed
// here when the unpacking already gives the working type. On failure the file is told, the block
// gets the damage pattern and the result is false.
bool PTileFlashPix::Decode(uint8_t* block, bool privateBuffers) {
  PResolutionFlashPix* l = FpxLevel();
  auto* img = static_cast<PFlashPixImage*>(Image());
  PFileFlashPix* file = img->FpxFile();
  const int32_t side = img->tileSide;
  const int64_t raw = int64_t(side) * side * 4;
  const int32_t working = img->tilePixelType;
  OLEHeaderStream* data = l->DataStream();
  const uint32_t length = uint32_t(subValue);
  bool ok = false;
  std::vector<uint8_t> own;
  // The coded bytes of the tile, checked against the stream before anything is allocated.
  auto readCoded = [&](uint8_t** out) -> bool {
    if (!data || filePosition < 0 || subValue <= 0) return false;
    // Bounds the allocation that a bad length in the table could ask for: a tile of side 64 has
    // 16384 raw bytes, so 131072 coded bytes is the most accepted.
    if (int64_t(length) > raw * kMaxCodedFactor) return false;
    // The sum is made in 64 bits so that a large position and length cannot wrap around and pass
    // the test.
    if (int64_t(filePosition) + int64_t(length) > l->DataStreamSize()) return false;
    uint8_t* buf;
    if (privateBuffers) {
      // The vector lives outside the lambda because the codec reads from it after the lambda has
      // returned.
      own.resize(length);
      buf = own.data();
    } else {
      buf = PTile::GetScratchBuffer(int32_t(length));
    }
    if (!buf) return false;
    if (!data->Seek(filePosition, STREAM_SEEK_SET) || !data->Read(buf, length)) return false;
    *out = buf;
    return true;
  };
  ScratchInUse scratch;
  switch (codecKind) {
    case 0: {
      // A raw tile may be shorter than the block, which then keeps the caller's bytes past the
      // data. A length of 0 succeeds without reading.
      if (int64_t(length) > raw || !data || filePosition < 0) break;
      if (int64_t(filePosition) + int64_t(length) > l->DataStreamSize()) break;
      ok = length == 0 || (data->Seek(filePosition, STREAM_SEEK_SET) && data->Read(block, length));
      break;
    }
    case 6: {
      // The colour's bytes end the pixel (three channels: the sub-type shifted by 8 bits).
      const int32_t n = std::clamp<int32_t>(l->channelCount, 1, 4);
      // For three channels 0x00332211 becomes 0x33221100, which lies in little-endian memory as 00
      // 11 22 33. No stream data is read for such a tile.
      const uint32_t v = n < 4 ? fpxSubtype << (8 * (4 - n)) : fpxSubtype;
      FillWithPixel(block, side, side, v);
      ok = true;
      break;
    }
    case 7: {
      auto* jpeg = static_cast<PTileJpegCompressor*>(Codec(7));
      if (!jpeg || !jpeg->canDecompress || !LoadJpegTables(file)) break;
      const int16_t channels = int16_t(l->channelCount);
      if (channels < 1 || channels > 4) break;
      uint8_t* coded = nullptr;
      if (!readCoded(&coded)) break;
      Borrow b(jpeg);
      const uint32_t st = fpxSubtype;
      if (jpeg->SetParameters(uint8_t(st), uint8_t(st >> 8), uint8_t(st >> 16), st, jpegQuality, channels,
                              l->jpegTables, uint32_t(l->jpegTablesLength), true) != 0)
        break;
      jpeg->LoadTables(l->tableCache, l->reloadTables != 0, reinterpret_cast<uintptr_t>(l->jpegTables));
      l->reloadTables = 0;
      const int32_t stored = l->storedType;
      // True when the working type differs from the stored one just in having the channels first.
      // The unpacking can then lay them out that way directly and save a conversion.
      const bool pair = (stored == 0 && working == 2) || (stored == 3 && working == 5);
      // Three channels of a whole tile come out as the tile's pixels at once.
      const bool padded = channels == 3 && side == 64 && !pair;
      if (jpeg->DecodeTile(block, side, side, coded, length, padded) != 0) break;
      if (channels < 4 && !padded) {
        auto* pack = static_cast<PTilePackCompressor*>(Codec(2));
        if (!pack) break;
        Borrow pb(pack);
        // The decoder left the channels packed in block, and unpacking widens them in that same
        // block, so the source must be a copy: 12288 bytes grow to 16384 for three channels at
        // side 64.
        std::vector<uint8_t> copy(block, block + size_t(side) * side * channels);
        pack->channelCount = channels;
        pack->channelsFirst = pair ? 1 : 0;
        pack->Decompress(block, uint16_t(side), uint16_t(side), copy.data(), uint32_t(copy.size()));
        // Records that the pixels are in the working type already; otherwise the caller would
        // convert them a second time.
        if (pair) pixelType = working;
      }
      ok = true;
      break;
    }
    default: {
      PTileCompressor* c = Codec(codecKind);
      if (fpxCompression == -1 || !c || !c->canDecompress) break;
      const int32_t stored = l->storedType;
      const bool pair = (stored == 0 && working == 2) || (stored == 3 && working == 5);
      if (codecKind == 2) {
        auto* pack = static_cast<PTilePackCompressor*>(c);
        // The packing compressor is shared by all tiles, so its layout is set again before each
        // use.
        pack->channelCount = l->channelCount;
        pack->channelsFirst = pair ? 1 : 0;
      }
      uint8_t* coded = nullptr;
      if (!readCoded(&coded)) break;
      Borrow b(c);
      ok = c->Decompress(block, uint16_t(side), uint16_t(side), coded, length);
      if (ok && codecKind == 2 && pair) pixelType = working;
      break;
    }
  }
  if (!ok) {
    if (file) file->SignalDataError();
    FPXFillDamaged(block, side);
  }
  return ok;
}

// Applies the view's filter, colour twist and contrast, in that order, while the pixels are still
// in the type they were decoded to. The tile's pixels must be allocated already.
void PTileFlashPix::ApplyViewEffects(uint8_t* block, int32_t side, bool partial) {
  PHierarchicalImage* img = Image();
  PImageView* view = PImageView::FirstViewOf(img);
  if (!view || !img->subclassFlag) return;
  if (view->FilteringActive()) {
    // The filter works on the tile's own pixels at their true width and height. For a tile cut off
    // by the edge they are cropped out of the square block, filtered, and put back for the steps
    // that follow.
    if (partial) CopyPixelRect(block, pixels, height, width * 4, side * 4, width * 4);
    FilterTile(*this, pixelType, FilterCopy);
    if (partial) CopyPixelRect(pixels, block, height, width * 4, width * 4, side * 4);
  }
  if (view->ColorTwistActive()) {
    PColorTwist twist;
    twist.Assign(*view->ColorTwist());
    twist.ApplyInLayout(block, pixelType, side * side);
  }
  if (view->ContrastActive()) ApplyContrast(view->contrast, pixelType, block, side * side);
}

// Makes the tile's pixels, either from the background or from the file. The view stamps are set at
// the start for KeepsPixels to compare later.
bool PTileFlashPix::Produce() {
  auto* img = static_cast<PFlashPixImage*>(Image());
  PResolutionFlashPix* l = FpxLevel();
  if (!img || !l) return false;
  PImageView* view = PImageView::FirstViewOf(img);
  pixelType = l->storedType;
  viewRevision = view ? view->revision : -1;
  viewEffects = img->subclassFlag;
  // A tile whose decode failed once is not decoded again here.
  if (readFailed) return false;
  const int32_t working = img->tilePixelType;
  if (filePosition < 0) {
    // A new tile is filled with the background below or written whole by the caller.
    if (!pixels && AllocatePixels(false) != 0) return false;
    if (!IsWrittenWhole()) {
      uint32_t bg;
      std::memcpy(&bg, img->tileBackground, 4);
      FillWithPixel(pixels, width, height, bg);
    }
    pixelType = working;
    return true;
  }
  if (!img->FpxFile()) {
    img->CountError();
    return false;
  }
  if (gToolkitContext && gToolkitContext->fileErrors) return false;
  // The tile stays locked while block may point into its pixels. The done helper unlocks only if
  // this call took the lock, leaving a caller's lock in place.
  const bool wasLocked = IsLocked();
  Lock();
  auto done = [&](bool r) {
    if (!wasLocked) Unlock();
    return r;
  };
  const int32_t side = img->tileSide;
  const bool partial = width != side || height != side;
  // A whole tile of three channels in JPEG sets every byte of its pixels when it decodes (the
  // spare byte too): its memory is cleared only if the decode fails.
  const int32_t stored = l->storedType;
  const bool pair = (stored == 0 && working == 2) || (stored == 3 && working == 5);
  // This must stay in step with the padded case in Decode. If it held where Decode does not set
  // every byte, the pixels would keep whatever the memory held before.
  const bool overwritten = codecKind == 7 && !partial && side == 64 && l->channelCount == 3 && !pair;
  if (AllocatePixels(!overwritten) != 0) return done(false);
  // A tile at the image edge is still stored as a full square, so it is decoded aside and cropped
  // at the end.
  uint8_t* block = partial ? static_cast<uint8_t*>(ToolkitNew(size_t(side) * side * 4)) : pixels;
  if (!block) return done(false);
  const bool ok = Decode(block, false);
  if (!ok) readFailed = 1;
  if (!ok && overwritten) {
    // As on cleared memory: the damage pattern over zeros.
    std::memset(block, 0, size_t(side) * side * 4);
    FPXFillDamaged(block, side);
  }
  ApplyViewEffects(block, side, partial);
  const int32_t count = side * side;
  // Conversion comes before the alpha steps because tileAlphaIndex gives the alpha byte of the
  // working type.
  if (pixelType != working) {
    ConvertPixels(block, count, pixelType, working);
    pixelType = working;
  }
  // Colour multiplied by alpha cannot exceed it, but a decoded value may: 130 under alpha 120 is
  // brought down to 120. This has to precede the inversion below, which replaces the alpha
  // compared with here.
  if (l->hasAlpha && l->premultiplied) {
    const int a = img->tileAlphaIndex & 3;
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* p = block + size_t(i) * 4;
      for (int k = 0; k < 4; ++k)
        if (k != a) p[k] = std::min(p[k], p[a]);
    }
  }
  if (img->invertAlpha && PTile::InversionTable()) {
    const uint8_t* inv = PTile::InversionTable();
    const int a = img->tileAlphaIndex & 3;
    for (int32_t i = 0; i < count; ++i) block[size_t(i) * 4 + a] = inv[block[size_t(i) * 4 + a]];
  }
  if (partial) {
    CopyPixelRect(block, pixels, height, width * 4, side * 4, width * 4);
    ToolkitDelete(block);
  }
  // On a failed decode the pixels are still filled, from the damage pattern, though the result is
  // false.
  return done(ok);
}

// Copies a rectangle given in tile coordinates, without the view's effects; rowLength is in
// pixels. Rectangles that are empty or leave the tile are refused.
bool PTileFlashPix::CopyRect(uint8_t* dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t rowLength) {
  if (!dest || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height) return false;
  EnsureEntry();
  if (entryPending) return false;
  auto* img = static_cast<PFlashPixImage*>(Image());
  PResolutionFlashPix* l = FpxLevel();
  if (!img || !l) return false;
  const int32_t working = img->tilePixelType;
  // Pixels in memory serve directly if they are in the working type and were made with no effects
  // in them.
  if (pixels && viewEffects == 0 && pixelType == working) {
    CopyPixelRect(pixels + (size_t(y) * width + x) * 4, dest, h, w * 4, width * 4, rowLength * 4);
    return true;
  }
  const int32_t side = img->tileSide;
  std::vector<uint8_t> block(size_t(side) * side * 4);
  // Decode reads and may change pixelType, which describes the tile's own pixels. It is saved and
  // put back because those pixels are not replaced here.
  const int32_t savedType = pixelType;
  pixelType = l->storedType;
  bool ok = true;
  if (filePosition < 0) {
    uint32_t bg;
    std::memcpy(&bg, img->tileBackground, 4);
    FillWithPixel(block.data(), side, side, bg);
    pixelType = working;
  } else if (img->FpxFile() && !(gToolkitContext && gToolkitContext->fileErrors)) {
    ok = Decode(block.data(), true);
  } else {
    ok = false;
  }
  if (img->invertAlpha && PTile::InversionTable()) {
    const uint8_t* inv = PTile::InversionTable();
    const int a = img->tileAlphaIndex & 3;
    for (size_t i = 0; i < size_t(side) * side; ++i) block[i * 4 + a] = inv[block[i * 4 + a]];
  }
  if (pixelType != working) ConvertPixels(block.data(), side * side, pixelType, working);
  pixelType = savedType;
  // Offsets use side and not width, since the block is the full square. The rectangle is copied
  // even when decoding failed.
  CopyPixelRect(block.data() + (size_t(y) * side + x) * 4, dest, h, w * 4, side * 4, rowLength * 4);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool PTileFlashPix::Write() {
  auto* img = static_cast<PFlashPixImage*>(Image());
  PResolutionFlashPix* l = FpxLevel();
  // Nothing can be written without pixels, and that too counts as failure.
  if (!img || !l || !pixels) return true;
  PFileFlashPix* file = img->FpxFile();
  OLEHeaderStream* data = l->DataStream();
  if (!file || !data) return true;
  const int32_t side = img->tileSide, stored = l->storedType, working = img->tilePixelType;
  const int32_t channels = l->channelCount;
  const bool wasLocked = IsLocked();
  Lock();
  const bool partial = width != side || height != side;
  const int32_t count = side * side;
  uint8_t* block = pixels;
  std::vector<uint8_t> work;
  if (partial || stored != working) {
    work.resize(size_t(count) * 4);
    block = work.data();
    for (int32_t y = 0; y < side; ++y) {
      uint8_t* row = block + size_t(y) * side * 4;
      if (y < height) {
        std::memcpy(row, pixels + size_t(y) * width * 4, size_t(width) * 4);
        // Fills the square out by repeating the last column, and further down the last row: at
        // width 20, columns 20 to 63 take the pixel of column 19. The codecs get a full square
        // this way.
        for (int32_t x = width; x < side; ++x) std::memcpy(row + x * 4, row + (width - 1) * 4, 4);
      } else {
        std::memcpy(row, block + size_t(height - 1) * side * 4, size_t(side) * 4);
      }
    }
    if (stored != working) ConvertPixels(block, count, working, stored);
  }
  pixelType = working;
  // A tile without a place in the file takes the level's current settings; one that has been
  // stored keeps its own.
  if (filePosition < 0 && !filler) {
    fpxCompression = l->defaultCompression;
    codecKind = CodecKind(fpxCompression);
    jpegQuality = l->jpegQuality;
  }
  // A tile entered as a single colour may have been changed since. If its pixels now differ, it
  // becomes raw.
  if (fpxCompression == 1 && !filler && !SingleColour(block, count, stored)) {
    fpxCompression = 0;
    codecKind = 0;
  }
  // Raw tiles of fewer than four channels are packed, as readers expect of them.
  if (codecKind == 0 && (!img->useAlpha || channels != 4)) codecKind = 2;
  const uint8_t* out = nullptr;
  uint32_t length = 0;
  bool failed = false;
  // The encoder's input: the shared scratch buffer when free, else a buffer of its own.
  std::vector<uint8_t> own;
  std::optional<ScratchInUse> scratch;
  // The scratch buffer, once taken, stays marked until Write returns, because the optional that
  // holds the mark belongs to the whole function.
  auto input = [&](size_t bytes) -> uint8_t* {
    if (!PTile::IsScratchInUse())
      if (uint8_t* s = PTile::GetScratchBuffer(int32_t(bytes))) {
        scratch.emplace();
        return s;
      }
    own.resize(bytes);
    return own.data();
  };
  switch (codecKind) {
    case 0:
      out = block;
      length = uint32_t(count) * 4;
      break;
    case 6: {
      // The colour itself is kept in the sub-type and no bytes go to the stream. Position 0 is
      // there because a negative one would mean the tile is not in the file.
      filePosition = 0;
      fpxCompression = 1;
      length = 0;
      uint32_t v = 0;
      if (channels < 4) {
        // Types 2 and 5 have their channels first; in the others they end the pixel, so three
        // channels start at byte 1.
        const int skip = (stored == 2 || stored == 5) ? 0 : 4 - channels;
        std::memcpy(&v, block + skip, size_t(std::clamp(channels, 0, 4)));
      } else {
        std::memcpy(&v, block, 4);
      }
      fpxSubtype = v;
      break;
    }
    case 7: {
      auto* jpeg = static_cast<PTileJpegCompressor*>(Codec(7));
      if (!jpeg || !jpeg->canCompress || side != 64 || channels < 1 || channels > 4) {
        failed = true;
        break;
      }
      fpxSubtype = l->defaultJpegSubtype;
      uint8_t* src = block;
      if (channels < 4) {
        src = input(size_t(count) * 4);
        if (stored == 2 || stored == 5 || channels != 3) {
          const int skip = (stored == 2 || stored == 5) ? 0 : 4 - channels;
          for (int32_t i = 0; i < count; ++i) std::memcpy(src + size_t(i) * channels, block + i * 4 + skip, size_t(channels));
        } else {
          PixelRows32To24(block, src);
        }
      } else if (block == pixels) {
        src = input(size_t(count) * 4);
        std::memcpy(src, block, size_t(count) * 4);  // the encoder may write over its input
      }
      const bool convert = stored == 0 || stored == 1 || stored == 2;
      // Clears the third byte of the sub-type for types that are not converted. Decode passes the
      // same byte to SetParameters, so reading follows the choice made here.
      if (!convert) fpxSubtype &= 0xFF00FFFFu;
      Borrow b(jpeg);
      // Tiles whose tables are stored apart follow their level's symbols (tables per run of tiles).
      AdaptiveHuffmanTables* tables = nullptr;
      if (fpxSubtype >> 24) {
        if (!l->huffmanTables) l->huffmanTables = std::make_unique<AdaptiveHuffmanTables>(l->columns);
        tables = l->huffmanTables.get();
      }
      uint8_t* coded = nullptr;
      // The compressor is shared while the counts belong to this level, so counting is set up
      // before the encoding and switched off after it, on failure too.
      jpeg->CountSymbols(tables ? tables->Counts() : nullptr);
      // The order matters: tables and parameters must be set before the tile is encoded, and the
      // tables are stored last, which may give fpxSubtype another selector. The first step that
      // fails stops the rest.
      const bool written =
          jpeg->SetHuffmanTables(tables ? tables->Tables() : nullptr, tables ? tables->Identity() : 0) == 0 &&
          jpeg->SetParameters(uint8_t(fpxSubtype), uint8_t(fpxSubtype >> 8), uint8_t(fpxSubtype >> 16), fpxSubtype,
                              jpegQuality, int16_t(channels), nullptr, 0, false) == 0 &&
          jpeg->EncodeTile(src, side, side, &coded, &length) == 0 &&
          StoreJpegTables(file, jpeg->GetTablesHeader(), jpeg->GetTablesHeaderSize());
      jpeg->CountSymbols(nullptr);
      if (!written) {
        failed = true;
        break;
      }
      // New tables only while selectors are left for other levels and later saves.
      if (tables && tables->TileCoded()) {
        if (FreeJpegSelectors(file) > kReservedJpegSelectors) tables->Adopt();
        else tables->Decline();
      }
      out = coded;
      break;
    }
    default: {
      auto* pack = static_cast<PTilePackCompressor*>(Codec(2));
      PTileCompressor* c = codecKind == 2 ? pack : Codec(codecKind);
      if (!c || !c->canCompress) {
        failed = true;
        break;
      }
      if (codecKind == 2) {
        pack->channelCount = channels;
        pack->channelsFirst = (stored == 2 || stored == 5) ? 1 : 0;
      }
      Borrow b(c);
      uint8_t* coded = nullptr;
      if (!c->Compress(block, uint16_t(side), uint16_t(side), &coded, &length)) failed = true;
      out = coded;
      break;
    }
  }
  if (!failed && length > 0) {
    // Coded bytes that fit the old length go over it, and longer ones go to the end. A tile of
    // 3000 bytes rewritten with 2800 stays in place and now has length 2800, so 2900 bytes later
    // would be appended.
    if (filePosition < 0 || subValue < int32_t(length)) {
      uint32_t end = 0;
      if (!data->SeekToEnd(&end)) failed = true;
      // Positions count from the end of the stream's header, so the header size is taken off.
      filePosition = int32_t(end > data->headerSize ? end - data->headerSize : 0);
    }
    if (!failed) {
      subValue = int32_t(length);
      failed = !data->Seek(filePosition, STREAM_SEEK_SET) || !data->Write(out, length);
      // Drops the cached stream size. With the old value, Decode would reject a tile just appended
      // as lying past the end.
      l->dataSize = -1;
    }
  }
  if (failed) {
    file->SignalDataError();
    // A negative position marks the tile as not in the file, which makes KeepsPixels hold on to
    // the pixels.
    filePosition = -1;
  } else {
    img->modified = 1;
    viewEffects = 0;
  }
  if (!wasLocked) Unlock();
  return failed;
}
