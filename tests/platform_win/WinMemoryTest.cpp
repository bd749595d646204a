// Global memory blocks: fixed and movable handles, locks, resizing and bad handles.
#include <gtest/gtest.h>

#include <cstring>

#include "win/WinMemory.h"

TEST(WinMemoryTest, BlocksByHandle) {
  struct Case {
    const char* name;
    UINT flags;
    bool handleIsAddress;
  };
  for (Case c : {Case{"fixed", GMEM_FIXED, true}, Case{"movable", GMEM_MOVEABLE, false},
                 Case{"clipboard block", GMEM_MOVEABLE | GMEM_SHARE, false}, Case{"zeroed", GPTR, true}}) {
    SCOPED_TRACE(c.name);
    HGLOBAL h = GlobalAlloc(c.flags, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 100u);
    char* p = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p == h, c.handleIsAddress);
    if (c.flags & GMEM_ZEROINIT) {
      EXPECT_EQ(p[99], 0);
    }
    // Five bytes are the four letters and the terminator, so the string can still be compared
    // whole after the block has grown from 100 to 5000 bytes.
    std::memcpy(p, "keep", 5);
    EXPECT_NE(GlobalLock(h), nullptr);
    // Two locks were taken above: the first unlock leaves one and returns true, the second leaves
    // none and returns false. Fixed blocks count their locks in the same way.
    EXPECT_TRUE(GlobalUnlock(h)) << "one lock left";
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h)) << "no lock to take away";
    // A fixed block may come back under another handle, so from here on only r is used.
    HGLOBAL r = GlobalReAlloc(h, 5000, GMEM_MOVEABLE);
    ASSERT_NE(r, nullptr);
    if (!c.handleIsAddress) {
      EXPECT_EQ(r, h) << "a movable block keeps its handle";
    }
    EXPECT_EQ(GlobalSize(r), 5000u);
    EXPECT_STREQ(static_cast<char*>(GlobalLock(r)), "keep");
    GlobalUnlock(r);
    EXPECT_EQ(GlobalFree(r), nullptr);
    EXPECT_EQ(GlobalSize(r), 0u) << "freed";
    EXPECT_EQ(GlobalLock(r), nullptr);
    EXPECT_EQ(GlobalFree(r), r) << "a second free is refused";
  }
  int local = 0;
  EXPECT_EQ(GlobalLock(&local), nullptr) << "not a block";
  EXPECT_EQ(GlobalSize(nullptr), 0u);
}
