/*
 * Keeps the toolkit's shared context and the free functions that reach it through gToolkitContext,
 * most of which have a fallback answer while none exists. ToolkitInit builds the context and then
 * starts OLE; ToolkitTerminate flushes tile memory, ends OLE and deletes the context, in that
 * order. Settings held there govern tile size, units, background and compression, and failed files
 * gather in a list whose length is a separate global. The rest is FlashPix support: element names,
 * file times, and arrays and owned blocks taken from the pool.
 */
#include "imagekit/core/ToolkitContext.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "imagekit/core/PixelTypes.h"
#include "imagekit/core/TarnFileName.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/TileCodecLink.h"
#include "imagekit/core/FoundationLink.h"
#include "imagekit/ole/OLEValues.h"
#include "ole/ole.h"

ToolkitContext* gToolkitContext = nullptr;
uint8_t ToolkitInterpolate = 0;
int16_t gToolkitFileErrorCount = 0;

namespace {

int32_t DefaultOleInit() { return OleInitialize(nullptr); }
void DefaultOleUninit() { OleUninitialize(); }

ToolkitOleInitFunc gOleInit = DefaultOleInit;
ToolkitOleUninitFunc gOleUninit = DefaultOleUninit;

// A null member falls back to the program's pool on its own, so one query can be replaced without
// the others.
ToolkitPoolQueries gPoolQueries;

int64_t LargestFree() {
  return gPoolQueries.largestFreeBlock ? gPoolQueries.largestFreeBlock() : ToolkitPoolLargestFree();
}
int64_t PoolSize() {
  return gPoolQueries.poolSize ? gPoolQueries.poolSize() : ToolkitPoolSize();
}
int64_t PoolFree() {
  return gPoolQueries.freeBytes ? gPoolQueries.freeBytes() : ToolkitPoolFreeBytes();
}

void DeleteFileErrors(ToolkitFileError* e) {
  while (e) {
    ToolkitFileError* next = e->next;
    ToolkitDeleteFileName(e->name);
    delete e;
    e = next;
  }
}

// Counts the bits up to the highest one set: 0 gives 0, 255 gives 8 and 256 gives 9. For a
// non-zero value the result less one is the base 2 logarithm, rounded down.
int32_t SignificantBits(uint32_t v) {
  int32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

}  // namespace

void ToolkitSetOleFunctions(ToolkitOleInitFunc init, ToolkitOleUninitFunc uninit) {
  gOleInit = init ? init : DefaultOleInit;
  gOleUninit = uninit ? uninit : DefaultOleUninit;
}

void ToolkitSetPoolQueries(const ToolkitPoolQueries* queries) {
  gPoolQueries = queries ? *queries : ToolkitPoolQueries{};
}

// ---------------------------------------------------------------------------------------------
// Context

// The process's locale is set once by the program's start, before any thread: setlocale here
// would take glibc's locale lock at every initialisation, beside threads such as a scanner's reader.
ToolkitContext::ToolkitContext() {
  codecTable = ToolkitCreateCodecTable();
  // Entries 0 and 1 keep the zero of the field initialiser. 1000 has ten bits and gives 9.
  for (int i = 2; i < 1024; ++i) log2Table[i] = static_cast<uint16_t>(SignificantBits(i) - 1);
  SetInterpolation(0);
  SetTileMemory(262144);
}

ToolkitContext::~ToolkitContext() {
  DeleteFileErrors(fileErrors);
  fileErrors = nullptr;
  gToolkitFileErrorCount = 0;
  ToolkitDeleteCodecTable(codecTable);
  codecTable = nullptr;
  PTile::FreeCacheTables();
  compressionOptions.Clear();
}

// Rounds the request down to the largest square tile of 4-byte pixels whose side is a power of
// two. For 100000 bytes, 100000 / 8 is 12500, which has 14 bits, so the side is 1 << 7 = 128 and
// tileBytes becomes 65536. A request below 1024 returns 1 and leaves the size as it was.
int32_t ToolkitContext::SetTileMemory(int32_t bytes) {
  int32_t result = 0;
  if (bytes < 1024)
    result = 1;
  else
    tileBytes = bytes;
  int32_t n = SignificantBits(static_cast<uint32_t>(tileBytes / 8));
  tileSide = 1 << (n / 2);
  tileBytes = tileSide * tileSide * 4;
  return result;
}

// unitFactor is the number of millimetres in one unit, so under code 0 a length of 2 is 50.8 mm.
// An unknown code is still stored and counts as millimetres.
int32_t ToolkitContext::SetUnit(int32_t code) {
  unit = code;
  switch (code) {
    case 0: unitFactor = 25.4f; break;
    case 1: unitFactor = 1000.0f; break;
    case 2: unitFactor = 10.0f; break;
    default: unitFactor = 1.0f; break;
  }
  return 0;
}

int32_t ToolkitContext::GetUnit(int32_t& code) const {
  code = unit;
  return 0;
}

// The lowest byte of colour becomes background[0]: 0x11223344 is laid out as 44 33 22 11. The
// bytes are then converted in place to the context's pixel type, so GetBackgroundColor returns the
// converted pixel.
int32_t ToolkitContext::SetBackgroundColor(uint32_t colour, int32_t pixelType) {
  for (int i = 0; i < 4; ++i) background[i] = static_cast<uint8_t>(colour >> (8 * i));
  ConvertPixels(background, 1, pixelType, contextPixelType);
  return 0;
}

uint32_t ToolkitContext::GetBackgroundColor() const {
  return uint32_t(background[0]) | uint32_t(background[1]) << 8 | uint32_t(background[2]) << 16 |
         uint32_t(background[3]) << 24;
}

int32_t ToolkitContext::SetCompression(int32_t kind, int32_t p1, int32_t p2) {
  if (kind == 3) {
    // Refused before anything is stored, so the earlier compression stays whole.
    if (p1 == 0 || p2 == 0) return -1;
    compressionParams[0] = p1;
    compressionParams[1] = p2;
  }
  compression = kind;
  ToolkitMemoryBlock block;
  if (ToolkitCodecOptionBlock(codecTable, kind, block)) compressionOptions = block;
  return 0;
}

int32_t ToolkitContext::SetFillOutside(uint8_t flag) {
  fillOutside = flag;
  return 0;
}

int32_t ToolkitContext::SetInterpolation(int32_t value) {
  interpolation = value;
  ToolkitInterpolate = value != 0 ? 1 : 0;
  return 0;
}

int32_t ToolkitContext::FlushTileMemory() {
  protectedImage = nullptr;
  int64_t inUse = PoolSize() - PoolFree();
  if (inUse == 0) return 0;
  // PurgeTiles takes a 32-bit request, so a larger figure is cut to INT32_MAX instead of wrapping.
  int32_t request = inUse > INT32_MAX ? INT32_MAX : static_cast<int32_t>(inUse);
  return PTile::PurgeTiles(&request, false) ? 1 : 0;
}

int32_t ToolkitContext::CallProgress() {
  if (!progressFunc) return 0;
  return progressFunc(progressRecord);
}

void ToolkitContext::RecordFileError(int16_t code, const FicNom& name) { RecordFileError(code, &name); }

void ToolkitContext::RecordFileError(int16_t code, const FicNom* name) {
  // The list keeps the first five failures in order and drops later ones. An empty list accepts an
  // entry whatever the count says, and that entry sets the count to 1 afresh.
  if (gToolkitFileErrorCount >= 5 && fileErrors) return;
  auto* entry = new (std::nothrow) ToolkitFileError;
  if (!entry) return;
  entry->code = code;
  entry->name = name ? ToolkitCopyFileName(*name) : nullptr;
  if (!fileErrors) {
    fileErrors = entry;
    gToolkitFileErrorCount = 1;
    return;
  }
  ToolkitFileError* last = fileErrors;
  while (last->next) last = last->next;
  last->next = entry;
  ++gToolkitFileErrorCount;
}

void ToolkitContext::MarkOleInitialized(uint8_t flag) {
  // Once set, the mark stays: a later 0 can't cancel the OLE shutdown that ToolkitTerminate owes.
  if (oleInitializedHere == 0) oleInitializedHere = flag;
}

// ---------------------------------------------------------------------------------------------
// Start and end

void ToolkitInit() {
  if (gToolkitContext) ToolkitTerminate();
  gToolkitContext = new (std::nothrow) ToolkitContext;
  if (!gToolkitContext) return;
  int32_t hr = gOleInit();
  if (hr == 0) {
    gToolkitContext->MarkOleInitialized(1);
  } else if (hr != 1) {
    // Any code but 0 and 1 undoes the start. The mark is still 0, so OLE isn't ended, and
    // gToolkitContext is null again, which is how a caller can tell.
    ToolkitTerminate();
  }
}

void ToolkitTerminate() {
  if (!gToolkitContext) return;
  // The flush needs gToolkitContext still set, and the OLE mark must be read before the delete.
  ToolkitFlushTileMemory();
  if (gToolkitContext->OleInitializedHere()) gOleUninit();
  delete gToolkitContext;
  gToolkitContext = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Memory

// Pool blocks come zero-filled.
void* ToolkitNew(size_t bytes) { return ToolkitPoolBlock(bytes ? bytes : 1); }
// A request for 0 bytes takes 1, so a null result means failure and not an empty request.
void* ToolkitNewUnfilled(size_t bytes) { return ToolkitPoolBlockUnfilled(bytes ? bytes : 1); }

void ToolkitDelete(void* block) { ToolkitPoolRelease(block); }

void ToolkitLargestFreeBlock(int32_t& bytes) {
  int64_t v = LargestFree();
  bytes = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v < 0 ? 0 : v);
}

bool ToolkitHasFreeBlock(int64_t bytes) {
  if (!gPoolQueries.largestFreeBlock) return ToolkitPoolHasFreeBlock(bytes);
  int32_t largest = 0;
  ToolkitLargestFreeBlock(largest);
  return largest >= bytes;
}

int32_t ToolkitFlushTileMemory() {
  return gToolkitContext ? gToolkitContext->FlushTileMemory() : 0;
}

// ---------------------------------------------------------------------------------------------
// Settings

uint8_t PrintQualityFlag = 0;

int32_t ToolkitSetBackgroundColor(uint32_t colour) {
  return gToolkitContext ? gToolkitContext->SetBackgroundColor(colour, 0) : 0;
}

int32_t ToolkitSetCompression(int32_t kind, int32_t p1, int32_t p2) {
  return gToolkitContext ? gToolkitContext->SetCompression(kind, p1, p2) : 0;
}

int32_t ToolkitGetCompressionOptions(ToolkitMemoryBlock& block) {
  if (gToolkitContext) block = gToolkitContext->compressionOptions;
  return 0;
}

bool ToolkitFillsBackground() { return gToolkitContext && gToolkitContext->fillOutside == 0; }

float ToolkitUnitsToMillimetres(float x) {
  return gToolkitContext ? x * gToolkitContext->unitFactor : x;
}

float ToolkitMillimetresToUnits(float x) {
  return gToolkitContext ? x / gToolkitContext->unitFactor : x;
}

int32_t ToolkitGetTileSide() { return gToolkitContext ? gToolkitContext->tileSide : 256; }

int32_t ToolkitGetDecimationFilter() {
  return gToolkitContext ? gToolkitContext->decimationFilter : 1;
}

// Rounds down, so 300 gives 8. The values 0 and 1, and those outside 0..1023, give 0, with or
// without a context.
int32_t ToolkitLog2(int32_t i) {
  if (i < 0 || i >= 1024) return 0;
  if (gToolkitContext) return gToolkitContext->log2Table[i];
  int32_t n = SignificantBits(static_cast<uint32_t>(i));
  return n > 0 ? n - 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// File error list

ToolkitFileError* ToolkitGetFileList() { return gToolkitContext ? gToolkitContext->fileErrors : nullptr; }

// Pointers obtained from ToolkitGetFileList dangle after this call, because the entries and their
// names are freed.
void ToolkitReleaseFileList() {
  if (gToolkitContext) {
    DeleteFileErrors(gToolkitContext->fileErrors);
    gToolkitContext->fileErrors = nullptr;
  }
  gToolkitFileErrorCount = 0;
}

// ---------------------------------------------------------------------------------------------
// FlashPix element names

namespace {
// OLE property set streams carry this character at the front of their names, so it is part of the
// name to look up.
constexpr char kMark = 0x05;
}

// These functions get no buffer length. The longest name they can build is the data object store's
// with an 11-character number, 30 bytes with the final zero. Numbers are zero-padded to a minimum
// width, so resolution 3 is "Resolution 0003".
void FPXNameSummaryInformation(char* b) { if (b) std::sprintf(b, "%cSummaryInformation", kMark); }
void FPXNameImageContents(char* b) { if (b) std::sprintf(b, "%cImage Contents", kMark); }
void FPXNameImageInfo(char* b) { if (b) std::sprintf(b, "%cImage Info", kMark); }
void FPXNameResolution(char* b, int32_t n) { if (b) std::sprintf(b, "Resolution %04d", int(n)); }
void FPXNameSubimageHeader(char* b, int32_t n) { if (b) std::sprintf(b, "Subimage %04d Header", int(n)); }
void FPXNameSubimageData(char* b, int32_t n) { if (b) std::sprintf(b, "Subimage %04d Data", int(n)); }
void FPXNameGlobalInfo(char* b) { if (b) std::sprintf(b, "%cGlobal Info", kMark); }
void FPXNameDataObject(char* b, int32_t n) { if (b) std::sprintf(b, "%cData Object %06d", kMark, int(n)); }
void FPXNameDataObjectStore(char* b, int32_t n) { if (b) std::sprintf(b, "Data Object Store %06d", int(n)); }
void FPXNameTransform(char* b, int32_t n) { if (b) std::sprintf(b, "%cTransform %06d", kMark, int(n)); }
void FPXNameOperation(char* b, int32_t n) { if (b) std::sprintf(b, "%cOperation %06d", kMark, int(n)); }
void FPXNameExtensionList(char* b) { if (b) std::sprintf(b, "%cExtension List", kMark); }

// ---------------------------------------------------------------------------------------------
// Counted arrays

int32_t FPXInitLongArray(FPXLongArray* array, uint32_t n) {
  if (!array) return kTkNotCreated;
  // The length stays 0 until the block exists, so a failed call leaves an empty array. The old ptr
  // is overwritten without being freed, so the array must not own a block on entry.
  array->length = 0;
  array->ptr = static_cast<uint32_t*>(ToolkitNew(size_t(n) * 4));
  if (!array->ptr) return kTkNotCreated;
  array->length = n;
  return 0;
}

int32_t FPXInitWideArray(FPXWideArray* array, uint32_t n) {
  if (!array) return kTkNotCreated;
  array->length = 0;
  array->ptr = static_cast<uint16_t*>(ToolkitNew(size_t(n) * 2));
  if (!array->ptr) return kTkNotCreated;
  array->length = n;
  return 0;
}

// The final zero counts in the length: "abc" gives 4, and null text gives a single zero.
int32_t FPXWideFromString(FPXWideArray* array, const char* text) {
  if (!array) return kTkNotCreated;
  size_t len = text ? std::strlen(text) : 0;
  array->length = 0;
  array->ptr = static_cast<uint16_t*>(ToolkitNew((len + 1) * 2));
  if (!array->ptr) return kTkOutOfMemory;
  // The unsigned cast keeps byte 0xE9 as 0x00E9; a signed char would widen to 0xFFE9.
  for (size_t i = 0; i < len; ++i) array->ptr[i] = static_cast<uint8_t>(text[i]);
  array->ptr[len] = 0;
  array->length = static_cast<uint32_t>(len + 1);
  return 0;
}

int32_t FPXFreeArray(FPXLongArray* array) {
  if (array) {
    ToolkitDelete(array->ptr);
    array->ptr = nullptr;
    array->length = 0;
  }
  return 0;
}

int32_t FPXFreeArray(FPXWideArray* array) {
  if (array) {
    ToolkitDelete(array->ptr);
    array->ptr = nullptr;
    array->length = 0;
  }
  return 0;
}

void FPXCurrentFileTime(FPXFileTime* t) {
  if (!t) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Seconds between 1601-01-01 and 1970-01-01.
  uint64_t v = (uint64_t(ts.tv_sec) + 11644473600ULL) * 10000000ULL + uint64_t(ts.tv_nsec) / 100;
  // v counts 100-nanosecond steps, so the start of 1970 is 116444736000000000.
  t->low = static_cast<uint32_t>(v);
  t->high = static_cast<uint32_t>(v >> 32);
}

int32_t FPXFreeValue(OLEValue* value) {
  if (value) {
    OLEFreeValue(*value);
    OLEFree(value);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Memory blocks

ToolkitMemoryBlock::ToolkitMemoryBlock(const ToolkitMemoryBlock& other) { CopyFrom(other); }

ToolkitMemoryBlock& ToolkitMemoryBlock::operator=(const ToolkitMemoryBlock& other) {
  // Clear would free the very bytes to be copied if both sides were the same block.
  if (this == &other) return *this;
  Clear();
  CopyFrom(other);
  return *this;
}

ToolkitMemoryBlock::~ToolkitMemoryBlock() { Clear(); }

// Clear will release data through ToolkitDelete, so it must come from the toolkit's allocator. A
// block held before isn't freed here; call Clear first.
void ToolkitMemoryBlock::Set(void* data, int32_t size) {
  data_ = data;
  size_ = size;
}

void ToolkitMemoryBlock::Clear() {
  ToolkitDelete(data_);
  data_ = nullptr;
  size_ = 0;
}

// Overwrites the pointer, so the block must own nothing on entry. If the allocation fails the copy
// is left empty without notice, and a caller who needs the bytes must test IsEmpty.
void ToolkitMemoryBlock::CopyFrom(const ToolkitMemoryBlock& other) {
  data_ = nullptr;
  size_ = 0;
  if (other.size_ > 0 && other.data_) {
    void* p = ToolkitNew(size_t(other.size_));
    if (!p) return;
    std::memcpy(p, other.data_, size_t(other.size_));
    data_ = p;
    size_ = other.size_;
  }
}
