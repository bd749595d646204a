/*
 * Implements the ready-made views (text, shapes, button, status bar, scrolling frame) and the
 * chain of mouse handlers. The views paint themselves through XVT calls or a CDrawingContext and
 * then hand on to their base class. The button turns mouse, key and notification input into
 * commands, and its look depends on two flags, pressed and on. The status bar and the virtual
 * frame reposition their children whenever their own size, fields or scroll origin change.
 */
#include "framework/core/CKitViews.h"

#include <algorithm>
#include <cmath>

#include "framework/core/CWindow.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CDrawingContext.h"
#include "power/CTdiValue.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CText, 20964, "CText", CView)
PWR_DEFINE_CLASS(CShape, 20965, "CShape", CView)
PWR_DEFINE_CLASS(CLine, 20966, "CLine", CShape)
PWR_DEFINE_CLASS(CCircle, 20967, "CCircle", CShape)
PWR_DEFINE_CLASS(CRectangle, 20968, "CRectangle", CSubview)
PWR_DEFINE_CLASS(CButton, 20969, "CButton", CSubview)
PWR_DEFINE_CLASS(CStatusBar, 20970, "CStatusBar", CSubview)
PWR_DEFINE_CLASS(CVirtualFrame, 20971, "CVirtualFrame", CSubview)

namespace {
// Without units a view counts in pixels, so the number passes through unchanged.
float PxX(const CView* v, double px) { return v->GetUnits() ? v->GetUnits()->PixelsToUnitsX(px) : static_cast<float>(px); }
float PxY(const CView* v, double px) { return v->GetUnits() ? v->GetUnits()->PixelsToUnitsY(px) : static_cast<float>(px); }
}

// Text.

CText::CText(CSubview* enclosure, const CRect& frame, const CString& title) : CView(enclosure, frame, title)
{
    // Any mode but 0 keeps the given frame; SetTitle and SetFont measure again only in mode 0.
    mode_ = 1;
}

CText::CText(CSubview* enclosure, const CPoint& topLeft, const CString& text)
    : CView(enclosure, CRect(topLeft.x, topLeft.y, topLeft.x, topLeft.y), text)
{
    Measure();
}

float CText::GetTextWidth() const
{
    XVT_FNTID f = GetEnvironment()->GetFont().GetXvtFont();
    CString t = GetTitle();
    // Without a font handle the text counts as 0 wide.
    int px = f ? xvt_font_get_text_width(f, t.c_str(), static_cast<int>(t.Length())) : 0;
    return PxX(this, px);
}

float CText::GetTextHeight() const
{
    XVT_FNTID f = GetEnvironment()->GetFont().GetXvtFont();
    int leading = 0, ascent = 0, descent = 0;
    if (f)
        xvt_font_get_metrics(f, &leading, &ascent, &descent);
    // The two extra pixels leave one above the ascent, where Draw starts, and one below the
    // descent. An ascent of 12 and a descent of 3 give 17 pixels.
    return PxY(this, ascent + descent + 2);
}

void CText::Measure()
{
    CRect f = GetFrame();
    CView::SetFrame(CRect(f.left, f.top, f.left + GetTextWidth(), f.top + GetTextHeight()));
}

void CText::SetFixedSize(short mode)
{
    mode_ = mode;
    if (mode_ == 0)
        Measure();
}

void CText::SetTitle(const CString& title)
{
    // A new text is drawn where the old one was and where the new one goes.
    const bool redraw = GetXVTWindow() && IsVisible() && GetTitle().str() != title.str();
    // Must run before the title and frame change, while GetSizeRect still gives the old extent.
    if (redraw)
        Invalidate(GetSizeRect());
    CView::SetTitle(title);
    if (mode_ == 0)
        Measure();
    if (redraw)
        Invalidate(GetSizeRect());
}

void CText::SetFont(const CFont& font, short inherited)
{
    CView::SetFont(font, inherited);
    if (mode_ == 0)
        Measure();
}

void CText::Draw(const CRect& clip)
{
    WINDOW w = GetXVTWindow();
    if (w) {
        const CEnvironment* env = GetEnvironment();
        DRAW_CTOOLS t = env->GetDrawTools();
        t.opaque_text = opaque_;
        // Swaps in the local copy of the tools, so the view's environment keeps its colours.
        if (selected_)
            std::swap(t.fore_color, t.back_color);
        xvt_dwin_set_draw_ctools(w, &t);
        xvt_dwin_set_font(w, env->GetFont().GetXvtFont());
        RCT r;
        CRectToRct(GetGlobalFrame(), &r);
        // The background takes the back colour after the swap, so a selected text gets a bar in
        // its former text colour. The text tools are then set again, because the fill has changed
        // pen and brush in the window.
        if (opaque_) {
            DRAW_CTOOLS fill = t;
            fill.pen.pat = PAT_HOLLOW;
            fill.brush.pat = PAT_SOLID;
            fill.brush.color = t.back_color;
            xvt_dwin_set_draw_ctools(w, &fill);
            xvt_dwin_draw_rect(w, &r);
            xvt_dwin_set_draw_ctools(w, &t);
        }
        int leading = 0, ascent = 0, descent = 0;
        xvt_dwin_get_font_metrics(w, &leading, &ascent, &descent);
        CString text = GetTitle();
        // Measured with the font set in the window above, so it matches what is drawn.
        int width = xvt_dwin_get_text_width(w, text.c_str(), static_cast<int>(text.Length()));
        // For a frame from 10 to 110 and a text 40 wide, mode 2 starts at 70 (right), mode 3 at 40
        // (centred) and any other mode at 10 (left).
        int x = r.left;
        if (mode_ == 2)
            x = r.right - width;
        else if (mode_ == 3)
            x = r.left + (r.right - r.left - width) / 2;
        xvt_dwin_draw_text(w, x, r.top + 1 + ascent, text.c_str(), static_cast<int>(text.Length()));
    }
    CView::Draw(clip);
}

// Shapes.

CLine::CLine(CSubview* enclosure, const CPoint& start, const CPoint& end)
    : CShape(enclosure, CRect(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
                              std::max(start.y, end.y))),
      start_(start), end_(end)
{
}

void CLine::Draw(const CRect& clip)
{
    CDrawingContext dc(this);
    CPoint o = GetOrigin();
    // The frame holds only the sorted corners, so the line's direction has to come from the two
    // stored points.
    CPoint a = start_ + o, b = end_ + o;
    dc.DrawLine(a, b);
    auto arrow = [&](CPoint tip, CPoint from) {
        double dx = tip.x - from.x, dy = tip.y - from.y, len = std::hypot(dx, dy);
        // A line of no length has no direction, and dividing by len would fail.
        if (len <= 0)
            return;
        double size = PxX(this, 8);
        double ux = dx / len, uy = dy / len;
        // Both strokes run back from the tip by size and sideways by half of it. With size 8, a
        // tip at (100, 50) and a line coming from (0, 50), they end at (92, 54) and (92, 46).
        CPoint l(tip.x - ux * size - uy * size / 2, tip.y - uy * size + ux * size / 2);
        CPoint r(tip.x - ux * size + uy * size / 2, tip.y - uy * size - ux * size / 2);
        dc.DrawLine(tip, l);
        dc.DrawLine(tip, r);
    };
    if (arrowStart_)
        arrow(a, b);
    if (arrowEnd_)
        arrow(b, a);
    CView::Draw(clip);
}

void CCircle::Draw(const CRect& clip)
{
    if (WINDOW w = GetXVTWindow()) {
        DRAW_CTOOLS t = GetEnvironment()->GetDrawTools();
        xvt_dwin_set_draw_ctools(w, &t);
        RCT r;
        CRectToRct(GetGlobalFrame(), &r);
        // The oval fills the frame, so it is a circle only when the frame is square in pixels.
        xvt_dwin_draw_oval(w, &r);
    }
    CView::Draw(clip);
}

void CRectangle::SetRounding(long rounded, long cornerWidth, long cornerHeight)
{
    // Each argument can be kept on its own, and a corner size below 1 is raised to 1.
    if (rounded != kKeep)
        rounded_ = rounded;
    if (cornerWidth != kKeep)
        cornerWidth_ = std::max(1L, cornerWidth);
    if (cornerHeight != kKeep)
        cornerHeight_ = std::max(1L, cornerHeight);
}

void CRectangle::Draw(const CRect& clip)
{
    if (WINDOW w = GetXVTWindow()) {
        DRAW_CTOOLS t = GetEnvironment()->GetDrawTools();
        xvt_dwin_set_draw_ctools(w, &t);
        RCT r;
        CRectToRct(GetGlobalFrame(), &r);
        xvt_dwin_draw_rect(w, &r);
    }
    CSubview::Draw(clip);
}

// Button.

CButton::CButton(CSubview* enclosure, const CRect& frame, short toggle) : CSubview(enclosure, frame), toggle_(toggle) {}

void CButton::SetCommands(long click, long press, long enter, long leave)
{
    // The click command lives in the base class, and MouseUp fetches it with GetCommand; the other
    // three are sent from the button's own fields.
    SetCommand(click);
    press_ = press;
    enter_ = enter;
    leave_ = leave;
}

float CButton::GetBorder() const { return PxX(this, 7); }

void CButton::SetTitle(const CString& title)
{
    CSubview::SetTitle(title);
    // A button whose face is a text shows its title there.
    for (std::size_t i = 0; i < SubviewCount(); ++i)
        if (auto* face = dynamic_cast<CText*>(SubviewAt(i))) {
            face->SetTitle(title);
            // Only the first text among the subviews gets the title.
            return;
        }
}

void CButton::Send(long command)
{
    // The number 20003 is swallowed here, so a button whose press, enter, leave or click command
    // has this value sends nothing for it.
    if (command != 20003)
        DoCommand(command, this);
}

void CButton::Switch(short on)
{
    // Reduced to 0 or 1 so that the comparison with on_ works for any non-zero argument. Setting
    // the state the button already has sends no command.
    on = on ? 1 : 0;
    if (on == on_)
        return;
    // Has to be read before on_ changes, since RedrawIfChanged compares it with the new state.
    const bool wasDown = pressed_ || on_;
    on_ = on;
    RedrawIfChanged(wasDown);
    Send(on_ ? enter_ : leave_);
}

void CButton::RedrawIfChanged(bool wasDown)
{
    // The face shows whether the button is down: a change is drawn at once.
    if (wasDown != (pressed_ || on_) && GetXVTWindow() && IsVisible())
        Invalidate(GetSizeRect());
}

void CButton::SizeToContents()
{
    float b = GetBorder();
    // An empty button becomes a square of two borders, 14 pixels a side.
    if (SubviewCount() == 0) {
        CRect f = GetFrame();
        SetFrame(CRect(f.left, f.top, f.left + 2 * b, f.top + 2 * b));
        return;
    }
    CRect u = SubviewAt(0)->GetFrame();
    for (std::size_t i = 1; i < SubviewCount(); ++i)
        u = u.Union(SubviewAt(i)->GetFrame());
    // The contents plus one border in each direction; the contents sit in the middle, so that the
    // frame and bevel show on every side.
    for (std::size_t i = 0; i < SubviewCount(); ++i) {
        CView* v = SubviewAt(i);
        CRect f = v->GetFrame();
        // With a border of 7 and a single child at (0, 0, 40, 20), the child moves by 3.5 to (3.5,
        // 3.5, 43.5, 23.5) and the button becomes 47 by 27. Several children move by the same
        // amount and keep their arrangement.
        f.Offset(b / 2 - u.left, b / 2 - u.top);
        v->Resize(f);
    }
    CRect f = GetFrame();
    SetFrame(CRect(f.left, f.top, f.left + u.Width() + b, f.top + u.Height() + b));
}

void CButton::MouseDown(CPoint p, short button, short shift, short control)
{
    const bool wasDown = pressed_ || on_;
    pressed_ = 1;
    RedrawIfChanged(wasDown);
    Send(press_);
    CView::MouseDown(p, button, shift, control);
}

void CButton::MouseUp(CPoint p, short, short, short)
{
    // Read before the next line clears the pressed view, or it could not be true.
    bool mine = CView::GetPressedView() == this;
    CView::SetPressedView(nullptr);
    bool wasDown = pressed_ || on_;
    pressed_ = 0;
    RedrawIfChanged(wasDown);
    // The button comes up wherever the pointer is released, but only a press that began here and
    // ends inside counts as a click.
    if (!mine || !GetSizeRect().ContainsPoint(p))
        return;
    if (toggle_) {
        // With pressed_ now 0, on_ alone decides whether the button looks down.
        wasDown = on_ != 0;
        on_ = on_ ? 0 : 1;
        RedrawIfChanged(wasDown);
        if (GetController()) {
            // A local value, so the controller may use it only during the call. The controller
            // hears of the new state before the click command goes out.
            CTdiBooleanValue v(on_ != 0, this);
            NotifyController(20001, &v);
        }
    }
    Send(GetCommand());
}

void CButton::DoKey(const KeyEvent& key)
{
    if (!key.isVirtual && (key.code == 3 || key.code == 13 || key.code == ' ')) {
        Send(press_);
        return;
    }
    CSubview::DoKey(key);
}

void CButton::DoNotify(long kind, long code, CObjectRWC* data)
{
    // These two codes switch the button on and off and stop here; the base class does not see
    // them.
    if (kind == 0 && code == 20012) {
        Switch(1);
        return;
    }
    if (kind == 0 && code == 20013) {
        Switch(0);
        return;
    }
    CSubview::DoNotify(kind, code, data);
}

void CButton::DoCommand(long command, CObjectRWC* data)
{
    // Null for any other command or kind of data, in which case the command just goes on to the
    // base class.
    const auto* info = command == 20012 || command == 20013 ? dynamic_cast<const EnterLeaveInfo*>(data) : nullptr;
    const auto inside = [this](const CView* v) {
        for (; v; v = v->GetEnclosure())
            if (v == this)
                return true;
        return false;
    };
    if (info && inside(info->view)) {
        // Over the button is where the window finds it or its face under the pointer: moving
        // between the face and the border is no enter or leave.
        CSubview* window = GetWindowView();
        // The state comes from the pointer position, not from which of the two commands arrived.
        // Moving from the border to the face therefore yields 1 again, equal to over_, and sends
        // nothing. Without a window view it is 0.
        const short over = inside(window ? window->FindDeepestView(info->where) : nullptr) ? 1 : 0;
        if (over != over_) {
            over_ = over;
            Send(over ? enter_ : leave_);
        }
    }
    // Passed on in every case, even after an enter or leave command was sent.
    CSubview::DoCommand(command, data);
}

void CButton::DrawFace(CSubview* view, bool down)
{
    CDrawingContext dc(view);
    const CRect g = view->GetGlobalFrame();
    CEnvironment& env = dc.ModifyEnvironment();
    env.SetBrushColor(COLOR_LTGRAY);
    env.SetBrushPattern(PAT_SOLID);
    env.SetPenColor(COLOR_BLACK);
    dc.DrawRect(g);
    CRect inner(g);
    // One pixel in, so that the bevel does not cover the black outline. Swapping its light and
    // dark colours makes the face look sunken.
    inner.Inflate(-PxX(view, 1), -PxY(view, 1));
    dc.DrawBevel(inner, 2, down ? COLOR_GRAY : COLOR_WHITE, down ? COLOR_WHITE : COLOR_GRAY);
}

void CButton::Draw(const CRect& clip)
{
    DrawFace(this, pressed_ || on_);
    CSubview::Draw(clip);
}

void CButton::DoDraw(const CRect& clipIn)
{
    CSubview::DoDraw(clipIn);
    // The key focus (given by Tab): a dotted rectangle just inside the bevel, drawn after the
    // contents, since a fitted face reaches to half a border from the edge.
    if (!IsVisible() || !IsActive() || !GetEnclosure() || GetEnclosure()->GetKeyFocus() != this)
        return;
    CRect clip = clipIn;
    // The null rectangle means that no clip was given, so the part visible in the enclosure is
    // used.
    if (clip == CGlobalClassLib::GetNullRect())
        clip = GetEnclosure()->GetVisibleFrame();
    if (clip.IsPoint())
        return;
    if (PrepareToDraw(clip)) {
        CDrawingContext dc(this);
        CEnvironment& env = dc.ModifyEnvironment();
        CRect ring = GetGlobalFrame();
        // The outline takes one pixel and the bevel two, so four pixels in lies clear of both.
        ring.Inflate(-PxX(this, 4), -PxY(this, 4));
        env.SetBrushPattern(PAT_HOLLOW);
        env.SetPenColor(COLOR_BLACK);
        env.SetPenStyle(P_DOT);
        dc.DrawRect(ring);
    }
    // Runs whether or not PrepareToDraw agreed, so that no clip is left in the window for later
    // drawing.
    if (WINDOW w = GetXVTWindow())
        xvt_dwin_set_clip(w, nullptr);
}

// Status bar.

void CStatusBar::SetAppearance(float s1, float s2, float s3, float s4, const CFont* font, COLOR back, COLOR light,
                               COLOR dark)
{
    // Layout reads these as the margin at both ends, the top, the gap between fields and the
    // bottom.
    spacing_[0] = s1;
    spacing_[1] = s2;
    spacing_[2] = s3;
    spacing_[3] = s4;
    back_ = back;
    light_ = light;
    dark_ = dark;
    // A null font keeps the present one.
    if (font)
        SetFont(*font, 0);
    Layout();
}

void CStatusBar::GetSpacing(float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = spacing_[i];
}

CView* CStatusBar::GetField(long id) const
{
    for (const Field& f : fields_)
        if (f.id == id)
            return f.view;
    return nullptr;
}

void CStatusBar::AddField(long id, CView* view, float width, short flag)
{
    // An id can be used once; a second field with the same id is ignored.
    if (!view || GetField(id))
        return;
    if (view->GetEnclosure() != this)
        view->SetEnclosure(this);
    // Every width but -1 makes room for the field's edges: twice the top and bottom spacings.
    if (width == 0)
        width = view->GetFrame().Width();
    // With one unit to a pixel and top and bottom spacings of 2, a width of 60 becomes 68.
    if (width != -1)
        width += PxX(this, 2.0 * (spacing_[1] + spacing_[3]));
    fields_.push_back({id, view, width, flag});
    Layout();
}

void CStatusBar::Layout()
{
    CRect f = GetFrame();
    float x = spacing_[0];
    float top = spacing_[1];
    float height = std::max(0.0f, f.Height() - spacing_[1] - spacing_[3]);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        Field& fd = fields_[i];
        float w = fd.width;
        if (w < 0) {
            // Takes what the later fields leave.
            float rest = 0;
            // In a frame 300 wide with margin 5 and gap 4, widths 60, -1 and 80 put the second
            // field at 69. The rest is 84, so it gets 300 - 69 - 84 - 5 = 142, and the third ends
            // at 295. Later negative widths count as 0 here, so the first such field takes all the
            // room.
            for (std::size_t j = i + 1; j < fields_.size(); ++j)
                rest += std::max(0.0f, fields_[j].width) + spacing_[2];
            w = std::max(0.0f, f.Width() - x - rest - spacing_[0]);
        }
        fd.view->Resize(CRect(x, top, x + w, top + height));
        x += w + spacing_[2];
    }
}

void CStatusBar::Resize(const CRect& r)
{
    // The base class goes first, because Layout reads the frame.
    CSubview::Resize(r);
    Layout();
}

void CStatusBar::Draw(const CRect& clip)
{
    CDrawingContext dc(this);
    const CRect g = GetGlobalFrame();
    CEnvironment& env = dc.ModifyEnvironment();
    env.SetBrushColor(back_);
    env.SetBrushPattern(PAT_SOLID);
    // The pen has the background's colour, so the rectangle shows no outline under the bevel.
    env.SetPenColor(back_);
    dc.DrawRect(g);
    dc.DrawBevel(g, 1, light_, dark_);
    CSubview::Draw(clip);
}

// Virtual frame.

CVirtualFrame::CVirtualFrame(CSubview* enclosure, const CRect& frame, float vw, float vh)
    : CSubview(enclosure, frame), vw_(vw), vh_(vh)
{
}

void CVirtualFrame::SetVirtualSize(float width, float height)
{
    vw_ = width;
    vh_ = height;
    // Smaller contents can leave the old origin beyond their end, so it is pulled back before the
    // scroll bars are updated.
    CPoint o = ClampedOrigin(scroll_);
    if (!(o == scroll_))
        SetScrollOrigin(o);
    UpdateScrollBars();
}

CPoint CVirtualFrame::ClampedOrigin(const CPoint& origin) const
{
    CRect vis = GetVisibleArea();
    CPoint o = origin;
    // The origin runs from 0 down to visible minus virtual size. With 100 visible of 250, -200
    // becomes -150 and 20 becomes 0. Contents smaller than the view give a positive lower limit,
    // which the outer minimum brings back to 0.
    o.x = std::min(std::max(o.x, vis.Width() - vw_), 0.0f);
    o.y = std::min(std::max(o.y, vis.Height() - vh_), 0.0f);
    return o;
}

CPoint CVirtualFrame::GetSubviewOrigin() const { return CView::GetSubviewOrigin() + scroll_; }

void CVirtualFrame::SetScrollOrigin(const CPoint& origin)
{
    // Limits only the near end; the far end is the work of ClampedOrigin, which SetVirtualSize
    // applies beforehand.
    CPoint o(std::min(0.0f, origin.x), std::min(0.0f, origin.y));
    CPoint delta = o - scroll_;
    if (delta == CPoint())
        return;
    scroll_ = o;
    // The children move by the difference, not to the new origin: going from -30 to -50 shifts
    // them by -20.
    for (std::size_t i = 0; i < SubviewCount(); ++i)
        SubviewAt(i)->MoveOriginAll(delta);
    Invalidate(CGlobalClassLib::GetNullRect());
}

// Takes a position in the contents, hence the sign change: (0, 40) becomes the origin (0, -40).
void CVirtualFrame::ScrollTo(const CPoint& p) { SetScrollOrigin(CPoint(-p.x, -p.y)); }

// Mouse handlers.

CMouseHandler::~CMouseHandler()
{
    // Leaves the owner's list, which would otherwise keep a dangling pointer. The attached
    // handlers are not deleted, they only lose their owner; calling Detach for them would erase
    // from the list during the loop.
    if (owner_)
        owner_->Detach(this);
    for (CMouseHandler* h : attached_)
        h->owner_ = nullptr;
}

void CMouseHandler::Attach(CMouseHandler* h)
{
    if (!h || h->owner_ == this)
        return;
    // A handler has one owner at a time, so attaching it elsewhere takes it off the former list.
    if (h->owner_)
        h->owner_->Detach(h);
    h->owner_ = this;
    attached_.push_back(h);
}

void CMouseHandler::Detach(CMouseHandler* h)
{
    auto it = std::find(attached_.begin(), attached_.end(), h);
    // A handler that is not in the list keeps its owner.
    if (it != attached_.end()) {
        attached_.erase(it);
        h->owner_ = nullptr;
    }
}

template <class F>
bool CMouseHandler::Dispatch(F f, bool (CMouseHandler::*onward)(const CPoint&, short, short, short),
                             const CPoint& p, short b, short s, short c)
{
    // The next handler (the task window's) first; when it does not take the event, every attached
    // handler, whatever each answers; then this one's own, when none of them took it.
    if (next_ && (next_->*onward)(p, b, s, c))
        return true;
    bool taken = false;
    // A handler may attach or detach others while it runs. The loop walks a copy and looks each
    // pointer up in the live list before using it, so one detached meanwhile is skipped and one
    // newly attached waits for the next event.
    std::vector<CMouseHandler*> copy(attached_);
    for (CMouseHandler* h : copy)
        if (std::find(attached_.begin(), attached_.end(), h) != attached_.end())
            taken = f(h) || taken;
    return taken || f(this);
}

bool CMouseHandler::DispatchDown(const CPoint& p, short b, short s, short c)
{
    // The lambda calls a single handler's own method, while the member pointer names this dispatch
    // method, so that next_ runs its whole chain of attached handlers too. The other three work
    // alike.
    return Dispatch([&](CMouseHandler* h) { return h->MouseDown(p, b, s, c); }, &CMouseHandler::DispatchDown, p, b,
                    s, c);
}

bool CMouseHandler::DispatchUp(const CPoint& p, short b, short s, short c)
{
    return Dispatch([&](CMouseHandler* h) { return h->MouseUp(p, b, s, c); }, &CMouseHandler::DispatchUp, p, b, s, c);
}

bool CMouseHandler::DispatchMove(const CPoint& p, short b, short s, short c)
{
    return Dispatch([&](CMouseHandler* h) { return h->MouseMove(p, b, s, c); }, &CMouseHandler::DispatchMove, p, b,
                    s, c);
}

bool CMouseHandler::DispatchDouble(const CPoint& p, short b, short s, short c)
{
    return Dispatch([&](CMouseHandler* h) { return h->MouseDouble(p, b, s, c); }, &CMouseHandler::DispatchDouble, p,
                    b, s, c);
}
