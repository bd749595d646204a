#pragma once
// Typed property values in memory: the 16-byte value record, its payload records, the helpers that
// size, name, copy and free them, the growable blob buffer and the text form of a value.
#include <cstddef>
#include <cstdint>

#include "ole/ole.h"

enum : uint16_t {
  VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
  VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13,
  VT_I1 = 16, VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22,
  VT_UINT = 23, VT_VOID = 24, VT_HRESULT = 25, VT_PTR = 26, VT_SAFEARRAY = 27, VT_CARRAY = 28,
  VT_USERDEFINED = 29, VT_LPSTR = 30, VT_LPWSTR = 31, VT_FILETIME = 64, VT_BLOB = 65,
  VT_STREAM = 66, VT_STORAGE = 67, VT_STREAMED_OBJECT = 68, VT_STORED_OBJECT = 69,
  VT_BLOB_OBJECT = 70, VT_CF = 71, VT_CLSID = 72, VT_VECTOR = 0x1000, VT_ARRAY = 0x2000,
};

struct OLEBlob {
  uint32_t cbSize = 0;
  uint8_t* pBlobData = nullptr;
};

struct OLEClipData {
  uint32_t cbSize = 0;
  int32_t ulClipFmt = 0;  // neither read nor written
  uint8_t* pClipData = nullptr;
};

struct OLEVector {
  uint32_t cElems = 0;
  void* pElems = nullptr;
};

// The in-memory value: type (0x1000 added for a vector), three reserved words, 8 value bytes.
struct OLEValue {
  uint16_t vt = VT_EMPTY;
  uint16_t reserved1 = 0;
  uint16_t reserved2 = 0;
  uint16_t reserved3 = 0;
  union {
    int16_t iVal;
    uint16_t uiVal;
    int16_t boolVal;
    int8_t cVal;
    uint8_t bVal;
    int32_t lVal;
    uint32_t ulVal;
    float fltVal;
    double dblVal;
    int64_t hVal;
    uint64_t uhVal;
    char* pszVal;
    char16_t* pwszVal;
    OLEBlob* blob;
    OLEClipData* pclipdata;
    GUID* puuid;
    OLEVector* vec;
    uint8_t bytes[8];
  };
  OLEValue() : uhVal(0) {}
};
static_assert(sizeof(OLEValue) == 16, "value record is 16 bytes");

// Allocation of the OLE layer's payloads (the toolkit's allocator: zeroed, null on failure).
void* OLEAlloc(size_t bytes);
void OLEFree(void* block);

uint32_t OLEValueSize(uint32_t type);
const char* OLETypeName(uint32_t type);
// Size of one vector element in memory (0: no vector form).
uint32_t OLEElementSize(uint32_t elementType);

char* OLEDuplicateString(const char* text);
char16_t* OLEDuplicateWideString(const char16_t* text);
size_t OLEWideLength(const char16_t* text);
OLEBlob* OLECopyBlob(const OLEBlob* blob);
void OLEFreeBlob(OLEBlob* blob);
OLEClipData* OLECopyClipData(const OLEClipData* data);
void OLEFreeClipData(OLEClipData* data);
OLEVector* OLEAllocVector(uint32_t elementType, uint32_t count);
OLEVector* OLECopyVector(const OLEVector* vector, uint32_t elementType);
void OLEFreeVector(OLEVector* vector, uint32_t elementType);
// Frees the payload of a value of any type and empties it.
void OLEFreeValue(OLEValue& value);

// Text forms; the caller frees the text with OLEFree. False on an allocation failure.
bool OLEDumpValue(const OLEValue& value, char** text);
bool OLEDumpTypedValue(const void* valueBytes, uint32_t type, char** text);

// Growable byte buffer for blob payloads, with a cursor.
class OLEBlobBuffer {
 public:
  OLEBlobBuffer() = default;
  explicit OLEBlobBuffer(uint32_t bytes);
  explicit OLEBlobBuffer(const OLEBlob* blob);
  OLEBlobBuffer(const OLEBlobBuffer&) = delete;
  OLEBlobBuffer& operator=(const OLEBlobBuffer&) = delete;
  ~OLEBlobBuffer();

  bool Assign(const OLEBlob* blob);
  bool Read(void* destination, uint32_t n);
  uint32_t ReadU32(uint32_t* value);
  uint32_t ReadAll(uint8_t** block);
  bool Append(const void* bytes, uint32_t n);
  uint32_t AppendU32(uint32_t value);
  uint32_t AppendBytes(const void* bytes, uint32_t n);

  uint32_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }
  uint32_t Offset() const { return static_cast<uint32_t>(cursor_ - data_); }
  void Rewind() { cursor_ = data_; }

 private:
  uint32_t size_ = 0;
  uint8_t* block_ = nullptr;
  uint8_t* data_ = nullptr;
  uint8_t* cursor_ = nullptr;
};
