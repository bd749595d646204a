#pragma once
// Shared, copy-on-write strings: ByteString over StringData, MBString / String over MBStringRep
// (text, character count and code page), WideString, and the resource-string loader.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "foundation/RecordArray.h"
#include "foundation/RefObject.h"

// Multibyte text is UTF-8; its code page number.
constexpr int32_t kUtf8CodePage = 65001;

namespace mb {
// The process's current multibyte code page.
int32_t CurrentCodePage();
// Bytes of the character at p (1 to 4); an invalid or cut sequence counts as one byte.
int CharLength(const char* p, size_t remaining);
// Number of characters in len bytes.
uint32_t CountChars(const char* p, size_t len);
// Compares n bytes of a and b (each followed by a zero) under a mode: 0 bytes, 1 collating,
// 2 collating without case; any other mode compares equal. 0 when equal.
int CompareN(const char* a, const char* b, size_t n, int mode);
}  // namespace mb

// Body of a byte string: a pool block of 1-byte records (capacity = length + 2 rounded up to 8);
// the text is always followed by two zero bytes.
class StringData : public TRecordArray {
 public:
  StringData(const char* text, uint32_t length);
  static uint32_t CapacityFor(uint32_t length) { return (length + 2 + 7) / 8 * 8; }
  bool Valid() const { return block != nullptr; }
  char* Text() const { return reinterpret_cast<char*>(block); }
  uint32_t Length() const { return mLength; }
  uint32_t Capacity() const { return uint32_t(count); }
  // Inserts n bytes at pos (clamped to the length); false without memory.
  bool InsertBytes(uint32_t pos, const char* bytes, uint32_t n);

 protected:
  uint32_t mLength = 0;
};

class MBStringRep : public StringData {
 public:
  MBStringRep(const char* text, uint32_t length, int32_t codePage);
  MBStringRep(const MBStringRep& other);  // private copy for copy-on-write

  uint32_t CharCount() const { return mCharCount; }
  int32_t CodePage() const { return mCodePage; }
  // Byte offset of a character index (index clamped to the count); keeps the last pair asked.
  uint32_t OffsetOf(uint32_t index) const;
  // Byte length of n characters starting at byte offset `from`; leaves the kept pair alone.
  uint32_t BytesOf(uint32_t from, uint32_t n) const;
  // Inserts n characters of text (bytes) at a character position; false without memory.
  bool InsertChars(uint32_t charPos, const char* text, uint32_t bytes);
  void Recount() { mCharCount = mb::CountChars(Text(), mLength); }

 private:
  uint32_t mCharCount = 0;
  int32_t mCodePage = 0;
  mutable uint32_t mCacheIndex = 0;
  mutable uint32_t mCacheOffset = 0;
};

class WideStringRep : public TRefObject {
 public:
  WideStringRep(const char16_t* chars, uint32_t count);
  ~WideStringRep() override;
  bool Valid() const { return mChars != nullptr; }
  const char16_t* Chars() const { return mChars; }
  uint32_t Count() const { return mCount; }

 private:
  char16_t* mChars = nullptr;
  uint32_t mCount = 0;
};

// Handle to a shared string of 16-bit characters.
class WideString {
 public:
  WideString() = default;
  WideString(const char16_t* chars, uint32_t count);
  bool IsEmpty() const { return !mRep.Get(); }
  const char16_t* Chars() const;  // zero-terminated; empty text for an empty handle
  uint32_t Length() const { return mRep.Get() ? mRep->Count() : 0; }

 private:
  SmartPtr<WideStringRep> mRep;
};

class ByteString {
 public:
  ByteString() = default;
  ByteString(const char* text);
  ByteString(const char* text, uint32_t length);
  explicit ByteString(char c);
  explicit ByteString(int32_t value);
  explicit ByteString(uint32_t value);
  explicit ByteString(StringData* body) { mBody.Set(body); }

  bool IsEmpty() const { return !mBody.Get(); }
  const char* CStr() const { return mBody.Get() ? mBody->Text() : ""; }
  uint32_t Length() const { return mBody.Get() ? mBody->Length() : 0; }
  StringData* Body() const { return mBody.Get(); }

  int32_t ToInt() const;
  uint32_t ToUnsigned() const;
  void Insert(const ByteString& other, uint32_t pos);

 private:
  SmartPtr<StringData> mBody;
};

class MBString {
 public:
  MBString() = default;
  MBString(const char* text, int32_t codePage = 0);
  MBString(const char* text, uint32_t length, int32_t codePage);
  MBString(const ByteString& bytes, int32_t codePage);
  MBString(const WideString& wide, int32_t codePage);
  MBString(const MBString& other, int32_t codePage);  // conversion to another code page
  MBString(const MBString&) = default;
  MBString(MBString&&) noexcept = default;
  MBString& operator=(const MBString&) = default;
  MBString& operator=(MBString&&) noexcept = default;

  static MBString ConstructEmpty() { return MBString(); }
  static MBString ConstructFromText(const char* text, int32_t codePage) { return MBString(text, codePage); }
  static MBString ConstructFromBytes(const ByteString& b, int32_t codePage) { return MBString(b, codePage); }

  bool IsEmpty() const { return !mRep.Get(); }
  const char* CStr() const { return mRep.Get() ? mRep->Text() : ""; }
  uint32_t CharCount() const { return mRep.Get() ? mRep->CharCount() : 0; }
  uint32_t ByteLength() const { return mRep.Get() ? mRep->Length() : 0; }
  int32_t CodePage() const { return mRep.Get() ? mRep->CodePage() : mb::CurrentCodePage(); }
  MBStringRep* Rep() const { return mRep.Get(); }

  int32_t CharAt(uint32_t index) const;
  MBString Left(uint32_t n) const;
  MBString Right(uint32_t n) const;
  void Insert(const MBString& other, uint32_t charPos);
  void InsertChar(int32_t code, uint32_t charPos, int32_t codePage = 0);
  MBString& operator+=(const MBString& other);

  int32_t Find(const MBString& pattern, uint32_t start, int mode) const;
  int32_t Find(int32_t code, uint32_t start, int mode) const;
  int32_t FindLast(int32_t code, uint32_t start, int mode) const;
  int Compare(const MBString& other, int mode) const;

  ByteString ToByteString() const { return ByteString(static_cast<StringData*>(mRep.Get())); }
  WideString ToWide() const;

  // Character code encoding and decoding (big-endian bytes; single bytes sign-extended).
  static int32_t DecodeChar(const char* p, int n);
  static int EncodeChar(int32_t code, char out[4]);

 protected:
  bool MakeUnique();  // copy-on-write; false without memory
  MBString Sub(uint32_t firstChar, uint32_t n) const;
  int32_t FindPattern(const char* pat, uint32_t patBytes, uint32_t patChars, uint32_t start,
                      int mode) const;

  SmartPtr<MBStringRep> mRep;
};

// The string of the whole system: an MBString in the current code page.
class String : public MBString {
 public:
  using MBString::MBString;
  String() = default;
  String(const MBString& s) : MBString(s) {}
  String(MBString&& s) noexcept : MBString(std::move(s)) {}

  int Compare(const MBString& other, bool ignoreCase) const {
    return MBString::Compare(other, ignoreCase ? 2 : 0);
  }
  String operator+(const MBString& other) const;
  // Appends the other's text after this string's last character; answers this string.
  String& Append(const MBString& other) {
    MBString::operator+=(other);
    return *this;
  }
  String& operator+=(const MBString& other) {
    MBString::operator+=(other);
    return *this;
  }
  bool operator==(const MBString& other) const { return MBString::Compare(other, 0) == 0; }
  bool operator!=(const MBString& other) const { return !(*this == other); }
};

// Byte length of a string (0 for an empty handle).
inline uint32_t StringLength(const MBString& s) { return s.ByteLength(); }

// The string-table text of a resource id (empty when the id has none).
void LoadResString(String& out, long id);
// Same loop over any text source answering like the toolkit (text cut to size - 1 bytes);
// `tries` (if given) receives the buffer sizes asked, for tests.
using ResStringSource = void (*)(long id, char* buffer, long size);
void LoadResStringFrom(ResStringSource source, String& out, long id, long* lastSize = nullptr);

// Millimetres per unit of the user's measurement system: 25.4 (U.S.) or 10.0.
double UserUnitMillimetres();
// The same rule for a locale answer ("1" = U.S. system).
double UserUnitMillimetresFor(const char* measurementSystem);
