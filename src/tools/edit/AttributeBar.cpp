/*
 * Shows the selection's attributes or the current tool's controls in one row, and turns the user's
 * changes into document actions. Document notifications come in through Notify, which runs the
 * matching Update method; that sets a has... flag and fills its control. Layout then joins the
 * flags with the mode mask, places what is shown and sizes the bar. Changed areas gather in
 * damage_: an update called with redraw clears it first and invalidates it last, while one called
 * without leaves both steps to its caller. Build must follow construction, since it brings the
 * document, the observer and the first values.
 */
#include "tools/edit/AttributeBar.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "framework/base/CImage.h"
#include "framework/core/CView.h"
#include "framework/core/CPicture.h"
#include "framework/views/EditField.h"
#include "engine/images/Picture.h"
#include "graphics/objects/LayeredImageObject.h"
#include "layouts/app/AppViewFactory.h"
#include "projectwin/ColorActions.h"
#include "projectwin/PageActions.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/TVarnekDoc.h"
#include "tools/edit/DocumentObserver.h"
#include "tools/edit/ObjectCreationAction.h"
#include "tools/photo/ThicknessPopupView.h"
#include "ui/ArrowSlider.h"
#include "ui/ColorChooser.h"
#include "ui/SliderViews.h"
#include "xvt/xvt.h"

namespace {

// The bar's children by role, in the row's order.
enum : long {
    kIdPicture = 1538,
    kIdThumbnail = 1543,
    kIdApply = 1545,
    kIdCancel = 1544,
    kIdRemoveAll = 1546,
    kIdChooser = 1539,
    kIdWidth = 1569,
    kIdOpacitySlider = 1554,
    kIdFeatheringSlider = 1561,
    kIdToolSliderView = 1577,
};

// The binding's field of a control.
CObjectRWC* ObjectAttributeBarData::*Slot(long id)
{
    // A pointer to member serves both sides: the constructor writes the field through it and
    // Control reads it. The constructor does not test the result, so an id in its order list needs
    // a case here; for other ids Control turns the null into a null view.
    switch (id) {
    case kIdPicture: return &ObjectAttributeBarData::view1538;
    case kIdThumbnail: return &ObjectAttributeBarData::view1543;
    case kIdApply: return &ObjectAttributeBarData::view1545;
    case kIdCancel: return &ObjectAttributeBarData::view1544;
    case kIdRemoveAll: return &ObjectAttributeBarData::view1546;
    case kIdChooser: return &ObjectAttributeBarData::view1539;
    case kIdWidth: return &ObjectAttributeBarData::view1569;
    case kIdOpacitySlider: return &ObjectAttributeBarData::view1554;
    case kIdFeatheringSlider: return &ObjectAttributeBarData::view1561;
    case kIdToolSliderView: return &ObjectAttributeBarData::view1577;
    default: return nullptr;
    }
}

// A slider for a selection without one value: the thumb at 0 and an empty value field.
void ShowNoValue(ArrowSlider* slider)
{
    slider->SetSliderValue(0);
    // The text is cleared after the value is set, so a 0 put into the field by the slider would
    // not stay there.
    if (NumericField* field = slider->GetCompanionField())
        field->SetText(CString());
}

// An empty rectangle counts as nothing here, not as a point. Without the two tests, joining an
// empty (0, 0, 0, 0) with (100, 10, 140, 30) would give (0, 0, 140, 30) and repaint far too much.
CRect Union(const CRect& a, const CRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

}  // namespace

// Only the code goes on to the bar, which reads the new state from the document itself.
void AttributeBarObserver::Notify(long code, void*) { bar_->Notify(code); }

ObjectAttributeBar::ObjectAttributeBar(CSubview* enclosure, const CRect& frame) : ColorSwatchView(enclosure, frame)
{
    SetId(kViewId);
    // The controls of its description, made one by one in this order, then bound.
    PAFactory* factory = EnsureViewFactory();
    const long order[] = {kIdFeatheringSlider, kIdOpacitySlider, kIdToolSliderView, kIdThumbnail, kIdApply,
                          kIdCancel, kIdRemoveAll, kIdChooser, kIdPicture, kIdWidth};
    // An entry left null by the factory is skipped below, and the field keeps what Bind gave it.
    CView* made[std::size(order)] = {};
    for (std::size_t i = 0; i < std::size(order); ++i)
        made[i] = factory->CreateSubview(this, order[i]);
    data_.Bind(factory);
    // The controls made here, whatever the factory's pass kept.
    for (std::size_t i = 0; i < std::size(order); ++i)
        if (made[i])
            data_.*Slot(order[i]) = made[i];
    // Right equals left: the bar asks for no width until Layout has measured the shown controls.
    wantedFrame_ = CRect(frame.left, frame.top, frame.left, frame.bottom);
}

ObjectAttributeBar::~ObjectAttributeBar()
{
    // The observer holds a plain pointer to this bar, so it goes before the bar's own parts are
    // taken down.
    observer_.reset();
    delete thumbnailView_;
    thumbnailView_ = nullptr;
}

// Fits a picture into the box with its proportions kept: the smaller ratio is the scale, and the
// result is centred. A 200 x 100 picture in a 43 x 33 box has sx 0.215 and sy 0.33, so it becomes
// 43 x 21 at x 0, y 6. Fractions are cut off, so a very long, thin picture can end with a side of
// 0. A width or height of 0 takes the whole box.
void ObjectAttributeBar::ThumbnailSize(int32_t pw, int32_t ph, float bw, float bh, int32_t* tw, int32_t* th, float* x,
                                       float* y)
{
    if (pw != 0 && ph != 0) {
        const float sx = bw / float(pw), sy = bh / float(ph);
        if (sy > sx) {
            *tw = int32_t(bw);
            *th = int32_t(float(ph) * sx);
        } else {
            *tw = int32_t(float(pw) * sy);
            *th = int32_t(bh);
        }
    } else {
        *tw = int32_t(bw);
        *th = int32_t(bh);
    }
    *x = (bw - float(*tw)) / 2;
    *y = (bh - float(*th)) / 2;
}

// Needs exactly one selected object, and that object must be a layered image; otherwise
// hasThumbnail_ stays 0 and Layout hides the button. The view inside the button is built again
// only when the picture is another object than last time.
void ObjectAttributeBar::UpdateThumbnail(bool redraw)
{
    if (redraw)
        damage_ = CRect();
    hasThumbnail_ = 0;
    TImagePicture* picture = nullptr;
    if (document_ && document_->SelectionCount() == 1) {
        const GraphicObjectRef only = GraphicObjectList::At(document_->GetSelection()->Children(), 0);
        if (auto* photo = dynamic_cast<LayeredImageObject*>(only.Get())) {
            RealTransform t;
            photo->GetPictureInfo(&picture, &t);
        }
    }
    auto* button = dynamic_cast<CSubview*>(Control(kIdThumbnail));
    if (picture && button) {
        hasThumbnail_ = 1;
        // The stored address is for this comparison alone; the picture is not reached through it.
        if (picture != thumbnailSource_) {
            thumbnailSource_ = picture;
            if (thumbnailView_) {
                // The frame has to be read before the view is deleted, or the old picture's area
                // would not be repainted.
                if (thumbnailView_->IsVisible())
                    AddDamage(thumbnailView_->GetGlobalFrame());
                delete thumbnailView_;
                thumbnailView_ = nullptr;
            }
            int32_t ph = 0, pw = 0;
            // GetSize gives the height first, while ThumbnailSize takes the width first.
            picture->GetSize(ph, pw);
            const float bw = button->GetFrame().Width() - 7, bh = button->GetFrame().Height() - 7;
            int32_t tw = 0, th = 0;
            float x = 0, y = 0;
            ThumbnailSize(pw, ph, bw, bh, &tw, &th, &x, &y);
            // A side cut down to 0 makes no image; the button is then shown without a picture.
            if (tw > 0 && th > 0) {
                // The picture is read two pixels larger in each direction, and the copy below
                // leaves out the outermost row and column on each side. For a 43 x 21 thumbnail
                // the buffer is 45 x 23, and the first pixel used is at index 46 (row 1, column
                // 1).
                std::vector<uint32_t> buffer(std::size_t(tw + 2) * std::size_t(th + 2), 0u);
                picture->ReadScaledImage(reinterpret_cast<uint8_t*>(buffer.data()), int16_t(tw + 2), int16_t(tw + 2),
                                         int16_t(th + 2));
                CImage image(XVT_IMAGE_RGB, short(tw), short(th));
                if (XVT_IMAGE xi = image.GetXVTImage()) {
                    for (int32_t row = 0; row < th; ++row) {
                        auto* out = reinterpret_cast<uint32_t*>(xvt_image_get_scanline(xi, short(row)));
                        const auto* in = reinterpret_cast<const uint8_t*>(&buffer[std::size_t(row + 1) * std::size_t(tw + 2) + 1]);
                        // Byte 0 is dropped and bytes 1 to 3 go to bits 16-23, 8-15 and 0-7. The
                        // bytes FF 12 34 56 become 0x00123456, whatever the byte order of the
                        // machine.
                        for (int32_t col = 0; col < tw; ++col, in += 4)
                            out[col] = (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | uint32_t(in[3]);
                    }
                    thumbnailView_ = new CPicture(button, CPoint(x, y), image);
                    AddDamage(thumbnailView_->GetGlobalFrame());
                }
            }
        }
    } else {
        // Forgetting the source makes the next photo build a new view, even when it is the same
        // picture again. The old view stays in the button until then.
        thumbnailSource_ = nullptr;
    }
    if (redraw) {
        Layout();
        RedrawDamage();
    }
}

// Also null when the control was not made or the bound object is not a CView, so callers test the
// result before using it.
CView* ObjectAttributeBar::Control(long id) const
{
    CObjectRWC* ObjectAttributeBarData::*slot = Slot(id);
    return slot ? dynamic_cast<CView*>(data_.*slot) : nullptr;
}

void ObjectAttributeBar::Build(TVarnekDoc* document)
{
    SetAppearance(kRaised, 0.0f, 0x0BFFFFFFu, 0x09808080u, 1, 0x0AC0C0C0u);
    document_ = document;
    // 0x1a is kObjectAttributes (0x02), kOpacity (0x08) and kFeathering (0x10): the bar starts
    // with the selection's attributes and no tool controls.
    mode_ = 0x1a;
    applyCancelMode = 0;
    if (auto* s = dynamic_cast<OpacitySlider*>(Control(kIdOpacitySlider)))
        s->SetUp();
    if (auto* s = dynamic_cast<FeatheringSlider*>(Control(kIdFeatheringSlider)))
        s->SetUp();
    if (auto* popup = dynamic_cast<ThicknessPopupView*>(Control(kIdWidth))) {
        popup->Refresh();
        // Taken from the popup now, so that GetLineWidth agrees with the choice on show before the
        // user has picked one.
        lineWidth_ = WidthOfChoice(popup->GetValue());
    }
    if (auto* c = dynamic_cast<ColorChooser*>(Control(kIdChooser)))
        c->LoadColor();
    RegisterDefaultHelp();
    // A second Build replaces the earlier observer; without a document there is none and the bar
    // gets no notifications.
    observer_ = document ? std::make_unique<AttributeBarObserver>(document, this) : nullptr;
    Layout();
    // Without redraw this only fills the controls and sets the flags; what is visible follows at
    // the next Layout.
    Refresh(false);
}

// damage_ is in window coordinates, so callers pass global frames, not frames within the bar.
void ObjectAttributeBar::AddDamage(const CRect& r) { damage_ = Union(damage_, r); }

void ObjectAttributeBar::RedrawDamage()
{
    // Only marks the area for painting. The rectangle is not cleared here: the methods that start
    // an update do that.
    WINDOW w = GetXVTWindow();
    if (!w || damage_.IsEmpty())
        return;
    RCT r;
    CRectToRct(damage_, &r);
    xvt_dwin_invalidate_rect(w, &r);
}

// Shows, moves or hides one control and adds to the damage what changed on screen. It invalidates
// nothing itself, so the caller has to end with RedrawDamage.
void ObjectAttributeBar::PlaceControl(CView* control, bool show, const CRect& frame, bool alsoEnable)
{
    if (!control)
        return;
    if (show) {
        // Resize, not SetFrame: a slider's own views move with it.
        if (control->IsVisible()) {
            // Both the old and the new place are damaged when a control moves. One that stays put
            // adds nothing, so a Layout without changes repaints no controls.
            if (control->GetFrame() != frame) {
                AddDamage(control->GetGlobalFrame());
                control->Resize(frame);
                AddDamage(control->GetGlobalFrame());
            }
        } else {
            // A hidden control has nothing on screen at its old place, so only the new frame is
            // damaged.
            control->Show();
            control->Resize(frame);
            AddDamage(control->GetGlobalFrame());
        }
        if (alsoEnable)
            control->Enable();
    } else {
        if (control->IsVisible()) {
            control->Hide();
            AddDamage(control->GetGlobalFrame());
        }
        // A hidden control is disabled as well when alsoEnable is set; for the tool picture, which
        // passes false, the enabled state is left alone.
        if (alsoEnable)
            control->Disable();
    }
}

// Works in two passes: the first gives each shown control its frame and finds the total width, the
// second places the controls once the bar has that width. Shown controls 50 and 30 wide, with
// margin 8 and spacing 24, start at x 8 and 82, and the bar becomes 120 wide.
void ObjectAttributeBar::Layout()
{
    RCT screen{};
    xvt_vobj_get_outer_rect(static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &screen);
    // Screens up to 480 pixels high get half the margin and spacing, which leaves more room in the
    // row.
    const bool small = screen.bottom <= 480;
    const float margin = small ? 4.0f : 8.0f, spacing = small ? 12.0f : 24.0f;
    // The order of this table is the order on screen, from left to right; it is not the order in
    // which the constructor makes the controls.
    const struct {
        long id;
        bool shown;
        bool enable;
    } row[] = {
        {kIdPicture, (mode_ & kToolPicture) && toolPicture_ != 0, false},
        {kIdThumbnail, (mode_ & kObjectAttributes) && hasThumbnail_, true},
        {kIdApply, (mode_ & kApplyCancel) != 0, true},
        {kIdCancel, (mode_ & kApplyCancel) != 0, true},
        {kIdRemoveAll, (mode_ & kRemoveAll) != 0, true},
        {kIdChooser, (mode_ & kColour) || ((mode_ & kObjectAttributes) && hasColor_), true},
        {kIdWidth, (mode_ & kLineWidth) != 0, true},
        {kIdOpacitySlider, (mode_ & kOpacity) && hasOpacity_, true},
        {kIdFeatheringSlider, (mode_ & kFeathering) && hasFeathering_, true},
        {kIdToolSliderView, (mode_ & kToolSlider) != 0, true},
    };
    const float H = GetFrame().Height();
    float x = margin;
    bool any = false;
    // The table, this array and both loops share the length 10, so they have to change together.
    // Frames of controls not shown stay unset, and PlaceControl does not read them.
    CRect frames[10];
    for (int i = 0; i < 10; ++i) {
        CView* c = Control(row[i].id);
        if (!c || !row[i].shown)
            continue;
        const float w = c->GetFrame().Width(), h = c->GetFrame().Height();
        // Centred vertically: a control 20 high in a bar 40 high runs from 10 to 30.
        frames[i] = CRect(x, (H - h) / 2, x + w, (H + h) / 2);
        x += w + spacing;
        any = true;
    }
    // With no control shown the bar has no width (never a negative one).
    const CRect f = GetFrame();
    // The loop adds a spacing after the last control too; it is taken off again and replaced by
    // the right margin.
    const float width = any ? x - spacing + margin : 0.0f;
    wantedFrame_ = CRect(f.left, f.top, f.left + std::max(0.0f, width), f.bottom);
    ApplyWidth(false);
    for (int i = 0; i < 10; ++i) {
        CView* c = Control(row[i].id);
        PlaceControl(c, c && row[i].shown, frames[i], row[i].enable);
    }
}

// Resizes the bar to wantedFrame_ when its right edge moves to another whole pixel; from 120.2 to
// 120.8 nothing happens.
void ObjectAttributeBar::ApplyWidth(bool redraw)
{
    if (redraw)
        damage_ = CRect();
    const CRect f = GetFrame();
    if (std::trunc(f.right) != std::trunc(wantedFrame_.right)) {
        const CRect g = GetGlobalFrame();
        // The shift from the frame's coordinates to the window's. Only the strip between the old
        // and the new right edge is damaged: growing from 100 to 120 repaints 100 to 120.
        const float dx = g.left - f.left;
        AddDamage(CRect(dx + std::min(f.right, wantedFrame_.right), g.top, dx + std::max(f.right, wantedFrame_.right),
                        g.bottom));
        Resize(wantedFrame_);
    }
    if (redraw)
        RedrawDamage();
}

// Switches the bar to the given mask and tool values. The picture and the mask are both set before
// Layout, which reads them to decide what is shown; all damage up to there goes out in one
// RedrawDamage.
void ObjectAttributeBar::SetToolMode(int32_t mask, int32_t toolPicture, int32_t sliderTitle, int32_t sliderLeft,
                                     int32_t sliderRight, float sliderMin, float sliderMax, float sliderValue,
                                     float sliderStep)
{
    damage_ = CRect();
    SetToolPicture(toolPicture);
    if (auto* s = dynamic_cast<ToolSlider*>(Control(kIdToolSliderView))) {
        s->SetUp(sliderTitle, sliderLeft, sliderRight, sliderMin, sliderMax, sliderStep, sliderValue);
        if (s->IsVisible())
            AddDamage(s->GetGlobalFrame());
    }
    sliderValue_ = sliderValue;
    mode_ = mask;
    applyCancelMode = (mask & kApplyCancel) ? 1 : 0;
    Layout();
    RedrawDamage();
}

// Adds to the damage without invalidating it, so a caller other than SetToolMode has to see to the
// redraw. The id already set returns at once.
void ObjectAttributeBar::SetToolPicture(int32_t id)
{
    if (id == toolPicture_)
        return;
    auto* picture = dynamic_cast<CPicture*>(Control(kIdPicture));
    if (picture && picture->IsVisible() && toolPicture_ != 0)
        AddDamage(picture->GetGlobalFrame());
    toolPicture_ = id;
    if (picture && id != 0) {
        auto image = std::make_unique<CImage>(long(id));
        // A loaded image is released to the picture view. One that did not load is freed here, and
        // the view keeps its earlier picture.
        if (image->GetXVTImage())
            picture->SetImage(image.release());
        if (picture->IsVisible())
            AddDamage(picture->GetGlobalFrame());
    }
}

void ObjectAttributeBar::Refresh(bool redraw)
{
    if (redraw)
        damage_ = CRect();
    // Called without redraw, so that the four areas add up and a single Layout serves them all.
    UpdateOpacity(false);
    UpdateColor(false);
    UpdateThumbnail(false);
    UpdateEdgeFeathering(false);
    if (redraw) {
        Layout();
        RedrawDamage();
    }
}

void ObjectAttributeBar::UpdateColor(bool redraw)
{
    if (redraw)
        damage_ = CRect();
    // Stays 0 when the selection gives no colour; Layout then hides the chooser unless the mask
    // has kColour.
    hasColor_ = 0;
    const std::vector<ToolAction::ObjectColor> colours =
        document_ && document_->SelectionCount() > 0 ? ToolAction::ReadColors(document_->GetSelection())
                                                     : std::vector<ToolAction::ObjectColor>();
    if (!colours.empty()) {
        // The chooser shows the current object's colour and filter switch.
        const ColorValue& v = colours.front().color;
        // Channels are 16-bit and may lie outside a byte: 300 becomes 255 and -5 becomes 0.
        auto byte = [](int16_t c) { return uint32_t(std::clamp<int>(c, 0, 255)); };
        // With a channel unset the chooser keeps its present colour, but it still takes the filter
        // switch and is still shown.
        if (v.Red() != ColorValue::kUnset && v.Green() != ColorValue::kUnset && v.Blue() != ColorValue::kUnset)
            SetColor(byte(v.Red()) << 16 | byte(v.Green()) << 8 | byte(v.Blue()));
        if (auto* c = dynamic_cast<ColorChooser*>(Control(kIdChooser))) {
            c->SetFilter(colours.front().filter);
            if (c->IsVisible())
                AddDamage(c->GetGlobalFrame());
        }
        filter_ = colours.front().filter ? 1 : 0;
        hasColor_ = 1;
    }
    if (redraw) {
        Layout();
        RedrawDamage();
    }
}

void ObjectAttributeBar::RegisterDefaultHelp()
{
    HelpManagerBase* help = HelpManagerBase::Get();
    if (!help)
        return;
    auto* opacity = dynamic_cast<OpacitySlider*>(Control(kIdOpacitySlider));
    auto* feathering = dynamic_cast<FeatheringSlider*>(Control(kIdFeatheringSlider));
    // The value fields are reached through their sliders, so a missing slider leaves two null
    // entries, which the loop skips.
    const std::pair<CView*, long> entries[] = {
        {opacity, 19002},     {opacity ? opacity->ValueField() : nullptr, 19006},
        {feathering, 19004},  {feathering ? feathering->ValueField() : nullptr, 19008},
        {Control(kIdWidth), 19020},             {Control(kIdApply), 19026},
        {Control(kIdCancel), 19028},            {Control(kIdRemoveAll), 19030},
        {Control(kIdThumbnail), 19000},
    };
    for (const auto& [view, text] : entries)
        if (view)
            help->SetHelpContext(view, XHelpContext::FromTexts(HelpEntry(text)));
}

void ObjectAttributeBar::UpdateOpacity(bool redraw)
{
    if (redraw)
        damage_ = CRect();
    hasOpacity_ = document_ && document_->SelectionCount() > 0 ? 1 : 0;
    if (hasOpacity_)
        if (auto* s = dynamic_cast<OpacitySlider*>(Control(kIdOpacitySlider))) {
            const std::vector<int16_t> all = document_->GetSelectionOpacities();
            // Opacities 50 and 50 show 50, while 50 and 80 show no value. For an empty list all_of
            // is true without calling front, so the test below asks for emptiness as well.
            const bool single = std::all_of(all.begin(), all.end(), [&](int16_t v) { return v == all.front(); });
            if (!all.empty() && single)
                s->SetSliderValue(all.front());
            else
                ShowNoValue(s);
        }
    if (redraw) {
        Layout();
        RedrawDamage();
    }
}

void ObjectAttributeBar::UpdateEdgeFeathering(bool redraw)
{
    if (redraw)
        damage_ = CRect();
    hasFeathering_ = document_ && document_->SelectionCount() > 0 ? 1 : 0;
    if (hasFeathering_)
        if (auto* s = dynamic_cast<FeatheringSlider*>(Control(kIdFeatheringSlider))) {
            const int16_t v = document_->GetSelectionFeather();
            // A negative result stands for a selection without one value to show.
            if (v >= 0)
                s->SetSliderValue(v);
            else
                ShowNoValue(s);
        }
    if (redraw) {
        Layout();
        RedrawDamage();
    }
}

void ObjectAttributeBar::Notify(long code)
{
    // Codes 3 and 8 reload every attribute and the others a single one, each with its own redraw;
    // unknown codes are ignored.
    switch (code) {
    case 3:
    case 8:
        Refresh(true);
        break;
    case 4:
        UpdateOpacity(true);
        break;
    case 6:
        UpdateColor(true);
        break;
    case 7:
        UpdateThumbnail(true);
        break;
    case 5:
        UpdateEdgeFeathering(true);
        break;
    default:
        break;
    }
}

double ObjectAttributeBar::GetToolSliderValue() const
{
    // The value the tool gave, until the user moves the slider (its own steps may round it).
    return Control(kIdToolSliderView) ? sliderValue_ : 0.0;
}

uint32_t ObjectAttributeBar::GetColor() const
{
    // The chooser's colour counts while there is one; colour_ is the fallback.
    if (auto* c = dynamic_cast<ColorChooser*>(Control(kIdChooser)))
        return c->GetColor() & 0xFFFFFFu;
    return colour_;
}

int16_t ObjectAttributeBar::GetFilter() const
{
    if (auto* c = dynamic_cast<ColorChooser*>(Control(kIdChooser)))
        return c->IsFilterOn();
    return filter_;
}

void ObjectAttributeBar::SetColor(uint32_t colour)
{
    colour_ = colour & 0xFFFFFFu;
    if (auto* c = dynamic_cast<ColorChooser*>(Control(kIdChooser)))
        c->SetColor(colour_);
}

double ObjectAttributeBar::GetOpacity() const
{
    auto* s = dynamic_cast<OpacitySlider*>(Control(kIdOpacitySlider));
    // A hidden slider still holds its last value, which must not count when the user cannot see
    // it.
    return s && s->IsVisible() ? s->GetSliderValue() : 100.0;
}

double ObjectAttributeBar::GetEdgeFeathering() const
{
    auto* s = dynamic_cast<FeatheringSlider*>(Control(kIdFeatheringSlider));
    return s && s->IsVisible() ? s->GetSliderValue() : 0.0;
}

uint16_t ObjectAttributeBar::WidthOfChoice(int16_t choice)
{
    // Half the line's thickness in screen pixels. The thinnest is 2: a line one pixel either side
    // of its middle does not show on the page.
    static constexpr uint16_t kWidths[] = {2, 3, 4, 6, 8};
    // Choices count from 1 and the table from 0, so choice 4 gives 6.
    return choice >= 1 && choice <= 5 ? kWidths[choice - 1] : 0;
}

void ObjectAttributeBar::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case ThicknessPopupView::kChosen:
        if (auto* popup = dynamic_cast<ThicknessPopupView*>(Control(kIdWidth)))
            lineWidth_ = WidthOfChoice(popup->GetValue());
        return;
    case 3505:
        // Recolours the selection only while object attributes are shown. In a tool's mode the
        // chosen colour changes no object here and waits for GetColor.
        if ((mode_ & kObjectAttributes) && document_) {
            long name = ToolAction::kObjectColorId;
            if (auto* c = dynamic_cast<ColorChooser*>(Control(kIdChooser)))
                name = c->GetLastUndoName();
            new ToolAction(document_, ColourOf(GetColor()), GetFilter(), name);
        }
        return;
    case 3511:
        // The slider's value is cut to a whole number, so 49.6 is set as 49.
        if (document_)
            new SetOpacityAction(document_, int16_t(GetOpacity()));
        return;
    case 3514:
        if (document_)
            new SetFeatheringAction(document_, int16_t(GetEdgeFeathering()));
        return;
    case ToolSlider::kChanged:
        if (auto* slider = dynamic_cast<ToolSlider*>(Control(kIdToolSliderView)))
            sliderValue_ = slider->GetSliderValue();
        // Unlike the cases above, this one is also passed on to the base class, after the new
        // value is stored for GetToolSliderValue.
        ColorSwatchView::DoCommand(command, data);
        return;
    default:
        ColorSwatchView::DoCommand(command, data);
    }
}

void ObjectAttributeBar::SetToolHelp(const XHelpContext& picture, const XHelpContext& removeAll,
                                     const XHelpContext& slider)
{
    HelpManagerBase* help = HelpManagerBase::Get();
    if (!help)
        return;
    // The pairs point at the arguments, which is enough because they are used before the call
    // ends.
    const std::pair<long, const XHelpContext*> entries[] = {{kIdPicture, &picture}, {kIdRemoveAll, &removeAll},
                                                            {kIdToolSliderView, &slider}};
    for (const auto& [id, context] : entries)
        if (CView* v = Control(id))
            help->SetHelpContext(v, *context);
}

void ObjectAttributeBar::SetPanelButtonHelp(const XHelpContext& apply, const XHelpContext& cancel)
{
    HelpManagerBase* help = HelpManagerBase::Get();
    if (!help)
        return;
    // Build registers default texts for these same two buttons, so call this after Build.
    if (CView* v = Control(kIdApply))
        help->SetHelpContext(v, apply);
    if (CView* v = Control(kIdCancel))
        help->SetHelpContext(v, cancel);
}
