#pragma once
// The Gallery's desktop and the application set's layouts put in place as start-up does, for the
// Gallery's tests and benchmark.
#include "framework/core/CGlobalClassLib.h"
#include "gallerywin/AlbumWin.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "projectwin/TVarnekWin.h"
#include "ui/ControlLayoutClasses.h"

namespace gwtest {

inline void InstallGalleryDesktop(CApplication* app)
{
    CGlobalClassLib& g = CGlobalClassLib::Require();
    CDesktop* old = g.GetDesktop();
    auto* desktop = static_cast<TGalleryAccess*>(MakeGalleryDesktop(app));
    if (old) {
        *desktop = *old;
        delete old;
    }
    g.SetDesktop(desktop);
    AppViewFactory* factory = EnsureViewFactory();
    RegisterApplicationLayouts(factory);
    RegisterControlLayoutClasses();
    RegisterProjectWindowLayoutClasses();
    InstallGalleryWindow();
    factory->SetDefaultLayer(1146);
    factory->SelectLayer(1146);
}

}  // namespace gwtest
