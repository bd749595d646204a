#pragma once
// An application with a command queue and one open document, for tests that run dialogs modally.

#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <memory>

#include "../framework/views/AppSession.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "app/XApplication.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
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

    // Calls run, which enters the dialog's modal loop; action runs from inside that loop. A loop that
    // does not end would hang the test, so a timer ends it by force after a minute (a loaded machine
    // may take seconds) and fails the test; the timer goes with the call.
    template <class Run>
    auto InModalLoop(CWindow* dialog, std::function<void()> action, Run run) -> decltype(run())
    {
        QTimer::singleShot(0, action);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [=, this] {
            ADD_FAILURE() << "the modal loop did not end";
            Desktop()->RemoveModal(dialog);
        });
        guard.start(60000);
        return run();
    }

    Doc* doc_ = nullptr;
    CWindow* anchor_ = nullptr;
};

}  // namespace dialog_test
