/*
 * Builds a strip of three sliders and serves their values, fields and navigator from one set of
 * bound views. The constructor fills the bindings, SetUp then gives the look and starting values,
 * and the accessors cast the bound objects on each call. A slider that is absent is passed over
 * instead of being an error.
 */
#include "ui/CloningToolBar.h"

#include "framework/core/CNAV.h"
#include "framework/views/PAFactory.h"
#include "layouts/app/AppViewFactory.h"
#include "framework/views/EditField.h"
#include "ui/SliderViews.h"

namespace {

// A null pointer and an object that is no ValueTrack both fail the cast and read as 0. The value
// is the x part of the track's point.
double ValueOf(CObjectRWC* slider)
{
    auto* track = dynamic_cast<ValueTrack*>(slider);
    return track ? double(track->GetValue().x) : 0.0;
}

}  // namespace

CloningToolBar::CloningToolBar(CSubview* enclosure, const CRect& frame) : ColorSwatchView(enclosure, frame)
{
    PAFactory* factory = EnsureViewFactory();
    CView* brushes = factory->CreateSubview(this, kBrushes);
    CView* pressure = factory->CreateSubview(this, kPressure);
    CView* scale = factory->CreateSubview(this, kScale);
    // Binding comes after the three creations, and the slots are then overwritten with the views
    // made above. A creation that returned null leaves its slot as Bind set it.
    data_.Bind(factory);
    // The sliders made here, and the fields their own layouts made, whatever the factory's pass kept.
    auto keep = [](CObjectRWC*& slot, CView* slider) {
        if (slider)
            slot = slider;
    };
    keep(data_.view2298, brushes);
    keep(data_.view2312, pressure);
    keep(data_.view2326, scale);
}

// The bound field wins; otherwise the slider's companion field is used. The result is null when
// neither exists, so callers must check it.
CView* CloningToolBar::FieldOf(CObjectRWC* bound, CObjectRWC* slider)
{
    if (auto* v = dynamic_cast<CView*>(bound))
        return v;
    auto* s = dynamic_cast<ArrowSlider*>(slider);
    return s ? static_cast<CView*>(s->GetCompanionField()) : nullptr;
}

CloningToolBar::~CloningToolBar() = default;

void CloningToolBar::DoCommand(long command, CObjectRWC* data) { CView::DoCommand(command, data); }

void CloningToolBar::SetUp()
{
    SetAppearance(kRaised, 0.0f, 0x0BFFFFFFu, 0x09808080u, 1, 0x0AC0C0C0u);
    if (auto* brushes = dynamic_cast<BrushesSlider*>(data_.view2298)) {
        brushes->SetUp();
        brushes->SetSliderValue(30);
    }
    if (auto* pressure = dynamic_cast<PressureSlider*>(data_.view2312)) {
        pressure->SetUp();
        pressure->SetSliderValue(50);
    }
    if (auto* scale = dynamic_cast<ScaleSlider*>(data_.view2326)) {
        scale->SetUp();
        scale->SetSliderValue(100);
    }
    SetSelectedView(nullptr);
}

double CloningToolBar::GetBrushSize() const { return ValueOf(data_.view2298); }

double CloningToolBar::GetPressure() const { return ValueOf(data_.view2312); }

double CloningToolBar::GetScale() const { return ValueOf(data_.view2326); }

CNAV* CloningToolBar::CreateNavigator()
{
    auto* nav = new CNAV(this);
    // The entries follow this order, and an absent field is left out. Fields are looked up only
    // now, so one that appears later gets no entry.
    for (CView* field : {GetBrushesField(), GetPressureField(), GetScaleField()})
        if (field)
            nav->AppendEntry(nav->CreateViewEntry(field));
    nav->SetKeyBinding(KeyEvent(9u, 0, 0), NavDirection(0, 1));
    nav->SetKeyBinding(KeyEvent(315u), NavDirection(180, 1));
    nav->SetWrapMode(2);
    nav->SetRestartOnEntry(1);
    return nav;
}
