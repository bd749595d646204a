#include "tools/edit/ShadowWindow.h"

#include "tools/edit/PositioningTool.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CViewGeometry.h"
#include "graphics/render/OffscreenImage.h"
#include "graphics/workarea/XWorkArea.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "projectwin/PageActions.h"
#include "projectwin/TVarnekDoc.h"
#include "tools/edit/PositioningTool.h"
#include "tools/edit/ToolPalette.h"
#include "tools/photo/ShadowPreview.h"
#include "ui/ColorButton.h"
#include "xvt/xvt.h"

namespace {

// The grey of the ground the figure stands on.
constexpr uint8_t kGround = 191;
// The sample figure, a small landscape photo of this size in its own pixels, centred in the preview.
constexpr int kFigureWidth = 100, kFigureHeight = 80;
// How far outside the preview the pointer may go before the shadow returns to where it was.
constexpr float kDragMargin = 20;

// The figure's pixel at (u, v) of its own unscaled pixels.
uint32_t FigurePixel(int u, int v)
{
    const int h = kFigureHeight;
    if (v > h * 2 / 3 - (u % 40 < 20 ? u % 20 : 20 - u % 20) / 2)
        return 0x3C9646u;  // hills
    return uint32_t(90 + v) << 16 | uint32_t(150 + v / 2) << 8 | 235u;  // sky
}

void DrawPixels(CView* view, const std::vector<uint32_t>& pixels, int w, int h)
{
    OffscreenImage image{uint16_t(w), uint16_t(h)};
    for (int y = 0; y < h; ++y)
        std::copy_n(pixels.data() + size_t(y) * size_t(w), w, reinterpret_cast<uint32_t*>(image.Row(y)));
    const CRect f = view->GetGlobalFrame();
    const short x0 = short(f.left), y0 = short(f.top);
    image.DrawTo(view->GetXVTWindow(), RCT{0, 0, short(h), short(w)}, RCT{y0, x0, short(y0 + h), short(x0 + w)});
}

}  // namespace

// The preview.

ShadowMaker::ShadowMaker(CSubview* enclosure, const CRect& frame) : ValueTrack(enclosure, frame) {}

ShadowMaker::~ShadowMaker() = default;

namespace {
// The pad's thumb: it marks where the shadow's centre stands and draws nothing.
class ShadowThumb : public CView {
public:
    explicit ShadowThumb(ShadowMaker* pad) : CView(pad, CRect(0, 0, 0, 0), CGlobalClassLib::GetNullString()) {}
    void Draw(const CRect&) override {}
};
}  // namespace

ShadowPreviewContent::ShadowPreviewContent(ShadowMaker* preview, const CRect& frame)
    : CView(preview, frame), preview_(preview)
{
}

CView* ShadowPreviewContent::FindMouseTarget(const CPoint&) { return preview_; }

bool ShadowMaker::SetUp(const CPoint& offset, int16_t edge, int16_t opacity, uint32_t colour)
{
    if (!content_)
        content_ = new ShadowPreviewContent(this, GetSizeRect());
    offset_ = offset;
    // Once, from the first offset: a shadow longer than half the preview shrinks the whole scene
    // so that it stays inside.
    if (!fitted_) {
        fitted_ = true;
        fit_ = 1.0f;
        const float half = GetFrame().Width() / 2;
        const float length = std::hypot(offset.x, offset.y);
        if (half > 0 && half < length) {
            fit_ = half / length;
            offset_ = CPoint(offset.x * fit_, offset.y * fit_);
        }
    }
    edge_ = edge;
    opacity_ = opacity;
    colour_ = colour;
    // The track: the thumb's place over the whole preview, 0 to 180 on both axes; a drag sends
    // nothing (the window reads the offset at OK) and is no step of its own.
    if (!GetThumb()) {
        const CRect bounds = GetGlobalFrame();
        const CPoint hot(0, 0);
        Glue glue;
        glue.bottom = glue.right = glue.left = 0xFF;
        ValueTrack::SetUp(nullptr, &bounds, new ShadowThumb(this), &hot, glue, 0, 0, 180, 180, 0.1f, 0.1f,
                          kNoCommand, 0, 0, 1, 0xA6A6A6u, 0x0BFFFFFFu, 0x09808080u, 7.0f, 1, 0x666699u);
    }
    PutHotSpotAt(Centre() + offset_);
    return true;
}

CPoint ShadowMaker::Centre() const
{
    const CRect f = GetGlobalFrame();
    return CPoint(f.left + f.Width() / 2, f.top + f.Height() / 2);
}

void ShadowMaker::SetOffset(const CPoint& offset)
{
    offset_ = offset;
    if (GetThumb())
        PutHotSpotAt(Centre() + offset_);
    Invalidate(CGlobalClassLib::GetNullRect());
}

void ShadowMaker::ThumbMoved()
{
    if (!GetThumb())
        return;
    offset_ = GetThumbPosition() - Centre();
    Invalidate(CGlobalClassLib::GetNullRect());
}

void ShadowMaker::SetEdge(int16_t edge, bool redraw)
{
    edge_ = edge;
    if (redraw)
        Invalidate(CGlobalClassLib::GetNullRect());
}

void ShadowMaker::SetOpacity(int16_t opacity, bool redraw)
{
    opacity_ = opacity;
    if (redraw)
        Invalidate(CGlobalClassLib::GetNullRect());
}

void ShadowMaker::SetColour(uint32_t colour, bool redraw)
{
    colour_ = colour;
    if (redraw)
        Invalidate(CGlobalClassLib::GetNullRect());
}

CRect ShadowMaker::FigureRect() const
{
    // Pictures shrink by the square root of the fit, lengths by the fit itself.
    const float s = std::sqrt(fit_);
    const int fw = int(kFigureWidth * s), fh = int(kFigureHeight * s);
    const CRect f = GetFrame();
    const int left = (int(f.Width()) - fw) / 2, top = (int(f.Height()) - fh) / 2;
    return CRect(float(left), float(top), float(left + fw), float(top + fh));
}

void ShadowMaker::Render(uint32_t* pixels, int32_t w, int32_t h) const
{
    if (w <= 0 || h <= 0)
        return;
    const CRect figure = FigureRect();
    const int fl = int(figure.left), ft = int(figure.top), fr = int(figure.right), fb = int(figure.bottom);
    if (fr <= fl || fb <= ft)
        return;
    // The silhouette at the offset: 0 inside, the ground level outside; then blurred.
    std::vector<uint8_t> matte(size_t(w) * size_t(h), kGround), scratch(matte.size());
    const int dx = int(std::floor(offset_.x)), dy = int(std::floor(offset_.y));
    for (int y = std::max(0, ft + dy); y < std::min(h, fb + dy); ++y)
        for (int x = std::max(0, fl + dx); x < std::min(w, fr + dx); ++x)
            matte[size_t(y) * size_t(w) + size_t(x)] = 0;
    for (int32_t i = 0, n = ShadowBlurPasses(edge_); i < n; ++i)
        ShadowBlur5Tap(matte.data(), scratch.data(), w, h, w, kGround);
    uint32_t table[256];
    ShadowColourTable(table, kGround, std::clamp<int32_t>(opacity_, 0, 4096) >> 4, uint8_t(colour_ >> 16),
                      uint8_t(colour_ >> 8), uint8_t(colour_));
    const float su = float(kFigureWidth) / float(fr - fl), sv = float(kFigureHeight) / float(fb - ft);
    // The ground takes a shadow on a patch in the middle only: fully within 80 % of the half width
    // from the centre, fading to none at the half width (the corners keep the plain ground).
    const float cx = float(w) / 2, cy = float(h) / 2, outer = std::min(cx, cy), inner = outer * 0.8f;
    const uint32_t ground = uint32_t(kGround) * 0x010101u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& out = pixels[size_t(y) * size_t(w) + size_t(x)];
            if (x >= fl && x < fr && y >= ft && y < fb) {
                out = FigurePixel(int(float(x - fl) * su), int(float(y - ft) * sv));
                continue;
            }
            const float r = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            const float a = r <= inner ? 255.0f : r >= outer ? 0.0f : 255.0f * (outer - r) / (outer - inner);
            out = ShadowComposePixel(ground, uint8_t(a), table[matte[size_t(y) * size_t(w) + size_t(x)]]);
        }
}

void ShadowMaker::Draw(const CRect& clip)
{
    const CRect f = GetFrame();
    const int w = int(f.Width()), h = int(f.Height());
    if (w <= 0 || h <= 0)
        return;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    Render(pixels.data(), w, h);
    DrawPixels(this, pixels, w, h);
    ValueTrack::Draw(clip);
}

void ShadowMaker::MouseDown(CPoint p, short button, short shift, short control)
{
    LocalToGlobal(p, this);
    // No slop: a drag that ends where it began leaves the shadow where it is.
    BeginThumbDrag(p, button, shift, control, 1);
}

void ShadowMaker::BeginThumbDrag(const CPoint& point, short button, short shift, short control, short noSlop)
{
    if (GetTracker())
        CancelThumbDrag();
    pressPoint_ = point;
    offsetAtPress_ = offset_;
    dragging_ = GetThumb() != nullptr;
    ValueTrack::BeginThumbDrag(point, button, shift, control, noSlop);
}

void ShadowMaker::EndThumbDrag()
{
    dragging_ = false;
    ValueTrack::EndThumbDrag();
}

void ShadowMaker::CancelThumbDrag()
{
    dragging_ = false;
    ValueTrack::CancelThumbDrag();
}

void ShadowMaker::StopDrag()
{
    if (GetTracker())
        EndThumbDrag();
}

CPoint ShadowMaker::ConstrainPoint(const CPoint& p, short shift, short control)
{
    if (!dragging_)
        return ValueTrack::ConstrainPoint(p, shift, control);
    const CRect f = GetGlobalFrame();
    const CPoint centre = Centre();
    // Well outside the preview the shadow goes back to where it was when the drag began.
    if (p.x < f.left - kDragMargin || p.y < f.top - kDragMargin || p.x > f.right + kDragMargin ||
        p.y > f.bottom + kDragMargin)
        return centre + offsetAtPress_;
    CPoint d = offsetAtPress_ + (p - pressPoint_);
    // No further from the figure than half the preview.
    const float half = f.Width() / 2, length = std::hypot(d.x, d.y);
    if (half > 0 && length > half)
        d = CPoint(d.x * half / length, d.y * half / length);
    return centre + d;
}

// The window.

TShadowWin::TShadowWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                       long windowType, long menuBarId)
    : TToolDialog(document, frame, title, attributes, windowType, menuBarId)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
}

TShadowWin::~TShadowWin() = default;

TShadowWin::LastUsed& TShadowWin::Last()
{
    static LastUsed last;
    return last;
}

ShadowMaker* TShadowWin::GetPreview() const { return dynamic_cast<ShadowMaker*>(binder_.view1432); }
PopupChoiceButton* TShadowWin::GetPresets() const { return dynamic_cast<PopupChoiceButton*>(binder_.view1366); }
GreyArrowSlider* TShadowWin::GetOpacitySlider() const { return dynamic_cast<GreyArrowSlider*>(binder_.view1433); }
GreyArrowSlider* TShadowWin::GetEdgeSlider() const { return dynamic_cast<GreyArrowSlider*>(binder_.view1431); }
ColorButton* TShadowWin::GetColourWell() const { return dynamic_cast<ColorButton*>(binder_.view1365); }

float TShadowWin::Zoom() const
{
    const float z = area_ ? area_->GetZoom() : 1.0f;
    return z > 0 ? z : 1.0f;
}

void TShadowWin::SetSliderPercent(GreyArrowSlider* slider, int16_t value, long command)
{
    if (!slider)
        return;
    slider->SetUp(nullptr, slider->GetFrame(), 0, 100, 1.0f, 5.0f, command, 0, 1, 0);
    slider->SetSliderValue(float(FixedToPercent(value)));
}

int16_t TShadowWin::GetSliderFixed(GreyArrowSlider* slider)
{
    return slider ? PercentToFixed(slider->GetSliderValue()) : 0;
}

bool TShadowWin::SetUpFromLastUsed(XWorkArea* area)
{
    area_ = area;
    const LastUsed& last = Last();
    CPoint offset = last.offset;
    if (offset.x == -300 && offset.y == -300)
        offset = CPoint(5 / Zoom(), 5 / Zoom());
    return SetUp(offset, last.edge, last.opacity, last.colour, area);
}

bool TShadowWin::SetUp(const CPoint& offset, int16_t edge, int16_t opacity, uint32_t colour, XWorkArea* area)
{
    area_ = area;
    SetSliderPercent(GetOpacitySlider(), opacity, kOpacity);
    SetSliderPercent(GetEdgeSlider(), edge, kEdge);
    if (PopupChoiceButton* presets = GetPresets())
        presets->Build();
    if (ColorButton* well = GetColourWell())
        well->SetColor(colour, 1.0f, 0x0BFFFFFF, 0x09808080);
    ShadowMaker* preview = GetPreview();
    if (!preview || !preview->SetUp(CPoint(offset.x * Zoom(), offset.y * Zoom()), edge, opacity, colour))
        return false;
    Open(1);
    return true;
}

void TShadowWin::ApplyPreset(long command)
{
    ShadowPresetValues values;
    const bool known = ShadowPreset(command, values);
    if (GreyArrowSlider* s = GetOpacitySlider())
        s->SetSliderValue(float(values.opacitySlider));
    if (GreyArrowSlider* s = GetEdgeSlider())
        s->SetSliderValue(float(values.edgeSlider));
    if (ShadowMaker* preview = GetPreview()) {
        preview->SetOpacity(int16_t(values.opacity), false);
        preview->SetEdge(int16_t(values.edge), false);
        preview->SetOffset(known ? CPoint(values.offsetX, values.offsetY) : CPoint(0, 0));
    }
}

void TShadowWin::DoCommand(long command, CObjectRWC* data)
{
    ShadowMaker* preview = GetPreview();
    switch (command) {
    case kColour:
        if (preview && GetColourWell())
            preview->SetColour(GetColourWell()->GetColor(), true);
        return;
    case kOk:
        if (preview)
            preview->StopDrag();
        DoOk(1);
        return;
    case kCancel:
        if (preview)
            preview->StopDrag();
        DoCancel(1);
        return;
    case kEdge:
        if (preview)
            preview->SetEdge(GetSliderFixed(GetEdgeSlider()), true);
        return;
    case kOpacity:
        if (preview)
            preview->SetOpacity(GetSliderFixed(GetOpacitySlider()), true);
        return;
    case kRemove:
        if (IsClosing())
            return;
        if (preview)
            preview->StopDrag();
        // The window's closing first, then the reset, each posted.
        TToolDialog::DoCancel(1);
        if (auto* doc = dynamic_cast<TVarnekDoc*>(GetDocument()))
            new ShadowResetAction(doc);
        return;
    case 2000:
    case 2001:
    case 2002:
    case 2003:
        // The presets view's choice, which the command names too while the strip is still
        // tracking; it is cleared once applied.
        if (PopupChoiceButton* presets = GetPresets()) {
            int32_t chosen = presets->GetChoice();
            if (chosen < 0)
                chosen = int32_t(command - 2000);
            ApplyPreset(2000 + chosen);
            presets->ResetToTrigger();
        } else {
            ApplyPreset(command);
        }
        return;
    case 20002:
    case 20003:
        return;
    default:
        TToolDialog::DoCommand(command, data);
    }
}

short TShadowWin::DoOk(short close)
{
    if (IsClosing())
        return 0;
    const short done = TToolDialog::DoOk(close);
    LastUsed& last = Last();
    if (ShadowMaker* preview = GetPreview())
        last.offset = CPoint(preview->GetOffset().x / Zoom(), preview->GetOffset().y / Zoom());
    last.edge = GetSliderFixed(GetEdgeSlider());
    last.opacity = GetSliderFixed(GetOpacitySlider());
    if (ColorButton* well = GetColourWell())
        last.colour = well->GetColor();
    if (auto* doc = dynamic_cast<TVarnekDoc*>(GetDocument())) {
        ShadowSpec shadow;
        shadow.opacity = last.opacity;
        shadow.softness = last.edge;
        shadow.colour[0] = uint8_t(last.colour), shadow.colour[1] = uint8_t(last.colour >> 8);
        shadow.colour[2] = uint8_t(last.colour >> 16), shadow.colour[3] = 0;
        shadow.offset = RealPoint(last.offset.x, last.offset.y);
        new SetShadowAction(doc, shadow);
    }
    return done;
}

short TShadowWin::DoCancel(short close)
{
    if (IsClosing())
        return 0;
    return TToolDialog::DoCancel(close);
}

short TShadowWin::GetDefaultCursor(const CPoint& p, short shift, short control)
{
    if (ShadowMaker* preview = GetPreview()) {
        const CRect f = preview->GetGlobalFrame();
        if (p.x >= f.left && p.x < f.right && p.y >= f.top && p.y < f.bottom)
            return 245;
    }
    return TToolDialog::GetDefaultCursor(p, shift, control);
}

void OpenShadowWindow(TVarnekDoc* document, XWorkArea* area)
{
    if (!document || document->SelectionCount() == 0)
        return;
    // The window of the layout: its frame, attributes, caption, font and colours come from description 1340.
    CWindow* made = EnsureViewFactory()->CreateWindow(document, TShadowWin::kLayoutId);
    auto* window = dynamic_cast<TShadowWin*>(made);
    if (!window || !window->GetPreview()) {
        delete made;
        return;
    }
    const ShadowSpec own = document->GetSelectionShadow();
    bool shown;
    if (document->SelectionCount() == 1 && own.IsSet()) {
        const uint32_t colour = uint32_t(own.colour[2]) << 16 | uint32_t(own.colour[1]) << 8 | own.colour[0];
        shown = window->SetUp(CPoint(own.offset.x, own.offset.y), own.softness, own.opacity, colour, area);
    } else {
        shown = window->SetUpFromLastUsed(area);
    }
    if (!shown)
        delete window;
}

void TShadowTool::BuildPanel()
{
    // The bar shows the selection's attributes, not the panel of the tool chosen before.
    if (TPositioningTool* p = GetPositioningTool()) {
        p->SetPanelOwner(1);
        p->UpdateBar();
    }
    OpenShadowWindow(GetDocument(), GetWorkArea());
}

void RegisterShadowTool()
{
    RegisterLayoutClass("TShadowWin", &MakeLayoutWindow<TShadowWin>);
    // The tables name both sliders "ShadowToolFrame": the edge slider is view 1431.
    RegisterLayoutClass("ShadowToolFrame", [](const ViewDescription& d, CObjectRWC* enclosure) {
        return d.id == 1431 ? MakeLayoutView<ShadowEdgeSlider>(d, enclosure)
                            : MakeLayoutView<ShadowOpacitySlider>(d, enclosure);
    });
    RegisterLayoutClass("ShadowEdgeSlider", &MakeLayoutView<ShadowEdgeSlider>);
    RegisterLayoutClass("ShadowOpacitySlider", &MakeLayoutView<ShadowOpacitySlider>);
    RegisterLayoutClass("ShadowPreviewView", &MakeLayoutView<ShadowDirectionView>);
    RegisterLayoutClass("ShadowDirectionView", &MakeLayoutView<ShadowDirectionView>);
    RegisterLayoutClass("ShadowPreview", &MakeLayoutView<ShadowPresetPalette>);
    RegisterLayoutClass("ShadowPresetPalette", &MakeLayoutView<ShadowPresetPalette>);
    RegisterPaletteTool(23, [](int, XWorkArea* area, ObjectAttributeBar* bar, ToolPalette*) -> TTool* {
        return new TShadowTool(area, bar);
    });
}
