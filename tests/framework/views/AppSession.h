#pragma once
// A started application for each test, shut down and deleted afterwards; the toolkit's own loop
// never runs and dialog answers are scripted through its test hooks.

#include <gtest/gtest.h>

#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

template <class App>
class AppSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        xvt_test::ClearShownDialogs();
        CGlobalClassLib::ResetIds();
        CUnits::SetCurrent(nullptr);
        app_ = MakeApp();
        app_->StartUp();
    }
    void TearDown() override
    {
        app_->ShutDown();
        delete app_;
        app_ = nullptr;
        xvt_test::Reset();
        CUnits::SetCurrent(nullptr);
    }
    // Tests that need a subclass of App make it here.
    virtual App* MakeApp() { return new App; }
    COldDesktop* Desktop() const { return dynamic_cast<COldDesktop*>(CGlobalClassLib::Get()->GetDesktop()); }

    App* app_ = nullptr;
};
