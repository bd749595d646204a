#pragma once
// Counted block of fixed-size records.
#include <cstdint>

#include "foundation/RefObject.h"

class TRecordArray : public TRefObject {
 public:
  // Room for recordCount records; copyCount records copied from source starting at firstIndex.
  TRecordArray(const void* source, int32_t recordSize, int32_t recordCount, int32_t firstIndex,
               int32_t copyCount);
  ~TRecordArray() override;
  TRecordArray(const TRecordArray&) = delete;
  TRecordArray& operator=(const TRecordArray&) = delete;

  // Opens a gap of `gap` records at `at` in an array of newCount records; 1 on success.
  int32_t Splice(int32_t at, int32_t gap, int32_t newCount);

  uint8_t* Record(int32_t i) const { return block + int64_t(i) * recordSize; }

  uint8_t* block = nullptr;
  int32_t count = 0;
  int32_t recordSize = 0;
};
