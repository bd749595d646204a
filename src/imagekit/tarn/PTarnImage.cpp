/*
 * Stores and loads a tiled image pyramid as big-endian records linked by file offsets. For a new
 * file, CreateLevels reserves the directory at offset 0, tiles are then written behind it, and
 * CloseImage finishes with level records, header and directory, in that order, because each holds
 * offsets produced by the step before. For an existing file, OpenFile reads directory and header,
 * ReadLevels builds the levels with their tile offsets, and a tile's pixels are decoded when Load
 * asks for them. Tiles, levels and image share one stream and its error state, which tile, level
 * and path reads clear before they start.
 */
#include "imagekit/tarn/PTarnImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/BinaryStream.h"
#include "foundation/FicNom.h"
#include "imagekit/core/PImageFile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/jpeg/TileCompressor.h"
#include "imagekit/tarn/PFileTarn.h"

namespace {

// Cast to a signed tile position this is -1, the value Load and Write test for a tile without a
// record.
constexpr uint32_t kNeverWritten = 0xFFFFFFFFu;
constexpr uint32_t kLevelRecordSize = 16;
constexpr uint32_t kTileRecordSize = 16;
// The largest row or column count that fits the signed 16-bit fields ReadDescription casts to.
constexpr int32_t kMaxGrid = 32767;
constexpr int32_t kMaxAddressableLevels = 32;
constexpr uint32_t kDefaultResolution = 30000;  // 300 pixels per inch
constexpr char kPathTag[4] = {'P', 'A', 'T', 'H'};
constexpr char kPathVersion[4] = {'0', '0', '0', '1'};

// Reads consecutive big-endian fields; the first failure sticks.
class FieldReader {
 public:
  // A null stream or a failed seek makes the reader fail from the start, so callers can read a run
  // of fields and check Failed once at the end.
  FieldReader(BinaryStream* s, uint32_t position) : s_(s) {
    failed_ = !s_ || s_->Seek(position) != 0;
  }
  // Returns 0 after a failure, so a stored 0 can be told from a failed read only through Failed.
  uint32_t U32() {
    uint32_t v = 0;
    if (!failed_ && s_->ReadBE32(v)) failed_ = true;
    return failed_ ? 0 : v;
  }
  uint16_t U16() {
    uint16_t v = 0;
    if (!failed_ && s_->ReadBE16(v)) failed_ = true;
    return failed_ ? 0 : v;
  }
  bool Bytes(void* data, uint32_t n) {
    if (!failed_ && n > 0 && s_->Read(data, n)) failed_ = true;
    return !failed_;
  }
  bool Failed() const { return failed_; }

 private:
  BinaryStream* s_;
  bool failed_;
};

// Writes consecutive big-endian fields; writing stops at the first failure.
class FieldWriter {
 public:
  FieldWriter(BinaryStream* s, uint32_t position) : s_(s), position_(position) {
    failed_ = !s_;
  }
  void U32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    Bytes(b, 4);
  }
  void U16(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    Bytes(b, 2);
  }
  // The end position is computed in 64 bits, because offsets in the file have 32 and a sum that
  // wrapped would land on earlier records. The position moves on only after a successful write.
  void Bytes(const void* data, uint32_t n) {
    if (failed_ || n == 0) return;
    if (uint64_t(position_) + n > 0xFFFFFFFFu || s_->WriteAt(data, n, position_)) {
      failed_ = true;
      return;
    }
    position_ += n;
  }
  bool Failed() const { return failed_; }

 private:
  BinaryStream* s_;
  uint32_t position_;
  bool failed_;
};

uint32_t BE32(const uint8_t* b) {
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
uint16_t BE16(const uint8_t* b) { return uint16_t(b[0] << 8 | b[1]); }

int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

bool FileErrorsPending() {
  return gToolkitContext && gToolkitContext->fileErrors != nullptr;
}

// Pixels per millimetre to the stored pixels per inch times 100.
uint32_t StoredResolution(float perMillimetre) {
  // 2540 is 25.4 mm per inch times the stored factor of 100, and 0.5 rounds to nearest: 11.811
  // pixels per mm gives 29999.94 + 0.5, stored as 30000.
  const double v = double(perMillimetre) * 2540.0 + 0.5;
  // Written as a negated comparison so that NaN also ends as 0; converting NaN or an out-of-range
  // double to an integer is undefined.
  if (!(v >= 0.0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(v);
}

}  // namespace

// =============================================================================================
// Tiles

PTileTarn::~PTileTarn() = default;

PTarnImage* PTileTarn::TarnImage() const { return static_cast<PTarnImage*>(Image()); }

// A clear subFlags[0] means no failed read; Load refuses a tile without pixels once it is set.
void PTileTarn::Init(PResolutionLevel* lv, int32_t w, int32_t h, int32_t i) {
  PTile::Init(lv, w, h, i);
  subFlags[0] = 0;
  codecKind = DefaultCompression();
}

int32_t PTileTarn::DefaultCompression() {
  PHierarchicalImage* img = Image();
  return img ? img->compression : 0;
}

int32_t PTileTarn::GetCodecKind() { return DefaultCompression(); }

uint32_t PTileTarn::DamagedPixel(int32_t x, int32_t y) {
  static constexpr uint32_t kStripes[8] = {0x007F7F7F, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
                                           0x007F7F7F, 0x00000000, 0x00000000, 0x00000000};
  // The unsigned cast keeps the index in 0 to 7 when y exceeds x: at (0, 1) the difference -1
  // masks to 7, a black entry. Each row repeats the one above shifted right by one pixel, which
  // makes the stripes diagonal.
  return kStripes[uint32_t(x - y) & 7];
}

void PTileTarn::FillDamaged() {
  if (!pixels) return;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t v = DamagedPixel(x, y);
      std::memcpy(pixels + (size_t(y) * width + x) * 4, &v, 4);
    }
}

// Encodes the pixels and stores them as one record, holding the lock until the new position is
// known. Returns true on failure, also when there are no pixels to write.
bool PTileTarn::Write() {
  PTarnImage* img = TarnImage();
  BinaryStream* s = img ? img->Stream() : nullptr;
  if (!img || !pixels || width <= 0 || height <= 0) return true;
  Lock();
  // Kind 0 stores all four bytes of each pixel. Without alpha the tile goes to kind 2 instead,
  // which is set up below for three channels.
  if (codecKind == 0 && !img->useAlpha) codecKind = 2;
  const int32_t kind = codecKind;
  uint8_t* data = pixels;
  uint32_t length = uint32_t(width) * uint32_t(height) * 4;
  PTileCompressor* compressor = nullptr;
  bool ok = s != nullptr;
  if (ok && kind != 0) {
    TileCodecTable* table = gToolkitContext ? gToolkitContext->GetCodecTable() : nullptr;
    compressor = table ? table->Get(kind) : nullptr;
    ok = compressor && compressor->canCompress;
    if (ok) {
      // The mark stays set until the record is written, because data then refers to what Compress
      // handed back. Both exits below clear it.
      compressor->inUse = 1;
      if (kind == 2) {
        auto* pack = static_cast<PTilePackCompressor*>(compressor);
        pack->channelCount = 3;
        pack->channelsFirst = 0;
      } else {
        compressor->Configure(img->compressionOptions.Data());
      }
      data = nullptr;
      length = 0;
      ok = compressor->Compress(pixels, uint16_t(width), uint16_t(height), &data, &length) &&
           (data || length == 0);
    }
  }
  if (!ok) {
    if (img->file) img->file->SignalDataError();
    // A tile that could not be encoded loses its position, so Commit records it as never written.
    filePosition = -1;
    Unlock();
    if (compressor) compressor->inUse = 0;
    return true;
  }
  // In place when the new data fits where the old was, else at the end of the file.
  uint32_t position = uint32_t(filePosition);
  // subValue is the length of the data last written, not the room first taken. With 5000 bytes
  // stored, 4800 go in place and subValue drops to 4800; a later 4900 then goes to the end of the
  // file.
  if (filePosition == -1 || uint32_t(subValue) < length) position = s->Size();
  FieldWriter w(s, position);
  w.U32(uint32_t(index));
  w.U16(uint16_t(height));
  w.U16(uint16_t(width));
  w.U32(uint32_t(kind));
  w.U32(length);
  w.Bytes(data, length);
  // Position and length change together and only after the whole record is out, so a failed append
  // leaves the tile pointing at its earlier record.
  if (!w.Failed()) {
    filePosition = int32_t(position);
    subValue = int32_t(length);
  }
  Unlock();
  if (compressor) compressor->inUse = 0;
  return w.Failed();
}

// Fails in two ways. With damaged left false, the record header could not be read or there was no
// memory for pixels; with damaged set, the header was read but its contents were unusable, and the
// tile shows the stripe pattern.
bool PTileTarn::ReadRecord(PFileTarn* file, bool& damaged) {
  BinaryStream* s = file->Stream();
  // Each record is read afresh; earlier failures are in the file error list.
  s->SetError(0);
  const uint32_t position = uint32_t(filePosition);
  FieldReader r(s, position);
  uint8_t head[kTileRecordSize] = {};
  r.Bytes(head, kTileRecordSize);
  const uint16_t h = BE16(head + 4);
  const uint16_t w = BE16(head + 6);
  const uint32_t kind = BE32(head + 8);
  const uint32_t length = BE32(head + 12);
  // An entry in the toolkit's file error list fails the read here, even when the header itself
  // arrived.
  if (r.Failed() || FileErrorsPending()) return false;

  Lock();
  if (!pixels && AllocatePixels() != 0) {
    Unlock();
    return false;
  }
  // Sizes are widened to 64 bits so that a stored length near 4 GiB cannot wrap around and pass
  // the end-of-file test.
  const uint64_t tileBytes = uint64_t(width) * uint64_t(height) * 4;
  const uint64_t dataStart = uint64_t(position) + kTileRecordSize;
  const uint64_t fileSize = s->Size();
  // A record for another tile size, or data past the end of the file, is damage.
  bool failed = h != uint16_t(height) || w != uint16_t(width) || dataStart + length > fileSize;
  codecKind = int32_t(kind);
  if (!failed && kind == 0) {
    // Raw data goes straight into the pixel buffer, so a length above width x height x 4 would
    // overrun it; for a 256 x 256 tile the limit is 262144 bytes.
    if (length > tileBytes)
      failed = true;
    else
      failed = length > 0 && r.Bytes(pixels, length) == false;
  } else if (!failed) {
    // Set before the codec lookup, so that an unknown kind or a codec that cannot decompress
    // counts as damage without a branch of its own.
    subFlags[0] = 1;
    TileCodecTable* table = gToolkitContext ? gToolkitContext->GetCodecTable() : nullptr;
    // The kind comes from the file and is compared unsigned before the cast, so a huge value
    // cannot turn into a negative slot index.
    PTileCompressor* c = kind < uint32_t(TileCodecTable::kSlots) && table ? table->Get(int(kind)) : nullptr;
    if (c && c->canDecompress) {
      subFlags[0] = 0;
      if (kind == 2) {
        auto* pack = static_cast<PTilePackCompressor*>(c);
        pack->channelCount = 3;
        pack->channelsFirst = 0;
      }
      uint8_t* scratch = PTile::GetScratchBuffer(int32_t(length));
      // The scratch buffer belongs to PTile as a whole, not to this tile, so it stays marked as in
      // use while it is filled and decoded.
      PTile::SetScratchInUse(true);
      if (!scratch || !r.Bytes(scratch, length) ||
          !c->Decompress(pixels, uint16_t(width), uint16_t(height), scratch, length))
        subFlags[0] = 1;
      PTile::SetScratchInUse(false);
    }
    failed = subFlags[0] != 0;
  }
  if (failed) {
    subFlags[0] = 1;
    damaged = true;
    file->SignalDataError();
    FillDamaged();
  }
  PHierarchicalImage* img = Image();
  const uint8_t* inversion = PTile::InversionTable();
  // Only the first byte of each four-byte pixel is inverted. Without a table it becomes 255 - v,
  // so 200 turns into 55.
  if (img && img->invertAlpha) {
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i)
      pixels[i * 4] = inversion ? inversion[pixels[i * 4]] : uint8_t(255 - pixels[i * 4]);
  }
  // CloseImage flushes tiles whose count is above zero, so a tile just read is not written back.
  writtenCount = 0;
  Unlock();
  return !failed;
}

// The order of the tests matters: pixels in memory win, then an earlier failure ends the call
// without a retry, then a tile without a record is made up, and only what remains touches the
// file.
bool PTileTarn::Load() {
  if (pixels) {
    if (InCache()) AppendToCache();
    return true;
  }
  if (subFlags[0]) {
    writtenCount = 0;
    return false;
  }
  PTarnImage* img = TarnImage();
  if (!img || width <= 0 || height <= 0) return false;
  // A tile that was never written is filled with the toolkit context's background, not the image's
  // own field, or with zeros when there is no context.
  if (filePosition == -1) {
    if (AllocatePixels() != 0) {
      writtenCount = 0;
      return false;
    }
    uint8_t bg[4] = {0, 0, 0, 0};
    if (gToolkitContext) std::memcpy(bg, gToolkitContext->background, 4);
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i) std::memcpy(pixels + i * 4, bg, 4);
    return true;
  }
  PFileTarn* file = img->TarnFile();
  PFileTarn* temporary = nullptr;
  // With no file open on the image, one is opened for this single tile and deleted at the end.
  // Storage takes precedence over the file name.
  if (!file) {
    if (img->storage)
      temporary = new (std::nothrow) PFileTarn(img->storage, PFileTarn::kRead);
    else if (img->fileName)
      temporary = new (std::nothrow) PFileTarn(*img->fileName, PFileTarn::kRead);
    if (!temporary || temporary->GetError() != 0) {
      ++img->tileReadFailures;
      img->CountError();
      if (temporary) temporary->SignalError();
      delete temporary;
      return false;
    }
    file = temporary;
  }
  bool damaged = false;
  const bool ok = ReadRecord(file, damaged);
  if (!ok) ++img->tileReadFailures;
  // ReadRecord has already reset the count for a damaged tile; this covers its early exits.
  if (!ok && !damaged) writtenCount = 0;
  delete temporary;
  return ok;
}

// =============================================================================================
// Levels

PResolutionTarn::PResolutionTarn(PHierarchicalImage* img, int32_t w, int32_t h, int32_t* count)
    : PResolutionLevel(img, w, h, count) {}

PResolutionTarn::PResolutionTarn(PHierarchicalImage* img, uint32_t offset, int32_t index)
    : PResolutionLevel(img, int32_t(offset), index) {}

PResolutionTarn::~PResolutionTarn() = default;

PTarnImage* PResolutionTarn::TarnImage() const { return static_cast<PTarnImage*>(image); }

void PResolutionTarn::AllocateTiles() {
  FreeTiles();
  const int32_t n = TileCount();
  if (n <= 0) return;
  tiles = static_cast<PTile**>(ToolkitNew(sizeof(PTile*) * size_t(n)));
  if (!tiles) return;
  for (int32_t i = 0; i < n; ++i) {
    tiles[i] = new (std::nothrow) PTileTarn;
    if (!tiles[i]) {
      FreeTiles();
      return;
    }
  }
}

// Allocates pixels for tiles 0 to columns - 1 only; Load allocates for the others when it needs
// them. Running short resets status and reports out of memory.
int32_t PResolutionTarn::Prepare() {
  InitTiles();
  if (!tiles) return kTkOutOfMemory;
  for (int32_t c = 0; c < columns; ++c) {
    PTile* t = tiles[c];
    if (t && t->AllocatePixels() != 0) {
      status = 0;
      return kTkOutOfMemory;
    }
  }
  return 0;
}

void PResolutionTarn::Hook20() { Prepare(); }
void PResolutionTarn::Hook21() { ReadAndCheck(); }

void PResolutionTarn::MarkBad() {
  FreeTiles();
  rows = columns = 0;
  height = width = 0;
}

// Reads the 16-byte record head, checks it, then turns the offset table behind it into tiles whose
// pixels stay unread. Any failure signals a file error and empties the level.
bool PResolutionTarn::ReadDescription() {
  const uint32_t offset = Offset();
  // Offset 0 holds the directory, so it cannot be a level record. Nothing is read then, and the
  // call does not count as a failure.
  if (offset == 0) return false;
  PTarnImage* img = TarnImage();
  PFileTarn* file = img ? img->TarnFile() : nullptr;
  BinaryStream* s = file ? file->Stream() : nullptr;
  bool failed = s == nullptr;
  if (!failed) {
    s->SetError(0);
    FieldReader r(s, offset);
    uint8_t head[kLevelRecordSize] = {};
    r.Bytes(head, kLevelRecordSize);
    const uint32_t rs = BE16(head + 4), cs = BE16(head + 6);
    const uint32_t h = BE32(head + 8), w = BE32(head + 12);
    const uint64_t fileSize = s->Size();
    const uint64_t tableBytes = uint64_t(rs) * cs * 4;
    // Used below for division rounded up: a width of 1000 needs (1000 + 255) / 256 = 4 columns,
    // and a record claiming 3 or 5 is rejected.
    const uint32_t side = PTarnImage::kTileSide;
    // The grid must match the size, and the offsets must lie inside the file.
    failed = r.Failed() || rs == 0 || cs == 0 || h == 0 || w == 0 || h > INT32_MAX ||
             w > INT32_MAX || rs > uint32_t(kMaxGrid) || cs > uint32_t(kMaxGrid) ||
             (uint64_t(h) + side - 1) / side != rs || (uint64_t(w) + side - 1) / side != cs ||
             uint64_t(offset) + kLevelRecordSize + tableBytes > fileSize;
    uint32_t* table = nullptr;
    if (!failed) {
      // The grid limit keeps this size within 32 bits: 32767 x 32767 x 4 is 4294705156, so the
      // narrowing cast in the read below loses nothing.
      table = static_cast<uint32_t*>(ToolkitNew(size_t(tableBytes)));
      failed = table == nullptr;
    }
    if (!failed) {
      failed = !r.Bytes(table, uint32_t(tableBytes));
      auto* b = reinterpret_cast<uint8_t*>(table);
      // Converts in place: the four bytes of an entry are read before that same entry is
      // overwritten, so no second buffer is needed.
      for (uint32_t i = 0; !failed && i < rs * cs; ++i) table[i] = BE32(b + size_t(i) * 4);
    }
    if (!failed) {
      rows = int16_t(rs);
      columns = int16_t(cs);
      height = int32_t(h);
      width = int32_t(w);
      AllocateTiles();
      failed = tiles == nullptr;
      for (int32_t i = 0; !failed && i < TileCount(); ++i) {
        auto* t = static_cast<PTileTarn*>(tiles[i]);
        // The offset is handed over as signed, which turns 0xFFFFFFFF into the -1 that marks a
        // tile without a record.
        t->InitFromLevel(this, int32_t(table[i]), 0, i);
        t->subFlags[0] = 0;
        t->codecKind = t->DefaultCompression();
      }
    }
    ToolkitDelete(table);
  }
  if (failed) {
    if (file) file->SignalError();
    MarkBad();
  }
  return failed;
}

void PResolutionTarn::ReadAndCheck() {
  // The flag is what IsMarkedLast reports; ReadLevels then drops this level and ends the chain.
  if (ReadDescription() && !tiles) subclassBytes[0] = 1;
}

bool PResolutionTarn::Commit() {
  PTarnImage* img = TarnImage();
  BinaryStream* s = img ? img->Stream() : nullptr;
  if (!s) return true;
  // A created image appends the record, while an existing one is overwritten at its known offset.
  const uint32_t position = (img->Creating() || keptValue == 0) ? s->Size() : Offset();
  FieldWriter w(s, position);
  w.U32(uint32_t(levelNumber));
  w.U16(uint16_t(rows));
  w.U16(uint16_t(columns));
  w.U32(uint32_t(height));
  w.U32(uint32_t(width));
  for (int32_t i = 0; i < TileCount(); ++i) {
    PTile* t = tiles ? tiles[i] : nullptr;
    w.U32(t ? uint32_t(t->filePosition) : kNeverWritten);
  }
  // CloseFile copies keptValue into the directory, so Commit has to run for each level before it.
  if (!w.Failed()) keptValue = int32_t(position);
  return w.Failed();
}

// =============================================================================================
// Image

void PTarnImage::InitTarn() {
  SetTileSize(kTileSide, kTileSide);
  ToolkitGetCompressionOptions(compressionOptions);
  if (gToolkitContext) background = gToolkitContext->GetBackgroundColor();
}

PTarnImage::PTarnImage(const FicNom& name, int32_t w, int32_t h, float r)
    : PHierarchicalImage(name, w, h, r) {
  InitTarn();
}

PTarnImage::PTarnImage(const FicNom& name, SearchObserver* l) : PHierarchicalImage(name, 0) {
  InitTarn();
  locator = l;
}

PTarnImage::PTarnImage(int32_t handle) : PHierarchicalImage(handle) { InitTarn(); }

PTarnImage::~PTarnImage() {
  // Covers an image that neither CloseImage nor Discard has ended. Results are dropped here, so a
  // caller that must know whether the data reached the file calls CloseImage first.
  if (accessMode != 0 && file && !closed_) {
    if (firstLevel) firstLevel->FlushChain();
    CloseFile();
  }
  ToolkitDelete(levelOffsets);
  levelOffsets = nullptr;
}

PFileTarn* PTarnImage::TarnFile() const { return static_cast<PFileTarn*>(file); }

BinaryStream* PTarnImage::Stream() const { return file ? TarnFile()->Stream() : nullptr; }

// The argument is ignored: accessMode decides between creating and reading. Returns 0, or a
// negative code after dropping the file.
int32_t PTarnImage::OpenFile(int32_t) {
  int32_t state = 0;
  delete file;
  file = nullptr;
  PFileTarn* f = nullptr;
  if (Creating()) {
    if (storage)
      f = new (std::nothrow) PFileTarn(storage, PFileTarn::kCreate, kCreateBuffer);
    else if (fileName)
      f = new (std::nothrow) PFileTarn(*fileName, PFileTarn::kCreate, kCreateBuffer);
  } else {
    if (storage)
      f = new (std::nothrow) PFileTarn(storage, PFileTarn::kRead);
    else if (fileName) {
      fileName->Locate(locator);  // a file still missing fails to open below
      f = new (std::nothrow) PFileTarn(*fileName, PFileTarn::kRead);
    }
    else
      f = new (std::nothrow) PFileTarn(0, PFileTarn::kRead);
  }
  file = f;
  if (!f) return -1;
  if (f->GetError() != 0) {
    f->SignalError();
    state = f->GetError() == -1307 ? -2 : -1;
  }
  BinaryStream* s = f->Stream();
  if (!Creating() && state == 0) {
    FieldReader r(s, 0);
    headerOffset = r.U32();
    const uint32_t count = r.U32();
    levelCount = 0;
    // The count is checked before it sizes the allocation, which therefore stays at or below 40 x
    // 4 = 160 bytes.
    if (r.Failed() || count == 0 || count > uint32_t(kMaxLevels)) {
      state = -1;
    } else {
      ToolkitDelete(levelOffsets);
      levelOffsets = static_cast<uint32_t*>(ToolkitNew(sizeof(uint32_t) * count));
      if (!levelOffsets) state = -1;
      for (uint32_t i = 0; state == 0 && i < count; ++i) {
        levelOffsets[i] = r.U32();
        if (r.Failed()) state = -1;
      }
      // Set only once all offsets are in, so a directory cut short leaves no levels to read.
      if (state == 0) levelCount = int32_t(count);
    }
    uint32_t stored = 0;
    if (state == 0 && headerOffset != 0) {
      FieldReader h(s, headerOffset);
      version = h.U32();
      stored = h.U32();
      uint32_t alpha = 0, bg = 0, crop[4] = {0, 0, 0, 0}, hot[2] = {0, 0};
      // Each version appends fields to the one before. Those an older header lacks keep their
      // zeros from above, and a single check after the last read covers them all.
      if (version >= 1) {
        alpha = h.U32();
        hot[0] = h.U32();
        hot[1] = h.U32();
        bg = h.U32();
        for (uint32_t& c : crop) c = h.U32();
      }
      if (version >= 2) {
        pathOffset = h.U32();
        pathCount = h.U32();
      }
      // A header newer than this code knows is refused.
      if (h.Failed() || version > kVersion) state = -1;
      useAlpha = uint8_t(alpha);
      background = bg;
      for (int i = 0; i < 4; ++i) storedCrop[i] = int32_t(crop[i]);
      storedHotSpot[0] = int32_t(hot[0]);
      storedHotSpot[1] = int32_t(hot[1]);
      hotSpotX = storedHotSpot[0];
      hotSpotY = storedHotSpot[1];
      cropX0 = storedCrop[0];
      cropY0 = storedCrop[1];
      cropX1 = storedCrop[2];
      cropY1 = storedCrop[3];
      // A provisional size from the crop, which ReadLevels replaces with that of the first level.
      // The 64-bit difference matters for extreme corners: -2147483648 to 2147483647 spans
      // 4294967295 and is clamped to 2147483647.
      width = ClampToInt32(int64_t(cropX1) - cropX0);
      height = ClampToInt32(int64_t(cropY1) - cropY0);
    } else if (headerOffset == 0) {
      version = 0;
    }
    if (stored == 0) stored = kDefaultResolution;
    // The reverse of StoredResolution: the default 30000 becomes about 11.811 pixels per
    // millimetre.
    resolution = float(double(stored) / 2540.0);
    if (f->errorCount > 0) state = -1;
  }
  if (state != 0) {
    // The stream's own code, sign-extended; 0 when the stream reported nothing.
    state = s ? int16_t(s->Error()) : 0;
    // The stream goes with the file, so its error had to be fetched before this line. Setting
    // accessMode to 0 afterwards keeps the destructor and CloseImage from writing.
    delete file;
    file = nullptr;
    levelCount = 0;
    accessMode = 0;
    if (state == 0) state = -1;
  }
  return state;
}

// Builds the chain from full size downwards, halving with odd sizes rounded up, until a level fits
// in one tile. With 256-pixel tiles, 1000 x 600 gives 1000 x 600, 500 x 300 and 250 x 150, three
// levels.
int32_t PTarnImage::CreateLevels() {
  int32_t count = 0;
  int32_t w = width, h = height;
  PResolutionLevel** link = &firstLevel;
  while (count < kMaxLevels && w > 0 && h > 0) {
    // The loop itself does not advance count; it is passed by reference to NewLevel and from there
    // by pointer to the level's constructor.
    PResolutionTarn* l = NewLevel(w, h, count);
    if (!l) break;
    *link = l;
    link = &l->next;
    if (w <= tileSide && h <= tileSide) break;
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  levelCount = count;
  if (count == 0) {
    errorState = -1;
    return errorState;
  }
  // Reserves the directory, 20 bytes for three levels, with 0 and the level numbers as
  // placeholders. Without it the first tile appended to the empty file would land at offset 0,
  // where CloseFile later writes the real directory.
  FieldWriter d(Stream(), 0);
  d.U32(0);
  d.U32(uint32_t(count));
  for (int32_t i = 0; i < count; ++i) d.U32(uint32_t(i));
  if (d.Failed()) errorState = -1;
  return errorState;
}

PResolutionTarn* PTarnImage::NewLevel(int32_t w, int32_t h, int32_t& count) {
  auto* l = new (std::nothrow) PResolutionTarn(this, w, h, &count);
  if (!l) return nullptr;
  l->Prepare();
  return l;
}

// A level that could not be read is still returned, so the caller must test IsMarkedLast as well
// as null.
PResolutionTarn* PTarnImage::NewLevelAt(uint32_t& offset, int32_t index) {
  auto* l = new (std::nothrow) PResolutionTarn(this, offset, index);
  if (!l) return nullptr;
  l->ReadAndCheck();
  return l;
}

// Needs the directory that OpenFile loaded. The first unreadable level ends the chain; the levels
// before it stay usable and errorState becomes -1.
int32_t PTarnImage::ReadLevels() {
  if (levelCount <= 0 || !levelOffsets) {
    errorState = -2;
    return errorState;
  }
  SetTileSize(kTileSide, kTileSide);
  const int32_t wanted = levelCount;
  int32_t made = 0;
  PResolutionLevel** link = &firstLevel;
  // Positions are shifted by the level number: 32 levels and more cannot be addressed (and
  // no image whose levels halve down to one tile has that many).
  for (int32_t i = 0; i < wanted && i < kMaxAddressableLevels; ++i) {
    PResolutionTarn* l = NewLevelAt(levelOffsets[i], i);
    if (!l) break;
    if (l->IsMarkedLast()) {
      delete l;
      break;
    }
    *link = l;
    link = &l->next;
    ++made;
  }
  levelCount = made;
  if (made < wanted) errorState = -1;
  BuildLevelArray();

  int32_t w = 0, h = 0, tw = 0, th = 0, kind = 0;
  // May decode the first tile, because the codec kind is stored in tile records and not in the
  // image header.
  if (GetFirstTileInfo(w, h, tw, th, kind)) {
    errorState = -1;
  } else {
    width = w;
    height = h;
    compression = kind;
  }
  SetTileSize(kTileSide, kTileSide);

  // A stored crop is kept inside the image, as the crop setter keeps it.
  int32_t crop[4] = {storedCrop[0], storedCrop[1], storedCrop[2], storedCrop[3]};
  // Corners are put in order first, then even entries are limited to the width and odd ones to the
  // height: in an image 1000 wide, x from 1200 to 100 becomes 100 to 1000.
  if (crop[2] < crop[0]) std::swap(crop[0], crop[2]);
  if (crop[3] < crop[1]) std::swap(crop[1], crop[3]);
  for (int i = 0; i < 4; ++i) crop[i] = std::clamp(crop[i], 0, (i & 1) ? height : width);
  const bool emptyCrop = crop[0] == crop[2] || crop[1] == crop[3];
  // Without a usable crop the whole image is taken and the hot spot is centred, at (500, 300) for
  // 1000 x 600.
  if (version == 0 || emptyCrop) {
    if (version == 0) {
      useAlpha = 0;
      background = 0;
    }
    cropX0 = cropY0 = 0;
    cropX1 = width;
    cropY1 = height;
    hotSpotX = width / 2;
    hotSpotY = height / 2;
  } else {
    cropX0 = crop[0];
    cropY0 = crop[1];
    cropX1 = crop[2];
    cropY1 = crop[3];
    // Far enough from the 32-bit limits that positions relative to the crop cannot wrap.
    constexpr int32_t kLimit = int32_t(1) << 30;
    hotSpotX = std::clamp(storedHotSpot[0], -kLimit, kLimit);
    hotSpotY = std::clamp(storedHotSpot[1], -kLimit, kLimit);
  }
  return errorState;
}

// The outputs are cleared first and filled step by step, so on failure w and h may already be set
// while kind is still 0.
bool PTarnImage::GetFirstTileInfo(int32_t& w, int32_t& h, int32_t& tw, int32_t& th, int32_t& kind) {
  w = h = tw = th = kind = 0;
  PResolutionLevel* l = firstLevel;
  if (!l) return true;
  w = l->width;
  h = l->height;
  PTile* t = l->TileAt(0);
  if (!t) return true;
  // The first tile's record gives the image's compression kind.
  if (!t->pixels && t->filePosition != -1 && !t->Load()) return true;
  int32_t k = 0;
  if (t->GetSize(tw, th, k)) return true;
  kind = k;
  return false;
}

int32_t PTarnImage::GetInfo(int32_t& w, int32_t& h, int32_t& tw, int32_t& th, int32_t& kind) {
  return GetFirstTileInfo(w, h, tw, th, kind) ? kTkNoSuchLevel : kTkOk;
}

int32_t PTarnImage::CloseFile() {
  BinaryStream* s = Stream();
  if (!s) return -1;
  // An older header is shorter, 8 bytes in version 0 and 40 in version 1 against 48 now, so
  // rewriting it in place would run over whatever follows. It goes to the end of the file instead.
  if (Creating() || headerOffset == 0 || version < kVersion) headerOffset = s->Size();
  FieldWriter h(s, headerOffset);
  h.U32(kVersion);
  h.U32(StoredResolution(resolution));
  h.U32(useAlpha);
  h.U32(uint32_t(hotSpotX));
  h.U32(uint32_t(hotSpotY));
  h.U32(background);
  h.U32(uint32_t(cropX0));
  h.U32(uint32_t(cropY0));
  h.U32(uint32_t(cropX1));
  h.U32(uint32_t(cropY1));
  h.U32(pathOffset);
  h.U32(pathCount);
  // The directory is written after the header, so a failed header leaves the old directory
  // untouched.
  if (h.Failed()) return -1;
  version = kVersion;
  FieldWriter d(s, 0);
  d.U32(headerOffset);
  d.U32(uint32_t(levelCount));
  for (PResolutionLevel* l = firstLevel; l; l = l->next) d.U32(uint32_t(l->keptValue));
  if (d.Failed()) return -1;
  return s->FlushChecked() ? -1 : 0;
}

int32_t PTarnImage::CloseImage() {
  if (closed_ || accessMode == 0 || !file) return 0;
  // Set before any work, so neither the destructor nor a second call writes again, even when this
  // one fails; a second call just returns 0.
  closed_ = true;
  BinaryStream* s = Stream();
  // Starting as failed without a stream skips every step below, including the use of s.
  bool failed = !s;
  for (PResolutionLevel* l = firstLevel; l && !failed; l = l->next) {
    if (!l->tiles) continue;
    for (int32_t i = 0; i < l->TileCount() && !failed; ++i) {
      PTile* t = l->tiles[i];
      if (t && t->writtenCount > 0 && t->Flush()) failed = true;
    }
    // A level's record holds its tiles' positions, which flushing may change, so it follows its
    // own tiles.
    if (!failed && static_cast<PResolutionTarn*>(l)->Commit()) failed = true;
  }
  if (!failed && CloseFile() != 0) failed = true;
  if (!failed && s->Commit()) failed = true;
  return failed ? -1 : 0;
}

void PTarnImage::Discard() {
  if (accessMode == 0) return;
  // Stops the destructor and CloseImage from finishing the file.
  closed_ = true;
  if (BinaryStream* s = Stream()) s->SetDeleteOnClose(true);
}

// An image without paths also returns 0, with records null and count 0, so callers have to look at
// those as well as the status.
int16_t PTarnImage::ReadPaths(uint8_t*& records, int32_t& count, uint32_t& value) {
  records = nullptr;
  count = 0;
  value = 0;
  if (pathOffset == 0 || pathCount == 0) return 0;
  BinaryStream* s = Stream();
  if (!s) return kPathReadFailed;
  // The test that follows adds 12 bytes for tag, version and length and 4 for the trailing value:
  // ten records take 12 + 260 + 4 = 276 bytes.
  const uint64_t bytes = uint64_t(pathCount) * kPathRecordSize;
  // Records that cannot fit in the file are a failed read, before anything is allocated.
  if (uint64_t(pathOffset) + 12 + bytes + 4 > s->Size()) return kPathReadFailed;
  auto* data = static_cast<uint8_t*>(ToolkitNew(size_t(bytes)));
  if (!data) return kPathNoMemory;
  s->SetError(0);
  FieldReader r(s, pathOffset);
  char tag[4] = {}, ver[4] = {};
  r.Bytes(tag, 4);
  r.Bytes(ver, 4);
  // Read only to step past it; the record count from the image header sets how much is read.
  r.U32();  // block length
  r.Bytes(data, uint32_t(bytes));
  const uint32_t v = r.U32();
  int16_t status = 0;
  // Tested before the tag, because a failed read would otherwise be reported as a bad tag.
  if (r.Failed())
    status = kPathReadFailed;
  else if (std::memcmp(tag, kPathTag, 4) != 0)
    status = kPathBadTag;
  else if (std::memcmp(ver, kPathVersion, 4) != 0)
    status = kPathBadVersion;
  if (status != 0) {
    ToolkitDelete(data);
    return status;
  }
  records = data;
  count = int32_t(pathCount);
  value = v;
  return 0;
}

// Appends a new block even when one exists. The header refers to it only after CloseFile, so paths
// must be written before the image is closed; a count below 1 changes nothing.
int16_t PTarnImage::WritePaths(const uint8_t* records, int32_t count, uint32_t value) {
  if (count < 1) return 0;
  BinaryStream* s = Stream();
  if (!s || !records || uint64_t(count) * kPathRecordSize + 8 > 0xFFFFFFFFu) return kPathWriteFailed;
  const uint32_t bytes = uint32_t(count) * kPathRecordSize;
  const uint32_t position = s->Size();
  FieldWriter w(s, position);
  w.Bytes(kPathTag, 4);
  w.Bytes(kPathVersion, 4);
  // The stored length is the record bytes plus 8: two records give 52 + 8 = 60.
  w.U32(bytes + 8);
  w.Bytes(records, bytes);
  w.U32(value);
  if (w.Failed()) return kPathWriteFailed;
  // Updated only after the full block is written, so a failure keeps the reference to the earlier
  // block.
  pathOffset = position;
  pathCount = uint32_t(count);
  return 0;
}
