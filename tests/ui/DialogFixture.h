#pragma once
// An application with a command queue and one open document, for tests that run dialogs modally.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../framework/views/AppSession.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "app/XApplication.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "support/WhenShown.h"
#include "ui/ModalDialog.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_test.h"

namespace dialog_test {

struct QueueApp : XApplication {};

struct Doc : CDocument {
    explicit Doc(CApplication* app) : CDocument(app, 1) {}
    short BuildWindow() override { return 1; }
};

class DialogTest : public AppSessionTest<QueueApp> {
protected:
    void SetUp() override
    {
        ResetPointerTrapCount();
        xvt_native_clear_input();
        AppSessionTest::SetUp();
        doc_ = new Doc(app_);
        // Keeps the document open while dialogs come and go.
        anchor_ = new CWindow(doc_, CRect(400, 300, 600, 400), "Anchor");
    }
    void TearDown() override
    {
        anchor_->Close();
        delete doc_;
        AppSessionTest::TearDown();
        xvt_native_clear_input();
        ResetPointerTrapCount();
    }

    // Calls run, which enters the modal loop of dialog (of the first window run modally when dialog
    // is null); action runs from inside that loop once it runs, whatever ran the event loop before.
    // A loop still running after the common patience is ended and the test fails.
    template <class Run>
    auto InModalLoop(CWindow* dialog, std::function<void()> action, Run run) -> decltype(run())
    {
        WhenModal<> inside([action](CWindow*) { action(); }, dialog);
        return run();
    }

    Doc* doc_ = nullptr;
    CWindow* anchor_ = nullptr;
};

}  // namespace dialog_test
