/*
 * Reads, creates and writes back one resolution level of a FlashPix image: a storage with a header
 * stream, which carries the tile table, and a data stream. Level operations pass through
 * EnsureLoaded or ReadLoaded and then hand over to PResolutionLevel; a non-null tiles array marks
 * the level as loaded. EnsureLoaded may fall back from Open to Create, while ReadLoaded just
 * opens. Open runs ReadHeader, which builds the tiles at once or, for a large table in a read-only
 * image, leaves slots for MakeTile and ReadTableEntries to fill. Commit writes the table back;
 * size, colour and decimation travel separately through ReadProperties and WriteProperties.
 */
#include "imagekit/flashpix/PResolutionFlashPix.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FlashPixFile.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "imagekit/flashpix/PTileFlashPix.h"
#include "imagekit/jpeg/JpegCommon.h"
#include "imagekit/jpeg/TileCompressor.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEStorage.h"
#include "imagekit/ole/OLEStream.h"
#include "win/LittleEndian.h"

// Open and Create pass the same three class ids for the storage and its two streams, so the two
// paths must stay in step if one changes.
const GUID kFPXResolutionClass = {0x56616100, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const GUID kFPXSubimageHeaderClass = {0x00010000, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const GUID kFPXSubimageDataClass = {0x00010100, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};

namespace {

// Rows and columns are stored as int16_t, so a grid side above 32767 would not survive the casts
// in ReadHeader.
constexpr int32_t kMaxGrid = 32767;
constexpr uint32_t kHeaderLength = 36;
constexpr uint32_t kEntryLength = 16;

// Stores byte by byte, lowest byte first, so the result matches ReadLe32 whatever the host's byte
// order or the alignment of b.
void Put32(uint8_t* b, uint32_t v) {
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}

// Access mode 0 means read-only throughout this code; other values open the element for reading
// and writing.
DWORD ElementMode(int32_t access) {
  return access == 0 ? (STGM_READ | STGM_SHARE_EXCLUSIVE) : (STGM_READWRITE | STGM_SHARE_EXCLUSIVE);
}

}  // namespace

// One telling channel is enough to name the space, so channel order and an extra alpha do not
// matter: alpha, red, green, blue gives 3 because red is met. Without a mono, Y or red channel
// among the first four the result is 0.
uint32_t FPXColourSpace(const ColorSpaceDescription& d) {
  uint32_t space = 0;
  for (int i = 0; i < d.count && i < 4; ++i) {
    if (d.channels[i].code == kChannelMono) space = 1;
    if (d.channels[i].code == kChannelY) space = 2;
    if (d.channels[i].code == kChannelRed) space = 3;
  }
  return space;
}

// Packs the space into the high half and the channel index into the low half, with bit 31 for the
// flag and bit 15 for premultiplied colour. Green in space 3 with premultiplied colour gives
// 0x00038001, while alpha beside it gives 0x00037FFE, since alpha itself does not get bit 15.
// Codes without a case, such as mono and red, use index 0.
uint32_t FPXChannelSpec(int32_t code, uint32_t space, bool flag, bool premultipliedColour) {
  uint32_t channel = 0;
  switch (code) {
    case kChannelC1: case kChannelGreen: channel = 1; break;
    case kChannelC2: case kChannelBlue: channel = 2; break;
    case kChannelAlpha: channel = 0x7FFE; break;
    default: break;
  }
  uint32_t v = space << 16 | channel;
  if (flag) v |= 0x80000000u;
  if (premultipliedColour && code != kChannelAlpha) v |= 0x8000u;
  return v;
}

// Reverses FPXChannelSpec after masking off both flag bits. For 0x00038001 the space is 3 and the
// channel 1, so the code is 3 + 1 = 4. Alpha is recognised before the space is looked at, space 8
// is read like space 3, and unknown pairs give the fallback.
int32_t FPXChannelCode(uint32_t channelDesc, int32_t fallback) {
  const uint32_t space = (channelDesc >> 16) & 0x7FFF, channel = channelDesc & 0x7FFF;
  if (channel == 0x7FFE) return kChannelAlpha;
  if (space == 1 && channel == 0) return kChannelMono;
  if (space == 2 && channel <= 2) return int32_t(channel);
  if ((space == 3 || space == 8) && channel <= 2) return int32_t(3 + channel);
  return fallback;
}

// ---------------------------------------------------------------------------------------------
// Construction

PResolutionFlashPix::PResolutionFlashPix(PHierarchicalImage* img, int32_t value, int32_t number)
    : PResolutionLevel(img, value, number) {
  InitFields();
}

PResolutionFlashPix::PResolutionFlashPix(PHierarchicalImage* img, int32_t w, int32_t h, int32_t* counter)
    : PResolutionLevel(img, w, h, counter) {
  InitFields();
}

// Sets defaults from the image's base pixel type and JPEG settings; ReadProperties may later
// replace the colour fields with what the file says. The image must therefore have these values
// before it constructs its levels.
void PResolutionFlashPix::InitFields() {
  storedType = image ? image->basePixelType : 0;
  TypeToColorSpace(storedType, colorSpace);
  channelCount = colorSpace.count;
  hasAlpha = PixelTypeHasAlpha(storedType) ? 1 : 0;
  premultiplied = 1;
  alphaIndex = uint8_t(PixelTypeAlphaByte(storedType));
  if (PFlashPixImage* f = FpxImage()) {
    defaultCompression = f->compressionType;
    defaultJpegSubtype = f->jpegSubtype;
    jpegQuality = uint8_t(f->jpegQuality);
    // The tables selector is the top byte of the subtype: the image's default 0x01012200 gives 1.
    tablesSelector = uint8_t(f->jpegSubtype >> 24);
    if (image->flagByte) colorSpace.flag = 1;
  }
  tableCache = static_cast<JpegTableCache*>(ToolkitNew(kTableCacheBytes));
}

PResolutionFlashPix::~PResolutionFlashPix() {
  // The shared decoder must not keep pointing into this level's table cache.
  if (TileCodecTable* codecs = gToolkitContext ? gToolkitContext->GetCodecTable() : nullptr) {
    if (auto* jpeg = static_cast<PTileJpegCompressor*>(codecs->Get(7))) {
      // The codec comes from the toolkit context and is shared, so its record of loaded tables is
      // reset together with the table pointers; otherwise it could take tables as loaded after
      // their memory is gone.
      jpeg->loadedTables = ~uintptr_t(0);
      for (int i = 0; i < 4; ++i) {
        jpeg->decoder.dc[i] = jpeg->decoder.ac[i] = nullptr;
        jpeg->decoder.dq[i] = nullptr;
      }
    }
  }
  ToolkitDelete(tableCache);
  FreeTiles();
  ToolkitDelete(jpegTables);
  // The streams go before the storage they were opened from, the same order as in CloseStorage.
  delete headerStream;
  delete dataStream;
  delete storage;
}

// The cast is unchecked, so a level of this class must belong to a PFlashPixImage or to no image
// at all.
PFlashPixImage* PResolutionFlashPix::FpxImage() const { return static_cast<PFlashPixImage*>(image); }

PFileFlashPix* PResolutionFlashPix::File() const {
  PFlashPixImage* f = FpxImage();
  return f ? f->FpxFile() : nullptr;
}

// The file numbers levels in the opposite direction to levelNumber. With five levels, level 0 is
// stored as resolution 4 and level 4 as resolution 0. The storage names and property ids depend on
// this, so levelCount must be final before a level is opened or created.
int32_t PResolutionFlashPix::ResolutionNumber() const {
  return image ? image->levelCount - levelNumber - 1 : 0;
}

void PResolutionFlashPix::AllocateTiles() {
  FreeTiles();
  // Multiplied in 64 bits; an empty grid returns here with no tiles array made.
  const int64_t n = int64_t(rows) * columns;
  if (n <= 0) return;
  tiles = static_cast<PTile**>(ToolkitNew(sizeof(PTile*) * size_t(n)));
  if (!tiles) return;
  // One block for all of them where memory has room for it, else one by one.
  const int64_t bytes = int64_t(sizeof(PTileFlashPix)) * n;
  void* block = ToolkitHasFreeBlock(bytes) ? ToolkitNew(size_t(bytes)) : nullptr;
  if (block) {
    auto* t = static_cast<PTileFlashPix*>(block);
    // Tiles built by placement new inside one block must not be deleted singly. tileBlock and
    // tileBlockCount record that this layout is in use.
    for (int64_t i = 0; i < n; ++i) tiles[i] = new (t + i) PTileFlashPix();
    tileBlock = block;
    tileBlockCount = int32_t(n);
    return;
  }
  for (int64_t i = 0; i < n; ++i) {
    tiles[i] = new (std::nothrow) PTileFlashPix();
    if (!tiles[i]) {
      FreeTiles();
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Opening and creating

int32_t PResolutionFlashPix::EnsureLoaded() {
  // Returns 0 when the level has tiles and -1 otherwise. On a read-only image the first failure is
  // remembered in gaveUp, so later calls do not search the file again; a writable image tries
  // afresh on each call.
  if (tiles) return 0;
  if (gaveUp) return -1;
  if (Load()) return 0;
  // A level that a read-only image cannot open stays without tiles.
  if (image && image->accessMode == 0) gaveUp = 1;
  return -1;
}

// Any failure of Open other than -2 leads to Create, whether the storage is missing (status 0) or
// its streams or header could not be read (status -3). Create refuses read-only images and files,
// and the level then ends with status -3.
bool PResolutionFlashPix::Load() {
  const bool opened = Open();
  // A level whose header names no tiles is read whole: it stays without tiles (-2), not made anew.
  if (!opened && status == -2) return false;
  if (!opened && !Create()) {
    status = -3;
    return false;
  }
  if (!tiles) {
    status = -2;
    return false;
  }
  return true;
}

// Clears the pointers as well, so Open and Create can call it repeatedly. A dataSize of -1 means
// unknown and makes DataStreamSize ask the next stream; the tiles are left alone.
void PResolutionFlashPix::CloseStorage() {
  delete headerStream;
  delete dataStream;
  delete storage;
  headerStream = dataStream = nullptr;
  storage = nullptr;
  dataSize = -1;
}

bool PResolutionFlashPix::Open() {
  PFileFlashPix* file = File();
  if (!file || !image) return false;
  CloseStorage();
  // Status stays 0 if the storage cannot be opened, becomes -3 if a stream or the header fails,
  // and -2 if the header is sound but describes no tiles. Load relies on this difference.
  status = 0;
  const DWORD mode = ElementMode(image->accessMode);
  char name[48];
  FPXNameResolution(name, ResolutionNumber());
  if (!file->OpenStorage(kFPXResolutionClass, name, &storage) || !storage) {
    storage = nullptr;
    return false;
  }
  FPXNameSubimageHeader(name, 0);
  bool ok = storage->OpenHeaderStream(kFPXSubimageHeaderClass, name, &headerStream, mode);
  FPXNameSubimageData(name, 0);
  ok = ok && storage->OpenHeaderStream(kFPXSubimageDataClass, name, &dataStream, mode);
  // ReadHeader returns true on failure, the reverse of Open and Create.
  if (!ok || ReadHeader()) {
    status = -3;
    return false;
  }
  if (!tiles) {
    status = -2;
    return false;
  }
  return true;
}

// Makes the storage and both streams, each starting with its own stream header, and then
// empty-handed tiles through InitTiles. The size and tile table are not written here but by
// Commit.
bool PResolutionFlashPix::Create() {
  PFileFlashPix* file = File();
  if (!file || !image || image->accessMode == 0 || file->IsReadOnly()) return false;
  CloseStorage();
  char name[48];
  FPXNameResolution(name, ResolutionNumber());
  if (!file->CreateStorage(kFPXResolutionClass, name, &storage) || !storage) {
    storage = nullptr;
    return false;
  }
  FPXNameSubimageHeader(name, 0);
  bool ok = storage->CreateHeaderStream(kFPXSubimageHeaderClass, name, &headerStream);
  ok = ok && headerStream->WriteHeader();
  FPXNameSubimageData(name, 0);
  ok = ok && storage->CreateHeaderStream(kFPXSubimageDataClass, name, &dataStream);
  ok = ok && dataStream->WriteHeader();
  if (!ok) return false;
  InitTiles();
  if (PFlashPixImage* f = FpxImage()) {
    // Reached once both streams exist, so a creation that failed halfway neither marks the image
    // as modified nor adds to its resolution count.
    f->modified = 1;
    ++f->resolutionCount;
  }
  return true;
}

// Reports the damage to the file object and drops what was loaded, so no half-read size or grid
// remains. It returns true so that ReadHeader can return it directly as its failure value.
bool PResolutionFlashPix::ReadFailed() {
  if (PFileFlashPix* f = File()) f->SignalDataError();
  FreeTiles();
  rows = columns = 0;
  width = height = 0;
  return true;
}

// Returns true on failure and false on success. The fields are checked before the level's size and
// grid are set, and the tile count is worked out from the sizes instead of being taken from the
// header.
bool PResolutionFlashPix::ReadHeader() {
  if (!headerStream || !image) return ReadFailed();
  uint8_t h[kHeaderLength];
  if (!headerStream->Seek(0, STREAM_SEEK_SET) || !headerStream->Read(h, kHeaderLength)) return ReadFailed();
  const uint32_t w = ReadLe32(h + 4), ht = ReadLe32(h + 8), tw = ReadLe32(h + 16), th = ReadLe32(h + 20);
  const uint32_t tableOffset = ReadLe32(h + 28);
  // A level of no width or no height has no tiles; that is no damage.
  if (w == 0 || ht == 0) {
    // Success without tiles: Open turns this into status -2, which keeps Load from creating the
    // level anew.
    FreeTiles();
    rows = columns = 0;
    width = height = 0;
    return false;
  }
  // A header whose tile size is not the image's, or whose grid does not fit, is refused.
  if (w > 0x7FFFFFFFu || ht > 0x7FFFFFFFu || tw != uint32_t(image->tileSide) ||
      th != uint32_t(image->tileSide))
    return ReadFailed();
  // Rounds up so that a partial tile at the edge counts: a width of 200 with 64-pixel tiles gives
  // (200 + 63) / 64 = 4 columns. The 64-bit sums cannot overflow for sizes near the 32-bit limit.
  const uint64_t r = (uint64_t(ht) + th - 1) / th, c = (uint64_t(w) + tw - 1) / tw;
  if (r == 0 || c == 0 || r > kMaxGrid || c > kMaxGrid) return ReadFailed();
  const uint64_t n = r * c;
  STATSTG st{};
  if (!headerStream->Stat(&st, STATFLAG_NONAME)) return ReadFailed();
  const uint64_t streamSize = st.cbSize.QuadPart;
  // The stream size from Stat includes the stream's own header, while table offsets start after
  // it, hence the added headerSize. Ten tiles at offset 36 end at 36 + 160 = 196 bytes past it.
  // Checking this before the table is allocated keeps a false size from asking for more memory
  // than the stream could fill.
  const uint64_t tableEnd = uint64_t(headerStream->headerSize) + tableOffset + n * kEntryLength;
  if (tableOffset > 0x7FFFFFFFu || tableEnd > streamSize) return ReadFailed();
  // Read only: the table is read a block at a time as the tiles are used, so a view of a large
  // photo reads the entries of the tiles it shows, not the whole table.
  const bool inPieces = image->accessMode == 0 && n > uint64_t(kTableBlock);
  std::vector<uint8_t> table;
  try {
    table.resize(size_t(inPieces ? 0 : n * kEntryLength));
    // One empty buffer per block, with the count rounded up for a partial last block. When the
    // table is read whole the list is emptied, which makes ReadTableEntries refuse.
    tableBlocks.assign(inPieces ? size_t((n + kTableBlock - 1) / kTableBlock) : 0, {});
  } catch (...) {
    return ReadFailed();
  }
  if (!inPieces && (!headerStream->Seek(int32_t(tableOffset), STREAM_SEEK_SET) ||
                    !headerStream->Read(table.data(), uint32_t(table.size()))))
    return ReadFailed();
  // Kept because ReadTableEntries computes later seek positions from it.
  this->tableOffset = tableOffset;
  width = int32_t(w);
  height = int32_t(ht);
  rows = int16_t(r);
  columns = int16_t(c);
  if (inPieces) {
    // Only the slots: the tile objects are made as views reach them.
    if (!AllocateTileSlots(int64_t(n))) return ReadFailed();
  } else {
    AllocateTiles();
    if (!tiles) return ReadFailed();
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* e = table.data() + i * kEntryLength;
      // An entry holds four 32-bit words: position, size value, compression type and subtype.
      // Commit writes them in the same order, and ReadTableEntries and MakeTile decode them alike.
      static_cast<PTileFlashPix*>(tiles[i])->InitFromEntry(this, int32_t(ReadLe32(e)), int32_t(ReadLe32(e + 4)), int32_t(i),
                                                           int32_t(ReadLe32(e + 8)), ReadLe32(e + 12));
    }
  }
  // Status -1 marks a level that fits in a single tile: with 64-pixel tiles, 64 x 64 gives -1 and
  // 65 x 10 gives 0.
  status = (image->tileSide < height || image->tileSide < width) ? 0 : -1;
  return false;
}

// Reads the whole table block that holds this index, unless it is already kept, and hands the
// entries to the tiles waiting for them. It fails when the table was not opened in pieces.
bool PResolutionFlashPix::ReadTableEntries(int32_t index) {
  const size_t block = size_t(index / kTableBlock);
  if (index < 0 || block >= tableBlocks.size() || !tiles || !headerStream) return false;
  std::vector<uint8_t>& entries = tableBlocks[block];
  const size_t first = block * size_t(kTableBlock);
  // The last block may be shorter; reading a full one there would run past the table.
  const size_t count = std::min(size_t(kTableBlock), size_t(TileCount()) - first);
  if (entries.empty()) {
    std::vector<uint8_t> read(count * kEntryLength);
    if (!headerStream->Seek(int32_t(tableOffset + first * kEntryLength), STREAM_SEEK_SET) ||
        !headerStream->Read(read.data(), uint32_t(read.size()))) {
      if (PFileFlashPix* f = File()) f->SignalDataError();
      return false;  // the block's tiles stay unread and fail to load
    }
    // Stored after a complete read, so a failed read leaves the block empty and a later call tries
    // again.
    entries.swap(read);
  }
  for (size_t k = 0; k < count; ++k) {
    auto* t = static_cast<PTileFlashPix*>(tiles[first + k]);
    // Empty slots are skipped because MakeTile gives their tiles the entry from the kept block,
    // and tiles no longer pending keep their present state.
    if (!t || !t->entryPending) continue;
    const uint8_t* e = entries.data() + k * kEntryLength;
    t->InitFromEntry(this, int32_t(ReadLe32(e)), int32_t(ReadLe32(e + 4)), int32_t(first + k), int32_t(ReadLe32(e + 8)),
                     ReadLe32(e + 12));
  }
  return true;
}

// Builds the tile for one slot but leaves storing it to the caller. If its table block has been
// read, the tile gets its entry at once; otherwise it starts at position -1 with entryPending set,
// to be completed by ReadTableEntries. Null means there was no memory.
PTile* PResolutionFlashPix::MakeTile(int32_t index) {
  auto* t = new (std::nothrow) PTileFlashPix();
  if (!t) return nullptr;
  const size_t block = size_t(index / kTableBlock);
  if (block < tableBlocks.size() && !tableBlocks[block].empty()) {
    const uint8_t* e = tableBlocks[block].data() + size_t(index % kTableBlock) * kEntryLength;
    t->InitFromEntry(this, int32_t(ReadLe32(e)), int32_t(ReadLe32(e + 4)), index, int32_t(ReadLe32(e + 8)), ReadLe32(e + 12));
  } else {
    t->InitFromEntry(this, -1, 0, index, 0, 0);
    t->entryPending = 1;
  }
  return t;
}

// Writes the header and the full tile table, then commits the streams and the storage. A level
// that was not loaded has nothing to write and counts as success.
bool PResolutionFlashPix::Commit() {
  if (!tiles || !headerStream) return true;
  const int32_t n = TileCount();
  for (int32_t i = 0; i < n; ++i) {
    auto* t = static_cast<PTileFlashPix*>(tiles[i]);
    // Position -1 marks a tile with no data in the file. With autoRegenerate on, such tiles are
    // flushed as fillers of compression type 1, before the table is built, so their entries
    // reflect the state after the flush.
    if (t && t->filePosition == -1 && image->autoRegenerate) {
      t->filler = 1;
      t->fpxCompression = 1;
      t->SetCompression(1);
      t->Flush();
    }
  }
  // The vector starts as zeros, so the entry of a null tile stays zero.
  std::vector<uint8_t> buf(kHeaderLength + size_t(n) * kEntryLength);
  uint8_t* h = buf.data();
  Put32(h, kHeaderLength);
  Put32(h + 4, uint32_t(width));
  Put32(h + 8, uint32_t(height));
  Put32(h + 12, uint32_t(n));
  Put32(h + 16, uint32_t(image->tileSide));
  Put32(h + 20, uint32_t(image->tileSide));
  Put32(h + 24, uint32_t(PixelTypeChannels(storedType)));
  // The table follows the header directly, so its offset equals the header length; tile 2's entry
  // starts at 36 + 2 * 16 = 68.
  Put32(h + 28, kHeaderLength);
  Put32(h + 32, kEntryLength);
  for (int32_t i = 0; i < n; ++i) {
    auto* t = static_cast<PTileFlashPix*>(tiles[i]);
    uint8_t* e = h + kHeaderLength + size_t(i) * kEntryLength;
    if (!t) continue;
    int32_t type = t->fpxCompression;
    // Types 3 and 4 are distinguished in memory but stored as 2; the tile's own field is not
    // changed.
    if (type == 3 || type == 4) type = 2;
    Put32(e, uint32_t(t->filePosition));
    Put32(e + 4, uint32_t(t->subValue));
    Put32(e + 8, uint32_t(type));
    Put32(e + 12, t->fpxSubtype);
  }
  bool ok = headerStream->Seek(0, STREAM_SEEK_SET) && headerStream->Write(buf.data(), uint32_t(buf.size()));
  ok = ok && headerStream->Commit();
  // ok stands last so that the data stream and the storage are still committed after an earlier
  // failure, while the result stays false. The streams are committed before the storage that
  // contains them.
  ok = dataStream && dataStream->Commit() && ok;
  ok = storage && storage->Commit() && ok;
  return ok;
}

// Size of the data without the stream's own header, cached until CloseStorage resets it. A failed
// Stat returns 0 without caching, so the next call asks again. Code that makes the stream grow
// must keep dataSize up to date.
int64_t PResolutionFlashPix::DataStreamSize() {
  if (dataSize >= 0) return dataSize;
  if (!dataStream) return 0;
  STATSTG st{};
  if (!dataStream->Stat(&st, STATFLAG_NONAME)) return 0;
  const int64_t s = int64_t(st.cbSize.QuadPart) - int64_t(dataStream->headerSize);
  dataSize = s < 0 ? 0 : s;
  return dataSize;
}

// ---------------------------------------------------------------------------------------------
// Properties

bool PResolutionFlashPix::ReadProperties() {
  PFileFlashPix* file = File();
  if (!file) return false;
  // Each resolution has its own id range, with its number in bits 16 and up: resolution 2 uses
  // 0x02020000 for the width, 0x02020001 for the height, and so on.
  const uint32_t base = 0x02000000u + (uint32_t(ResolutionNumber()) << 16);
  OLEProperty* p = nullptr;
  // Counts the properties accepted out of five. Values that pass are applied even when others are
  // missing, so a false result can still leave the level partly updated.
  int found = 0;
  if (file->GetContentsProperty(base + 0, &p) && p->GetUInt32() > 0 && p->GetUInt32() <= 0x7FFFFFFFu) {
    width = int32_t(p->GetUInt32());
    ++found;
  }
  if (file->GetContentsProperty(base + 1, &p) && p->GetUInt32() > 0 && p->GetUInt32() <= 0x7FFFFFFFu) {
    height = int32_t(p->GetUInt32());
    ++found;
  }
  if (file->GetContentsProperty(base + 2, &p) && p->GetBlob() && p->GetBlob()->pBlobData) {
    const OLEBlob* b = p->GetBlob();
    const uint8_t* d = b->pBlobData;
    // The blob is two 32-bit words, the second being the channel count, followed by one word per
    // channel; four channels need 8 + 16 = 24 bytes. A shorter blob or another count leaves the
    // colour fields as they were.
    const uint32_t count = b->cbSize >= 8 ? ReadLe32(d + 4) : 0;
    if (count >= 1 && count <= 4 && b->cbSize >= 8 + 4 * count) {
      ColorSpaceDescription cs;
      cs.count = uint16_t(count);
      uint8_t pre = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t channelDesc = ReadLe32(d + 8 + 4 * i);
        // The flag is taken from the first channel but kept on the image, so it reaches beyond
        // this level; it is set here and not cleared.
        if (i == 0 && (channelDesc & 0x80000000u)) image->flagByte = 1;
        if (channelDesc & 0x8000u) pre = 1;
        cs.channels[i].code = FPXChannelCode(channelDesc, -1);
      }
      cs.flag = image->flagByte;
      const int32_t type = ColorSpaceToType(cs);
      // The colour fields change together, once the channels are known to form a supported pixel
      // type.
      if (type < kPixelTypeCount) {
        colorSpace = cs;
        channelCount = cs.count;
        storedType = type;
        hasAlpha = PixelTypeHasAlpha(type) ? 1 : 0;
        alphaIndex = uint8_t(PixelTypeAlphaByte(type));
        premultiplied = pre;
        ++found;
      }
    }
  }
  if (file->GetContentsProperty(base + 3, &p)) ++found;
  if (file->GetContentsProperty(base + 4, &p)) {
    const int32_t v = p->GetInt32();
    // 4 selects filter 1, and 2 or another non-zero value selects filter 0. Zero, which
    // WriteProperties stores for level 0, says nothing about the filter and leaves it unchanged.
    if (v == 2)
      image->decimationFilter = 0;
    else if (v != 0)
      image->decimationFilter = v == 4 ? 1 : 0;
    ++found;
  }
  return found == 5;
}

// Writes the five properties that ReadProperties looks for, stopping at the first failure; those
// already written stay in the contents.
bool PResolutionFlashPix::WriteProperties() {
  PFileFlashPix* file = File();
  if (!file) return false;
  const uint32_t base = 0x02000000u + (uint32_t(ResolutionNumber()) << 16);
  OLEProperty* p = nullptr;
  if (!file->NewContentsProperty(base + 0, VT_UI4, &p)) return false;
  p->SetUInt32(uint32_t(width));
  if (!file->NewContentsProperty(base + 1, VT_UI4, &p)) return false;
  p->SetUInt32(uint32_t(height));
  // Capped at four because the blob buffer has room for four channel words.
  const uint32_t n = colorSpace.count > 4 ? 4 : colorSpace.count;
  uint8_t blob[8 + 16];
  Put32(blob, 1);
  Put32(blob + 4, n);
  // The premultiplied field defaults to 1 even without alpha, so both are needed before the colour
  // channels are marked.
  const bool pre = hasAlpha && premultiplied;
  const uint32_t space = FPXColourSpace(colorSpace);
  for (uint32_t i = 0; i < n; ++i)
    Put32(blob + 8 + 4 * i, FPXChannelSpec(colorSpace.channels[i].code, space, colorSpace.flag != 0, pre));
  OLEBlob b{8 + 4 * n, blob};
  if (!file->NewContentsProperty(base + 2, VT_BLOB, &p) || !p->SetBlob(&b)) return false;
  OLEVector* v = OLEAllocVector(VT_UI4, 1);
  if (!v) return false;
  static_cast<uint32_t*>(v->pElems)[0] = 17;
  bool ok = file->NewContentsProperty(base + 3, VT_VECTOR | VT_UI4, &p) && p->SetVector(v);
  // Freed before ok is tested, so the failure return does not leak the vector.
  OLEFreeVector(v, VT_VECTOR | VT_UI4);
  if (!ok) return false;
  if (!file->NewContentsProperty(base + 4, VT_I4, &p)) return false;
  // Level 0 is not derived from another level and stores 0; the smaller ones store 4 for filter 1
  // and 2 otherwise.
  int32_t method = 0;
  if (levelNumber != 0) method = image->decimationFilter == 1 ? 4 : 2;
  p->SetInt32(method);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Level operations, each on a loaded level

#define FPX_LOADED(fail) \
  if (EnsureLoaded() != 0) return fail

// FPX_LOADED returns from the calling method with its argument when EnsureLoaded fails. On a
// writable image a missing level is created here, so the first write can bring the level into the
// file.
int32_t PResolutionFlashPix::WriteLine(const uint8_t* px, int32_t ch) {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::WriteLine(px, ch);
}
int32_t PResolutionFlashPix::WriteRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                            const uint8_t* px, int32_t ch) {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::WriteRectangle(x0, y0, x1, y1, px, ch);
}

// Reads open an existing level but never create one.
bool PResolutionFlashPix::ReadLoaded() {
  // Shares gaveUp with EnsureLoaded, so a failure seen by either one stops both on a read-only
  // image.
  if (tiles) return true;
  if (gaveUp) return false;
  if (Open()) return true;
  if (image && image->accessMode == 0) gaveUp = 1;
  return false;
}

int32_t PResolutionFlashPix::ReadRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* px) {
  if (!ReadLoaded()) return kTkNoSuchLevel;
  return PResolutionLevel::ReadRectangle(x0, y0, x1, y1, px);
}
int32_t PResolutionFlashPix::ReadRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                               PixelRowVisitor& visitor) {
  if (!ReadLoaded()) return kTkNoSuchLevel;
  return PResolutionLevel::ReadRectangleRows(x0, y0, x1, y1, visitor);
}
int32_t PResolutionFlashPix::WriteRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                                PixelRowVisitor& visitor, bool whole) {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::WriteRectangleRows(x0, y0, x1, y1, visitor, whole);
}
// Goes through EnsureLoaded, unlike ReadRectangle, so on a writable image this call can create a
// missing level.
int32_t PResolutionFlashPix::ReadScaledRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                                 uint8_t* px, int32_t stride, int32_t w, int32_t h,
                                                 uint8_t option, float scale) {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::ReadScaledRectangle(x0, y0, x1, y1, px, stride, w, h, option, scale);
}
uint8_t PResolutionFlashPix::VisitSampleTiles(const int32_t xs[16], const int32_t ys[16], int32_t v,
                                              SampleTileVisitor cb) {
  FPX_LOADED(0);
  return PResolutionLevel::VisitSampleTiles(xs, ys, v, cb);
}
// Passes on ReadHeader's result, where true means failure. The header stream must already be open,
// or the call signals a data error and clears the level.
bool PResolutionFlashPix::ReadDescription() { return ReadHeader(); }
uint8_t PResolutionFlashPix::ReadSamplesRows(const int32_t pos[32], uint8_t* rowPtrs[4]) {
  if (!ReadLoaded()) return 0;
  return PResolutionLevel::ReadSamplesRows(pos, rowPtrs);
}
int32_t PResolutionFlashPix::ReadBlockSpanRows(const int32_t* x, int32_t count, int32_t y,
                                               uint8_t* rowPtrs[4], uint8_t* results) {
  if (!ReadLoaded()) return -1;
  return PResolutionLevel::ReadBlockSpanRows(x, count, y, rowPtrs, results);
}
uint8_t PResolutionFlashPix::ReadSamples(const int32_t xs[16], const int32_t ys[16], uint8_t* px) {
  if (!ReadLoaded()) return 0;
  return PResolutionLevel::ReadSamples(xs, ys, px);
}
uint8_t PResolutionFlashPix::ReadSamplesInterpolatedRows(const int32_t xs[16], const int32_t ys[16],
                                                         uint8_t* rowPtrs[4]) {
  FPX_LOADED(0);
  return PResolutionLevel::ReadSamplesInterpolatedRows(xs, ys, rowPtrs);
}
uint8_t PResolutionFlashPix::ReadSamplesInterpolated(const int32_t xs[16], const int32_t ys[16], uint8_t* px) {
  if (!ReadLoaded()) return 0;
  return PResolutionLevel::ReadSamplesInterpolated(xs, ys, px);
}
uint8_t PResolutionFlashPix::ReadPixel(int32_t x, int32_t y, uint8_t* px) {
  FPX_LOADED(0);
  return PResolutionLevel::ReadPixel(x, y, px);
}
uint8_t PResolutionFlashPix::ReadPixelInterpolated(int32_t x, int32_t y, uint8_t* px) {
  FPX_LOADED(0);
  return PResolutionLevel::ReadPixelInterpolated(x, y, px);
}
int32_t PResolutionFlashPix::ComputeHistograms(int32_t* ch[4], int32_t* combined, const ToolkitCurves* c) {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::ComputeHistograms(ch, combined, c);
}
// False also covers a level that could not be loaded, so the caller cannot tell the two apart from
// the result.
bool PResolutionFlashPix::IsNearCropEdge(int32_t x, int32_t y) {
  FPX_LOADED(false);
  return PResolutionLevel::IsNearCropEdge(x, y);
}
int32_t PResolutionFlashPix::SnapToSampleGrid(int32_t& x, int32_t& y, float scale) {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::SnapToSampleGrid(x, y, scale);
}
// On failure the return comes before the base call, so the four output arguments keep their old
// values.
int32_t PResolutionFlashPix::GetInfo(int32_t& w, int32_t& h, int32_t& c, int32_t& r) {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::GetInfo(w, h, c, r);
}
int32_t PResolutionFlashPix::ReadFitted(uint8_t* px, int32_t stride, int32_t bw, int32_t bh,
                                        const ToolkitCurves* curves, uint8_t option, const CombinMatrix* m) {
  if (!ReadLoaded()) return 0;
  return PResolutionLevel::ReadFitted(px, stride, bw, bh, curves, option, m);
}
// On a writable image the level is created if it is missing, so the incoming quadrant has tiles to
// go into; if that fails, px is not read.
int32_t PResolutionFlashPix::ReceiveQuadrant(int32_t c, int32_t r, const uint8_t* px, int32_t w, int32_t h) {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::ReceiveQuadrant(c, r, px, w, h);
}
int32_t PResolutionFlashPix::ReceiveQuadrantHooked(int32_t c, int32_t r, const uint8_t* px, int32_t w, int32_t h) {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::ReceiveQuadrantHooked(c, r, px, w, h);
}
int32_t PResolutionFlashPix::PropagateAll() {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::PropagateAll();
}
int32_t PResolutionFlashPix::PropagateTile(int32_t i) {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::PropagateTile(i);
}
int32_t PResolutionFlashPix::PropagateTileHooked(int32_t i) {
  FPX_LOADED(kTkNoSuchLevel);
  return PResolutionLevel::PropagateTileHooked(i);
}
