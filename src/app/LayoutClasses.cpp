#include "app/LayoutClasses.h"

#include <cstdlib>

#include "XVTCustom/EditField.h"
#include "XVTPatch/CDocument.h"
#include "layouts/app/LayoutCatalogue.h"
#include "classlib/CGlobalClassLib.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "projectwin/TVarnekWin.h"
#include "tools/edit/EditingTools.h"
#include "tools/photo/PhotoToolBase.h"
#include "ui/ControlLayoutClasses.h"
#include "ui/TShowBitmap.h"
#include "ui/VarnekTopBar.h"

namespace {

CRect Frame(const ViewDescription& d) { return CRect(d.place[0], d.place[1], d.place[2], d.place[3]); }

CSubview* AsEnclosure(CObjectRWC* enclosure) { return dynamic_cast<CSubview*>(enclosure); }

long Arg(const ViewDescription& d, std::size_t i, long fallback)
{
    return i < d.args.size() ? std::strtol(d.args[i].c_str(), nullptr, 0) : fallback;
}

template <class View>
CObjectRWC* MakeView(const ViewDescription& d, CObjectRWC* enclosure)
{
    return new View(AsEnclosure(enclosure), Frame(d));
}

CObjectRWC* MakeEditField(const ViewDescription& d, CObjectRWC* enclosure)
{
    return new EditField(AsEnclosure(enclosure), Frame(d), static_cast<short>(Arg(d, 0, 0)));
}

CObjectRWC* MakeShowBitmap(const ViewDescription& d, CObjectRWC* document)
{
    auto* doc = dynamic_cast<CDocument*>(document);
    if (!doc)
        return nullptr;  // a window needs its document
    return new TShowBitmap(doc, Frame(d), CGlobalClassLib::GetNullString(), d.attributes, d.windowType, d.menuBar);
}

}  // namespace

void RegisterProgramLayoutClasses()
{
    RegisterLayoutClass("EditField", &MakeEditField);
    RegisterLayoutClass("VarnekTopBar", &MakeView<VarnekTopBar>);
    RegisterLayoutClass("TShowBitmap", &MakeShowBitmap);
    RegisterProjectWindowLayoutClasses();
    InstallEditingTools();
    RegisterControlLayoutClasses();
    RegisterExchangeLayoutClasses();
    RegisterPhotoToolLayoutClasses();
}
