// The sector tables: FAT and mini FAT chains, allocation and growth, and the moves of a transacted
// commit that keep the committed sectors intact.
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
    for (uint32_t j = 0; j < epf; ++j) fat_[k * epf + j] = ReadLe32(p + 4 * j);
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

}  // namespace cfb
