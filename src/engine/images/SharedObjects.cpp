/*
 * Holds shared objects in a growable array of entries and hands out indexes in place of pointers;
 * index 0 means no object. An object is registered, counted with AddRef and Release, and reached
 * through Lock, which reads it back from the swap file if it was dropped. SwapOut writes unlocked
 * objects as chunks to that file and frees them, so a pointer from Lock holds only until the
 * matching Unlock. WriteAll and ReadAll move entries through the project file, where an object may
 * return under another index and is found by its stored one.
 */
#include "engine/images/SharedObjects.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "engine/images/ImageObject.h"
#include "foundation/ChunkStream.h"
#include "foundation/PrivateTemp.h"

namespace {
SharedObjectFactory gFactory = nullptr;
SwapFailureHandler gHandler = nullptr;
TSharedObjectTable* gTable = nullptr;
TSharedObjectTable::FreeSpaceProbe gProbe = nullptr;

// By table, the lowest slot that may be free: a registration looks from there, not from the first
// slot again (which made registering n objects take n^2 steps).
std::unordered_map<const TSharedObjectTable*, uint32_t>& FirstFree() {
  // Keyed by the table's address, so the destructor must erase its hint, or a later table at the
  // same address would start with it.
  static std::unordered_map<const TSharedObjectTable*, uint32_t> hints;
  return hints;
}

constexpr uint32_t kSwapType = TypeCode("TYVM");
constexpr uint32_t kEndOfFileTag = TypeCode("EOFF");

void Fail(int32_t code) {
  if (gHandler) gHandler(code);
}

// Free space comes from the parent folder, or from the file itself when it has no parent. A null
// name gives 0, which SwapEntry treats as a full disk.
uint64_t FreeKB(const NFSName& file) {
  if (gProbe) return gProbe(file);
  if (file.IsNull()) return 0;
  NFSName parent;
  file->GetParent(parent);
  return parent.IsNull() ? file->FreeSpaceKB() : parent->FreeSpaceKB();
}

FicNom SwapRef(const NFSName& name) { return FicNom(name, FileTypePtr::ConstructFromCode(kSwapType)); }

bool StreamFailed(ChunkStream& s) { return s.Error() != 0 || s.Sticky(); }
}  // namespace

void SetSharedObjectFactory(SharedObjectFactory factory) { gFactory = factory; }

// The version goes into the chunk header, in the project file and the swap file alike, and comes
// back as the argument of the object's Read.
uint32_t SharedObjectVersion(uint32_t type) {
  if (type == TypeCode("MSQ2") || type == TypeCode("MSQ3")) return TypeCode("0005");
  if (type == TypeCode("NMQ2")) return TypeCode("0001");
  return TypeCode("0004");
}

TSharedObjectTable* TSharedObjectTable::Global() { return gTable; }
void TSharedObjectTable::SetGlobal(TSharedObjectTable* table) { gTable = table; }
void TSharedObjectTable::SetSwapFailureHandler(SwapFailureHandler handler) { gHandler = handler; }
void TSharedObjectTable::SetFreeSpaceProbe(FreeSpaceProbe probe) { gProbe = probe; }

TSharedObjectTable::TSharedObjectTable() {
  capacity = kGrowBy;
  entries = new Entry[capacity];
  // The swap file lives in the process's private folder, so two instances never share one. It is
  // made empty there and written in place: scratch data that goes with the process needs no
  // replace-and-sync of a saved file.
  if (MakePrivateTempFile(" !Tess VM", swapFile)) {
    ChunkStream created(SwapRef(swapFile), BinaryStream::kUpdate, 131072);
    if (created.Error() == 0) created.EndFile();
  }
}

TSharedObjectTable::~TSharedObjectTable() {
  // Free slots hold a null object, so deleting without a look at inUse is harmless.
  for (uint32_t i = 1; i < count; ++i) delete entries[i].object;
  delete[] entries;
  // The stream goes before the file it has open is deleted.
  delete swap;
  if (!swapFile.IsNull() && swapFile->Exists()) swapFile->Delete();
  if (gTable == this) gTable = nullptr;
  FirstFree().erase(this);
}

// Moves the entries to a new array, so an Entry reference does not outlive a registration. The
// objects themselves stay where they are.
void TSharedObjectTable::Grow() {
  Entry* grown = new Entry[capacity + kGrowBy];
  for (uint32_t i = 0; i < capacity; ++i) grown[i] = entries[i];
  delete[] entries;
  entries = grown;
  capacity += kGrowBy;
}

// Takes the first free slot at or after the hint, else the one at count. In a new table the hint 0
// becomes 1, the object gets index 1, count becomes 2 and the next search starts at 2.
int32_t TSharedObjectTable::RegisterWith(SharedObject* object, int32_t references, int32_t storedIndex) {
  uint32_t& firstFree = FirstFree()[this];
  uint32_t index = std::clamp(firstFree, 1u, count);
  while (index < count && entries[index].inUse) ++index;
  firstFree = index + 1;
  Entry& e = entries[index];
  e = Entry();
  e.object = object;
  // Kept in the entry so that GetInfo can answer while the object is swapped out.
  if (object) object->GetInfo(e.info[0], e.info[1]);
  e.references = references;
  e.storedIndex = storedIndex;
  e.inUse = 1;
  if (object) {
    const uint32_t t = object->GetTypeCode();
    e.kind = (t == TypeCode("MSQ2") || t == TypeCode("NMQ2") || t == TypeCode("TPNM")) && object->HasMarker();
  }
  if (index == count) count = index + 1;
  // Growing as soon as count reaches capacity keeps entries[count] a real slot, which the next
  // registration may fill.
  if (count >= capacity) Grow();
  return int32_t(index);
}

int32_t TSharedObjectTable::AddRef(int32_t index) {
  if (Valid(index)) ++entries[index].references;
  return index;
}

// Frees the object once the count falls to 0 or below, so an entry registered with 0 references
// goes at its first Release. Locks are not consulted: a caller must have finished with its pointer
// before giving up the last reference.
void TSharedObjectTable::Release(int32_t index) {
  if (!Valid(index)) return;
  Entry& e = entries[index];
  if (--e.references > 0) return;
  delete e.object;
  e = Entry();
  // Every slot below the hint must be in use, so a freed lower slot pulls it down.
  if (uint32_t& firstFree = FirstFree()[this]; uint32_t(index) < firstFree) firstFree = uint32_t(index);
  // Only the last slot shortens the table. With slots 1 to 5 in use, freeing 3 leaves a hole for
  // reuse, while freeing 5 takes count from 6 to 5.
  if (uint32_t(index) == count - 1) --count;
}

// Opens the stream on first need and keeps it. After a failure the pointer is null again, so the
// next call makes a new attempt.
bool TSharedObjectTable::OpenSwap() {
  if (swap) return true;
  if (swapFile.IsNull()) return false;
  swap = new (std::nothrow) ChunkStream(SwapRef(swapFile), BinaryStream::kUpdate, 65536);
  if (swap && swap->Error() == 0) return true;
  delete swap;
  swap = nullptr;
  return false;
}

bool TSharedObjectTable::ReadBack(Entry& e) {
  if (!OpenSwap() || !gFactory) return false;
  // An error left by earlier use would make the check after Read reject a good object.
  swap->SetError(0);
  if (swap->Seek(e.swapPosition) != 0) return false;
  ChunkInfo* info = swap->ReadChunkHeader();
  if (!info) return false;
  // The tag must match the one noted at swap-out, or the position does not lead to this entry's
  // chunk.
  SharedObject* object = info->tag == e.tag ? gFactory(info->tag) : nullptr;
  bool ok = object && object->Read(*swap, info->version) && swap->Error() == 0;
  swap->FreeChunkInfo(info);
  if (!ok) {
    delete object;
    return false;
  }
  e.object = object;
  return true;
}

SharedObject* TSharedObjectTable::Lock(int32_t index) {
  if (!Valid(index)) return nullptr;
  Entry& e = entries[index];
  // The lock is counted before the read and stays counted if that fails, so a null result for a
  // valid index still needs its Unlock.
  ++e.locks;
  if (e.object) return e.object;
  lastError = 0;
  if (!ReadBack(e)) {
    // The data is still in the swap file: the entry stays swapped for a later try.
    lastError = kErrRead;
    Fail(kSwapReadFailed);
  }
  return e.object;
}

void TSharedObjectTable::Unlock(int32_t index) {
  if (Valid(index) && entries[index].locks > 0) --entries[index].locks;
}

int32_t TSharedObjectTable::FindByStoredIndex(int32_t oldIndex) const {
  for (uint32_t i = 1; i < count; ++i)
    if (entries[i].inUse && entries[i].storedIndex == oldIndex) return int32_t(i);
  // An unmatched index falls back to entry 1, where FindExactStoredIndex gives 0. With duplicates
  // both return the lowest slot.
  return 1;
}

int32_t TSharedObjectTable::FindExactStoredIndex(int32_t oldIndex) const {
  // Entries made by Register carry stored index 0, so a search for 0 would find an unrelated one.
  if (oldIndex == 0) return 0;
  for (uint32_t i = 1; i < count; ++i)
    if (entries[i].inUse && entries[i].storedIndex == oldIndex) return int32_t(i);
  return 0;
}

void TSharedObjectTable::ResetStoredIndexes() {
  for (uint32_t i = 0; i < count; ++i) entries[i].storedIndex = 0;
}

void TSharedObjectTable::SetSaveMark(int32_t index, bool flag) {
  if (Valid(index)) entries[index].toBeSaved = flag;
}

int32_t TSharedObjectTable::CountReferenced() const {
  if (count < 2) return 0;
  int32_t n = 0;
  for (uint32_t i = 1; i < count; ++i)
    if (entries[i].inUse && entries[i].references > 0) ++n;
  return n;
}

void TSharedObjectTable::GetInfo(int32_t index, int32_t& first, int32_t& second) const {
  first = second = 0;
  if (!Valid(index)) return;
  first = entries[index].info[0];
  second = entries[index].info[1];
}

// The chunk body is the index, the reference count and then the object's own data. The index is
// what ReadAll keeps as storedIndex: an object saved from slot 7 may load into slot 3, and
// FindExactStoredIndex(7) then gives 3.
void TSharedObjectTable::WriteEntry(ChunkStream& stream, int32_t index) {
  SharedObject* object = Lock(index);
  if (object) {
    const uint32_t tag = object->GetTypeCode();
    stream.BeginChunk(tag, SharedObjectVersion(tag));
    stream.WriteBE32(uint32_t(index));
    stream.WriteBE32(uint32_t(entries[index].references));
    // An error the stream already has is kept, as it tells more than the general write error.
    if (!object->Write(stream) && stream.Error() == 0) stream.SetError(uint16_t(kErrWrite));
    stream.EndChunk();
    entries[index].written = 1;
    entries[index].toBeSaved = 0;
  }
  Unlock(index);
}

// Writes marked, referenced entries in two passes: those in memory first, then those that Lock
// must read back. An entry whose read-back fails keeps its save mark.
void TSharedObjectTable::WriteAll(ChunkStream& stream) {
  for (uint32_t i = 1; i < count; ++i) entries[i].written = 0;
  auto wanted = [this](uint32_t i) {
    const Entry& e = entries[i];
    return e.inUse && e.references > 0 && e.toBeSaved && !e.written;
  };
  for (uint32_t i = 1; i < count; ++i)
    if (wanted(i) && entries[i].object) WriteEntry(stream, int32_t(i));
  for (uint32_t i = 1; i < count; ++i)
    if (wanted(i)) WriteEntry(stream, int32_t(i));
}

void TSharedObjectTable::ReadAll(ChunkStream& stream) {
  OpenSwap();
  while (ChunkInfo* info = stream.ReadChunkHeader()) {
    uint32_t index = 0, references = 0;
    SharedObject* object = gFactory ? gFactory(info->tag) : nullptr;
    const bool ok = object && !stream.ReadBE32(index) && !stream.ReadBE32(references) &&
                    object->Read(stream, info->version) && stream.Error() == 0;
    stream.FreeChunkInfo(info);
    if (ok) {
      // The stored reference count is read only to get past it. Objects start at 0, and whoever
      // uses them after loading adds the references.
      RegisterWith(object, 0, int32_t(index));
    } else {
      delete object;
    }
    if (stream.Error() != 0) break;
  }
}

bool TSharedObjectTable::CompactAll() {
  if (count < 2) return false;
  uint64_t freed = 0;
  for (uint32_t i = 1; i < count; ++i) {
    Entry& e = entries[i];
    // Locked objects are left alone because a caller may be working in their data.
    if (e.inUse && e.locks == 0 && e.object) freed += uint32_t(std::max(0, e.object->Compact()));
  }
  return freed != 0;
}

bool TSharedObjectTable::SwapEntry(Entry& e) {
  if (!OpenSwap()) {
    Fail(kSwapNoStream);
    return false;
  }
  if (FreeKB(swapFile) < kMinFreeKB) {
    Fail(kSwapDiskLow);
    return false;
  }
  // Every write is checked; a failure leaves the object in memory and drops the stream, which the
  // next swap reopens (chunks already swapped keep their places before swapEnd).
  const uint32_t at = swapEnd;
  swap->SetError(0);
  bool failed = swap->Seek(at) != 0;
  if (!failed) {
    const uint32_t tag = e.object->GetTypeCode();
    swap->BeginChunk(tag, SharedObjectVersion(tag));
    const bool wrote = e.object->Write(*swap);
    swap->EndChunk();
    // Taken before the end marker, so the next chunk overwrites the marker. A chunk from 0 to 100
    // puts the marker's 8 bytes at 100, and the next chunk starts at 100 too.
    const uint32_t end = swap->Tell();
    swap->WriteBE32(kEndOfFileTag);
    swap->WriteBE32(0);
    // The flush comes before the entry and swapEnd change, so they point only to data whose write
    // was reported good.
    failed = !wrote || StreamFailed(*swap) || swap->FlushChecked();
    if (!failed) {
      e.swapPosition = at;
      e.tag = tag;
      swapEnd = end;
    }
  }
  if (failed) {
    delete swap;
    swap = nullptr;
    Fail(kSwapWriteFailed);
    return false;
  }
  return true;
}

// Frees each unlocked object in memory and tells whether there was one. An entry with a chunk
// already in the swap file is not written again, and one whose write fails keeps its object.
bool TSharedObjectTable::SwapOut() {
  bool released = false;
  for (uint32_t i = 1; i < count; ++i) {
    Entry& e = entries[i];
    if (!e.inUse || e.locks != 0 || !e.object) continue;
    if (!e.swapped) {
      if (!SwapEntry(e)) continue;
      e.swapped = 1;
    }
    delete e.object;
    e.object = nullptr;
    released = true;
  }
  return released;
}
