#pragma once
// A shared-grid table for fuzz targets: the grids read from the input are registered here so that
// stages can find and sample them; at most 65, all deleted with the table.
#include <cstdint>
#include <vector>

#include "engine/render/FieldGrids.h"
#include "engine/render/SharedGridTable.h"

class FuzzGrids : public SharedGridTable {
 public:
  ~FuzzGrids() override {
    for (auto& e : entries) delete e.grid;
  }
  int32_t Register(TSharedGrid* g) override {
    if (entries.size() > 64) {
      delete g;
      return 0;
    }
    entries.push_back({g, 0});
    return int32_t(entries.size());
  }
  int32_t AddRef(int32_t i) override {
    if (Valid(i)) ++entries[i - 1].refs;
    return Valid(i) ? i : 0;
  }
  void Release(int32_t i) override {
    if (Valid(i) && --entries[i - 1].refs == 0) {
      delete entries[i - 1].grid;
      entries[i - 1].grid = nullptr;
    }
  }
  TSharedGrid* Lock(int32_t i) override { return Valid(i) ? entries[i - 1].grid : nullptr; }
  void Unlock(int32_t) override {}
  void SetSaveMark(int32_t, bool) override {}
  int32_t FindByStoredIndex(int32_t stored) override { return Valid(stored) ? stored : 0; }
  void GetInfo(int32_t i, int32_t& rows, int32_t& cols) override {
    rows = cols = 0;
    if (Valid(i)) entries[i - 1].grid->GetSize(rows, cols);
  }
  bool Valid(int32_t i) const { return i >= 1 && size_t(i) <= entries.size() && entries[i - 1].grid; }
  struct Entry {
    TSharedGrid* grid;
    int32_t refs;
  };
  std::vector<Entry> entries;
};
