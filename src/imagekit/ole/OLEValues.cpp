/*
 * Manages typed property values in memory: it allocates, sizes, deep-copies, frees and prints
 * them, and keeps a growable byte buffer for blobs. The numeric type tag drives the work, because
 * payload pointers and vector blocks don't record what they hold; a vector must be copied, freed
 * and printed with the tag it was allocated for. Copying, freeing and printing recurse through
 * vectors and variants. Blocks come zeroed from one allocator and go back through its partner, and
 * a failed allocation is reported as null, false, 0 or a shortened vector.
 */
#include "imagekit/ole/OLEValues.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <new>

// A request for 0 bytes still allocates one, so null means failure and not "empty". The zeroing
// matters because records are made by casting this memory, without running constructors: their
// sizes start at 0 and their pointers at null, so a half-filled record can be freed.
void* OLEAlloc(size_t bytes) {
  void* p = ::operator new(bytes ? bytes : 1, std::nothrow);
  if (p) std::memset(p, 0, bytes);
  return p;
}

// Deleting null does nothing, so callers free optional payloads without a test.
void OLEFree(void* block) { ::operator delete(block); }

// Matches the whole tag, so 0x1000 is just the bare vector flag, and 0x1003 falls through to 0.
// Strings count 4 here whatever the pointer size, so this is no substitute for OLEElementSize when
// indexing elements in memory.
uint32_t OLEValueSize(uint32_t type) {
  switch (type) {
    case 2: case 11: case 18: return 2;
    case 3: case 4: case 8: case 10: case 19: case 30: case 31:
    case 66: case 67: case 68: case 69: case 70: return 4;
    case 5: case 6: case 7: case 20: case 21: case 22: case 23: case 64: case 65: case 0x1000:
      return 8;
    case 16: case 17: return 1;
    case 71: return 12;
    case 72: return 16;
    default: return 0;
  }
}

// Returns static text that must not be freed. The flags are tested first because a flagged tag
// lies outside both tables; with both flags set, VT_VECTOR wins.
const char* OLETypeName(uint32_t type) {
  // The tag is the index, so the "?" entries at 14 and 15 must stay to keep VT_I1 at 16. The
  // second table starts at 64: tag 65 reads kHigh[1], "VT_BLOB".
  static const char* const kNames[] = {
      "VT_EMPTY", "VT_NULL", "VT_I2", "VT_I4", "VT_R4", "VT_R8", "VT_CY", "VT_DATE", "VT_BSTR",
      "VT_DISPATCH", "VT_ERROR", "VT_BOOL", "VT_VARIANT", "VT_UNKNOWN", "?", "?", "VT_I1",
      "VT_UI1", "VT_UI2", "VT_UI4", "VT_I8", "VT_UI8", "VT_INT", "VT_UINT", "VT_VOID",
      "VT_HRESULT", "VT_PTR", "VT_SAFEARRAY", "VT_CARRAY", "VT_USERDEFINED", "VT_LPSTR",
      "VT_LPWSTR"};
  static const char* const kHigh[] = {"VT_FILETIME", "VT_BLOB", "VT_STREAM", "VT_STORAGE",
                                      "VT_STREAMED_OBJECT", "VT_STORED_OBJECT",
                                      "VT_BLOB_OBJECT", "VT_CF", "VT_CLSID"};
  if (type & VT_VECTOR) return "VT_VECTOR";
  if (type & VT_ARRAY) return "VT_ARRAY";
  if (type < 32) return kNames[type];
  if (type >= 64 && type <= 72) return kHigh[type - 64];
  return "?";
}

// Accepts the tag with or without the vector flag. Strings, blobs and clip data are stored as
// pointers, but a CLSID lies inline with its 16 bytes, unlike in an OLEValue, which points to it.
// A result of 0 makes OLEAllocVector refuse the type.
uint32_t OLEElementSize(uint32_t elementType) {
  switch (elementType & ~uint32_t{VT_VECTOR}) {
    case VT_I2: case VT_BOOL: case VT_UI2: return 2;
    case VT_I4: case VT_R4: case VT_ERROR: case VT_UI4: return 4;
    case VT_BSTR: case VT_LPSTR: case VT_LPWSTR: case VT_BLOB: case VT_CF: return sizeof(void*);
    case VT_R8: return 8;
    case VT_VARIANT: return sizeof(OLEValue);
    case VT_CLSID: return 16;
    case VT_I1: case VT_UI1: return 1;
    default: return 0;
  }
}

// Null in gives null out, so a caller that must detect a failed allocation has to look at the
// source as well.
char* OLEDuplicateString(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* p = static_cast<char*>(OLEAlloc(n + 1));
  if (p) std::memcpy(p, text, n + 1);
  return p;
}

// Counts 16-bit units, not characters: a surrogate pair counts as two. Null has length 0.
size_t OLEWideLength(const char16_t* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// Sizes are in bytes, two per unit plus the terminator: 3 units take 8 bytes.
char16_t* OLEDuplicateWideString(const char16_t* text) {
  if (!text) return nullptr;
  size_t n = OLEWideLength(text);
  auto* p = static_cast<char16_t*>(OLEAlloc((n + 1) * 2));
  if (p) std::memcpy(p, text, (n + 1) * 2);
  return p;
}

OLEBlob* OLECopyBlob(const OLEBlob* blob) {
  if (!blob) return nullptr;
  auto* b = static_cast<OLEBlob*>(OLEAlloc(sizeof(OLEBlob)));
  if (!b) return nullptr;
  // A size without data is copied as an empty blob. cbSize is set only once the bytes are in
  // place, so it never promises data that isn't there.
  if (blob->cbSize && blob->pBlobData) {
    b->pBlobData = static_cast<uint8_t*>(OLEAlloc(blob->cbSize));
    if (!b->pBlobData) {
      OLEFree(b);
      return nullptr;
    }
    std::memcpy(b->pBlobData, blob->pBlobData, blob->cbSize);
    b->cbSize = blob->cbSize;
  }
  return b;
}

void OLEFreeBlob(OLEBlob* blob) {
  if (!blob) return;
  OLEFree(blob->pBlobData);
  OLEFree(blob);
}

OLEClipData* OLECopyClipData(const OLEClipData* data) {
  if (!data) return nullptr;
  auto* c = static_cast<OLEClipData*>(OLEAlloc(sizeof(OLEClipData)));
  if (!c) return nullptr;
  c->ulClipFmt = data->ulClipFmt;
  if (data->cbSize && data->pClipData) {
    c->pClipData = static_cast<uint8_t*>(OLEAlloc(data->cbSize));
    if (!c->pClipData) {
      OLEFree(c);
      return nullptr;
    }
    std::memcpy(c->pClipData, data->pClipData, data->cbSize);
    c->cbSize = data->cbSize;
  }
  return c;
}

void OLEFreeClipData(OLEClipData* data) {
  if (!data) return;
  OLEFree(data->pClipData);
  OLEFree(data);
}

// The elements start zeroed, so the vector can go to OLEFreeVector before it is filled. A count of
// 0 gives a valid vector whose pElems is null.
OLEVector* OLEAllocVector(uint32_t elementType, uint32_t count) {
  uint32_t size = OLEElementSize(elementType);
  if (size == 0) return nullptr;
  auto* v = static_cast<OLEVector*>(OLEAlloc(sizeof(OLEVector)));
  if (!v) return nullptr;
  if (count) {
    // The product is formed in size_t: 0x10000000 variants of 16 bytes need 0x100000000, which
    // would wrap to 0 in 32 bits.
    v->pElems = OLEAlloc(static_cast<size_t>(count) * size);
    if (!v->pElems) {
      OLEFree(v);
      return nullptr;
    }
  }
  v->cElems = count;
  return v;
}

// The tag decides which union member owns memory; types not listed hold their value inline and
// need no free. vt itself keeps its value.
void OLEFreeValue(OLEValue& value) {
  uint32_t t = value.vt;
  if (t & VT_VECTOR) {
    OLEFreeVector(value.vec, t);
  } else {
    switch (t) {
      case VT_LPSTR: case VT_STREAM: case VT_STORAGE: case VT_STREAMED_OBJECT:
      case VT_STORED_OBJECT: case VT_BLOB_OBJECT: OLEFree(value.pszVal); break;
      case VT_BSTR: case VT_LPWSTR: OLEFree(value.pwszVal); break;
      case VT_BLOB: OLEFreeBlob(value.blob); break;
      case VT_CF: OLEFreeClipData(value.pclipdata); break;
      case VT_CLSID: OLEFree(value.puuid); break;
      default: break;
    }
  }
  // Clears all eight bytes whichever member was in use, so a second call finds null and does no
  // harm.
  value.uhVal = 0;
}

// Frees the payload of each element, then the element block, then the record. The type must be the
// one used for allocation, since pElems is untyped; the vector flag may be set or not.
void OLEFreeVector(OLEVector* vector, uint32_t elementType) {
  if (!vector) return;
  uint32_t t = elementType & ~uint32_t{VT_VECTOR};
  if (vector->pElems) {
    for (uint32_t i = 0; i < vector->cElems; ++i) {
      switch (t) {
        case VT_BSTR: case VT_LPSTR: case VT_LPWSTR:
          OLEFree(static_cast<void**>(vector->pElems)[i]);
          break;
        case VT_BLOB: OLEFreeBlob(static_cast<OLEBlob**>(vector->pElems)[i]); break;
        case VT_CF: OLEFreeClipData(static_cast<OLEClipData**>(vector->pElems)[i]); break;
        case VT_VARIANT: {
          // Variant elements own their payloads too.
          OLEValue& e = static_cast<OLEValue*>(vector->pElems)[i];
          OLEFreeValue(e);
          break;
        }
        // Numbers and CLSIDs lie inside the element block and go with it.
        default: break;
      }
    }
    OLEFree(vector->pElems);
  }
  OLEFree(vector);
}

// Deep copy. Null comes back for a null source, an element type without a size, or a failed
// allocation of the vector itself. If an element fails later, the result is a shorter vector, so
// compare cElems with the source to detect it.
OLEVector* OLECopyVector(const OLEVector* vector, uint32_t elementType) {
  if (!vector) return nullptr;
  uint32_t t = elementType & ~uint32_t{VT_VECTOR};
  OLEVector* v = OLEAllocVector(t, vector->cElems);
  if (!v) return nullptr;
  uint32_t size = OLEElementSize(t);
  for (uint32_t i = 0; i < vector->cElems; ++i) {
    bool ok = true;
    void* dst = static_cast<uint8_t*>(v->pElems) + static_cast<size_t>(i) * size;
    const void* src = static_cast<const uint8_t*>(vector->pElems) + static_cast<size_t>(i) * size;
    switch (t) {
      case VT_BSTR: case VT_LPWSTR: {
        auto s = *static_cast<char16_t* const*>(src);
        auto d = s ? OLEDuplicateWideString(s) : nullptr;
        // A null source element is a legitimate null copy; it is a failure only when there was
        // something to copy.
        ok = !s || d;
        *static_cast<char16_t**>(dst) = d;
        break;
      }
      case VT_LPSTR: {
        auto s = *static_cast<char* const*>(src);
        auto d = s ? OLEDuplicateString(s) : nullptr;
        ok = !s || d;
        *static_cast<char**>(dst) = d;
        break;
      }
      case VT_BLOB: {
        auto s = *static_cast<OLEBlob* const*>(src);
        auto d = s ? OLECopyBlob(s) : nullptr;
        ok = !s || d;
        *static_cast<OLEBlob**>(dst) = d;
        break;
      }
      case VT_CF: {
        auto s = *static_cast<OLEClipData* const*>(src);
        auto d = s ? OLECopyClipData(s) : nullptr;
        ok = !s || d;
        *static_cast<OLEClipData**>(dst) = d;
        break;
      }
      case VT_VARIANT: {
        const OLEValue& s = *static_cast<const OLEValue*>(src);
        OLEValue& d = *static_cast<OLEValue*>(dst);
        // Copies the tag and any inline value. For owning types the pointer still belongs to the
        // source at this point, so the branches below must replace it, or both values would free
        // the same block.
        d = s;
        uint32_t et = s.vt;
        if (et & VT_VECTOR) {
          d.vec = s.vec ? OLECopyVector(s.vec, et) : nullptr;
          ok = !s.vec || d.vec;
        } else if (et == VT_LPSTR) {
          d.pszVal = s.pszVal ? OLEDuplicateString(s.pszVal) : nullptr;
          ok = !s.pszVal || d.pszVal;
        } else if (et == VT_LPWSTR || et == VT_BSTR) {
          d.pwszVal = s.pwszVal ? OLEDuplicateWideString(s.pwszVal) : nullptr;
          ok = !s.pwszVal || d.pwszVal;
        } else if (et == VT_BLOB) {
          d.blob = s.blob ? OLECopyBlob(s.blob) : nullptr;
          ok = !s.blob || d.blob;
        } else if (et == VT_CF) {
          d.pclipdata = s.pclipdata ? OLECopyClipData(s.pclipdata) : nullptr;
          ok = !s.pclipdata || d.pclipdata;
        } else if (et == VT_CLSID) {
          d.puuid = s.puuid ? static_cast<GUID*>(OLEAlloc(16)) : nullptr;
          if (d.puuid) std::memcpy(d.puuid, s.puuid, 16);
          ok = !s.puuid || d.puuid;
        } else if (et >= VT_STREAM && et <= VT_BLOB_OBJECT) {
          d.pszVal = s.pszVal ? OLEDuplicateString(s.pszVal) : nullptr;
          ok = !s.pszVal || d.pszVal;
        }
        if (!ok) d.uhVal = 0;
        break;
      }
      default: std::memcpy(dst, src, size); break;
    }
    if (!ok) {
      // If element 3 of 5 fails, cElems becomes 3. The failed slot holds null, so nothing is lost
      // when OLEFreeVector stops before it.
      v->cElems = i;  // keep what was copied
      break;
    }
  }
  return v;
}

// ---- text forms ----

namespace {

// Gives the caller a heap copy, as the text usually sits in a local buffer that ends with the
// calling function.
bool Finish(const char* text, char** out) {
  *out = OLEDuplicateString(text);
  return *out != nullptr;
}

void WideToText(const char16_t* w, char* buf, size_t size) {
  if (!w) {
    buf[0] = 0;
    return;
  }
  OleStrToUtf8(w, buf, size);
}

}  // namespace

// valueBytes points to the value part of an OLEValue: scalars are read from it directly, while
// strings, blobs, CLSIDs and vectors are reached through a pointer stored there. Scalars print
// into buf; a vector builds its own text by calling back for each element. *text is null whenever
// the result is false.
bool OLEDumpTypedValue(const void* valueBytes, uint32_t type, char** text) {
  *text = nullptr;
  const auto* v = static_cast<const OLEValue*>(nullptr);
  (void)v;
  const uint8_t* b = static_cast<const uint8_t*>(valueBytes);
  // These readers use memcpy because the bytes carry no guarantee of alignment or type. u32h takes
  // the upper four of the eight bytes.
  auto i16 = [&] { int16_t x; std::memcpy(&x, b, 2); return x; };
  auto u16 = [&] { uint16_t x; std::memcpy(&x, b, 2); return x; };
  auto i32 = [&] { int32_t x; std::memcpy(&x, b, 4); return x; };
  auto u32 = [&] { uint32_t x; std::memcpy(&x, b, 4); return x; };
  auto u32h = [&] { uint32_t x; std::memcpy(&x, b + 4, 4); return x; };
  auto ptr = [&] { void* p; std::memcpy(&p, b, sizeof(p)); return p; };
  char buf[256];
  buf[0] = 0;
  if (type & VT_VECTOR) {
    const OLEVector* vec = static_cast<const OLEVector*>(ptr());
    uint32_t et = type & ~uint32_t{VT_VECTOR};
    uint32_t count = vec ? vec->cElems : 0;
    // Allows 512 bytes for the heading and for each element: 3 elements give 2048. Longer element
    // texts are cut off, not given more room.
    size_t cap = 512 * (static_cast<size_t>(count) + 1);
    char* out = static_cast<char*>(OLEAlloc(cap));
    if (!out) return false;
    size_t at = static_cast<size_t>(std::snprintf(out, cap, "[VECTOR of %lu elements, type is %s.]\n",
                                                  static_cast<unsigned long>(count), OLETypeName(et)));
    static const uint32_t kShown[] = {2, 3, 4, 5, 8, 10, 11, 16, 17, 18, 19, 30, 31, 65, 71, 72, 12};
    bool shown = false;
    // Types outside the list get a message line per element. Each listed type has a nonzero
    // element size, so the stepping below works for it.
    for (uint32_t s : kShown) shown |= s == et;
    uint32_t size = OLEElementSize(et);
    // snprintf returns the length it wanted, so a cut text can push at past cap. The test then
    // ends the loop before cap - at could wrap; the remaining elements are left out and the call
    // still succeeds.
    for (uint32_t i = 0; i < count && at < cap; ++i) {
      if (!shown) {
        at += static_cast<size_t>(std::snprintf(out + at, cap - at, "The type is not supported in vector\n"));
        continue;
      }
      const uint8_t* elem = static_cast<const uint8_t*>(vec->pElems) + static_cast<size_t>(i) * size;
      char* part = nullptr;
      bool ok;
      if (et == VT_VARIANT) {
        const OLEValue* ev = reinterpret_cast<const OLEValue*>(elem);
        ok = OLEDumpValue(*ev, &part);
        if (ok) at += static_cast<size_t>(std::snprintf(out + at, cap - at, "%50s\t\t%s\n", OLETypeName(ev->vt), part));
      } else {
        // The recursive call expects the value layout, so the element is copied into eight zeroed
        // bytes. A CLSID has 16 bytes and wouldn't fit; its address is stored instead, which is
        // what the scalar case reads.
        uint8_t inl[8] = {};
        if (et == VT_CLSID) {
          const void* p = elem;
          std::memcpy(inl, &p, sizeof(p));
        } else {
          std::memcpy(inl, elem, size);
        }
        ok = OLEDumpTypedValue(inl, et, &part);
        if (ok) at += static_cast<size_t>(std::snprintf(out + at, cap - at, "\t\t\t\t\t\t\t\t\t\t\t%s\n", part));
      }
      // Freed before the check because both outcomes need it; after a failure part is null.
      OLEFree(part);
      if (!ok) {
        OLEFree(out);
        return false;
      }
    }
    *text = out;
    return true;
  }
  switch (type) {
    case 2: std::snprintf(buf, sizeof(buf), "%d", i16()); break;
    case 3: case 10: std::snprintf(buf, sizeof(buf), "%ld", static_cast<long>(i32())); break;
    case 4: { float f; std::memcpy(&f, b, 4); std::snprintf(buf, sizeof(buf), "%f", f); break; }
    case 5: { double d; std::memcpy(&d, b, 8); std::snprintf(buf, sizeof(buf), "%f", d); break; }
    case 6: std::snprintf(buf, sizeof(buf), "$%li.%li", static_cast<long>(i32()), static_cast<long>(static_cast<int32_t>(u32h()))); break;
    case 7: { double d; std::memcpy(&d, b, 8); std::snprintf(buf, sizeof(buf), "%f s", d); break; }
    case 8: case 31: {
      char w[129];
      // Wide text passes through w, which has room for 128 bytes and a terminator.
      WideToText(static_cast<const char16_t*>(ptr()), w, sizeof(w));
      std::snprintf(buf, sizeof(buf), "%s", w);
      break;
    }
    case 11: std::snprintf(buf, sizeof(buf), "%s", i16() ? "TRUE" : "FALSE"); break;
    // Prints the byte as a character, not a number: 65 gives "A", and 0 gives an empty text.
    case 16: case 17: buf[0] = static_cast<char>(b[0]); buf[1] = 0; break;
    case 18: std::snprintf(buf, sizeof(buf), "%u", u16()); break;
    case 19: std::snprintf(buf, sizeof(buf), "%lu", static_cast<unsigned long>(u32())); break;
    case 20: case 22: std::snprintf(buf, sizeof(buf), "%ld%ld", static_cast<long>(static_cast<int32_t>(u32h())), static_cast<long>(i32())); break;
    case 21: case 23: std::snprintf(buf, sizeof(buf), "%lu%lu", static_cast<unsigned long>(u32h()), static_cast<unsigned long>(u32())); break;
    case 30: case 66: case 67: case 68: case 69: case 70: {
      const char* s = static_cast<const char*>(ptr());
      // Returns directly, bypassing buf, so a narrow string isn't limited to 255 characters. Null
      // prints as an empty text.
      return Finish(s ? s : "", text);
    }
    case 64: {
      uint64_t t = u32() | (static_cast<uint64_t>(u32h()) << 32);
      // A FILETIME counts 100 ns steps from 1601, and time_t counts seconds from 1970, 11644473600
      // seconds later. For 116444736000000000 the division gives 11644473600 and the result is 0,
      // printed as 01/01/1970 00:00:00 in UTC.
      time_t secs = static_cast<time_t>(t / 10000000ull) - 11644473600LL;
      struct tm tmv {};
      gmtime_r(&secs, &tmv);
      std::snprintf(buf, sizeof(buf), "%02i/%02i/%02i %02i:%02i:%02i", tmv.tm_mon + 1, tmv.tm_mday,
                    tmv.tm_year + 1900, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
      break;
    }
    case 65: {
      const OLEBlob* bl = static_cast<const OLEBlob*>(ptr());
      std::snprintf(buf, sizeof(buf), "[%lu byte BLOB]", static_cast<unsigned long>(bl ? bl->cbSize : 0));
      break;
    }
    case 71: {
      const OLEClipData* c = static_cast<const OLEClipData*>(ptr());
      std::snprintf(buf, sizeof(buf), "[%lu byte CF]", static_cast<unsigned long>(c ? c->cbSize : 0));
      break;
    }
    case 72: {
      const GUID* g = static_cast<const GUID*>(ptr());
      GUID z{};
      // A null pointer prints as a GUID of zeros.
      if (!g) g = &z;
      std::snprintf(buf, sizeof(buf), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g->Data1,
                    g->Data2, g->Data3, g->Data4[0], g->Data4[1], g->Data4[2], g->Data4[3],
                    g->Data4[4], g->Data4[5], g->Data4[6], g->Data4[7]);
      break;
    }
    // An unknown type is not an error: the caller gets this text and true.
    default: std::snprintf(buf, sizeof(buf), "Unknown type!"); break;
  }
  return Finish(buf, text);
}

bool OLEDumpValue(const OLEValue& value, char** text) {
  return OLEDumpTypedValue(value.bytes, value.vt, text);
}

// ---- blob buffer ----

OLEBlobBuffer::OLEBlobBuffer(uint32_t bytes) {
  // Size() reports allocated bytes, not written ones: a new buffer of 16 says 16 at once, and
  // Append fills it from the start. If the allocation fails, size and pointers stay empty.
  block_ = static_cast<uint8_t*>(OLEAlloc(bytes));
  if (block_) size_ = bytes;
  data_ = cursor_ = block_;
}

// The result of Assign is dropped, so a null blob or a failed allocation shows only as a null
// Data().
OLEBlobBuffer::OLEBlobBuffer(const OLEBlob* blob) { Assign(blob); }

OLEBlobBuffer::~OLEBlobBuffer() { OLEFree(block_); }

bool OLEBlobBuffer::Assign(const OLEBlob* blob) {
  if (!blob) return false;
  // The copy is made before the old block is freed, so a failure leaves the contents as they were,
  // and the blob may even point into this buffer.
  uint8_t* p = static_cast<uint8_t*>(OLEAlloc(blob->cbSize));
  if (!p) return false;
  if (blob->cbSize && blob->pBlobData) std::memcpy(p, blob->pBlobData, blob->cbSize);
  OLEFree(block_);
  block_ = data_ = cursor_ = p;
  size_ = blob->cbSize;
  return true;
}

bool OLEBlobBuffer::Read(void* destination, uint32_t n) {
  // All or nothing: with size 10 and offset 8, a request for 3 fails and the cursor stays.
  // Subtracting avoids the overflow that Offset() + n could have.
  if (!data_ || n > size_ - Offset()) return false;
  std::memcpy(destination, cursor_, n);
  cursor_ += n;
  return true;
}

uint32_t OLEBlobBuffer::ReadU32(uint32_t* value) {
  uint8_t b[4];
  if (!Read(b, 4)) return 0;
  *value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  return 4;
}

// Copies Size() bytes starting at the cursor, so a non-empty buffer must be rewound first or the
// read fails. The caller frees the block with OLEFree. An allocated buffer of size 0 returns 0
// with a non-null block, so test the block, not the count.
uint32_t OLEBlobBuffer::ReadAll(uint8_t** block) {
  *block = static_cast<uint8_t*>(OLEAlloc(size_));
  if (!*block) return 0;
  if (!Read(*block, size_)) {
    OLEFree(*block);
    *block = nullptr;
    return 0;
  }
  return size_;
}

// Writes at the cursor, overwriting what is there. With size 10 and offset 4, 3 bytes fit in place
// and the size stays 10; 8 bytes grow it to exactly 12. The source must not lie in this buffer,
// because growth frees the old block before the bytes are copied.
bool OLEBlobBuffer::Append(const void* bytes, uint32_t n) {
  uint32_t at = data_ ? Offset() : 0;
  // Keeps at + n from wrapping to a small number, which would skip the growth below.
  if (n > UINT32_MAX - at) return false;
  if (at + n > size_) {
    uint8_t* p = static_cast<uint8_t*>(OLEAlloc(at + n));
    if (!p) return false;
    // Only the bytes before the cursor need saving: growth happens when the new data reaches past
    // the old end, so it covers the rest.
    if (at) std::memcpy(p, data_, at);
    OLEFree(block_);
    block_ = data_ = p;
    cursor_ = p + at;
    size_ = at + n;
  }
  if (n) std::memcpy(cursor_, bytes, n);
  cursor_ += n;
  return true;
}

uint32_t OLEBlobBuffer::AppendU32(uint32_t value) {
  // Stores the low byte first, the order ReadU32 expects.
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return Append(b, 4) ? 4 : 0;
}

// Appending 0 bytes returns 0 even on success, so the result signals failure only when n is not 0.
uint32_t OLEBlobBuffer::AppendBytes(const void* bytes, uint32_t n) { return Append(bytes, n) ? n : 0; }
