/*
 * Gives tests a new library each time, and a notifier that logs its calls so that a test can check
 * their content and order.
 */
#pragma once
// A global class library with a controller manager for each test.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/core/CController.h"
#include "framework/core/CGlobalClassLib.h"

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGlobalClassLib::ResetIds();
        lib_ = new CGlobalClassLib;
        lib_->SetControllerMgr(new CControllerMgr);
    }
    void TearDown() override
    {
        delete lib_;
        lib_ = nullptr;
    }
    CGlobalClassLib* lib_ = nullptr;
};

// A notifier that records what it is told.
struct Recorder : CNotifier {
    struct Call {
        long kind;
        long code;
        CString text;
    };
    std::vector<Call> calls;
    // Several recorders can share this list; each appends itself, which shows the order they were
    // told in.
    std::vector<Recorder*>* order = nullptr;
    std::function<void(long, CObjectRWC*)> onNotify;

    void DoNotify(long kind, long code, CObjectRWC* data) override
    {
        CTdiValue* v = PwrCast<CTdiValue>(data);
        calls.push_back({kind, code, v ? v->GetText() : CString()});
        if (order)
            order->push_back(this);
        // Runs after the call is logged, so notifications that the callback sets off are logged
        // behind it.
        if (onNotify)
            onNotify(code, data);
    }
};
