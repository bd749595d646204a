/*
 * Shows a photo beside a sharpened or blurred version of itself, driven by one signed amount.
 * SetUp opens the image's file a second time, and the filtering is set on that second view, so the
 * first picture stays unfiltered. The right preview draws either from that view or from a layered
 * source that gets the same amount. The amount is read from the number field each time, so
 * SetAmount writes the field first and then applies the filtering.
 */
#include "tools/photo/SharpenBlurTool.h"

#include <algorithm>
#include <memory>

#include "framework/views/EditField.h"
#include "foundation/FicNom.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PerspectiveMatrix.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "layouts/app/AppViewFactory.h"
#include "tools/photo/LayeredPhotoSource.h"
#include "ui/ArrowSlider.h"

void TSharpenBlurDoc::ReadBack()
{
    // Without a filtered view the field was never given the amount: the amount stays as it was.
    TSharpenBlurWin* w = GetWindow();
    if (w && w->HasFilteredView())
        amount_ = w->GetAmount();
}

TSharpenBlurWin::TSharpenBlurWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                                 long windowType, long menuBarId)
    : TPhotoToolWin(document, frame, title, attributes, windowType, menuBarId, TSharpenBlurDoc::kOk,
                    TSharpenBlurDoc::kCancel)
{
    EnsureViewFactory()->CreateSubviews(this, kWindow, 0, &binder_);
    pair_ = dynamic_cast<ToolPreviewView*>(binder_.view2480);
    slider_ = Slider(binder_.view2484);
    field_ = Field(binder_.view2491);
}

TSharpenBlurWin::~TSharpenBlurWin()
{
    // The previews go with the window's views; they must not draw from the view any more.
    if (pair_)
        pair_->GetRightPreview()->SetPicture(nullptr, 0, PickedColorSet(), CombinMatrix(), nullptr);
    // This source may draw from the image inside filtered_, so it goes before that view is closed
    // and deleted.
    filteredSource_.reset();
    if (filtered_) {
        filtered_->Close();
        delete filtered_;
    }
}

void TSharpenBlurWin::SetUp(PHierarchicalImage* image, float amount, const PickedColorSet& tables,
                            const CombinMatrix& matrix, uint8_t flag)
{
    amount = std::clamp(amount, -20.0f, 20.0f);
    // A second view of the image's file, with filtering on.
    FicNom name;
    if (image && image->GetFileName(name) == 0 && !name.IsNull()) {
        auto* view = new (std::nothrow) FPXImageView(name, nullptr, nullptr);
        // A view that reports an error or has no image is given up at once. filtered_ then stays
        // null, which is what HasFilteredView and ApplyFiltering test.
        if (view && (view->errorNumber != 0 || !view->Image())) {
            view->Close();
            delete view;
            view = nullptr;
        }
        if (view) {
            view->Image()->subclassFlag = 1;
            view->SetTransform(PerspectiveMatrix());
            filtered_ = view;
        }
    }
    // The menu bar is still prepared, but the photo is not kept and the amount is not written to
    // the field.
    if (!filtered_) {
        PrepareMenuBar();
        return;
    }
    KeepPhoto(image, tables, matrix, flag);
    // "Before" shows the photo as it is; "After" the same photo with the amount's filtering.
    auto* document = dynamic_cast<TPhotoToolDoc*>(GetDocument());
    std::unique_ptr<LayeredPhotoSource> layered;
    if (document && document->GetPhoto().IsSet())
        layered = std::make_unique<LayeredPhotoSource>(image, document->GetPhoto());
    if (layered && layered->HasLayers()) {
        // The plain pointer is taken before the move, which leaves layered empty. filteredSource_
        // owns the object, and filteredLayers_ only reaches its SetFiltering.
        filteredLayers_ = layered.get();
        filteredSource_ = std::move(layered);
    } else {
        // Without the photo: the image alone on both sides, so that they differ only by the filtering.
        source_ = std::make_unique<ToolkitZoomSource>(image);
        filteredSource_.reset(new ToolkitZoomSource(filtered_->Image()));
    }
    if (slider_)
        slider_->SetUp(field_, slider_->GetFrame(), -100, 100, 1, 10, kMoved, 1244, 1, 0);
    // The sources must exist by now, because this call also passes the amount on to them. It asks
    // for no refresh, since the previews get their pictures just below.
    SetAmount(amount, 0);
    if (pair_) {
        TPreviewModePanel* modes = pair_->GetModePanel();
        pair_->GetLeftPreview()->SetPicture(source_.get(), flag_, tables_, matrix_, modes);
        pair_->GetRightPreview()->SetPicture(filteredSource_.get(), flag_, tables_, matrix_, modes);
    }
    PrepareMenuBar();
}

void TSharpenBlurWin::SetAmount(float x, short refresh)
{
    // An amount of -7 shows as -35, and GetAmount turns -35 back into -7.
    const float p = x / 20 * 100;
    if (slider_)
        slider_->SetSliderValue(p);
    else if (field_)
        field_->SetValue(p);
    ApplyFiltering(refresh);
}

float TSharpenBlurWin::GetAmount() { return (field_ ? field_->GetValue() : 0) / 100 * 20; }

void TSharpenBlurWin::ApplyFiltering(short refresh)
{
    if (!filtered_)
        return;
    // The filter gets the amount as the field holds it, not the x given to SetAmount, so the
    // picture agrees with what GetAmount later reports.
    filtered_->SetFilteringValue(GetAmount());
    if (filteredLayers_)
        filteredLayers_->SetFiltering(GetAmount());
    if (refresh)
        ShowResult(tables_, matrix_);
}

void TSharpenBlurWin::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kMoved:
        if (pair_)
            ApplyFiltering(1);
        return;
    case kTyped:
        if (slider_)
            slider_->TakeCompanionValue(1, 1);
        return;
    default:
        TPhotoToolWin::DoCommand(command, data);
    }
}
