/*
 * Keeps a compound file's sector tables and directory in memory and moves them to and from disk.
 * Open loads and checks them, Create lays out an empty file, Flush writes back what is dirty and
 * Commit makes it durable. File bytes pass through RawRead and RawWrite, which also hide the two
 * ways of writing. A direct file is changed in place under a mark in its header, set before the
 * first change and cleared after the last. A transacted file collects changed pages in pending_
 * until Commit writes them, header last. The destructor finishes a direct session and may rename a
 * temporary file over its target.
 */
#include "ole/CompoundFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "ole/CompoundFileFormat.h"

namespace cfb {

// The writing flag matters only for codes without a case of their own. EWOULDBLOCK is what a
// refused non-blocking lock reports, hence the sharing violation.
HRESULT ErrnoResult(int err, bool writing) {
  switch (err) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return STG_E_ACCESSDENIED;
    case EROFS: return STG_E_DISKISWRITEPROTECTED;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return STG_E_MEDIUMFULL;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    case EWOULDBLOCK: return STG_E_SHAREVIOLATION;
    default: return writing ? STG_E_WRITEFAULT : STG_E_READFAULT;
  }
}

// The order matters: tables, then mark, then Publish, which still needs fd_ for its sync. Errors
// cannot be returned here, so they go into writeFailed_ and Publish then refuses the file. Pages
// of a transacted file that were not committed are dropped.
File::~File() {
  if (fd_ >= 0) {
    if (writable_ && !transacted_ && (FAILED(Flush()) || FAILED(ClearWritingMark())))
      writeFailed_ = true;
    if (!replaceTarget_.empty()) Publish();
    RunMirror(true);
    ::close(fd_);
  }
  if (holdFd_ >= 0) ::close(holdFd_);
}

// temp must name the file open as fd_, because Publish syncs the one and renames the other. The
// File takes over hold and closes it after the rename.
void File::ReplaceOnClose(std::string temp, std::string target, int hold) {
  replaceTemp_ = std::move(temp);
  replaceTarget_ = std::move(target);
  holdFd_ = hold;
}

// Replaces the target by the finished temporary file, or leaves the target alone and deletes the
// temporary one.
HRESULT File::Publish() {
  // A transacted file counts as complete only after a successful Commit, a direct one when no
  // write has failed.
  bool complete = writable_ && !writeFailed_ && (!transacted_ || committed_);
  HRESULT hr = complete ? S_OK : STG_E_WRITEFAULT;
  // Synced before the rename, so that after a crash the target's name does not stand for contents
  // that were not yet on disk.
  if (complete && ::fsync(fd_) != 0) hr = ErrnoResult(errno, true);
  if (SUCCEEDED(hr) && ::rename(replaceTemp_.c_str(), replaceTarget_.c_str()) != 0)
    hr = ErrnoResult(errno, true);
  if (SUCCEEDED(hr))
    SyncFolderOf(replaceTarget_);
  else
    ::unlink(replaceTemp_.c_str());
  // An empty target tells the destructor that there is nothing left to publish.
  replaceTarget_.clear();
  return hr;
}

// A rename is durable only once its folder is synced. This is best effort, with no error reported.
// "a.doc" gives ".", "/a.doc" gives "/" and "/x/a.doc" gives "/x".
void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

// Reads file bytes as this session sees them: a pending page wins over the disk.
HRESULT File::RawRead(uint64_t off, void* buffer, size_t n, bool zeroPastEnd) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    uint64_t page = off >> shift_;
    // Works because sectors are a power of two. Offset 1300 with 512-byte sectors is page 2, byte
    // 276, with 236 bytes left in the page.
    size_t inPage = static_cast<size_t>(off & (ssz_ - 1));
    size_t len = std::min<size_t>(n, ssz_ - inPage);
    auto it = pending_.empty() ? pending_.end() : pending_.find(page);
    if (it != pending_.end()) {
      std::memcpy(out, it->second.data() + inPage, len);
    } else {
      // Coalesce a run of pages that are not pending.
      if (pending_.empty()) len = n;
      // pread may return less than asked, so it is repeated. With no pending pages the whole rest
      // is read here; otherwise one page at a time, as the next may be pending.
      size_t done = 0;
      while (done < len) {
        ssize_t r = ::pread(fd_, out + done, len - done, static_cast<off_t>(off + done));
        if (r < 0) {
          if (errno == EINTR) continue;
          return ErrnoResult(errno, false);
        }
        if (r == 0) {
          // Past the end of the file: only the unused tail of the last sector may be missing
          // (or, when asked, a page the pending pages are about to fill).
          if (!zeroPastEnd) {
            struct stat st;
            if (::fstat(fd_, &st) != 0) return ErrnoResult(errno, false);
            uint64_t end = static_cast<uint64_t>(st.st_size);
            // The file's end rounded up to a whole sector: 1300 bytes count as 1536. Reading up to
            // 1536 gives zeros after byte 1300; one byte further is corruption.
            uint64_t covered = (end + ssz_ - 1) & ~static_cast<uint64_t>(ssz_ - 1);
            if (off + len > covered) return STG_E_DOCFILECORRUPT;
          }
          std::memset(out + done, 0, len - done);
          break;
        }
        done += static_cast<size_t>(r);
      }
    }
    out += len;
    off += len;
    n -= len;
  }
  return S_OK;
}

// Transacted writes only change pending_; direct ones go to the file, with the mark set first.
HRESULT File::RawWrite(uint64_t off, const void* buffer, size_t n) {
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  if (transacted_) {
    while (n > 0) {
      uint64_t page = off >> shift_;
      size_t inPage = static_cast<size_t>(off & (ssz_ - 1));
      size_t len = std::min<size_t>(n, ssz_ - inPage);
      auto it = pending_.find(page);
      // The first touch of a page copies it whole, so a partial write keeps the bytes around it.
      // The page may lie past the end of the file, hence the zero fill.
      if (it == pending_.end()) {
        std::vector<uint8_t> bytes(ssz_);
        HRESULT hr = RawRead(page << shift_, bytes.data(), ssz_, true);
        if (FAILED(hr)) return hr;
        it = pending_.emplace(page, std::move(bytes)).first;
      }
      std::memcpy(it->second.data() + inPage, in, len);
      // Only the planned size grows; the file itself is extended in Commit.
      fileSize_ = std::max<uint64_t>(fileSize_, (page + 1) << shift_);
      in += len;
      off += len;
      n -= len;
    }
    return S_OK;
  }
  // MarkWriting itself calls RawWrite, and writing_ is already set by then, which ends the
  // recursion.
  if (inPlace_ && !writing_) {
    HRESULT hr = MarkWriting();
    if (FAILED(hr)) return hr;
  }
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(off + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      // Remembered beyond this call, because Publish must not put a partly written file in the
      // target's place.
      writeFailed_ = true;
      return ErrnoResult(errno, true);
    }
    // Taken as a failure, since trying again could loop without end.
    if (w == 0) {
      writeFailed_ = true;
      return STG_E_WRITEFAULT;
    }
    done += static_cast<size_t>(w);
  }
  fileSize_ = std::max<uint64_t>(fileSize_, off + n);
  // A large file's bytes start on their way to the disk while it is written, so that the sync at
  // its commit finds little left to write (a hint: its failure changes nothing).
  unsyncedBytes_ += n;
  if (unsyncedBytes_ >= kWritebackBytes) {
    unsyncedBytes_ = 0;
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return S_OK;
}

// Empties what Load and InitNew fill. pending_ is not touched, so Revert clears it itself.
// nextSerial_ runs on, so entries loaded again get new serials.
void File::ClearTables() {
  fat_.clear();
  fatSectors_.clear();
  difatSectors_.clear();
  miniFat_.clear();
  miniFatChain_.clear();
  dirChain_.clear();
  entries_.clear();
  fatLoaded_.clear();
  fatDirty_.clear();
  miniFatDirty_.clear();
  ioError_ = S_OK;
  dirDirty_.clear();
  difatDirty_ = headerDirty_ = false;
  fatHint_ = miniHint_ = 0;
}

// Takes over fd in every case: on failure it is closed, by hand or by the destructor of f. out is
// set only on success.
HRESULT File::Open(int fd, bool writable, bool transacted, std::shared_ptr<File>& out) {
  std::shared_ptr<File> f(new (std::nothrow) File());
  if (!f) {
    ::close(fd);
    return STG_E_INSUFFICIENTMEMORY;
  }
  f->fd_ = fd;
  f->writable_ = writable;
  f->transacted_ = transacted;
  f->inPlace_ = writable && !transacted;
  HRESULT hr;
  try {
    hr = f->Load();
  } catch (const std::bad_alloc&) {
    hr = STG_E_INSUFFICIENTMEMORY;
  }
  if (FAILED(hr)) {
    f->writable_ = false;  // nothing to write back
    return hr;
  }
  out = std::move(f);
  return S_OK;
}

// Reads the tables and checks them against the file's real size before they are used as indexes.
// Revert calls it too, so it starts from empty tables.
HRESULT File::Load() {
  ClearTables();
  struct stat st;
  if (::fstat(fd_, &st) != 0) return ErrnoResult(errno, false);
  fileSize_ = static_cast<uint64_t>(st.st_size);
  if (fileSize_ < 512) return STG_E_INVALIDHEADER;
  uint8_t h[512];
  // RawRead needs a sector size before the header has told the real one. 512 serves for both
  // versions, as the fields lie in the first 512 bytes.
  shift_ = 9;
  ssz_ = 512;
  HRESULT hr = RawRead(0, h, 512);
  if (FAILED(hr)) return hr;
  if (std::memcmp(h, kSignature, 8) != 0) return STG_E_INVALIDHEADER;
  // The byte-order mark for little-endian files.
  if (Get16(h + 28) != 0xFFFE) return STG_E_INVALIDHEADER;
  uint16_t shift = Get16(h + 30);
  if (shift != 9 && shift != 12) return STG_E_INVALIDHEADER;
  if (Get16(h + 32) != 6 || ReadLe32(h + 56) != kMiniCutoff) return STG_E_INVALIDHEADER;
  minor_ = Get16(h + 24);
  major_ = Get16(h + 26);
  // Version 3 has 512-byte sectors, version 4 4096-byte ones.
  if ((major_ != 3 || shift != 9) && (major_ != 4 || shift != 12)) return STG_E_INVALIDHEADER;
  shift_ = shift;
  ssz_ = 1u << shift;
  // Left by a direct writer that stopped before its tables were complete.
  if (Get16(h + kWritingMarkAt) == kWritingMark) return STG_E_DOCFILECORRUPT;
  transactionSig_ = ReadLe32(h + 52);
  const uint32_t epf = ssz_ / 4;
  // The header takes up one whole sector and is not counted: 2048 bytes with 512-byte sectors hold
  // sectors 0 to 2.
  uint64_t fileSectors = fileSize_ <= ssz_ ? 0 : DivUp(fileSize_ - ssz_, ssz_);

  uint32_t nFat = ReadLe32(h + 44);
  // Each FAT sector must lie in the file, so a larger count is damage. Checking here also keeps
  // the tables below from being sized by a wild number.
  if (nFat == 0 || nFat > fileSectors) return STG_E_DOCFILECORRUPT;
  // DIFAT: the header's 109 entries, then the DIFAT sector chain.
  for (uint32_t i = 0; i < kHeaderDifat && fatSectors_.size() < nFat; ++i)
    fatSectors_.push_back(ReadLe32(h + 76 + 4 * i));
  uint32_t difat = ReadLe32(h + 68);
  uint32_t nDifat = ReadLe32(h + 72);
  std::vector<uint8_t> sect(ssz_);
  // The last slot of a DIFAT sector links to the next one. With 512-byte sectors that leaves 127
  // entries, so one DIFAT sector reaches 109 + 127 = 236 FAT sectors. The limits on difatSectors_
  // end a chain that runs in a circle.
  while (fatSectors_.size() < nFat) {
    if (difat >= fileSectors || difatSectors_.size() >= nDifat ||
        difatSectors_.size() >= fileSectors)
      return STG_E_DOCFILECORRUPT;
    difatSectors_.push_back(difat);
    hr = RawRead(SectorOffset(difat), sect.data(), ssz_);
    if (FAILED(hr)) return hr;
    for (uint32_t i = 0; i + 1 < epf && fatSectors_.size() < nFat; ++i)
      fatSectors_.push_back(ReadLe32(sect.data() + 4 * i));
    difat = ReadLe32(sect.data() + 4 * (epf - 1));
  }
  // FAT sectors are read when first needed.
  for (uint32_t i = 0; i < nFat; ++i)
    if (fatSectors_[i] >= fileSectors) return STG_E_DOCFILECORRUPT;
  // kFreeSect is only a filler here; fatLoaded_ tells which parts hold values from the disk.
  fat_.assign(static_cast<size_t>(nFat) * epf, kFreeSect);
  fatLoaded_.assign(nFat, false);
  fatDirty_.assign(nFat, false);
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(fat_.size(), kMaxRegSect));
  auto walk = [&](uint32_t start, uint64_t count, std::vector<uint32_t>& chain) -> HRESULT {
    return WalkChain(start, count, chain);
  };

  hr = walk(ReadLe32(h + 48), 0, dirChain_);
  if (FAILED(hr)) return hr;
  if (dirChain_.empty()) return STG_E_DOCFILECORRUPT;
  const uint32_t perDir = ssz_ / kEntrySize;
  entries_.resize(dirChain_.size() * perDir);
  for (size_t c = 0; c < dirChain_.size(); ++c) {
    hr = RawRead(SectorOffset(dirChain_[c]), sect.data(), ssz_);
    if (FAILED(hr)) return hr;
    for (uint32_t k = 0; k < perDir; ++k) {
      const uint8_t* p = sect.data() + k * kEntrySize;
      Entry& e = entries_[c * perDir + k];
      // The length is in bytes and includes the terminator; it is capped to the 64-byte field.
      // "AB" is stored with 6, and the loop stops at the zero unit.
      uint32_t nameBytes = std::min<uint32_t>(Get16(p + 64), 64);
      for (uint32_t i = 0; i + 1 < nameBytes; i += 2) {
        char16_t ch = Get16(p + i);
        if (ch == 0) break;
        e.name.push_back(ch);
      }
      e.type = p[66];
      e.color = p[67];
      e.left = ReadLe32(p + 68);
      e.right = ReadLe32(p + 72);
      e.child = ReadLe32(p + 76);
      e.clsid = GetGuid(p + 80);
      e.state = ReadLe32(p + 96);
      e.ctime = Get64(p + 100);
      e.mtime = Get64(p + 108);
      e.start = ReadLe32(p + 116);
      e.size = Get64(p + 120);
      // Version 3 sizes are 32 bits wide, and the upper half may hold leftovers.
      if (major_ == 3) e.size &= 0xFFFFFFFFu;
      // Unknown types are not an error by themselves; the file is refused below only if a tree
      // links to such an entry.
      if (e.type != kTypeStorage && e.type != kTypeStream && e.type != kTypeRoot)
        e.type = kTypeEmpty;
      e.serial = nextSerial_++;
    }
  }
  dirDirty_.assign(dirChain_.size(), false);
  Entry& root = entries_[0];
  if (root.type != kTypeRoot) return STG_E_DOCFILECORRUPT;

  // Mini FAT.
  hr = walk(ReadLe32(h + 60), 0, miniFatChain_);
  if (FAILED(hr)) return hr;
  miniFat_.resize(miniFatChain_.size() * epf);
  for (size_t c = 0; c < miniFatChain_.size(); ++c) {
    hr = RawRead(SectorOffset(miniFatChain_[c]), sect.data(), ssz_);
    if (FAILED(hr)) return hr;
    for (uint32_t j = 0; j < epf; ++j) miniFat_[c * epf + j] = ReadLe32(sect.data() + 4 * j);
  }
  miniFatDirty_.assign(miniFatChain_.size(), false);

  // Mini stream (the root's data).
  uint64_t rootSectors = DivUp(root.size, ssz_);
  // A stream cannot have more sectors than the FAT has entries, so a damaged size is refused
  // before the walk.
  if (rootSectors > n) return STG_E_DOCFILECORRUPT;
  hr = walk(root.start, rootSectors, root.chain);
  if (FAILED(hr)) return hr;

  // Directory trees: every entry reached once.
  std::vector<bool> seen(entries_.size(), false);
  // Marks entries already reached. A second visit means a circle or an entry with two parents, and
  // the file is refused.
  seen[0] = true;
  std::vector<uint32_t> storages{0};
  std::vector<uint32_t> stack;
  // The list grows while it is walked, since storages found inside others are added, hence the
  // index. The explicit stack keeps a badly unbalanced tree from using up the call stack.
  for (size_t si = 0; si < storages.size(); ++si) {
    uint32_t s = storages[si];
    stack.assign(1, entries_[s].child);
    while (!stack.empty()) {
      uint32_t k = stack.back();
      stack.pop_back();
      if (k == kNoStream) continue;
      if (k >= entries_.size() || seen[k]) return STG_E_DOCFILECORRUPT;
      Entry& e = entries_[k];
      if (e.type != kTypeStorage && e.type != kTypeStream) return STG_E_DOCFILECORRUPT;
      seen[k] = true;
      e.parent = s;
      entries_[s].kids.push_back(k);
      stack.push_back(e.left);
      stack.push_back(e.right);
      if (e.type == kTypeStorage) storages.push_back(k);
    }
    auto& kids = entries_[s].kids;
    // Children are put in name order here, so the order of the tree on disk is not relied on.
    // Equal names keep the order in which they were found.
    std::stable_sort(kids.begin(), kids.end(), [&](uint32_t a, uint32_t b) {
      return CompareNames(entries_[a].name, entries_[b].name) < 0;
    });
  }
  // Stream chains are walked as far as a stream is used.
  for (size_t k = 1; k < entries_.size(); ++k) entries_[k].chainLoaded = entries_[k].type != kTypeStream;
  root.chainLoaded = true;
  // Only a transacted writer takes this snapshot; Commit takes a new one once its header is
  // written.
  if (transacted_ && writable_) return SnapshotCommitted();
  committedUse_.clear();
  return S_OK;
}

// Takes over fd as Open does. Clearing writable_ on failure keeps the destructor from flushing
// half-built tables.
HRESULT File::Create(int fd, bool transacted, uint32_t sectorShift, std::shared_ptr<File>& out) {
  std::shared_ptr<File> f(new (std::nothrow) File());
  if (!f) {
    ::close(fd);
    return STG_E_INSUFFICIENTMEMORY;
  }
  f->fd_ = fd;
  f->writable_ = true;
  f->transacted_ = transacted;
  HRESULT hr = sectorShift == 9 || sectorShift == 12 ? f->InitNew(sectorShift) : STG_E_INVALIDPARAMETER;
  if (FAILED(hr)) {
    f->writable_ = false;
    return hr;
  }
  out = std::move(f);
  return S_OK;
}

// The smallest layout: sector 0 is the FAT, sector 1 the directory, so the first free one is 2.
// With 512-byte sectors Flush makes this 1536 bytes, header included. For a transacted file they
// stay in pending_ until Commit.
HRESULT File::InitNew(uint32_t sectorShift) {
  ClearTables();
  shift_ = sectorShift;
  ssz_ = 1u << sectorShift;
  major_ = sectorShift == 12 ? 4 : 3;
  minor_ = 0x3E;
  fileSize_ = 0;
  const uint32_t epf = ssz_ / 4;
  fat_.assign(epf, kFreeSect);
  fatSectors_.push_back(0);
  fatLoaded_.assign(1, true);
  fatDirty_.assign(1, true);
  fat_[0] = kFatSect;
  fat_[1] = kEndOfChain;
  dirChain_.push_back(1);
  entries_.resize(ssz_ / kEntrySize);
  for (Entry& e : entries_) e.serial = nextSerial_++;
  dirDirty_.assign(1, true);
  Entry& root = entries_[0];
  root.name = u"Root Entry";
  root.type = kTypeRoot;
  root.color = 1;
  root.start = kEndOfChain;
  headerDirty_ = true;
  fatHint_ = 2;
  return Flush();
}

// Fills the first 512 bytes from the tables and needs a directory chain that is not empty. It
// zeroes the place of the writing mark, so Flush has to put the mark in afterwards.
void File::SerializeHeader(uint8_t* h) const {
  std::memset(h, 0, 512);
  std::memcpy(h, kSignature, 8);
  Put16(h + 24, minor_);
  Put16(h + 26, major_);
  Put16(h + 28, 0xFFFE);
  Put16(h + 30, static_cast<uint16_t>(shift_));
  Put16(h + 32, 6);
  // Version 3 files keep 0 in this field.
  Put32(h + 40, major_ == 4 ? static_cast<uint32_t>(dirChain_.size()) : 0);
  Put32(h + 44, static_cast<uint32_t>(fatSectors_.size()));
  Put32(h + 48, dirChain_.front());
  Put32(h + 52, transactionSig_);
  Put32(h + 56, kMiniCutoff);
  Put32(h + 60, miniFatChain_.empty() ? kEndOfChain : miniFatChain_.front());
  Put32(h + 64, static_cast<uint32_t>(miniFatChain_.size()));
  Put32(h + 68, difatSectors_.empty() ? kEndOfChain : difatSectors_.front());
  Put32(h + 72, static_cast<uint32_t>(difatSectors_.size()));
  for (uint32_t i = 0; i < kHeaderDifat; ++i)
    Put32(h + 76 + 4 * i, i < fatSectors_.size() ? fatSectors_[i] : kFreeSect);
}

// Writes the dirty tables, header last. Each dirty flag falls only after its write succeeded, so a
// failed Flush can be called again.
HRESULT File::Flush() {
  if (!writable_ || fd_ < 0) return S_OK;
  if (FAILED(ioError_)) return ioError_;
  const uint32_t epf = ssz_ / 4;
  const uint32_t perDir = ssz_ / kEntrySize;
  HRESULT hr;
  // Done before the directory is written, which would otherwise carry the old links.
  for (uint32_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].treeDirty) RebuildTree(i);
  // Comes before the size is worked out and the tables are written, as both depend on where the
  // tables lie.
  if (transacted_) {
    hr = MoveCommittedTables();
    if (FAILED(hr)) return hr;
    if (FAILED(ioError_)) return ioError_;
  }
  // The file covers every sector in use.
  uint64_t last = fat_.size();
  while (last > 0 && fat_[last - 1] == kFreeSect) --last;
  // One more sector for the header: if sector 9 is the highest in use, last is 10 and the file
  // needs 11 sectors, 5632 bytes at 512 each.
  uint64_t need = (last + 1) << shift_;
  if (fileSize_ < need) {
    if (transacted_) {
      fileSize_ = need;
    } else {
      if (::ftruncate(fd_, static_cast<off_t>(need)) != 0) {
        writeFailed_ = true;
        return ErrnoResult(errno, true);
      }
      fileSize_ = need;
    }
  }
  std::vector<uint8_t> sect(ssz_);
  for (size_t i = 0; i < fatSectors_.size(); ++i) {
    if (!fatDirty_[i]) continue;
    for (uint32_t j = 0; j < epf; ++j) Put32(sect.data() + 4 * j, fat_[i * epf + j]);
    hr = RawWrite(SectorOffset(fatSectors_[i]), sect.data(), ssz_);
    if (FAILED(hr)) return hr;
    fatDirty_[i] = false;
  }
  if (difatDirty_) {
    // The header holds the first 109 FAT sectors, so the DIFAT sectors go on from there. Unused
    // slots are filled with kFreeSect.
    size_t at = kHeaderDifat;
    for (size_t d = 0; d < difatSectors_.size(); ++d) {
      for (uint32_t j = 0; j + 1 < epf; ++j, ++at)
        Put32(sect.data() + 4 * j, at < fatSectors_.size() ? fatSectors_[at] : kFreeSect);
      Put32(sect.data() + 4 * (epf - 1),
            d + 1 < difatSectors_.size() ? difatSectors_[d + 1] : kEndOfChain);
      hr = RawWrite(SectorOffset(difatSectors_[d]), sect.data(), ssz_);
      if (FAILED(hr)) return hr;
    }
    difatDirty_ = false;
  }
  for (size_t i = 0; i < miniFatChain_.size(); ++i) {
    if (!miniFatDirty_[i]) continue;
    for (uint32_t j = 0; j < epf; ++j) Put32(sect.data() + 4 * j, miniFat_[i * epf + j]);
    hr = RawWrite(SectorOffset(miniFatChain_[i]), sect.data(), ssz_);
    if (FAILED(hr)) return hr;
    miniFatDirty_[i] = false;
  }
  for (size_t i = 0; i < dirChain_.size(); ++i) {
    if (!dirDirty_[i]) continue;
    std::memset(sect.data(), 0, ssz_);
    for (uint32_t k = 0; k < perDir; ++k)
      SerializeEntry(static_cast<uint32_t>(i * perDir + k), sect.data() + k * kEntrySize);
    hr = RawWrite(SectorOffset(dirChain_[i]), sect.data(), ssz_);
    if (FAILED(hr)) return hr;
    dirDirty_[i] = false;
  }
  // The table writes above may have set writing_ themselves. The buffer is a full sector, so the
  // rest of a 4096-byte header sector is written as zeros.
  if (headerDirty_ || writing_) {
    std::vector<uint8_t> h(ssz_, 0);
    SerializeHeader(h.data());
    // The mark stays until the session ends (ClearWritingMark).
    if (writing_) Put16(h.data() + kWritingMarkAt, kWritingMark);
    hr = RawWrite(0, h.data(), ssz_);
    if (FAILED(hr)) return hr;
    headerDirty_ = false;
  }
  return S_OK;
}

// Ends a direct session: sync first, then clear the mark. Flush must have run before, or the file
// would look complete with old tables.
HRESULT File::ClearWritingMark() {
  if (!writing_) return S_OK;
  // Everything the header names is durable before the mark goes, by a write of its own.
  if (::fdatasync(fd_) != 0 && errno != EINVAL) {
    writeFailed_ = true;
    return ErrnoResult(errno, true);
  }
  const uint8_t clear[2] = {0, 0};
  HRESULT hr = RawWrite(kWritingMarkAt, clear, sizeof clear);
  if (FAILED(hr)) return hr;
  // Falls only after the write: with writing_ already false, RawWrite would set the mark again.
  writing_ = false;
  return S_OK;
}

HRESULT File::MarkWriting() {
  // The header as it is on disk, with the mark: the first write of a session goes first and is
  // made durable before any other byte changes.
  uint8_t h[512];
  // Set before RawWrite is called below, which would otherwise come back here.
  writing_ = true;
  // Taken from the disk and not from the tables, which may already hold changes whose sectors are
  // not written yet.
  HRESULT hr = RawRead(0, h, sizeof h);
  if (SUCCEEDED(hr)) {
    Put16(h + kWritingMarkAt, kWritingMark);
    hr = RawWrite(0, h, sizeof h);
  }
  if (SUCCEEDED(hr) && ::fdatasync(fd_) != 0 && errno != EINVAL) hr = ErrnoResult(errno, true);
  if (FAILED(hr)) writeFailed_ = true;
  return hr;
}

// Makes the present state durable. Direct files flush and drop the mark; transacted files write
// the pending pages and switch over with the header.
HRESULT File::Commit() {
  if (!writable_) return S_OK;
  // Each commit writes a header of its own: its write is the commit point.
  if (transacted_ && !pending_.empty()) {
    ++transactionSig_;
    headerDirty_ = true;
  }
  HRESULT hr = Flush();
  if (FAILED(hr)) return hr;
  if (!transacted_) {
    hr = ClearWritingMark();
    if (FAILED(hr)) return hr;
  }
  if (transacted_ && !pending_.empty()) {
    // Every page but the header first (none of them is used by the committed state), made
    // durable; then the header.
    transacted_ = false;
    // With transacted_ off, RawWrite goes to the file and not back into pending_, the map this
    // loop walks. The flag is set again before any return.
    for (auto& [page, bytes] : pending_) {
      if (page == 0) continue;
      hr = RawWrite(page << shift_, bytes.data(), bytes.size());
      if (FAILED(hr)) break;
    }
    struct stat st;
    // The last sectors in use may have no pending page, so writing the pages alone can leave the
    // file too short.
    if (SUCCEEDED(hr) && ::fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) < fileSize_ &&
        ::ftruncate(fd_, static_cast<off_t>(fileSize_)) != 0)
      hr = ErrnoResult(errno, true);
    // Without this sync the disk could take the new header before the pages it points to.
    if (SUCCEEDED(hr) && ::fdatasync(fd_) != 0 && errno != EINVAL) hr = ErrnoResult(errno, true);
    auto head = pending_.find(0);
    if (SUCCEEDED(hr) && head != pending_.end()) hr = RawWrite(0, head->second.data(), ssz_);
    transacted_ = true;
    if (FAILED(hr)) return hr;
    // Reached only when all writes succeeded. After a failure the pages stay, so reads still see
    // the changes.
    pending_.clear();
    hr = SnapshotCommitted();
    if (FAILED(hr)) return hr;
  }
  // Makes the header write, or the cleared mark, durable.
  if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) return ErrnoResult(errno, true);
  // From here on Publish accepts a transacted file.
  committed_ = true;
  return S_OK;
}

// Direct writes are already in the file, so there is nothing to take back.
HRESULT File::Revert() {
  if (!transacted_) return S_OK;
  // Must come before Load, or RawRead would serve the dropped pages instead of the committed ones.
  pending_.clear();
  HRESULT hr;
  try {
    hr = Load();
  } catch (const std::bad_alloc&) {
    hr = STG_E_INSUFFICIENTMEMORY;
  }
  return hr;
}

}  // namespace cfb
