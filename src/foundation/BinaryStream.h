#pragma once
// BinaryStream: a file opened by file reference through the low-level descriptor calls, with one
// optional buffer for reading and writing, a 16-bit error code, a sticky write error, and
// big-endian, length-prefixed and string helpers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/String.h"

class FicNom;
class NFSName;
class Str255;

// The four bytes of v, most significant first.
inline void PutBE32(unsigned char out[4], uint32_t v) {
  out[0] = uint8_t(v >> 24);
  out[1] = uint8_t(v >> 16);
  out[2] = uint8_t(v >> 8);
  out[3] = uint8_t(v);
}

// Stored strings: non-empty single-byte text goes bare (its bytes and a zero) unless its first
// byte is the long form's mark, 7; other text is 7, a 32-bit length, the bytes and a zero.
inline bool StoredBare(const MBString& s) { return s.CharCount() == s.ByteLength() && s.CStr()[0] != 7; }

// Stream error codes, shared with the application's error reporter.
enum : uint16_t {
  kErrNone = 0,
  kErrNoMemory = 12000,
  kErrFileNotFound = 13000,
  kErrTooManyFiles = 13002,
  kErrAlreadyOpen = 13003,
  kErrCannotAccess = 13004,
  kErrWriteProtected = 13005,
  kErrNotOpen = 13006,
  kErrRead = 13010,
  kErrSeek = 13011,
  kErrWrite = 13020,
  kErrDiskFull = 13021,
  kErrBadFile = 13032,
  kErrNotRegularFile = 13035,  // a FIFO, a device or a socket given as a file
  kErrLinkLoop = 13036,        // a symbolic link that leads nowhere a file can be
  kErrTooManyPixels = 13037,   // a photo past the pixel ceiling, 2^28
  kErrNoRasterModule = 13038,  // the raster formats' module is not installed
  kErrOpenOther = 16959,
  kErrEndOfFile = 65497,
};

// The application's signature, the default creator code of streams.
constexpr uint32_t kApplicationSignature = 0x5459564B;  // "TYVK"

inline uint16_t ByteSwap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

// The shell's disk-space warning: root of the full volume and bytes wanted; true to retry.
using DiskSpaceWarningHook = bool (*)(const NFSName& root, int32_t bytesWanted);
void SetDiskSpaceWarningHook(DiskSpaceWarningHook hook);

class BinaryStream {
 public:
  enum Mode : int32_t { kRead = 0, kCreateSecond = 1, kUpdate = 2, kCreate = 3 };
  static constexpr uint32_t kMaxBuffer = 0x20000;
  static constexpr uint32_t kFallbackBuffer = 0x4000;

  BinaryStream(const FicNom& file, int32_t mode, uint32_t creator = kApplicationSignature);
  BinaryStream(const FicNom& file, int32_t mode, uint32_t bufferSize, uint32_t creator);
  // No file reference: the subclass supplies the descriptor.
  BinaryStream(int32_t callerValue, int32_t mode);
  BinaryStream(int32_t callerValue, int32_t mode, uint32_t bufferSize);
  BinaryStream(const BinaryStream&) = delete;
  BinaryStream& operator=(const BinaryStream&) = delete;
  virtual ~BinaryStream();

  // True when a failed operation is to be retried (a full disk, after asking the user).
  virtual bool HandleError();
  // Called once when an operation has finally failed.
  virtual void ReportError() {}
  virtual void Reserved() {}

  bool Open(const FicNom& file, int32_t mode);  // true on failure
  void SetBuffer(uint32_t size);
  bool Read(void* buffer, uint32_t n);           // true on failure
  bool ReadAt(void* buffer, uint32_t n, uint32_t position);
  bool Write(const void* data, uint32_t n);      // the sticky error flag
  bool WriteAt(const void* data, uint32_t n, uint32_t position);
  uint32_t Tell();
  uint32_t Size();
  uint16_t Seek(uint32_t position);
  bool Flush();         // true on failure
  bool FlushChecked();  // the sticky error flag
  // Ends a write: the buffer is written and a file created over another is made durable and put
  // in its place (else nothing is replaced). The sticky error flag; the descriptor stays open.
  bool Commit();

  bool WriteBE16(uint16_t v);
  bool WriteBE32(uint32_t v);
  bool ReadBE16(uint16_t& v);
  bool ReadBE32(uint32_t& v);
  bool WriteThreeShorts(int16_t a, int16_t b, int16_t c);
  bool ReadThreeShorts(int16_t out[3]);
  bool WritePString(const Str255& s);
  bool ReadPString(Str255& s);
  bool WriteString(const MBString& s);
  bool ReadString(MBString& s);

  uint16_t Error() const { return mError; }
  void SetError(uint16_t e) { mError = e; }
  bool Sticky() const { return mSticky; }
  bool Buffered() const { return mBuffer != nullptr; }
  uint32_t Capacity() const { return mCapacity; }
  int32_t Mode() const { return mMode; }
  int32_t CallerValue() const { return mCallerValue; }
  int Descriptor() const { return mFd; }
  // At destruction the created file is deleted; a file created over another is dropped and
  // the other stays as it was.
  void SetDeleteOnClose(bool on) { mDeleteOnClose = on; }
  const FicNom& File() const { return *mFile; }

 protected:
  // For subclasses that supply the file themselves.
  void AdoptDescriptor(int fd, bool closeOnDestroy);

 private:
  void Init(int32_t mode);
  bool BufferedRead(void* buffer, uint32_t n);
  bool BufferedWrite(const void* data, uint32_t n);
  bool DirectRead(void* buffer, uint32_t n);
  bool DirectWrite(const void* data, uint32_t n);
  bool SeekFd(uint32_t position);
  int64_t FileSizeFd();
  uint16_t OpenError(int err, const NFSName& name, bool writing);
  // A file created over another: synced and renamed over it when complete, else removed; false
  // when a complete file could not be put in place.
  bool FinishReplace();

  unsigned char* mBuffer = nullptr;
  uint16_t mError = 0;
  uint32_t mCapacity = 0;
  bool mDirty = false;
  uint32_t mPosition = 0;
  uint32_t mBufStart = 0;
  uint32_t mBufEnd = 0;
  uint32_t mFileEnd = 0;
  int32_t mMode = 0;
  bool mDeleteOnClose = false;
  // The file is one this stream made or opened itself (not one a side file was to replace, nor
  // one it failed to open): only such a file goes when the stream closes with delete-on-close.
  bool mOwnsFile = false;
  bool mSticky = false;
  int32_t mCallerValue = 0;
  FicNom* mFile = nullptr;
  FicNom* mSecondFile = nullptr;
  int mFd = -1;
  bool mCloseOnDestroy = true;
  std::string mReplaceTarget;  // the file this one replaces on close
  std::string mReplaceSide;    // the side file written in its place until then
  bool mLostWrite = false;     // a write failed: the new file is not complete
  int mDiskFullRetries = 0;    // retries after a full disk since the last write that went through
  static constexpr int kDiskFullRetries = 3;
};
