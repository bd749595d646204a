/*
 * Hands out the table through which stages reach their grids: an installed one, or else an adapter
 * over the program's shared-object table. The adapter keeps no state and asks for the global table
 * in each call; when there is none, it returns 0 or null or does nothing.
 */
#include "engine/render/SharedGridTable.h"

#include "engine/images/SharedObjects.h"
#include "engine/render/FieldGrids.h"

namespace {

// The program's shared-object table seen as a table of grids.
class ObjectTableGrids : public SharedGridTable {
 public:
  int32_t Register(TSharedGrid* grid) override {
    TSharedObjectTable* t = TSharedObjectTable::Global();
    return t ? t->Register(grid) : 0;
  }
  int32_t AddRef(int32_t i) override {
    TSharedObjectTable* t = TSharedObjectTable::Global();
    return t ? t->AddRef(i) : 0;
  }
  void Release(int32_t i) override {
    if (TSharedObjectTable* t = TSharedObjectTable::Global()) t->Release(i);
  }
  TSharedGrid* Lock(int32_t i) override {
    TSharedObjectTable* t = TSharedObjectTable::Global();
    if (!t) return nullptr;
    SharedObject* o = t->Lock(i);
    auto* grid = dynamic_cast<TSharedGrid*>(o);
    // An object of another type is unlocked again at once, so a caller that gets null owes no
    // Unlock.
    if (o && !grid) t->Unlock(i);
    return grid;
  }
  void Unlock(int32_t i) override {
    if (TSharedObjectTable* t = TSharedObjectTable::Global()) t->Unlock(i);
  }
  void SetSaveMark(int32_t i, bool flag) override {
    if (TSharedObjectTable* t = TSharedObjectTable::Global()) t->SetSaveMark(i, flag);
  }
  int32_t FindByStoredIndex(int32_t stored) override {
    TSharedObjectTable* t = TSharedObjectTable::Global();
    return t ? t->FindByStoredIndex(stored) : 0;
  }
  int32_t FindExactStoredIndex(int32_t stored) override {
    TSharedObjectTable* t = TSharedObjectTable::Global();
    return t ? t->FindExactStoredIndex(stored) : 0;
  }
  void GetInfo(int32_t i, int32_t& rows, int32_t& cols) override {
    // Cleared first, so the sizes are defined even without a table.
    rows = cols = 0;
    if (TSharedObjectTable* t = TSharedObjectTable::Global()) t->GetInfo(i, rows, cols);
  }
};

ObjectTableGrids gObjectTable;
SharedGridTable* gTable = nullptr;

}  // namespace

SharedGridTable* SharedGrids() {
  if (gTable) return gTable;
  return TSharedObjectTable::Global() ? &gObjectTable : nullptr;
}
// Only the pointer is kept and it is not deleted here, so the table must outlive its use. Null
// brings the program's table back.
void SetSharedGrids(SharedGridTable* table) { gTable = table; }
