/*
 * Wraps a COM IStream in raw operations that report success as a bool and typed reads and writes
 * that report a byte count. In the generic ReadVT and WriteVT a type tag selects the format, while
 * the named variants fix it in their signatures. A derived stream adds the fields of a property
 * set header and overrides the positioning, sizing, copying and commit calls; these are virtual,
 * so code that holds a base pointer still reaches the overrides.
 */
#pragma once
// Stream wrappers: raw stream operations, the typed property values in their serialised form,
// and the header stream that opens every property set.
#include <cstdint>

#include "imagekit/ole/OLECore.h"
#include "imagekit/ole/OLEValues.h"

class OLEStorage;

class OLEStream : public OLECore {
 public:
  OLEStream(OLEStorage* parent, IStream* stream);
  ~OLEStream() override;

  int32_t AddRef() override;
  bool Release() override;

  // Raw operations.
  virtual bool Read(void* buffer, uint32_t n);
  virtual bool Write(const void* buffer, uint32_t n);
  virtual bool Seek(int32_t offset, uint32_t origin);
  virtual bool SeekToEnd(uint32_t* position);
  virtual bool Stat(STATSTG* stat, DWORD flag);
  virtual bool SetSize(uint32_t n);
  virtual bool CopyTo(IStream* dest, uint32_t n);
  virtual bool Commit();
  virtual bool Revert();

  // Typed reads: the value bytes accounted for, 0 on a failed read.
  virtual uint32_t ReadVT(OLEValue* value);
  // The destination is untyped, so the compiler can't check it against the tag: the caller must
  // pass the pointer kind that belongs to the type, such as int16_t* for VT_I2.
  virtual uint32_t ReadVT(uint32_t type, void* destination);
  virtual uint32_t ReadVT_I2(int16_t* value);
  virtual uint32_t ReadVT_I2Element(int16_t* value);
  virtual uint32_t ReadVT_I4(uint32_t* value);
  virtual uint32_t ReadVT_R4(float* value);
  virtual uint32_t ReadVT_R8(double* value);
  virtual uint32_t ReadVT_CY(uint64_t* value);
  virtual uint32_t ReadVT_I8(uint64_t* value);
  virtual uint32_t ReadVT_BOOL(int16_t* value);
  virtual uint32_t ReadVT_LPSTR(char** value);
  virtual uint32_t ReadVT_LPSTRUnpadded(char** value);
  virtual uint32_t ReadVT_LPWSTR(char16_t** value);
  virtual uint32_t ReadVT_LPWSTRUnpadded(char16_t** value);
  virtual uint32_t ReadVT_FILETIME(uint64_t* value);
  virtual uint32_t ReadVT_BLOB(OLEBlob** value);
  virtual uint32_t ReadVT_CLSID(GUID** value);
  virtual uint32_t ReadCLSID(GUID* value);
  virtual uint32_t ReadRaw16(void* value);
  virtual uint32_t ReadVT_CF(OLEClipData** value);
  virtual uint32_t ReadVT_VECTOR(uint32_t type, OLEVector** vector);

  // Typed writes: the bytes written, 0 on failure.
  virtual uint32_t WriteVT(const OLEValue* value);
  virtual uint32_t WriteVT(uint32_t type, const void* value);
  virtual uint32_t WriteVT_I2(const int16_t* value);
  virtual uint32_t WriteVT_I2Element(const int16_t* value);
  virtual uint32_t WriteVT_I4(const uint32_t* value);
  virtual uint32_t WriteVT_R4(const float* value);
  virtual uint32_t WriteVT_R8(const double* value);
  virtual uint32_t WriteVT_CY(const uint64_t* value);
  virtual uint32_t WriteVT_I8(const uint64_t* value);
  virtual uint32_t WriteVT_BOOL(const int16_t* value);
  virtual uint32_t WriteVT_LPSTR(const char* value);
  virtual uint32_t WriteVT_LPSTRUnpadded(const char* value);
  virtual uint32_t WriteVT_LPWSTR(const char16_t* value);
  virtual uint32_t WriteVT_LPWSTRUnpadded(const char16_t* value);
  virtual uint32_t WriteVT_FILETIME(const uint64_t* value);
  virtual uint32_t WriteVT_BLOB(const OLEBlob* value);
  virtual uint32_t WriteVT_CF(const OLEClipData* value);
  virtual uint32_t WriteCLSID(const GUID* value);
  virtual uint32_t WriteRaw16(const void* value);
  virtual uint32_t WriteVT_VECTOR(uint32_t type, const OLEVector* vector);

  // Hands out the raw pointer without adding a reference; code that keeps it longer than this
  // wrapper must take its own with AddRef.
  IStream* GetStreamInterface() const { return stream; }
  // Name of the stream (free with CoTaskMemFree); null on failure.
  OLECHAR* GetName();
  OLEStorage* GetParent() const { return parent; }

  bool byteOrderSwapped = false;

 protected:
  // Bytes between the position and the end (0 when unknown).
  uint64_t Remaining();
  bool Skip(uint32_t n);
  bool WriteZeros(uint32_t n);
  uint32_t ReadText(char** value, bool padded);
  uint32_t ReadWideText(char16_t** value, bool padded);

  IStream* stream = nullptr;
  OLEStorage* parent = nullptr;
  int nesting = 0;  // nested vectors being read
};

// A stream that starts with the 28-byte header of a property set.
class OLEHeaderStream : public OLEStream {
 public:
  // The default of 28 is the sum of the header fields: byteOrder 2, formatVersion 2, osVersion 4,
  // classId 16 and sectionCount 4 bytes.
  OLEHeaderStream(OLEStorage* parent, IStream* stream, const GUID& classId, uint32_t headerSize = 28);

  // Read, Write and Stat have no override here, so they keep the behaviour of the base class.
  bool SeekToEnd(uint32_t* position) override;
  bool SetSize(uint32_t n) override;
  bool CopyTo(IStream* dest, uint32_t n) override;
  bool Commit() override;
  bool Revert() override;
  bool Seek(int32_t offset, uint32_t origin) override;

  virtual bool ReadHeader();
  virtual bool WriteHeader();

  // Byte order mark: in little-endian form it is stored as FE FF, so a reader that assembles the
  // bytes the other way round gets 0xFEFF and can tell that the order is swapped.
  uint16_t byteOrder = 0xFFFE;
  uint16_t formatVersion = 0;
  uint32_t osVersion = 2;
  GUID classId{};
  uint32_t sectionCount = 1;
  uint32_t headerSize = 28;
};
