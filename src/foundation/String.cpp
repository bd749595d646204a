/*
 * Implements reference-counted texts whose handles share one body until a change, with UTF-8
 * scanning, conversion, search and comparison. A handle without a body is an empty string, and is
 * also what a constructor leaves when memory runs out. A change first gives the handle a private
 * body, then shifts its bytes and, for multibyte text, recounts the characters. MBString positions
 * are character indexes, which OffsetOf turns into byte offsets with the help of a remembered
 * pair. The resource loader at the end uses these strings to read texts whose length is not known
 * beforehand.
 */
#include "foundation/String.h"

#include <langinfo.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/MemoryPool.h"
#include "Resources.h"

namespace mb {

// A code page of 0 given to an MBString constructor that builds a body resolves to this value.
int32_t CurrentCodePage() { return kUtf8CodePage; }

// Checks the whole sequence, not just its lead byte, and falls back to 1 so that scanning loops
// can always step on. The bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9 and length 2.
int CharLength(const char* p, size_t remaining) {
  if (remaining == 0) return 1;
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const unsigned c = s[0];
  int n;
  unsigned min;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) { n = 2; min = 0x80; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; min = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; min = 0x10000; }
  else return 1;
  if (size_t(n) > remaining) return 1;
  // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  unsigned cp = c & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 1;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // Refuses overlong forms, values above the Unicode range and surrogates. E0 80 80 decodes to 0,
  // below the minimum 0x800, so its first byte counts alone.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
  return n;
}

uint32_t CountChars(const char* p, size_t len) {
  uint32_t count = 0;
  for (size_t i = 0; i < len; i += size_t(CharLength(p + i, len - i))) ++count;
  return count;
}

namespace {

// Next code point of a UTF-8 text; an invalid byte gives its own value.
uint32_t NextCodePoint(const unsigned char*& p, const unsigned char* end) {
  // p must be before end, since p[0] is read whatever length comes back.
  const int n = CharLength(reinterpret_cast<const char*>(p), size_t(end - p));
  uint32_t cp = p[0];
  if (n > 1) {
    cp &= 0x7Fu >> n;
    for (int i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3Fu);
  }
  p += n;
  return cp;
}

// Folds one code point to one code point, for ASCII, Latin, Greek and Cyrillic ranges only; other
// characters compare as they are.
uint32_t FoldCase(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // 0xD7 is the multiplication sign and 0x3A2 is unassigned, so neither has a lower-case partner
  // 32 places up.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  // In these ranges capitals are even and the small letter follows; in the ranges of the next test
  // capitals are odd.
  if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && !(c & 1)) return c + 1;
  if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1)) return c + 1;
  if (c == 0x178) return 0xFF;
  return c;
}

}  // namespace

int CompareN(const char* a, const char* b, size_t n, int mode) {
  switch (mode) {
    case 0:
      return std::strncmp(a, b, n);
    case 1:
      // n plays no part here: strcoll reads both texts up to their zeros, so a caller comparing
      // part of a text must pass a terminated copy.
      return std::strcoll(a, b);
    case 2: {
      const auto* pa = reinterpret_cast<const unsigned char*>(a);
      const auto* pb = reinterpret_cast<const unsigned char*>(b);
      const auto* ea = pa + std::strlen(a);
      const auto* eb = pb + std::strlen(b);
      // The limit is in bytes and the texts also end at their first zero. When one text is a
      // prefix of the other, the shorter one sorts first.
      if (size_t(ea - pa) > n) ea = pa + n;
      if (size_t(eb - pb) > n) eb = pb + n;
      while (pa < ea && pb < eb) {
        uint32_t ca = FoldCase(NextCodePoint(pa, ea));
        uint32_t cb = FoldCase(NextCodePoint(pb, eb));
        if (ca != cb) return ca < cb ? -1 : 1;
      }
      if (pa < ea) return 1;
      if (pb < eb) return -1;
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace mb

// ---------------------------------------------------------------------------------------------

StringData::StringData(const char* text, uint32_t length)
    : TRecordArray(nullptr, 1, length > 0x7FFFFF00u ? 0 : int32_t(CapacityFor(length)), 0, 0) {
  // Without a block mLength stays 0 and Valid() answers false; whoever creates the body has to
  // check that.
  if (!block) return;
  if (text && length) std::memcpy(block, text, length);
  mLength = length;
}

// bytes must not point into this block, because the text is shifted before they are copied in. The
// Insert methods of the handles make a separate copy for that case.
bool StringData::InsertBytes(uint32_t pos, const char* bytes, uint32_t n) {
  if (n == 0) return true;
  if (pos > mLength) pos = mLength;
  // The sum is taken in 64 bits, so the 32-bit additions below cannot wrap.
  if (uint64_t(mLength) + n + 2 > 0x7FFFFFF0u) return false;
  // Capacity grows in steps of 8: length 6 needs 8 bytes with its two zeros, length 7 already
  // needs 16.
  const uint32_t cap = CapacityFor(mLength + n);
  // Everything from pos to the end of the block (tail and terminators included) moves up.
  if (!Splice(int32_t(pos), int32_t(n), int32_t(cap))) return false;
  std::memcpy(block + pos, bytes, n);
  mLength += n;
  block[mLength] = 0;
  block[mLength + 1] = 0;
  return true;
}

MBStringRep::MBStringRep(const char* text, uint32_t length, int32_t codePage)
    : StringData(text, length), mCodePage(codePage ? codePage : mb::CurrentCodePage()) {
  if (Valid()) Recount();
}

// The text is identical, so the count and the remembered pair can be taken over without a new
// scan.
MBStringRep::MBStringRep(const MBStringRep& other)
    : StringData(other.Text(), other.Length()),
      mCharCount(other.mCharCount),
      mCodePage(other.mCodePage),
      mCacheIndex(other.mCacheIndex),
      mCacheOffset(other.mCacheOffset) {}

// Walks on from the remembered pair when index lies beyond it, else from the start, so rising
// indexes cost one step each. In "aéb" index 2 gives offset 3, and a following request for 3
// starts there. The method is const but updates the pair, which all handles on this body share.
uint32_t MBStringRep::OffsetOf(uint32_t index) const {
  if (index == mCacheIndex) return mCacheOffset;
  uint32_t i = 0, off = 0;
  if (index > mCacheIndex) {
    i = mCacheIndex;
    off = mCacheOffset;
  }
  while (i < index && off < mLength) {
    off += uint32_t(mb::CharLength(Text() + off, mLength - off));
    ++i;
  }
  // Stores the index reached, not the one asked, so a request past the end still leaves a matching
  // pair.
  mCacheIndex = i;
  mCacheOffset = off;
  return off;
}

uint32_t MBStringRep::BytesOf(uint32_t from, uint32_t n) const {
  uint32_t off = from;
  for (uint32_t i = 0; i < n && off < mLength; ++i)
    off += uint32_t(mb::CharLength(Text() + off, mLength - off));
  return off - from;
}

bool MBStringRep::InsertChars(uint32_t charPos, const char* text, uint32_t bytes) {
  if (charPos > mCharCount) charPos = mCharCount;
  // This also moves the remembered pair to the insertion point. The bytes before it stay where
  // they are, so the pair need not be reset after the insert.
  const uint32_t off = OffsetOf(charPos);
  if (!InsertBytes(off, text, bytes)) return false;
  // Counts the whole text again, since inserted bytes can complete or split a sequence beside
  // them.
  Recount();
  return true;
}

// ---------------------------------------------------------------------------------------------

WideStringRep::WideStringRep(const char16_t* chars, uint32_t count) {
  // Returning early leaves mChars null, which Valid() reports as failure.
  if (count > 0x3FFFFFF0u) return;
  mChars = static_cast<char16_t*>(PoolAlloc((size_t(count) + 1) * sizeof(char16_t)));
  if (!mChars) return;
  if (count) std::memcpy(mChars, chars, size_t(count) * sizeof(char16_t));
  mCount = count;
}

WideStringRep::~WideStringRep() { PoolFree(mChars); }

WideString::WideString(const char16_t* chars, uint32_t count) {
  auto* rep = new (std::nothrow) WideStringRep(chars, count);
  if (rep && !rep->Valid()) {
    delete rep;
    rep = nullptr;
  }
  mRep.Set(rep);
}

const char16_t* WideString::Chars() const { return mRep.Get() ? mRep->Chars() : u""; }

// ---------------------------------------------------------------------------------------------

namespace {

// Constructors here report failure through Valid() instead of throwing, so a body without its
// memory is deleted and null returned. The caller hands the result to a SmartPtr.
template <class Rep, class... Args>
Rep* NewBody(Args... args) {
  Rep* r = new (std::nothrow) Rep(args...);
  if (r && !r->Valid()) {
    delete r;
    r = nullptr;
  }
  return r;
}

}  // namespace

ByteString::ByteString(const char* text) : ByteString(text, text ? uint32_t(std::strlen(text)) : 0) {}

// Length 0 still asks for a body, so IsEmpty() can be false while Length() is 0.
ByteString::ByteString(const char* text, uint32_t length) {
  mBody.Set(NewBody<StringData>(text, length));
}

ByteString::ByteString(char c) : ByteString(&c, 1) {}

ByteString::ByteString(int32_t value) {
  // The longest value, "-2147483648", takes 12 bytes with its zero.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  mBody.Set(NewBody<StringData>(static_cast<const char*>(buf), uint32_t(std::strlen(buf))));
}

ByteString::ByteString(uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u", value);
  mBody.Set(NewBody<StringData>(static_cast<const char*>(buf), uint32_t(std::strlen(buf))));
}

// Reads a leading number and ignores what follows: "12abc" gives 12, and text without a number
// gives 0.
int32_t ByteString::ToInt() const {
  int v = 0;
  return std::sscanf(CStr(), "%d", &v) == 1 ? v : 0;
}

uint32_t ByteString::ToUnsigned() const {
  unsigned v = 0;
  return std::sscanf(CStr(), "%u", &v) == 1 ? v : 0;
}

// An empty handle just takes over the other's body, whatever pos is. If memory runs out, the text
// stays as it was.
void ByteString::Insert(const ByteString& other, uint32_t pos) {
  if (!mBody.Get()) {
    mBody = other.mBody;
    return;
  }
  if (other.Length() == 0) return;
  if (mBody.UseCount() > 1) {
    StringData* copy = NewBody<StringData>(static_cast<const char*>(mBody->Text()), mBody->Length());
    if (!copy) return;
    mBody.Set(copy);
  }
  // Keep the other text alive and unmoved while inserting (it may be this very body).
  ByteString keep(other);
  StringData* src = keep.mBody.Get();
  // A different handle on the same body was already parted from it by the copy above, so this case
  // means a string inserted into itself.
  if (src == mBody.Get()) {
    ByteString copy(src->Text(), src->Length());
    if (copy.IsEmpty()) return;
    mBody->InsertBytes(pos, copy.CStr(), copy.Length());
    return;
  }
  mBody->InsertBytes(pos, src->Text(), src->Length());
}

// ---------------------------------------------------------------------------------------------

MBString::MBString(const char* text, int32_t codePage) {
  // Keeps empty text as a handle without a body, the state IsEmpty() tests for.
  if (!text || !*text) return;
  mRep.Set(NewBody<MBStringRep>(text, uint32_t(std::strlen(text)), codePage));
}

MBString::MBString(const char* text, uint32_t length, int32_t codePage) {
  if (!text || length == 0) return;
  mRep.Set(NewBody<MBStringRep>(text, length, codePage));
}

MBString::MBString(const ByteString& bytes, int32_t codePage) {
  mRep.Set(NewBody<MBStringRep>(bytes.CStr(), bytes.Length(), codePage));
}

namespace {

// UTF-16 to UTF-8 (the run time's wcstombs for this code page); unpaired surrogates become U+FFFD.
size_t WideToUtf8(const char16_t* w, uint32_t n, char* out) {
  // With out null nothing is written and only the size is returned; callers run it once to measure
  // and once to fill, so both runs must take the same path.
  size_t o = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step skips the
      // second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(w[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    char buf[4];
    int len;
    if (c < 0x80) { buf[0] = char(c); len = 1; }
    else if (c < 0x800) { buf[0] = char(0xC0 | (c >> 6)); buf[1] = char(0x80 | (c & 0x3F)); len = 2; }
    else if (c < 0x10000) {
      buf[0] = char(0xE0 | (c >> 12)); buf[1] = char(0x80 | ((c >> 6) & 0x3F));
      buf[2] = char(0x80 | (c & 0x3F)); len = 3;
    } else {
      buf[0] = char(0xF0 | (c >> 18)); buf[1] = char(0x80 | ((c >> 12) & 0x3F));
      buf[2] = char(0x80 | ((c >> 6) & 0x3F)); buf[3] = char(0x80 | (c & 0x3F)); len = 4;
    }
    if (out) std::memcpy(out + o, buf, size_t(len));
    o += size_t(len);
  }
  return o;
}

// UTF-8 to UTF-16 (mbstowcs); an invalid byte becomes U+FFFD.
size_t Utf8ToWide(const char* s, size_t len, char16_t* out) {
  // Returns 16-bit units, not characters, and like WideToUtf8 only measures when out is null.
  size_t o = 0;
  for (size_t i = 0; i < len;) {
    const int n = mb::CharLength(s + i, len - i);
    const auto* p = reinterpret_cast<const unsigned char*>(s + i);
    uint32_t c = p[0];
    if (n > 1) {
      c &= 0x7Fu >> n;
      for (int k = 1; k < n; ++k) c = (c << 6) | (p[k] & 0x3Fu);
    } else if (c >= 0x80) {
      c = 0xFFFD;
    }
    i += size_t(n);
    // Splits the value into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving D83D and
    // DE00.
    if (c >= 0x10000) {
      if (out) {
        out[o] = char16_t(0xD800 + ((c - 0x10000) >> 10));
        out[o + 1] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
      o += 2;
    } else {
      if (out) out[o] = char16_t(c);
      ++o;
    }
  }
  return o;
}

}  // namespace

MBString::MBString(const WideString& wide, int32_t codePage) {
  const size_t need = WideToUtf8(wide.Chars(), wide.Length(), nullptr);
  if (need == 0 || need > 0x7FFFFFF0u) return;
  char* buf = static_cast<char*>(PoolAlloc(need + 2));
  if (!buf) return;
  WideToUtf8(wide.Chars(), wide.Length(), buf);
  mRep.Set(NewBody<MBStringRep>(static_cast<const char*>(buf), uint32_t(need), codePage));
  PoolFree(buf);
}

MBString::MBString(const MBString& other, int32_t codePage) {
  if (other.IsEmpty()) return;
  const int32_t cp = codePage ? codePage : mb::CurrentCodePage();
  if (other.mRep->CodePage() == cp) {
    // With equal code pages the two strings share one body and nothing is copied.
    mRep = other.mRep;
    return;
  }
  // Every code page goes through the one multibyte conversion of the run time: the text is
  // relabelled with the new code page.
  mRep.Set(NewBody<MBStringRep>(static_cast<const char*>(other.CStr()), other.ByteLength(), cp));
}

WideString MBString::ToWide() const {
  const size_t n = Utf8ToWide(CStr(), ByteLength(), nullptr);
  // The upper bound is the one WideStringRep accepts, so a longer text gives an empty result
  // before any allocation.
  if (n == 0 || n > 0x3FFFFFF0u) return WideString();
  auto* buf = static_cast<char16_t*>(PoolAlloc((n + 1) * sizeof(char16_t)));
  if (!buf) return WideString();
  Utf8ToWide(CStr(), ByteLength(), buf);
  WideString w(buf, uint32_t(n));
  PoolFree(buf);
  return w;
}

// Only the first byte is sign-extended: 'A' gives 65, while C3 A9 gives -61 * 256 + 169 = -15447.
// The product is formed unsigned, so a four-byte character does not overflow.
int32_t MBString::DecodeChar(const char* p, int n) {
  int32_t v = static_cast<signed char>(p[0]);
  for (int i = 1; i < n; ++i) v = int32_t(uint32_t(v) * 256u + static_cast<unsigned char>(p[i]));
  return v;
}

// Undoes DecodeChar. The size of a negative code tells how many bytes it had: -15447 lies within
// 16 bits, so it is masked to 0xC3A9 and written as C3 A9. The positive code 0xC3A9 gives the same
// two bytes.
int MBString::EncodeChar(int32_t code, char out[4]) {
  uint32_t v;
  if (code < 0) {
    if (code >= -128) v = uint32_t(code) & 0xFF;
    else if (code >= -32768) v = uint32_t(code) & 0xFFFF;
    else if (code >= -8388608) v = uint32_t(code) & 0xFFFFFF;
    else v = uint32_t(code);
  } else {
    v = uint32_t(code);
  }
  int n = v < 0x100 ? 1 : v < 0x10000 ? 2 : v < 0x1000000 ? 3 : 4;
  for (int i = 0; i < n; ++i) out[i] = char((v >> (8 * (n - 1 - i))) & 0xFF);
  return n;
}

int32_t MBString::CharAt(uint32_t index) const {
  if (!mRep.Get() || index >= mRep->CharCount()) return 0;
  const uint32_t off = mRep->OffsetOf(index);
  const int n = mb::CharLength(mRep->Text() + off, mRep->Length() - off);
  return DecodeChar(mRep->Text() + off, n);
}

// Needs a body; Left and Right deal with empty strings before they call it.
MBString MBString::Sub(uint32_t firstChar, uint32_t n) const {
  const uint32_t off = mRep->OffsetOf(firstChar);
  const uint32_t bytes = mRep->BytesOf(off, n);
  return MBString(mRep->Text() + off, bytes, mRep->CodePage());
}

MBString MBString::Left(uint32_t n) const {
  if (n == 0 || IsEmpty()) return MBString();
  // A request for the whole text shares the body instead of copying it.
  if (CharCount() <= n) return *this;
  return Sub(0, n);
}

MBString MBString::Right(uint32_t n) const {
  if (n == 0 || IsEmpty()) return MBString();
  if (CharCount() <= n) return *this;
  // CharCount() is larger than n here, so the subtraction cannot wrap.
  return Sub(CharCount() - n, n);
}

// Must succeed before any write to the body, otherwise other handles would see the change. On
// false the body is still shared and untouched.
bool MBString::MakeUnique() {
  if (mRep.UseCount() <= 1) return true;
  MBStringRep* copy = new (std::nothrow) MBStringRep(*mRep.Get());
  if (copy && !copy->Valid()) {
    delete copy;
    copy = nullptr;
  }
  if (!copy) return false;
  mRep.Set(copy);
  return true;
}

// An empty string takes over the other's body and ignores charPos. Otherwise the bytes go in
// unconverted and this string keeps its own code page.
void MBString::Insert(const MBString& other, uint32_t charPos) {
  if (IsEmpty()) {
    mRep = other.mRep;
    return;
  }
  if (other.IsEmpty()) return;
  MBString keep(other);  // the other may share this body
  // Giving keep a body of its own means the insert never reads from the block it shifts, and keep
  // no longer adds to the use count that MakeUnique tests.
  if (keep.mRep.Get() == mRep.Get()) {
    MBString copy(keep.CStr(), keep.ByteLength(), keep.CodePage());
    if (copy.IsEmpty()) return;
    keep = copy;
  }
  if (!MakeUnique()) return;
  mRep->InsertChars(charPos, keep.CStr(), keep.ByteLength());
}

// codePage matters only when the string is empty and a new body is made; an existing body keeps
// its own.
void MBString::InsertChar(int32_t code, uint32_t charPos, int32_t codePage) {
  char buf[4];
  const int n = EncodeChar(code, buf);
  if (IsEmpty()) {
    mRep.Set(NewBody<MBStringRep>(static_cast<const char*>(buf), uint32_t(n), codePage));
    return;
  }
  if (!MakeUnique()) return;
  mRep->InsertChars(charPos, buf, uint32_t(n));
}

MBString& MBString::operator+=(const MBString& other) {
  Insert(other, CharCount());
  return *this;
}

String String::operator+(const MBString& other) const {
  // result starts on the same body as this string; Insert then makes it private, so this string
  // does not change.
  String result(*this);
  result.Insert(other, result.CharCount());
  return result;
}

// Slides a window of L characters over the text and returns a character index, not a byte offset:
// "b" in "aéb" is found at 2, though it is byte 3.
int32_t MBString::FindPattern(const char* pat, uint32_t patBytes, uint32_t L, uint32_t start,
                              int mode) const {
  if (IsEmpty() || L == 0) return -1;
  const uint32_t N = CharCount();
  // L > N is tested first, so N - L cannot wrap.
  if (L > N || start > N - L) return -1;
  for (uint32_t p = start; p + L <= N; ++p) {
    const uint32_t off = mRep->OffsetOf(p);
    const uint32_t bytes = mRep->BytesOf(off, L);
    if (mode == 0) {
      if (bytes == patBytes && std::memcmp(mRep->Text() + off, pat, bytes) == 0) return int32_t(p);
      continue;
    }
    // The compare modes may read up to a zero, so the window is copied into a terminated text. n
    // is the longer of the two lengths, so neither side is cut.
    MBString a(mRep->Text() + off, bytes, 0), b(pat, patBytes, 0);
    const uint32_t n = bytes > patBytes ? bytes : patBytes;
    if (mb::CompareN(a.CStr(), b.CStr(), n, mode) == 0) return int32_t(p);
  }
  return -1;
}

int32_t MBString::Find(const MBString& pattern, uint32_t start, int mode) const {
  return FindPattern(pattern.CStr(), pattern.ByteLength(), pattern.CharCount(), start, mode);
}

int32_t MBString::Find(int32_t code, uint32_t start, int mode) const {
  char buf[4];
  const int n = EncodeChar(code, buf);
  return FindPattern(buf, uint32_t(n), 1, start, mode);
}

int32_t MBString::FindLast(int32_t code, uint32_t start, int mode) const {
  if (IsEmpty()) return -1;
  char buf[4];
  const int n = EncodeChar(code, buf);
  const uint32_t N = CharCount();
  // A string built from a ByteString of length 0 can have a body but no characters, and N - 1
  // would then wrap.
  if (N < 1) return -1;
  uint32_t p = N - 1 < start ? N - 1 : start;
  for (;; --p) {
    const uint32_t off = mRep->OffsetOf(p);
    const uint32_t bytes = mRep->BytesOf(off, 1);
    if (mode == 0) {
      if (bytes == uint32_t(n) && std::memcmp(mRep->Text() + off, buf, bytes) == 0) return int32_t(p);
    } else {
      MBString a(mRep->Text() + off, bytes, 0), b(buf, uint32_t(n), 0);
      const uint32_t len = bytes > uint32_t(n) ? bytes : uint32_t(n);
      if (mb::CompareN(a.CStr(), b.CStr(), len, mode) == 0) return int32_t(p);
    }
    // p is unsigned, so the loop has to leave at 0 before the decrement.
    if (p == 0) break;
  }
  return -1;
}

int MBString::Compare(const MBString& other, int mode) const {
  // Empty strings first: an empty string converted keeps the current code page.
  if (IsEmpty() && other.IsEmpty()) return 0;
  // Answers 1 whichever side is empty, as mode 0 does for unequal byte lengths; the result tells
  // equal from different, not which text sorts first.
  if (IsEmpty() || other.IsEmpty()) return 1;
  // The converted text carries this string's code page or is empty, so the call goes only one
  // level deeper.
  if (CodePage() != other.CodePage()) return Compare(MBString(other, CodePage()), mode);
  const uint32_t n = ByteLength() > other.ByteLength() ? ByteLength() : other.ByteLength();
  if (mode == 0) {
    if (ByteLength() != other.ByteLength()) return 1;
    return std::memcmp(CStr(), other.CStr(), n);
  }
  return mb::CompareN(CStr(), other.CStr(), n, mode);
}

// ---------------------------------------------------------------------------------------------

namespace {

void TableSource(long id, char* buffer, long size) {
  const std::string* text = resources::String(id);
  // An unknown id leaves the buffer alone; the loader has put a zero at its start, so the result
  // is empty.
  if (!text || size <= 0) return;
  size_t n = text->size();
  if (n > size_t(size - 1)) n = size_t(size - 1);
  std::memcpy(buffer, text->data(), n);
  buffer[n] = 0;
}

}  // namespace

// Asks again with 128 more bytes while the answer fills the buffer, since a full buffer may mean a
// cut text. A text of 300 bytes comes back as 253 from the first buffer of 254, then whole from
// 382. The last size tried is 65662, and a longer text stays cut.
void LoadResStringFrom(ResStringSource source, String& out, long id, long* lastSize) {
  out = String();
  long size = 126;
  for (;;) {
    size += 128;
    char* buf = static_cast<char*>(PoolAlloc(size_t(size) + 2));
    // If a later round gets no memory, out keeps the cut text of the round before.
    if (!buf) return;
    buf[0] = 0;
    // These zeros lie beyond the size given to the source, so the text ends even if all size bytes
    // are filled.
    buf[size] = 0;
    buf[size + 1] = 0;
    source(id, buf, size);
    out = String(buf);
    PoolFree(buf);
    if (lastSize) *lastSize = size;
    if (long(out.ByteLength()) >= size - 1 && size < 65536) continue;
    return;
  }
}

void LoadResString(String& out, long id) { LoadResStringFrom(TableSource, out, id); }

double UserUnitMillimetresFor(const char* answer) {
  static const double kOne = 1.0;
  static const double kCentimetre = kOne * 10;
  static const double kInch = 10 * 2.54;
  // Only "1" selects inches, 10 * 2.54 = 25.4; any other answer, null included, gives 10.
  return answer && std::strcmp(answer, "1") == 0 ? kInch : kCentimetre;
}

double UserUnitMillimetres() {
  // The locale's measurement system: 1 metric, 2 U.S.
  const char* m = nl_langinfo(_NL_MEASUREMENT_MEASUREMENT);
  // The answer is a byte holding the number 2, not the digit '2', hence the translation into the
  // text form the rule expects.
  const bool us = m && m[0] == 2;
  return UserUnitMillimetresFor(us ? "1" : "0");
}
