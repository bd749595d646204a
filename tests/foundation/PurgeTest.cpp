/*
 * Checks which steps a memory purge runs in each mode, where it stops, and how a quick series of
 * calls changes the mode. Each step function appends its letter to gLog, so a whole purge reads as
 * one string. The purge state is global: it is reset first, then given its steps and its clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/Purge.h"

namespace {

std::string gLog;
// Release is the one step that can report success; the others return false, so the full order
// shows up in the log.
bool gReleaseFrees = false;
int32_t gNow = 0;

bool Release(int32_t) { gLog += "R"; return gReleaseFrees; }
bool SwapOut(int32_t) { gLog += "S"; return false; }
bool Tiles(int32_t) { gLog += "T"; return false; }
void Unprotect() { gLog += "U"; }
bool Codecs(int32_t) { gLog += "C"; return false; }
int32_t Now() { return gNow; }

class PurgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPurgeState();
    SetPurgeClients({Release, SwapOut, Tiles, Unprotect, Codecs});
    SetPurgeTickSource(Now);
    gLog.clear();
    gReleaseFrees = false;
    gNow = 1000;
  }
  void TearDown() override { ResetPurgeState(); }
  std::string Run(int32_t mode) {
    ResetPurgeState();
    SetPurgeClients({Release, SwapOut, Tiles, Unprotect, Codecs});
    SetPurgeTickSource(Now);
    SetPurgeMode(mode);
    gLog.clear();
    PurgeMemory(1, 4096);
    return gLog;
  }
};

TEST_F(PurgeTest, ModeTable) {
  struct Case {
    int32_t mode;
    // Modes outside the table, such as 9 and -1, act like mode 3. A step may run twice, as C does
    // in mode 1.
    const char* order;
  } cases[] = {{0, "RTSUTC"}, {1, "UTCSC"}, {2, "RSTUTC"}, {3, "C"}, {4, "UTSCC"}, {5, "RUTCSC"}, {9, "C"}, {-1, "C"}};
  for (const auto& c : cases) EXPECT_EQ(Run(c.mode), c.order) << c.mode;
}

TEST_F(PurgeTest, FirstFreeingStepEnds) {
  gReleaseFrees = true;
  EXPECT_TRUE(PurgeMemory(1, 10));
  EXPECT_EQ(gLog, "R");
  SetPurgeMode(2);
  gLog.clear();
  EXPECT_TRUE(PurgeMemory(1, 10));
  EXPECT_EQ(gLog, "R");  // swap-out only when release freed nothing
}

TEST_F(PurgeTest, TwelfthCallOfQuickSeriesUsesMode4) {
  SetPurgeMode(3);
  for (int i = 0; i < 11; ++i) PurgeMemory(1, 10);
  gLog.clear();
  // The twelfth call comes 7199 ticks after the other eleven, just short of the limit, so it runs
  // in mode 4's order.
  gNow += 7199;
  PurgeMemory(1, 10);
  EXPECT_EQ(gLog, "UTSCC");
  gLog.clear();
  PurgeMemory(1, 10);  // a new series
  EXPECT_EQ(gLog, "C");
  // A slow series keeps the mode.
  for (int i = 0; i < 10; ++i) PurgeMemory(1, 10);
  // This is again the twelfth call of its series (1 + 10 + 1), but 7200 ticks is too slow.
  gNow += 7200;
  gLog.clear();
  PurgeMemory(1, 10);
  EXPECT_EQ(gLog, "C");
}

TEST_F(PurgeTest, NoClientsFreeNothing) {
  ResetPurgeState();
  EXPECT_FALSE(PurgeMemory(1, 10));
}

}  // namespace
