#pragma once
// The image toolkit's process-wide context, memory entries, status codes, file error list,
// FlashPix element names and counted arrays.
#include <cstdint>
#include <cstddef>

#include "imagekit/core/ToolkitMemoryBlock.h"
#include "imagekit/ole/CountedArrays.h"

class FicNom;
class PHierarchicalImage;
struct OLEValue;
class TileCodecTable;

// Status values of toolkit operations.
enum : int32_t {
  kTkOk = 0,
  kTkPartlyOutside = 1,     // part of the request lay outside and got the background pixel
  kTkIncomplete = 2,        // a tile's data was not yet complete
  kTkNoSuchLevel = -1,      // no such level or tile, no tiles, or not allowed
  kTkBadRectangle = -2,     // corners out of order, or no working buffer
  kTkOutside = -3,          // rectangle entirely outside, or a layout conversion failed
  kTkNotImplemented = -4,   // not implemented by this class, or no buffer
  kTkFlushFailed = -5,      // a completed tile could not be flushed
  kTkTileUnavailable = -6,  // a tile's pixels could not be made available for writing
  kTkOutOfMemory = 24,
  kTkNotCreated = 26,
};
// -4 in the width of a one-byte result.
constexpr uint8_t kTkNotImplementedByte = 252;

// Progress record of a long operation.
struct ToolkitProgress {
  int32_t mode = 0;       // 1: remaining drops by a level's tile count; 2: by one per tile
  int32_t total = 0;
  int32_t remaining = 0;
};
using ToolkitProgressFunc = int32_t (*)(ToolkitProgress* record);

// Hook called when a lower level tile is written (level, tile index, height, width, pixels).
using ToolkitTileHook = void (*)(int32_t level, int32_t tile, int32_t height, int32_t width,
                                 uint8_t* pixels);

// One entry of the list of files that failed.
struct ToolkitFileError {
  int16_t code = 0;
  FicNom* name = nullptr;  // owned copy
  ToolkitFileError* next = nullptr;
};

class ToolkitContext {
 public:
  ToolkitContext();
  virtual ~ToolkitContext();
  ToolkitContext(const ToolkitContext&) = delete;
  ToolkitContext& operator=(const ToolkitContext&) = delete;

  int32_t SetTileMemory(int32_t bytes);
  int32_t SetUnit(int32_t code);
  int32_t GetUnit(int32_t& code) const;
  int32_t SetBackgroundColor(uint32_t colour, int32_t pixelType);
  uint32_t GetBackgroundColor() const;
  int32_t SetCompression(int32_t kind, int32_t p1, int32_t p2);
  int32_t GetCompression() const { return compression; }
  int32_t SetFillOutside(uint8_t flag);
  int32_t SetInterpolation(int32_t value);
  int32_t FlushTileMemory();

  ToolkitProgress* GetProgress() const { return progressRecord; }
  int32_t CallProgress();

  void RecordFileError(int16_t code, const FicNom& name);
  void RecordFileError(int16_t code, const FicNom* name);  // null: no name
  void MarkOleInitialized(uint8_t flag);
  uint8_t OleInitializedHere() const { return oleInitializedHere; }

  TileCodecTable* GetCodecTable() const { return codecTable; }

  // Fields, in the toolkit's order.
  uint8_t fixedEstimate = 0;
  int32_t tileBytes = 262144;
  int32_t tileSide = 256;
  ToolkitProgressFunc progressFunc = nullptr;
  ToolkitProgress* progressRecord = nullptr;
  int32_t unit = 3;
  float unitFactor = 1.0f;
  int32_t interleaving = 0;
  int32_t interpolation = 0;
  int32_t decimationFilter = 1;
  uint8_t fillOutside = 1;
  uint8_t background[4] = {0, 0, 0, 0};
  int32_t contextPixelType = 0;
  uint8_t useAlphaDefault = 0;
  int32_t failedSampleFill = 0;
  int32_t compression = 0;
  int32_t compressionParams[2] = {0, 0};
  ToolkitMemoryBlock compressionOptions;
  uint16_t log2Table[1024] = {};
  PHierarchicalImage* protectedImage = nullptr;
  ToolkitFileError* fileErrors = nullptr;
  uint8_t oleInitializedHere = 0;
  ToolkitTileHook tileHooks[2] = {nullptr, nullptr};

 private:
  TileCodecTable* codecTable = nullptr;
};

extern ToolkitContext* gToolkitContext;
// 0 nearest-pixel sampling, 1 bilinear sampling.
extern uint8_t ToolkitInterpolate;
// Number of entries in the file error list.
extern int16_t gToolkitFileErrorCount;

// Start and end.
void ToolkitInit();
void ToolkitTerminate();

// OLE start and end used by ToolkitInit/ToolkitTerminate (HRESULT-like: 0 S_OK, 1 S_FALSE).
using ToolkitOleInitFunc = int32_t (*)();
using ToolkitOleUninitFunc = void (*)();
void ToolkitSetOleFunctions(ToolkitOleInitFunc init, ToolkitOleUninitFunc uninit);

// Memory pool queries behind ToolkitLargestFreeBlock and FlushTileMemory. The default queries
// answer from the program's memory pool; tests may install their own (null restores the default).
struct ToolkitPoolQueries {
  int64_t (*largestFreeBlock)() = nullptr;
  int64_t (*poolSize)() = nullptr;
  int64_t (*freeBytes)() = nullptr;
};
void ToolkitSetPoolQueries(const ToolkitPoolQueries* queries);

// Memory.
void* ToolkitNew(size_t bytes);  // zero-filled; null on failure
void* ToolkitNewUnfilled(size_t bytes);  // content undefined; null on failure
void ToolkitDelete(void* block);
void ToolkitLargestFreeBlock(int32_t& bytes);
// ToolkitLargestFreeBlock >= bytes, found without measuring every free block where it can be.
bool ToolkitHasFreeBlock(int64_t bytes);
int32_t ToolkitFlushTileMemory();

// Settings and readers.
int32_t ToolkitSetBackgroundColor(uint32_t colour);
// Non-zero while a print job renders: readers may then favour quality over speed.
extern uint8_t PrintQualityFlag;
int32_t ToolkitSetCompression(int32_t kind, int32_t p1, int32_t p2);
int32_t ToolkitGetCompressionOptions(ToolkitMemoryBlock& block);
bool ToolkitFillsBackground();
float ToolkitUnitsToMillimetres(float x);
float ToolkitMillimetresToUnits(float x);
int32_t ToolkitGetTileSide();
int32_t ToolkitGetDecimationFilter();
int32_t ToolkitLog2(int32_t i);

// File error list.
ToolkitFileError* ToolkitGetFileList();
void ToolkitReleaseFileList();

// FlashPix element names, written into a caller buffer (nothing for a null buffer).
void FPXNameSummaryInformation(char* buffer);
void FPXNameImageContents(char* buffer);
void FPXNameImageInfo(char* buffer);
void FPXNameResolution(char* buffer, int32_t n);
void FPXNameSubimageHeader(char* buffer, int32_t n);
void FPXNameSubimageData(char* buffer, int32_t n);
void FPXNameGlobalInfo(char* buffer);
void FPXNameDataObject(char* buffer, int32_t n);
void FPXNameDataObjectStore(char* buffer, int32_t n);
void FPXNameTransform(char* buffer, int32_t n);
void FPXNameOperation(char* buffer, int32_t n);
void FPXNameExtensionList(char* buffer);

// Counted arrays of the FlashPix interface (imagekit/ole/CountedArrays.h).
int32_t FPXInitLongArray(FPXLongArray* array, uint32_t n);
int32_t FPXInitWideArray(FPXWideArray* array, uint32_t n);
int32_t FPXWideFromString(FPXWideArray* array, const char* text);
int32_t FPXFreeArray(FPXLongArray* array);
int32_t FPXFreeArray(FPXWideArray* array);
// 100-nanosecond intervals since 1601-01-01 (UTC).
struct FPXFileTime {
  uint32_t low = 0;
  uint32_t high = 0;
};
void FPXCurrentFileTime(FPXFileTime* time);
// Frees a property value record of the OLE layer together with its data; 0.
int32_t FPXFreeValue(OLEValue* value);
