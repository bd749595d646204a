/*
 * Sets up a family of sliders that differ mainly in layout, range and commands. Each constructor
 * creates the layout's views and has them recorded in binder_; SetUp must follow, since it reads
 * the track area and companion field from there and fixes the range. A command from the companion
 * field comes in through DoCommand and is taken over as the slider's value, while AfterChange
 * reports to the enclosure in the sliders that announce changes that way.
 */
#include "ui/SliderViews.h"

#include "framework/base/CImage.h"
#include "framework/views/EditField.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CPicture.h"
#include "layouts/app/AppViewFactory.h"
#include "xvt/xvt.h"

namespace {

// The track area's frame in the slider's enclosure's coordinates, as the slider's set-up takes it.
CRect TrackRect(const ToolWindowFrame* slider, CObjectRWC* area)
{
    // A missing track view makes the track cover the whole slider. The offset moves from the
    // slider's own coordinates to its enclosure's: a track at left 5 in a slider at left 30 starts
    // at 35.
    auto* view = dynamic_cast<CView*>(area);
    CRect r = view ? view->GetFrame() : CRect(0, 0, slider->GetFrame().Width(), slider->GetFrame().Height());
    r.Offset(slider->GetFrame().left, slider->GetFrame().top);
    return r;
}

// Gives null when the layout has no such view or it is not a numeric field.
NumericField* Field(CObjectRWC* view) { return dynamic_cast<NumericField*>(view); }

template <class Slider, class Binder>
void Build(Slider* slider, long layout, Binder* binder)
{
    // Called from the constructor bodies, when the slider's base and its binder_ member are
    // already constructed.
    EnsureViewFactory()->CreateSubviews(slider, layout, 1, binder);
}

void SetUpWithField(ToolWindowFrame* slider, CObjectRWC* area, CObjectRWC* field, float minimum, float maximum)
{
    // No command is given for the track; sliders set up here that announce a change do it from
    // AfterChange.
    slider->GreyArrowSlider::SetUp(Field(field), TrackRect(slider, area), minimum, maximum, 1, 5,
                                   ValueTrack::kNoCommand, 0, 0, 0);
    slider->SetSelectedView(nullptr);
}

// The companion field's command takes the field's value (then true).
bool TookFieldValue(ToolWindowFrame* slider, long command, long fieldCommand)
{
    if (command != fieldCommand)
        return false;
    slider->TakeCompanionValue(1, 1);
    return true;
}

void TellEnclosure(CView* view, long command)
{
    // A slider without an enclosure has nobody to tell, and the change goes unreported.
    if (CSubview* e = view->GetEnclosure())
        e->DoCommand(command, nullptr);
}

// A picture resource, when there is one.
CImage* Picture(long id)
{
    // The loaded image is destroyed once the CImage has been made from it, so only the CImage is
    // handed to the caller; a missing resource gives null.
    XVT_IMAGE image = xvt_res_get_image(id);
    if (!image)
        return nullptr;
    auto* copy = new CImage(image);
    xvt_image_destroy(image);
    return copy;
}

}  // namespace

BrushesSlider::BrushesSlider(CSubview* enclosure, const CRect& frame) : ToolWindowFrame(enclosure, frame)
{
    Build(this, kLayoutId, &binder_);
}

void BrushesSlider::SetUp() { SetUpWithField(this, binder_.view2303, binder_.view2304, 20, 100); }

void BrushesSlider::DoCommand(long command, CObjectRWC* data)
{
    // The field's own command ends here once its value is taken; anything else goes on to the base
    // handling.
    if (!TookFieldValue(this, command, kFieldCommand))
        CView::DoCommand(command, data);
}

PressureSlider::PressureSlider(CSubview* enclosure, const CRect& frame) : ToolWindowFrame(enclosure, frame)
{
    Build(this, kLayoutId, &binder_);
}

void PressureSlider::SetUp() { SetUpWithField(this, binder_.view2317, binder_.view2318, 20, 100); }

void PressureSlider::DoCommand(long command, CObjectRWC* data)
{
    if (!TookFieldValue(this, command, kFieldCommand))
        CView::DoCommand(command, data);
}

OpacitySlider::OpacitySlider(CSubview* enclosure, const CRect& frame) : ToolWindowFrame(enclosure, frame)
{
    Build(this, kLayoutId, &binder_);
}

// Unlike the brush and pressure sliders, the range starts at 0.
void OpacitySlider::SetUp() { SetUpWithField(this, binder_.view1555, binder_.view1560, 0, 100); }

void OpacitySlider::DoCommand(long command, CObjectRWC* data)
{
    if (!TookFieldValue(this, command, kFieldCommand))
        CView::DoCommand(command, data);
}

void OpacitySlider::AfterChange()
{
    // Sent without data, so a receiver that needs the value has to ask the slider for it.
    TellEnclosure(this, kChanged);
}

ToolSlider::ToolSlider(CSubview* enclosure, const CRect& frame) : ToolWindowFrame(enclosure, frame)
{
    Build(this, kLayoutId, &binder_);
}

void ToolSlider::SetUp(long titleId, long leftPictureId, long rightPictureId, float minimum, float maximum, float step,
                       float initial)
{
    // There is no companion field here, the same step serves for both step arguments, and kChanged
    // is passed as the command instead of being sent from AfterChange.
    GreyArrowSlider::SetUp(nullptr, TrackRect(this, binder_.view1583), minimum, maximum, step, step, kChanged, 0, 0, 0);
    SetSelectedView(nullptr);
    if (leftPictureId)
        if (auto* left = dynamic_cast<CPicture*>(binder_.view1578))
            left->SetImage(Picture(leftPictureId));
    if (rightPictureId)
        if (auto* right = dynamic_cast<CPicture*>(binder_.view1579))
            right->SetImage(Picture(rightPictureId));
    if (titleId)
        if (auto* title = dynamic_cast<CText*>(binder_.view1580)) {
            // Zero-filled, so the title becomes empty rather than garbage if no string is written;
            // the buffer size limits longer strings.
            char buffer[256] = {};
            xvt_res_get_str(titleId, buffer, sizeof buffer);
            title->SetText(CString(buffer));
        }
    // Comes last because the range has to be in place before a value is set.
    SetSliderValue(initial);
}

ScaleSlider::ScaleSlider(CSubview* enclosure, const CRect& frame) : ToolWindowFrame(enclosure, frame)
{
    Build(this, kLayoutId, &binder_);
}

void ScaleSlider::SetUp() { SetUpWithField(this, binder_.view2331, binder_.view2332, 20, 150); }

void ScaleSlider::DoCommand(long command, CObjectRWC* data)
{
    // The result is ignored on purpose: the enclosure is to see the field's command too, after the
    // slider has taken the value.
    TookFieldValue(this, command, kFieldCommand);
    CView::DoCommand(command, data);
}

void ScaleSlider::AfterChange()
{
    TellEnclosure(this, kChanged);
}

FeatheringSlider::FeatheringSlider(CSubview* enclosure, const CRect& frame) : ToolWindowFrame(enclosure, frame)
{
    Build(this, kLayoutId, &binder_);
}

void FeatheringSlider::SetUp() { SetUpWithField(this, binder_.view1567, binder_.view1566, 0, 100); }

void FeatheringSlider::DoCommand(long command, CObjectRWC* data)
{
    // Here the field's command is not passed on, in contrast to the scale slider.
    if (!TookFieldValue(this, command, kFieldCommand))
        CView::DoCommand(command, data);
}

void FeatheringSlider::AfterChange()
{
    TellEnclosure(this, kChanged);
}
