#include "ui/ControlLayoutClasses.h"

#include "XVTPatch/CDocument.h"
#include "layouts/app/LayoutCatalogue.h"
#include "classlib/CGlobalClassLib.h"
#include "ui/AboutBox.h"
#include "ui/CloningToolBar.h"
#include "ui/ColorButton.h"
#include "ui/ColorChooser.h"
#include "ui/CueCards.h"
#include "ui/PictureSubview.h"
#include "ui/SliderViews.h"
#include "ui/StartWindow.h"
#include "ui/StatusLine.h"
#include "XVTCustom/EditField.h"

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

void RegisterControlLayoutClasses()
{
    RegisterLayoutClass("PictureSubview", &MakeView<PictureSubview>);
    RegisterLayoutClass("ColorSwatchView", &MakeView<ColorSwatchView>);
    RegisterLayoutClass("StartWindow", &MakeWindow<StartWindow>);
    RegisterLayoutClass("TTipWindow", &MakeWindow<TTipWindow>);
    RegisterLayoutClass("VarnekAboutBox", &MakeWindow<TAboutBox>);
    RegisterLayoutClass("ColorChooser", &MakeView<ColorChooser>);
    RegisterLayoutClass("StatusLineView", &MakeView<StatusLineView>);
    RegisterLayoutClass("ShadowColorSwatch", &MakeView<ColorDialogSwatch>);
    RegisterLayoutClass("BrushesSlider", &MakeView<BrushesSlider>);
    RegisterLayoutClass("PressureSlider", &MakeView<PressureSlider>);
    RegisterLayoutClass("OpacitySlider", &MakeView<OpacitySlider>);
    RegisterLayoutClass("ToolSlider", &MakeView<ToolSlider>);
    RegisterLayoutClass("ScaleSlider", &MakeView<ScaleSlider>);
    RegisterLayoutClass("CloningToolBar", &MakeView<CloningToolBar>);
    RegisterLayoutClass("FeatheringSlider", &MakeView<FeatheringSlider>);
    // The sliders' companion fields: whole numbers, those of 0 to 100 in three characters.
    RegisterLayoutClass("PercentIntegerField", &MakeView<PercentIntegerField>);
    RegisterLayoutClass("IntegerField", &MakeView<IntegerField>);
}
