#pragma once
// A toolkit window for widgets (see WidgetWindowTest) with the application layouts and the shared
// control classes registered, in the application set.
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "support/WidgetWindow.h"
#include "ui/ControlLayoutClasses.h"

class ControlLayoutsWindowTest : public WidgetWindowTest {
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        AppViewFactory* factory = EnsureViewFactory();
        RegisterApplicationLayouts(factory);
        RegisterControlLayoutClasses();
        factory->SetDefaultLayer(1146);
        factory->SelectLayer(1146);
    }
    void TearDown() override
    {
        WidgetWindowTest::TearDown();
        ResetViewFactoryForTests();
        ResetLayoutClassesForTests();
    }
};
