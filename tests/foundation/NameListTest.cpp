#include <gtest/gtest.h>

#include "foundation/NameList.h"

namespace {

template <class L>
concept CopiesFrom = requires(NameList n, const L& other) { n.CopyFrom(other); };

TEST(NameListTest, CopiesShareNamesAndHoldReferences) {
  NameList list;
  NFSName a("/tmp/a.jpg"), b("/tmp/b.jpg");
  list.Append(a);
  list.Append(b);
  const int32_t uses = a.UseCount();
  NameList copy;
  copy.CopyFrom(list);
  EXPECT_EQ(copy.Count(), 2u);
  EXPECT_EQ(a.UseCount(), uses + 1);
  EXPECT_TRUE(copy.At(1).Equals(b));
  EXPECT_EQ(copy.At(0).Get(), a.Get());
  list.List()->Clear();
  EXPECT_EQ(a.UseCount(), uses);
  EXPECT_TRUE(copy.At(5).IsNull());
  // Only a list of names can be copied into one: other lists hold no reference-counted names.
  static_assert(!CopiesFrom<ListHandle>);
  static_assert(CopiesFrom<NameList>);
}

}  // namespace
