#pragma once
// A started application with both sets of layouts registered in a fresh factory, the application set
// (1146) default and current as after start-up; the toolkit's own loop never runs.

#include <vector>

#include "layouts/default/DefaultLayouts.h"
#include "layouts_app/LayoutFixture.h"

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

class DefaultLayoutTest : public LayoutTest {
protected:
    void RegisterMoreLayouts(AppViewFactory* factory) override { RegisterDefaultLayouts(factory); }
    CDocument* MakeDocument(CApplication* app) override { return defaultDoc_ = new DefaultLayoutDoc(app); }
    DefaultLayoutDoc* DefaultDoc() const { return defaultDoc_; }

private:
    DefaultLayoutDoc* defaultDoc_ = nullptr;
};
