#pragma once
// The variations tool ("Change Color"): the photo with the current colour shift in the middle and
// six variations around it, each with one channel more or less; a click on a variation makes it
// the current shift, one step of the tool's own history.

#include <array>
#include <cstdint>
#include <vector>

#include "layouts/app/LayoutBindings.h"
#include "framework/views/TCommand.h"
#include "tools/photo/Geometry16.h"
#include "tools/photo/PhotoToolBase.h"

class TVariationsWin;

// Offsets of red, green and blue in entries 1 to 3; entry 0 carries no meaning.
using ColorShift16 = std::array<int16_t, 4>;

// A zoomable picture that sends its command when clicked.
class ClickableZoomView : public ZoomImageView {
public:
    ClickableZoomView(CSubview* enclosure, const CRect& frame);
    void MouseDown(CPoint p, short button, short shift, short control) override;
};

class TVariationsDoc : public TPhotoToolDoc {
public:
    enum : long { kDescription = 1486, kOk = 9502, kCancel = 9503, kReset = 9501 };

    TVariationsDoc(CApplication* application, long id, const ColorShift16& shift, int16_t intensity,
                   CDocument* client);

    void SetState(const ColorShift16& shift, int16_t intensity, CDocument* client);
    void GetValues(ColorShift16* shift, int16_t* intensity) const;
    void Show(PHierarchicalImage* image, const PickedColorSet& tables, const CombinMatrix& matrix, uint8_t flag);
    TVariationsWin* GetWindow() const;

protected:
    void ReadBack() override;
    CDataMembers* Binder() override { return &binder_; }

private:
    VariationsDocumentData binder_;
    ColorShift16 shift_{};
    int16_t intensity_ = 50;
};

class TVariationsWin : public TPhotoToolWin {
public:
    enum : long {
        kWindow = 1487,
        kIntensityMoved = 9504,
        kMoreGreen = 9505,
        kLessBlue = 9506,
        kLessRed = 9507,
        kMoreBlue = 9508,
        kMoreRed = 9509,
        kIntensityTyped = 9510,
        kLessGreen = 9511
    };
    // The pictures in set-up order.
    enum Picture { kCurrent, kMoreRedPicture, kMoreGreenPicture, kMoreBluePicture, kLessRedPicture,
                   kLessGreenPicture, kLessBluePicture, kPictures };

    TVariationsWin(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                   long menuBarId);

    void SetUp(PHierarchicalImage* image, int16_t intensity, const PickedColorSet& tables, const CombinMatrix& matrix,
               uint8_t flag);
    void GetShift(ColorShift16* out) const { *out = shift_; }
    const ColorShift16& GetShift() const { return shift_; }
    int16_t GetIntensity();
    void SetShift(const ColorShift16& shift, short refresh);
    void SetIntensity(int16_t v, short refresh);
    // The step of the intensity: 2 at 0, 22 at 50, 42 at 100.
    int16_t Step();
    // The shift a picture shows for the current shift and step.
    ColorShift16 ShiftOf(Picture picture);
    // The photo's tables followed by the shift's tables.
    PickedColorSet TablesFor(const ColorShift16& shift) const;
    void DoCommand(long command, CObjectRWC* data) override;

    ZoomImageView* GetPicture(Picture p) const { return pictures_[p]; }
    GreyArrowSlider* GetSlider() const { return slider_; }
    NumericField* GetField() const { return field_; }

    // The outlines of the slide from rectangle a to rectangle b, a's size kept.
    static std::vector<Rect16> SlideSteps(const Rect16& a, const Rect16& b);

private:
    void Click(Picture picture, long nameId);
    void Slide(const Rect16& from, const Rect16& to);
    void Refresh(bool current);

    VariationsWindowData binder_;
    ZoomImageView* pictures_[kPictures] = {};
    GreyArrowSlider* slider_ = nullptr;
    NumericField* field_ = nullptr;
    ColorShift16 shift_{};
};

// One click on a variation: swaps its shift with the window's current shift at every step.
class VariationStepAction : public TAction {
public:
    VariationStepAction(TVariationsWin* window, const ColorShift16& shift, long nameId);
    short Do() override;
    void Undo() override;
    void Redo() override;

    const ColorShift16& Stored() const { return shift_; }

private:
    TVariationsWin* window_;
    ColorShift16 shift_;
};
