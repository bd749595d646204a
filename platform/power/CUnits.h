#pragma once

#include "xvt/xvt_defs.h"
// Unit converter: units times factor = pixels. Two factor pairs, screen (0) and printing (1).


class CUnits {
public:
    CUnits();
    CUnits(double hScreen, double vScreen, double hPrint = 1.0, double vPrint = 1.0);
    virtual ~CUnits();

    static void SetCurrent(CUnits* units);
    static CUnits* GetCurrent();

    void SelectFactors(int which);
    int GetSelectedFactors() const { return selected_; }
    double GetHorizontalFactor() const;
    double GetVerticalFactor() const;
    void SetFactors(int which, double h, double v);

    // Left and right by the horizontal factor, top and bottom by the vertical one, truncated toward
    // zero and stored as 16-bit values (clamped to the 16-bit range).
    void RectToRct(double left, double top, double right, double bottom, RCT* out) const;

    float PixelsToUnitsX(double pixels) const;
    float PixelsToUnitsY(double pixels) const;
    long UnitsToPixelsX(double units) const;
    long UnitsToPixelsY(double units) const;

private:
    double h_[2];
    double v_[2];
    int selected_ = 0;
};

// Truncates toward zero and clamps to the signed 16-bit range.
short PwrToPixel16(double value);
