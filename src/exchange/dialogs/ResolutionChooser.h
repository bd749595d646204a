#pragma once
// The resolution part of the save-as option windows: three fixed resolutions or a custom value
// typed in dots per inch. The number field holds the resolution in force; the radio choice mirrors it.

#include "framework/core/CSubview.h"

class CNAV;
class CRadioGroup;
class CText;
class RealField;

class TResolutionChooser : public CSubview {
    PWR_DECLARE_CLASS()
public:
    static constexpr float kMaxResolution = 5000.0f;
    enum Choice { kScreen = 0, kPrintFast = 1, kPrintHigh = 2, kCustom = 3 };

    TResolutionChooser(CSubview* enclosure, const CRect& frame, float dpi = 300.0f);
    ~TResolutionChooser() override = default;

    // Selects the fixed choice within a thousandth of the value, else Custom; shows the value.
    void SetResolution(float dpi);
    // The field's value; above the limit the field is cleared, an error is shown and 0 comes back.
    float GetResolution();

    // The selected choice (kScreen .. kCustom), -1 when none.
    int GetChoice() const;
    CRadioGroup* GetChoices() const { return group_; }
    CText* GetHeading() const { return title_; }
    RealField* GetField() const { return field_; }

    // A navigator over the choices and the number field, to sit in the window's own: Tab and
    // Back-tab step between them and on out of the chooser.
    CNAV* CreateNavigator();

    void DoCommand(long command, CObjectRWC* data) override;
    void Enable() override;
    void Disable() override;

    // The dpi of a fixed choice.
    static float ChoiceResolution(int choice);
    // The fixed choice (0 .. 2) a value selects, or kCustom.
    static int ChoiceFor(float dpi);

private:
    void Select(int choice);
    // Posts the chooser's command after the user changed the resolution.
    void Changed(CObjectRWC* data);

    CText* title_ = nullptr;
    CRadioGroup* group_ = nullptr;
    RealField* field_ = nullptr;
    CText* unit_ = nullptr;
    long buttonIds_[4] = {-1, -1, -1, -1};
};

// Registers the chooser with the layout tables (by class name; the first argument is the initial dpi).
void RegisterExchangeLayoutClasses();
