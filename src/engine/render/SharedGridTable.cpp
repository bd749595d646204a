#include "engine/render/SharedGridTable.h"

namespace {
SharedGridTable* gTable = nullptr;
}

SharedGridTable* SharedGrids() { return gTable; }
void SetSharedGrids(SharedGridTable* table) { gTable = table; }
