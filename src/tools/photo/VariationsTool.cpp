/*
 * Lets the user correct a photo's colour by clicking one of six variants around the current
 * picture. The window holds the current shift, and ShiftOf derives each variant from it and from
 * the intensity in the number field. A click slides an outline to the middle picture and makes an
 * undoable action, which exchanges its shift with the window's. SetShift then redraws all the
 * pictures, so the next variants start from the new colour. The document keeps its own copy of
 * shift and intensity, which ReadBack updates from the window.
 */
#include "tools/photo/VariationsTool.h"

#include <algorithm>
#include <cstdlib>

#include "framework/views/EditField.h"
#include "framework/core/CDrawingContext.h"
#include "engine/images/ColorShift.h"
#include "layouts/app/AppViewFactory.h"
#include "ui/ArrowSlider.h"
#include "xvt/xvt.h"

namespace {

// A string that cannot be loaded gives an empty name.
RWCString Name(long id)
{
    char buffer[256] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return RWCString(buffer);
}

int16_t R(double product) { return RoundFloatToShort(float(product)); }

// The luminance weights' products w (1 - w).
constexpr double kRed = 0.209599, kGreen = 0.242431, kBlue = 0.101004;

}  // namespace

ClickableZoomView::ClickableZoomView(CSubview* enclosure, const CRect& frame)
    : ZoomImageView(enclosure, frame, nullptr, 0, PickedColorSet::Identity(), CombinMatrix())
{
}

void ClickableZoomView::MouseDown(CPoint, short button, short, short)
{
    // Only button 0 sends the command, and a view whose command is 0 or 20003 ignores clicks.
    const long command = GetCommand();
    if (button == 0 && command != 0 && command != 20003)
        DoCommand(command, this);
}

// The document.

TVariationsDoc::TVariationsDoc(CApplication* application, long id, const ColorShift16& shift, int16_t intensity,
                               CDocument* client)
    : TPhotoToolDoc(application, id, kDescription, {kOk, kCancel, kReset}, client)
{
    SetState(shift, intensity, client);
}

TVariationsWin* TVariationsDoc::GetWindow() const { return dynamic_cast<TVariationsWin*>(GetToolWindow()); }

void TVariationsDoc::SetState(const ColorShift16& shift, int16_t intensity, CDocument* client)
{
    // The values are stored whether or not a window is open, so a window built later by Show can
    // start from the stored intensity.
    shift_ = shift;
    if (TVariationsWin* w = GetWindow())
        w->SetShift(shift, 1);
    intensity_ = intensity;
    if (TVariationsWin* w = GetWindow())
        w->SetIntensity(intensity, 1);
    SetClient(client);
}

void TVariationsDoc::GetValues(ColorShift16* shift, int16_t* intensity) const
{
    if (shift)
        *shift = shift_;
    if (intensity)
        *intensity = intensity_;
}

void TVariationsDoc::Show(PHierarchicalImage* image, const PickedColorSet& tables, const CombinMatrix& matrix,
                          uint8_t flag)
{
    BuildWindow();
    if (TVariationsWin* w = GetWindow())
        w->SetUp(image, intensity_, tables, matrix, flag);
}

void TVariationsDoc::ReadBack()
{
    // Without a window the stored values stay as they were.
    if (TVariationsWin* w = GetWindow()) {
        w->GetShift(&shift_);
        intensity_ = w->GetIntensity();
    }
}

// The window.

TVariationsWin::TVariationsWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                               long windowType, long menuBarId)
    : TPhotoToolWin(document, frame, title, attributes, windowType, menuBarId, TVariationsDoc::kOk,
                    TVariationsDoc::kCancel)
{
    EnsureViewFactory()->CreateSubviews(this, kWindow, 0, &binder_);
    const auto view = [](CObjectRWC* v) { return dynamic_cast<ZoomImageView*>(v); };
    pictures_[kCurrent] = view(binder_.view1503);
    pictures_[kMoreRedPicture] = view(binder_.view1511);
    pictures_[kMoreGreenPicture] = view(binder_.view1488);
    pictures_[kMoreBluePicture] = view(binder_.view1505);
    pictures_[kLessRedPicture] = view(binder_.view1507);
    pictures_[kLessGreenPicture] = view(binder_.view1509);
    pictures_[kLessBluePicture] = view(binder_.view1501);
    slider_ = Slider(binder_.view1492);
    field_ = Field(binder_.view1760);
}

void TVariationsWin::SetUp(PHierarchicalImage* image, int16_t intensity, const PickedColorSet& tables,
                           const CombinMatrix& matrix, uint8_t flag)
{
    KeepPhoto(image, tables, matrix, flag);
    if (slider_)
        slider_->SetUp(field_, slider_->GetFrame(), 0, 100, 1, 5, kIntensityMoved, 1256, 1, 0);
    // The intensity comes before the pictures, because ShiftOf reads it back from the field. It
    // asks for no refresh, as the loop below gives each picture its tables anyway.
    SetIntensity(intensity, 0);
    for (int p = kCurrent; p < kPictures; ++p)
        if (pictures_[p])
            pictures_[p]->SetSource(source_.get(), flag_, TablesFor(ShiftOf(Picture(p))), matrix_);
    PrepareMenuBar();
}

int16_t TVariationsWin::GetIntensity() { return field_ ? int16_t(field_->GetValue()) : 50; }

// Intensity 0 gives 2, 50 gives 22 and 100 gives 42, so even the lowest setting makes the variants
// differ from the current picture.
int16_t TVariationsWin::Step() { return RoundFloatToShort(float(GetIntensity()) / 100 * 40 + 2); }

ColorShift16 TVariationsWin::ShiftOf(Picture picture)
{
    // With no shift and a step of 22, more red raises red by 22 and lowers green and blue by
    // 0.209599 * 22 = 4.6 before rounding. The lowering offsets part of the brightness that the
    // raised channel adds. Only elements 1 to 3 change; the rest of the shift is copied.
    const ColorShift16 c = shift_;
    const int16_t a = Step();
    const auto more = [&](int channel, double w) {
        ColorShift16 s = c;
        for (int k = 1; k <= 3; ++k)
            s[k] = int16_t(c[k] + (k == channel ? a : R(-w * a)));
        return s;
    };
    // Mirrors a "more" variant about the current shift: with 10 now and 32 for more, less is 2 *
    // 10 - 32 = -12. Both variants are therefore the same distance away, rounding included.
    const auto less = [&](const ColorShift16& m) {
        ColorShift16 s = c;
        for (int k = 1; k <= 3; ++k)
            s[k] = int16_t(2 * c[k] - m[k]);
        return s;
    };
    switch (picture) {
    case kMoreRedPicture: return more(1, kRed);
    case kMoreGreenPicture: return more(2, kGreen);
    case kMoreBluePicture: return more(3, kBlue);
    case kLessRedPicture: return less(more(1, kRed));
    case kLessGreenPicture: return less(more(2, kGreen));
    case kLessBluePicture: return less(more(3, kBlue));
    default: return c;
    }
}

PickedColorSet TVariationsWin::TablesFor(const ColorShift16& shift) const
{
    PickedColorSet out;
    ComposeColorTables(out, ColorShiftSet(shift.data()), tables_);
    return out;
}

void TVariationsWin::Refresh(bool current)
{
    // The current picture depends on the shift alone, so a change of intensity can leave it out.
    for (int p = current ? kCurrent : kMoreRedPicture; p < kPictures; ++p)
        if (pictures_[p])
            pictures_[p]->SetCorrection(TablesFor(ShiftOf(Picture(p))), matrix_);
}

void TVariationsWin::SetShift(const ColorShift16& shift, short refresh)
{
    shift_ = shift;
    if (refresh)
        Refresh(true);
}

void TVariationsWin::SetIntensity(int16_t v, short refresh)
{
    if (slider_)
        slider_->SetSliderValue(v);
    else if (field_)
        field_->SetValue(v);
    if (refresh)
        Refresh(false);
}

std::vector<Rect16> TVariationsWin::SlideSteps(const Rect16& a, const Rect16& b)
{
    const int dy = b.top - a.top, dx = b.left - a.left;
    // The longer distance sets the number of steps, about two pixels each: dx = 100 and dy = -40
    // give n = 50 and 51 outlines.
    const int n = std::max(std::abs(dy), std::abs(dx)) / 2;
    std::vector<Rect16> steps;
    // Corners less than two pixels apart leave nothing to slide: the outline stays where it is.
    if (n == 0) {
        steps.push_back(a);
        return steps;
    }
    // Multiplying before dividing makes the last step, i = n, land exactly on b's corner. The
    // outline keeps the size of a throughout.
    for (int i = 0; i <= n; ++i) {
        Rect16 r = a;
        steps.push_back(r.Offset(Point16(int16_t(dx * i / n), int16_t(dy * i / n))));
    }
    return steps;
}

void TVariationsWin::Slide(const Rect16& from, const Rect16& to)
{
    CDrawingContext dc(this);
    // In XOR mode a second identical outline restores the pixels under the first, so the slide
    // needs no repainting of the pictures.
    dc.SetDrawMode(M_XOR);
    dc.SetPenColor(0x07000000);
    dc.SetPenWidth(1);
    dc.ModifyEnvironment().SetPenPattern(PAT_SOLID);
    for (const Rect16& r : SlideSteps(from, to)) {
        r.Outline(dc);
        r.Outline(dc);  // drawn twice, gone again
    }
}

void TVariationsWin::Click(Picture picture, long nameId)
{
    // The animation is skipped when either picture is absent, but the colour step below is still
    // made.
    if (pictures_[picture] && pictures_[kCurrent])
        Slide(Rect16(pictures_[picture]->GetGlobalFrame()), Rect16(pictures_[kCurrent]->GetGlobalFrame()));
    // The target shift is worked out now, so moving the slider later does not alter this step or
    // its undo.
    new VariationStepAction(this, ShiftOf(picture), nameId);
}

void TVariationsWin::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kIntensityMoved:
        // GetIntensity cuts the field's value to a whole number, and SetIntensity writes that back
        // before the six variants are redrawn.
        SetIntensity(GetIntensity(), 1);
        return;
    case kMoreGreen: Click(kMoreGreenPicture, 1018); return;
    case kLessBlue: Click(kLessBluePicture, 1462); return;
    case kLessRed: Click(kLessRedPicture, 1818); return;
    case kMoreBlue: Click(kMoreBluePicture, 1684); return;
    case kMoreRed: Click(kMoreRedPicture, 1216); return;
    case kLessGreen: Click(kLessGreenPicture, 1118); return;
    case kIntensityTyped:
        if (slider_)
            slider_->TakeCompanionValue(1, 1);
        return;
    default:
        TPhotoToolWin::DoCommand(command, data);
    }
}

// One step.

VariationStepAction::VariationStepAction(TVariationsWin* window, const ColorShift16& shift, long nameId)
    : TAction(dynamic_cast<TUndoDoc*>(window->GetDocument()), Name(nameId), 0, 1), window_(window), shift_(shift)
{
}

short VariationStepAction::Do()
{
    // The first run is the same exchange as a redo; only here is the document marked as modified.
    Redo();
    if (CDocument* d = window_->GetDocument())
        d->SetModified(1);
    return 1;
}

void VariationStepAction::Undo()
{
    // Exchanges the two shifts. If the window has red 0 and the action 22, Do leaves 22 in the
    // window and 0 in the action, and Undo swaps them back. This relies on Undo and Redo being
    // called in turn.
    const ColorShift16 previous = shift_;
    shift_ = window_->GetShift();
    window_->SetShift(previous, 1);
}

// An exchange is its own inverse, so the same code serves both directions.
void VariationStepAction::Redo() { Undo(); }
