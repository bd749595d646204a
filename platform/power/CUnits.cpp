/*
 * Converts between units and pixels with the factor pair chosen by SelectFactors. Horizontal and
 * vertical values are scaled separately, and rectangle edges then pass through PwrToPixel16 to fit
 * 16 bits. One converter can be registered as current for the whole program.
 */
#include "power/CUnits.h"

#include <cmath>

namespace {
// Not owned; the destructor clears it when the current converter dies.
CUnits* gCurrentUnits = nullptr;
}

short PwrToPixel16(double value)
{
    // NaN would pass both range tests below and reach the cast with no defined result.
    if (std::isnan(value))
        return 0;
    double t = std::trunc(value);
    if (t > 32767.0)
        return 32767;
    if (t < -32768.0)
        return -32768;
    return static_cast<short>(t);
}

CUnits::CUnits() : h_{1.0, 1.0}, v_{1.0, 1.0} {}

CUnits::CUnits(double hScreen, double vScreen, double hPrint, double vPrint)
    : h_{hScreen, hPrint}, v_{vScreen, vPrint}
{
}

CUnits::~CUnits()
{
    if (gCurrentUnits == this)
        gCurrentUnits = nullptr;
}

void CUnits::SetCurrent(CUnits* units) { gCurrentUnits = units; }
CUnits* CUnits::GetCurrent() { return gCurrentUnits; }

// Any value but 1 selects the screen pair, keeping the index within the arrays.
void CUnits::SelectFactors(int which) { selected_ = which == 1 ? 1 : 0; }
double CUnits::GetHorizontalFactor() const { return h_[selected_]; }
double CUnits::GetVerticalFactor() const { return v_[selected_]; }

void CUnits::SetFactors(int which, double h, double v)
{
    int i = which == 1 ? 1 : 0;
    h_[i] = h;
    v_[i] = v;
}

void CUnits::RectToRct(double left, double top, double right, double bottom, RCT* out) const
{
    // A top of 2.6 with factor 8 gives 20.8, stored as 20; -2.6 gives -20.
    out->top = PwrToPixel16(top * v_[selected_]);
    out->left = PwrToPixel16(left * h_[selected_]);
    out->bottom = PwrToPixel16(bottom * v_[selected_]);
    out->right = PwrToPixel16(right * h_[selected_]);
}

float CUnits::PixelsToUnitsX(double pixels) const
{
    double f = h_[selected_];
    // A zero factor returns the pixels unscaled instead of dividing by zero.
    return static_cast<float>(f != 0.0 ? pixels / f : pixels);
}

float CUnits::PixelsToUnitsY(double pixels) const
{
    double f = v_[selected_];
    return static_cast<float>(f != 0.0 ? pixels / f : pixels);
}

long CUnits::UnitsToPixelsX(double units) const { return static_cast<long>(std::trunc(units * h_[selected_])); }
long CUnits::UnitsToPixelsY(double units) const { return static_cast<long>(std::trunc(units * v_[selected_])); }
