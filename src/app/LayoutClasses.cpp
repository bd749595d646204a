/*
 * Ties the class names used in layout tables to the functions that create those views and windows,
 * partly here and partly through each subsystem's own registration.
 */
#include "app/LayoutClasses.h"

#include "framework/core/CDocument.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "framework/core/CGlobalClassLib.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "gallerywin/AlbumWin.h"
#include "gallerywin/InfoWin.h"
#include "projectwin/TVarnekWin.h"
#include "tools/edit/EditingTools.h"
#include "tools/photo/PhotoToolBase.h"
#include "ui/ControlLayoutClasses.h"
#include "ui/TShowBitmap.h"
#include "ui/VarnekTopBar.h"

void RegisterProgramLayoutClasses()
{
    // The string has to match the name in the layout tables exactly. PrepareApplication runs this
    // before the application object is made.
    RegisterLayoutClass("VarnekTopBar", &MakeLayoutView<VarnekTopBar>);
    RegisterLayoutClass("TShowBitmap", &MakeLayoutWindow<TShowBitmap>);
    RegisterProjectWindowLayoutClasses();
    InstallEditingTools();
    RegisterControlLayoutClasses();
    RegisterExchangeLayoutClasses();
    RegisterPhotoToolLayoutClasses();
    InstallGalleryWindow();
    RegisterInfoWindowClass();
}
