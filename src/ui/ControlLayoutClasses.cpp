/*
 * Fills the layout tables' creator with a class name and a creator function for each control and
 * window that layout descriptions can build here. Views go through MakeLayoutView and windows
 * through MakeLayoutWindow; EditField has a creator of its own because it takes an extra number
 * from the description. The text option button registers itself through its own function.
 */
#include "ui/ControlLayoutClasses.h"

#include "framework/core/CDocument.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "framework/core/CGlobalClassLib.h"
#include "ui/AboutBox.h"
#include "ui/CloningToolBar.h"
#include "ui/ColorButton.h"
#include "ui/ColorChooser.h"
#include "ui/CueCards.h"
#include "ui/PictureSubview.h"
#include "ui/SliderViews.h"
#include "ui/SmallViews.h"
#include "ui/StartWindow.h"
#include "ui/StatusLine.h"
#include "ui/TTwainWin.h"
#include "ui/TextToolWindow.h"
#include "framework/views/EditField.h"
#include "ui/PercentField.h"

#include <cstdlib>

namespace {

// The fallback serves only when the description has no arguments; a first argument that is not a
// number gives 0. Base 0 lets the text choose its notation: "12" gives 12, "0x10" gives 16 and
// "010" gives 8.
long FirstArg(const ViewDescription& d, long fallback)
{
    return d.args.empty() ? fallback : std::strtol(d.args[0].c_str(), nullptr, 0);
}

CObjectRWC* MakeEditField(const ViewDescription& d, CObjectRWC* enclosure)
{
    // An edit field can only be built inside a subview, so any other enclosure, or none, yields
    // null instead of a field.
    auto* e = dynamic_cast<CSubview*>(enclosure);
    return e ? new EditField(e, DescribedFrame(d), static_cast<short>(FirstArg(d, 0))) : nullptr;
}

}  // namespace

void RegisterControlLayoutClasses()
{
    RegisterLayoutClass("EditField", &MakeEditField);
    // The level bar of the download window.
    RegisterLayoutClass("PercentField", &MakeLayoutView<PercentField>);
    RegisterLayoutClass("PictureSubview", &MakeLayoutView<PictureSubview>);
    RegisterTextOptionButtonClass();
    RegisterLayoutClass("XTabbedView", &MakeLayoutView<XTabbedView>);
    RegisterLayoutClass("ColorSwatchView", &MakeLayoutView<ColorSwatchView>);
    RegisterLayoutClass("StartWindow", &MakeLayoutWindow<StartWindow>);
    RegisterLayoutClass("TTipWindow", &MakeLayoutWindow<TTipWindow>);
    RegisterLayoutClass("VarnekAboutBox", &MakeLayoutWindow<TAboutBoxWin>);
    RegisterLayoutClass("TTwainWin", &MakeLayoutWindow<TTwainWin>);
    RegisterLayoutClass("ColorChooser", &MakeLayoutView<ColorChooser>);
    RegisterLayoutClass("StatusLineView", &MakeLayoutView<StatusLineView>);
    // The registered name is the key used by the descriptions and need not match the C++ class.
    RegisterLayoutClass("ShadowColorSwatch", &MakeLayoutView<ColorDialogSwatch>);
    RegisterLayoutClass("BrushesSlider", &MakeLayoutView<BrushesSlider>);
    RegisterLayoutClass("PressureSlider", &MakeLayoutView<PressureSlider>);
    RegisterLayoutClass("OpacitySlider", &MakeLayoutView<OpacitySlider>);
    RegisterLayoutClass("ToolSlider", &MakeLayoutView<ToolSlider>);
    RegisterLayoutClass("ScaleSlider", &MakeLayoutView<ScaleSlider>);
    RegisterLayoutClass("CloningToolBar", &MakeLayoutView<CloningToolBar>);
    RegisterLayoutClass("FeatheringSlider", &MakeLayoutView<FeatheringSlider>);
    // The sliders' companion fields: whole numbers, those of 0 to 100 in three characters.
    RegisterLayoutClass("PercentIntegerField", &MakeLayoutView<PercentIntegerField>);
    RegisterLayoutClass("NumberEditField", &MakeLayoutView<NumberEditField>);
    // Shares its class with NumberEditField, so a change to that class affects both names.
    RegisterLayoutClass("DecimalField", &MakeLayoutView<NumberEditField>);
}
