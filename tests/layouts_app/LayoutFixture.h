/*
 * Brings up the application, the layout factory and a document for each layout test, and takes
 * them down again. Set-up runs in a fixed order: application first, then the layouts, then the
 * layer, then the document. The two virtual hooks let a derived fixture add layouts or supply
 * another document at the right moment.
 */
#pragma once
// A started application with the application set of layouts registered in a fresh factory; the
// toolkit's own loop never runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/CWindow.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDocument.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

struct LayoutTestDoc : CDocument {
    explicit LayoutTestDoc(CApplication* a) : CDocument(a, 1) {}
    // Reports success without making a window, so tests open the windows they need themselves.
    short BuildWindow() override { return 1; }
};

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        xvt_test::ClearShownDialogs();
        CGlobalClassLib::ResetIds();
        CUnits::SetCurrent(nullptr);
        app_ = new CApplication;
        app_->StartUp();
        ResetViewFactoryForTests();
        ResetLayoutReports();
        ResetLayoutClassesForTests();
        SetLayoutObjectRecording(true);
        // The callback captures this fixture, so TearDown must remove it before the fixture is
        // destroyed.
        SetLayoutReport([this](const std::string& m) { reports_.push_back(m); });
        factory_ = EnsureViewFactory();
        RegisterApplicationLayouts(factory_);
        RegisterMoreLayouts(factory_);
        factory_->SetDefaultLayer(1146);
        factory_->SelectLayer(1146);
        doc_ = MakeDocument(app_);
    }
    // Sets registered after the application set, and the document the windows belong to.
    virtual void RegisterMoreLayouts(AppViewFactory* factory) { (void)factory; }
    // Called from SetUp rather than a constructor, so an override in a derived fixture is reached.
    virtual CDocument* MakeDocument(CApplication* app) { return new LayoutTestDoc(app); }
    void TearDown() override
    {
        SetLayoutReport(nullptr);
        ResetLayoutReports();
        ResetLayoutClassesForTests();
        SetLayoutObjectRecording(false);
        ResetViewFactoryForTests();
        LayoutCatalogue::Get().Reset();
        app_->ShutDown();
        delete app_;
        app_ = nullptr;
        xvt_test::Reset();
        CUnits::SetCurrent(nullptr);
    }

    CApplication* app_ = nullptr;
    AppViewFactory* factory_ = nullptr;
    CDocument* doc_ = nullptr;
    std::vector<std::string> reports_;
};
