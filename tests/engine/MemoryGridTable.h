/*
 * Keeps shared grids in a vector and makes itself the table in force for as long as it lives. An
 * index is the vector position plus one, and Register never reuses one: a released grid leaves a
 * null entry that Valid refuses. Locks are only counted, so that tests can check they balance;
 * they do not hold a grid back from deletion.
 */
#pragma once
// A shared-grid table held in memory for tests: indexes from 1, references counted, locks
// counted, grids deleted with their last reference.
#include <cstdint>
#include <vector>

#include "engine/render/SharedGridTable.h"
#include "engine/render/FieldGrids.h"

class MemoryGridTable : public SharedGridTable {
 public:
  struct Entry {
    TSharedGrid* grid = nullptr;
    int32_t refs = 0;
    int32_t locks = 0;
    int32_t stored = 0;
    bool save = false;
  };
  MemoryGridTable() { SetSharedGrids(this); }
  ~MemoryGridTable() override {
    SetSharedGrids(nullptr);
    for (auto& e : entries) delete e.grid;
  }
  int32_t Register(TSharedGrid* grid) override {
    entries.push_back(Entry{grid});
    return int32_t(entries.size());
  }
  int32_t AddRef(int32_t i) override {
    if (Valid(i)) ++entries[i - 1].refs;
    return i;
  }
  void Release(int32_t i) override {
    if (!Valid(i)) return;
    // Register starts the count at 0, so a Release with no AddRef before it gives -1 and deletes
    // nothing; the grid then waits for the destructor.
    if (--entries[i - 1].refs == 0) {
      delete entries[i - 1].grid;
      entries[i - 1].grid = nullptr;
    }
  }
  TSharedGrid* Lock(int32_t i) override {
    if (!Valid(i)) return nullptr;
    ++entries[i - 1].locks;
    return entries[i - 1].grid;
  }
  void Unlock(int32_t i) override {
    if (Valid(i)) --entries[i - 1].locks;
  }
  void SetSaveMark(int32_t i, bool flag) override {
    if (Valid(i)) entries[i - 1].save = flag;
  }
  int32_t FindByStoredIndex(int32_t stored) override {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].stored == stored && entries[i].grid) return int32_t(i + 1);
    // No match falls back to index 1, while FindExactStoredIndex returns 0.
    return 1;
  }
  int32_t FindExactStoredIndex(int32_t stored) override {
    for (size_t i = 0; stored && i < entries.size(); ++i)
      if (entries[i].stored == stored && entries[i].grid) return int32_t(i + 1);
    return 0;
  }
  void GetInfo(int32_t i, int32_t& rows, int32_t& cols) override {
    rows = cols = 0;
    if (Valid(i)) entries[i - 1].grid->GetSize(rows, cols);
  }
  bool Valid(int32_t i) const {
    return i >= 1 && size_t(i) <= entries.size() && entries[i - 1].grid;
  }
  std::vector<Entry> entries;
};
