#pragma once
// The process-wide table of shared objects (cell grids, clip masks ...): counted, locked while read,
// compacted or swapped to the swap file " !Tess VM" when memory runs short, and written to and read
// from the project file.
#include <cstdint>

#include "foundation/NFSName.h"

class BinaryStream;
class ChunkStream;

class SharedObject {
 public:
  virtual ~SharedObject() = default;
  virtual uint32_t GetTypeCode() = 0;
  // For a pyramid cell grid: its row count, then its column count.
  virtual void GetInfo(int32_t& first, int32_t& second) = 0;
  // Both true on success.
  virtual bool Write(BinaryStream& stream) = 0;
  virtual bool Read(BinaryStream& stream, uint32_t version) = 0;
  // Frees what it can while staying in memory; the bytes freed.
  virtual int32_t Compact() { return 0; }
  // The object's own marker field (the kind flag of "MSQ2", "NMQ2" and "TPNM" entries).
  virtual bool HasMarker() { return false; }
};

// Makes an empty object for a type code, or none; the subsystem that owns the types installs it.
using SharedObjectFactory = SharedObject* (*)(uint32_t typeCode);
void SetSharedObjectFactory(SharedObjectFactory factory);

// Codes the swap-failure handler gets.
enum : int32_t {
  kSwapNoStream = 0,
  kSwapDiskLow = 1,
  kSwapNoTopChunk = 2,
  kSwapWriteFailed = 3,
  kSwapReadFailed = 4,
};
using SwapFailureHandler = void (*)(int32_t code);

class TSharedObjectTable {
 public:
  static constexpr uint32_t kGrowBy = 10;
  static constexpr uint64_t kMinFreeKB = 5120;

  TSharedObjectTable();
  ~TSharedObjectTable();
  TSharedObjectTable(const TSharedObjectTable&) = delete;
  TSharedObjectTable& operator=(const TSharedObjectTable&) = delete;

  int32_t Register(SharedObject* object) { return RegisterWith(object, 0, 0); }
  int32_t RegisterWith(SharedObject* object, int32_t references, int32_t storedIndex);
  int32_t AddRef(int32_t index);
  void Release(int32_t index);
  // The object, read back from the swap file when needed; null when the index is not in use or
  // the read-back failed (LastError() then says 13010 and the swap-failure handler is told).
  SharedObject* Lock(int32_t index);
  void Unlock(int32_t index);
  int32_t FindByStoredIndex(int32_t oldIndex) const;
  // 0 when no entry was read under the index.
  int32_t FindExactStoredIndex(int32_t oldIndex) const;
  void ResetStoredIndexes();
  void SetSaveMark(int32_t index, bool flag);
  int32_t CountReferenced() const;
  void GetInfo(int32_t index, int32_t& first, int32_t& second) const;

  // The project file's shared-object chunk body.
  void WriteAll(ChunkStream& stream);
  void ReadAll(ChunkStream& stream);

  bool CompactAll();
  bool SwapOut();

  // Inspection.
  uint32_t Count() const { return count; }
  uint32_t Capacity() const { return capacity; }
  bool InUse(int32_t index) const { return Valid(index); }
  bool IsSwapped(int32_t index) const { return Valid(index) && entries[index].swapped; }
  bool InMemory(int32_t index) const { return Valid(index) && entries[index].object != nullptr; }
  int32_t References(int32_t index) const { return Valid(index) ? entries[index].references : 0; }
  int32_t StoredIndex(int32_t index) const { return Valid(index) ? entries[index].storedIndex : 0; }
  int32_t Locks(int32_t index) const { return Valid(index) ? entries[index].locks : 0; }
  bool KindFlag(int32_t index) const { return Valid(index) && entries[index].kind; }
  int32_t LastError() const { return lastError; }
  const NFSName& SwapFile() const { return swapFile; }

  // The volume's free kilobytes for the swap decision (tests replace it; null restores).
  using FreeSpaceProbe = uint64_t (*)(const NFSName& file);
  static void SetFreeSpaceProbe(FreeSpaceProbe probe);

  // The one table of the running program and the application's handler.
  static TSharedObjectTable* Global();
  static void SetGlobal(TSharedObjectTable* table);
  static void SetSwapFailureHandler(SwapFailureHandler handler);

 private:
  struct Entry {
    SharedObject* object = nullptr;
    int32_t locks = 0;
    int32_t references = 0;
    int32_t storedIndex = 0;
    uint32_t swapPosition = 0;
    uint32_t tag = 0;  // type code, known while swapped out
    int32_t info[2] = {0, 0};
    uint8_t swapped = 0;
    uint8_t written = 0;
    uint8_t inUse = 0;
    uint8_t kind = 0;
    uint8_t toBeSaved = 0;
  };

  bool Valid(int32_t index) const { return index >= 1 && uint32_t(index) < count && entries[index].inUse; }
  bool OpenSwap();
  bool SwapEntry(Entry& e);
  bool ReadBack(Entry& e);
  void WriteEntry(ChunkStream& stream, int32_t index);
  void Grow();

  Entry* entries = nullptr;
  uint32_t count = 1;
  uint32_t capacity = 0;
  NFSName swapFile;
  ChunkStream* swap = nullptr;
  uint32_t swapEnd = 0;  // where the next swapped chunk goes (the end marker's place)
  int32_t lastError = 0;
};

// Chunk version of an entry of the type.
uint32_t SharedObjectVersion(uint32_t typeCode);
