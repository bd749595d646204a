/*
 * Declares property sets held in memory and the counted records that callers exchange with them.
 * An OLEPropertySet owns one section, the section owns its properties, and each property owns the
 * value it points to, so the pointers obtained from them are borrowed. Changes made through the
 * setters stay in memory until Commit writes the header and section; Revert replaces them with
 * what the stream holds. Records work the other way round: setters copy from the caller's record,
 * and getters allocate new arrays that the caller must free.
 */
#pragma once
// Property sets: a header stream holding one section of typed properties, loaded into memory,
// and the compound records of the FlashPix interface stored as vectors.
#include <cstdint>
#include <cstdio>

#include "imagekit/ole/CountedArrays.h"
#include "imagekit/ole/OLEStream.h"

// Compound records (count and elements; the caller frees what a getter builds).
struct FPXStr {  // counted text
  // Counts the terminator when built by GetStr or GetPatterns, but not for the elements built by
  // GetStrArray.
  uint32_t length = 0;
  uint8_t* ptr = nullptr;
};
struct FPXShortArray {
  uint32_t length = 0;
  uint16_t* ptr = nullptr;
};
struct FPXRealArray {
  uint32_t length = 0;
  float* ptr = nullptr;
};
struct FPXClsIDArray {
  uint32_t length = 0;
  GUID* ptr = nullptr;
};
struct FPXStrArray {
  uint32_t length = 0;
  FPXStr* ptr = nullptr;
};
struct FPXWideStrArray {  // counted array of counted wide texts
  uint32_t length = 0;
  FPXWideArray* ptr = nullptr;
};
// Stored as four variants: two VT_UI4 heads, a vector of wide texts and a vector of floats. The
// two lists have separate lengths, and nothing here requires them to match.
struct FPXTableRecord32 {
  uint32_t first = 0;
  uint32_t second = 0;
  FPXWideStrArray headings;
  FPXRealArray values;
};
struct FPXTableBlock32 {
  uint32_t length = 0;
  FPXTableRecord32* ptr = nullptr;
};
// The same layout as the 32-bit record with VT_UI2 heads. The two are not interchangeable on
// reading: heads of the other width are left at 0.
struct FPXTableRecord16 {
  uint16_t first = 0;
  uint16_t second = 0;
  FPXWideStrArray headings;
  FPXRealArray values;
};
struct FPXTableBlock16 {
  uint32_t length = 0;
  FPXTableRecord16* ptr = nullptr;
};
// Stored as three variants: VT_UI2, VT_UI2 and VT_LPSTR.
struct FPXPatternRecord {
  uint16_t first = 0;
  uint16_t second = 0;
  FPXStr text;
};
struct FPXPatternBlock {
  uint32_t length = 0;
  FPXPatternRecord* ptr = nullptr;
};
struct FPXSizeBlock {
  float width = 0;
  float height = 0;
  uint32_t unit = 0;
};
// Plain data without default values, so a caller filling one must set each field. The getter
// zeroes it first.
struct FPXDescriptionBlock {
  uint16_t first;
  uint16_t second;
  uint8_t flag1;
  uint8_t flag2;
  // May be full without a terminator when passed to the setter; the getter returns at most 99
  // characters and a zero.
  char text[100];
};
// 2 + 2 + 1 + 1 + 100 = 106, an even number, so the 2-byte alignment adds no padding.
static_assert(sizeof(FPXDescriptionBlock) == 106, "description block is 106 bytes");

// Frees the elements (and what they hold) of records built by the getters.
void FPXFreeRecord(FPXStr* a);
void FPXFreeRecord(FPXShortArray* a);
void FPXFreeRecord(FPXRealArray* a);
void FPXFreeRecord(FPXClsIDArray* a);
void FPXFreeRecord(FPXStrArray* a);
void FPXFreeRecord(FPXWideStrArray* a);
void FPXFreeRecord(FPXTableBlock32* a);
void FPXFreeRecord(FPXTableBlock16* a);
void FPXFreeRecord(FPXPatternBlock* a);
void FPXFreeRecord(FPXLongArray* a);
void FPXFreeRecord(FPXWideArray* a);

class OLEPropertySet;
class OLEPropertySection;

// One typed value with its id. The type is fixed at construction, and the pointer setters refuse a
// value of another type. Copying is disabled because two objects would free the same value.
class OLEProperty {
 public:
  OLEProperty(OLEPropertySet* set, OLEPropertySection* section, uint32_t id, uint32_t type);
  OLEProperty(const OLEProperty&) = delete;
  OLEProperty& operator=(const OLEProperty&) = delete;
  virtual ~OLEProperty();

  virtual void Clear();
  virtual uint32_t GetId() const { return id; }
  virtual uint32_t GetType() const { return value.vt; }
  virtual uint32_t GetOffset() const { return offset; }
  virtual void SetOffset(uint32_t o) { offset = o; }

  // Setters from compound records (the property must have the stored form's type).
  virtual uint32_t SetDescription(const FPXDescriptionBlock* block);
  // The record setters return 1 when stored and 0 when the type differs, the argument is null or
  // memory is short; the old value then stays.
  virtual uint32_t SetSizeBlock(const FPXSizeBlock* block);
  virtual uint32_t SetTable16(const FPXTableBlock16* block);
  virtual uint32_t SetPatterns(const FPXPatternBlock* block);
  virtual uint32_t SetTable32(const FPXTableBlock32* block);
  virtual uint32_t SetWideStrArray(const FPXWideStrArray* array);
  virtual uint32_t SetStrArray(const FPXStrArray* array);
  virtual uint32_t SetClsIdArray(const FPXClsIDArray* array);
  virtual uint32_t SetRealArray(const FPXRealArray* array);
  virtual uint32_t SetLongArray(const FPXLongArray* array);
  virtual uint32_t SetShortArray(const FPXShortArray* array);
  virtual uint32_t SetWideStr(const FPXWideArray* text);
  virtual uint32_t SetStr(const FPXStr* text);
  virtual uint32_t SetVector(const OLEVector* vector);
  virtual uint32_t SetCLSID(const GUID* clsid);
  virtual uint32_t SetClipData(const OLEClipData* data);
  virtual uint32_t SetBlob(const OLEBlob* blob);
  virtual uint32_t SetWideText(const char16_t* text);
  virtual uint32_t SetText(const char* text);
  // The scalar setters have no result and do not check the type, so the caller must have created
  // the property with the matching one.
  virtual void SetInt64(int64_t v);
  virtual void SetDouble(double v);
  virtual void SetFileTime(uint64_t v);
  virtual void SetByte(uint8_t v);
  virtual void SetInt32(int32_t v);
  virtual void SetUInt32(uint32_t v);
  virtual void SetFloat(float v);
  virtual void SetInt16(int16_t v);
  virtual void SetUInt16(uint16_t v);

  // The scalar getters read their member whatever the type is; check GetType first if it is not
  // known.
  virtual int16_t GetInt16() const { return value.iVal; }
  virtual uint16_t GetUInt16() const { return value.uiVal; }
  virtual int32_t GetInt32() const { return value.lVal; }
  virtual uint32_t GetUInt32() const { return value.ulVal; }
  virtual float GetFloat() const { return value.fltVal; }
  virtual double GetDouble() const { return value.dblVal; }
  virtual bool GetBool() const { return value.iVal != 0; }
  virtual int64_t GetInt64() const { return value.hVal; }
  virtual uint64_t GetFileTime() const { return value.uhVal; }
  // These pointer getters return null for another type. The data belongs to the property and is
  // gone after the next successful set or the property's deletion.
  virtual const char* GetText() const;
  virtual const char16_t* GetWideText() const;
  virtual const OLEBlob* GetBlob() const;
  virtual const OLEClipData* GetClipData() const;
  virtual const GUID* GetCLSID() const;
  virtual const OLEVector* GetVector() const;

  // Getters into fresh compound records.
  virtual bool GetStr(FPXStr* out) const;
  // True with an empty record also covers a missing value or another type; false means memory ran
  // out. The out record is overwritten without being freed, so release an earlier result first.
  virtual bool GetWideStr(FPXWideArray* out) const;
  virtual bool GetShortArray(FPXShortArray* out) const;
  virtual bool GetLongArray(FPXLongArray* out) const;
  virtual bool GetRealArray(FPXRealArray* out) const;
  virtual bool GetClsIdArray(FPXClsIDArray* out) const;
  virtual bool GetStrArray(FPXStrArray* out) const;
  virtual bool GetWideStrArray(FPXWideStrArray* out) const;
  virtual bool GetTable32(FPXTableBlock32* out) const;
  virtual bool GetPatterns(FPXPatternBlock* out) const;
  virtual bool GetTable16(FPXTableBlock16* out) const;
  virtual bool GetSizeBlock(FPXSizeBlock* out) const;
  virtual bool GetDescription(FPXDescriptionBlock* out) const;

  // Its vt selects how the value is read, written and freed, so changing vt while a pointer is
  // held would break the destructor.
  OLEValue value;
  // Used by RecalcOffsets and by the read budget. It is a byte count for texts and blobs but just
  // 1 after SetVector.
  uint32_t size = 0;

 private:
  friend class OLEPropertySection;
  // Consumes temp whether or not it is stored.
  uint32_t StoreVector(OLEVector* temp, uint32_t type);
  OLEPropertySet* set;
  OLEPropertySection* section;
  // Relative to the start of the section, not of the stream.
  uint32_t offset = 0;
  uint32_t id;
};

// An ordered table of properties with ids looked up by linear search. Table order is also the
// order in which values are written.
class OLEPropertySection {
 public:
  OLEPropertySection(OLEPropertySet* set, const GUID& formatId);
  OLEPropertySection(const OLEPropertySection&) = delete;
  OLEPropertySection& operator=(const OLEPropertySection&) = delete;
  virtual ~OLEPropertySection();

  virtual bool FindProperty(uint32_t id, OLEProperty** property, uint32_t count);
  virtual bool GetProperty(uint32_t id, OLEProperty** property);
  virtual bool NewProperty(uint32_t id, uint32_t type, OLEProperty** property);
  virtual bool DeleteProperty(uint32_t id);
  // On success the section owns the property and will delete it; on failure the caller keeps it.
  virtual bool AppendProperty(OLEProperty* property, uint32_t newCount);
  virtual uint32_t GetOffset() const { return sectionOffset; }
  virtual void SetOffset(uint32_t o) { sectionOffset = o; }
  virtual uint32_t GetCount() const { return count; }
  virtual uint32_t GetSize() const { return sectionSize; }
  virtual const GUID* GetFormatId() const { return &formatId; }
  // Works from the size fields without touching the stream, whereas Write sets the offsets from
  // the bytes it has written.
  virtual void RecalcOffsets();
  virtual bool Read();
  virtual bool Write();
  virtual void Dump(FILE* text);

 private:
  void Discard();
  OLEPropertySet* set;
  // An array of exactly count pointers after each append; deletion lowers count and leaves the
  // array as it is.
  OLEProperty** table = nullptr;
  uint32_t count = 0;
  // Position in the stream: taken from the stream by Read and set to 48 by Write.
  uint32_t sectionOffset = 0;
  // Includes the size and count fields and the id and offset table, so an empty section measures
  // 8.
  uint32_t sectionSize = 0;
  GUID formatId;
};

// Joins the stream header and the section. The section reads and writes through this object, so
// whatever stream is current here is the one it uses.
class OLEPropertySet : public OLEHeaderStream {
 public:
  OLEPropertySet(OLEStorage* parent, IStream* stream, const GUID& formatId);
  ~OLEPropertySet() override;

  bool Release() override;
  // Writes header and section, then commits the stream; any failure is reported.
  bool Commit() override;
  // Rereads header and section.
  bool Revert() override;

  virtual bool GetProperty(uint32_t id, OLEProperty** property);
  virtual bool NewProperty(uint32_t id, uint32_t type, OLEProperty** property);
  virtual bool DeleteProperty(uint32_t id);
  virtual bool GetSection(const GUID& formatId, OLEPropertySection** section);
  virtual void DumpHeader(FILE* text);

 private:
  // Null after a failed allocation or once the last reference is released; lookups then return
  // false.
  OLEPropertySection* section = nullptr;
};
