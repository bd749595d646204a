#pragma once
// Waiting in a unit test for what the event loop brings (a window activated, a change reported
// from the queue): the loop runs until the condition holds; the common patience only ends a wait
// that would never end.
#include <chrono>
#include <functional>
#include <thread>

#include "x11/Patience.h"
#include "xvt/xvt_test.h"

inline bool Await(const std::function<bool()>& done)
{
    return xvt_test::PumpUntil(done, kPatienceSeconds * 1000);
}

// Waiting for what another process does (a file it writes, its end), which no event of ours
// reports: looked at until it holds, at most the common patience.
inline bool AwaitOutside(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
