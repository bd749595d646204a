/*
 * Writes a level's percentage as text over the bar that RangeView draws. SetUp and later changes
 * of the level lead to UpdateValue, which lets the base redraw first and then has UpdateText
 * format and centre the text, so that the text lies on top of the fresh bar.
 */
#include "ui/PercentField.h"

#include <cstdio>

#include "framework/core/CKitViews.h"
#include "power/CFont.h"
#include "framework/core/CGlobalClassLib.h"

PercentField::PercentField(CSubview* enclosure, const CRect& frame) : RangeView(enclosure, frame)
{
    text_ = new CText(this, GetSizeRect(), CGlobalClassLib::GetNullString());
}

PercentField::PercentField(const PercentField& other) : RangeView(other), decimals_(other.decimals_)
{
    // A copy gets a text view of its own, since each one belongs to its field's subviews;
    // assignment likewise leaves text_ alone.
    text_ = new CText(this, GetSizeRect(), CGlobalClassLib::GetNullString());
}

PercentField& PercentField::operator=(const PercentField& other)
{
    if (this != &other) {
        RangeView::operator=(other);
        decimals_ = other.decimals_;
    }
    return *this;
}

PercentField::~PercentField() = default;  // the text view goes with the subviews

void PercentField::SetUp(float maximum, short decimals, short vertical, short bevelled, COLOR valueColor,
                         COLOR background, const CFont* font, float borderWidth, COLOR light, COLOR dark)
{
    RangeView::SetUp(maximum, vertical, bevelled, valueColor, background, borderWidth, light, dark);
    decimals_ = decimals;
    if (!text_)
        return;
    text_->SetText(CGlobalClassLib::GetNullString());
    if (font)
        text_->SetFont(*font, 0);
    text_->SetAlignment(0);
    UpdateValue();
}

void PercentField::UpdateText()
{
    char buffer[64];
    // The format is itself formatted: one decimal makes "%.1f %%", which turns 45.5 into "45.5 %".
    if (decimals_ > 0) {
        char format[32];
        std::snprintf(format, sizeof format, "%%.%if %%%%", int(decimals_));
        std::snprintf(buffer, sizeof buffer, format, double(GetPercent()));
    } else {
        double p = GetPercent();
        // Clamped because converting a value beyond int's range is undefined. The cast cuts off
        // the fraction, so 45.9 shows as "45 %".
        p = p > 2e9 ? 2e9 : (p < -2e9 ? -2e9 : p);
        std::snprintf(buffer, sizeof buffer, "%i %%", static_cast<int>(p));
    }
    text_->SetText(CString(buffer));
    // Centred in the value area, in the field's own coordinates.
    CRect area = GetInnerRect();
    area.Offset(-GetSubviewOrigin().x, -GetSubviewOrigin().y);
    const float w = text_->GetFrame().Width(), h = text_->GetFrame().Height();
    const float left = area.left + (area.Width() - w) / 2, top = area.top + (area.Height() - h) / 2;
    text_->SetFrame(CRect(left, top, left + w, top + h));
}

void PercentField::UpdateValue()
{
    RangeView::UpdateValue();
    if (!text_)
        return;
    UpdateText();
    text_->DoDraw(text_->GetVisibleFrame());
}
