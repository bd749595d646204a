#pragma once
// DataStream: the reference-counted, typed stream family over a few primitives, shared per file
// name through one process-wide registry; FileDataStream supplies the primitives over FILE.
#include <cstdint>
#include <cstdio>

#include "foundation/FileType.h"
#include "foundation/NFSName.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"

class DataStream : public TRefObject {
 public:
  // Byte orders of the integer operations.
  enum ByteOrder : int { kMachineOrder = 0, kSwapped = 1, kDefaultOrder = 2 };

  explicit DataStream(const NFSName& name);
  ~DataStream() override;
  DataStream(const DataStream&) = delete;
  DataStream& operator=(const DataStream&) = delete;

  // Closes the stream when it is still open.
  void OnLastRelease() override;

  virtual bool AtStart();
  virtual bool AtEnd();
  // Element transfers answer the number of elements moved.
  virtual uint32_t Write(const void* data, uint32_t elementSize, uint32_t count) = 0;
  virtual uint32_t Read(void* buffer, uint32_t elementSize, uint32_t count) = 0;
  virtual int32_t Flush() = 0;
  virtual int32_t Tell() = 0;
  virtual int32_t Size() = 0;
  virtual int32_t Seek(int32_t offset, int origin) = 0;  // origin 0 start, 1 current, 2 end
  virtual int32_t Reserved() = 0;
  virtual bool IsOpen() = 0;
  virtual int32_t Open(int16_t mode, const FileTypePtr* type, uint32_t creator) = 0;
  virtual void Close() = 0;
  virtual void CheckOpenError() { SetError(0); }
  virtual void CheckReadError() { SetError(0); }
  virtual void CheckWriteError() { SetError(0); }
  virtual void CheckSeekError() { SetError(0); }

  // The registered stream for a name, or none.
  static DataStream* Find(const NFSName& name);
  // Find, else a new FileDataStream for the name (no reference is taken for the caller).
  static DataStream* FindOrCreate(const NFSName& name);
  static uint32_t RegisteredCount();

  int32_t SetError(int32_t code);
  int32_t Error() const { return mError; }
  int32_t LastError() const { return mLastError; }
  int32_t DefaultByteOrder() const { return mDefaultOrder; }
  void SetDefaultByteOrder(int32_t order) { mDefaultOrder = order; }
  const NFSName& Name() const { return mName; }

  int32_t WriteBytes(const void* data, uint32_t& count);
  int32_t ReadBytes(void* buffer, uint32_t& count);
  int32_t WriteByte(uint8_t value);
  int32_t ReadByte(uint8_t& value);
  int32_t WriteInt32(int32_t value, int order);
  int32_t WriteInt16(int16_t value, int order);
  int32_t ReadInt32(int32_t& value, int order);
  int32_t WriteString(const String& s, int order);
  int32_t ReadString(String& s, int order);
  static uint32_t StringSize(const String& s);
  int32_t WriteFileName(const NFSName& name);
  int32_t ReadFileName(NFSName& name);
  int32_t WriteFileType(const FileTypePtr& type, int order);
  int32_t ReadFileType(FileTypePtr& type, int order);

 protected:
  void ClearLastError() { mLastError = 0; }
  uint32_t SwappedWrite(const void* data, uint32_t size, uint32_t count, int order);
  uint32_t SwappedRead(void* buffer, uint32_t size, uint32_t count, int order);

 private:
  NFSName mName;
  int32_t mDefaultOrder = 0;
  int32_t mLastError = 0;
  int32_t mError = 0;
};

class FileDataStream : public DataStream {
 public:
  // Mode bits: 0-1 the kind (0 update or create, 1 create or truncate, 2 update, 3 read only);
  // bit 6 text mode; bit 7 delete the file at closing.
  enum : int16_t { kUpdateOrCreate = 0, kCreateTruncate = 1, kUpdateExisting = 2, kReadOnly = 3,
                   kTextMode = 0x40, kDeleteOnClose = 0x80 };

  explicit FileDataStream(const NFSName& name) : DataStream(name) {}
  ~FileDataStream() override;

  bool AtEnd() override;
  uint32_t Write(const void* data, uint32_t elementSize, uint32_t count) override;
  uint32_t Read(void* buffer, uint32_t elementSize, uint32_t count) override;
  int32_t Flush() override;
  int32_t Tell() override;
  int32_t Size() override;
  int32_t Seek(int32_t offset, int origin) override;
  int32_t Reserved() override { return SetError(12020); }
  bool IsOpen() override { return mFile != nullptr; }
  int32_t Open(int16_t mode, const FileTypePtr* type, uint32_t creator) override;
  void Close() override;
  void CheckOpenError() override;
  void CheckReadError() override;
  void CheckWriteError() override;
  void CheckSeekError() override;

 protected:
  // Opens the stream over a descriptor of a regular file already open for reading and writing,
  // instead of opening the name again (the stream keeps a copy of the descriptor); the mode's
  // flags as for Open, its kind not applied.
  int32_t OpenDescriptor(int fd, int16_t mode);

 private:
  int16_t mMode = 0;
  FILE* mFile = nullptr;
  int mOpenErrno = 0;
};
