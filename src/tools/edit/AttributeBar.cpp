#include "tools/edit/AttributeBar.h"

ObjectAttributeBar::ObjectAttributeBar(CSubview* enclosure, const CRect& frame) : ColorSwatchView(enclosure, frame)
{
    SetId(kViewId);
}

ObjectAttributeBar::~ObjectAttributeBar() = default;

void ObjectAttributeBar::Build(TVarnekDoc* document)
{
    document_ = document;
    mode_ = 0x1a;
}

void ObjectAttributeBar::SetToolMode(int32_t mask, int32_t toolPicture, int32_t, int32_t, int32_t, float, float,
                                     float sliderValue, float)
{
    mode_ = mask;
    toolPicture_ = toolPicture;
    applyCancelMode = (mask & kApplyCancel) ? 1 : 0;
    if (mask & kToolSlider)
        sliderValue_ = sliderValue;
}

void ObjectAttributeBar::SetToolHelp(const XHelpContext& picture, const XHelpContext& removeAll,
                                     const XHelpContext& slider)
{
    (void)picture, (void)removeAll, (void)slider;
}

void ObjectAttributeBar::SetPanelButtonHelp(const XHelpContext& apply, const XHelpContext& cancel)
{
    (void)apply, (void)cancel;
}
