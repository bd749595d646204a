/*
 * Runs the window where one amount from -1 to 3 changes a photo's saturation. The amount lives in
 * the number field and not in a member, so SetUp must set it before the previews ask for their
 * matrix. Each slider move then goes through DoCommand, which reads the field back, builds a new
 * matrix and shows the result.
 */
#include "tools/photo/RestoreTool.h"

#include <algorithm>
#include <cmath>

#include "framework/views/EditField.h"
#include "layouts/app/AppViewFactory.h"
#include "ui/ArrowSlider.h"

namespace {

// Nearest, halves away from zero, saturated to 32 bits.
int32_t Fixed(double v)
{
    const double r = std::round(v);
    // Only NaN differs from itself. It becomes 0 here, because clamp would let it through to a
    // cast with no defined result.
    if (!(r == r))
        return 0;
    return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

}  // namespace

SaturationMatrix::SaturationMatrix(float s) : amount(s)
{
    const double a = s;
    const double diagonal[3] = {0.701, 0.413, 0.886};
    const double weight[3] = {306.176, 601.088, 116.736};  // 0.299, 0.587, 0.114 of 1024
    // At s = -1 each row becomes 306, 601, 117, so the three outputs are the same grey. At s = 1
    // the first row is 1742, -601, -117. Both add up to 1024.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            At(row, column) = row == column ? Fixed((diagonal[row] * a + 1) * 1024) : Fixed(-weight[column] * a);
        At(row, 3) = 0;
    }
    active = 1;
}

TRestoreWin::TRestoreWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                         long windowType, long menuBarId)
    : TPhotoToolWin(document, frame, title, attributes, windowType, menuBarId, TRestoreDoc::kOk,
                    TRestoreDoc::kCancel)
{
    EnsureViewFactory()->CreateSubviews(this, kWindow, 0, &binder_);
    pair_ = dynamic_cast<ToolPreviewView*>(binder_.view1436);
    slider_ = Slider(binder_.view1441);
    field_ = Field(binder_.view1761);
}

void TRestoreWin::SetUp(PHierarchicalImage* image, float amount, const PickedColorSet& tables,
                        const CombinMatrix& matrix, uint8_t flag)
{
    amount = std::clamp(amount, -1.0f, 3.0f);
    KeepPhoto(image, tables, matrix, flag);
    if (slider_)
        slider_->SetUp(field_, slider_->GetFrame(), 0, 100, 1, 10, kMoved, 1094, 1, 0);
    SetAmount(amount, 0);
    SetUpPreviews(tables_, PreviewMatrix());
    PrepareMenuBar();
}

void TRestoreWin::SetAmount(float x, short refresh)
{
    // An amount of 1.5 gives (0.5 + 1) * 50 = 75, and GetAmount turns 75 back into 3 * 0.5 = 1.5.
    const float p = x > 0 ? (x / 3 + 1) * 50 : (x + 1) * 50;
    if (slider_)
        slider_->SetSliderValue(p);
    else if (field_)
        field_->SetValue(p);
    if (refresh)
        ShowResult(tables_, PreviewMatrix());
}

float TRestoreWin::GetAmount()
{
    // Without a field, 50 stands in and gives amount 0, which leaves the colours unchanged.
    const float v = field_ ? field_->GetValue() : 50;
    const float x = v / 50 - 1;
    return x > 0 ? 3 * x : x;
}

CombinMatrix TRestoreWin::PreviewMatrix()
{
    CombinMatrix out;
    CombinMatrix::Product(out, SaturationMatrix(GetAmount()), matrix_);
    return out;
}

void TRestoreWin::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kMoved:
        ShowResult(tables_, PreviewMatrix());
        return;
    case kTyped:
        if (slider_)
            slider_->TakeCompanionValue(1, 1);
        return;
    default:
        TPhotoToolWin::DoCommand(command, data);
    }
}
