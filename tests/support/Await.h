#pragma once
// Waiting in a unit test for what the event loop brings (a window activated, a change reported
// from the queue): the loop runs until the condition holds; the common patience only ends a wait
// that would never end.
#include <functional>

#include "x11/Patience.h"
#include "xvt/xvt_test.h"

inline bool Await(const std::function<bool()>& done)
{
    return xvt_test::PumpUntil(done, kPatienceSeconds * 1000);
}
