/*
 * Checks by running alone that the toolkit starts and resets; nothing is asserted.
 */
#include <gtest/gtest.h>
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"
TEST(XvtSmoke, Builds) { xvt_test::EnsureApp(); xvt_test::Reset(); }
