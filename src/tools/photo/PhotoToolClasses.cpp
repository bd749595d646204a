// The photo-tool windows and the views of their layouts, registered by class name.
#include "XVTCustom/EditField.h"
#include "XVTPatch/CDocument.h"
#include "classlib/CGlobalClassLib.h"
#include "layouts/app/LayoutCatalogue.h"
#include "tools/photo/BrightnessTool.h"
#include "tools/photo/RestoreTool.h"
#include "tools/photo/SharpenBlurTool.h"
#include "tools/photo/VariationsTool.h"
#include "ui/ArrowSlider.h"

namespace {

CRect Frame(const ViewDescription& d) { return CRect(d.place[0], d.place[1], d.place[2], d.place[3]); }

template <class View>
CObjectRWC* MakeView(const ViewDescription& d, CObjectRWC* enclosure)
{
    auto* e = dynamic_cast<CSubview*>(enclosure);
    return e ? new View(e, Frame(d)) : nullptr;
}

template <class Window>
CObjectRWC* MakeWindow(const ViewDescription& d, CObjectRWC* document)
{
    auto* doc = dynamic_cast<CDocument*>(document);
    if (!doc)
        return nullptr;  // a window needs its document
    return new Window(doc, Frame(d), CGlobalClassLib::GetNullString(), d.attributes, d.windowType, d.menuBar);
}

}  // namespace

void RegisterPhotoToolLayoutClasses()
{
    RegisterLayoutClass("ToolPreviewView", &MakeView<TPreviewPairView>);
    RegisterLayoutClass("ToolWindowFrame", &MakeView<GreyArrowSlider>);
    RegisterLayoutClass("FloatField", &MakeView<IntegerField>);
    RegisterLayoutClass("SharpenBlurField", &MakeView<IntegerField>);
    RegisterLayoutClass("ZoomImageView", &MakeView<ClickableZoomView>);
    RegisterLayoutClass("TBrightnessWin", &MakeWindow<TBrightnessWin>);
    RegisterLayoutClass("TRestoreWin", &MakeWindow<TRestoreWin>);
    RegisterLayoutClass("TVariationsWin", &MakeWindow<TVariationsWin>);
    RegisterLayoutClass("TSharpenBlurWin", &MakeWindow<TSharpenBlurWin>);
}
