/*
 * Turns a property set stream into typed properties in memory and back, and converts compound
 * records to and from the vectors that store them. OLEPropertySet handles the stream header and
 * passes lookups to its one section, which owns a table of properties. Revert reads the header and
 * then the section, while Commit writes them in the same order, because the section code starts at
 * the position the header code leaves. Record setters build a temporary vector, which StoreVector
 * copies into the property and then frees. Record getters build fresh arrays that the caller
 * releases with FPXFreeRecord.
 */
#include "imagekit/ole/OLEPropertySet.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Upper bound on the table, applied both to the count read from a stream and to each append, so
// Read and NewProperty share one limit.
constexpr uint32_t kMaxProperties = 32767;

// No constructors run on the elements. Getters that allocate records this way count on OLEAlloc
// handing out zeroed memory, so that untouched fields read as 0 and null.
template <typename T>
T* AllocArray(uint32_t n) {
  return static_cast<T*>(OLEAlloc(static_cast<size_t>(n) * sizeof(T)));
}

// Allocates one byte more than length and never writes it: the terminator is the zero that
// OLEAlloc's memory is expected to hold. A length of 0 or null bytes still gives an allocated
// text, so null means only that memory ran out.
char* CopyCounted(const uint8_t* bytes, uint32_t length) {
  char* p = static_cast<char*>(OLEAlloc(static_cast<size_t>(length) + 1));
  if (p && length && bytes) std::memcpy(p, bytes, length);
  return p;
}

// The wide twin of CopyCounted: length counts characters, so 3 characters take (3 + 1) * 2 = 8
// bytes, the last two being the terminator.
char16_t* CopyCountedWide(const uint16_t* chars, uint32_t length) {
  auto* p = static_cast<char16_t*>(OLEAlloc((static_cast<size_t>(length) + 1) * 2));
  if (p && length && chars) std::memcpy(p, chars, static_cast<size_t>(length) * 2);
  return p;
}

// Counted copies of stored texts (length given with or without the terminator).
bool ToStr(const char* text, bool withTerminator, FPXStr* out) {
  *out = FPXStr();
  // A null text is an empty record and a success; false is kept for failed allocation.
  if (!text) return true;
  // With the terminator "abc" gets length 4, without it length 3. In the second case the bytes
  // have no closing zero, so readers must go by length.
  uint32_t n = static_cast<uint32_t>(std::strlen(text)) + (withTerminator ? 1 : 0);
  out->ptr = static_cast<uint8_t*>(OLEAlloc(n));
  if (!out->ptr) return false;
  std::memcpy(out->ptr, text, n);
  out->length = n;
  return true;
}

// The terminator is always counted here, so u"ab" gets length 3. Passing the record back through
// CopyCountedWide adds a second zero, which does not change the text as measured up to its first
// zero.
bool ToWide(const char16_t* text, FPXWideArray* out) {
  *out = FPXWideArray();
  if (!text) return true;
  uint32_t n = static_cast<uint32_t>(OLEWideLength(text)) + 1;
  out->ptr = AllocArray<uint16_t>(n);
  if (!out->ptr) return false;
  std::memcpy(out->ptr, text, static_cast<size_t>(n) * 2);
  out->length = n;
  return true;
}

// A temporary vector of wide texts from counted wide texts.
OLEVector* WideVector(const FPXWideStrArray& a) {
  OLEVector* v = OLEAllocVector(VT_LPWSTR, a.length);
  if (!v) return nullptr;
  for (uint32_t i = 0; i < a.length; ++i) {
    char16_t* t = CopyCountedWide(a.ptr[i].ptr, a.ptr[i].length);
    if (!t) {
      // Frees the texts copied so far together with the vector; the slots not yet reached must
      // still be null for this.
      OLEFreeVector(v, VT_LPWSTR);
      return nullptr;
    }
    static_cast<char16_t**>(v->pElems)[i] = t;
  }
  return v;
}

// The result may be null when memory is short. Callers hand it on unchecked to StoreVector or test
// it themselves.
OLEVector* RealVector(const FPXRealArray& a) {
  OLEVector* v = OLEAllocVector(VT_R4, a.length);
  if (v && a.length) std::memcpy(v->pElems, a.ptr, static_cast<size_t>(a.length) * 4);
  return v;
}

bool FromWideVector(const OLEVector* v, FPXWideStrArray* out) {
  *out = FPXWideStrArray();
  if (!v || !v->cElems) return true;
  out->ptr = AllocArray<FPXWideArray>(v->cElems);
  if (!out->ptr) return false;
  // The length is set before the elements are filled, so that FPXFreeRecord below covers the whole
  // array after a failure halfway. It relies on unfilled elements having null pointers.
  out->length = v->cElems;
  for (uint32_t i = 0; i < v->cElems; ++i)
    if (!ToWide(static_cast<char16_t* const*>(v->pElems)[i], &out->ptr[i])) {
      FPXFreeRecord(out);
      return false;
    }
  return true;
}

bool FromRealVector(const OLEVector* v, FPXRealArray* out) {
  *out = FPXRealArray();
  if (!v || !v->cElems) return true;
  out->ptr = AllocArray<float>(v->cElems);
  if (!out->ptr) return false;
  out->length = v->cElems;
  std::memcpy(out->ptr, v->pElems, static_cast<size_t>(v->cElems) * 4);
  return true;
}

// Accepts null so that callers can fetch the element pointer before they test whether the vector
// was allocated.
OLEValue* Variants(const OLEVector* v) { return v ? static_cast<OLEValue*>(v->pElems) : nullptr; }

}  // namespace

// ---- freeing records ----

void FPXFreeRecord(FPXStr* a) {
  OLEFree(a->ptr);
  *a = FPXStr();
}
void FPXFreeRecord(FPXShortArray* a) {
  OLEFree(a->ptr);
  *a = FPXShortArray();
}
void FPXFreeRecord(FPXRealArray* a) {
  OLEFree(a->ptr);
  *a = FPXRealArray();
}
void FPXFreeRecord(FPXClsIDArray* a) {
  OLEFree(a->ptr);
  *a = FPXClsIDArray();
}
void FPXFreeRecord(FPXLongArray* a) {
  OLEFree(a->ptr);
  a->ptr = nullptr;
  a->length = 0;
}
void FPXFreeRecord(FPXWideArray* a) {
  OLEFree(a->ptr);
  a->ptr = nullptr;
  a->length = 0;
}
void FPXFreeRecord(FPXStrArray* a) {
  // Each text is its own allocation and has to go before the array that holds its pointer. The
  // test of ptr comes first, so a record with a length but no array is not walked.
  for (uint32_t i = 0; a->ptr && i < a->length; ++i) OLEFree(a->ptr[i].ptr);
  OLEFree(a->ptr);
  *a = FPXStrArray();
}
void FPXFreeRecord(FPXWideStrArray* a) {
  for (uint32_t i = 0; a->ptr && i < a->length; ++i) OLEFree(a->ptr[i].ptr);
  OLEFree(a->ptr);
  *a = FPXWideStrArray();
}
namespace {

// Shared by both table widths, which differ only in the type of the two head fields. Resetting the
// block at the end makes a second call harmless, since it then finds no array.
template <typename Block>
void FreeTable(Block* a) {
  for (uint32_t i = 0; a->ptr && i < a->length; ++i) {
    FPXFreeRecord(&a->ptr[i].headings);
    FPXFreeRecord(&a->ptr[i].values);
  }
  OLEFree(a->ptr);
  *a = Block();
}

}  // namespace

void FPXFreeRecord(FPXTableBlock32* a) { FreeTable(a); }
void FPXFreeRecord(FPXTableBlock16* a) { FreeTable(a); }
void FPXFreeRecord(FPXPatternBlock* a) {
  for (uint32_t i = 0; a->ptr && i < a->length; ++i) FPXFreeRecord(&a->ptr[i].text);
  OLEFree(a->ptr);
  *a = FPXPatternBlock();
}

// ---- property ----

OLEProperty::OLEProperty(OLEPropertySet* s, OLEPropertySection* sec, uint32_t i, uint32_t type)
    : size(OLEValueSize(type)), set(s), section(sec), id(i) {
  // The type is cut to the 16 bits of vt and afterwards decides which setters and getters accept
  // this property. No method here changes it later.
  value.vt = static_cast<uint16_t>(type);
}

OLEProperty::~OLEProperty() { OLEFreeValue(value); }

// Zeroes the 64-bit member and thereby the narrower ones that share its storage. Nothing is freed,
// so this is meant for scalar types and not for values that hold a pointer.
void OLEProperty::Clear() { value.uhVal = 0; }

// Takes over temp and frees it on each path, including a type mismatch, so the record setters need
// no cleanup after calling it. A null temp, from a failed allocation, gives 0.
uint32_t OLEProperty::StoreVector(OLEVector* temp, uint32_t type) {
  uint32_t result = 0;
  if (temp && value.vt == type) result = SetVector(temp);
  OLEFreeVector(temp, type);
  return result;
}

// The copy is made before the old vector is freed. A failed copy therefore leaves the property as
// it was, and passing the property's own vector works too. The other pointer setters keep the same
// order.
uint32_t OLEProperty::SetVector(const OLEVector* vector) {
  if (!(value.vt & VT_VECTOR) || !vector) return 0;
  OLEVector* copy = OLECopyVector(vector, value.vt);
  if (!copy) return 0;
  OLEFreeVector(value.vec, value.vt);
  value.vec = copy;
  // For vectors 1 only signals success and is no byte count; Write takes the real length from
  // WriteVT.
  size = 1;
  return 1;
}

uint32_t OLEProperty::SetCLSID(const GUID* clsid) {
  if (value.vt != VT_CLSID || !clsid) return 0;
  auto* g = static_cast<GUID*>(OLEAlloc(16));
  if (!g) return 0;
  *g = *clsid;
  OLEFree(value.puuid);
  value.puuid = g;
  return size = 16;
}

uint32_t OLEProperty::SetClipData(const OLEClipData* data) {
  if (value.vt != VT_CF || !data) return 0;
  OLEClipData* c = OLECopyClipData(data);
  if (!c) return 0;
  OLEFreeClipData(value.pclipdata);
  value.pclipdata = c;
  // The 4 added bytes are the length field stored ahead of the data: a cbSize of 10 gives 14.
  return size = c->cbSize + 4;
}

uint32_t OLEProperty::SetBlob(const OLEBlob* blob) {
  if (value.vt != VT_BLOB || !blob) return 0;
  OLEBlob* b = OLECopyBlob(blob);
  if (!b) return 0;
  OLEFreeBlob(value.blob);
  value.blob = b;
  return size = b->cbSize + 4;
}

uint32_t OLEProperty::SetWideText(const char16_t* text) {
  if ((value.vt != VT_LPWSTR && value.vt != VT_BSTR) || !text) return 0;
  char16_t* t = OLEDuplicateWideString(text);
  if (!t) return 0;
  OLEFree(value.pwszVal);
  value.pwszVal = t;
  // Bytes without the terminator: u"abc" gives 6. Empty text is stored but gives 0, the same
  // result as a refusal.
  return size = static_cast<uint32_t>(OLEWideLength(t)) * 2;
}

uint32_t OLEProperty::SetText(const char* text) {
  // Besides VT_LPSTR, the types from VT_STREAM to VT_BLOB_OBJECT keep a text here. GetText answers
  // for VT_LPSTR alone, so such a text is not returned by it.
  bool textType = value.vt == VT_LPSTR || (value.vt >= VT_STREAM && value.vt <= VT_BLOB_OBJECT);
  if (!textType || !text) return 0;
  char* t = OLEDuplicateString(text);
  if (!t) return 0;
  OLEFree(value.pszVal);
  value.pszVal = t;
  return size = static_cast<uint32_t>(std::strlen(t));
}

// The scalar setters do not compare the value with vt; the caller picks the one that fits the
// type. Clearing first matters for the narrow ones: after SetInt32(0x12345678), SetInt16(5) leaves
// no old bits beside the 5.
void OLEProperty::SetInt64(int64_t v) { Clear(); value.hVal = v; }
void OLEProperty::SetDouble(double v) { Clear(); value.dblVal = v; }
void OLEProperty::SetFileTime(uint64_t v) { Clear(); value.uhVal = v; }
void OLEProperty::SetByte(uint8_t v) { Clear(); value.bVal = v; }
void OLEProperty::SetInt32(int32_t v) { Clear(); value.lVal = v; }
void OLEProperty::SetUInt32(uint32_t v) { Clear(); value.ulVal = v; }
void OLEProperty::SetFloat(float v) { Clear(); value.fltVal = v; }
void OLEProperty::SetInt16(int16_t v) { Clear(); value.iVal = v; }
void OLEProperty::SetUInt16(uint16_t v) { Clear(); value.uiVal = v; }

const char* OLEProperty::GetText() const { return value.vt == VT_LPSTR ? value.pszVal : nullptr; }
const char16_t* OLEProperty::GetWideText() const {
  return value.vt == VT_LPWSTR || value.vt == VT_BSTR ? value.pwszVal : nullptr;
}
const OLEBlob* OLEProperty::GetBlob() const { return value.vt == VT_BLOB ? value.blob : nullptr; }
const OLEClipData* OLEProperty::GetClipData() const { return value.vt == VT_CF ? value.pclipdata : nullptr; }
const GUID* OLEProperty::GetCLSID() const { return value.vt == VT_CLSID ? value.puuid : nullptr; }
const OLEVector* OLEProperty::GetVector() const { return (value.vt & VT_VECTOR) ? value.vec : nullptr; }

// Accepts counts with or without the terminator, because the size is measured again up to the
// first zero: both "abc" with length 3 and "abc\0" with length 4 give 3.
uint32_t OLEProperty::SetStr(const FPXStr* text) {
  if (value.vt != VT_LPSTR || !text) return 0;
  char* t = CopyCounted(text->ptr, text->length);
  if (!t) return 0;
  OLEFree(value.pszVal);
  value.pszVal = t;
  return size = static_cast<uint32_t>(std::strlen(t));
}

uint32_t OLEProperty::SetWideStr(const FPXWideArray* text) {
  if (value.vt != VT_LPWSTR || !text) return 0;
  char16_t* t = CopyCountedWide(text->ptr, text->length);
  if (!t) return 0;
  OLEFree(value.pwszVal);
  value.pwszVal = t;
  return size = static_cast<uint32_t>(OLEWideLength(t)) * 2;
}

// The vector is allocated by its element type, while StoreVector compares the property with the
// flagged type VT_VECTOR | VT_I2. The other array setters follow the same pattern. An empty array
// is stored as a vector of no elements.
uint32_t OLEProperty::SetShortArray(const FPXShortArray* a) {
  if (!a) return 0;
  OLEVector* v = OLEAllocVector(VT_I2, a->length);
  if (v && a->length) std::memcpy(v->pElems, a->ptr, static_cast<size_t>(a->length) * 2);
  return StoreVector(v, VT_VECTOR | VT_I2);
}

uint32_t OLEProperty::SetLongArray(const FPXLongArray* a) {
  if (!a) return 0;
  OLEVector* v = OLEAllocVector(VT_I4, a->length);
  if (v && a->length) std::memcpy(v->pElems, a->ptr, static_cast<size_t>(a->length) * 4);
  return StoreVector(v, VT_VECTOR | VT_I4);
}

uint32_t OLEProperty::SetRealArray(const FPXRealArray* a) {
  if (!a) return 0;
  return StoreVector(RealVector(*a), VT_VECTOR | VT_R4);
}

uint32_t OLEProperty::SetClsIdArray(const FPXClsIDArray* a) {
  if (!a) return 0;
  OLEVector* v = OLEAllocVector(VT_CLSID, a->length);
  if (v && a->length) std::memcpy(v->pElems, a->ptr, static_cast<size_t>(a->length) * 16);
  return StoreVector(v, VT_VECTOR | VT_CLSID);
}

uint32_t OLEProperty::SetStrArray(const FPXStrArray* a) {
  if (!a) return 0;
  OLEVector* v = OLEAllocVector(VT_LPSTR, a->length);
  for (uint32_t i = 0; v && i < a->length; ++i) {
    char* t = CopyCounted(a->ptr[i].ptr, a->ptr[i].length);
    if (!t) {
      OLEFreeVector(v, VT_LPSTR);
      // Clearing v both ends the loop and makes StoreVector answer 0, so a failed text copy leaves
      // the old value in place.
      v = nullptr;
    } else {
      static_cast<char**>(v->pElems)[i] = t;
    }
  }
  return StoreVector(v, VT_VECTOR | VT_LPSTR);
}

uint32_t OLEProperty::SetWideStrArray(const FPXWideStrArray* a) {
  if (!a) return 0;
  return StoreVector(WideVector(*a), VT_VECTOR | VT_LPWSTR);
}

namespace {

// A temporary variant vector of table records: two heads of headType, headings, values.
template <typename Block>
OLEVector* TableVector(const Block& b, uint32_t headType) {
  // Each record takes four consecutive elements, so record 2 occupies elements 8 to 11. The
  // callers have already checked that length * 4 fits in 32 bits.
  OLEVector* v = OLEAllocVector(VT_VARIANT, b.length * 4);
  OLEValue* e = Variants(v);
  for (uint32_t i = 0; v && i < b.length; ++i) {
    const auto& r = b.ptr[i];
    e[4 * i].vt = static_cast<uint16_t>(headType);
    e[4 * i + 1].vt = static_cast<uint16_t>(headType);
    // The member written has to match the type tag, since GetTable reads ulVal for VT_UI4 and
    // uiVal for VT_UI2.
    if (headType == VT_UI4) {
      e[4 * i].ulVal = r.first;
      e[4 * i + 1].ulVal = r.second;
    } else {
      e[4 * i].uiVal = static_cast<uint16_t>(r.first);
      e[4 * i + 1].uiVal = static_cast<uint16_t>(r.second);
    }
    e[4 * i + 2].vt = VT_VECTOR | VT_LPWSTR;
    e[4 * i + 2].vec = WideVector(r.headings);
    e[4 * i + 3].vt = VT_VECTOR | VT_R4;
    e[4 * i + 3].vec = RealVector(r.values);
    // Tested only after both elements have their type and pointer, so the half-built vector can be
    // freed as a whole, including whichever of the two was allocated.
    if (!e[4 * i + 2].vec || !e[4 * i + 3].vec) {
      OLEFreeVector(v, VT_VARIANT);
      v = nullptr;
    }
  }
  return v;
}

}  // namespace

uint32_t OLEProperty::SetTable32(const FPXTableBlock32* b) {
  // Keeps length * 4 from wrapping: 1073741824 records would give 4294967296, which is 0 in 32
  // bits, and the loop would then write beyond an empty vector.
  if (!b || b->length > UINT32_MAX / 4) return 0;
  return StoreVector(TableVector(*b, VT_UI4), VT_VECTOR | VT_VARIANT);
}

uint32_t OLEProperty::SetTable16(const FPXTableBlock16* b) {
  if (!b || b->length > UINT32_MAX / 4) return 0;
  return StoreVector(TableVector(*b, VT_UI2), VT_VECTOR | VT_VARIANT);
}

uint32_t OLEProperty::SetPatterns(const FPXPatternBlock* b) {
  // Three elements per record here: 1431655766 records would need 4294967298 elements, which wraps
  // to 2.
  if (!b || b->length > UINT32_MAX / 3) return 0;
  OLEVector* v = OLEAllocVector(VT_VARIANT, b->length * 3);
  OLEValue* e = Variants(v);
  for (uint32_t i = 0; v && i < b->length; ++i) {
    const FPXPatternRecord& r = b->ptr[i];
    e[3 * i].vt = VT_UI2;
    e[3 * i].uiVal = r.first;
    e[3 * i + 1].vt = VT_UI2;
    e[3 * i + 1].uiVal = r.second;
    e[3 * i + 2].vt = VT_LPSTR;
    e[3 * i + 2].pszVal = CopyCounted(r.text.ptr, r.text.length);
    if (!e[3 * i + 2].pszVal) {
      OLEFreeVector(v, VT_VARIANT);
      v = nullptr;
    }
  }
  return StoreVector(v, VT_VECTOR | VT_VARIANT);
}

// Stored as three variants in fixed order: width, height, unit. GetSizeBlock reads them back by
// position and type, so the two must change together.
uint32_t OLEProperty::SetSizeBlock(const FPXSizeBlock* b) {
  if (!b) return 0;
  OLEVector* v = OLEAllocVector(VT_VARIANT, 3);
  if (v) {
    OLEValue* e = Variants(v);
    e[0].vt = VT_R4;
    e[0].fltVal = b->width;
    e[1].vt = VT_R4;
    e[1].fltVal = b->height;
    e[2].vt = VT_UI4;
    e[2].ulVal = b->unit;
  }
  return StoreVector(v, VT_VECTOR | VT_VARIANT);
}

uint32_t OLEProperty::SetDescription(const FPXDescriptionBlock* b) {
  if (!b) return 0;
  OLEVector* v = OLEAllocVector(VT_VARIANT, 5);
  if (v) {
    OLEValue* e = Variants(v);
    e[0].vt = VT_UI2;
    e[0].uiVal = b->first;
    e[1].vt = VT_UI2;
    e[1].uiVal = b->second;
    e[2].vt = VT_BOOL;
    e[2].iVal = b->flag1;
    e[3].vt = VT_BOOL;
    e[3].iVal = b->flag2;
    e[4].vt = VT_LPSTR;
    // The text field may fill all 100 bytes without a terminator, so the scan stops at 100 and
    // CopyCounted supplies the closing zero.
    e[4].pszVal = CopyCounted(reinterpret_cast<const uint8_t*>(b->text), static_cast<uint32_t>(strnlen(b->text, 100)));
    if (!e[4].pszVal) {
      OLEFreeVector(v, VT_VARIANT);
      v = nullptr;
    }
  }
  return StoreVector(v, VT_VECTOR | VT_VARIANT);
}

// The terminator is counted in the length here, while the elements from GetStrArray leave it out.
bool OLEProperty::GetStr(FPXStr* out) const { return ToStr(GetText(), true, out); }

bool OLEProperty::GetWideStr(FPXWideArray* out) const { return ToWide(GetWideText(), out); }

// A property of another type or an empty vector gives an empty record and true; false means the
// allocation failed. The other record getters treat these cases alike.
bool OLEProperty::GetShortArray(FPXShortArray* out) const {
  *out = FPXShortArray();
  const OLEVector* v = value.vt == (VT_VECTOR | VT_I2) ? value.vec : nullptr;
  if (!v || !v->cElems) return true;
  out->ptr = AllocArray<uint16_t>(v->cElems);
  if (!out->ptr) return false;
  out->length = v->cElems;
  std::memcpy(out->ptr, v->pElems, static_cast<size_t>(v->cElems) * 2);
  return true;
}

bool OLEProperty::GetLongArray(FPXLongArray* out) const {
  out->length = 0;
  out->ptr = nullptr;
  const OLEVector* v = value.vt == (VT_VECTOR | VT_I4) ? value.vec : nullptr;
  if (!v || !v->cElems) return true;
  out->ptr = AllocArray<uint32_t>(v->cElems);
  if (!out->ptr) return false;
  out->length = v->cElems;
  std::memcpy(out->ptr, v->pElems, static_cast<size_t>(v->cElems) * 4);
  return true;
}

bool OLEProperty::GetRealArray(FPXRealArray* out) const {
  return FromRealVector(value.vt == (VT_VECTOR | VT_R4) ? value.vec : nullptr, out);
}

bool OLEProperty::GetClsIdArray(FPXClsIDArray* out) const {
  *out = FPXClsIDArray();
  const OLEVector* v = value.vt == (VT_VECTOR | VT_CLSID) ? value.vec : nullptr;
  if (!v || !v->cElems) return true;
  out->ptr = AllocArray<GUID>(v->cElems);
  if (!out->ptr) return false;
  out->length = v->cElems;
  std::memcpy(out->ptr, v->pElems, static_cast<size_t>(v->cElems) * 16);
  return true;
}

bool OLEProperty::GetStrArray(FPXStrArray* out) const {
  *out = FPXStrArray();
  const OLEVector* v = value.vt == (VT_VECTOR | VT_LPSTR) ? value.vec : nullptr;
  if (!v || !v->cElems) return true;
  out->ptr = AllocArray<FPXStr>(v->cElems);
  if (!out->ptr) return false;
  out->length = v->cElems;
  for (uint32_t i = 0; i < v->cElems; ++i)
    if (!ToStr(static_cast<char* const*>(v->pElems)[i], false, &out->ptr[i])) {
      // The length already covers the whole array, so this frees the texts copied before the
      // failure along with the array.
      FPXFreeRecord(out);
      return false;
    }
  return true;
}

bool OLEProperty::GetWideStrArray(FPXWideStrArray* out) const {
  return FromWideVector(value.vt == (VT_VECTOR | VT_LPWSTR) ? value.vec : nullptr, out);
}

namespace {

const OLEVector* VariantVector(const OLEValue& value) {
  return value.vt == (VT_VECTOR | VT_VARIANT) ? value.vec : nullptr;
}

// Element i of a variant vector when it has the given type.
const OLEValue* Typed(const OLEVector* v, uint32_t i, uint32_t type) {
  // Does no range check: v must not be null and i must be below cElems. The callers make sure by
  // comparing cElems with the elements they need first.
  const OLEValue* e = &Variants(v)[i];
  return e->vt == type ? e : nullptr;
}

// Rebuilds records from groups of four elements. An element of an unexpected type is skipped and
// its field stays zero or empty, so a damaged record does not spoil the others.
template <typename Block, typename Record>
bool GetTable(const OLEValue& value, Block* out, uint32_t headType) {
  *out = Block();
  const OLEVector* v = VariantVector(value);
  if (!v || v->cElems < 4) return true;
  // Rounds down: 9 elements give 2 records and the ninth is ignored. The indexes up to 4 * i + 3
  // thus stay below cElems.
  uint32_t n = v->cElems / 4;
  out->ptr = AllocArray<Record>(n);
  if (!out->ptr) return false;
  out->length = n;
  for (uint32_t i = 0; i < n; ++i) {
    Record& r = out->ptr[i];
    if (const OLEValue* a = Typed(v, 4 * i, headType)) r.first = headType == VT_UI4 ? a->ulVal : a->uiVal;
    if (const OLEValue* b = Typed(v, 4 * i + 1, headType)) r.second = headType == VT_UI4 ? b->ulVal : b->uiVal;
    const OLEValue* h = Typed(v, 4 * i + 2, VT_VECTOR | VT_LPWSTR);
    const OLEValue* f = Typed(v, 4 * i + 3, VT_VECTOR | VT_R4);
    if (!FromWideVector(h ? h->vec : nullptr, &r.headings) ||
        !FromRealVector(f ? f->vec : nullptr, &r.values)) {
      // Releases the headings and values of the finished records as well, through FreeTable.
      FPXFreeRecord(out);
      return false;
    }
  }
  return true;
}

}  // namespace

bool OLEProperty::GetTable32(FPXTableBlock32* out) const {
  return GetTable<FPXTableBlock32, FPXTableRecord32>(value, out, VT_UI4);
}

bool OLEProperty::GetTable16(FPXTableBlock16* out) const {
  return GetTable<FPXTableBlock16, FPXTableRecord16>(value, out, VT_UI2);
}

bool OLEProperty::GetPatterns(FPXPatternBlock* out) const {
  *out = FPXPatternBlock();
  const OLEVector* v = VariantVector(value);
  if (!v || v->cElems < 3) return true;
  // As with tables, a trailing incomplete group is dropped: 8 elements give 2 records.
  uint32_t n = v->cElems / 3;
  out->ptr = AllocArray<FPXPatternRecord>(n);
  if (!out->ptr) return false;
  out->length = n;
  for (uint32_t i = 0; i < n; ++i) {
    FPXPatternRecord& r = out->ptr[i];
    if (const OLEValue* a = Typed(v, 3 * i, VT_UI2)) r.first = a->uiVal;
    if (const OLEValue* b = Typed(v, 3 * i + 1, VT_UI2)) r.second = b->uiVal;
    const OLEValue* t = Typed(v, 3 * i + 2, VT_LPSTR);
    // A missing or wrongly typed text becomes an empty record and is no failure; only a failed
    // copy ends the loop.
    if (!ToStr(t ? t->pszVal : nullptr, true, &r.text)) {
      FPXFreeRecord(out);
      return false;
    }
  }
  return true;
}

bool OLEProperty::GetSizeBlock(FPXSizeBlock* out) const {
  *out = FPXSizeBlock();
  const OLEVector* v = VariantVector(value);
  if (!v || v->cElems < 3) return true;
  if (const OLEValue* w = Typed(v, 0, VT_R4)) out->width = w->fltVal;
  if (const OLEValue* h = Typed(v, 1, VT_R4)) out->height = h->fltVal;
  if (const OLEValue* u = Typed(v, 2, VT_UI4)) out->unit = u->ulVal;
  return true;
}

bool OLEProperty::GetDescription(FPXDescriptionBlock* out) const {
  // FPXDescriptionBlock has no default member values, so it is zeroed by hand. This also fills the
  // text with zeros for the case that nothing is stored.
  std::memset(out, 0, sizeof(*out));
  const OLEVector* v = VariantVector(value);
  if (!v || v->cElems < 5) return true;
  if (const OLEValue* a = Typed(v, 0, VT_UI2)) out->first = a->uiVal;
  if (const OLEValue* b = Typed(v, 1, VT_UI2)) out->second = b->uiVal;
  // Stored booleans are reduced to 0 or 1, so a stored 0xFFFF comes back as 1.
  if (const OLEValue* c = Typed(v, 2, VT_BOOL)) out->flag1 = c->iVal ? 1 : 0;
  if (const OLEValue* d = Typed(v, 3, VT_BOOL)) out->flag2 = d->iVal ? 1 : 0;
  if (const OLEValue* t = Typed(v, 4, VT_LPSTR); t && t->pszVal) {
    // Copies at most 99 characters, and the last byte is then set to zero because strncpy adds no
    // terminator to a text that fills the field.
    std::strncpy(out->text, t->pszVal, sizeof(out->text) - 1);
    out->text[sizeof(out->text) - 1] = 0;
  }
  return true;
}

// ---- section ----

OLEPropertySection::OLEPropertySection(OLEPropertySet* s, const GUID& id) : set(s), formatId(id) {
  // A new section starts with property 1 in its table. If that allocation fails the section is
  // simply empty, and construction goes on.
  OLEProperty* p = nullptr;
  if (NewProperty(1, VT_I2, &p) && p) p->SetInt16(1200);  // code page: UTF-16
}

OLEPropertySection::~OLEPropertySection() { Discard(); }

// Deletes the properties, so pointers handed out by GetProperty or NewProperty end here. Table and
// count are reset because Read goes on to fill the same section again.
void OLEPropertySection::Discard() {
  for (uint32_t i = 0; i < count; ++i) delete table[i];
  OLEFree(table);
  table = nullptr;
  count = 0;
}

// Searches the first n entries only, and never past count. If a stream held an id twice, Read
// keeps both entries and the first one is found.
bool OLEPropertySection::FindProperty(uint32_t id, OLEProperty** property, uint32_t n) {
  *property = nullptr;
  for (uint32_t i = 0; i < n && i < count; ++i)
    if (table[i]->GetId() == id) {
      *property = table[i];
      return true;
    }
  return false;
}

bool OLEPropertySection::GetProperty(uint32_t id, OLEProperty** property) {
  return FindProperty(id, property, count);
}

// Replaces a property of the same id: the old one is deleted first, so pointers to it become
// invalid, and it stays gone if the new one cannot be made. The new property goes to the end of
// the table, which remains its owner.
bool OLEPropertySection::NewProperty(uint32_t id, uint32_t type, OLEProperty** property) {
  DeleteProperty(id);
  *property = new (std::nothrow) OLEProperty(set, this, id, type);
  if (!*property) return false;
  if (AppendProperty(*property, count + 1)) return true;
  delete *property;  // not kept anywhere: give it back
  *property = nullptr;
  return false;
}

bool OLEPropertySection::DeleteProperty(uint32_t id) {
  for (uint32_t i = 0; i < count; ++i)
    if (table[i]->GetId() == id) {
      delete table[i];
      // Closes the gap and keeps the order of the rest: with 5 entries, deleting index 1 moves 3
      // pointers. The array itself is not shrunk.
      std::memmove(&table[i], &table[i + 1], (count - i - 1) * sizeof(OLEProperty*));
      --count;
      return true;
    }
  return false;
}

// newCount must be exactly count + 1. Ownership passes to the table only when this returns true;
// otherwise the caller still has to delete the property.
bool OLEPropertySection::AppendProperty(OLEProperty* property, uint32_t newCount) {
  if (newCount != count + 1 || newCount > kMaxProperties) return false;
  auto** t = static_cast<OLEProperty**>(OLEAlloc(newCount * sizeof(OLEProperty*)));
  if (!t) return false;
  // The new array is filled before the old one is freed, so a failed allocation leaves the table
  // intact.
  if (count) std::memcpy(t, table, count * sizeof(OLEProperty*));
  t[count] = property;
  OLEFree(table);
  table = t;
  count = newCount;
  return true;
}

void OLEPropertySection::RecalcOffsets() {
  // Offsets count from the section start: 8 bytes of size and count, then 8 bytes of id and offset
  // per property. Each value is preceded by a 4-byte type. Two properties of sizes 2 and 6 get
  // offsets 24 and 30, and the section size is 30 + 6 + 4 = 40.
  uint32_t off = 8 + 8 * count;
  for (uint32_t i = 0; i < count; ++i) {
    table[i]->SetOffset(off);
    off += table[i]->size + 4;
  }
  sectionSize = count ? table[count - 1]->GetOffset() + table[count - 1]->size + 4 : 8;
}

// Expects the stream right behind the header, at the format id and section offset. The old
// properties are dropped at once, so after a failure the table holds only those loaded before it.
bool OLEPropertySection::Read() {
  Discard();
  GUID fmt;
  uint32_t offset, size, n;
  if (!set->ReadCLSID(&fmt) || !set->ReadVT_I4(&offset)) return false;
  formatId = fmt;
  sectionOffset = offset;
  if (!set->Seek(static_cast<int32_t>(offset), STREAM_SEEK_SET)) return false;
  if (!set->ReadVT_I4(&size) || !set->ReadVT_I4(&n)) return false;
  sectionSize = size;
  STATSTG st;
  if (!set->Stat(&st, STATFLAG_NONAME)) return false;
  // The real stream size is the yardstick for the numbers below, since the size field inside the
  // section is itself only read from the stream.
  const uint64_t streamSize = st.cbSize.QuadPart;
  // Counts and offsets come from the file: the table must fit in the stream.
  if (n > kMaxProperties || static_cast<uint64_t>(offset) + 8 + static_cast<uint64_t>(n) * 8 > streamSize)
    return false;
  // The whole id and offset table is read before the values, because reading a value moves the
  // stream to another place.
  std::vector<uint32_t> ids(n), offs(n);
  for (uint32_t i = 0; i < n; ++i)
    if (!set->ReadVT_I4(&ids[i]) || !set->ReadVT_I4(&offs[i])) return false;
  // Values may overlap; what they allocate together stays within a small multiple of the stream.
  uint64_t budget = streamSize * 2 + 65536;
  for (uint32_t i = 0; i < n; ++i) {
    // Added in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass the check. The
    // limit is the largest position that the signed argument of Seek can take.
    uint64_t at = static_cast<uint64_t>(offset) + offs[i];
    if (at > 0x7FFFFFFF || !set->Seek(static_cast<int32_t>(at), STREAM_SEEK_SET)) return false;
    uint32_t type = 0;
    if (!set->ReadVT_I4(&type)) return false;
    auto* p = new (std::nothrow) OLEProperty(set, this, ids[i], type & 0xFFFF);
    if (!p) return false;
    p->SetOffset(offs[i]);
    // The type has been consumed above, so the value is read according to the vt that the
    // constructor set.
    p->size = set->ReadVT(&p->value);
    if (!AppendProperty(p, count + 1)) {
      delete p;
      return false;
    }
    // The extra 16 makes values of size 0 count too. For a stream of 1000 bytes the budget is
    // 67536: one value of 60000 costs 60016 and leaves 7520, so a second one of that size ends the
    // reading.
    uint64_t cost = static_cast<uint64_t>(p->size) + 16;
    // The property is already in the table here, so returning does not leak it.
    if (cost > budget) return false;
    budget -= cost;
  }
  return true;
}

// Must start where WriteHeader ends. The header's 28 bytes, the 16-byte format id and the 4-byte
// offset put the section at 48, and its id and offset table at 56.
bool OLEPropertySection::Write() {
  bool ok = set->WriteCLSID(&formatId) == 16;
  uint32_t off48 = 48;
  ok = ok && set->WriteVT_I4(&off48) == 4;
  // Leaves room for the section size, which is known only after the values have been written.
  ok = ok && set->Seek(4, STREAM_SEEK_CUR);
  ok = ok && set->WriteVT_I4(&count) == 4;
  uint32_t pos = 8 + 8 * count;  // section offset of the next value
  for (uint32_t i = 0; ok && i < count; ++i) {
    OLEProperty* p = table[i];
    // Value and table entry are written in turn, so each needs its own absolute seek. With two
    // properties the first value goes to 48 + 24 = 72.
    ok = set->Seek(static_cast<int32_t>(48 + pos), STREAM_SEEK_SET);
    uint32_t type = p->GetType();
    ok = ok && set->WriteVT_I4(&type) == 4;
    uint32_t len = 0;
    if (ok) {
      len = set->WriteVT(&p->value);
      // Only empty values write nothing.
      if (len == 0 && p->GetType() != VT_EMPTY && p->GetType() != VT_NULL) ok = false;
    }
    p->SetOffset(pos);
    uint32_t idv = p->GetId();
    // Entry i of the table: the second property's id is at 64 and its offset at 68. The offset
    // written is relative to the section, hence pos without the 48.
    ok = ok && set->Seek(static_cast<int32_t>(56 + 8 * i), STREAM_SEEK_SET);
    ok = ok && set->WriteVT_I4(&idv) == 4;
    ok = ok && set->WriteVT_I4(&pos) == 4;
    // Advances by the type field and the bytes WriteVT reported: a first value of 2 bytes at 24
    // puts the next one at 30.
    pos += 4 + len;
  }
  sectionOffset = 48;
  sectionSize = pos;
  // Now goes back to the gap left at the start of the section.
  ok = ok && set->Seek(48, STREAM_SEEK_SET);
  ok = ok && set->WriteVT_I4(&sectionSize) == 4;
  // The stream ends with the section; older, longer content is cut.
  ok = ok && set->SetSize(48 + sectionSize);
  ok = ok && set->Seek(static_cast<int32_t>(48 + sectionSize), STREAM_SEEK_SET);
  return ok;
}

void OLEPropertySection::Dump(FILE* text) {
  for (uint32_t i = 0; i < count; ++i) {
    OLEProperty* p = table[i];
    std::fprintf(text, "%3i.\t%08X\t", static_cast<int>(i + 1), p->GetId());
    std::fprintf(text, "%-20s\t", OLETypeName(p->GetType()));
    char* t = nullptr;
    // The text is allocated by OLEDumpValue and freed here; a value that cannot be shown leaves
    // its column empty.
    if (OLEDumpValue(p->value, &t)) {
      std::fputs(t, text);
      OLEFree(t);
    }
    std::fputc('\n', text);
  }
}

// ---- property set ----

OLEPropertySet::OLEPropertySet(OLEStorage* p, IStream* s, const GUID& formatId)
    : OLEHeaderStream(p, s, formatId, 0) {
  // If this allocation fails section stays null, which is why the methods below test it before
  // use.
  section = new (std::nothrow) OLEPropertySection(this, formatId);
}

OLEPropertySet::~OLEPropertySet() { delete section; }

bool OLEPropertySet::Release() {
  if (!stream) return false;
  // On the last reference the section goes first, because the base Release may end this object.
  // Setting it to null keeps the destructor from deleting it twice.
  if (refCount <= 1) {
    delete section;
    section = nullptr;
  }
  return OLEHeaderStream::Release();
}

bool OLEPropertySet::Commit() {
  if (!stream || !section) return false;
  bool header = WriteHeader();
  // The section continues at the position WriteHeader left, and is not written when the header
  // failed. The stream's own commit is called in either case, and the result joins the three.
  bool body = header && section->Write();
  bool commit = OLEStream::Commit();
  return header && body && commit;
}

namespace {

// 1 << 20 is 1048576 bytes; a stream of exactly that size is still copied.
constexpr uint64_t kMaxCopiedSet = 1 << 20;  // larger sets are read from the file field by field

// The whole of a small stream in a memory stream at position 0; null when the stream is larger,
// cannot be read whole, or memory is short (the stream is then read as it stands).
IStream* CopyInMemory(IStream* from) {
  STATSTG st{};
  if (!from || FAILED(from->Stat(&st, STATFLAG_NONAME)) || st.cbSize.QuadPart > kMaxCopiedSet) return nullptr;
  const ULONG size = static_cast<ULONG>(st.cbSize.QuadPart);
  std::vector<uint8_t> bytes;
  // An allocation failure is turned into null, so the caller falls back to reading the stream
  // directly.
  try {
    bytes.resize(size);
  } catch (...) {
    return nullptr;
  }
  LARGE_INTEGER start{};
  ULONG got = 0;
  if (FAILED(from->Seek(start, STREAM_SEEK_SET, nullptr)) || FAILED(from->Read(bytes.data(), size, &got)) ||
      got != size)
    return nullptr;
  IStream* copy = nullptr;
  // TRUE ties the memory to the stream object, so the final Release frees both.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &copy)) || !copy) return nullptr;
  ULONG put = 0;
  // Writing leaves the copy at its end; the seek brings it back to the start for the reader.
  if (FAILED(copy->Write(bytes.data(), size, &put)) || put != size ||
      FAILED(copy->Seek(start, STREAM_SEEK_SET, nullptr))) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

}  // namespace

bool OLEPropertySet::Revert() {
  // The stream is reverted before it is copied, so that the copy shows the reverted content.
  if (!OLEStream::Revert()) return false;
  // Header and values are read from a copy of the stream in memory, one file read instead of
  // one for each field; the stream is left where the reading ended.
  IStream* file = stream;
  IStream* copy = CopyInMemory(file);
  // ReadHeader and the section's reads go through the stream member, so swapping it redirects them
  // without further changes. It has to be swapped back before the copy is released.
  if (copy) stream = copy;
  const bool ok = ReadHeader();
  // The result of the section read is not part of the answer, which tells only whether the header
  // was read.
  if (ok && section) section->Read();
  if (copy) {
    LARGE_INTEGER none{};
    ULARGE_INTEGER at{};
    // A seek by 0 from the current position only asks where the copy stands, so that the file
    // stream can be set to the same place.
    copy->Seek(none, STREAM_SEEK_CUR, &at);
    stream = file;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<int64_t>(at.QuadPart);
    file->Seek(to, STREAM_SEEK_SET, nullptr);
    copy->Release();
  }
  return ok;
}

// The property found stays owned by the section; it is valid until it is deleted or replaced or
// the set is reverted or released.
bool OLEPropertySet::GetProperty(uint32_t id, OLEProperty** property) {
  *property = nullptr;
  return section && section->GetProperty(id, property);
}

bool OLEPropertySet::NewProperty(uint32_t id, uint32_t type, OLEProperty** property) {
  *property = nullptr;
  return section && section->NewProperty(id, type, property);
}

bool OLEPropertySet::DeleteProperty(uint32_t id) { return section && section->DeleteProperty(id); }

bool OLEPropertySet::GetSection(const GUID& formatId, OLEPropertySection** out) {
  *out = nullptr;
  // Compares with the format id the section has now, which Read replaces by the one from the
  // stream, not with the id given at construction.
  if (!section || !(*section->GetFormatId() == formatId)) return false;
  *out = section;
  return true;
}

void OLEPropertySet::DumpHeader(FILE* text) {
  std::fprintf(text, "Byte-order Indicator:\t\t%04X\n", byteOrder);
  std::fprintf(text, "Format Version:\t%04X\n", formatVersion);
  std::fprintf(text, "OS Version:\t%04X\n", osVersion);
  std::fprintf(text, "Section Numbers:\t\t%i\n", static_cast<int>(sectionCount));
  if (section) section->Dump(text);
}
