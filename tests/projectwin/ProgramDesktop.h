#pragma once
// The program's desktop and the layouts in the application set, put in place as start-up does.
#include "framework/views/WindowPlacer.h"
#include "app/XApplication.h"
#include "framework/core/CGlobalClassLib.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "projectwin/TVarnekWin.h"

namespace pwtest {

inline void InstallProgramDesktop(XApplication* app)
{
    CGlobalClassLib& g = CGlobalClassLib::Require();
    CDesktop* old = g.GetDesktop();
    auto* desktop = new AppDesktop(app);
    if (old) {
        *desktop = *old;
        delete old;
    }
    g.SetDesktop(desktop);
    AppViewFactory* factory = EnsureViewFactory();
    RegisterApplicationLayouts(factory);
    RegisterProjectWindowLayoutClasses();
    factory->SetDefaultLayer(1146);
    factory->SelectLayer(1146);
}

}  // namespace pwtest
