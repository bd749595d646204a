/*
 * Reads and writes a file through a descriptor, either directly or through one buffer that holds
 * the bytes from mBufStart up to mBufEnd and is written out when it is dirty. Init and Open, or a
 * subclass's descriptor, come first and SetBuffer after them, because Open drops the buffer. Reads
 * stop while mError is set; writes stop once mSticky is set, so a caller may chain many writes and
 * test the flag at the end. A file created over an existing one goes to a side file, which
 * FinishReplace renames into place from Commit, the destructor or the next Open.
 */
#include "foundation/BinaryStream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "foundation/FicNom.h"
#include "foundation/MemoryPool.h"
#include "foundation/Str255.h"
#include "win/SideFiles.h"
#include "win/WinVolumes.h"

namespace {

DiskSpaceWarningHook gDiskSpaceWarning = nullptr;
constexpr int32_t kDiskSpaceWanted = 102400;

// Reads until n bytes, end of file or an error; returns how many bytes arrived.
size_t ReadFully(int fd, void* buffer, size_t n) {
  // One read call may deliver less than asked, so the loop goes on until n bytes are there. A
  // short count does not tell end of file from an error; the callers choose the error code
  // themselves.
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, static_cast<char*>(buffer) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += size_t(r);
  }
  return done;
}

}  // namespace

void SetDiskSpaceWarningHook(DiskSpaceWarningHook hook) { gDiskSpaceWarning = hook; }

// Must run before Open, which assigns through both pointers.
void BinaryStream::Init(int32_t mode) {
  mMode = mode;
  mFile = new FicNom;
  mSecondFile = new FicNom;
}

// HandleError and ReportError called from inside a constructor are this class's own versions, not
// a subclass's, so a failed open is found through Error().
BinaryStream::BinaryStream(const FicNom& file, int32_t mode, uint32_t) {
  Init(mode);
  Open(file, mode);
}

BinaryStream::BinaryStream(const FicNom& file, int32_t mode, uint32_t bufferSize, uint32_t) {
  Init(mode);
  // Open comes first because it frees the buffer, and because SetBuffer takes the file's size from
  // the descriptor.
  Open(file, mode);
  SetBuffer(bufferSize);
}

// The descriptor stays -1 until the subclass calls AdoptDescriptor, and a seek before that fails
// with kErrSeek.
BinaryStream::BinaryStream(int32_t callerValue, int32_t mode) : mCallerValue(callerValue) { Init(mode); }

BinaryStream::BinaryStream(int32_t callerValue, int32_t mode, uint32_t bufferSize) : mCallerValue(callerValue) {
  Init(mode);
  SetBuffer(bufferSize);
}

// The order matters: the buffer is flushed first, FinishReplace then judges whether the file is
// complete and syncs it through the still open descriptor, and only then is the descriptor closed.
// After a successful Commit the replace names are empty and FinishReplace does nothing.
BinaryStream::~BinaryStream() {
  if (mBuffer) {
    if (!mDeleteOnClose) FlushChecked();
    std::free(mBuffer);
  }
  // Deleting a file that replaces another discards the replacement: the old file stays, as does
  // a file the stream could not open.
  FinishReplace();
  if (mCloseOnDestroy && mFd >= 0) ::close(mFd);
  if (mDeleteOnClose && mOwnsFile && !mSecondFile->IsNull()) (*mSecondFile)->Delete();
  delete mSecondFile;
  delete mFile;
}

// With a buffer the stream starts at position 0 wherever the descriptor stands; without one it
// goes on from the descriptor's own offset.
void BinaryStream::AdoptDescriptor(int fd, bool closeOnDestroy) {
  mFd = fd;
  mOwnsFile = true;
  mCloseOnDestroy = closeOnDestroy;
  mError = 0;
  mSticky = false;
  // A buffer made by the constructor took the file as empty, as there was no descriptor yet, so
  // the size is taken again here.
  if (mBuffer) {
    const int64_t size = FileSizeFd();
    mFileEnd = size > 0 ? uint32_t(size) : 0;
    mPosition = mBufStart = mBufEnd = 0;
    mDirty = false;
  }
}

bool BinaryStream::HandleError() {
  // Only a full disk is worth a retry, and only when a hook is there to ask.
  if (mError != kErrDiskFull || !gDiskSpaceWarning) return false;
  // A disk that stays full after a few retries the warning let through (it found the room it
  // wanted, or the user asked again) fails the write: a retry never spins.
  if (++mDiskFullRetries > kDiskFullRetries) return false;
  // The warning names the file system that is full (also one the volume table leaves out), not
  // the root of all names.
  NFSName root;
  // A stream without a file reference passes a null root to the hook.
  if (!mFile->IsNull()) {
    MBString path;
    (*mFile)->GetNativePath(path);
    const std::string fs = WinFileSystemOf(path.CStr());
    if (!fs.empty()) root = MakeFileName(MBString(fs.c_str()), 1);
    if (root.IsNull()) (*mFile)->GetRoot(root);
  }
  return gDiskSpaceWarning(root, kDiskSpaceWanted);
}

// Turns an errno of a failed open into a stream error code.
uint16_t BinaryStream::OpenError(int err, const NFSName& name, bool writing) {
  switch (err) {
    case ENOMEM: return kErrNoMemory;
    case ENOENT: return kErrFileNotFound;
    case EMFILE: return kErrTooManyFiles;
    // The side file is opened with O_EXCL, so a file already under its name ends up here.
    case EEXIST: return kErrWriteProtected;
    case ENOSPC: return kErrDiskFull;
    case ELOOP: return kErrLinkLoop;
    case EACCES:
    case EROFS:
    case EPERM:
      // A refusal for a name that does not exist, such as a create in a folder closed to this
      // user, is reported as file not found.
      if (name.IsNull() || !name->Exists()) return kErrFileNotFound;
      if (writing && !name->IsWritable()) return kErrWriteProtected;
      return kErrCannotAccess;
    default: return kErrOpenOther;
  }
}

// Leaves the old file completely before it takes the new one, so a stream can be opened again. The
// stream is unbuffered afterwards until SetBuffer is called.
bool BinaryStream::Open(const FicNom& file, int32_t mode) {
  mError = 0;
  if (mBuffer) {
    FlushChecked();  // what the buffer holds belongs to the file being left
    std::free(mBuffer);
    mBuffer = nullptr;
    mCapacity = 0;
  }
  // Needs the old descriptor and the old replace names, so it comes before the close below and
  // before the new names are set.
  FinishReplace();
  mOwnsFile = false;
  *mFile = file;
  *mSecondFile = file;
  mMode = mode;
  if (mFd >= 0 && mCloseOnDestroy) ::close(mFd);
  mFd = -1;
  if (file.IsNull()) {
    mError = kErrFileNotFound;
  } else {
    MBString path;
    const FicNom& target = mode == kCreateSecond ? *mSecondFile : *mFile;
    target->GetNativePath(path);
    // Negative values mark an open that is not to be tried: -1 an unknown mode, -2 a special file,
    // -3 a protected file. Each gets its own error code below.
    int flags;
    bool create = false;
    switch (mode) {
      case kRead: flags = O_RDONLY; break;
      case kUpdate: flags = O_RDWR; break;
      case kCreateSecond:
      case kCreate: flags = O_RDWR | O_CREAT | O_TRUNC; create = true; break;
      default: flags = -1; break;
    }
    // A file created over an existing one (where a link leads, for a link) is written into a side
    // file created afresh beside it, and replaces it when complete.
    std::string openPath = path.CStr();
    struct stat old;
    // A protected file is refused as an open for writing would refuse it: the side file must not
    // go round its protection.
    int refused = 0;
    if (create && ::stat(openPath.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::access(openPath.c_str(), W_OK) != 0)
      refused = errno;
    if (refused) {
      flags = -3;
    } else if (create && ::stat(openPath.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      // If the real path cannot be found, the flags keep O_TRUNC and the file is opened in place,
      // without a side file.
      char* real = ::realpath(openPath.c_str(), nullptr);
      if (real) {
        mReplaceTarget = real;
        std::free(real);
        sidefile::RemoveLeftovers(mReplaceTarget);
        mReplaceSide = sidefile::NameFor(mReplaceTarget, "new");
        openPath = mReplaceSide;
        // O_EXCL and O_NOFOLLOW make the open fail if anything, a link included, already has the
        // side file's name.
        flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
      }
    } else if (outsidefile::KindOf(openPath.c_str()) == outsidefile::kSpecial) {
      // A FIFO or a socket is never opened: its reads or writes would wait for its other end. A
      // device may be updated or written, but is not read as a file: its reads might never end.
      struct stat st {};
      const bool device = ::stat(openPath.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
      if (mode == kRead || !device) flags = -2;
    }
    if (flags == -3) {
      mError = OpenError(refused, target, true);
    } else if (flags == -2) {
      mError = kErrNotRegularFile;
    } else if (flags == -1) {
      mError = kErrOpenOther;
    } else {
      // Goes round again only for a file being created, and only when HandleError allows another
      // try.
      for (;;) {
        // Opened without waiting on whatever the name has become meanwhile, and refused as above.
        struct stat st {};
        const int fd = outsidefile::OpenWithoutWaiting(openPath.c_str(), flags, &st);
        if (fd >= 0 && !S_ISREG(st.st_mode) && (mode == kRead || !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))) {
          ::close(fd);
          mError = kErrNotRegularFile;
          break;
        }
        // The mode is set after the owner because a change of owner can clear the set-user and
        // set-group bits. An owner of -1 leaves the owner alone and changes just the group.
        if (fd >= 0 && !mReplaceTarget.empty()) {
          // The replaced file's owner (where this user may) and mode.
          if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, uid_t(-1), old.st_gid);
          ::fchmod(fd, old.st_mode & 07777);
        }
        if (fd >= 0) {
          mFd = fd;
          mError = 0;
          mDiskFullRetries = 0;
          break;
        }
        mError = OpenError(errno, target, mode != kRead);
        if (!create || !HandleError()) break;
      }
      // Without a descriptor there is no side file to finish, so FinishReplace must find the names
      // empty.
      if (mFd < 0) mReplaceTarget.clear(), mReplaceSide.clear();
      // A side file is not counted as owned: delete-on-close works on the name in mSecondFile,
      // which is that of the old file here.
      mOwnsFile = mFd >= 0 && mReplaceTarget.empty();
    }
  }
  if (mError) ReportError();
  // A failed open is sticky, so later writes return failure at once instead of reaching a
  // descriptor of -1.
  mSticky = mError != 0;
  return mError != 0;
}

// Sizes above 131072 bytes are cut to that; if the allocation fails, 16384 bytes are tried, and if
// that fails too the stream stays as it was. An earlier buffer is not flushed and the position
// returns to 0, so this belongs before the first read or write.
void BinaryStream::SetBuffer(uint32_t size) {
  if (mError) return;
  if (size > kMaxBuffer) size = kMaxBuffer;
  if (size == 0) return;
  unsigned char* b = static_cast<unsigned char*>(std::malloc(size));
  if (!b && size > kFallbackBuffer) {
    size = kFallbackBuffer;
    b = static_cast<unsigned char*>(std::malloc(size));
  }
  if (!b) return;
  if (mBuffer) std::free(mBuffer);
  mBuffer = b;
  mCapacity = size;
  mPosition = mBufStart = mBufEnd = 0;
  const int64_t fileSize = mFd >= 0 ? FileSizeFd() : 0;
  mFileEnd = fileSize > 0 ? uint32_t(fileSize) : 0;
  mDirty = false;
}

bool BinaryStream::SeekFd(uint32_t position) {
  if (mFd < 0 || ::lseek(mFd, off_t(position), SEEK_SET) != off_t(position)) {
    mError = kErrSeek;
    return false;
  }
  return true;
}

// Puts the descriptor's offset back after measuring, since unbuffered reads and writes continue
// from it. Returns -1 without a descriptor or when it cannot seek.
int64_t BinaryStream::FileSizeFd() {
  if (mFd < 0) return -1;
  const off_t here = ::lseek(mFd, 0, SEEK_CUR);
  if (here < 0) return -1;
  const off_t end = ::lseek(mFd, 0, SEEK_END);
  ::lseek(mFd, here, SEEK_SET);
  return end;
}

// A file that ends too early gives kErrRead here, while BufferedRead gives kErrEndOfFile for the
// same case.
bool BinaryStream::DirectRead(void* buffer, uint32_t n) {
  if (ReadFully(mFd, buffer, n) < n) {
    mError = kErrRead;
    return false;
  }
  return true;
}

// A write that does not write everything fails: ENOSPC is a full disk, anything else
// (a short write without an error number included) a write error.
bool BinaryStream::DirectWrite(const void* data, uint32_t n) {
  size_t done = 0;
  while (done < n) {
    // Cleared so that a write returning 0 is not taken for a full disk because of an older errno.
    errno = 0;
    const ssize_t w = ::write(mFd, static_cast<const char*>(data) + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      mError = errno == ENOSPC ? kErrDiskFull : kErrWrite;
      // Remembered apart from mError, which a retry resets: FinishReplace must not put a file with
      // a hole in place of a good one.
      mLostWrite = true;
      return false;
    }
    done += size_t(w);
  }
  mDiskFullRetries = 0;
  return true;
}

// Writes the whole window, unchanged bytes included, from mBufStart. The window stays valid
// afterwards, so reads can still be served from it. On failure mDirty stays set, and a retry
// writes the window again from its start.
bool BinaryStream::Flush() {
  if (!mBuffer || !mDirty) return false;
  if (!SeekFd(mBufStart)) return true;
  if (!DirectWrite(mBuffer, mBufEnd - mBufStart)) return true;
  mDirty = false;
  return false;
}

// Flushes until it succeeds or HandleError gives up. It also clears an earlier error that was not
// sticky, such as the end of file met by a read.
bool BinaryStream::FlushChecked() {
  if (mBuffer && !mSticky) {
    // Only a loss that happened in this call may be taken back below; one from an earlier write
    // must still keep the file from replacing another.
    const bool lostBefore = mLostWrite;
    mError = 0;
    while (Flush()) {
      if (!HandleError()) {
        ReportError();
        break;
      }
      mError = 0;
    }
    mSticky = mError != 0;
    if (!mSticky && !lostBefore) mLostWrite = false;  // a retried write that went through
  }
  return mSticky;
}

bool BinaryStream::FinishReplace() {
  if (mReplaceTarget.empty()) return true;
  const std::string temp = mReplaceSide;
  // All four conditions must hold, or the side file is removed and the old file is left alone.
  const bool complete = mFd >= 0 && !mLostWrite && !mSticky && !mDeleteOnClose;
  bool placed = false;
  if (complete) {
    errno = 0;
    // The data is synced before the rename, so that after a crash the name does not lead to a file
    // whose contents had not reached the disk.
    if (::fsync(mFd) == 0 && ::rename(temp.c_str(), mReplaceTarget.c_str()) == 0) {
      placed = true;
      const size_t slash = mReplaceTarget.rfind('/');
      // The real path is absolute, so a slash is found: "/a/b" gives "/a", and "/b" has its slash
      // at 0 and gives "/". Syncing this folder makes the rename itself durable.
      const std::string folder = slash == 0 ? "/" : mReplaceTarget.substr(0, slash);
      const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
      }
    } else {
      mError = errno == ENOSPC ? kErrDiskFull : kErrWrite;
      mSticky = true;
    }
  }
  if (!placed) ::unlink(temp.c_str());  // the old file stays as it was
  mReplaceTarget.clear();
  mReplaceSide.clear();
  // Dropping an incomplete file counts as success; only a complete file that could not be placed
  // returns false.
  return placed || !complete;
}

// The flush must come first, as FinishReplace looks at its outcome and syncs only what has reached
// the descriptor.
bool BinaryStream::Commit() {
  FlushChecked();
  if (mFd < 0 && !mSticky) {
    mError = kErrNotOpen;
    mSticky = true;
  }
  if (mLostWrite && !mSticky) {
    mError = kErrWrite;
    mSticky = true;
  }
  if (!mSticky && !FinishReplace()) ReportError();
  return mSticky;
}

// Serves a read in one of three ways: from the window, by refilling the window at the position, or
// straight into the caller's memory when the request is at least as large as the buffer.
bool BinaryStream::BufferedRead(void* buffer, uint32_t n) {
  const uint32_t P = mPosition;
  // With a window from 100 to 200, 50 bytes at 150 end at 200 and are a hit; 51 bytes are not. The
  // 64-bit sum cannot wrap near the top of the range.
  if (mBufStart <= P && uint64_t(P) + n <= mBufEnd) {
    std::memcpy(buffer, mBuffer + (P - mBufStart), n);
    mPosition += n;
    return true;
  }
  // Changed bytes must be on disk before the window is refilled, and before a large read goes past
  // it to the file.
  FlushChecked();
  if (mError) return false;
  if (!SeekFd(P)) return false;
  if (mFileEnd <= P) {
    mError = kErrEndOfFile;
    return false;
  }
  // Reads a full buffer rather than n bytes, so that following small reads are hits.
  if (n < mCapacity) {
    const size_t got = ReadFully(mFd, mBuffer, mCapacity);
    mBufStart = P;
    mBufEnd = P + uint32_t(got);
    uint32_t copy = n;
    if (n > got) {
      mError = kErrEndOfFile;
      copy = uint32_t(got);
    }
    std::memcpy(buffer, mBuffer, copy);
    mPosition += copy;
    return mError == 0;
  }
  const size_t done = ReadFully(mFd, buffer, n);
  mPosition += uint32_t(done);
  if (done < n) {
    mError = kErrEndOfFile;
    return false;
  }
  return true;
}

// Fails at once while any error is set, until SetError(0) or another call clears it. A failed read
// puts the position back to where it began, though the caller's memory may already hold part of
// the data.
bool BinaryStream::Read(void* buffer, uint32_t n) {
  if (mError) return true;
  const uint32_t start = mBuffer ? mPosition : Tell();
  const bool ok = mBuffer ? BufferedRead(buffer, n) : DirectRead(buffer, n);
  if (ok) return false;
  if (mBuffer)
    mPosition = start;
  else
    ::lseek(mFd, off_t(start), SEEK_SET);
  ReportError();
  return true;
}

bool BinaryStream::ReadAt(void* buffer, uint32_t n, uint32_t position) {
  if (Seek(position)) return true;
  return Read(buffer, n);
}

// Tries in turn to overwrite inside the window, to extend the window at the end of the file, to
// move the window to the position, and, for data at least as large as the buffer, to write
// directly.
bool BinaryStream::BufferedWrite(const void* data, uint32_t n) {
  mError = 0;
  const uint32_t P = mPosition;
  // Positions have 32 bits; after this test P + n cannot wrap.
  if (uint64_t(P) + n > 0xFFFFFFFFu) {
    mError = kErrWrite;
    return false;
  }
  if (mBufStart <= P && P + n <= mBufEnd) {
    std::memcpy(mBuffer + (P - mBufStart), data, n);
    mPosition += n;
    if (mFileEnd < mPosition) mFileEnd = mPosition;
    mDirty = true;
    return true;
  }
  // The window may grow only when nothing on disk lies beyond it, or the zero fill would wipe real
  // data. With capacity 100, a window from 0 to 40 and a file of 40 bytes, 10 bytes at 60 put
  // zeros at 40 to 59 and move the end to 70.
  if (mBufStart <= P && uint64_t(P) + n <= uint64_t(mBufStart) + mCapacity && mBufEnd >= mFileEnd) {
    // Past the end of the file: a gap between the buffered end and P reads as zeros.
    if (P > mBufEnd) std::memset(mBuffer + (mBufEnd - mBufStart), 0, P - mBufEnd);
    std::memcpy(mBuffer + (P - mBufStart), data, n);
    mPosition += n;
    mBufEnd = mPosition;
    if (mFileEnd < mPosition) mFileEnd = mPosition;
    mDirty = true;
    return true;
  }
  // The old window has to be written before it is given up.
  if (Flush()) return false;
  if (!SeekFd(P)) return false;
  if (n < mCapacity) {
    // The bytes on disk are read first and the new ones laid over them, because a later flush
    // writes the whole window: with n 10 and 100 bytes read, bytes 10 to 99 keep their contents.
    // At the end of the file nothing is read and the window is just the n new bytes.
    const size_t got = ReadFully(mFd, mBuffer, mCapacity);
    mBufStart = P;
    mBufEnd = P + (n > got ? n : uint32_t(got));
    std::memcpy(mBuffer, data, n);
    mPosition += n;
    if (mFileEnd < mPosition) mFileEnd = mPosition;
    mDirty = true;
    return true;
  }
  if (!DirectWrite(data, n)) return false;
  mPosition += n;
  if (mFileEnd < mPosition) mFileEnd = mPosition;
  return true;
}

// A failed first try is handed to WriteAt with the starting position, so the retry overwrites a
// part that was already written instead of adding to it.
bool BinaryStream::Write(const void* data, uint32_t n) {
  if (mSticky) return true;
  const uint32_t start = mBuffer ? mPosition : Tell();
  const bool ok = mBuffer ? BufferedWrite(data, n) : DirectWrite(data, n);
  if (ok) return false;
  return WriteAt(data, n, start);
}

// Leaves the position after the written bytes and does not return to the earlier one;
// ChunkStream::EndChunk relies on this. Each retry starts again at the same position with all n
// bytes.
bool BinaryStream::WriteAt(const void* data, uint32_t n, uint32_t position) {
  if (mSticky) return true;
  for (;;) {
    bool ok;
    if (mBuffer) {
      mPosition = position;
      ok = BufferedWrite(data, n);
    } else {
      mError = 0;
      ok = SeekFd(position) && DirectWrite(data, n);
    }
    if (ok) break;
    if (!HandleError()) {
      ReportError();
      break;
    }
  }
  // Set only after the retries are over, so an error that a retry cured does not block later
  // writes.
  mSticky = mError != 0;
  return mSticky;
}

// Returns 0 on failure as well as at the start of the file; Error() tells them apart.
uint32_t BinaryStream::Tell() {
  if (mBuffer) return mPosition;
  const off_t p = mFd >= 0 ? ::lseek(mFd, 0, SEEK_CUR) : -1;
  if (p < 0) {
    mError = kErrSeek;
    return 0;
  }
  return uint32_t(p);
}

uint32_t BinaryStream::Size() {
  // Counts bytes that are still waiting in the buffer.
  if (mBuffer) return mFileEnd;
  const int64_t s = FileSizeFd();
  if (s < 0) {
    mError = kErrSeek;
    return 0;
  }
  return uint32_t(s);
}

// With a buffer only the number changes and nothing is checked; a position past the end shows up
// at the next read as kErrEndOfFile.
uint16_t BinaryStream::Seek(uint32_t position) {
  if (mBuffer) {
    mPosition = position;
    return 0;
  }
  if (!SeekFd(position)) return mError;
  return 0;
}

bool BinaryStream::WriteBE16(uint16_t v) {
  const unsigned char b[2] = {uint8_t(v >> 8), uint8_t(v)};
  return Write(b, 2);
}

bool BinaryStream::WriteBE32(uint32_t v) {
  unsigned char b[4];
  PutBE32(b, v);
  return Write(b, 4);
}

// The value is assigned only after a full read, so v is unchanged on failure.
bool BinaryStream::ReadBE16(uint16_t& v) {
  unsigned char b[2];
  if (Read(b, 2)) return true;
  v = uint16_t(b[0] << 8 | b[1]);
  return false;
}

bool BinaryStream::ReadBE32(uint32_t& v) {
  unsigned char b[4];
  if (Read(b, 4)) return true;
  v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  return false;
}

bool BinaryStream::WriteThreeShorts(int16_t a, int16_t b, int16_t c) {
  return WriteBE16(uint16_t(a)) || WriteBE16(uint16_t(b)) || WriteBE16(uint16_t(c));
}

// When a later value fails, the earlier ones have already been stored in out.
bool BinaryStream::ReadThreeShorts(int16_t out[3]) {
  for (int i = 0; i < 3; ++i) {
    uint16_t v;
    if (ReadBE16(v)) return true;
    out[i] = int16_t(v);
  }
  return false;
}

bool BinaryStream::WritePString(const Str255& s) {
  if (Write(s.Bytes(), 1)) return true;
  return s.Length() ? Write(s.Text(), s.Length()) : false;
}

// The text is read straight into s. The length is set last, so a failed read leaves an empty
// string rather than partial text.
bool BinaryStream::ReadPString(Str255& s) {
  unsigned char len;
  if (Read(&len, 1)) return true;
  s.SetLength(0);
  if (len && Read(s.Text(), len)) return true;
  s.SetLength(len);
  return false;
}

// "AB" is stored as 41 42 00. One character of two bytes is stored as 07, the length 00 00 00 02,
// its two bytes and 00. An empty string is a single 00.
bool BinaryStream::WriteString(const MBString& s) {
  const unsigned char zero = 0;
  if (s.IsEmpty()) return Write(&zero, 1);
  const uint32_t len = s.ByteLength();
  if (StoredBare(s)) {
    if (Write(s.CStr(), len)) return true;
    return Write(&zero, 1);
  }
  const unsigned char seven = 7;
  if (Write(&seven, 1) || WriteBE32(len) || Write(s.CStr(), len)) return true;
  return Write(&zero, 1);
}

// The first byte decides the form: 0 is the empty string, 7 the long form, and anything else is
// already the first character of bare text. On failure before the final assignment s keeps its old
// value.
bool BinaryStream::ReadString(MBString& s) {
  unsigned char first;
  if (Read(&first, 1)) return true;
  if (first == 0) {
    s = MBString();
    return false;
  }
  if (first == 7) {
    uint32_t len;
    if (ReadBE32(len)) return true;
    // The text and its zero must lie within the file.
    const uint32_t here = Tell(), size = Size();
    if (mError) return true;
    // Tested before allocating, so a damaged length cannot ask for gigabytes. With 10 bytes left
    // in the file the longest text is 9, as its zero needs one.
    if (here > size || uint64_t(len) + 1 > uint64_t(size - here)) {
      mError = kErrEndOfFile;
      ReportError();
      return true;
    }
    char* buf = static_cast<char*>(PoolAlloc(size_t(len) + 1));
    if (!buf) {
      mError = kErrNoMemory;
      ReportError();
      return true;
    }
    if (Read(buf, len + 1)) {
      PoolFree(buf);
      return true;
    }
    s = MBString(buf, len, 0);
    PoolFree(buf);
    // Text with a length that still gives an empty string is treated as out of memory.
    if (len && s.IsEmpty()) {
      mError = kErrNoMemory;
      ReportError();
      return true;
    }
    return false;
  }
  // Single-byte text up to a zero byte.
  uint32_t cap = 64, len = 0;
  char* buf = static_cast<char*>(PoolAlloc(cap));
  if (!buf) {
    mError = kErrNoMemory;
    ReportError();
    return true;
  }
  unsigned char c = first;
  for (;;) {
    // Grows while one byte is still free: the first 64 bytes are doubled when len reaches 63.
    if (len + 1 >= cap) {
      char* bigger = static_cast<char*>(PoolReallocate(buf, size_t(cap) * 2));
      if (!bigger) {
        PoolFree(buf);
        mError = kErrNoMemory;
        ReportError();
        return true;
      }
      buf = bigger;
      cap *= 2;
    }
    buf[len++] = char(c);
    // Text that runs to the end of the file without a zero ends here as a failure.
    if (Read(&c, 1)) {
      PoolFree(buf);
      return true;
    }
    if (c == 0) break;
  }
  s = MBString(buf, len, 0);
  PoolFree(buf);
  return false;
}
