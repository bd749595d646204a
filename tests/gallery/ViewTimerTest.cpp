// Window timers: every timer is listed; stopping all and starting all gives each a new toolkit
// timer on the same window with the same interval; a stopped timer never calls the toolkit again.
#include <gtest/gtest.h>

#include "gallery/ViewTimer.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

TEST(ViewTimer, StoppingAndStartingAllGivesNewIdsOnTheSameWindow)
{
    xvt_test::EnsureApp();
    StopAllTimers();  // nothing listed: nothing happens
    const WINDOW screen = WINDOW(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW));
    TViewTimer fast(20, screen), slow(100, screen);
    ASSERT_TRUE(fast.IsRunning());
    ASSERT_TRUE(slow.IsRunning());
    const long before[] = {fast.GetId(), slow.GetId()};
    fast.Start();  // already running
    EXPECT_EQ(fast.GetId(), before[0]);
    StopAllTimers();
    EXPECT_FALSE(fast.IsRunning());
    EXPECT_FALSE(slow.IsRunning());
    StopAllTimers();
    StartAllTimers();
    EXPECT_TRUE(fast.IsRunning());
    EXPECT_NE(fast.GetId(), before[0]);
    EXPECT_NE(slow.GetId(), before[1]);
    EXPECT_EQ(slow.GetInterval(), 100);
    EXPECT_EQ(slow.GetWindow(), screen);
    // A timer the toolkit refuses stays stopped until a later start succeeds.
    TViewTimer refused(0, screen);
    EXPECT_FALSE(refused.IsRunning());
    StopAllTimers();
}
