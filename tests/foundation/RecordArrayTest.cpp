/*
 * Checks an array of equal-sized records kept in one block: how it is built from a range, how
 * Splice opens gaps and changes the count, and how handles count it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/RecordArray.h"
#include "foundation/RefObject.h"

namespace {

std::vector<int> Values(const TRecordArray& a) {
  std::vector<int> v;
  for (int i = 0; i < a.count; ++i) v.push_back(*reinterpret_cast<int*>(a.Record(i)));
  return v;
}

TEST(RecordArrayTest, ConstructionCopiesARange) {
  const int src[6] = {10, 11, 12, 13, 14, 15};
  // Asks for 4 records and copies 3, starting at source index 2; the fourth is zero.
  TRecordArray a(src, sizeof(int), 4, 2, 3);
  EXPECT_EQ(Values(a), (std::vector<int>{12, 13, 14, 0}));
  TRecordArray empty(src, sizeof(int), 0, 0, 0);
  EXPECT_EQ(empty.block, nullptr);
  EXPECT_EQ(empty.count, 0);
}

TEST(RecordArrayTest, SpliceInPlaceAndResized) {
  const int src[5] = {1, 2, 3, 4, 5};
  TRecordArray a(src, sizeof(int), 5, 0, 5);
  // Opens two places at index 1 with the count still 5, so 2 and 3 move to index 3 while 4 and 5
  // drop off.
  EXPECT_EQ(a.Splice(1, 2, 5), 1);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 2, 3}));  // gap keeps its old bytes
  TRecordArray b(src, sizeof(int), 5, 0, 5);
  // Growing the block leaves a gap of zeros instead.
  EXPECT_EQ(b.Splice(2, 2, 7), 1);
  EXPECT_EQ(Values(b), (std::vector<int>{1, 2, 0, 0, 3, 4, 5}));
  EXPECT_EQ(b.Splice(1, 0, 3), 1);  // shrink
  EXPECT_EQ(Values(b), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(b.Splice(0, 0, 0), 1);
  EXPECT_EQ(b.block, nullptr);
  EXPECT_EQ(b.Splice(5, 0, 2), 0);  // past the end
}

TEST(RecordArrayTest, IsCountedByHandles) {
  SmartPtr<TRecordArray> h(new TRecordArray(nullptr, 8, 2, 0, 0));
  EXPECT_EQ(h.UseCount(), 1);
  SmartPtr<TRecordArray> h2 = h;
  EXPECT_EQ(h.UseCount(), 2);
}

}  // namespace
