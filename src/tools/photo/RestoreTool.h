#pragma once
// The restore tool ("Increase/Decrease Color"): a saturation matrix, applied before the photo's
// own colour matrix, that brings faded colours back or takes colour out.

#include "layouts/app/LayoutBindings.h"
#include "tools/photo/PhotoToolBase.h"

class TRestoreWin;

// A colour matrix that changes saturation by s (-1 grey, 0 unchanged, 3 strongest); every row sums
// to 1024, so greys stay grey.
class SaturationMatrix : public CombinMatrix {
public:
    explicit SaturationMatrix(float s);
    float amount;
};

class TRestoreDoc : public TAmountToolDoc<TRestoreWin, RestoreDocumentData> {
public:
    enum : long { kDescription = 1434, kOk = 9638, kCancel = 9639, kReset = 9501 };

    TRestoreDoc(CApplication* application, long id, float amount, CDocument* client)
        : TAmountToolDoc(application, id, kDescription, {kOk, kCancel, kReset}, amount, client)
    {
    }
};

class TRestoreWin : public TPhotoToolWin {
public:
    enum : long { kWindow = 1435, kMoved = 9637, kTyped = 9512 };

    TRestoreWin(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                long menuBarId);

    void SetUp(PHierarchicalImage* image, float amount, const PickedColorSet& tables, const CombinMatrix& matrix,
               uint8_t flag);
    // The slider runs linearly from -1 (0) to 0 (50) and from 0 to 3 (100).
    void SetAmount(float x, short refresh);
    float GetAmount();
    // The saturation matrix of the amount, then the photo's matrix.
    CombinMatrix PreviewMatrix();
    void DoCommand(long command, CObjectRWC* data) override;

    GreyArrowSlider* GetSlider() const { return slider_; }
    NumericField* GetField() const { return field_; }

private:
    RestoreWindowData binder_;
    GreyArrowSlider* slider_ = nullptr;
    NumericField* field_ = nullptr;
};
