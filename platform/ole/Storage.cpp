// Storage, stream and enumerator objects over the compound-file engine, and the Stg* calls.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ole/CompoundFile.h"
#include "ole/ComObject.h"
#include "ole/ole.h"
#include "win/WinMemory.h"

// Puts COM storage, stream and enumerator objects over a shared cfb::File, and opens or creates
// the files behind them. The Stg* calls open and lock a descriptor, build a File on it and wrap
// entry 0 in a StorageImpl; children come from that object through Child, each holding the same
// File by shared_ptr. Storage and stream objects name their entry by index and serial and check
// both with Alive before they use it, so one whose entry is gone answers STG_E_REVERTED. Writing
// is allowed by each object's own mode, and a child's mode cannot exceed its parent's.
const IID IID_IStream = {0x0000000C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IStorage = {0x0000000B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumSTATSTG = {0x0000000D, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};

namespace {

using cfb::File;

// A UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair needs four for two units), so 10
// units reserve 31 bytes with the terminator. Callers take an empty result as an invalid name.
std::string Utf8Path(LPCOLESTR path) {
  std::string out;
  size_t n = OleStrLen(path);
  out.resize(n * 3 + 1);
  size_t len = OlePathToUtf8(path, out.data(), out.size());
  out.resize(len);
  return out;
}

// The copy belongs to whoever receives the STATSTG, who frees it with CoTaskMemFree. Null means
// the allocation failed.
LPOLESTR CopyName(const std::u16string& name) {
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
  if (!p) return nullptr;
  std::memcpy(p, name.data(), name.size() * sizeof(OLECHAR));
  p[name.size()] = 0;
  return p;
}

FILETIME ToFileTime(uint64_t t) {
  FILETIME f;
  f.dwLowDateTime = static_cast<DWORD>(t);
  f.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return f;
}

// FILETIME counts 100 ns steps from 1601, which is 11644473600 seconds before the Unix epoch. One
// second and 500 ns after that epoch gives 116444736010000005.
FILETIME UnixToFileTime(const struct timespec& ts) {
  uint64_t t = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<uint64_t>(ts.tv_nsec) / 100;
  return ToFileTime(t);
}

// The two low bits hold the access, where 3 is no valid choice; bits 0x70 hold the sharing, where
// values above 0x40 are refused. A sharing of 0 passes.
bool ValidMode(DWORD mode) { return (mode & 3) != 3 && (mode & 0x70) <= 0x40; }
// True for write-only as well as read-write, so Read needs its own test for write-only.
bool CanWrite(DWORD mode) { return (mode & 3) != STGM_READ; }

// Fills a STATSTG for an element.
HRESULT FillStat(File& f, uint32_t idx, DWORD mode, STATSTG* st, DWORD flag) {
  if (!st) return STG_E_INVALIDPOINTER;
  std::memset(st, 0, sizeof(*st));
  const cfb::Entry& e = f.At(idx);
  // With STATFLAG_NONAME pwcsName stays null from the memset, and the caller has nothing to free.
  if (flag != STATFLAG_NONAME) {
    st->pwcsName = CopyName(e.name);
    if (!st->pwcsName) return STG_E_INSUFFICIENTMEMORY;
  }
  st->type = e.type == cfb::kTypeStream ? STGTY_STREAM : STGTY_STORAGE;
  st->cbSize.QuadPart = e.type == cfb::kTypeStream ? e.size : 0;
  st->mtime = ToFileTime(e.mtime);
  st->ctime = ToFileTime(e.ctime);
  // The root reports the times of the file on disk. If fstat fails, the entry's own times set
  // above remain, and the access time stays zero as it does for inner elements.
  if (idx == 0) {
    struct stat fs;
    if (::fstat(f.Fd(), &fs) == 0) {
      st->mtime = UnixToFileTime(fs.st_mtim);
      st->ctime = UnixToFileTime(fs.st_ctim);
      st->atime = UnixToFileTime(fs.st_atim);
    }
  }
  st->grfMode = mode;
  st->clsid = e.clsid;
  st->grfStateBits = e.state;
  return S_OK;
}

// One open stream: an entry of the shared File plus a seek position of its own. Several objects
// may stand on the same entry, and each sees what the others write.
class StreamImpl final : public IStream {
 public:
  // Reads the serial through f_, not f, which has been moved from by then. This relies on f_ and
  // idx_ being declared before serial_.
  StreamImpl(std::shared_ptr<File> f, uint32_t idx, DWORD mode)
      : f_(std::move(f)), idx_(idx), serial_(f_->At(idx).serial), mode_(mode) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    return ole_detail::AnswerQuery<IStream>(this, iid, out,
                                            {IID_IUnknown, IID_IStream, IID_ISequentialStream});
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG r = --refs_;
    if (r == 0) {
      // The last release writes the tables unless the file is transacted, where changes wait for
      // the root's commit. A stream whose entry is gone has nothing to write.
      if (f_->Alive(idx_, serial_) && CanWrite(mode_) && !f_->Transacted()) f_->Flush();
      delete this;
    }
    return r;
  }

  // Reading at or past the end is no error: it returns S_OK with a count of 0, which CopyTo uses
  // as its stop sign.
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!f_->Alive(idx_, serial_)) return STG_E_REVERTED;
    if ((mode_ & 3) == STGM_WRITE) return STG_E_ACCESSDENIED;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    size_t got = 0;
    HRESULT hr = f_->ReadAt(idx_, pos_, buffer, count, got);
    // ReadAt sets got only after the whole read worked, so a failed read leaves the position where
    // it was.
    pos_ += got;
    if (read) *read = static_cast<ULONG>(got);
    return hr;
  }
  // The count and the position change only when the whole write succeeded, although a failure part
  // way may leave some sectors already written.
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (!f_->Alive(idx_, serial_)) return STG_E_REVERTED;
    if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    HRESULT hr = f_->WriteAt(idx_, pos_, buffer, count);
    if (FAILED(hr)) return hr;
    pos_ += count;
    if (written) *written = count;
    return S_OK;
  }
  // Only the base depends on the origin; SeekFrom does the sum from there. The end is taken from
  // the entry at each call, so growth through another object counts.
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    if (!f_->Alive(idx_, serial_)) return STG_E_REVERTED;
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(pos_); break;
      case STREAM_SEEK_END: base = static_cast<int64_t>(f_->At(idx_).size); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    return ole_detail::SeekFrom(base, move, pos_, newPos);
  }
  // The seek position is left alone. After a shrink it may lie past the end, where Read returns
  // nothing and Write first fills the gap with zeros.
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (!f_->Alive(idx_, serial_)) return STG_E_REVERTED;
    if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
    return f_->SetSize(idx_, size.QuadPart);
  }
  // Copies from the current position and moves it along. A count larger than what is left is fine:
  // the copy ends at the first empty read. For 100000 bytes the pieces are 65536 and 34464.
  HRESULT CopyTo(IStream* dest, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                 ULARGE_INTEGER* written) override {
    if (read) read->QuadPart = 0;
    if (written) written->QuadPart = 0;
    if (!dest) return STG_E_INVALIDPOINTER;
    if (!f_->Alive(idx_, serial_)) return STG_E_REVERTED;
    std::vector<uint8_t> buf(1 << 16);
    uint64_t left = count.QuadPart, total = 0;
    while (left > 0) {
      ULONG want = static_cast<ULONG>(std::min<uint64_t>(left, buf.size())), got = 0, put = 0;
      HRESULT hr = Read(buf.data(), want, &got);
      if (FAILED(hr)) return hr;
      if (got == 0) break;
      hr = dest->Write(buf.data(), got, &put);
      // Both totals are updated before the write's result is tested, so on failure the caller
      // still learns how far each side got.
      total += got;
      if (read) read->QuadPart = total;
      if (written) written->QuadPart += put;
      if (FAILED(hr)) return hr;
      left -= got;
    }
    return S_OK;
  }
  HRESULT Commit(DWORD) override {
    if (!f_->Alive(idx_, serial_)) return STG_E_REVERTED;
    if (!CanWrite(mode_)) return S_OK;
    // A stream's commit writes the tables; the file is made durable when its root commits (or closes).
    return f_->Flush();
  }
  // A stream keeps no changes of its own to undo; only the root of a transacted file can revert.
  HRESULT Revert() override { return f_->Alive(idx_, serial_) ? S_OK : STG_E_REVERTED; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT Stat(STATSTG* st, DWORD flag) override {
    if (!f_->Alive(idx_, serial_)) return STG_E_REVERTED;
    return FillStat(*f_, idx_, mode_, st, flag);
  }
  // The clone starts at the same position and then moves independently, but shares the File and
  // the entry, so the data is not copied.
  HRESULT Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!f_->Alive(idx_, serial_)) return STG_E_REVERTED;
    auto* s = new (std::nothrow) StreamImpl(f_, idx_, mode_);
    if (!s) return E_OUTOFMEMORY;
    s->pos_ = pos_;
    *out = s;
    return S_OK;
  }

 private:
  // Private, so that the object can end only through Release.
  ~StreamImpl() override = default;
  std::shared_ptr<File> f_;
  uint32_t idx_;
  // The entry's serial when this object was made. An index alone could later name a different
  // entry.
  uint64_t serial_;
  DWORD mode_;
  uint64_t pos_ = 0;
  // Starts at one: the reference handed to whoever asked for the object.
  std::atomic<ULONG> refs_{1};
};

// A child's details copied at the moment of EnumElements, so that enumerating needs neither the
// File nor a live storage.
struct EnumItem {
  std::u16string name;
  DWORD type;
  uint64_t size;
  uint64_t ctime, mtime;
  CLSID clsid;
  DWORD state;
};

// Walks a snapshot of children. Clones share the list, which nothing here changes once it is
// built, and each keeps its own position.
class EnumImpl final : public IEnumSTATSTG {
 public:
  explicit EnumImpl(std::shared_ptr<std::vector<EnumItem>> items) : items_(std::move(items)) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    return ole_detail::AnswerQuery<IEnumSTATSTG>(this, iid, out, {IID_IUnknown, IID_IEnumSTATSTG});
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!elements) return STG_E_INVALIDPOINTER;
    ULONG n = 0;
    // The position moves with each filled element, so the next call goes on where this one
    // stopped.
    for (; n < count && pos_ < items_->size(); ++n, ++pos_) {
      const EnumItem& it = (*items_)[pos_];
      STATSTG& st = elements[n];
      std::memset(&st, 0, sizeof(st));
      st.pwcsName = CopyName(it.name);
      if (!st.pwcsName) {
        // The names already handed out are taken back, as the caller is told that nothing was
        // fetched and would not free them.
        for (ULONG k = 0; k < n; ++k) CoTaskMemFree(elements[k].pwcsName);
        return STG_E_INSUFFICIENTMEMORY;
      }
      st.type = it.type;
      st.cbSize.QuadPart = it.size;
      st.ctime = ToFileTime(it.ctime);
      st.mtime = ToFileTime(it.mtime);
      st.clsid = it.clsid;
      st.grfStateBits = it.state;
    }
    if (fetched) *fetched = n;
    // With three items left and a count of five, three are filled and S_FALSE tells the caller the
    // list ran out. A count of 0 gives S_OK.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // pos_ never passes the size, so this cannot wrap, and comparing with the rest avoids a sum
    // that might.
    size_t left = items_->size() - pos_;
    if (count > left) {
      pos_ = items_->size();
      return S_FALSE;
    }
    pos_ += count;
    return S_OK;
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumSTATSTG** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    auto* e = new (std::nothrow) EnumImpl(items_);
    if (!e) return E_OUTOFMEMORY;
    e->pos_ = pos_;
    *out = e;
    return S_OK;
  }

 private:
  ~EnumImpl() override = default;
  std::shared_ptr<std::vector<EnumItem>> items_;
  size_t pos_ = 0;
  std::atomic<ULONG> refs_{1};
};

// An open storage; index 0 is the root, which alone commits and reverts the file as a whole. Inner
// storages differ only by index, and are made by Child without a path or the delete flag.
class StorageImpl final : public IStorage {
 public:
  StorageImpl(std::shared_ptr<File> f, uint32_t idx, DWORD mode, bool deleteFile = false,
              std::string path = {})
      : f_(std::move(f)), idx_(idx), serial_(f_->At(idx).serial), mode_(mode),
        deleteOnRelease_(deleteFile), path_(std::move(path)) {}

  // Let CopyTo and MoveElementTo see whether a destination lies in the same file.
  File* file() const { return f_.get(); }
  uint32_t index() const { return idx_; }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    return ole_detail::AnswerQuery<IStorage>(this, iid, out, {IID_IUnknown, IID_IStorage});
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG r = --refs_;
    if (r == 0) {
      if (Alive() && CanWrite(mode_) && !f_->Transacted()) f_->Flush();
      // Unlinking while the File is still open is fine on Unix: the name goes now, and child
      // objects still holding the File can go on using it until the last one lets go.
      if (deleteOnRelease_ && !path_.empty()) ::unlink(path_.c_str());
      delete this;
    }
    return r;
  }

  HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStream** out) override {
    return Child<StreamImpl>(name, mode, cfb::kTypeStream, true, out);
  }
  HRESULT OpenStream(LPCOLESTR name, void*, DWORD mode, DWORD, IStream** out) override {
    return Child<StreamImpl>(name, mode, cfb::kTypeStream, false, out);
  }
  HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStorage** out) override {
    return Child<StorageImpl>(name, mode, cfb::kTypeStorage, true, out);
  }
  HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB, DWORD,
                      IStorage** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    // A priority storage is not supported; the exclusion list is ignored.
    if (priority) return STG_E_INVALIDPARAMETER;
    return Child<StorageImpl>(name, mode, cfb::kTypeStorage, false, out);
  }
  // Copies the class and then each child into dest, going down through CopyElement. It stops at
  // the first failure and leaves what was copied so far. Exclusions are refused instead of being
  // ignored.
  HRESULT CopyTo(DWORD excludeCount, const IID* exclude, SNB excludeNames,
                 IStorage* dest) override {
    if (!dest) return STG_E_INVALIDPOINTER;
    if (!Alive()) return STG_E_REVERTED;
    if (excludeCount || exclude || excludeNames) return STG_E_INVALIDPARAMETER;
    // Copying a storage into its own subtree would keep finding its own copies. The cast gives
    // null for another implementation of IStorage, and then the test is skipped.
    if (auto* d = dynamic_cast<StorageImpl*>(dest);
        d && d->file() == f_.get() && f_->IsAncestor(idx_, d->index()))
      return STG_E_ACCESSDENIED;
    HRESULT hr = dest->SetClass(f_->At(idx_).clsid);
    if (FAILED(hr)) return hr;
    // Snapshot of the children: copying may add to this storage's file.
    std::vector<std::pair<std::u16string, uint8_t>> kids;
    for (uint32_t k : f_->At(idx_).kids) kids.emplace_back(f_->At(k).name, f_->At(k).type);
    for (auto& [name, type] : kids) {
      hr = CopyElement(name.c_str(), type, dest, name.c_str());
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  // A move is a copy followed by a destroy, so a failed copy leaves the source in place. Flag 0
  // moves and flag 1 only copies.
  HRESULT MoveElementTo(LPCOLESTR name, IStorage* dest, LPCOLESTR newName, DWORD flags) override {
    if (!name || !dest || !newName) return STG_E_INVALIDPOINTER;
    if (!Alive()) return STG_E_REVERTED;
    if (flags > 1) return STG_E_INVALIDFLAG;
    uint32_t idx;
    HRESULT hr = f_->Find(idx_, name, idx);
    if (FAILED(hr)) return hr;
    // Tests from the element being moved, not from this storage, so moving a child into one of its
    // siblings is allowed.
    if (auto* d = dynamic_cast<StorageImpl*>(dest);
        d && d->file() == f_.get() && f_->IsAncestor(idx, d->index()))
      return STG_E_ACCESSDENIED;
    hr = CopyElement(name, f_->At(idx).type, dest, newName);
    if (FAILED(hr) || flags == 1) return hr;
    return DestroyElement(name);
  }
  HRESULT Commit(DWORD) override {
    if (!Alive()) return STG_E_REVERTED;
    if (!CanWrite(mode_)) return S_OK;
    // Changes are made durable (and, transacted, written) when the root commits: an inner
    // storage's commit only writes the tables.
    if (idx_ != 0) return f_->Flush();
    HRESULT hr = f_->Commit();
    // Runs after a successful commit so that a mirror, such as a global memory block, receives the
    // committed file. False says that the file stays open.
    if (SUCCEEDED(hr) && idx_ == 0) f_->RunMirror(false);
    return hr;
  }
  HRESULT Revert() override {
    if (!Alive()) return STG_E_REVERTED;
    // Without a transaction the changes have already gone to the file, and an inner storage has no
    // transaction of its own, so both cases succeed without doing anything.
    if (!f_->Transacted() || idx_ != 0) return S_OK;
    HRESULT hr = f_->Revert();
    // Reverting may give the root entry a new serial. Taking it over keeps this object alive.
    if (SUCCEEDED(hr)) serial_ = f_->At(0).serial;
    return hr;
  }
  HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!Alive()) return STG_E_REVERTED;
    // Copied in full now, so that later additions and removals do not disturb an enumeration in
    // progress.
    auto items = std::make_shared<std::vector<EnumItem>>();
    for (uint32_t k : f_->At(idx_).kids) {
      const cfb::Entry& e = f_->At(k);
      items->push_back({e.name, e.type == cfb::kTypeStream ? STGTY_STREAM : STGTY_STORAGE,
                        e.type == cfb::kTypeStream ? e.size : 0, e.ctime, e.mtime, e.clsid,
                        e.state});
    }
    auto* en = new (std::nothrow) EnumImpl(std::move(items));
    if (!en) return STG_E_INSUFFICIENTMEMORY;
    *out = en;
    return S_OK;
  }
  // Looks only among this storage's direct children. Removing one does not ask whether objects are
  // still open on it; they find out through their Alive check.
  HRESULT DestroyElement(LPCOLESTR name) override {
    if (!name) return STG_E_INVALIDPOINTER;
    if (!Alive()) return STG_E_REVERTED;
    if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
    uint32_t idx;
    HRESULT hr = f_->Find(idx_, name, idx);
    if (FAILED(hr)) return hr;
    return f_->Remove(idx);
  }
  HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override {
    if (!oldName || !newName) return STG_E_INVALIDPOINTER;
    if (!Alive()) return STG_E_REVERTED;
    if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
    uint32_t idx;
    HRESULT hr = f_->Find(idx_, oldName, idx);
    if (FAILED(hr)) return hr;
    return f_->Rename(idx, newName);
  }
  // A null name means this storage itself. The access time is ignored.
  HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* ctime, const FILETIME*,
                          const FILETIME* mtime) override {
    if (!Alive()) return STG_E_REVERTED;
    if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
    uint32_t idx = idx_;
    if (name) {
      HRESULT hr = f_->Find(idx_, name, idx);
      if (FAILED(hr)) return hr;
    }
    return f_->SetTimes(idx, ctime, mtime);
  }
  HRESULT SetClass(REFCLSID clsid) override {
    if (!Alive()) return STG_E_REVERTED;
    if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
    return f_->SetClass(idx_, clsid);
  }
  HRESULT SetStateBits(DWORD bits, DWORD mask) override {
    if (!Alive()) return STG_E_REVERTED;
    if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
    return f_->SetState(idx_, bits, mask);
  }
  HRESULT Stat(STATSTG* st, DWORD flag) override {
    if (!Alive()) return STG_E_REVERTED;
    return FillStat(*f_, idx_, mode_, st, flag);
  }

 private:
  ~StorageImpl() override = default;
  bool Alive() const { return f_->Alive(idx_, serial_); }

  // Checks shared by opening and creating. The order decides which error is seen: a dead storage
  // answers STG_E_REVERTED before the mode or name is judged. A writable child needs a writable
  // parent.
  HRESULT CheckChild(LPCOLESTR name, DWORD mode) const {
    if (!name) return STG_E_INVALIDPOINTER;
    if (!Alive()) return STG_E_REVERTED;
    if (!ValidMode(mode)) return STG_E_INVALIDFLAG;
    if (CanWrite(mode) && !CanWrite(mode_)) return STG_E_ACCESSDENIED;
    if (!cfb::ValidName(name)) return STG_E_INVALIDNAME;
    return S_OK;
  }
  HRESULT OpenElement(LPCOLESTR name, DWORD mode, uint8_t type, uint32_t& idx) const {
    HRESULT hr = CheckChild(name, mode);
    if (FAILED(hr)) return hr;
    hr = f_->Find(idx_, name, idx);
    if (FAILED(hr)) return hr;
    // A stream asked for as a storage, or the reverse, counts as not found.
    if (f_->At(idx).type != type) return STG_E_FILENOTFOUND;
    return S_OK;
  }
  // With STGM_CREATE an existing element of either type is removed first, a storage as well as a
  // stream; without it the name must be free. The mode has to allow writing, as a new read-only
  // element could never be filled.
  HRESULT CreateElement(LPCOLESTR name, DWORD mode, uint8_t type, uint32_t& idx) {
    HRESULT hr = CheckChild(name, mode);
    if (FAILED(hr)) return hr;
    if (!CanWrite(mode)) return STG_E_INVALIDFLAG;
    uint32_t existing;
    if (SUCCEEDED(f_->Find(idx_, name, existing))) {
      if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      hr = f_->Remove(existing);
      if (FAILED(hr)) return hr;
    }
    return f_->Add(idx_, name, type, idx);
  }
  // A child of the given type, created or opened, behind a new Impl interface.
  template <typename Impl, typename Interface>
  HRESULT Child(LPCOLESTR name, DWORD mode, uint8_t type, bool create, Interface** out) {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    uint32_t idx;
    HRESULT hr = create ? CreateElement(name, mode, type, idx) : OpenElement(name, mode, type, idx);
    if (FAILED(hr)) return hr;
    // The child shares the File, which therefore outlives the parent object if the child is
    // released later.
    auto* s = new (std::nothrow) Impl(f_, idx, mode);
    if (!s) return STG_E_INSUFFICIENTMEMORY;
    *out = s;
    return S_OK;
  }
  // Works through the COM interface of dest, so the destination may be any IStorage. Storages
  // recurse: this opens the source child and calls its CopyTo, which comes back here for each
  // grandchild.
  HRESULT CopyElement(LPCOLESTR name, uint8_t type, IStorage* dest, LPCOLESTR destName) {
    const DWORD rw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    if (type == cfb::kTypeStream) {
      IStream* src = nullptr;
      IStream* dst = nullptr;
      HRESULT hr = OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &src);
      if (FAILED(hr)) return hr;
      // An element of that name in the destination is replaced.
      hr = dest->CreateStream(destName, rw | STGM_CREATE, 0, 0, &dst);
      if (SUCCEEDED(hr)) {
        STATSTG st;
        // Gives the length to copy; leaving the name out means there is none to free.
        hr = src->Stat(&st, STATFLAG_NONAME);
        if (SUCCEEDED(hr)) hr = src->CopyTo(dst, st.cbSize, nullptr, nullptr);
        dst->Release();
      }
      src->Release();
      return hr;
    }
    IStorage* src = nullptr;
    IStorage* dst = nullptr;
    HRESULT hr = OpenStorage(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &src);
    if (FAILED(hr)) return hr;
    // Storages merge into one of the same name.
    hr = dest->OpenStorage(destName, nullptr, rw, nullptr, 0, &dst);
    // No STGM_CREATE here: if the name belongs to a stream, the open fails and so does this call,
    // and the stream is kept.
    if (FAILED(hr)) hr = dest->CreateStorage(destName, rw, 0, 0, &dst);
    if (SUCCEEDED(hr)) {
      hr = src->CopyTo(0, nullptr, nullptr, dst);
      dst->Release();
    }
    src->Release();
    return hr;
  }

  std::shared_ptr<File> f_;
  uint32_t idx_;
  uint64_t serial_;
  DWORD mode_;
  // Acts only together with a path that is not empty; a storage in memory has none.
  bool deleteOnRelease_;
  std::string path_;
  std::atomic<ULONG> refs_{1};
};

// Sharing through whole-file locks: writers and exclusive readers lock alone, readers that deny
// writing share. A second writer is refused.
HRESULT LockFor(int fd, DWORD mode) {
  // Read-write with any sharing takes the exclusive lock, and read-only with deny-write the shared
  // one. Read-only with deny-none takes no lock, so it can open a file that a writer holds.
  DWORD share = mode & 0x70;
  int op;
  if (CanWrite(mode) || share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ)
    op = LOCK_EX;
  else if (share == STGM_SHARE_DENY_WRITE)
    op = LOCK_SH;
  else
    return S_OK;
  // Does not wait: a lock held elsewhere comes back at once as a sharing violation.
  if (::flock(fd, op | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? STG_E_SHAREVIOLATION : STG_E_LOCKVIOLATION;
  return S_OK;
}

// A file created over a name that may exist: an existing file is kept, locked, until its
// successor, written beside it as name + ".new", is complete and renamed over it.
HRESULT CreateOver(const std::string& p, DWORD mode, uint32_t shift, IStorage** out) {
  // Stays the given path if it is no link, or if the link cannot be resolved.
  std::string target = p;
  struct stat lst;
  if (::lstat(p.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char* real = ::realpath(p.c_str(), nullptr);  // the link stays; its target is replaced
    if (real) {
      target = real;
      std::free(real);
    }
  }
  // Opened without O_CREAT, so that ENOENT tells a free name from an existing file. The two cases
  // take different paths below.
  int hold = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  if (hold < 0 && errno != ENOENT) return cfb::ErrnoResult(errno, true);
  struct stat st;
  if (hold >= 0 && (::fstat(hold, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(hold);
    return STG_E_ACCESSDENIED;
  }
  int fd;
  std::string temp;
  if (hold >= 0) {
    // The old file's lock comes first; a file in use elsewhere is refused before anything is
    // written beside it.
    HRESULT hr = LockFor(hold, mode);
    if (FAILED(hr)) {
      ::close(hold);
      return hr;
    }
    temp = target + ".new";
    // O_TRUNC clears a leftover from an earlier attempt, and O_NOFOLLOW refuses a link under that
    // name.
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      // Taken before close, which may change errno.
      HRESULT err = cfb::ErrnoResult(errno, true);
      ::close(hold);
      return err;
    }
    ::fchmod(fd, st.st_mode & 07777);
    ::flock(fd, LOCK_EX | LOCK_NB);  // the successor is locked from the start, as the file was
  } else {
    // No O_TRUNC: another process may have created the file since the first open, so it is emptied
    // only once the lock is held.
    fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return cfb::ErrnoResult(errno, true);
    HRESULT hr = LockFor(fd, mode);
    if (FAILED(hr) || ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return FAILED(hr) ? hr : cfb::ErrnoResult(errno, true);
    }
  }
  std::shared_ptr<File> f;
  HRESULT hr = File::Create(fd, (mode & STGM_TRANSACTED) != 0, shift, f);
  if (FAILED(hr)) {
    // Drops the unfinished successor and the lock; the old file was never touched.
    if (hold >= 0) {
      ::close(hold);
      ::unlink(temp.c_str());
    }
    return hr;
  }
  // Hands over the held descriptor along with both names; this function no longer closes it.
  if (hold >= 0) f->ReplaceOnClose(temp, target, hold);
  auto* s = new (std::nothrow) StorageImpl(f, 0, mode, false, p);
  if (!s) return STG_E_INSUFFICIENTMEMORY;
  *out = s;
  return S_OK;
}

// A new compound file of sectors of 1 << shift bytes.
HRESULT CreateDocfile(LPCOLESTR path, DWORD mode, uint32_t shift, IStorage** out) {
  if (!ValidMode(mode) || !CanWrite(mode)) return STG_E_INVALIDFLAG;
  std::string p;
  int fd;
  // No path means a temporary file, which is deleted when its root is released.
  bool temp = path == nullptr;
  if (temp) {
    const char* dir = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is used. mkstemp writes the real name over the X's in p, and that
    // name is what Release unlinks later.
    p = std::string(dir && *dir == '/' ? dir : "/tmp") + "/stgXXXXXX";
    fd = ::mkstemp(p.data());
    if (fd < 0) return cfb::ErrnoResult(errno, true);
    mode |= STGM_DELETEONRELEASE;
  } else {
    p = Utf8Path(path);
    if (p.empty()) return STG_E_INVALIDNAME;
    // Replacing an existing file goes through CreateOver. With delete-on-release the call falls
    // through to O_EXCL instead, so a file that already exists is refused and not deleted later.
    if ((mode & STGM_CREATE) && !(mode & STGM_DELETEONRELEASE))
      return CreateOver(p, mode, shift, out);
    fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? STG_E_FILEALREADYEXISTS : cfb::ErrnoResult(errno, true);
  }
  HRESULT hr = LockFor(fd, mode);
  if (FAILED(hr)) {
    ::close(fd);
    return hr;
  }
  if (::ftruncate(fd, 0) != 0) {
    hr = cfb::ErrnoResult(errno, true);
    ::close(fd);
    return hr;
  }
  std::shared_ptr<File> f;
  hr = File::Create(fd, (mode & STGM_TRANSACTED) != 0, shift, f);
  if (FAILED(hr)) return hr;
  bool del = (mode & STGM_DELETEONRELEASE) != 0;
  auto* s = new (std::nothrow) StorageImpl(f, 0, mode, del, p);
  if (!s) return STG_E_INSUFFICIENTMEMORY;
  *out = s;
  return S_OK;
}

}  // namespace

HRESULT StgCreateDocfile(LPCOLESTR path, DWORD mode, DWORD, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  // Sectors of 1 << 9 = 512 bytes.
  return CreateDocfile(path, mode, 9, out);
}

HRESULT StgCreateStorageEx(const WCHAR* path, DWORD mode, DWORD format, DWORD attributes,
                           STGOPTIONS* options, PSECURITY_DESCRIPTOR security, REFIID riid,
                           void** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (attributes != 0 || security) return STG_E_INVALIDPARAMETER;
  if (format != STGFMT_DOCFILE && format != STGFMT_STORAGE) return STG_E_INVALIDPARAMETER;
  uint32_t shift = 9;
  if (options) {
    // Options go only with STGFMT_DOCFILE; a sector size of 4096 gives shift 12, 512 keeps 9, and
    // others are refused.
    if (format != STGFMT_DOCFILE || options->usVersion < 1 ||
        options->usVersion > STGOPTIONS_VERSION || options->reserved != 0)
      return STG_E_INVALIDPARAMETER;
    if (options->ulSectorSize == 4096)
      shift = 12;
    else if (options->ulSectorSize != 512)
      return STG_E_INVALIDPARAMETER;
  }
  // Tested before the file is created, so that an unsupported interface leaves nothing on disk.
  if (!(riid == IID_IStorage) && !(riid == IID_IUnknown)) return E_NOINTERFACE;
  IStorage* stg = nullptr;
  HRESULT hr = CreateDocfile(path, mode, shift, &stg);
  if (SUCCEEDED(hr)) *out = stg;
  return hr;
}

HRESULT StgOpenStorage(LPCOLESTR path, IStorage* priority, DWORD mode, SNB exclude, DWORD,
                       IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (!path) return STG_E_INVALIDNAME;
  if (priority || exclude) return STG_E_INVALIDPARAMETER;
  // STGM_CREATE is accepted and means nothing when opening.
  if (!ValidMode(mode)) return STG_E_INVALIDFLAG;
  std::string p = Utf8Path(path);
  if (p.empty()) return STG_E_INVALIDNAME;
  // Decides the open flags and is passed on to File::Open, so a read-only mode never needs write
  // permission on the file.
  bool write = CanWrite(mode);
  // Non-blocking, so that a FIFO or a device is refused at once instead of waiting.
  int fd = ::open(p.c_str(), (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return cfb::ErrnoResult(errno, write);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return STG_E_ACCESSDENIED;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Locked before File::Open reads the file, so that a writer that honours the lock cannot change
  // it in between.
  HRESULT hr = LockFor(fd, mode);
  if (FAILED(hr)) {
    ::close(fd);
    return hr;
  }
  std::shared_ptr<File> f;
  hr = File::Open(fd, write, (mode & STGM_TRANSACTED) != 0, f);
  if (FAILED(hr)) return hr;
  auto* s = new (std::nothrow) StorageImpl(f, 0, mode, (mode & STGM_DELETEONRELEASE) != 0, p);
  if (!s) return STG_E_INSUFFICIENTMEMORY;
  *out = s;
  return S_OK;
}

// S_FALSE means the file could be opened but is no compound file, which includes directories,
// devices and files shorter than eight bytes. Failing to open or read it is an error instead. Only
// the signature is checked, and no lock is taken.
HRESULT StgIsStorageFile(LPCOLESTR path) {
  if (!path) return STG_E_INVALIDNAME;
  std::string p = Utf8Path(path);
  if (p.empty()) return STG_E_INVALIDNAME;
  int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return cfb::ErrnoResult(errno, false);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_FALSE;
  }
  static const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  uint8_t head[8];
  ssize_t r = ::pread(fd, head, sizeof(head), 0);
  // Kept for the test below, since close may overwrite errno.
  int err = errno;
  ::close(fd);
  if (r < 0) return cfb::ErrnoResult(err, false);
  return r == 8 && std::memcmp(head, sig, 8) == 0 ? S_OK : S_FALSE;
}

HRESULT WriteClassStg(IStorage* storage, REFCLSID clsid) {
  if (!storage) return E_INVALIDARG;
  return storage->SetClass(clsid);
}

HRESULT ReadClassStg(IStorage* storage, CLSID* clsid) {
  if (!storage || !clsid) return E_INVALIDARG;
  STATSTG st;
  HRESULT hr = storage->Stat(&st, STATFLAG_NONAME);
  // On failure the caller's clsid is left as it was.
  if (SUCCEEDED(hr)) *clsid = st.clsid;
  return hr;
}

namespace {

// Copies the whole file behind fd into the block, which grows or shrinks to its size.
void CopyIntoBlock(int fd, HGLOBAL block) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return;
  const size_t size = static_cast<size_t>(st.st_size);
  // The block must keep its handle, because the mirror and the caller go on using the same one. If
  // it cannot be resized in place of that handle, nothing is copied.
  if (GlobalSize(block) != size && GlobalReAlloc(block, size, GMEM_MOVEABLE) != block) return;
  auto* to = static_cast<char*>(GlobalLock(block));
  if (!to) return;
  size_t done = 0;
  // pread may return less than asked or be interrupted, so the loop goes on until the size is
  // reached, and ends early at the end of the file or on an error.
  while (done < size) {
    const ssize_t n = ::pread(fd, to + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  GlobalUnlock(block);
}

}  // namespace

// Builds the storage in an anonymous memory file and mirrors it into the block, so the File code
// works on a descriptor as usual. A null block gives a storage in memory with no mirror. Failures
// are reported as null.
IStorage* CreateStorageOnGlobal(HGLOBAL block, BOOL deleteOnRelease, DWORD mode) {
  // Neither flag has meaning here: there is no file name to replace, and earlier contents are
  // always kept.
  mode &= ~(STGM_CONVERT | STGM_CREATE);
  if (!ValidMode(mode) || !CanWrite(mode)) return nullptr;
  // What the block held before stays, as the stream "CONTENTS" of the new file.
  std::string before;
  if (block) {
    // Only a movable block keeps its handle when it grows.
    void* at = GlobalLock(block);
    if (!at) return nullptr;
    GlobalUnlock(block);
    // For a fixed block the handle is the pointer itself, which is how it is recognised and
    // refused.
    if (at == block) return nullptr;
    const size_t size = GlobalSize(block);
    if (size) {
      const auto* from = static_cast<const char*>(GlobalLock(block));
      if (!from) return nullptr;
      // Copied out before the mirror is set up, as the mirror overwrites the block with the
      // compound file.
      before.assign(from, size);
      GlobalUnlock(block);
    }
  }
  const int fd = ::memfd_create("compound-file", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  std::shared_ptr<File> f;
  if (FAILED(File::Create(fd, (mode & STGM_TRANSACTED) != 0, 9, f))) return nullptr;
  if (block)
    f->MirrorTo([block, deleteOnRelease](int from, bool closing) {
      // At closing, a block that goes with the storage is freed; otherwise, and after each commit
      // of the root, it receives the file's current bytes.
      if (closing && deleteOnRelease)
        GlobalFree(block);
      else
        CopyIntoBlock(from, block);
    });
  auto* s = new (std::nothrow) StorageImpl(f, 0, mode);
  if (!s) return nullptr;
  // An empty or null block gets no CONTENTS stream.
  if (!before.empty()) {
    IStream* contents = nullptr;
    ULONG written = 0;
    const bool kept =
        SUCCEEDED(s->CreateStream(u"CONTENTS", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &contents)) &&
        SUCCEEDED(contents->Write(before.data(), static_cast<ULONG>(before.size()), &written)) &&
        written == before.size();
    // Released on success and failure alike; it is null if CreateStream failed.
    if (contents) contents->Release();
    if (!kept) {
      s->Release();
      return nullptr;
    }
  }
  // The object's first reference passes to the caller.
  return s;
}
