#pragma once
// A started application with both sets of layouts registered in a fresh factory, the application set
// (1146) default and current as after start-up; the toolkit's own loop never runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XVTCustom/CWindow.h"
#include "XVTPatch/CApplication.h"
#include "XVTPatch/CDocument.h"
#include "classlib/CGlobalClassLib.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/default/DefaultLayouts.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

struct DefaultLayoutDoc : CDocument {
    explicit DefaultLayoutDoc(CApplication* a) : CDocument(a, 1) {}
    short BuildWindow() override { return 1; }
    void DoCommand(long command, CObjectRWC* data) override
    {
        commands.push_back(command);
        CDocument::DoCommand(command, data);
    }
    std::vector<long> commands;
};

class DefaultLayoutTest : public ::testing::Test {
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
        SetLayoutReport([this](const std::string& m) { reports_.push_back(m); });
        factory_ = EnsureViewFactory();
        RegisterApplicationLayouts(factory_);
        RegisterDefaultLayouts(factory_);
        factory_->SetDefaultLayer(1146);
        factory_->SelectLayer(1146);
        doc_ = new DefaultLayoutDoc(app_);
    }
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
    DefaultLayoutDoc* doc_ = nullptr;
    std::vector<std::string> reports_;
};
