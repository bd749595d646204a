#pragma once
// A level bar that also writes its level as a percentage in its middle ("45 %", "45.5 %"): the
// progress indicator of the status line and of the download window.

#include "ui/RangeView.h"

class CFont;
class CText;

class PercentField : public RangeView {
public:
    PercentField(CSubview* enclosure, const CRect& frame);
    PercentField(const PercentField& other);
    PercentField& operator=(const PercentField& other);
    ~PercentField() override;

    // Redraws the level, then writes and centres the text anew.
    void UpdateValue() override;
    virtual void UpdateText();

    // The bar's look (maximum, vertical, bevelled, value and background colours, border width, light
    // and dark colours), the decimals of the text and its font (null keeps the font).
    void SetUp(float maximum, short decimals, short vertical, short bevelled, COLOR valueColor, COLOR background,
               const CFont* font, float borderWidth, COLOR light, COLOR dark);
    float GetPercent() const { return GetFraction() * 100; }
    CText* GetTextView() const { return text_; }
    short GetDecimals() const { return decimals_; }

private:
    CText* text_ = nullptr;
    short decimals_ = 0;
};
