#pragma once
// The control bar in the project window's top bar: the attributes of the selection while the
// object tools are current, or the current tool's panel (tool picture, tool slider, line width,
// colour, and the Apply, Cancel and Remove-all buttons), as the tool's mode mask says.

#include <cstdint>

#include "ui/ColorSwatchView.h"
#include "ui/HelpContext.h"

class TVarnekDoc;

class ObjectAttributeBar : public ColorSwatchView {
public:
    static constexpr long kViewId = 1537;
    // Mode mask bits.
    enum : int32_t {
        kToolPicture = 0x001,
        kObjectAttributes = 0x002,
        kColour = 0x004,
        kOpacity = 0x008,
        kFeathering = 0x010,
        kToolSlider = 0x020,
        kLineWidth = 0x040,
        kApplyCancel = 0x080,
        kRemoveAll = 0x100,
    };

    ObjectAttributeBar(CSubview* enclosure, const CRect& frame);
    ~ObjectAttributeBar() override;

    virtual void Build(TVarnekDoc* document);
    void SetToolMode(int32_t mask, int32_t toolPicture, int32_t sliderTitle, int32_t sliderLeft, int32_t sliderRight,
                     float sliderMin, float sliderMax, float sliderValue, float sliderStep);
    void SetToolHelp(const XHelpContext& picture, const XHelpContext& removeAll, const XHelpContext& slider);
    void SetPanelButtonHelp(const XHelpContext& apply, const XHelpContext& cancel);

    double GetToolSliderValue() const { return sliderValue_; }
    // Red in bits 16-23, green 8-15, blue 0-7.
    uint32_t GetColor() const { return colour_; }
    int16_t GetFilter() const { return filter_; }
    uint16_t GetLineWidth() const { return lineWidth_; }
    void SetColor(uint32_t colour) { colour_ = colour & 0xFFFFFFu; }
    void SetFilter(int16_t on) { filter_ = on ? 1 : 0; }
    void SetLineWidth(uint16_t width) { lineWidth_ = width; }

    int32_t GetMode() const { return mode_; }
    int32_t GetToolPicture() const { return toolPicture_; }
    short applyCancelMode = 0;
    TVarnekDoc* GetDocument() const { return document_; }

private:
    TVarnekDoc* document_ = nullptr;
    int32_t mode_ = 0x1a;
    int32_t toolPicture_ = 0;
    double sliderValue_ = 0;
    uint32_t colour_ = 0x000000;
    int16_t filter_ = 0;
    uint16_t lineWidth_ = 4;
};
