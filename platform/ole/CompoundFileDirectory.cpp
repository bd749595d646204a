// The directory: names, entries, their red-black tree and how an entry is written.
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

// Keeps the directory in memory as a flat array of entries, where a storage lists its children's
// indices in kids, sorted by CompareNames. Find binary-searches that list; Add, Remove and Rename
// edit it, set the storage's treeDirty and mark changed directory sectors through MarkEntry. The
// left, right and child links are not kept up on each edit: RebuildTree derives them from kids, so
// it has to run before SerializeEntry writes the entries of a changed storage. Slots are reused,
// and a serial number tells one use from the next.
int CompareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool ValidName(std::u16string_view name) {
  // 31 units plus the terminator fill the 64-byte name field that SerializeEntry writes.
  if (name.empty() || name.size() > 31) return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return false;
  return true;
}

// Dirtiness is tracked per directory sector: with 512-byte sectors and 128-byte entries, entry 5
// marks sector 1.
void File::MarkEntry(uint32_t idx) { dirDirty_[idx / (ssz_ / kEntrySize)] = true; }

// An entry counts as its own ancestor. The guard ends the walk even if the parent links form a
// loop.
bool File::IsAncestor(uint32_t ancestor, uint32_t idx) const {
  for (uint32_t i = idx, guard = 0; i != kNoStream && guard <= entries_.size(); ++guard) {
    if (i == ancestor) return true;
    i = entries_[i].parent;
  }
  return false;
}

// Relies on kids being sorted by CompareNames; idx is left untouched when the name is not found.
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
  // AllocSector has already marked s as the end of a chain, so linking the old last sector to it
  // is enough.
  SetFat(dirChain_.back(), s);
  dirChain_.push_back(s);
  dirDirty_.push_back(true);
  size_t base = entries_.size();
  // Growing the vector can move every entry, so references into entries_ taken earlier are invalid
  // after this call.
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
  // Slot 0 is the root and is never handed out.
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
  // Taken only now, because AddDirSector may have moved the array.
  Entry& e = entries_[free];
  // The slot got a fresh serial when it was created or freed, so it survives the reset.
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
  // The list grows while it is scanned, which puts each parent before its children; the loop below
  // runs backwards to reverse that.
  for (size_t i = 0; i < order.size(); ++i)
    for (uint32_t k : entries_[order[i]].kids) order.push_back(k);
  HRESULT result = S_OK;
  for (size_t i = order.size(); i-- > 0;) {
    uint32_t k = order[i];
    if (entries_[k].type == kTypeStream) {
      HRESULT hr = FreeChain(k);
      // A failed free does not stop the removal: the entries still go, and the error is returned
      // at the end.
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
    // With a new serial, Alive fails for holders of the old one, even once Add has reused the
    // slot.
    e.serial = nextSerial_++;
    MarkEntry(k);
  }
  return result;
}

HRESULT File::Rename(uint32_t idx, std::u16string_view name) {
  if (!writable_) return STG_E_ACCESSDENIED;
  if (!ValidName(name)) return STG_E_INVALIDNAME;
  uint32_t parent = entries_[idx].parent, other;
  // Finding the entry itself is allowed, so a name can change in letter case only.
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
  // Only bits set in mask change: state 0x0C with bits 0x03 and mask 0x05 becomes 0x09.
  entries_[idx].state = (entries_[idx].state & ~mask) | (bits & mask);
  MarkEntry(idx);
  return S_OK;
}

HRESULT File::SetTimes(uint32_t idx, const FILETIME* ctime, const FILETIME* mtime) {
  if (!writable_) return STG_E_ACCESSDENIED;
  Entry& e = entries_[idx];
  if (e.type == kTypeStream) return S_OK;  // streams carry no times
  // A null pointer leaves that time as it was.
  if (ctime) e.ctime = ctime->dwLowDateTime | (static_cast<uint64_t>(ctime->dwHighDateTime) << 32);
  if (mtime) e.mtime = mtime->dwLowDateTime | (static_cast<uint64_t>(mtime->dwHighDateTime) << 32);
  MarkEntry(idx);
  return S_OK;
}

void File::RebuildTree(uint32_t storage) {
  Entry& s = entries_[storage];
  s.treeDirty = false;
  const auto& kids = s.kids;
  size_t n = kids.size();
  // True when n + 1 is a power of two (0, 1, 3, 7), when the last level is full and no node needs
  // to be red.
  bool perfect = ((n + 1) & n) == 0;
  auto set = [&](uint32_t idx, uint32_t left, uint32_t right, uint8_t color) {
    Entry& e = entries_[idx];
    // Marks only entries whose links or color really change, so untouched directory sectors are
    // not rewritten.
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
  // Sized up front and never resized, since work holds pointers into them. They hold positions in
  // kids, turned into entry indices further down.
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
    // For n = 5 the root is position 2, its children 1 and 4, and the last level holds 0 and 3.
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
    // Red (0) on the partial last level keeps the number of black nodes equal on every path; for n
    // = 5 only positions 0 and 3 are red.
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
  // A free slot is all zeros except its three links, which must say "none" because 0 would name
  // the root.
  if (e.type == kTypeEmpty) {
    Put32(p + 68, kNoStream);
    Put32(p + 72, kNoStream);
    Put32(p + 76, kNoStream);
    return;
  }
  size_t len = std::min<size_t>(e.name.size(), 31);
  for (size_t i = 0; i < len; ++i) Put16(p + 2 * i, e.name[i]);
  // Length in bytes, terminator included: a four-letter name stores 10. The terminator itself
  // comes from the memset.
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
  // Storages have no data, so start and size are written as 0, not the in-memory kEndOfChain. The
  // root has its own type and keeps both, as they locate the mini stream.
  Put32(p + 116, e.type == kTypeStorage ? 0 : e.start);
  Put64(p + 120, e.type == kTypeStorage ? 0 : e.size);
}

}  // namespace cfb
