/*
 * Checks when a progress monitor draws and what it counts, using a clock the tests step by hand so
 * that a redraw deadline can be hit to the tick. The fixture installs that clock before each test
 * and clears it afterwards, since the setting would outlive the test. One monitor logs its drawing
 * calls in order; another counts what the two-pass wrapper forwards to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/images/Progress.h"

namespace {

uint32_t gNow = 0;
uint32_t FakeClock() { return gNow; }

class VisibleMonitor : public TProgressMonitor {
 public:
  void Show() override { calls.push_back("Show"); }
  int32_t Update() override {
    calls.push_back("Update " + std::to_string(Done()));
    return 1;
  }
  void Hide() override { calls.push_back("Hide"); }
  std::vector<std::string> calls;
};

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 1000;
    SetProgressClock(FakeClock);
  }
  void TearDown() override { SetProgressClock(nullptr); }
};

TEST_F(ProgressTest, ShownAtTheFirstAdvanceThenRefreshedByIntervalAndAtTheEnd) {
  VisibleMonitor m;
  m.Begin(100);
  // The first drawing happens at 1005 and the next is due 2000 ticks later: 3004 is too early,
  // 3005 draws with 30 done.
  gNow += 5;
  EXPECT_EQ(m.Advance(10, 0), 1);
  gNow += 1999;
  EXPECT_EQ(m.Advance(10, 0), 1);  // before the next deadline: nothing drawn
  gNow += 1;
  EXPECT_EQ(m.Advance(10, 0), 1);
  gNow += 10;
  EXPECT_EQ(m.Advance(500, 0), 1);  // done reaches total: drawn once more
  EXPECT_EQ(m.Done(), 100u);
  m.End();
  EXPECT_EQ(m.calls, (std::vector<std::string>{"Show", "Update 10", "Update 30", "Update 100", "Hide"}));
}

TEST_F(ProgressTest, EndWithoutShowHidesNothingAndAbsoluteSetsDone) {
  // The clock stays at 1000 in this test, so the delay of 500 does not run out and nothing is
  // shown.
  class Delayed : public VisibleMonitor {
    uint32_t InitialDelay() override { return 500; }
  } m;
  m.Begin(50);
  EXPECT_EQ(m.Advance(20, 1), 1);
  // A nonzero second argument sets the count, so 7 replaces 20 instead of making 27.
  EXPECT_EQ(m.Advance(7, 1), 1);
  EXPECT_EQ(m.Done(), 7u);
  m.End();
  EXPECT_TRUE(m.calls.empty());
}

TEST_F(ProgressTest, MonotonicClockDoesNotGoBack) {
  // Drops the fake clock, under which both readings would be equal anyway.
  SetProgressClock(nullptr);
  const uint32_t a = ProgressTicks();
  const uint32_t b = ProgressTicks();
  EXPECT_LE(a, b);
}

TEST_F(ProgressTest, TwoPassesLookLikeOneOperation) {
  class Counting : public TProgressMonitor {
   public:
    void Begin(uint32_t t) override {
      begins.push_back(t);
      TProgressMonitor::Begin(t);
    }
    int32_t Advance(uint32_t a, int32_t abs) override {
      ++advances;
      return TProgressMonitor::Advance(a, abs);
    }
    void End() override {
      ++ends;
      TProgressMonitor::End();
    }
    std::vector<uint32_t> begins;
    int advances = 0, ends = 0;
  } target;
  // Two passes of 40 reach the target as one run of 80. The End and Begin between them are held
  // back; a second Begin would show up in the list.
  TTwoPassProgress two(&target);
  two.Begin(40);
  two.Advance(40, 0);
  two.End();
  two.Begin(40);
  two.Advance(40, 0);
  two.End();
  EXPECT_EQ(target.begins, std::vector<uint32_t>{80});
  EXPECT_EQ(target.advances, 2);
  EXPECT_EQ(target.ends, 1);
  EXPECT_EQ(target.Done(), 80u);
}

}  // namespace
