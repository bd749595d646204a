#pragma once
// The control bar in the project window's top bar: the attributes of the selection while the
// object tools are current, or the current tool's panel (tool picture, tool slider, line width,
// colour, and the Apply, Cancel and Remove-all buttons), as the tool's mode mask says.

#include <cstdint>
#include <memory>

#include "layouts/app/LayoutBindings.h"
#include "tools/edit/DocumentObserver.h"
#include "ui/ColorSwatchView.h"
#include "ui/HelpContext.h"

class TVarnekDoc;

class ObjectAttributeBar;

// The bar's document observer: registered with the document while the bar shows it, it hands the
// document's notifications to the bar.
class AttributeBarObserver : public DocumentObserver {
public:
    AttributeBarObserver(TVarnekDoc* document, ObjectAttributeBar* bar) : DocumentObserver(document), bar_(bar) {}
    void Notify(long code, void* data) override;

private:
    ObjectAttributeBar* bar_;
};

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

    double GetToolSliderValue() const;
    // Red in bits 16-23, green 8-15, blue 0-7: the colour chooser's, else the bar's own.
    uint32_t GetColor() const;
    int16_t GetFilter() const;
    // The width chosen in the thickness popup (or set since).
    uint16_t GetLineWidth() const { return lineWidth_; }
    // The line width of a choice of the thickness popup (1 to 5); 0 for none.
    static uint16_t WidthOfChoice(int16_t choice);
    // 100 (opacity) and 0 (feathering) when the slider is missing or hidden.
    double GetOpacity() const;
    double GetEdgeFeathering() const;
    void SetColor(uint32_t colour);
    void SetFilter(int16_t on) { filter_ = on ? 1 : 0; }
    void SetLineWidth(uint16_t width) { lineWidth_ = width; }

    void DoCommand(long command, CObjectRWC* data) override;
    // Places the shown controls in one row and sizes the bar to them.
    void Layout();
    void ApplyWidth(bool redraw);
    void Refresh(bool redraw);
    void UpdateOpacity(bool redraw);
    // The colour chooser takes the current object's colour and filter switch.
    void UpdateColor(bool redraw);
    void UpdateEdgeFeathering(bool redraw);
    void UpdateThumbnail(bool redraw);
    void Notify(long code);
    // Shows the picture resource that names the current tool (0 for none).
    void SetToolPicture(int32_t id);
    // The picture view inside the thumbnail button, or null.
    CView* GetThumbnailView() const { return thumbnailView_; }
    // The thumbnail's size and place in a box for a picture of pw x ph pixels.
    static void ThumbnailSize(int32_t pw, int32_t ph, float bw, float bh, int32_t* tw, int32_t* th, float* x, float* y);
    // The child of the bar's layout with that id, or null.
    CView* Control(long id) const;
    const CRect& WantedFrame() const { return wantedFrame_; }
    const CRect& Damage() const { return damage_; }

    int32_t GetMode() const { return mode_; }
    int32_t GetToolPicture() const { return toolPicture_; }
    short applyCancelMode = 0;
    TVarnekDoc* GetDocument() const { return document_; }

private:
    // The help texts of the opacity and feathering sliders and fields, the line-width chooser,
    // Apply, Cancel, Remove all and the thumbnail button.
    void RegisterDefaultHelp();
    void PlaceControl(CView* control, bool show, const CRect& frame, bool alsoEnable);
    void AddDamage(const CRect& windowRect);
    void RedrawDamage();

    std::unique_ptr<AttributeBarObserver> observer_;
    ObjectAttributeBarData data_;
    CRect wantedFrame_;
    CRect damage_;
    short hasOpacity_ = 0;
    short hasFeathering_ = 0;
    short hasColor_ = 0;
    short hasThumbnail_ = 0;
    CView* thumbnailView_ = nullptr;
    const void* thumbnailSource_ = nullptr;
    TVarnekDoc* document_ = nullptr;
    int32_t mode_ = 0x1a;
    int32_t toolPicture_ = 0;
    double sliderValue_ = 0;
    uint32_t colour_ = 0x000000;
    int16_t filter_ = 0;
    uint16_t lineWidth_ = 1;
};
