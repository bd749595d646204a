/*
 * Builds typed transfers on the virtual Read and Write: integers in a chosen byte order, strings,
 * file names and file types. A stream enters a process-wide list when constructed and leaves it
 * when destroyed, so a name leads to its live stream. The FILE-based subclass moves data only
 * between Open or OpenDescriptor and Close, and the last release closes it. Its reads, writes and
 * flushes set the current error anew, a good one to 0, while the last nonzero code is kept apart.
 * Each composite reader follows the field order of its writer, so the two must change together.
 */
#include "foundation/DataStream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "foundation/BinaryStream.h"
#include "foundation/List.h"
#include "foundation/MemoryPool.h"
#include "win/SideFiles.h"

namespace {

// Every existing stream, without references; made on first use and kept until exit.
ListHandle& Registry() {
  // The list is never destroyed, so streams that die during static destruction can still
  // unregister.
  static ListHandle* registry = new ListHandle(new RefList);
  return *registry;
}

// Needs n of at least 1, since n - 1 would wrap at 0; the callers pass element sizes from 2 up.
void Reverse(unsigned char* p, uint32_t n) {
  for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) {
    const unsigned char t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

}  // namespace

DataStream::DataStream(const NFSName& name) : mName(name) { Registry().Prepend(this); }

DataStream::~DataStream() { Registry().Remove(this); }

// Closing belongs here and not in ~DataStream, where the virtual IsOpen and Close would no longer
// reach the subclass.
void DataStream::OnLastRelease() {
  if (IsOpen()) Close();
}

bool DataStream::AtStart() { return Tell() == 0; }

bool DataStream::AtEnd() { return Size() == Tell(); }

DataStream* DataStream::Find(const NFSName& name) {
  ListHandle& r = Registry();
  for (uint32_t i = 0, n = r.Count(); i < n; ++i) {
    auto* s = static_cast<DataStream*>(r.At(i));
    if (s && s->mName.Equals(name)) return s;
  }
  return nullptr;
}

// The new stream registers itself in its constructor, so a second call with the same name finds
// it. It is not open yet, and the result is null when memory runs out.
DataStream* DataStream::FindOrCreate(const NFSName& name) {
  if (DataStream* s = Find(name)) return s;
  return new (std::nothrow) FileDataStream(name);
}

uint32_t DataStream::RegisteredCount() { return Registry().Count(); }

int32_t DataStream::SetError(int32_t code) {
  mError = code;
  // A later success resets mError but not mLastError, so a caller can still learn of a failure
  // after several calls.
  if (code) mLastError = code;
  return code;
}

// Swapping is relative to the machine's order, not to a fixed one: on a little-endian machine
// 0x11223344 lies in memory as 44 33 22 11 and goes out as 11 22 33 44. Single bytes and unswapped
// data go straight to Write.
uint32_t DataStream::SwappedWrite(const void* data, uint32_t size, uint32_t count, int order) {
  if (order == kDefaultOrder) order = mDefaultOrder;
  if (!order || size < 2) return Write(data, size, count);
  // The caller's data stays as it is: the swapped copy is written.
  const uint64_t bytes = uint64_t(size) * count;
  unsigned char local[64];
  // Up to 64 bytes are swapped on the stack, so single integers need no allocation.
  unsigned char* buf = bytes <= sizeof local ? local : static_cast<unsigned char*>(PoolAlloc(size_t(bytes)));
  if (!buf) {
    SetError(kErrNoMemory);
    return 0;
  }
  std::memcpy(buf, data, size_t(bytes));
  for (uint32_t i = 0; i < count; ++i) Reverse(buf + size_t(i) * size, size);
  const uint32_t written = Write(buf, size, count);
  if (buf != local) PoolFree(buf);
  return written;
}

uint32_t DataStream::SwappedRead(void* buffer, uint32_t size, uint32_t count, int order) {
  if (order == kDefaultOrder) order = mDefaultOrder;
  const uint32_t got = Read(buffer, size, count);
  // Only the elements that arrived whole are reversed; the rest of the buffer is left as Read left
  // it.
  if (order && size >= 2)
    for (uint32_t i = 0; i < got; ++i) Reverse(static_cast<unsigned char*>(buffer) + size_t(i) * size, size);
  return got;
}

int32_t DataStream::WriteBytes(const void* data, uint32_t& count) {
  // The count goes in as the bytes wanted and comes back as the bytes moved.
  count = Write(data, 1, count);
  return mError;
}

int32_t DataStream::ReadBytes(void* buffer, uint32_t& count) {
  count = Read(buffer, 1, count);
  return mError;
}

int32_t DataStream::WriteByte(uint8_t value) {
  Write(&value, 1, 1);
  return mError;
}

// A typed read that gets fewer elements than asked fails even where the file reports no error
// (the end of the file).
int32_t DataStream::ReadByte(uint8_t& value) {
  if (Read(&value, 1, 1) != 1 && mError == 0) SetError(kErrEndOfFile);
  return mError;
}

int32_t DataStream::WriteInt32(int32_t value, int order) {
  SwappedWrite(&value, 4, 1, order);
  return mError;
}

int32_t DataStream::WriteInt16(int16_t value, int order) {
  SwappedWrite(&value, 2, 1, order);
  return mError;
}

int32_t DataStream::ReadInt32(int32_t& value, int order) {
  // Read into a local, so the caller's value is unchanged on failure.
  int32_t v = 0;
  if (SwappedRead(&v, 4, 1, order) != 1) {
    if (mError == 0) SetError(kErrEndOfFile);
    return mError;
  }
  value = v;
  return mError;
}

// Must agree with WriteString: a text of 5 bytes takes 6 when stored bare, else 11 (marker 1,
// length 4, text 5, zero 1).
uint32_t DataStream::StringSize(const String& s) {
  if (s.IsEmpty()) return 1;
  const uint32_t len = s.ByteLength();
  if (StoredBare(s)) return len + 1;
  return len + 6;
}

// Three forms: a lone zero for an empty text, the bare text with a zero, or the byte 7, a length,
// the text and a zero. ReadString tells them apart by the first byte, so a text stored bare must
// not start with 7 or contain a zero.
int32_t DataStream::WriteString(const String& s, int order) {
  if (s.IsEmpty()) return WriteByte(0);
  const uint32_t len = s.ByteLength();
  if (StoredBare(s)) {
    uint32_t n = len;
    if (WriteBytes(s.CStr(), n)) return mError;
    return WriteByte(0);
  }
  if (WriteByte(7) || WriteInt32(int32_t(len), order)) return mError;
  uint32_t n = len;
  if (WriteBytes(s.CStr(), n)) return mError;
  return WriteByte(0);
}

int32_t DataStream::ReadString(String& s, int order) {
  uint8_t first;
  if (ReadByte(first)) return mError;
  if (first == 0) {
    s = String();
    return mError;
  }
  if (first == 7) {
    int32_t len;
    if (ReadInt32(len, order)) return mError;
    // The text and its zero must lie within the file.
    const int32_t here = Tell();
    const int32_t size = Size();
    if (mError) return mError;
    // Checked before allocating, so a damaged length cannot ask for a huge block. With the
    // position at 10, a text of 5 needs a size of at least 16. The 64-bit sum keeps the largest
    // length from overflowing.
    if (len < 0 || here < 0 || size < here || int64_t(len) + 1 > int64_t(size) - here)
      return SetError(kErrEndOfFile);
    char* buf = static_cast<char*>(PoolAlloc(size_t(len) + 1));
    if (!buf) return SetError(kErrNoMemory);
    if (Read(buf, 1, uint32_t(len) + 1) != uint32_t(len) + 1) {
      PoolFree(buf);
      return mError ? mError : SetError(kErrEndOfFile);
    }
    s = String(buf, uint32_t(len), 0);
    PoolFree(buf);
    // An empty String after a nonzero length is taken as a failed allocation.
    if (len > 0 && s.IsEmpty()) return SetError(kErrNoMemory);
    return mError;
  }
  // A bare text has no length, so it is gathered byte by byte up to its zero, beginning with the
  // byte already read. The buffer doubles while one byte is still spare: at length 63 it grows
  // from 64 to 128.
  uint32_t cap = 64, len = 0;
  char* buf = static_cast<char*>(PoolAlloc(cap));
  if (!buf) return SetError(kErrNoMemory);
  uint8_t c = first;
  for (;;) {
    if (len + 1 >= cap) {
      char* bigger = static_cast<char*>(PoolReallocate(buf, size_t(cap) * 2));
      if (!bigger) {
        PoolFree(buf);
        return SetError(kErrNoMemory);
      }
      buf = bigger;
      cap *= 2;
    }
    buf[len++] = char(c);
    // Text cut short by an error is kept as far as it was read.
    if (ReadByte(c) || c == 0) break;
  }
  s = String(buf, len, 0);
  PoolFree(buf);
  return mError;
}

// A null name is written as an empty path and a default volume id, so the reader finds both parts
// in either case.
int32_t DataStream::WriteFileName(const NFSName& name) {
  MBString path;
  if (!name.IsNull()) name->GetColonPath(path);
  if (WriteString(String(path), kDefaultOrder)) return mError;
  const VolumeId* id = name.IsNull() ? nullptr : name->GetVolumeId();
  const VolumeId none;
  const int32_t e = (id ? *id : none).Write(*this);
  return e ? e : mError;
}

int32_t DataStream::ReadFileName(NFSName& name) {
  String path;
  if (ReadString(path, kDefaultOrder)) return mError;
  VolumeId id;
  const int32_t e = id.Read(*this);
  if (e) return e;
  if (mError) return mError;
  // Assigned only after both parts were read; on failure the caller's name stays as it was.
  name = MakeFileName(path, 0, id.HasValue() ? &id : nullptr);
  return 0;
}

// A missing type is stored as code 0 and two empty strings. The extension precedes the name here,
// while Construct in ReadFileType takes the name first.
int32_t DataStream::WriteFileType(const FileTypePtr& type, int order) {
  const uint32_t code = type.Get() ? type->GetTypeCode() : 0;
  if (WriteInt32(int32_t(code), order)) return mError;
  if (WriteString(type.Get() ? String(type->GetExtension()) : String(), order)) return mError;
  return WriteString(type.Get() ? type->GetName() : String(), order);
}

int32_t DataStream::ReadFileType(FileTypePtr& type, int order) {
  int32_t code;
  String extension, name;
  if (ReadInt32(code, order) || ReadString(extension, order) || ReadString(name, order)) return mError;
  type = FileTypePtr::Construct(name, extension, uint32_t(code));
  return mError;
}

// ---------------------------------------------------------------------------------------------

FileDataStream::~FileDataStream() {
  // The last chance to close: in the base destructor mFile is already gone. The name still exists
  // here, so deletion at closing works.
  if (mFile) Close();
}

int32_t FileDataStream::Open(int16_t mode, const FileTypePtr* type, uint32_t creator) {
  if (mFile) return SetError(kErrAlreadyOpen);
  mMode = mode;
  if (Name().IsNull()) return SetError(kErrFileNotFound);
  MBString path;
  Name()->GetNativePath(path);
  const int kind = mode & 3;
  // Only a regular file is read: a FIFO or a device would block or never end.
  if (kind == kReadOnly && outsidefile::KindOf(path.CStr()) == outsidefile::kSpecial)
    return SetError(kErrNotRegularFile);
  const char* suffix = (mode & kTextMode) ? "t" : "b";
  // Indexed by the mode's kind. Update-or-create starts with "r+", so an existing file keeps its
  // contents, and "w+" follows only when none was found.
  static const char* const kFirst[] = {"r+", "w+", "r+", "r"};
  auto open = [&](const char* how) {
    // Four characters hold the longest mode, "r+b", and its zero.
    char m[4];
    std::snprintf(m, sizeof m, "%s%s", how, suffix);
    // POSIX has no text mode: "t" is dropped.
    if (suffix[0] == 't') std::snprintf(m, sizeof m, "%s", how);
    // Opened without waiting on a FIFO or a device: a FIFO, a socket or a folder is refused, and so
    // is a device opened only to be read (a read would block or never end).
    const int flags = how[0] == 'w' ? O_RDWR | O_CREAT | O_TRUNC : how[1] == '+' ? O_RDWR : O_RDONLY;
    errno = 0;
    const int fd = ::open(path.CStr(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat st {};
    // Refuses a descriptor that cannot be examined. Regular files pass, and character and block
    // devices pass only when opened for writing too.
    const auto refused = [&] {
      if (::fstat(fd, &st) != 0) return true;
      if (S_ISREG(st.st_mode)) return false;
      return !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) || flags == O_RDONLY;
    };
    if (fd >= 0 && refused()) {
      ::close(fd);
      mFile = nullptr;
      // The error is set directly, because errno holds no cause for this refusal. The code also
      // differs from kErrFileNotFound, so the create attempt below does not follow.
      mOpenErrno = 0;
      SetError(kErrNotRegularFile);
      return;
    }
    // O_NONBLOCK served the opening alone; it is taken off so that later transfers on an accepted
    // device wait as usual.
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      mFile = ::fdopen(fd, m);
      if (!mFile) ::close(fd);
    } else {
      mFile = nullptr;
    }
    mOpenErrno = errno;
    CheckOpenError();
  };
  open(kFirst[kind]);
  bool stamp = kind == kCreateTruncate;
  if (kind == kUpdateOrCreate && Error() == kErrFileNotFound) {
    // The missing file was expected, so it must not linger in LastError once the file has been
    // created.
    SetError(0);
    ClearLastError();
    open("w+");
    stamp = true;
  }
  // Type and creator are given only to a file just created or emptied; one opened for update keeps
  // its own.
  if (stamp && mFile) {
    if (type && type->Get()) (*type)->ApplyToFile(Name());
    Name()->ReservedSet2(creator ? creator : kApplicationSignature);
  }
  return Error();
}

int32_t FileDataStream::OpenDescriptor(int fd, int16_t mode) {
  if (mFile) return SetError(kErrAlreadyOpen);
  mMode = mode;
  // The copy lets the caller close its own descriptor independently, but both share one file
  // position.
  const int own = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  mFile = own >= 0 ? ::fdopen(own, "r+b") : nullptr;
  if (!mFile && own >= 0) ::close(own);
  mOpenErrno = mFile ? 0 : errno;
  CheckOpenError();
  return Error();
}

void FileDataStream::Close() {
  if (!mFile) return;
  // Flushed first, so a failure to write buffered bytes shows in Error. A good flush resets Error
  // to 0, and LastError keeps any earlier code.
  Flush();
  std::fclose(mFile);
  mFile = nullptr;
  if ((mMode & kDeleteOnClose) && !Name().IsNull()) Name()->Delete();
}

// The flag is raised by a read that ran into the end, so a stream placed exactly at the end still
// answers false, unlike the base version, which compares positions.
bool FileDataStream::AtEnd() { return mFile ? std::feof(mFile) != 0 : true; }

uint32_t FileDataStream::Write(const void* data, uint32_t size, uint32_t count) {
  if (!mFile) {
    SetError(kErrNotOpen);
    return 0;
  }
  const size_t n = std::fwrite(data, size, count, mFile);
  // The bytes may still sit in the FILE buffer, so a full disk can show only at a later Flush or
  // Close.
  CheckWriteError();
  return uint32_t(n);
}

uint32_t FileDataStream::Read(void* buffer, uint32_t size, uint32_t count) {
  if (!mFile) {
    SetError(kErrNotOpen);
    return 0;
  }
  const size_t n = std::fread(buffer, size, count, mFile);
  // The end of the file is no error here: the count falls short and Error is 0, which is why the
  // typed reads check the count.
  CheckReadError();
  return uint32_t(n);
}

int32_t FileDataStream::Flush() {
  if (!mFile) return SetError(kErrNotOpen);
  std::fflush(mFile);
  CheckWriteError();
  return Error();
}

int32_t FileDataStream::Tell() {
  if (!mFile) {
    SetError(kErrNotOpen);
    return -1;
  }
  return int32_t(std::ftell(mFile));
}

int32_t FileDataStream::Size() {
  if (!mFile) {
    SetError(kErrNotOpen);
    return -1;
  }
  const long here = std::ftell(mFile);
  // Seeking also writes out buffered data, so the size includes it. It drops the end-of-file flag
  // too, so AtEnd answers false after Size until another read meets the end.
  std::fseek(mFile, 0, SEEK_END);
  const long size = std::ftell(mFile);
  std::fseek(mFile, here, SEEK_SET);
  return int32_t(size);
}

int32_t FileDataStream::Seek(int32_t offset, int origin) {
  if (!mFile) return SetError(kErrNotOpen);
  // An unknown origin moves nothing and answers -1; Error may be 0, so the caller must look at the
  // result.
  if (origin < 0 || origin > 2) {
    CheckSeekError();
    return -1;
  }
  static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // A refused position (before the start) sets no error flag: the call's result tells.
  if (std::fseek(mFile, offset, kOrigins[origin]) != 0) {
    std::clearerr(mFile);
    return SetError(kErrSeek);
  }
  CheckSeekError();
  return Error();
}

void FileDataStream::CheckOpenError() {
  if (mFile) {
    SetError(0);
    return;
  }
  switch (mOpenErrno) {
    case ENOENT: SetError(kErrFileNotFound); break;
    case ENOMEM: SetError(kErrNoMemory); break;
    case EACCES:
    case EROFS:
    case EPERM:
      // A refusal is told apart by asking the file: missing counts as not found, and an existing
      // one opened only to read as not accessible. For the writing kinds, a file that is not
      // writable gives kErrWriteProtected.
      if (!Name()->Exists())
        SetError(kErrFileNotFound);
      else if ((mMode & 3) == kReadOnly)
        SetError(kErrCannotAccess);
      else
        SetError(Name()->IsWritable() ? kErrCannotAccess : kErrWriteProtected);
      break;
    case EEXIST: SetError(kErrWriteProtected); break;
    case EMFILE: SetError(kErrTooManyFiles); break;
    case ENOSPC: SetError(kErrDiskFull); break;
    // ErrorMessageId has no entry for this code and answers its general text, 20034.
    default: SetError(999999); break;
  }
}

void FileDataStream::CheckReadError() {
  if (mFile && std::ferror(mFile)) {
    // Cleared so that the next read is judged on its own.
    std::clearerr(mFile);
    SetError(kErrRead);
  } else {
    SetError(0);
  }
}

void FileDataStream::CheckWriteError() {
  // The flag stays set here, unlike in the read and seek checks, so later writes and flushes go on
  // failing until one of those checks clears it.
  if (mFile && std::ferror(mFile))
    SetError(errno == ENOSPC ? kErrDiskFull : kErrWrite);
  else
    SetError(0);
}

void FileDataStream::CheckSeekError() {
  if (mFile && std::ferror(mFile)) {
    std::clearerr(mFile);
    SetError(kErrSeek);
  } else {
    SetError(0);
  }
}
