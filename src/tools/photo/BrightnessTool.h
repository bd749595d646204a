#pragma once
// The brightness and contrast tool: one tone table built from the two values, applied after the
// photo's own tables, previewed while the sliders move.

#include <cstdint>

#include "layouts/app/LayoutBindings.h"
#include "tools/photo/PhotoToolBase.h"

class TBrightnessWin;

class TBrightnessDoc : public TPhotoToolDoc {
public:
    enum : long { kDescription = 1410, kOk = 9630, kCancel = 9631, kReset = 9501 };

    TBrightnessDoc(CApplication* application, long id, int16_t brightness, int16_t contrast, CDocument* client);

    void SetValues(int16_t brightness, int16_t contrast, CDocument* client);
    void GetValues(int16_t* brightness, int16_t* contrast) const;
    // Builds the window and sets it up for the photo.
    void Show(PHierarchicalImage* image, const PickedColorSet& tables, const CombinMatrix& matrix, uint8_t flag);
    TBrightnessWin* GetWindow() const;

protected:
    void ReadBack() override;
    CDataMembers* Binder() override { return &binder_; }

private:
    BrightnessDocumentData binder_;
    int16_t brightness_ = 0;
    int16_t contrast_ = 0;
};

class TBrightnessWin : public TPhotoToolWin {
public:
    enum : long {
        kWindow = 1411,
        kBrightnessMoved = 9628,
        kContrastMoved = 9629,
        kBrightnessTyped = 9513,
        kContrastTyped = 9514
    };

    TBrightnessWin(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                   long menuBarId);

    void SetUp(PHierarchicalImage* image, int16_t brightness, int16_t contrast, const PickedColorSet& tables,
               const CombinMatrix& matrix, uint8_t flag);
    // The fields' values, truncated toward zero.
    int16_t GetBrightness();
    int16_t GetContrast();
    void SetBrightness(int16_t v, short refresh);
    void SetContrast(int16_t v, short refresh);
    // The photo's tables followed by the tone table of the current values.
    PickedColorSet PreviewTables();
    void DoCommand(long command, CObjectRWC* data) override;

    GreyArrowSlider* GetBrightnessSlider() const { return brightness_; }
    GreyArrowSlider* GetContrastSlider() const { return contrast_; }
    NumericField* GetBrightnessField() const { return brightnessField_; }
    NumericField* GetContrastField() const { return contrastField_; }

private:
    BrightnessWindowData binder_;
    GreyArrowSlider* brightness_ = nullptr;
    GreyArrowSlider* contrast_ = nullptr;
    NumericField* brightnessField_ = nullptr;
    NumericField* contrastField_ = nullptr;
};
