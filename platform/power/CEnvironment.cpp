/*
 * Stores two sets of four colours and chooses between them when a colour is read, through one
 * switch shared by all environments. Flipping it therefore changes what the colour getters of
 * existing environments return, without touching the objects. COLOR_INVALID is kept as stored and
 * replaced by a default only on reading.
 */
#include "power/CEnvironment.h"

#include "xvt/xvt.h"

namespace {
bool gFirstSet = true;

COLOR OrDefault(COLOR c, COLOR d) { return c == COLOR_INVALID ? d : c; }
}

void CEnvironment::SetColorSwitch(bool firstSet) { gFirstSet = firstSet; }
bool CEnvironment::GetColorSwitch() { return gFirstSet; }

// Both sets start alike, so the switch has no visible effect until their colours differ.
CEnvironment::CEnvironment()
    : back_{COLOR_WHITE, COLOR_WHITE}, fore_{COLOR_BLACK, COLOR_BLACK}, brush_{COLOR_WHITE, COLOR_WHITE},
      pen_{COLOR_BLACK, COLOR_BLACK}
{
}

CEnvironment::CEnvironment(COLOR back, COLOR fore, COLOR brushColor, PAT_STYLE brushPattern, COLOR penColor,
                           PAT_STYLE penPattern, short penWidth, const CFont& font, DRAW_MODE mode,
                           PEN_STYLE penStyle, short opaqueText, COLOR back2, COLOR fore2, COLOR brush2,
                           COLOR pen2)
    : back_{back, back2}, fore_{fore, fore2}, brush_{brushColor, brush2}, pen_{penColor, pen2},
      brushPattern_(brushPattern), penPattern_(penPattern), penWidth_(penWidth), font_(font), mode_(mode),
      penStyle_(penStyle), opaque_(opaqueText)
{
}

// The single-colour setters write index 0 only; the second set changes here or by assignment.
void CEnvironment::SetSecondColors(COLOR back, COLOR fore, COLOR brush, COLOR pen)
{
    back_[1] = back;
    fore_[1] = fore;
    brush_[1] = brush;
    pen_[1] = pen;
}

COLOR CEnvironment::Active(const COLOR c[2]) const { return gFirstSet ? c[0] : c[1]; }

COLOR CEnvironment::GetBackgroundColor() const
{
    // The toolkit is asked on each call, even when a colour is set, because both arguments are
    // evaluated before OrDefault runs.
    return OrDefault(Active(back_), static_cast<COLOR>(xvt_vobj_get_attr(NULL_WIN, 100)));
}
COLOR CEnvironment::GetForegroundColor() const { return OrDefault(Active(fore_), COLOR_BLACK); }
COLOR CEnvironment::GetBrushColor() const { return OrDefault(Active(brush_), COLOR_WHITE); }
COLOR CEnvironment::GetPenColor() const { return OrDefault(Active(pen_), COLOR_BLACK); }

// Carries no font; that has to be taken from GetFont.
DRAW_CTOOLS CEnvironment::GetDrawTools() const
{
    DRAW_CTOOLS t{};
    t.pen.width = penWidth_;
    t.pen.pat = penPattern_;
    t.pen.style = penStyle_;
    t.pen.color = GetPenColor();
    t.brush.pat = brushPattern_;
    t.brush.color = GetBrushColor();
    t.mode = mode_;
    t.fore_color = GetForegroundColor();
    t.back_color = GetBackgroundColor();
    t.opaque_text = opaque_;
    return t;
}
