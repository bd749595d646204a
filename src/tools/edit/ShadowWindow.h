#pragma once
// The Shadow tool of the palette and its modal window: a preview where the sample figure's shadow
// is dragged to set direction and distance, four presets, the shadow colour, opacity and edge
// sliders; OK gives the selected objects the shadow as one "Shadow" step, Remove takes it off as
// "Shadow Reset".

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/CSubview.h"
#include "graphics/objects/GraphicObject.h"
#include "layouts/app/LayoutBindings.h"
#include "tools/edit/ToolInterface.h"
#include "ui/ArrowSlider.h"
#include "ui/ModalDialog.h"
#include "ui/PictureChoiceStrip.h"
#include "ui/ValueTrack.h"

class ColorButton;
class OffscreenImage;
class TVarnekDoc;
class XWorkArea;

class ShadowOpacitySlider : public GreyArrowSlider {
public:
    using GreyArrowSlider::GreyArrowSlider;
};
class ShadowEdgeSlider : public GreyArrowSlider {
public:
    using GreyArrowSlider::GreyArrowSlider;
};

class ShadowMaker;

// The preview's content view: over the whole preview, it draws nothing (the preview draws) and
// hands the pointer to the preview.
class ShadowPreviewContent : public CView {
public:
    ShadowPreviewContent(ShadowMaker* preview, const CRect& frame);
    void Draw(const CRect& clip) override { (void)clip; }
    CView* FindMouseTarget(const CPoint& p) override;
    ShadowMaker* GetPreview() const { return preview_; }

private:
    ShadowMaker* preview_;
};

// The preview: the sample figure on a grey ground (the resource pictures 11008 to 11012) with its
// shadow at the offset (view units of the work area), blurred to the edge and tinted with the colour
// at the opacity, kept in a display buffer that only the changed areas are composed into. It is a
// two-dimensional track: its thumb, which draws nothing, stands where the shadow's centre is, and
// dragging anywhere on the preview moves it by the pointer's way from the press.
class ShadowMaker : public ValueTrack {
public:
    ShadowMaker(CSubview* enclosure, const CRect& frame);
    ~ShadowMaker() override;

    using ValueTrack::SetUp;
    // False when a sample picture or the display buffer cannot be made.
    bool SetUp(const CPoint& offset, int16_t edge, int16_t opacity, uint32_t colour);
    // Moves the shadow, composing and drawing only the old and new places.
    void SetOffset(const CPoint& offset);
    void SetEdge(int16_t edge, bool redraw);
    void SetOpacity(int16_t opacity, bool redraw);
    void SetColour(uint32_t colour, bool redraw);
    // The offset in the window's units: the preview's own offset with the fit undone.
    CPoint GetOffset() const { return CPoint(offset_.x / fit_, offset_.y / fit_); }
    // The offset as the preview shows it (shrunk by the fit).
    const CPoint& GetShownOffset() const { return offset_; }
    // Below 1 when the first offset was longer than half the preview: lengths shrink by it, the
    // pictures by its square root.
    float GetFitScale() const { return fit_; }
    // The silhouette's rectangle at the shadow's place, in the preview's pixels.
    CRect ShadowRect() const;
    int16_t GetEdge() const { return edge_; }
    int16_t GetOpacity() const { return opacity_; }
    // Ends a drag in progress where the shadow is.
    void StopDrag();

    // Copies the display buffer's part under the clip to the window.
    void Draw(const CRect& clip) override;
    // A press anywhere on the preview drags the shadow.
    void MouseDown(CPoint p, short button, short shift, short control) override;

    // The drag: from the press, the shadow follows the pointer's way, no further than half the
    // preview from the figure, and goes back to where it was while the pointer is well outside.
    CPoint ConstrainPoint(const CPoint& p, short shift, short control) override;
    void BeginThumbDrag(const CPoint& point, short button, short shift, short control, short noSlop) override;
    void EndThumbDrag() override;
    void CancelThumbDrag() override;
    void ThumbMoved() override;
    // The thumb draws nothing: the preview draws the shadow where it is.
    void RedrawThumb() override {}

    // Composes a rectangle of the display buffer (preview pixels) together with the shadow's.
    void Compose(const CRect& area);
    // Copies a rectangle of the display buffer (preview pixels) into the window.
    void DrawBuffer(const CRect& area);
    // The display buffer; none before the set-up.
    OffscreenImage* GetDisplayBuffer() const { return display_.get(); }
    // Made by the set-up, over the preview's frame; owned through the subview list.
    ShadowPreviewContent* GetContent() const { return content_; }

private:
    // The preview's centre in window coordinates: where the thumb stands at no offset.
    CPoint Centre() const;
    int FrameWidth() const;
    int FrameHeight() const;
    // A picture centred in a canvas of the preview's size, sized by the square root of the fit.
    bool PlacePicture(std::vector<uint32_t>& canvas, long id);
    bool PlaceMatte(long id);
    void BuildColourTable(bool redraw);
    // Composes and draws the shadow's rectangle.
    void Redraw();
    // Draws the old and new places of the shadow (preview pixels), each point once.
    void DrawChange(const CRect& before, const CRect& after);

    ShadowPreviewContent* content_ = nullptr;
    CPoint offset_;
    float fit_ = 1.0f;
    CPoint origin_;  // the unshifted silhouette's top-left corner; not fitted yet at (-10000, -10000)
    int16_t edge_ = 1228;
    int16_t opacity_ = 2457;
    uint32_t colour_ = 0;
    bool dragging_ = false;
    CPoint pressPoint_;
    CPoint offsetAtPress_;
    std::unique_ptr<OffscreenImage> display_;
    std::vector<uint32_t> scene_;    // the ground with the figure, preview pixels
    std::vector<uint8_t> matte_;     // where a shadow shows, preview pixels
    std::vector<uint8_t> silhouette_;  // the blurred figure, silWidth_ x silHeight_
    int silWidth_ = 0, silHeight_ = 0;
    uint8_t ground_ = 191;
    uint32_t table_[256];
};

// The window's direction-and-distance pad (view 1432): the shadow maker under the name of its layout.
class ShadowDirectionView : public ShadowMaker {
public:
    using ShadowMaker::ShadowMaker;
};

// The window's presets (view 1366): a button that opens the strip of preset shadows.
class ShadowPresetPalette : public PopupChoiceButton {
public:
    using PopupChoiceButton::PopupChoiceButton;
};

class TShadowWin : public TToolDialog {
public:
    enum : long { kLayoutId = 1340, kColour = 6617, kOk = 6619, kCancel = 6620, kEdge = 6635, kOpacity = 6636,
                  kRemove = 6696 };

    TShadowWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
               long windowType = W_DOC, long menuBarId = 0);
    ~TShadowWin() override;

    // Both show the window and run it modally; false when the preview could not be set up.
    bool SetUpFromLastUsed(XWorkArea* area);
    bool SetUp(const CPoint& offset, int16_t edge, int16_t opacity, uint32_t colour, XWorkArea* area);
    void DoCommand(long command, CObjectRWC* data) override;
    short DoOk(short close) override;
    short DoCancel(short close) override;
    short GetDefaultCursor(const CPoint& p, short shift, short control) override;

    ShadowMaker* GetPreview() const;
    PopupChoiceButton* GetPresets() const;
    GreyArrowSlider* GetOpacitySlider() const;
    GreyArrowSlider* GetEdgeSlider() const;
    ColorButton* GetColourWell() const;

    // The settings kept for the rest of the run.
    struct LastUsed {
        CPoint offset{-300, -300};
        int16_t edge = 1228;
        int16_t opacity = 2457;
        uint32_t colour = 0;
    };
    static LastUsed& Last();

    // 30 becomes 1228, 100 becomes 4096; and back to the nearest whole percent.
    static int16_t PercentToFixed(float percent) { return int16_t(percent * 4096 / 100); }
    static int32_t FixedToPercent(int16_t value) { return (int32_t(value) * 100 + 2048) / 4096; }

private:
    void SetSliderPercent(GreyArrowSlider* slider, int16_t value, long command);
    static int16_t GetSliderFixed(GreyArrowSlider* slider);
    void ApplyPreset(long command);
    float Zoom() const;

    ShadowWindowData binder_;
    XWorkArea* area_ = nullptr;
};

// The palette's Shadow tool (kind 23): one-shot, it opens the window.
class TShadowTool : public TTool {
public:
    using TTool::TTool;
    short IsOneShot() override { return 1; }
    void BuildPanel() override;
};

// Opens the window on the document's selection; the work area's zoom converts offsets.
void OpenShadowWindow(TVarnekDoc* document, XWorkArea* area);
void RegisterShadowTool();
