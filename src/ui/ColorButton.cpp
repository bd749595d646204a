/*
 * Turns a mouse press into a single action. MouseDown shows the pressed look and makes a tracker;
 * the tracker switches the look as the pointer leaves and returns, and its release goes to
 * EndPress, which deletes the tracker and runs Clicked if the pointer is inside. In the dialog
 * swatch that action is the system colour dialog, whose custom colours are one table shared by
 * every swatch.
 */
#include "ui/ColorButton.h"

#include <new>

#include "framework/core/CWindow.h"
#include "foundation/Preferences.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

// Clears the top byte, so 0x12FF8040 becomes 0x00FF8040.
COLOR ToolkitColor(uint32_t color) { return color & 0x00FFFFFFu; }

// ColorButtonTracker.

ColorButtonTracker::ColorButtonTracker(ColorButton* button) : PointerDragHandler(button), button_(button) {}

void ColorButtonTracker::DoMouseMove(CPoint local, short, short, short)
{
    // Both calls return at once when the look is already right, so moving about inside the button
    // causes no redraw.
    if (button_->GetSizeRect().ContainsPoint(local))
        button_->ShowPressed();
    else
        button_->ShowReleased();
}

void ColorButtonTracker::DoMouseUp(CPoint local, short, short, short)
{
    // Ends this tracker's life: nothing of it is touched afterwards.
    button_->EndPress(button_->GetSizeRect().ContainsPoint(local));
}

// ColorButton.

ColorButton::ColorButton(CSubview* enclosure, const CRect& frame) : ColorSwatchView(enclosure, frame)
{
    SetAppearance(kRaised, 2.0f, 0x0BFFFFFFu, 0x08404040u, 1, ToolkitColor(color_));
}

ColorButton::~ColorButton()
{
    // Covers a button destroyed while a press is still being tracked.
    delete tracker_;
    tracker_ = nullptr;
}

void ColorButton::SetColor(uint32_t color, float width, COLOR light, COLOR dark)
{
    color_ = color;
    SetAppearance(kRaised, width, light, dark, 1, ToolkitColor(color));
}

void ColorButton::SetBevel(long style, short redraw)
{
    // SetAppearance replaces the whole look, so the current values are passed back in and only the
    // style changes.
    SetAppearance(style, GetBorderWidth(), GetLightColor(), GetDarkColor(), IsFilled(), GetFillColor());
    if (redraw)
        RedrawArea(GetGlobalFrame());
}

void ColorButton::ShowPressed()
{
    if (pressed_)
        return;
    pressed_ = 1;
    SetBevel(kSunken, 1);
}

void ColorButton::ShowReleased()
{
    if (!pressed_)
        return;
    pressed_ = 0;
    SetBevel(kRaised, 1);
}

void ColorButton::MouseDown(CPoint, short, short, short)
{
    actedOnRelease_ = false;
    ShowPressed();
    if (!tracker_)
        tracker_ = new (std::nothrow) ColorButtonTracker(this);
}

void ColorButton::EndPress(bool inside)
{
    // Called from the tracker's own DoMouseUp; the member is cleared before the deletion so it
    // never points at a dead tracker.
    ColorButtonTracker* t = tracker_;
    tracker_ = nullptr;
    delete t;
    ShowReleased();
    if (inside) {
        // Set before the action so that the flag already holds while Clicked runs. Clicked comes
        // last, after the raised look is back, and nothing of the button is used after it.
        actedOnRelease_ = true;
        Clicked();
    }
}

void ColorButton::MouseDouble(CPoint, short, short, short)
{
    // A double click whose first click already acted is one gesture: the action runs once.
    if (!actedOnRelease_)
        Clicked();
    actedOnRelease_ = false;
    pressed_ = 0;
}

// ColorDialogSwatch.

namespace {
uint32_t gCustom[16] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
                        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080};
int gUsers = 0;

void CustomSection(PrefKeyRef& out) { GetPrefSection(out, "UserGeneric", kPrefUser); }
}  // namespace

uint32_t* ColorDialogSwatch::CustomColors() { return gCustom; }

ColorDialogSwatch::ColorDialogSwatch(CSubview* enclosure, const CRect& frame) : ColorButton(enclosure, frame)
{
    // Only a swatch made while no other exists reads the preferences; later ones use the table
    // already in memory.
    if (gUsers++ == 0) {
        PrefKeyRef section;
        CustomSection(section);
        uint32_t table[16];
        // Starts from the current colours, so entries the read leaves untouched keep their values.
        for (int i = 0; i < 16; ++i)
            table[i] = gCustom[i];
        if (section) {
            section->ReadArray(String("UserColors"), table, 4, 16, nullptr);
            for (int i = 0; i < 16; ++i)
                gCustom[i] = table[i];
        }
    }
}

ColorDialogSwatch::~ColorDialogSwatch()
{
    // Each swatch writes the whole table as it goes, not just the last one.
    --gUsers;
    PrefKeyRef section;
    CustomSection(section);
    if (section)
        section->WriteArray(String("UserColors"), gCustom, 4, 16);
}

bool ColorDialogSwatch::Pick()
{
    CHOOSECOLORA cc;
    cc.lStructSize = 36;
    CWindow* window = GetWindow();
    cc.hwndOwner = window && window->GetXVTWindow() ? xvt_vobj_get_attr(window->GetXVTWindow(), ATTR_NATIVE_WINDOW) : 0;
    const uint32_t c = GetColor();
    // Toolkit order (red high) to the Windows order (red low).
    cc.rgbResult = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
    cc.lpCustColors = gCustom;
    cc.Flags = CC_RGBINIT;
    if (!ChooseColorA(&cc))
        return false;
    const uint32_t r = cc.rgbResult;
    // The same swap back: 0x004080FF from the dialog becomes 0x00FF8040.
    const uint32_t chosen = ((r & 0xFF) << 16) | (r & 0xFF00) | ((r >> 16) & 0xFF);
    SetColor(chosen, GetBorderWidth(), GetLightColor(), GetDarkColor());
    chosen_ = 1;
    RedrawArea(GetGlobalFrame());
    // Sent after the new colour is stored, because a receiver may read it back with GetColor.
    DoCommand(GetCommand(), this);
    return true;
}
