// COM services of the stand-in: initialisation, the task allocator, times, GUIDs, texts and a
// memory stream. No COM servers exist here.
#include <sys/random.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ole/ComObject.h"
#include "ole/ole.h"

// The all-zero GUID, made const so its definition has internal linkage unless a header declares it
// extern.
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// Number of OleInitialize calls not yet matched by OleUninitialize.
int gOleInitCount = 0;

// The one task allocator. It is a static object that nobody frees, so the reference counts it
// reports are fixed numbers.
class TaskMalloc final : public IMalloc {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // malloc(0) may return null, so one byte is asked for instead and null means only that memory
  // ran out.
  void* Alloc(size_t bytes) override { return std::malloc(bytes ? bytes : 1); }
  void* Realloc(void* block, size_t bytes) override { return std::realloc(block, bytes); }
  void Free(void* block) override { std::free(block); }
  // The C heap has no portable way to ask for a block's size or owner, so both queries give -1 for
  // "not known".
  size_t GetSize(void*) override { return static_cast<size_t>(-1); }
  int DidAlloc(void*) override { return -1; }
  void HeapMinimize() override {}
};

TaskMalloc gTaskMalloc;

// Memory stream that grows as it is written.
class MemStream final : public IStream {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    return ole_detail::AnswerQuery<IStream>(this, iid, out,
                                            {IID_IUnknown, IID_IStream, IID_ISequentialStream});
  }
  // refs_ starts at 1 for the creator, so CreateStreamOnHGlobal hands the stream out without
  // another AddRef.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is copied first because refs_ is gone once the object has deleted itself.
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    // A read at or past the end gives 0 bytes and still S_OK, so callers must look at the count.
    // With 10 bytes, position 8 and count 5, n is 2.
    size_t n = pos_ >= data_.size() ? 0 : std::min<size_t>(count, data_.size() - pos_);
    if (n) std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    // Checked before anything changes, so a refused write leaves both the bytes and the position
    // as they were.
    if (pos_ + count > kMax) return STG_E_MEDIUMFULL;
    try {
      // When the position lies past the end, resize fills the gap with zeros: 10 bytes, position
      // 20 and a write of 4 give 24 bytes, with 10 to 19 zero.
      if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    if (count) std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
    if (written) *written = count;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    // An unknown origin becomes -1, which no valid base can be. Seeking past the end is allowed;
    // the data grows only when something is written there.
    int64_t base = origin == STREAM_SEEK_SET   ? 0
                   : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(pos_)
                   : origin == STREAM_SEEK_END ? static_cast<int64_t>(data_.size())
                                               : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    return ole_detail::SeekFrom(base, move, pos_, newPos);
  }
  // New bytes are zero. The position stays where it is, so after shrinking it may lie past the
  // end, where Read gives nothing.
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (size.QuadPart > kMax) return STG_E_MEDIUMFULL;
    try {
      data_.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT CopyTo(IStream* dest, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                 ULARGE_INTEGER* written) override {
    if (!dest) return STG_E_INVALIDPOINTER;
    // A count larger than what is left means "the rest". The minimum is taken in 64 bits, before
    // narrowing, so a huge count is not cut to a small one.
    size_t n = pos_ >= data_.size() ? 0 : static_cast<size_t>(std::min<uint64_t>(count.QuadPart, data_.size() - pos_));
    ULONG put = 0;
    HRESULT hr = dest->Write(data_.data() + pos_, static_cast<ULONG>(n), &put);
    pos_ += n;
    if (read) read->QuadPart = n;
    if (written) written->QuadPart = put;
    return hr;
  }
  // Writes take effect at once, so there is nothing left for a commit to do.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    // Clearing the struct leaves the name pointer null, so the caller has no name to free.
    std::memset(st, 0, sizeof(*st));
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = data_.size();
    return S_OK;
  }
  HRESULT Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  // Largest stream size, 2 GiB less one byte. It keeps the byte counts that Read and CopyTo narrow
  // to ULONG in range.
  static constexpr uint64_t kMax = 0x7FFFFFFF;
  // Private, so the stream cannot be put on the stack or deleted from outside; Release ends its
  // life.
  ~MemStream() override = default;
  std::vector<uint8_t> data_;
  uint64_t pos_ = 0;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

// The first call gives S_OK and nested ones S_FALSE. Both count as success and both need an
// OleUninitialize.
HRESULT OleInitialize(void*) { return gOleInitCount++ == 0 ? S_OK : S_FALSE; }

void OleUninitialize() {
  // Extra calls are ignored, so the count cannot go below zero and the next OleInitialize still
  // reports S_OK.
  if (gOleInitCount > 0) --gOleInitCount;
}

HRESULT CoGetMalloc(DWORD, IMalloc** out) {
  if (!out) return E_INVALIDARG;
  *out = &gTaskMalloc;
  return S_OK;
}

void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* block) { std::free(block); }

HRESULT CoFileTimeNow(FILETIME* now) {
  if (!now) return E_INVALIDARG;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // FILETIME counts 100 ns steps from 1601, Unix time seconds from 1970; the added seconds are the
  // distance between them. Unix time 0 gives 116444736000000000.
  uint64_t t = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<uint64_t>(ts.tv_nsec) / 100;
  now->dwLowDateTime = static_cast<DWORD>(t);
  now->dwHighDateTime = static_cast<DWORD>(t >> 32);
  return S_OK;
}

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  uint8_t b[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop goes on until all 16 are there. The
  // GUID is written only after that.
  while (got < sizeof(b)) {
    ssize_t r = getrandom(b + got, sizeof(b) - got, 0);
    if (r <= 0) return E_FAIL;
    got += static_cast<size_t>(r);
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  // Sets the top two bits to 10, the variant that belongs with the version above.
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  // The numbers are put together high byte first, so the printed GUID shows the bytes in the order
  // of b and the version digit 4 leads the third group.
  guid->Data1 = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  guid->Data2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
  guid->Data3 = static_cast<uint16_t>(b[6] << 8 | b[7]);
  std::memcpy(guid->Data4, b + 8, 8);
  return S_OK;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  // The text is 38 characters with its braces, plus the terminator: 39 of the 40 bytes.
  char text[40];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                clsid.Data1, clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1],
                clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6],
                clsid.Data4[7]);
  *out = OleStrFromUtf8(text);
  // The text comes from CoTaskMemAlloc by way of OleStrFromUtf8; the caller releases it with
  // CoTaskMemFree.
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  char buf[40];
  // The exact length rules out text after the closing brace, which sscanf alone would not notice.
  if (OleStrLen(text) != 38) return E_INVALIDARG;
  OleStrToUtf8(text, buf, sizeof(buf));
  unsigned v[11];
  char close = 0;
  // All 12 conversions must succeed: 11 hex fields and the final character. clsid is untouched on
  // failure.
  if (std::sscanf(buf, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &v[0], &v[1], &v[2], &v[3],
                  &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &close) != 12 ||
      close != '}')
    return E_INVALIDARG;
  clsid->Data1 = v[0];
  clsid->Data2 = static_cast<uint16_t>(v[1]);
  clsid->Data3 = static_cast<uint16_t>(v[2]);
  // v[0] to v[2] are the three leading numbers, so v[3] to v[10] are the eight bytes of Data4.
  for (int i = 0; i < 8; ++i) clsid->Data4[i] = static_cast<uint8_t>(v[3 + i]);
  return S_OK;
}

namespace {
// Built at first use, so a registration from another file's static initialiser finds a constructed
// list.
std::vector<std::pair<CLSID, OleClassMaker>>& ClassMakers() {
  static std::vector<std::pair<CLSID, OleClassMaker>> makers;
  return makers;
}
}  // namespace

// One entry per class: registering again replaces the maker. A null maker turns the class off, as
// CoCreateInstance skips it.
void OleRegisterClassMaker(REFCLSID clsid, OleClassMaker maker) {
  for (auto& m : ClassMakers())
    if (m.first == clsid) {
      m.second = maker;
      return;
    }
  ClassMakers().emplace_back(clsid, maker);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Aggregation is refused only for a class that is found; an unknown class gives
  // REGDB_E_CLASSNOTREG whatever outer is.
  for (auto& m : ClassMakers())
    if (m.first == clsid && m.second) return outer ? CLASS_E_NOAGGREGATION : m.second(iid, out);
  return REGDB_E_CLASSNOTREG;
}

// There are no class factories, so this fails even for classes that CoCreateInstance can make.
HRESULT CoGetClassObject(REFCLSID, DWORD, void*, REFIID, void** out) {
  if (out) *out = nullptr;
  return REGDB_E_CLASSNOTREG;
}

HRESULT OleRegGetUserType(REFCLSID, DWORD, LPOLESTR* out) {
  if (out) *out = nullptr;
  return REGDB_E_CLASSNOTREG;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL, IStream** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // Only a stream with memory of its own is offered; an existing block is refused.
  if (block) return E_INVALIDARG;
  auto* s = new (std::nothrow) MemStream();
  if (!s) return E_OUTOFMEMORY;
  *out = s;
  return S_OK;
}

// Counts UTF-16 units, not characters: a surrogate pair counts as two. Null counts as empty.
size_t OleStrLen(LPCOLESTR text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

namespace {

// A byte that is no part of UTF-8 in a path: the lone low surrogate U+DC00 + byte, which no UTF-8
// text gives, so that the path comes back byte for byte.
constexpr uint32_t kByteMark = 0xDC00;

// Turns UTF-8 into a new UTF-16 text that the caller frees with CoTaskMemFree. keepBytes chooses
// what bad input becomes: marked single bytes for paths, U+FFFD for other text.
LPOLESTR FromUtf8(const char* text, bool keepBytes) {
  if (!text) return nullptr;
  std::vector<OLECHAR> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    const unsigned char* start = s;
    uint32_t c = *s++;
    // Number of continuation bytes, read from the lead byte.
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    bool bad = c >= 0x80 && c < 0xC0;  // stray continuation byte
    // Strips the length bits from the lead byte. For C3 A9, C3 & 1F is 3, and the loop makes (3 <<
    // 6) | 29 hex = E9.
    if (!bad && more) c &= (0x3F >> more);
    for (int i = 0; !bad && i < more; ++i) {
      // The terminator fails this test too, so a sequence cut off at the end of the text is not
      // read past. The byte that fails is not consumed and starts the next character.
      if ((*s & 0xC0) != 0x80) {
        bad = true;
        break;
      }
      c = (c << 6) | (*s++ & 0x3F);
    }
    if (keepBytes) {
      // Nor are overlong forms, encoded surrogates and lead bytes past F4: each byte kept as it is.
      static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
      // The lead byte is tested itself because the mask drops its high bits: FC would otherwise
      // pass for F4. kLeast catches overlong forms: C0 80 decodes to 0, below 0x80.
      if (bad || *start >= 0xF5 || c > 0x10FFFF || (more > 0 && c < kLeast[more]) || (c >= 0xD800 && c < 0xE000)) {
        // Only the first byte is marked and decoding starts again at the next one, so C0 80
        // becomes DCC0 DC80.
        s = start + 1;
        out.push_back(static_cast<OLECHAR>(kByteMark + *start));
        continue;
      }
    }
    if (bad || c > 0x10FFFF) c = 0xFFFD;
    if (c >= 0x10000) {
      // Splits into a surrogate pair: 1F600 becomes F600, giving D83D and DE00.
      c -= 0x10000;
      out.push_back(static_cast<OLECHAR>(0xD800 + (c >> 10)));
      out.push_back(static_cast<OLECHAR>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<OLECHAR>(c));
    }
  }
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((out.size() + 1) * sizeof(OLECHAR)));
  if (!p) return nullptr;
  if (!out.empty()) std::memcpy(p, out.data(), out.size() * sizeof(OLECHAR));
  p[out.size()] = 0;
  return p;
}

// The reverse of FromUtf8. The result is terminated whenever the buffer has room for one byte, and
// the returned length leaves the terminator out.
size_t ToUtf8(LPCOLESTR text, char* buffer, size_t size, bool keepBytes) {
  if (!buffer || size == 0) return 0;
  size_t n = 0;
  for (size_t i = 0; text && text[i]; ++i) {
    uint32_t c = text[i];
    char tmp[4];
    size_t len;
    // Pairs are tested before byte marks, since a pair's low half may lie in the mark range.
    // Looking at text[i + 1] is fine at the last unit, where it is the terminator.
    if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (keepBytes && c >= kByteMark + 0x80 && c <= kByteMark + 0xFF) {
      // Needs room for the byte itself and the terminator.
      if (n + 2 > size) break;
      buffer[n++] = static_cast<char>(c - kByteMark);
      continue;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner has no UTF-8 form.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      tmp[0] = static_cast<char>(c);
      len = 1;
    } else if (c < 0x800) {
      tmp[0] = static_cast<char>(0xC0 | (c >> 6));
      tmp[1] = static_cast<char>(0x80 | (c & 0x3F));
      len = 2;
    } else if (c < 0x10000) {
      tmp[0] = static_cast<char>(0xE0 | (c >> 12));
      tmp[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      tmp[2] = static_cast<char>(0x80 | (c & 0x3F));
      len = 3;
    } else {
      tmp[0] = static_cast<char>(0xF0 | (c >> 18));
      tmp[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      tmp[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      tmp[3] = static_cast<char>(0x80 | (c & 0x3F));
      len = 4;
    }
    if (n + len + 1 > size) break;  // never cut a character
    std::memcpy(buffer + n, tmp, len);
    n += len;
  }
  buffer[n] = 0;
  return n;
}

}  // namespace

LPOLESTR OleStrFromUtf8(const char* text) { return FromUtf8(text, false); }

size_t OleStrToUtf8(LPCOLESTR text, char* buffer, size_t size) { return ToUtf8(text, buffer, size, false); }

LPOLESTR OlePathFromUtf8(const char* path) { return FromUtf8(path, true); }

size_t OlePathToUtf8(LPCOLESTR path, char* buffer, size_t size) { return ToUtf8(path, buffer, size, true); }
