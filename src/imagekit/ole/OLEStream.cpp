/*
 * Reads and writes typed property values on a COM stream in little-endian form, whatever the
 * machine's own byte order. ReadVT() and WriteVT() pick a routine from the type code, and vectors
 * come back to them for variant elements, so values can nest. Typed routines return a byte count,
 * with 0 for failure; writes count the padding, while reads leave it out. Scalars, texts and blobs
 * are padded to four bytes, whereas small vector elements are packed and padded once at the end.
 * The header stream puts a fixed header in front of the data and shifts absolute positions past
 * it.
 */
#include "imagekit/ole/OLEStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imagekit/ole/OLEStorage.h"
#include "win/LittleEndian.h"

namespace {

constexpr uint32_t kMaxText = 1024;   // characters kept of a text read from a stream
constexpr int kMaxNesting = 8;        // vectors inside variant vectors

// Bytes missing to the next multiple of 4, from 0 to 3: n = 5 gives (4 - 1) & 3 = 3, and n = 8
// gives (4 - 0) & 3 = 0. The outer mask turns the 4 of the second case into 0.
uint32_t Pad4(uint32_t n) { return (4 - (n & 3)) & 3; }

// Low byte first, so 0x1234 is stored as 34 12.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Smallest stored size of one vector element, for checking counts against the stream.
uint32_t StoredElementMin(uint32_t type) {
  switch (type) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_BOOL: case VT_UI2: return 2;
    case VT_R8: return 8;
    case VT_CLSID: return 16;
    // Texts, blobs and clipboard data take at least their four-byte count even when empty, and a
    // variant takes at least its four-byte type.
    default: return 4;
  }
}

}  // namespace

// Takes over the caller's reference without an AddRef.
OLEStream::OLEStream(OLEStorage* p, IStream* s) : stream(s), parent(p) {}

OLEStream::~OLEStream() {
  if (stream) stream->Release();
}

// The wrapper holds one reference to its interface, given back when its own count reaches 0.
int32_t OLEStream::AddRef() { return OLECore::AddRef(); }

// At count 0 the interface goes but the wrapper object stays, and its later calls fail on the null
// test. The destructor sees the null pointer and does not release again.
bool OLEStream::Release() {
  if (!stream) return false;
  OLECore::Release();
  if (refCount > 0) return true;
  stream->Release();
  stream = nullptr;
  return true;
}

// A short read still succeeds. With 10 bytes left, a request for 28 gives those 10 and then 18
// zeros, and a count read at the end of the stream comes out as 0. Callers that must tell missing
// data from zeros have to ask Remaining() first.
bool OLEStream::Read(void* buffer, uint32_t n) {
  if (!stream) return false;
  ULONG got = 0;
  if (!Check(stream->Read(buffer, n, &got))) return false;
  // Bytes past the end read as zeros rather than as whatever the buffer held.
  if (got < n) std::memset(static_cast<uint8_t*>(buffer) + got, 0, n - got);
  return true;
}

bool OLEStream::Write(const void* buffer, uint32_t n) {
  if (!stream) return false;
  ULONG put = 0;
  if (!Check(stream->Write(buffer, n, &put))) return false;
  return true;
}

bool OLEStream::Seek(int32_t offset, uint32_t origin) {
  if (!stream) return false;
  LARGE_INTEGER move;
  // Widening keeps the sign, so a negative offset moves backwards.
  move.QuadPart = offset;
  return Check(stream->Seek(move, origin, nullptr));
}

bool OLEStream::SeekToEnd(uint32_t* position) {
  if (!stream) return false;
  LARGE_INTEGER move;
  move.QuadPart = 0;
  ULARGE_INTEGER pos;
  if (!Check(stream->Seek(move, STREAM_SEEK_END, &pos))) return false;
  // Only the low 32 bits are reported, and the caller may pass null when it just wants to move.
  if (position) *position = pos.u.LowPart;
  return true;
}

bool OLEStream::Stat(STATSTG* stat, DWORD flag) {
  if (!stream) return false;
  return Check(stream->Stat(stat, flag));
}

bool OLEStream::SetSize(uint32_t n) {
  if (!stream) return false;
  ULARGE_INTEGER size;
  size.QuadPart = n;
  return Check(stream->SetSize(size));
}

bool OLEStream::CopyTo(IStream* dest, uint32_t n) {
  if (!stream) return false;
  ULARGE_INTEGER count;
  count.QuadPart = n;
  return Check(stream->CopyTo(dest, count, nullptr, nullptr));
}

bool OLEStream::Commit() {
  if (!stream) return false;
  return Check(stream->Commit(STGC_DEFAULT));
}

bool OLEStream::Revert() {
  if (!stream) return false;
  return Check(stream->Revert());
}

// The caller owns the returned name and frees it with the COM task allocator.
OLECHAR* OLEStream::GetName() {
  STATSTG st;
  if (!Stat(&st, STATFLAG_DEFAULT)) return nullptr;
  return st.pwcsName;
}

// A seek by 0 from the current place reports the position without moving it. Failures give 0,
// which makes the size checks of the readers refuse the data. A position beyond the end also gives
// 0 instead of wrapping round to a huge number.
uint64_t OLEStream::Remaining() {
  if (!stream) return 0;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER pos;
  STATSTG st;
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &pos)) ||
      FAILED(stream->Stat(&st, STATFLAG_NONAME)))
    return 0;
  return st.cbSize.QuadPart > pos.QuadPart ? st.cbSize.QuadPart - pos.QuadPart : 0;
}

// Names the base Seek() so that no override in a derived class takes part in the move.
bool OLEStream::Skip(uint32_t n) { return n == 0 || OLEStream::Seek(static_cast<int32_t>(n), STREAM_SEEK_CUR); }

// n may be at most 4, the size of the table. Callers pass a result of Pad4(), which is never above
// 3.
bool OLEStream::WriteZeros(uint32_t n) {
  static const uint8_t zeros[4] = {0, 0, 0, 0};
  return n == 0 || Write(zeros, n);
}

// ---- typed reads ----

uint32_t OLEStream::ReadVT(OLEValue* value) { return ReadVT(value->vt, value->bytes); }

// For numbers, d is the place of the value itself. For texts, blobs, clipboard data, class ids and
// vectors it is the place of a pointer, which the reader fills with allocated memory. An unknown
// type returns 0 and consumes nothing.
uint32_t OLEStream::ReadVT(uint32_t type, void* d) {
  // The vector flag is combined with the element type, so it has to be tested before the switch,
  // whose cases are plain types.
  if (type & VT_VECTOR) return ReadVT_VECTOR(type, static_cast<OLEVector**>(d));
  switch (type) {
    case 2: case 16: case 17: case 18: return ReadVT_I2(static_cast<int16_t*>(d));
    case 3: case 10: case 19: return ReadVT_I4(static_cast<uint32_t*>(d));
    case 4: return ReadVT_R4(static_cast<float*>(d));
    case 5: case 7: return ReadVT_R8(static_cast<double*>(d));
    case 6: return ReadVT_CY(static_cast<uint64_t*>(d));
    case 8: case 31: return ReadVT_LPWSTR(static_cast<char16_t**>(d));
    case 11: return ReadVT_BOOL(static_cast<int16_t*>(d));
    case 20: case 21: case 22: case 23: return ReadVT_I8(static_cast<uint64_t*>(d));
    case 30: case 66: case 67: case 68: case 69: case 70: return ReadVT_LPSTR(static_cast<char**>(d));
    case 64: return ReadVT_FILETIME(static_cast<uint64_t*>(d));
    case 65: return ReadVT_BLOB(static_cast<OLEBlob**>(d));
    case 71: return ReadVT_CF(static_cast<OLEClipData**>(d));
    case 72: return ReadVT_CLSID(static_cast<GUID**>(d));
    default: return 0;
  }
}

// A single 16-bit value fills four bytes in the stream. The two pad bytes are skipped but not
// counted in the result.
uint32_t OLEStream::ReadVT_I2(int16_t* value) {
  if (!ReadVT_I2Element(value)) return 0;
  if (!Skip(2)) return 0;
  return 2;
}

// The form used inside vectors, where the values lie side by side without padding.
uint32_t OLEStream::ReadVT_I2Element(int16_t* value) {
  uint8_t b[2];
  if (!Read(b, 2)) return 0;
  *value = static_cast<int16_t>(Get16(b));
  return 2;
}

uint32_t OLEStream::ReadVT_I4(uint32_t* value) {
  uint8_t b[4];
  if (!Read(b, 4)) return 0;
  *value = ReadLe32(b);
  return 4;
}

uint32_t OLEStream::ReadVT_R4(float* value) {
  uint32_t bits;
  if (!ReadVT_I4(&bits)) return 0;
  // The bits are assembled as an integer first, which settles the byte order, and then copied
  // unchanged into the float.
  std::memcpy(value, &bits, 4);
  return 4;
}

uint32_t OLEStream::ReadVT_R8(double* value) {
  uint64_t bits;
  if (!ReadVT_I8(&bits)) return 0;
  std::memcpy(value, &bits, 8);
  return 8;
}

uint32_t OLEStream::ReadVT_CY(uint64_t* value) { return ReadVT_I8(value); }

uint32_t OLEStream::ReadVT_I8(uint64_t* value) {
  // The low half is stored first: 01 00 00 00 02 00 00 00 reads as 0x0000000200000001.
  uint32_t lo, hi;
  if (!ReadVT_I4(&lo) || !ReadVT_I4(&hi)) return 0;
  *value = lo | static_cast<uint64_t>(hi) << 32;
  return 8;
}

uint32_t OLEStream::ReadVT_BOOL(int16_t* value) {
  int16_t v;
  // Any nonzero value becomes 1 in memory, while WriteVT_BOOL() stores true as all ones. A flag
  // therefore survives a round trip even though its stored bits differ from those in memory.
  if (!ReadVT_I2(&v)) return 0;
  *value = v ? 1 : 0;
  return 2;
}

// *value must be null or a text from OLEAlloc, because a successful read frees it. A stored
// "hello" has count 6 with its terminator: 6 bytes are kept, 2 pad bytes skipped, and 10 is
// returned. A count of 1500 with enough data keeps 1024 bytes, skips 476 and returns 1028.
uint32_t OLEStream::ReadText(char** value, bool padded) {
  uint32_t count;
  if (!ReadVT_I4(&count)) return 0;
  // An empty text has no bytes after its count, and *value is left as it was.
  if (count == 0) return 4;
  // At most 1024 bytes, and never more than the stream still holds.
  uint32_t keep = static_cast<uint32_t>(std::min<uint64_t>({count, kMaxText, Remaining()}));
  char* text = static_cast<char*>(OLEAlloc(keep + 1));
  if (!text) return 0;
  if (!Read(text, keep)) {
    OLEFree(text);
    return 0;
  }
  text[keep] = 0;  // a cut text stays terminated
  if (padded && !Skip(count - keep + Pad4(count))) {
    OLEFree(text);
    return 0;
  }
  // The old text is given up only now that nothing can fail any more, so an unsuccessful read
  // leaves the caller's value intact.
  if (*value) OLEFree(*value);
  *value = text;
  return keep + 4;
}

// Works like ReadText(), but the count is in 16-bit characters, which is why the remaining bytes
// are halved. A count of 3 reads 6 bytes, skips 2 and returns 10.
uint32_t OLEStream::ReadWideText(char16_t** value, bool padded) {
  uint32_t count;
  if (!ReadVT_I4(&count)) return 0;
  if (count == 0) return 4;
  uint32_t keep = static_cast<uint32_t>(std::min<uint64_t>({count, kMaxText, Remaining() / 2}));
  auto* text = static_cast<char16_t*>(OLEAlloc((keep + 1) * 2));
  if (!text) return 0;
  std::vector<uint8_t> raw(keep * 2);
  if (!Read(raw.data(), keep * 2)) {
    OLEFree(text);
    return 0;
  }
  for (uint32_t i = 0; i < keep; ++i) text[i] = Get16(&raw[i * 2]);
  text[keep] = 0;
  // Computed in 64 bits because twice a large count does not fit in 32. An odd number of two-byte
  // characters ends two bytes short of a multiple of 4, an even number ends on one.
  uint64_t rest = static_cast<uint64_t>(count - keep) * 2 + ((count & 1) ? 2 : 0);
  // Skip() moves by a signed 32-bit distance, so 0x7FFFFFFF is the longest step it can take
  // forwards.
  if (padded && rest && (rest > 0x7FFFFFFF || !Skip(static_cast<uint32_t>(rest)))) {
    OLEFree(text);
    return 0;
  }
  if (*value) OLEFree(*value);
  *value = text;
  return 2 * keep + 4;
}

uint32_t OLEStream::ReadVT_LPSTR(char** value) { return ReadText(value, true); }
uint32_t OLEStream::ReadVT_LPSTRUnpadded(char** value) { return ReadText(value, false); }
uint32_t OLEStream::ReadVT_LPWSTR(char16_t** value) { return ReadWideText(value, true); }
uint32_t OLEStream::ReadVT_LPWSTRUnpadded(char16_t** value) { return ReadWideText(value, false); }
uint32_t OLEStream::ReadVT_FILETIME(uint64_t* value) { return ReadVT_I8(value); }

// The new blob is built aside and replaces *value only when complete. A size of 5 consumes 4 + 5 +
// 3 bytes and returns 9; a size of 0 leaves *value alone.
uint32_t OLEStream::ReadVT_BLOB(OLEBlob** value) {
  uint32_t size;
  if (!ReadVT_I4(&size)) return 0;
  if (size == 0) return 4;
  if (size > Remaining()) return 0;  // a size past the end of the stream
  auto* blob = static_cast<OLEBlob*>(OLEAlloc(sizeof(OLEBlob)));
  if (!blob) return 0;
  blob->pBlobData = static_cast<uint8_t*>(OLEAlloc(size));
  if (!blob->pBlobData || !Read(blob->pBlobData, size) || !Skip(Pad4(size))) {
    OLEFreeBlob(blob);
    return 0;
  }
  blob->cbSize = size;
  if (*value) OLEFreeBlob(*value);
  *value = blob;
  return size + 4;
}

// Same layout and ownership as ReadVT_BLOB(). The stored size covers everything put into
// pClipData, and cbSize keeps that number unchanged.
uint32_t OLEStream::ReadVT_CF(OLEClipData** value) {
  uint32_t size;
  if (!ReadVT_I4(&size)) return 0;
  if (size == 0) return 4;
  if (size > Remaining()) return 0;
  auto* cf = static_cast<OLEClipData*>(OLEAlloc(sizeof(OLEClipData)));
  if (!cf) return 0;
  cf->pClipData = static_cast<uint8_t*>(OLEAlloc(size));
  if (!cf->pClipData || !Read(cf->pClipData, size) || !Skip(Pad4(size))) {
    OLEFreeClipData(cf);
    return 0;
  }
  cf->cbSize = size;
  if (*value) OLEFreeClipData(*value);
  *value = cf;
  return size + 4;
}

// The first three fields are numbers and are decoded low byte first; the last eight bytes are a
// plain sequence and are copied in order.
uint32_t OLEStream::ReadCLSID(GUID* value) {
  uint8_t b[16];
  if (!Read(b, 16)) return 0;
  value->Data1 = ReadLe32(b);
  value->Data2 = Get16(b + 4);
  value->Data3 = Get16(b + 6);
  std::memcpy(value->Data4, b + 8, 8);
  return 16;
}

uint32_t OLEStream::ReadVT_CLSID(GUID** value) {
  GUID g;
  if (!ReadCLSID(&g)) return 0;
  // Memory the caller already has is reused, which lets the vector reader pass the address of a
  // local GUID and avoid an allocation.
  if (!*value) {
    *value = static_cast<GUID*>(OLEAlloc(16));
    if (!*value) return 0;
  }
  **value = g;
  return 16;
}

// Copies the 16 bytes as they lie, without the field decoding done by ReadCLSID().
uint32_t OLEStream::ReadRaw16(void* value) {
  uint8_t b[16];
  if (!Read(b, 16)) return 0;
  std::memcpy(value, b, 16);
  return 16;
}

// Type, count and depth are checked before anything is allocated. An old vector in *vector is
// freed as one of the new element type, so the caller must not pass one holding another type.
uint32_t OLEStream::ReadVT_VECTOR(uint32_t type, OLEVector** vector) {
  uint32_t et = type & ~uint32_t{VT_VECTOR};
  uint32_t count;
  if (!ReadVT_I4(&count)) return 0;
  if (count == 0) return 4;
  if (OLEElementSize(et) == 0) return 0;
  // A count that cannot fit in the rest of the stream is a lie: nothing is allocated for it.
  if (static_cast<uint64_t>(count) * StoredElementMin(et) > Remaining()) return 0;
  // A variant element may itself be a vector, which returns here through ReadVT(). The limit
  // bounds that recursion: eight levels are read and a ninth is refused.
  if (nesting >= kMaxNesting) return 0;
  OLEVector* v = OLEAllocVector(et, count);
  if (!v) return 0;
  if (*vector) OLEFreeVector(*vector, et);
  *vector = v;
  // Raised only after the last early return. The loop reports trouble through a flag instead of
  // returning, so the matching decrement is always reached.
  ++nesting;
  // Starts with the count's own four bytes. Elements of varying length add to it in the loop;
  // those of fixed size, apart from class ids, are added after it.
  uint32_t total = 4;
  bool failed = false;
  for (uint32_t i = 0; i < count && !failed; ++i) {
    switch (et) {
      case VT_I2: case VT_BOOL: case VT_UI2: {
        int16_t x;
        if (!ReadVT_I2Element(&x)) failed = true;
        else static_cast<int16_t*>(v->pElems)[i] = (et == VT_BOOL) ? (x ? 1 : 0) : x;
        break;
      }
      case VT_I4: case VT_ERROR: case VT_UI4:
        if (!ReadVT_I4(&static_cast<uint32_t*>(v->pElems)[i])) failed = true;
        break;
      case VT_R4:
        if (!ReadVT_R4(&static_cast<float*>(v->pElems)[i])) failed = true;
        break;
      case VT_R8:
        if (!ReadVT_R8(&static_cast<double*>(v->pElems)[i])) failed = true;
        break;
      case VT_I1: case VT_UI1:
        if (!Read(&static_cast<uint8_t*>(v->pElems)[i], 1)) failed = true;
        break;
      case VT_BSTR: case VT_LPWSTR:
        total += ReadVT_LPWSTR(&static_cast<char16_t**>(v->pElems)[i]);
        break;
      case VT_LPSTR:
        total += ReadVT_LPSTR(&static_cast<char**>(v->pElems)[i]);
        break;
      case VT_BLOB:
        total += ReadVT_BLOB(&static_cast<OLEBlob**>(v->pElems)[i]);
        break;
      case VT_CF:
        total += ReadVT_CF(&static_cast<OLEClipData**>(v->pElems)[i]);
        break;
      case VT_VARIANT: {
        OLEValue& e = static_cast<OLEValue*>(v->pElems)[i];
        uint32_t t;
        if (!ReadVT_I4(&t)) {
          failed = true;
          break;
        }
        // The stored type takes 32 bits: the low half is the type code and the high half is kept
        // in reserved1, so that WriteVT_VECTOR() can put the same word back.
        e.vt = static_cast<uint16_t>(t);
        e.reserved1 = static_cast<uint16_t>(t >> 16);
        total += 4 + ReadVT(e.vt, e.bytes);
        break;
      }
      case VT_CLSID: {
        GUID g;
        // A non-null pointer makes ReadVT_CLSID() fill g in place, since this vector holds the
        // class ids themselves and not pointers to them.
        GUID* pg = &g;
        total += ReadVT_CLSID(&pg);
        static_cast<GUID*>(v->pElems)[i] = g;
        break;
      }
      default: failed = true; break;
    }
  }
  --nesting;
  if (failed) return 0;  // the vector stays with the caller
  // Packed elements are padded once for the whole vector. Three 16-bit values take 6 bytes, then 2
  // are skipped, and the result is 4 + 6 = 10.
  switch (et) {
    case VT_I2: case VT_BOOL: case VT_UI2: {
      uint32_t bytes = count * 2;
      total += bytes;
      Skip(Pad4(bytes));
      break;
    }
    case VT_I1: case VT_UI1:
      total += count;
      Skip(Pad4(count));
      break;
    case VT_I4: case VT_ERROR: case VT_UI4: case VT_R4: total += count * 4; break;
    case VT_R8: total += count * 8; break;
    // The loop has already counted 16 bytes for each element.
    case VT_CLSID: break;
    default: break;
  }
  return total;
}

// ---- typed writes ----

uint32_t OLEStream::WriteVT(const OLEValue* value) { return WriteVT(value->vt, value->bytes); }

// Takes the same kind of place as ReadVT(): the value itself for numbers, a pointer to the data
// for the allocated types. The result includes the padding.
uint32_t OLEStream::WriteVT(uint32_t type, const void* v) {
  if (type & VT_VECTOR) return WriteVT_VECTOR(type, *static_cast<OLEVector* const*>(v));
  switch (type) {
    case 2: case 16: case 17: case 18: return WriteVT_I2(static_cast<const int16_t*>(v));
    case 3: case 10: case 19: return WriteVT_I4(static_cast<const uint32_t*>(v));
    case 4: return WriteVT_R4(static_cast<const float*>(v));
    case 5: case 7: return WriteVT_R8(static_cast<const double*>(v));
    case 6: return WriteVT_CY(static_cast<const uint64_t*>(v));
    case 8: case 31: return WriteVT_LPWSTR(*static_cast<char16_t* const*>(v));
    case 11: return WriteVT_BOOL(static_cast<const int16_t*>(v));
    case 20: case 21: case 22: case 23: return WriteVT_I8(static_cast<const uint64_t*>(v));
    case 30: case 66: case 67: case 68: case 69: case 70: return WriteVT_LPSTR(*static_cast<char* const*>(v));
    case 64: return WriteVT_FILETIME(static_cast<const uint64_t*>(v));
    case 65: return WriteVT_BLOB(*static_cast<OLEBlob* const*>(v));
    case 71: return WriteVT_CF(*static_cast<OLEClipData* const*>(v));
    case 72: return WriteCLSID(*static_cast<GUID* const*>(v));
    default: return 0;
  }
}

uint32_t OLEStream::WriteVT_I2(const int16_t* value) {
  // The upper two bytes stay 0 and serve as the padding that ReadVT_I2() skips.
  uint8_t b[4] = {0, 0, 0, 0};
  Put16(b, static_cast<uint16_t>(*value));
  return Write(b, 4) ? 4 : 0;
}

uint32_t OLEStream::WriteVT_I2Element(const int16_t* value) {
  uint8_t b[2];
  Put16(b, static_cast<uint16_t>(*value));
  return Write(b, 2) ? 2 : 0;
}

uint32_t OLEStream::WriteVT_I4(const uint32_t* value) {
  if (!value) {
    std::fputs("pdw is null in WriteVT_I4\n", stderr);
    return 0;
  }
  uint8_t b[4];
  Put32(b, *value);
  return Write(b, 4) ? 4 : 0;
}

uint32_t OLEStream::WriteVT_R4(const float* value) {
  uint32_t bits;
  std::memcpy(&bits, value, 4);
  return WriteVT_I4(&bits);
}

uint32_t OLEStream::WriteVT_R8(const double* value) {
  uint64_t bits;
  std::memcpy(&bits, value, 8);
  return WriteVT_I8(&bits);
}

uint32_t OLEStream::WriteVT_CY(const uint64_t* value) { return WriteVT_I8(value); }

uint32_t OLEStream::WriteVT_I8(const uint64_t* value) {
  uint32_t lo = static_cast<uint32_t>(*value), hi = static_cast<uint32_t>(*value >> 32);
  if (!WriteVT_I4(&lo) || !WriteVT_I4(&hi)) return 0;
  return 8;
}

uint32_t OLEStream::WriteVT_BOOL(const int16_t* value) {
  // All 32 bits are set for true, so the low 16 bits hold -1, the usual COM form of true, and the
  // padding is filled alike.
  uint32_t v = *value ? 0xFFFFFFFFu : 0;
  return WriteVT_I4(&v);
}

// The unpadded writer returns at least 4 on success, so 0 can only mean failure. For "hello" it
// returns 10, of which 6 are text; 2 zeros follow and the result is 12.
uint32_t OLEStream::WriteVT_LPSTR(const char* value) {
  uint32_t n = WriteVT_LPSTRUnpadded(value);
  if (n == 0) return 0;
  uint32_t pad = Pad4(n - 4);
  if (!WriteZeros(pad)) return 0;
  return n + pad;
}

uint32_t OLEStream::WriteVT_LPSTRUnpadded(const char* value) {
  // The count includes the terminator, except that a null or empty text is stored as count 0 with
  // no bytes after it.
  uint32_t count = (value && *value) ? static_cast<uint32_t>(std::strlen(value)) + 1 : 0;
  if (!WriteVT_I4(&count)) return 0;
  if (count && !Write(value, count)) return 0;
  return count + 4;
}

uint32_t OLEStream::WriteVT_LPWSTR(const char16_t* value) {
  uint32_t n = WriteVT_LPWSTRUnpadded(value);
  if (n == 0) return 0;
  // n - 4 is the text's size in bytes, not characters. "hi" has count 3 and 6 bytes, so 2 zeros
  // follow and the result is 12.
  uint32_t pad = Pad4(n - 4);
  if (!WriteZeros(pad)) return 0;
  return n + pad;
}

uint32_t OLEStream::WriteVT_LPWSTRUnpadded(const char16_t* value) {
  size_t len = OLEWideLength(value);
  uint32_t count = len ? static_cast<uint32_t>(len) + 1 : 0;
  if (!WriteVT_I4(&count)) return 0;
  if (count) {
    std::vector<uint8_t> raw(count * 2);
    // The last pass copies the terminator, since count is one more than the length.
    for (uint32_t i = 0; i < count; ++i) Put16(&raw[i * 2], value[i]);
    if (!Write(raw.data(), count * 2)) return 0;
  }
  return 2 * count + 4;
}

uint32_t OLEStream::WriteVT_FILETIME(const uint64_t* value) { return WriteVT_I8(value); }

// A null blob is stored as size 0, just like an empty one. Five bytes of data give 4 + 5 + 3 = 12.
uint32_t OLEStream::WriteVT_BLOB(const OLEBlob* value) {
  uint32_t size = value ? value->cbSize : 0;
  if (!WriteVT_I4(&size)) return 0;
  if (size && !Write(value->pBlobData, size)) return 0;
  if (!WriteZeros(Pad4(size))) return 0;
  return size + Pad4(size) + 4;
}

uint32_t OLEStream::WriteVT_CF(const OLEClipData* value) {
  uint32_t size = value ? value->cbSize : 0;
  if (!WriteVT_I4(&size)) return 0;
  if (size && !Write(value->pClipData, size)) return 0;
  if (!WriteZeros(Pad4(size))) return 0;
  return size + Pad4(size) + 4;
}

uint32_t OLEStream::WriteCLSID(const GUID* value) {
  GUID zero{};
  // A missing id still takes its 16 bytes, as zeros, so that whatever follows stays in place.
  if (!value) value = &zero;
  uint8_t b[16];
  Put32(b, value->Data1);
  Put16(b + 4, value->Data2);
  Put16(b + 6, value->Data3);
  std::memcpy(b + 8, value->Data4, 8);
  return Write(b, 16) ? 16 : 0;
}

uint32_t OLEStream::WriteRaw16(const void* value) { return Write(value, 16) ? 16 : 0; }

// A null vector is written as count 0. A failing element ends the write with 0, but the count and
// the elements before it are already in the stream.
uint32_t OLEStream::WriteVT_VECTOR(uint32_t type, const OLEVector* v) {
  uint32_t et = type & ~uint32_t{VT_VECTOR};
  uint32_t count = v ? v->cElems : 0;
  if (!WriteVT_I4(&count)) return 0;
  if (count == 0) return 4;
  uint32_t total = 4;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n = 0;
    switch (et) {
      case VT_I2: case VT_BOOL: case VT_UI2: n = WriteVT_I2Element(&static_cast<const int16_t*>(v->pElems)[i]); break;
      case VT_I4: case VT_ERROR: case VT_UI4: n = WriteVT_I4(&static_cast<const uint32_t*>(v->pElems)[i]); break;
      case VT_R4: n = WriteVT_R4(&static_cast<const float*>(v->pElems)[i]); break;
      case VT_R8: n = WriteVT_R8(&static_cast<const double*>(v->pElems)[i]); break;
      case VT_I1: case VT_UI1: n = Write(&static_cast<const uint8_t*>(v->pElems)[i], 1) ? 1 : 0; break;
      case VT_BSTR: case VT_LPWSTR: n = WriteVT_LPWSTR(static_cast<char16_t* const*>(v->pElems)[i]); break;
      case VT_LPSTR: n = WriteVT_LPSTR(static_cast<char* const*>(v->pElems)[i]); break;
      case VT_BLOB: n = WriteVT_BLOB(static_cast<OLEBlob* const*>(v->pElems)[i]); break;
      case VT_CF: n = WriteVT_CF(static_cast<OLEClipData* const*>(v->pElems)[i]); break;
      case VT_CLSID: n = WriteCLSID(&static_cast<const GUID*>(v->pElems)[i]); break;
      case VT_VARIANT: {
        const OLEValue& e = static_cast<const OLEValue*>(v->pElems)[i];
        // Rebuilds the 32-bit type word that the reader split into vt and reserved1.
        uint32_t t = e.vt | static_cast<uint32_t>(e.reserved1) << 16;
        n = WriteVT_I4(&t);
        if (n) n += WriteVT(&e);
        break;
      }
      default: return 0;
    }
    if (n == 0) return 0;
    total += n;
  }
  // Only elements smaller than four bytes can leave the vector unaligned, as the other writers pad
  // themselves. Three 16-bit values give 4 + 6 + 2 = 12.
  uint32_t tail = 0;
  if (et == VT_I2 || et == VT_BOOL || et == VT_UI2) tail = Pad4(count * 2);
  if (et == VT_I1 || et == VT_UI1) tail = Pad4(count);
  if (!WriteZeros(tail)) return 0;
  return total + tail;
}

// ---- header stream ----

OLEHeaderStream::OLEHeaderStream(OLEStorage* p, IStream* s, const GUID& id, uint32_t size)
    : OLEStream(p, s), classId(id), headerSize(size) {
  // Called in the body because it needs headerSize, which is set by then. It leaves the position
  // at the first byte after the header.
  Seek(0, STREAM_SEEK_SET);
}

// The reported position is counted from the real start of the stream, so it includes the header.
bool OLEHeaderStream::SeekToEnd(uint32_t* position) { return OLEStream::SeekToEnd(position); }

// n is the size of the data alone; the header's bytes are added to it.
bool OLEHeaderStream::SetSize(uint32_t n) { return OLEStream::SetSize(n + headerSize); }

bool OLEHeaderStream::CopyTo(IStream* dest, uint32_t n) { return OLEStream::CopyTo(dest, n + headerSize); }

// The header has to be written before the commit to be part of it. That moves the position to just
// behind the 28 header bytes, so a caller that goes on writing must seek first.
bool OLEHeaderStream::Commit() {
  if (!WriteHeader()) return false;
  return OLEStream::Commit();
}

// The stream goes back first; only then does reading the header bring the fields in line with the
// restored bytes.
bool OLEHeaderStream::Revert() {
  if (!OLEStream::Revert()) return false;
  return ReadHeader();
}

bool OLEHeaderStream::Seek(int32_t offset, uint32_t origin) {
  // Only absolute offsets are counted from the end of the header. Moves relative to the current
  // position or to the end need no shift.
  if (origin == STREAM_SEEK_SET) offset += static_cast<int32_t>(headerSize);
  return OLEStream::Seek(offset, origin);
}

bool OLEHeaderStream::ReadHeader() {
  // The base Seek() is named on purpose: this class's own version would land behind the header
  // instead of at byte 0.
  if (!OLEStream::Seek(0, STREAM_SEEK_SET)) return false;
  uint8_t b[28];
  // The layout is 2 + 2 + 4 + 16 + 4 = 28 bytes. On a shorter stream Read() fills the rest with
  // zeros, so the missing fields become 0.
  if (!Read(b, 28)) return false;
  byteOrder = Get16(b);
  formatVersion = Get16(b + 2);
  osVersion = ReadLe32(b + 4);
  classId.Data1 = ReadLe32(b + 8);
  classId.Data2 = Get16(b + 12);
  classId.Data3 = Get16(b + 14);
  std::memcpy(classId.Data4, b + 16, 8);
  sectionCount = ReadLe32(b + 24);
  // The mark is stored as FE FF. The opposite byte order would read as 0xFEFF, and an empty stream
  // as 0; both set the flag.
  if (byteOrder != 0xFFFE) byteOrderSwapped = true;
  return true;
}

// The offsets must stay in step with ReadHeader(), which takes the same 28 bytes apart.
bool OLEHeaderStream::WriteHeader() {
  if (!OLEStream::Seek(0, STREAM_SEEK_SET)) return false;
  uint8_t b[28];
  Put16(b, byteOrder);
  Put16(b + 2, formatVersion);
  Put32(b + 4, osVersion);
  Put32(b + 8, classId.Data1);
  Put16(b + 12, classId.Data2);
  Put16(b + 14, classId.Data3);
  std::memcpy(b + 16, classId.Data4, 8);
  Put32(b + 24, sectionCount);
  return Write(b, 28);
}
