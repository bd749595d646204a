#include "app/LayoutClasses.h"

#include <cstdlib>

#include "XVTCustom/EditField.h"
#include "XVTPatch/CDocument.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "classlib/CGlobalClassLib.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "gallerywin/AlbumWin.h"
#include "gallerywin/InfoWin.h"
#include "projectwin/TVarnekWin.h"
#include "tools/edit/EditingTools.h"
#include "tools/photo/PhotoToolBase.h"
#include "ui/ControlLayoutClasses.h"
#include "ui/TShowBitmap.h"
#include "ui/VarnekTopBar.h"

namespace {

CSubview* AsEnclosure(CObjectRWC* enclosure) { return dynamic_cast<CSubview*>(enclosure); }

long Arg(const ViewDescription& d, std::size_t i, long fallback)
{
    return i < d.args.size() ? std::strtol(d.args[i].c_str(), nullptr, 0) : fallback;
}

CObjectRWC* MakeEditField(const ViewDescription& d, CObjectRWC* enclosure)
{
    return new EditField(AsEnclosure(enclosure), DescribedFrame(d), static_cast<short>(Arg(d, 0, 0)));
}

}  // namespace

void RegisterProgramLayoutClasses()
{
    RegisterLayoutClass("EditField", &MakeEditField);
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
