/*
 * Lets the user set brightness and contrast with two sliders and their number fields, and previews
 * the photo with the result. The document holds the two values between windows; Show builds the
 * window and passes them in, and ReadBack fetches them again. Inside the window the fields are the
 * source of truth: PreviewTables reads both and places their tone table together with the photo's
 * own tables. Slider moves, and setters called with refresh, lead to ShowResult.
 */
#include "tools/photo/BrightnessTool.h"

#include "framework/views/EditField.h"
#include "engine/images/BrightnessContrastTable.h"
#include "layouts/app/AppViewFactory.h"
#include "ui/ArrowSlider.h"

namespace {

// The field's value truncated and kept to the sliders' range: a typed 150 is 100.
int16_t Truncated(NumericField* field)
{
    // A missing field counts as 0, the neutral middle of the range. The limits are applied before
    // the cast, which drops the fraction toward zero: -3.7 becomes -3, and a huge typed number
    // cannot overflow the 16 bits.
    if (!field)
        return 0;
    const float v = field->GetValue();
    return int16_t(v < -100 ? -100 : v > 100 ? 100 : v);
}

}  // namespace

TBrightnessDoc::TBrightnessDoc(CApplication* application, long id, int16_t brightness, int16_t contrast,
                               CDocument* client)
    : TPhotoToolDoc(application, id, kDescription, {kOk, kCancel, kReset}, client)
{
    SetValues(brightness, contrast, client);
}

TBrightnessWin* TBrightnessDoc::GetWindow() const { return dynamic_cast<TBrightnessWin*>(GetToolWindow()); }

// Values are stored even without a window, so they can be set before Show, which then passes them
// to SetUp.
void TBrightnessDoc::SetValues(int16_t brightness, int16_t contrast, CDocument* client)
{
    brightness_ = brightness;
    if (TBrightnessWin* w = GetWindow())
        w->SetBrightness(brightness, 1);
    contrast_ = contrast;
    if (TBrightnessWin* w = GetWindow())
        w->SetContrast(contrast, 1);
    SetClient(client);
}

void TBrightnessDoc::GetValues(int16_t* brightness, int16_t* contrast) const
{
    if (brightness)
        *brightness = brightness_;
    if (contrast)
        *contrast = contrast_;
}

void TBrightnessDoc::Show(PHierarchicalImage* image, const PickedColorSet& tables, const CombinMatrix& matrix,
                          uint8_t flag)
{
    // The window must exist before GetWindow is asked for it.
    BuildWindow();
    if (TBrightnessWin* w = GetWindow())
        w->SetUp(image, brightness_, contrast_, tables, matrix, flag);
}

void TBrightnessDoc::ReadBack()
{
    // Without a window the stored values are kept.
    if (TBrightnessWin* w = GetWindow()) {
        brightness_ = w->GetBrightness();
        contrast_ = w->GetContrast();
    }
}

TBrightnessWin::TBrightnessWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                               long windowType, long menuBarId)
    : TPhotoToolWin(document, frame, title, attributes, windowType, menuBarId, TBrightnessDoc::kOk,
                    TBrightnessDoc::kCancel)
{
    // The factory fills binder_, so the pointers below can be taken only after this call. A view
    // of another type leaves pair_ null.
    EnsureViewFactory()->CreateSubviews(this, kWindow, 0, &binder_);
    pair_ = dynamic_cast<ToolPreviewView*>(binder_.view1412);
    brightness_ = Slider(binder_.view1421);
    contrast_ = Slider(binder_.view1422);
    brightnessField_ = Field(binder_.view1763);
    contrastField_ = Field(binder_.view1764);
}

void TBrightnessWin::SetUp(PHierarchicalImage* image, int16_t brightness, int16_t contrast,
                           const PickedColorSet& tables, const CombinMatrix& matrix, uint8_t flag)
{
    // The photo's data is kept first, because the previews set up at the end use tables_ and
    // matrix_.
    KeepPhoto(image, tables, matrix, flag);
    if (brightness_) {
        brightness_->SetUp(brightnessField_, brightness_->GetFrame(), -100, 100, 1, 10, kBrightnessMoved, 1360, 1, 0);
        // Refresh is 0 here and for contrast, so no result is computed until both values are in
        // place.
        SetBrightness(brightness, 0);
    }
    if (contrast_) {
        contrast_->SetUp(contrastField_, contrast_->GetFrame(), -100, 100, 1, 10, kContrastMoved, 1282, 1, 0);
        SetContrast(contrast, 0);
    }
    SetUpPreviews(PreviewTables(), matrix_);
    PrepareMenuBar();
}

int16_t TBrightnessWin::GetBrightness() { return Truncated(brightnessField_); }

int16_t TBrightnessWin::GetContrast() { return Truncated(contrastField_); }

void TBrightnessWin::SetBrightness(int16_t v, short refresh)
{
    if (brightness_)
        brightness_->SetSliderValue(v);
    if (refresh)
        ShowResult(PreviewTables(), matrix_);
}

void TBrightnessWin::SetContrast(int16_t v, short refresh)
{
    if (contrast_)
        contrast_->SetSliderValue(v);
    if (refresh)
        ShowResult(PreviewTables(), matrix_);
}

PickedColorSet TBrightnessWin::PreviewTables()
{
    PickedColorSet out;
    ComposeColorTables(out, BrightnessContrastTable(GetBrightness(), GetContrast()), tables_);
    return out;
}

// A typed value is handed to its slider rather than previewed here; a slider move redraws at once.
// Other commands, OK and Cancel among them, go to the base class.
void TBrightnessWin::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kBrightnessMoved:
    case kContrastMoved:
        ShowResult(PreviewTables(), matrix_);
        return;
    case kBrightnessTyped:
        if (brightness_)
            brightness_->TakeCompanionValue(1, 1);
        return;
    case kContrastTyped:
        if (contrast_)
            contrast_->TakeCompanionValue(1, 1);
        return;
    default:
        TPhotoToolWin::DoCommand(command, data);
    }
}
