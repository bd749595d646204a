#pragma once
// The compound-file format engine behind the storage and stream objects: header, FAT, DIFAT,
// mini FAT and mini stream, directory with its red-black trees. Data is written in place; the
// tables are kept in memory and only their changed sectors are written back.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ole/ole.h"

namespace cfb {

constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniSize = 64;

constexpr uint8_t kTypeEmpty = 0;
constexpr uint8_t kTypeStorage = 1;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;

// The format's name order: shorter names first, then code units compared upper-cased.
int CompareNames(std::u16string_view a, std::u16string_view b);
// Valid element name: 1 to 31 code units, none of '/', '\\', ':', '!'.
bool ValidName(std::u16string_view name);

struct Entry {
  std::u16string name;
  uint8_t type = kTypeEmpty;
  uint8_t color = 1;
  uint32_t left = kNoStream;
  uint32_t right = kNoStream;
  uint32_t child = kNoStream;
  GUID clsid{};
  uint32_t state = 0;
  uint64_t ctime = 0;
  uint64_t mtime = 0;
  uint32_t start = kEndOfChain;
  uint64_t size = 0;
  // In memory only.
  uint32_t parent = kNoStream;
  std::vector<uint32_t> kids;   // storages: children, in name order
  std::vector<uint32_t> chain;  // streams and root: sectors (mini sectors for small streams)
  bool treeDirty = false;
  bool chainLoaded = true;  // false until a stream's chain has been walked to its end
  uint32_t chainNext = kEndOfChain;  // while the chain is walked in part: the sector after it
  std::vector<uint64_t> walked;  // while the chain is walked in part: a bit per sector seen
  uint64_t serial = 0;
};

// Byte access to the file; a transacted file keeps changed pages in memory until Commit.
class File {
 public:
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Takes the descriptor (closed with the object).
  static HRESULT Open(int fd, bool writable, bool transacted, std::shared_ptr<File>& out);
  // A new file of sectors of 1 << sectorShift bytes: 9 (version 3) or 12 (version 4).
  static HRESULT Create(int fd, bool transacted, uint32_t sectorShift, std::shared_ptr<File>& out);

  bool Writable() const { return writable_; }
  bool Transacted() const { return transacted_; }
  int Fd() const { return fd_; }
  uint32_t EntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  const Entry& At(uint32_t idx) const { return entries_[idx]; }
  bool Alive(uint32_t idx, uint64_t serial) const {
    return idx < entries_.size() && entries_[idx].serial == serial &&
           entries_[idx].type != kTypeEmpty;
  }
  bool IsAncestor(uint32_t ancestor, uint32_t idx) const;

  HRESULT Find(uint32_t storage, std::u16string_view name, uint32_t& idx) const;
  HRESULT Add(uint32_t storage, std::u16string_view name, uint8_t type, uint32_t& idx);
  HRESULT Remove(uint32_t idx);
  HRESULT Rename(uint32_t idx, std::u16string_view name);
  HRESULT SetClass(uint32_t idx, const GUID& clsid);
  HRESULT SetState(uint32_t idx, uint32_t bits, uint32_t mask);
  HRESULT SetTimes(uint32_t idx, const FILETIME* ctime, const FILETIME* mtime);

  HRESULT ReadAt(uint32_t idx, uint64_t pos, void* buffer, size_t n, size_t& got);
  HRESULT WriteAt(uint32_t idx, uint64_t pos, const void* buffer, size_t n);
  HRESULT SetSize(uint32_t idx, uint64_t size);

  // Writes the changed tables (to the file, or to the pending pages when transacted).
  HRESULT Flush();
  // Flush, then make the file durable; a transacted file writes its pending pages.
  HRESULT Commit();
  // Transacted: drops everything since the last commit. Direct: nothing to undo.
  HRESULT Revert();

  // Largest stream size the file version allows.
  uint64_t MaxStreamSize() const;

  // The file is the successor of `target`, written as `temp` beside it: when the object closes
  // after a complete write (direct) or a commit (transacted), it is synced and renamed over the
  // target; otherwise it is removed and the target stays as it was. `hold` (closed with the
  // object) keeps the target locked meanwhile.
  void ReplaceOnClose(std::string temp, std::string target, int hold);

  // A file in memory that also lives in a caller's memory block: called with the descriptor after
  // each commit (closing false) and once more when the object closes (closing true).
  void MirrorTo(std::function<void(int fd, bool closing)> mirror) { mirror_ = std::move(mirror); }
  void RunMirror(bool closing) {
    if (mirror_) mirror_(fd_, closing);
  }

 private:
  File() = default;
  HRESULT Load();
  HRESULT InitNew(uint32_t sectorShift);
  void ClearTables();

  HRESULT RawRead(uint64_t off, void* buffer, size_t n, bool zeroPastEnd = false);
  HRESULT RawWrite(uint64_t off, const void* buffer, size_t n);
  uint64_t SectorOffset(uint32_t s) const { return (static_cast<uint64_t>(s) + 1) << shift_; }

  HRESULT BigIO(const std::vector<uint32_t>& chain, uint64_t pos, uint8_t* buffer, size_t n,
                bool write);
  HRESULT MiniIO(const std::vector<uint32_t>& chain, uint64_t pos, uint8_t* buffer, size_t n,
                 bool write);
  bool IsMini(uint32_t idx, uint64_t size) const {
    return idx != 0 && entries_[idx].type == kTypeStream && size < kMiniCutoff;
  }

  // Reads FAT sector `fatSector` and, in the same read, the unread FAT sectors up to `last`
  // that follow it in the file (a bounded run).
  HRESULT LoadFat(size_t fatSector, size_t last);
  HRESULT LoadFat(size_t fatSector) { return LoadFat(fatSector, fatSector); }
  // Loads the FAT entry of sector s, with the FAT sectors of the `ahead` sectors after it when
  // they follow in the file (a walk that still needs that many links of a chain laid out in
  // order reaches them).
  HRESULT LoadFatFor(uint32_t s, uint64_t ahead);
  HRESULT FatAt(uint32_t s, uint32_t& v);
  HRESULT WalkChain(uint32_t start, uint64_t count, std::vector<uint32_t>& chain);
  HRESULT EnsureChain(uint32_t idx);
  // Walks a stream's chain in ordinary sectors until it holds `want` sectors (all of them at
  // most), going on from the part walked before.
  HRESULT WalkStreamChain(uint32_t idx, uint64_t want);
  void SetFat(uint32_t s, uint32_t v);
  void SetMiniFat(uint32_t s, uint32_t v);
  void MarkEntry(uint32_t idx);
  HRESULT GrowFat();
  HRESULT AllocSector(uint32_t& out);
  // Transacted: the sectors the committed state uses are never written or reused until the next
  // commit; writes to them go to sectors moved elsewhere.
  bool Committed(uint32_t s) const { return s < committedUse_.size() && committedUse_[s]; }
  HRESULT SnapshotCommitted();
  HRESULT MoveSector(std::vector<uint32_t>& chain, size_t i, bool copy, uint32_t* start);
  HRESULT MoveCommitted(const std::vector<uint32_t>& chain, uint64_t first, uint64_t last);
  HRESULT MoveCommittedTables();
  HRESULT AllocMini(uint32_t& out);
  HRESULT ResizeSectors(Entry& e, uint64_t count, bool mini);
  HRESULT ResizeBig(Entry& e, uint64_t sectors);
  HRESULT ResizeMini(Entry& e, uint64_t sectors);
  HRESULT ResizeChain(uint32_t idx, uint64_t size);
  HRESULT FreeChain(uint32_t idx);
  HRESULT AddDirSector();
  void RebuildTree(uint32_t storage);
  void SerializeEntry(uint32_t idx, uint8_t* out) const;
  void SerializeHeader(uint8_t* out) const;

  int fd_ = -1;
  bool writable_ = false;
  bool transacted_ = false;
  uint32_t shift_ = 9;
  uint32_t ssz_ = 512;
  uint16_t major_ = 3;
  uint16_t minor_ = 0x3E;
  uint64_t fileSize_ = 0;  // bytes on disk (plus pending pages when transacted)

  std::vector<uint32_t> fat_;
  std::vector<uint32_t> fatSectors_;
  std::vector<uint32_t> difatSectors_;
  std::vector<uint32_t> miniFat_;
  std::vector<uint32_t> miniFatChain_;
  std::vector<uint32_t> dirChain_;
  std::vector<Entry> entries_;
  uint32_t transactionSig_ = 0;

  std::vector<bool> committedUse_;  // transacted: sectors in use at the last commit
  std::vector<bool> fatLoaded_;
  std::vector<bool> fatDirty_;
  HRESULT ioError_ = S_OK;  // a table sector that could not be read for an update
  std::vector<bool> miniFatDirty_;
  std::vector<bool> dirDirty_;
  bool difatDirty_ = false;
  bool headerDirty_ = false;
  uint32_t fatHint_ = 0;
  uint32_t miniHint_ = 0;
  uint64_t nextSerial_ = 1;

  std::map<uint64_t, std::vector<uint8_t>> pending_;  // transacted: page number -> bytes

  // Replacing another file.
  HRESULT Publish();
  std::string replaceTemp_;
  std::function<void(int, bool)> mirror_;
  std::string replaceTarget_;
  int holdFd_ = -1;
  bool writeFailed_ = false;  // a write or flush failed: the result is not published
  uint64_t unsyncedBytes_ = 0;  // written since the last writeback was started
  static constexpr uint64_t kWritebackBytes = uint64_t(32) << 20;
  // Direct writes into an existing file: the header on disk carries a mark from the first write
  // of a session until its commit or close, so a file left half-written opens with an error.
  HRESULT MarkWriting();
  HRESULT ClearWritingMark();
  bool inPlace_ = false;
  bool writing_ = false;
  bool committed_ = false;    // transacted: a commit succeeded
};

// Makes a rename in a folder durable.
void SyncFolderOf(const std::string& path);

// errno of a failed file call as a storage result.
HRESULT ErrnoResult(int err, bool writing);

}  // namespace cfb
