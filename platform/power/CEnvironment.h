#pragma once
// A drawing environment: two sets of colours, pen, brush, font, draw mode and text opacity.

#include "power/CFont.h"
#include "xvt/xvt_defs.h"

class CEnvironment {
public:
    CEnvironment();
    // back, fore, brush colour, brush pattern, pen colour, pen pattern, pen width, font, draw mode,
    // pen style, opaque text, then back, fore, brush and pen colours of the second set.
    CEnvironment(COLOR back, COLOR fore, COLOR brushColor, PAT_STYLE brushPattern, COLOR penColor,
                 PAT_STYLE penPattern, short penWidth, const CFont& font, DRAW_MODE mode, PEN_STYLE penStyle,
                 short opaqueText, COLOR back2, COLOR fore2, COLOR brush2, COLOR pen2);
    CEnvironment(const CEnvironment&) = default;
    CEnvironment& operator=(const CEnvironment&) = default;
    virtual ~CEnvironment() = default;

    // The class library's colour switch: on, the first set is active (on from the start).
    static void SetColorSwitch(bool firstSet);
    static bool GetColorSwitch();

    // The toolkit drawing tools of the active set; a colour of -1 is the toolkit's default.
    DRAW_CTOOLS GetDrawTools() const;

    const CFont& GetFont() const { return font_; }
    void SetFont(const CFont& f) { font_ = f; }
    COLOR GetBackgroundColor() const;
    // The background colour of one set (0 first, 1 second) as stored: -1 when unset.
    COLOR GetStoredBackgroundColor(int set) const { return back_[set ? 1 : 0]; }
    COLOR GetForegroundColor() const;
    COLOR GetBrushColor() const;
    COLOR GetPenColor() const;
    void SetBackgroundColor(COLOR c) { back_[0] = c; }
    void SetForegroundColor(COLOR c) { fore_[0] = c; }
    void SetBrushColor(COLOR c) { brush_[0] = c; }
    void SetPenColor(COLOR c) { pen_[0] = c; }
    void SetSecondColors(COLOR back, COLOR fore, COLOR brush, COLOR pen);
    PAT_STYLE GetBrushPattern() const { return brushPattern_; }
    void SetBrushPattern(PAT_STYLE p) { brushPattern_ = p; }
    PAT_STYLE GetPenPattern() const { return penPattern_; }
    void SetPenPattern(PAT_STYLE p) { penPattern_ = p; }
    short GetPenWidth() const { return penWidth_; }
    void SetPenWidth(short w) { penWidth_ = w; }
    PEN_STYLE GetPenStyle() const { return penStyle_; }
    void SetPenStyle(PEN_STYLE s) { penStyle_ = s; }
    DRAW_MODE GetDrawMode() const { return mode_; }
    void SetDrawMode(DRAW_MODE m) { mode_ = m; }
    short GetOpaqueText() const { return opaque_; }
    void SetOpaqueText(short o) { opaque_ = o; }
    short GetMark() const { return mark_; }
    void SetMark(short m) { mark_ = m; }

private:
    COLOR Active(const COLOR c[2]) const;

    COLOR back_[2];
    COLOR fore_[2];
    COLOR brush_[2];
    COLOR pen_[2];
    PAT_STYLE brushPattern_ = PAT_SOLID;
    PAT_STYLE penPattern_ = PAT_SOLID;
    short penWidth_ = 1;
    CFont font_;
    DRAW_MODE mode_ = M_COPY;
    PEN_STYLE penStyle_ = P_SOLID;
    short opaque_ = 1;
    short mark_ = 0;
};
