#pragma once
// How field stages and mask stages reach their grids in the shared-object table: by a small
// index with counted references, locked while sampled. Without an installed table the program's
// shared-object table (TSharedObjectTable::Global) serves.
#include <cstdint>

class TSharedGrid;

class SharedGridTable {
 public:
  virtual ~SharedGridTable() = default;
  // The new index (reference count 0), 0 when the grid could not be registered.
  virtual int32_t Register(TSharedGrid* grid) = 0;
  virtual int32_t AddRef(int32_t index) = 0;
  virtual void Release(int32_t index) = 0;
  // The grid, read back when it was swapped out; null when it cannot be had.
  virtual TSharedGrid* Lock(int32_t index) = 0;
  virtual void Unlock(int32_t index) = 0;
  virtual void SetSaveMark(int32_t index, bool flag) = 0;
  // The entry read from a project file under the stored index.
  virtual int32_t FindByStoredIndex(int32_t storedIndex) = 0;
  // The same, but 0 when the file held no entry under that index.
  virtual int32_t FindExactStoredIndex(int32_t storedIndex) { return FindByStoredIndex(storedIndex); }
  virtual void GetInfo(int32_t index, int32_t& rows, int32_t& cols) = 0;
};

// Null when neither is there; stages then hold no grids.
SharedGridTable* SharedGrids();
void SetSharedGrids(SharedGridTable* table);
