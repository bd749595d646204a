#include "ole/CompoundFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace cfb {
namespace {

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kHeaderDifat = 109;
// Reserved header bytes that hold the mark of an unfinished direct write.
constexpr uint32_t kWritingMarkAt = 34;
constexpr uint16_t kWritingMark = 0x5754;
constexpr uint32_t kEntrySize = 128;
// Most bytes of FAT sectors read in one go.
constexpr size_t kFatRunBytes = 64 << 10;
// Bytes of FAT sectors a file grows by at a time.
constexpr size_t kFatGroupBytes = 8 << 10;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}
GUID GetGuid(const uint8_t* p) {
  GUID g;
  g.Data1 = Get32(p);
  g.Data2 = Get16(p + 4);
  g.Data3 = Get16(p + 6);
  std::memcpy(g.Data4, p + 8, 8);
  return g;
}
void PutGuid(uint8_t* p, const GUID& g) {
  Put32(p, g.Data1);
  Put16(p + 4, g.Data2);
  Put16(p + 6, g.Data3);
  std::memcpy(p + 8, g.Data4, 8);
}

char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
      c != 0x17F) {
    // Latin Extended-A pairs: upper case even below 0x138 and odd above it.
    if ((c < 0x138 && (c & 1)) || (c > 0x138 && c < 0x149 && !(c & 1)) ||
        (c > 0x149 && c < 0x178 && (c & 1)) || (c > 0x178 && !(c & 1)))
      return static_cast<char16_t>(c - 1);
  }
  return c;
}

uint64_t DivUp(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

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

int CompareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool ValidName(std::u16string_view name) {
  if (name.empty() || name.size() > 31) return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return false;
  return true;
}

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

void File::ReplaceOnClose(std::string temp, std::string target, int hold) {
  replaceTemp_ = std::move(temp);
  replaceTarget_ = std::move(target);
  holdFd_ = hold;
}

HRESULT File::Publish() {
  bool complete = writable_ && !writeFailed_ && (!transacted_ || committed_);
  HRESULT hr = complete ? S_OK : STG_E_WRITEFAULT;
  if (complete && ::fsync(fd_) != 0) hr = ErrnoResult(errno, true);
  if (SUCCEEDED(hr) && ::rename(replaceTemp_.c_str(), replaceTarget_.c_str()) != 0)
    hr = ErrnoResult(errno, true);
  if (SUCCEEDED(hr))
    SyncFolderOf(replaceTarget_);
  else
    ::unlink(replaceTemp_.c_str());
  replaceTarget_.clear();
  return hr;
}

void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

// ---- byte access ----

HRESULT File::RawRead(uint64_t off, void* buffer, size_t n, bool zeroPastEnd) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    uint64_t page = off >> shift_;
    size_t inPage = static_cast<size_t>(off & (ssz_ - 1));
    size_t len = std::min<size_t>(n, ssz_ - inPage);
    auto it = pending_.empty() ? pending_.end() : pending_.find(page);
    if (it != pending_.end()) {
      std::memcpy(out, it->second.data() + inPage, len);
    } else {
      // Coalesce a run of pages that are not pending.
      if (pending_.empty()) len = n;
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

HRESULT File::RawWrite(uint64_t off, const void* buffer, size_t n) {
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  if (transacted_) {
    while (n > 0) {
      uint64_t page = off >> shift_;
      size_t inPage = static_cast<size_t>(off & (ssz_ - 1));
      size_t len = std::min<size_t>(n, ssz_ - inPage);
      auto it = pending_.find(page);
      if (it == pending_.end()) {
        std::vector<uint8_t> bytes(ssz_);
        HRESULT hr = RawRead(page << shift_, bytes.data(), ssz_, true);
        if (FAILED(hr)) return hr;
        it = pending_.emplace(page, std::move(bytes)).first;
      }
      std::memcpy(it->second.data() + inPage, in, len);
      fileSize_ = std::max<uint64_t>(fileSize_, (page + 1) << shift_);
      in += len;
      off += len;
      n -= len;
    }
    return S_OK;
  }
  if (inPlace_ && !writing_) {
    HRESULT hr = MarkWriting();
    if (FAILED(hr)) return hr;
  }
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(off + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      writeFailed_ = true;
      return ErrnoResult(errno, true);
    }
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

HRESULT File::BigIO(const std::vector<uint32_t>& chain, uint64_t pos, uint8_t* buffer, size_t n,
                    bool write) {
  if (write && transacted_ && n > 0) {
    HRESULT hr = MoveCommitted(chain, pos >> shift_, (pos + n - 1) >> shift_);
    if (FAILED(hr)) return hr;
  }
  while (n > 0) {
    uint64_t i = pos >> shift_;
    if (i >= chain.size()) return STG_E_DOCFILECORRUPT;
    size_t inSect = static_cast<size_t>(pos & (ssz_ - 1));
    size_t len = std::min<size_t>(n, ssz_ - inSect);
    // Extend over sectors that follow each other on disk.
    while (len < n && i + 1 < chain.size() && chain[i + 1] == chain[i] + 1) {
      ++i;
      len = std::min<size_t>(n, len + ssz_);
    }
    uint64_t off = SectorOffset(chain[pos >> shift_]) + inSect;
    HRESULT hr = write ? RawWrite(off, buffer, len) : RawRead(off, buffer, len);
    if (FAILED(hr)) return hr;
    buffer += len;
    pos += len;
    n -= len;
  }
  return S_OK;
}

HRESULT File::MiniIO(const std::vector<uint32_t>& chain, uint64_t pos, uint8_t* buffer, size_t n,
                     bool write) {
  Entry& root = entries_[0];
  while (n > 0) {
    uint64_t i = pos / kMiniSize;
    if (i >= chain.size()) return STG_E_DOCFILECORRUPT;
    size_t inSect = static_cast<size_t>(pos % kMiniSize);
    size_t len = std::min<size_t>(n, kMiniSize - inSect);
    while (len < n && i + 1 < chain.size() && chain[i + 1] == chain[i] + 1) {
      ++i;
      len = std::min<size_t>(n, len + kMiniSize);
    }
    uint64_t off = static_cast<uint64_t>(chain[pos / kMiniSize]) * kMiniSize + inSect;
    if (off + len > (static_cast<uint64_t>(root.chain.size()) << shift_)) return STG_E_DOCFILECORRUPT;
    HRESULT hr = BigIO(root.chain, off, buffer, len, write);
    if (FAILED(hr)) return hr;
    buffer += len;
    pos += len;
    n -= len;
  }
  return S_OK;
}

// ---- loading ----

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

HRESULT File::Load() {
  ClearTables();
  struct stat st;
  if (::fstat(fd_, &st) != 0) return ErrnoResult(errno, false);
  fileSize_ = static_cast<uint64_t>(st.st_size);
  if (fileSize_ < 512) return STG_E_INVALIDHEADER;
  uint8_t h[512];
  shift_ = 9;
  ssz_ = 512;
  HRESULT hr = RawRead(0, h, 512);
  if (FAILED(hr)) return hr;
  if (std::memcmp(h, kSignature, 8) != 0) return STG_E_INVALIDHEADER;
  if (Get16(h + 28) != 0xFFFE) return STG_E_INVALIDHEADER;
  uint16_t shift = Get16(h + 30);
  if (shift != 9 && shift != 12) return STG_E_INVALIDHEADER;
  if (Get16(h + 32) != 6 || Get32(h + 56) != kMiniCutoff) return STG_E_INVALIDHEADER;
  minor_ = Get16(h + 24);
  major_ = Get16(h + 26);
  // Version 3 has 512-byte sectors, version 4 4096-byte ones.
  if ((major_ != 3 || shift != 9) && (major_ != 4 || shift != 12)) return STG_E_INVALIDHEADER;
  shift_ = shift;
  ssz_ = 1u << shift;
  // Left by a direct writer that stopped before its tables were complete.
  if (Get16(h + kWritingMarkAt) == kWritingMark) return STG_E_DOCFILECORRUPT;
  transactionSig_ = Get32(h + 52);
  const uint32_t epf = ssz_ / 4;
  uint64_t fileSectors = fileSize_ <= ssz_ ? 0 : DivUp(fileSize_ - ssz_, ssz_);

  uint32_t nFat = Get32(h + 44);
  if (nFat == 0 || nFat > fileSectors) return STG_E_DOCFILECORRUPT;
  // DIFAT: the header's 109 entries, then the DIFAT sector chain.
  for (uint32_t i = 0; i < kHeaderDifat && fatSectors_.size() < nFat; ++i)
    fatSectors_.push_back(Get32(h + 76 + 4 * i));
  uint32_t difat = Get32(h + 68);
  uint32_t nDifat = Get32(h + 72);
  std::vector<uint8_t> sect(ssz_);
  while (fatSectors_.size() < nFat) {
    if (difat >= fileSectors || difatSectors_.size() >= nDifat ||
        difatSectors_.size() >= fileSectors)
      return STG_E_DOCFILECORRUPT;
    difatSectors_.push_back(difat);
    hr = RawRead(SectorOffset(difat), sect.data(), ssz_);
    if (FAILED(hr)) return hr;
    for (uint32_t i = 0; i + 1 < epf && fatSectors_.size() < nFat; ++i)
      fatSectors_.push_back(Get32(sect.data() + 4 * i));
    difat = Get32(sect.data() + 4 * (epf - 1));
  }
  // FAT sectors are read when first needed.
  for (uint32_t i = 0; i < nFat; ++i)
    if (fatSectors_[i] >= fileSectors) return STG_E_DOCFILECORRUPT;
  fat_.assign(static_cast<size_t>(nFat) * epf, kFreeSect);
  fatLoaded_.assign(nFat, false);
  fatDirty_.assign(nFat, false);
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(fat_.size(), kMaxRegSect));
  auto walk = [&](uint32_t start, uint64_t count, std::vector<uint32_t>& chain) -> HRESULT {
    return WalkChain(start, count, chain);
  };

  hr = walk(Get32(h + 48), 0, dirChain_);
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
      uint32_t nameBytes = std::min<uint32_t>(Get16(p + 64), 64);
      for (uint32_t i = 0; i + 1 < nameBytes; i += 2) {
        char16_t ch = Get16(p + i);
        if (ch == 0) break;
        e.name.push_back(ch);
      }
      e.type = p[66];
      e.color = p[67];
      e.left = Get32(p + 68);
      e.right = Get32(p + 72);
      e.child = Get32(p + 76);
      e.clsid = GetGuid(p + 80);
      e.state = Get32(p + 96);
      e.ctime = Get64(p + 100);
      e.mtime = Get64(p + 108);
      e.start = Get32(p + 116);
      e.size = Get64(p + 120);
      if (major_ == 3) e.size &= 0xFFFFFFFFu;
      if (e.type != kTypeStorage && e.type != kTypeStream && e.type != kTypeRoot)
        e.type = kTypeEmpty;
      e.serial = nextSerial_++;
    }
  }
  dirDirty_.assign(dirChain_.size(), false);
  Entry& root = entries_[0];
  if (root.type != kTypeRoot) return STG_E_DOCFILECORRUPT;

  // Mini FAT.
  hr = walk(Get32(h + 60), 0, miniFatChain_);
  if (FAILED(hr)) return hr;
  miniFat_.resize(miniFatChain_.size() * epf);
  for (size_t c = 0; c < miniFatChain_.size(); ++c) {
    hr = RawRead(SectorOffset(miniFatChain_[c]), sect.data(), ssz_);
    if (FAILED(hr)) return hr;
    for (uint32_t j = 0; j < epf; ++j) miniFat_[c * epf + j] = Get32(sect.data() + 4 * j);
  }
  miniFatDirty_.assign(miniFatChain_.size(), false);

  // Mini stream (the root's data).
  uint64_t rootSectors = DivUp(root.size, ssz_);
  if (rootSectors > n) return STG_E_DOCFILECORRUPT;
  hr = walk(root.start, rootSectors, root.chain);
  if (FAILED(hr)) return hr;

  // Directory trees: every entry reached once.
  std::vector<bool> seen(entries_.size(), false);
  seen[0] = true;
  std::vector<uint32_t> storages{0};
  std::vector<uint32_t> stack;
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
    std::stable_sort(kids.begin(), kids.end(), [&](uint32_t a, uint32_t b) {
      return CompareNames(entries_[a].name, entries_[b].name) < 0;
    });
  }
  // Stream chains are walked as far as a stream is used.
  for (size_t k = 1; k < entries_.size(); ++k) entries_[k].chainLoaded = entries_[k].type != kTypeStream;
  root.chainLoaded = true;
  if (transacted_ && writable_) return SnapshotCommitted();
  committedUse_.clear();
  return S_OK;
}

HRESULT File::LoadFat(size_t i, size_t last) {
  if (fatLoaded_[i]) return S_OK;
  const uint32_t epf = ssz_ / 4;
  const size_t most = std::max<size_t>(1, kFatRunBytes >> shift_);
  last = std::min(last, fatSectors_.size() - 1);
  size_t end = i + 1;
  while (end <= last && end - i < most && !fatLoaded_[end] &&
         fatSectors_[end] == fatSectors_[i] + (end - i))
    ++end;
  std::vector<uint8_t> sect((end - i) * ssz_);
  HRESULT hr = RawRead(SectorOffset(fatSectors_[i]), sect.data(), sect.size());
  if (FAILED(hr) && end > i + 1) {  // the run may reach what a single sector does not
    end = i + 1;
    hr = RawRead(SectorOffset(fatSectors_[i]), sect.data(), ssz_);
  }
  if (FAILED(hr)) return hr;
  for (size_t k = i; k < end; ++k) {
    const uint8_t* p = sect.data() + (k - i) * ssz_;
    for (uint32_t j = 0; j < epf; ++j) fat_[k * epf + j] = Get32(p + 4 * j);
    fatLoaded_[k] = true;
  }
  return S_OK;
}

HRESULT File::LoadFatFor(uint32_t s, uint64_t ahead) {
  const uint32_t epf = ssz_ / 4;
  if (s >= fat_.size() || fatLoaded_[s / epf]) return S_OK;
  const uint64_t far = std::min<uint64_t>(s + ahead, fat_.size() - 1);
  return LoadFat(s / epf, static_cast<size_t>(far / epf));
}

HRESULT File::FatAt(uint32_t s, uint32_t& v) {
  if (s >= fat_.size()) return STG_E_DOCFILECORRUPT;
  HRESULT hr = LoadFat(s / (ssz_ / 4));
  if (FAILED(hr)) return hr;
  v = fat_[s];
  return S_OK;
}

namespace {

// A bit per sector: a chain walk's sectors seen (a cycle is a damaged file).
bool TestAndSet(std::vector<uint64_t>& bits, uint32_t s) {
  uint64_t& word = bits[s >> 6];
  const uint64_t bit = uint64_t(1) << (s & 63);
  if (word & bit) return true;
  word |= bit;
  return false;
}

}  // namespace

HRESULT File::WalkChain(uint32_t start, uint64_t count, std::vector<uint32_t>& chain) {
  chain.clear();
  const size_t n = std::min<size_t>(fat_.size(), kMaxRegSect);
  if (count > n) return STG_E_DOCFILECORRUPT;
  std::vector<uint64_t> seen((n + 63) / 64, 0);
  uint32_t cur = start;
  // Exactly `count` sectors, or up to the end of the chain when count is 0.
  while (count == 0 ? cur != kEndOfChain : chain.size() < count) {
    if (cur >= n || TestAndSet(seen, cur)) return STG_E_DOCFILECORRUPT;
    chain.push_back(cur);
    HRESULT hr = count ? LoadFatFor(cur, count - chain.size()) : S_OK;
    if (SUCCEEDED(hr)) hr = FatAt(cur, cur);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT File::EnsureChain(uint32_t idx) {
  Entry& e = entries_[idx];
  if (e.chainLoaded) return S_OK;
  std::vector<uint32_t> chain;
  if (IsMini(idx, e.size)) {
    const uint64_t miniCount = std::min<uint64_t>(DivUp(entries_[0].size, kMiniSize), miniFat_.size());
    uint64_t count = DivUp(e.size, kMiniSize);
    if (count > miniCount) return STG_E_DOCFILECORRUPT;
    std::vector<uint64_t> seen(static_cast<size_t>((miniCount + 63) / 64), 0);
    uint32_t cur = e.start;
    for (uint64_t i = 0; i < count; ++i) {
      if (cur >= miniCount || TestAndSet(seen, cur)) return STG_E_DOCFILECORRUPT;
      chain.push_back(cur);
      cur = miniFat_[cur];
    }
  } else {
    return WalkStreamChain(idx, DivUp(e.size, ssz_));
  }
  e.chain = std::move(chain);
  e.chainLoaded = true;
  return S_OK;
}

HRESULT File::WalkStreamChain(uint32_t idx, uint64_t want) {
  Entry& e = entries_[idx];
  if (e.chainLoaded) return S_OK;
  const uint64_t total = DivUp(e.size, ssz_);
  const size_t n = std::min<size_t>(fat_.size(), kMaxRegSect);
  if (total > n) return STG_E_DOCFILECORRUPT;
  want = std::min(want, total);
  if (e.chain.empty()) e.walked.assign((n + 63) / 64, 0);
  if (e.chain.capacity() < want)
    e.chain.reserve(static_cast<size_t>(std::min(total, std::max<uint64_t>(want, 2 * e.chain.capacity()))));
  const uint32_t fatShift = shift_ - 2;  // FAT entries a FAT sector holds: 2^fatShift
  uint32_t cur = e.chain.empty() ? e.start : e.chainNext;
  while (e.chain.size() < want) {
    if (cur >= n) return STG_E_DOCFILECORRUPT;
    if (!fatLoaded_[cur >> fatShift]) {
      HRESULT hr = LoadFatFor(cur, want - e.chain.size() - 1);
      if (SUCCEEDED(hr)) hr = LoadFat(cur >> fatShift);
      if (FAILED(hr)) return hr;  // nothing taken: a later walk starts here again
    }
    if (TestAndSet(e.walked, cur)) return STG_E_DOCFILECORRUPT;
    e.chain.push_back(cur);
    e.chainNext = cur = fat_[cur];
  }
  if (e.chain.size() == total) {
    e.chainLoaded = true;
    std::vector<uint64_t>().swap(e.walked);
  }
  return S_OK;
}


// ---- creation ----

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

// ---- table updates ----

void File::SetFat(uint32_t s, uint32_t v) {
  HRESULT hr = LoadFat(s / (ssz_ / 4));
  if (FAILED(hr)) {
    ioError_ = hr;  // reported by the next Flush
    return;
  }
  fat_[s] = v;
  fatDirty_[s / (ssz_ / 4)] = true;
  if (v == kFreeSect && s < fatHint_) fatHint_ = s;
}

void File::SetMiniFat(uint32_t s, uint32_t v) {
  miniFat_[s] = v;
  miniFatDirty_[s / (ssz_ / 4)] = true;
  if (v == kFreeSect && s < miniHint_) miniHint_ = s;
}

void File::MarkEntry(uint32_t idx) { dirDirty_[idx / (ssz_ / kEntrySize)] = true; }

HRESULT File::GrowFat() {
  const uint32_t epf = ssz_ / 4;
  const uint64_t base = fat_.size();
  // FAT sectors come kFatGroupBytes at a time, side by side at the start of the sectors they
  // map, so that a walk along a chain reads them in runs.
  uint64_t group = std::max<uint64_t>(1, kFatGroupBytes >> shift_);
  while (group > 1 && base + group * epf >= kMaxRegSect) group /= 2;
  if (base + group * epf >= kMaxRegSect) return STG_E_MEDIUMFULL;
  fat_.resize(base + group * epf, kFreeSect);
  for (uint64_t k = 0; k < group; ++k) {
    fatSectors_.push_back(static_cast<uint32_t>(base + k));
    fatLoaded_.push_back(true);
    fatDirty_.push_back(true);
  }
  for (uint64_t k = 0; k < group; ++k) SetFat(static_cast<uint32_t>(base + k), kFatSect);
  headerDirty_ = true;
  // A FAT sector beyond the header's list is named in a DIFAT sector, old or new.
  if (fatSectors_.size() > kHeaderDifat) difatDirty_ = true;
  uint64_t next = base + group;
  while (fatSectors_.size() > kHeaderDifat + difatSectors_.size() * (epf - 1)) {
    // One more DIFAT sector, taken from the sectors the new FAT sectors just added.
    uint32_t d = static_cast<uint32_t>(next++);
    SetFat(d, kDifSect);
    difatSectors_.push_back(d);
    difatDirty_ = true;
  }
  if (fatHint_ > base) fatHint_ = static_cast<uint32_t>(base);
  return S_OK;
}

// ---- transacted writing: the committed state is never written over ----

HRESULT File::SnapshotCommitted() {
  committedUse_.assign(fat_.size(), false);
  for (size_t i = 0; i < fatSectors_.size(); ++i) {
    HRESULT hr = LoadFat(i, fatSectors_.size() - 1);
    if (FAILED(hr)) return hr;
  }
  for (size_t s = 0; s < fat_.size(); ++s) committedUse_[s] = fat_[s] != kFreeSect;
  return S_OK;
}

// A sector of a chain moves to a free one: its bytes are copied there (pending) and the links
// that named it name the new one.
HRESULT File::MoveSector(std::vector<uint32_t>& chain, size_t i, bool copy, uint32_t* start) {
  uint32_t n;
  HRESULT hr = AllocSector(n);
  if (FAILED(hr)) return hr;
  const uint32_t old = chain[i];
  if (copy) {
    std::vector<uint8_t> bytes(ssz_);
    hr = RawRead(SectorOffset(old), bytes.data(), ssz_);
    if (SUCCEEDED(hr)) hr = RawWrite(SectorOffset(n), bytes.data(), ssz_);
    if (FAILED(hr)) return hr;
  }
  SetFat(n, i + 1 < chain.size() ? chain[i + 1] : kEndOfChain);
  if (i > 0)
    SetFat(chain[i - 1], n);
  else if (start)
    *start = n;
  SetFat(old, kFreeSect);
  chain[i] = n;
  return S_OK;
}

HRESULT File::MoveCommitted(const std::vector<uint32_t>& chain, uint64_t first, uint64_t last) {
  // The chain belongs to an entry (a stream, or the root's mini stream).
  Entry* owner = nullptr;
  uint32_t idx = 0;
  for (uint32_t k = 0; k < entries_.size(); ++k)
    if (&entries_[k].chain == &chain) {
      owner = &entries_[k];
      idx = k;
      break;
    }
  if (!owner) return STG_E_INVALIDPARAMETER;
  for (uint64_t i = first; i <= last && i < owner->chain.size(); ++i) {
    if (!Committed(owner->chain[i])) continue;
    uint32_t start = owner->start;
    HRESULT hr = MoveSector(owner->chain, static_cast<size_t>(i), true, &start);
    if (FAILED(hr)) return hr;
    if (start != owner->start) owner->start = start;
    MarkEntry(idx);
  }
  return S_OK;
}

// Before a transacted commit writes its tables: every changed table sector that the committed
// state uses moves to a free one. Moving sectors changes the FAT, so this runs until no changed
// FAT or DIFAT sector is a committed one.
HRESULT File::MoveCommittedTables() {
  HRESULT hr;
  // Changed sectors of the directory and mini FAT chains (their starts are in the header).
  for (auto [chain, dirty] : {std::pair{&dirChain_, &dirDirty_}, std::pair{&miniFatChain_, &miniFatDirty_}})
    for (size_t i = 0; i < chain->size(); ++i) {
      if (!(*dirty)[i] || !Committed((*chain)[i])) continue;
      if (FAILED(hr = MoveSector(*chain, i, false, nullptr))) return hr;
      headerDirty_ = true;
    }
  // A FAT or DIFAT sector moves to a free sector marked with its kind. The table is named, not
  // the element: taking a sector can grow both tables (and move their storage).
  auto moveTable = [&](std::vector<uint32_t>& table, size_t i, uint32_t mark) -> HRESULT {
    uint32_t n;
    HRESULT r = AllocSector(n);
    if (FAILED(r)) return r;
    SetFat(n, mark);
    SetFat(table[i], kFreeSect);
    table[i] = n;
    headerDirty_ = true;
    return S_OK;
  };
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t i = 0; i < fatSectors_.size(); ++i) {
      if (!fatDirty_[i] || !Committed(fatSectors_[i])) continue;
      if (FAILED(hr = moveTable(fatSectors_, i, kFatSect))) return hr;
      if (i >= kHeaderDifat) difatDirty_ = true;
      moved = true;
    }
    for (size_t d = 0; difatDirty_ && d < difatSectors_.size(); ++d) {
      if (!Committed(difatSectors_[d])) continue;
      if (FAILED(hr = moveTable(difatSectors_, d, kDifSect))) return hr;
      moved = true;
    }
  }
  return S_OK;
}

HRESULT File::AllocSector(uint32_t& out) {
  for (;;) {
    const uint32_t epf = ssz_ / 4;
    for (size_t s = fatHint_; s < fat_.size(); ++s) {
      if (s % epf == 0 || s == fatHint_) {
        HRESULT hr = LoadFat(s / epf);
        if (FAILED(hr)) return hr;
      }
      if (fat_[s] == kFreeSect && !Committed(static_cast<uint32_t>(s))) {
        fatHint_ = static_cast<uint32_t>(s + 1);
        out = static_cast<uint32_t>(s);
        SetFat(out, kEndOfChain);
        return S_OK;
      }
    }
    fatHint_ = static_cast<uint32_t>(fat_.size());
    HRESULT hr = GrowFat();
    if (FAILED(hr)) return hr;
  }
}

// Grows or shrinks an entry's chain of sectors (mini sectors when mini) to count links.
HRESULT File::ResizeSectors(Entry& e, uint64_t count, bool mini) {
  auto link = [&](uint32_t at, uint32_t v) {
    if (mini)
      SetMiniFat(at, v);
    else
      SetFat(at, v);
  };
  std::vector<uint32_t>& chain = e.chain;
  while (chain.size() > count) {
    link(chain.back(), kFreeSect);
    chain.pop_back();
  }
  // Streams written a piece at a time grow by a few sectors per write: room grows
  // geometrically, not to each new count.
  if (chain.capacity() < count)
    chain.reserve(std::max<uint64_t>(count, chain.capacity() + chain.capacity() / 2));
  while (chain.size() < count) {
    uint32_t s;
    HRESULT hr = mini ? AllocMini(s) : AllocSector(s);
    if (FAILED(hr)) return hr;
    if (!chain.empty()) link(chain.back(), s);
    chain.push_back(s);
  }
  if (!chain.empty()) link(chain.back(), kEndOfChain);
  e.start = chain.empty() ? kEndOfChain : chain.front();
  return S_OK;
}

HRESULT File::ResizeBig(Entry& e, uint64_t count) { return ResizeSectors(e, count, false); }

HRESULT File::ResizeMini(Entry& e, uint64_t count) { return ResizeSectors(e, count, true); }

HRESULT File::AllocMini(uint32_t& out) {
  Entry& root = entries_[0];
  uint64_t count = DivUp(root.size, kMiniSize);
  for (uint64_t m = miniHint_; m < count && m < miniFat_.size(); ++m) {
    if (miniFat_[m] == kFreeSect) {
      miniHint_ = static_cast<uint32_t>(m + 1);
      out = static_cast<uint32_t>(m);
      SetMiniFat(out, kEndOfChain);
      return S_OK;
    }
  }
  // Append a mini sector to the mini stream.
  uint64_t m = count;
  if (m >= 0xFFFFFFF0u) return STG_E_MEDIUMFULL;
  if (m >= miniFat_.size()) {
    uint32_t s;
    HRESULT hr = AllocSector(s);
    if (FAILED(hr)) return hr;
    if (!miniFatChain_.empty()) SetFat(miniFatChain_.back(), s);
    miniFatChain_.push_back(s);
    miniFat_.resize(miniFat_.size() + ssz_ / 4, kFreeSect);
    miniFatDirty_.push_back(true);
    headerDirty_ = true;
  }
  HRESULT hr = ResizeBig(root, DivUp((m + 1) * kMiniSize, ssz_));
  if (FAILED(hr)) return hr;
  root.size = (m + 1) * kMiniSize;
  MarkEntry(0);
  miniHint_ = static_cast<uint32_t>(m + 1);
  out = static_cast<uint32_t>(m);
  SetMiniFat(out, kEndOfChain);
  return S_OK;
}

HRESULT File::FreeChain(uint32_t idx) {
  HRESULT loaded = EnsureChain(idx);
  Entry& e = entries_[idx];
  if (FAILED(loaded)) {  // a damaged chain: its sectors are left as they are
    e.size = 0;
    e.start = kEndOfChain;
    e.chain.clear();
    e.chainLoaded = true;
    MarkEntry(idx);
    return loaded;
  }
  HRESULT hr = IsMini(idx, e.size) ? ResizeMini(e, 0) : ResizeBig(e, 0);
  e.size = 0;
  MarkEntry(idx);
  return hr;
}

HRESULT File::ResizeChain(uint32_t idx, uint64_t size) {
  HRESULT loaded = EnsureChain(idx);
  if (FAILED(loaded)) return loaded;
  Entry& e = entries_[idx];
  bool oldMini = IsMini(idx, e.size), newMini = IsMini(idx, size);
  HRESULT hr;
  if (oldMini == newMini) {
    hr = newMini ? ResizeMini(e, DivUp(size, kMiniSize)) : ResizeBig(e, DivUp(size, ssz_));
    if (SUCCEEDED(hr)) e.size = size;
    MarkEntry(idx);
    return hr;
  }
  // Moving between the mini stream and ordinary sectors: the kept part is below 4096 bytes.
  size_t keep = static_cast<size_t>(std::min<uint64_t>(e.size, size));
  std::vector<uint8_t> tmp(keep);
  if (keep) {
    hr = oldMini ? MiniIO(e.chain, 0, tmp.data(), keep, false)
                 : BigIO(e.chain, 0, tmp.data(), keep, false);
    if (FAILED(hr)) return hr;
  }
  std::vector<uint32_t> oldChain = std::move(e.chain);
  e.chain.clear();
  hr = newMini ? ResizeMini(e, DivUp(size, kMiniSize)) : ResizeBig(e, DivUp(size, ssz_));
  std::vector<uint32_t> newChain = std::move(e.chain);
  if (FAILED(hr)) {
    // Give back what was taken and keep the old data.
    e.chain = std::move(newChain);
    if (newMini) ResizeMini(e, 0); else ResizeBig(e, 0);
    e.chain = std::move(oldChain);
    e.start = e.chain.empty() ? kEndOfChain : e.chain.front();
    return hr;
  }
  e.chain = std::move(oldChain);
  if (oldMini) ResizeMini(e, 0); else ResizeBig(e, 0);
  e.chain = std::move(newChain);
  e.start = e.chain.empty() ? kEndOfChain : e.chain.front();
  e.size = size;
  MarkEntry(idx);
  if (keep) {
    hr = newMini ? MiniIO(e.chain, 0, tmp.data(), keep, true)
                 : BigIO(e.chain, 0, tmp.data(), keep, true);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

uint64_t File::MaxStreamSize() const {
  return major_ == 3 ? 0x7FFFFFFFull : (1ull << 40);
}

// ---- element operations ----

bool File::IsAncestor(uint32_t ancestor, uint32_t idx) const {
  for (uint32_t i = idx, guard = 0; i != kNoStream && guard <= entries_.size(); ++guard) {
    if (i == ancestor) return true;
    i = entries_[i].parent;
  }
  return false;
}

HRESULT File::Find(uint32_t storage, std::u16string_view name, uint32_t& idx) const {
  const auto& kids = entries_[storage].kids;
  auto it = std::lower_bound(kids.begin(), kids.end(), name, [&](uint32_t k, std::u16string_view n) {
    return CompareNames(entries_[k].name, n) < 0;
  });
  if (it == kids.end() || CompareNames(entries_[*it].name, name) != 0) return STG_E_FILENOTFOUND;
  idx = *it;
  return S_OK;
}

HRESULT File::AddDirSector() {
  uint32_t s;
  HRESULT hr = AllocSector(s);
  if (FAILED(hr)) return hr;
  SetFat(dirChain_.back(), s);
  dirChain_.push_back(s);
  dirDirty_.push_back(true);
  size_t base = entries_.size();
  entries_.resize(base + ssz_ / kEntrySize);
  for (size_t i = base; i < entries_.size(); ++i) entries_[i].serial = nextSerial_++;
  headerDirty_ = true;
  return S_OK;
}

HRESULT File::Add(uint32_t storage, std::u16string_view name, uint8_t type, uint32_t& idx) {
  if (!writable_) return STG_E_ACCESSDENIED;
  if (!ValidName(name)) return STG_E_INVALIDNAME;
  uint32_t existing;
  if (SUCCEEDED(Find(storage, name, existing))) return STG_E_FILEALREADYEXISTS;
  uint32_t free = kNoStream;
  for (uint32_t i = 1; i < entries_.size(); ++i)
    if (entries_[i].type == kTypeEmpty && entries_[i].parent == kNoStream) {
      free = i;
      break;
    }
  if (free == kNoStream) {
    free = static_cast<uint32_t>(entries_.size());
    HRESULT hr = AddDirSector();
    if (FAILED(hr)) return hr;
  }
  Entry& e = entries_[free];
  uint64_t serial = e.serial;
  e = Entry();
  e.serial = serial;
  e.name = std::u16string(name);
  e.type = type;
  e.parent = storage;
  if (type == kTypeStorage) {
    FILETIME now;
    CoFileTimeNow(&now);
    e.ctime = e.mtime = now.dwLowDateTime | (static_cast<uint64_t>(now.dwHighDateTime) << 32);
  }
  auto& kids = entries_[storage].kids;
  auto it = std::lower_bound(kids.begin(), kids.end(), name, [&](uint32_t k, std::u16string_view n) {
    return CompareNames(entries_[k].name, n) < 0;
  });
  kids.insert(it, free);
  entries_[storage].treeDirty = true;
  MarkEntry(free);
  idx = free;
  return S_OK;
}

HRESULT File::Remove(uint32_t idx) {
  if (!writable_) return STG_E_ACCESSDENIED;
  if (idx == 0 || idx >= entries_.size()) return STG_E_INVALIDPARAMETER;
  // Free the subtree, children first.
  std::vector<uint32_t> order{idx};
  for (size_t i = 0; i < order.size(); ++i)
    for (uint32_t k : entries_[order[i]].kids) order.push_back(k);
  HRESULT result = S_OK;
  for (size_t i = order.size(); i-- > 0;) {
    uint32_t k = order[i];
    if (entries_[k].type == kTypeStream) {
      HRESULT hr = FreeChain(k);
      if (FAILED(hr)) result = hr;
    }
  }
  uint32_t parent = entries_[idx].parent;
  auto& kids = entries_[parent].kids;
  kids.erase(std::remove(kids.begin(), kids.end(), idx), kids.end());
  entries_[parent].treeDirty = true;
  for (uint32_t k : order) {
    Entry& e = entries_[k];
    e = Entry();
    e.serial = nextSerial_++;
    MarkEntry(k);
  }
  return result;
}

HRESULT File::Rename(uint32_t idx, std::u16string_view name) {
  if (!writable_) return STG_E_ACCESSDENIED;
  if (!ValidName(name)) return STG_E_INVALIDNAME;
  uint32_t parent = entries_[idx].parent, other;
  if (SUCCEEDED(Find(parent, name, other)) && other != idx) return STG_E_FILEALREADYEXISTS;
  entries_[idx].name = std::u16string(name);
  auto& kids = entries_[parent].kids;
  std::stable_sort(kids.begin(), kids.end(), [&](uint32_t a, uint32_t b) {
    return CompareNames(entries_[a].name, entries_[b].name) < 0;
  });
  entries_[parent].treeDirty = true;
  MarkEntry(idx);
  return S_OK;
}

HRESULT File::SetClass(uint32_t idx, const GUID& clsid) {
  if (!writable_) return STG_E_ACCESSDENIED;
  entries_[idx].clsid = clsid;
  MarkEntry(idx);
  return S_OK;
}

HRESULT File::SetState(uint32_t idx, uint32_t bits, uint32_t mask) {
  if (!writable_) return STG_E_ACCESSDENIED;
  entries_[idx].state = (entries_[idx].state & ~mask) | (bits & mask);
  MarkEntry(idx);
  return S_OK;
}

HRESULT File::SetTimes(uint32_t idx, const FILETIME* ctime, const FILETIME* mtime) {
  if (!writable_) return STG_E_ACCESSDENIED;
  Entry& e = entries_[idx];
  if (e.type == kTypeStream) return S_OK;  // streams carry no times
  if (ctime) e.ctime = ctime->dwLowDateTime | (static_cast<uint64_t>(ctime->dwHighDateTime) << 32);
  if (mtime) e.mtime = mtime->dwLowDateTime | (static_cast<uint64_t>(mtime->dwHighDateTime) << 32);
  MarkEntry(idx);
  return S_OK;
}

// ---- stream data ----

HRESULT File::ReadAt(uint32_t idx, uint64_t pos, void* buffer, size_t n, size_t& got) {
  got = 0;
  Entry& e = entries_[idx];
  if (pos >= e.size || n == 0) return S_OK;
  size_t len = static_cast<size_t>(std::min<uint64_t>(n, e.size - pos));
  const bool mini = IsMini(idx, e.size);
  // A read walks a stream's chain only as far as it reaches.
  HRESULT loaded = mini ? EnsureChain(idx) : WalkStreamChain(idx, DivUp(pos + len, ssz_));
  if (FAILED(loaded)) return loaded;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  HRESULT hr = mini ? MiniIO(e.chain, pos, out, len, false) : BigIO(e.chain, pos, out, len, false);
  if (FAILED(hr)) return hr;
  got = len;
  return S_OK;
}

HRESULT File::WriteAt(uint32_t idx, uint64_t pos, const void* buffer, size_t n) {
  if (!writable_) return STG_E_ACCESSDENIED;
  if (n == 0) return S_OK;
  HRESULT loaded = EnsureChain(idx);
  if (FAILED(loaded)) return loaded;
  Entry& e = entries_[idx];
  if (pos > MaxStreamSize() || n > MaxStreamSize() - pos) return STG_E_MEDIUMFULL;
  uint64_t old = e.size;
  if (pos + n > old) {
    HRESULT hr = ResizeChain(idx, pos + n);
    if (FAILED(hr)) return hr;
    if (pos > old) {  // the gap reads as zeros
      std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(pos - old, 1 << 16)));
      for (uint64_t at = old; at < pos;) {
        size_t len = static_cast<size_t>(std::min<uint64_t>(zeros.size(), pos - at));
        hr = IsMini(idx, e.size) ? MiniIO(e.chain, at, zeros.data(), len, true)
                                 : BigIO(e.chain, at, zeros.data(), len, true);
        if (FAILED(hr)) return hr;
        at += len;
      }
    }
  }
  uint8_t* in = const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer));
  return IsMini(idx, e.size) ? MiniIO(e.chain, pos, in, n, true) : BigIO(e.chain, pos, in, n, true);
}

HRESULT File::SetSize(uint32_t idx, uint64_t size) {
  if (!writable_) return STG_E_ACCESSDENIED;
  if (size > MaxStreamSize()) return STG_E_MEDIUMFULL;
  Entry& e = entries_[idx];
  uint64_t old = e.size;
  if (size == old) return S_OK;
  HRESULT hr = ResizeChain(idx, size);
  if (FAILED(hr) || size <= old) return hr;
  // New bytes read as zeros.
  std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(size - old, 1 << 16)));
  for (uint64_t at = old; at < size;) {
    size_t len = static_cast<size_t>(std::min<uint64_t>(zeros.size(), size - at));
    hr = WriteAt(idx, at, zeros.data(), len);
    if (FAILED(hr)) return hr;
    at += len;
  }
  return S_OK;
}

// ---- writing the tables ----

void File::RebuildTree(uint32_t storage) {
  Entry& s = entries_[storage];
  s.treeDirty = false;
  const auto& kids = s.kids;
  size_t n = kids.size();
  bool perfect = ((n + 1) & n) == 0;
  auto set = [&](uint32_t idx, uint32_t left, uint32_t right, uint8_t color) {
    Entry& e = entries_[idx];
    if (e.left != left || e.right != right || e.color != color) {
      e.left = left;
      e.right = right;
      e.color = color;
      MarkEntry(idx);
    }
  };
  // Midpoint tree: every path ends at depth maxDepth or maxDepth + 1; the nodes of an
  // incomplete last level are red, all others black.
  struct Frame {
    size_t lo, hi;
    int depth;
  };
  std::vector<std::pair<Frame, uint32_t*>> work;
  uint32_t rootIdx = kNoStream;
  std::vector<uint32_t> lefts(n, kNoStream), rights(n, kNoStream);
  std::vector<int> depths(n, 0);
  work.push_back({{0, n, 0}, &rootIdx});
  while (!work.empty()) {
    auto [f, slot] = work.back();
    work.pop_back();
    if (f.lo >= f.hi) {
      *slot = kNoStream;
      continue;
    }
    size_t mid = f.lo + (f.hi - f.lo) / 2;
    *slot = static_cast<uint32_t>(mid);
    depths[mid] = f.depth;
    work.push_back({{f.lo, mid, f.depth + 1}, &lefts[mid]});
    work.push_back({{mid + 1, f.hi, f.depth + 1}, &rights[mid]});
  }
  int deepest = 0;
  for (size_t i = 0; i < n; ++i) deepest = std::max(deepest, depths[i]);
  for (size_t i = 0; i < n; ++i) {
    uint32_t l = lefts[i] == kNoStream ? kNoStream : kids[lefts[i]];
    uint32_t r = rights[i] == kNoStream ? kNoStream : kids[rights[i]];
    uint8_t color = (!perfect && depths[i] == deepest) ? 0 : 1;
    set(kids[i], l, r, color);
  }
  uint32_t child = rootIdx == kNoStream ? kNoStream : kids[rootIdx];
  if (s.child != child) {
    s.child = child;
    MarkEntry(storage);
  }
}

void File::SerializeEntry(uint32_t idx, uint8_t* p) const {
  const Entry& e = entries_[idx];
  std::memset(p, 0, kEntrySize);
  if (e.type == kTypeEmpty) {
    Put32(p + 68, kNoStream);
    Put32(p + 72, kNoStream);
    Put32(p + 76, kNoStream);
    return;
  }
  size_t len = std::min<size_t>(e.name.size(), 31);
  for (size_t i = 0; i < len; ++i) Put16(p + 2 * i, e.name[i]);
  Put16(p + 64, static_cast<uint16_t>(2 * (len + 1)));
  p[66] = e.type;
  p[67] = e.color;
  Put32(p + 68, e.left);
  Put32(p + 72, e.right);
  Put32(p + 76, e.child);
  PutGuid(p + 80, e.clsid);
  Put32(p + 96, e.state);
  Put64(p + 100, e.ctime);
  Put64(p + 108, e.mtime);
  Put32(p + 116, e.type == kTypeStorage ? 0 : e.start);
  Put64(p + 120, e.type == kTypeStorage ? 0 : e.size);
}

void File::SerializeHeader(uint8_t* h) const {
  std::memset(h, 0, 512);
  std::memcpy(h, kSignature, 8);
  Put16(h + 24, minor_);
  Put16(h + 26, major_);
  Put16(h + 28, 0xFFFE);
  Put16(h + 30, static_cast<uint16_t>(shift_));
  Put16(h + 32, 6);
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

HRESULT File::Flush() {
  if (!writable_ || fd_ < 0) return S_OK;
  if (FAILED(ioError_)) return ioError_;
  const uint32_t epf = ssz_ / 4;
  const uint32_t perDir = ssz_ / kEntrySize;
  HRESULT hr;
  for (uint32_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].treeDirty) RebuildTree(i);
  if (transacted_) {
    hr = MoveCommittedTables();
    if (FAILED(hr)) return hr;
    if (FAILED(ioError_)) return ioError_;
  }
  // The file covers every sector in use.
  uint64_t last = fat_.size();
  while (last > 0 && fat_[last - 1] == kFreeSect) --last;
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
  writing_ = false;
  return S_OK;
}

HRESULT File::MarkWriting() {
  // The header as it is on disk, with the mark: the first write of a session goes first and is
  // made durable before any other byte changes.
  uint8_t h[512];
  writing_ = true;
  HRESULT hr = RawRead(0, h, sizeof h);
  if (SUCCEEDED(hr)) {
    Put16(h + kWritingMarkAt, kWritingMark);
    hr = RawWrite(0, h, sizeof h);
  }
  if (SUCCEEDED(hr) && ::fdatasync(fd_) != 0 && errno != EINVAL) hr = ErrnoResult(errno, true);
  if (FAILED(hr)) writeFailed_ = true;
  return hr;
}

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
    for (auto& [page, bytes] : pending_) {
      if (page == 0) continue;
      hr = RawWrite(page << shift_, bytes.data(), bytes.size());
      if (FAILED(hr)) break;
    }
    struct stat st;
    if (SUCCEEDED(hr) && ::fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) < fileSize_ &&
        ::ftruncate(fd_, static_cast<off_t>(fileSize_)) != 0)
      hr = ErrnoResult(errno, true);
    if (SUCCEEDED(hr) && ::fdatasync(fd_) != 0 && errno != EINVAL) hr = ErrnoResult(errno, true);
    auto head = pending_.find(0);
    if (SUCCEEDED(hr) && head != pending_.end()) hr = RawWrite(0, head->second.data(), ssz_);
    transacted_ = true;
    if (FAILED(hr)) return hr;
    pending_.clear();
    hr = SnapshotCommitted();
    if (FAILED(hr)) return hr;
  }
  if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) return ErrnoResult(errno, true);
  committed_ = true;
  return S_OK;
}

HRESULT File::Revert() {
  if (!transacted_) return S_OK;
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
