#pragma once
// The application layouts and the shared control classes registered, in the application set; and a
// toolkit window for widgets (see WidgetWindowTest) with them.
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "support/WidgetWindow.h"
#include "ui/ControlLayoutClasses.h"

inline void InstallControlLayouts()
{
    AppViewFactory* factory = EnsureViewFactory();
    RegisterApplicationLayouts(factory);
    RegisterControlLayoutClasses();
    factory->SetDefaultLayer(1146);
    factory->SelectLayer(1146);
}

inline void RemoveControlLayouts()
{
    ResetViewFactoryForTests();
    ResetLayoutClassesForTests();
}

class ControlLayoutsWindowTest : public WidgetWindowTest {
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        InstallControlLayouts();
    }
    void TearDown() override
    {
        WidgetWindowTest::TearDown();
        RemoveControlLayouts();
    }
};
