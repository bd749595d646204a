#pragma once
// The level bar inside the sliders and progress fields: a bevelled rectangle filled from its start
// up to the value in one colour and beyond it in another. A change of value redraws only the strip
// between the old and the new end of the level.

#include "framework/core/CSubview.h"
#include "xvt/xvt_defs.h"

class RangeView : public CSubview {
public:
    RangeView(CSubview* enclosure, const CRect& frame);
    // Copies the look; the value starts at 0 again.
    RangeView(const RangeView& other);
    RangeView& operator=(const RangeView& other);
    ~RangeView() override = default;

    void Draw(const CRect& clip) override;
    // Run when the value changed: invalidates the strip that changed.
    virtual void UpdateValue();

    // Stores the look, sets the value back to 0 and lays the bar out.
    void SetUp(float maximum, short vertical, short bevelled, COLOR valueColor, COLOR background, float bevelWidth,
               COLOR highlight, COLOR shadow);
    // Above the maximum stops at the maximum (unless that is 0); there is no lower limit.
    void SetValue(float v);
    float GetValue() const { return value_; }
    float GetMaximum() const { return maximum_; }
    // The value over the maximum, or the value itself with a maximum of 0.
    float GetFraction() const;
    // In window coordinates, as of the last layout.
    const CRect& GetInnerRect() const { return inner_; }
    const CRect& GetValueRect() const { return valueRect_; }

protected:
    void Layout();
    CRect ValueRectFor(const CRect& inner) const;

private:
    void CopyLook(const RangeView& other);

    float maximum_ = 100.0f;
    float value_ = 0.0f;
    short vertical_ = 0;
    short bevelled_ = 1;
    COLOR background_ = 0x0AC0C0C0u;
    COLOR valueColor_ = 0x0400FFFFu;
    COLOR highlight_ = 0x0BFFFFFFu;
    COLOR shadow_ = 0x09808080u;
    float bevelWidth_ = 1.0f;
    CRect inner_;
    CRect valueRect_;
};
