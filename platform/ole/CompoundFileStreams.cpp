// Stream data: reading, writing and sizing a stream through its big or mini sectors.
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

// Moves bytes between a caller's buffer and a stream whose data lies in a chain of sectors, and
// sizes that stream. ReadAt and WriteAt first have the chain loaded, then IsMini picks the route
// by the stream's size: BigIO maps a position straight to file offsets, while MiniIO maps it to an
// offset inside the root entry's chain and hands that to BigIO. Growth goes through ResizeChain
// before any byte is written, and the new range is then filled with zeros.
HRESULT File::BigIO(const std::vector<uint32_t>& chain, uint64_t pos, uint8_t* buffer, size_t n,
                    bool write) {
  // Runs once, before the first byte goes out. With shift_ 9, pos 1000 and n 100 it names chain
  // positions 1 to 2, the two sectors the write touches. The n > 0 test keeps pos + n - 1 from
  // wrapping.
  if (write && transacted_ && n > 0) {
    HRESULT hr = MoveCommitted(chain, pos >> shift_, (pos + n - 1) >> shift_);
    if (FAILED(hr)) return hr;
  }
  while (n > 0) {
    uint64_t i = pos >> shift_;
    if (i >= chain.size()) return STG_E_DOCFILECORRUPT;
    // The mask works because ssz_ is a power of two: 1000 & 511 is 488, so the first piece holds
    // at most 24 bytes.
    size_t inSect = static_cast<size_t>(pos & (ssz_ - 1));
    size_t len = std::min<size_t>(n, ssz_ - inSect);
    // Extend over sectors that follow each other on disk.
    while (len < n && i + 1 < chain.size() && chain[i + 1] == chain[i] + 1) {
      ++i;
      len = std::min<size_t>(n, len + ssz_);
    }
    // Uses pos, not i, because i has moved on to the last sector of the run.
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
    // A mini sector number from a damaged file may point past the root's chain, so the whole run
    // is checked before BigIO sees it.
    if (off + len > (static_cast<uint64_t>(root.chain.size()) << shift_)) return STG_E_DOCFILECORRUPT;
    HRESULT hr = BigIO(root.chain, off, buffer, len, write);
    if (FAILED(hr)) return hr;
    buffer += len;
    pos += len;
    n -= len;
  }
  return S_OK;
}

HRESULT File::ReadAt(uint32_t idx, uint64_t pos, void* buffer, size_t n, size_t& got) {
  got = 0;
  Entry& e = entries_[idx];
  if (pos >= e.size || n == 0) return S_OK;
  size_t len = static_cast<size_t>(std::min<uint64_t>(n, e.size - pos));
  // Position 1000 and length 100 in 512-byte sectors need DivUp(1100, 512) = 3 sectors walked.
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
  // Written as a subtraction so that a huge pos cannot make pos + n wrap.
  if (pos > MaxStreamSize() || n > MaxStreamSize() - pos) return STG_E_MEDIUMFULL;
  uint64_t old = e.size;
  if (pos + n > old) {
    HRESULT hr = ResizeChain(idx, pos + n);
    if (FAILED(hr)) return hr;
    if (pos > old) {  // the gap reads as zeros
      std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(pos - old, 1 << 16)));
      // A gap of 199900 bytes goes out as three pieces of 65536 and one of 3292.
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
  // Asks IsMini again with the present size, since growth may have taken the stream out of the
  // mini sectors.
  return IsMini(idx, e.size) ? MiniIO(e.chain, pos, in, n, true) : BigIO(e.chain, pos, in, n, true);
}

HRESULT File::SetSize(uint32_t idx, uint64_t size) {
  if (!writable_) return STG_E_ACCESSDENIED;
  if (size > MaxStreamSize()) return STG_E_MEDIUMFULL;
  Entry& e = entries_[idx];
  uint64_t old = e.size;
  if (size == old) return S_OK;
  HRESULT hr = ResizeChain(idx, size);
  // Shrinking ends here; only growth has new bytes to clear.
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

}  // namespace cfb
