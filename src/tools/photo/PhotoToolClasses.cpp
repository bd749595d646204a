// The photo-tool windows and the views of their layouts, registered by class name.
#include "framework/views/SignedNumberField.h"
#include "framework/core/CDocument.h"
#include "framework/core/CGlobalClassLib.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "tools/photo/BrightnessTool.h"
#include "tools/photo/RestoreTool.h"
#include "tools/photo/SharpenBlurTool.h"
#include "tools/photo/ThicknessChooser.h"
#include "tools/photo/ThicknessPopupView.h"
#include "tools/photo/VariationsTool.h"
#include "ui/ArrowSlider.h"

// Pairs each name with the function that makes its object. The name need not match the class, and
// one class can stand behind several names: FloatField and SharpenBlurField both make a
// SignedNumberField.
void RegisterPhotoToolLayoutClasses()
{
    RegisterLayoutClass("ToolPreviewView", &MakeLayoutView<ToolPreviewView>);
    // The name ToolWindowFrame makes a GreyArrowSlider, the type that TPhotoToolWin::Slider
    // answers, so the string has to stay as it is even though it reads like a frame.
    RegisterLayoutClass("ToolWindowFrame", &MakeLayoutView<GreyArrowSlider>);
    // The value fields of the brightness, contrast and sharpen windows run from -100 to 100.
    RegisterLayoutClass("FloatField", &MakeLayoutView<SignedNumberField>);
    RegisterLayoutClass("SharpenBlurField", &MakeLayoutView<SignedNumberField>);
    RegisterLayoutClass("ZoomImageView", &MakeLayoutView<ClickableZoomView>);
    RegisterLayoutClass("ThicknessPopup", &MakeLayoutView<ThicknessPopupView>);
    RegisterLayoutClass("ThicknessPopupButton", &MakeLayoutView<ThicknessChooser>);
    // The four tool windows go through MakeLayoutWindow, while the views inside them go through
    // MakeLayoutView above.
    RegisterLayoutClass("TBrightnessWin", &MakeLayoutWindow<TBrightnessWin>);
    RegisterLayoutClass("TRestoreWin", &MakeLayoutWindow<TRestoreWin>);
    RegisterLayoutClass("TVariationsWin", &MakeLayoutWindow<TVariationsWin>);
    RegisterLayoutClass("TSharpenBlurWin", &MakeLayoutWindow<TSharpenBlurWin>);
}
