#pragma once
// A binary file of fixed-width little-endian values, and the storing and restoring of collectables.
//
// Stored form of a collectable pointer: one tag byte, then
//   0: nil;
//   1: a new object: class id (16-bit), then the object's saveGuts;
//   2: an object already stored by the same top-level store: its number (32-bit, in store order).
// Objects reached twice (or in a cycle) are stored once and come back shared.
#include <cstdint>
#include <cstdio>
#include <string>

#include "rw/RWCollectable.h"

class RWCString;
class RWFile;

namespace rw_detail {
// Bytes that object.saveGuts writes when the object is stored on its own.
RWspace MeasureGuts(const RWCollectable& object);
}  // namespace rw_detail

class RWFile {
 public:
  // Opens name with an fopen mode; without a mode, an existing file is opened for reading and
  // writing and a missing one is created.
  explicit RWFile(const char* name, const char* mode = nullptr);
  ~RWFile();
  RWFile(const RWFile&) = delete;
  RWFile& operator=(const RWFile&) = delete;

  bool isValid() const { return fp_ != nullptr; }
  const char* GetName() const { return name_.c_str(); }
  static bool Exists(const char* name);

  // Each Read answers false, leaving the value unchanged and setting the error flag, when the
  // file has too few bytes left.
  bool Read(char& v);
  bool Read(unsigned char& v);
  bool Read(std::int16_t& v);
  bool Read(std::uint16_t& v);
  bool Read(std::int32_t& v);
  bool Read(std::uint32_t& v);
  bool Read(float& v);
  bool Read(double& v);
  bool Read(void* p, std::size_t n);

  bool Write(char v);
  bool Write(unsigned char v);
  bool Write(std::int16_t v);
  bool Write(std::uint16_t v);
  bool Write(std::int32_t v);
  bool Write(std::uint32_t v);
  bool Write(float v);
  bool Write(double v);
  bool Write(const void* p, std::size_t n);

  bool SeekTo(long offset);
  bool SeekToBegin() { return SeekTo(0); }
  bool SeekToEnd();
  long CurOffset() const;
  // Bytes between the current offset and the end of the file.
  long Remaining() const;
  bool IsEmpty() const;
  bool Eof() const;
  bool Flush();

  // The error flag: set by a failed read or write, or by a reader that found bytes that make no
  // sense (SetError); cleared by ClearErr.
  bool Error() const { return error_ || !fp_; }
  void SetError() { error_ = true; }
  void ClearErr();

 private:
  friend RWspace rw_detail::MeasureGuts(const RWCollectable& object);
  RWFile() = default;  // counts what is written, stores nothing
  bool ReadRaw(void* p, std::size_t n);
  bool WriteRaw(const void* p, std::size_t n);

  std::FILE* fp_ = nullptr;
  std::string name_;
  bool error_ = false;
  bool counting_ = false;
  std::uint64_t count_ = 0;
};

// Stores an object (or nil) with its class id and fields.
RWFile& operator<<(RWFile& file, const RWCollectable& object);
RWFile& operator<<(RWFile& file, const RWCollectable* object);
// Restores an object through the factory; nil on nil or failure (the file's error flag tells
// which). A failed read deletes every object it made and sets the error flag: unknown class id,
// truncated or inconsistent bytes, a reference to an object not yet read, nesting deeper than
// RW_MAX_RESTORE_DEPTH. The caller owns what a successful read returns.
RWFile& operator>>(RWFile& file, RWCollectable*& object);

constexpr int RW_MAX_RESTORE_DEPTH = 200;

// Strings: a 32-bit length, then the bytes.
RWFile& operator<<(RWFile& file, const RWCString& s);
RWFile& operator>>(RWFile& file, RWCString& s);
