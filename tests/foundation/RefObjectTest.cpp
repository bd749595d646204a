/*
 * Checks that handles count their object, call its hooks once each and delete it when the last one
 * lets go. The tallies are static, so they can still be read after the object is gone; the fixture
 * sets them to zero before each test.
 */
#include <gtest/gtest.h>

#include "foundation/RefObject.h"

namespace {

struct Counted : TRefObject {
  static inline int firsts = 0, lasts = 0, deleted = 0;
  void OnFirstReference() override { ++firsts; }
  void OnLastRelease() override { ++lasts; }
  ~Counted() override { ++deleted; }
};

class RefObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { Counted::firsts = Counted::lasts = Counted::deleted = 0; }
};

TEST_F(RefObjectTest, HandleLifecycleCallsEachHookOnce) {
  auto* obj = new Counted;
  // A new object has no references until a handle takes it.
  EXPECT_EQ(obj->RefCount(), 0);
  {
    SmartPtr<Counted> a(obj);
    EXPECT_EQ(Counted::firsts, 1);
    EXPECT_EQ(a.UseCount(), 1);
    {
      SmartPtr<Counted> b(a);
      EXPECT_EQ(a.UseCount(), 2);
    }
    EXPECT_EQ(Counted::deleted, 0);
    EXPECT_EQ(a.UseCount(), 1);
  }
  EXPECT_EQ(Counted::firsts, 1);
  EXPECT_EQ(Counted::lasts, 1);
  EXPECT_EQ(Counted::deleted, 1);
}

TEST_F(RefObjectTest, SelfAssignmentKeepsCountAndCallsNoHook) {
  SmartPtr<Counted> a(new Counted);
  SmartPtr<Counted> b(a);
  const auto& alias = a;
  // Both assignments give the handle the object it already holds, first through itself and then
  // through b.
  a = alias;
  a = b;
  EXPECT_EQ(a.UseCount(), 2);
  EXPECT_EQ(Counted::firsts, 1);
  EXPECT_EQ(Counted::lasts, 0);
}

TEST_F(RefObjectTest, SettingNullReleasesAndEmptyHandleCountsZero) {
  SmartPtr<Counted> a(new Counted);
  a.Set(nullptr);
  // This was the only handle, so setting it to null deletes the object at once.
  EXPECT_EQ(Counted::deleted, 1);
  EXPECT_EQ(a.UseCount(), 0);
  EXPECT_EQ(a.Get(), nullptr);
  PSmartPtr empty;
  EXPECT_EQ(empty.UseCount(), 0);
}

}  // namespace
