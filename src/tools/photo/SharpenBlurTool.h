#pragma once
// The sharpen and blur tool: one signed amount whose sign chooses the filter and whose size is its
// strength; the after preview is a second view of the photo's image file with filtering on.

#include <memory>

#include "layouts/app/LayoutBindings.h"
#include "tools/photo/PhotoToolBase.h"

class FPXImageView;
class LayeredPhotoSource;

class TSharpenBlurWin;

class TSharpenBlurDoc : public TAmountToolDoc<TSharpenBlurWin, SharpenBlurDocumentData> {
public:
    enum : long { kDescription = 2478, kOk = 9517, kCancel = 9518, kReset = 9519 };

    TSharpenBlurDoc(CApplication* application, long id, float amount, CDocument* client)
        : TAmountToolDoc(application, id, kDescription, {kOk, kCancel, kReset}, amount, client)
    {
    }

protected:
    void ReadBack() override;
};

class TSharpenBlurWin : public TPhotoToolWin {
public:
    enum : long { kWindow = 2479, kMoved = 9515, kTyped = 9516 };

    TSharpenBlurWin(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                    long menuBarId);
    ~TSharpenBlurWin() override;

    // amount is limited to -20 .. 20. Without a filtered view (the image file cannot be opened a
    // second time) the pictures stay empty and the slider is not set up.
    void SetUp(PHierarchicalImage* image, float amount, const PickedColorSet& tables, const CombinMatrix& matrix,
               uint8_t flag);
    // The slider shows 5 x the amount.
    void SetAmount(float x, short refresh);
    float GetAmount();
    void DoCommand(long command, CObjectRWC* data) override;

    bool HasFilteredView() const { return filtered_ != nullptr; }
    GreyArrowSlider* GetSlider() const { return slider_; }
    NumericField* GetField() const { return field_; }

private:
    void ApplyFiltering(short refresh);

    SharpenBlurWindowData binder_;
    GreyArrowSlider* slider_ = nullptr;
    NumericField* field_ = nullptr;
    FPXImageView* filtered_ = nullptr;
    std::unique_ptr<ZoomSource> filteredSource_;
    // filteredSource_ when it shows the photo with its layers.
    LayeredPhotoSource* filteredLayers_ = nullptr;
};
