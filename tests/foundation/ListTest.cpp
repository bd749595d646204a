/*
 * Checks the list's element order, its cursor and the ownership of its elements. Most tests use
 * small integers cast to pointers, which are read back as numbers so that an expected order can be
 * written out. At and IndexOf move the cursor, so the cursor checks depend on the calls before
 * them. The last test needs real counted objects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/List.h"
#include "foundation/RefObject.h"

namespace {

void* V(uintptr_t i) { return reinterpret_cast<void*>(i); }

std::vector<uintptr_t> Values(PtrList& l) {
  std::vector<uintptr_t> out;
  for (uint32_t i = 0; i < l.Count(); ++i) out.push_back(reinterpret_cast<uintptr_t>(l.At(i)));
  return out;
}

TEST(ListTest, InsertRemoveAndCursor) {
  RefList l;
  l.Insert(V(1), 0);
  l.Insert(V(3), 5);  // beyond the count appends
  l.Insert(V(2), 1);
  EXPECT_EQ(Values(l), (std::vector<uintptr_t>{1, 2, 3}));
  EXPECT_EQ(l.CursorIndex(), 2);  // At moved it
  l.IndexOf(V(2));
  EXPECT_EQ(l.CursorIndex(), 1);
  // The cursor keeps index 1 and so lands on the element that moves up into the gap, here 3.
  l.RemoveAt(1);  // removing the element under the cursor
  EXPECT_EQ(l.CursorIndex(), 1);
  EXPECT_EQ(l.CursorValue(), V(3));
  l.RemoveAt(7);
  EXPECT_EQ(l.Count(), 2u);
  EXPECT_EQ(l.At(9), nullptr);
  EXPECT_EQ(l.IndexOf(V(9)), -1);
  EXPECT_EQ(l.CursorIndex(), -1);
  EXPECT_EQ(l.IndexOf(nullptr), -1);
}

TEST(ListTest, MoveTable) {
  // A destination past the end means the last index: 0 to 5 puts the first of three elements at
  // index 2, while 2 to 9 ends where it began and reports false. A source past the end changes
  // nothing.
  struct Case {
    uint32_t from, to;
    bool moved;
    std::vector<uintptr_t> result;
  } cases[] = {
      {0, 5, true, {2, 3, 1}}, {2, 9, false, {1, 2, 3}}, {1, 1, false, {1, 2, 3}},
      {2, 0, true, {3, 1, 2}}, {3, 0, false, {1, 2, 3}}, {0, 1, true, {2, 1, 3}},
  };
  for (const auto& c : cases) {
    RefList l;
    for (uintptr_t i = 1; i <= 3; ++i) l.Insert(V(i), l.Count());
    EXPECT_EQ(l.Move(c.from, c.to), c.moved) << c.from << "->" << c.to;
    EXPECT_EQ(Values(l), c.result) << c.from << "->" << c.to;
  }
}

TEST(ListTest, WalkingLongListStaysConsistent) {
  RefList l;
  for (uintptr_t i = 1; i <= 100; ++i) l.Insert(V(i), l.Count());
  // The indexes jump between the ends and the middle, far from where the cursor was left.
  for (uint32_t i : {0u, 99u, 50u, 3u, 97u, 49u, 51u, 10u})
    EXPECT_EQ(l.At(i), V(i + 1));
  for (uintptr_t i = 100; i >= 1; --i) EXPECT_EQ(l.IndexOf(V(i)), int32_t(i - 1));
}

TEST(ListTest, HandleOperations) {
  ListHandle h(new RefList);
  h.Append(V(1));
  h.Append(V(2));
  h.Append(V(3));
  // With three elements that position is 2, so 4 lands before the last element, not after it.
  h.InsertBefore(V(4), V(99));  // absent: position count - 1
  EXPECT_EQ(Values(*h.List()), (std::vector<uintptr_t>{1, 2, 4, 3}));
  h.InsertAfter(V(5), V(99));  // absent: position 0
  h.InsertAfter(V(6), V(3));
  EXPECT_EQ(Values(*h.List()), (std::vector<uintptr_t>{5, 1, 2, 4, 3, 6}));
  EXPECT_EQ(h.Next(V(4)), V(3));
  EXPECT_EQ(h.Next(V(6)), nullptr);
  EXPECT_TRUE(h.MoveToFront(V(6)));
  EXPECT_TRUE(h.MoveToBack(V(5)));
  EXPECT_FALSE(h.MoveTowardFront(V(6)));
  EXPECT_TRUE(h.MoveTowardBack(V(6)));
  EXPECT_FALSE(h.MoveTowardBack(V(5)));
  EXPECT_EQ(Values(*h.List()), (std::vector<uintptr_t>{1, 6, 2, 4, 3, 5}));
  h.Remove(V(2));
  ListHandle copy(new RefList, h);
  EXPECT_EQ(Values(*copy.List()), (std::vector<uintptr_t>{1, 6, 4, 3, 5}));
  // A handle without a list answers like an empty one and ignores Append.
  ListHandle none;
  EXPECT_EQ(none.First(), nullptr);
  EXPECT_EQ(none.IndexOf(V(1)), -1);
  none.Append(V(1));
  EXPECT_EQ(none.Count(), 0u);
}

struct Tracked : TRefObject {
  static inline int alive = 0;
  Tracked() { ++alive; }
  ~Tracked() override { --alive; }
};

TEST(ListTest, RefObjectListKeepsElementsAlive) {
  Tracked::alive = 0;
  ListHandle h(new RefObjectList);
  {
    SmartPtr<Tracked> t(new Tracked);
    h.Append(t.Get());
    EXPECT_EQ(t.UseCount(), 2);
  }
  // The list's reference is now the only one, so Clear deletes the object.
  EXPECT_EQ(Tracked::alive, 1);
  h.List()->Clear();
  EXPECT_EQ(Tracked::alive, 0);
  h.Append(new Tracked);
  h.Append(new Tracked);
  h.Remove(h.First());
  EXPECT_EQ(Tracked::alive, 1);
}

}  // namespace
