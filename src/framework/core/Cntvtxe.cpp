/*
 * Wraps a native toolkit text edit in a view. The native control carries a pointer back to its
 * view, through which HandleEvent turns mouse and key events into calls on the window, its
 * handlers and its navigators. Text goes in and out by paragraphs, and changes are reported to the
 * controller, if one is set, as 20002 (new text), 20003 (emptied) or 20004 (paragraph added). The
 * view may exist without its control, so settings are kept in fields as well and handed over when
 * the control is created.
 */
#include <algorithm>
#include <string>

#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CApplication.h"
#include "framework/core/CScroller.h"
#include "framework/base/ControlRect.h"
#include "framework/core/CWindow.h"
#include "framework/core/CController.h"
#include "framework/core/CNAV.h"
#include "framework/core/CSubview.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/PointerDragHandler.h"
#include "power/CTdiValue.h"
#include "power/CUnits.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CNativeTextEdit, 20038, "CNativeTextEdit", CView)

namespace {
const char* const kFile = "XVTCustom/Cntvtxe";
// Glue used in place of kind 0, both at creation and in SetGlue.
constexpr long kKeepGlue = -65536;

}  // namespace

CNativeTextEdit::CNativeTextEdit(CSubview* enclosure, const CRect& frame, unsigned short attributes, float margin,
                                 long limit)
    : CView(enclosure, frame, CGlobalClassLib::GetNullString()), limit_(limit), margin_(margin),
      attributes_(attributes)
{
    CreateNativeControl();
}

// Creates no native control; SetUp does that once the settings are known.
CNativeTextEdit::CNativeTextEdit(CSubview* enclosure)
    : CView(enclosure, CRect(0, 0, 0, 0), CGlobalClassLib::GetNullString())
{
}

CNativeTextEdit::CNativeTextEdit(const CNativeTextEdit& other) : CView(other)
{
    // Only settings are copied. The native control belongs to one view, so the copy creates its
    // own.
    CopyEditSettings(other);
    CreateNativeControl();
}

CNativeTextEdit& CNativeTextEdit::operator=(const CNativeTextEdit& other)
{
    // Without this test a self-assignment would destroy the control and its text.
    if (this == &other)
        return *this;
    CView::operator=(other);
    DestroyNativeControl();
    CopyEditSettings(other);
    CreateNativeControl();
    return *this;
}

void CNativeTextEdit::CopyEditSettings(const CNativeTextEdit& o)
{
    validator_ = o.validator_;
    limit_ = o.limit_;
    margin_ = o.margin_;
    attributes_ = o.attributes_;
    font_ = o.font_;
    gainedCommand_ = o.gainedCommand_;
    lostCommand_ = o.lostCommand_;
    changeCommand_ = o.changeCommand_;
    selectOnFocus_ = o.selectOnFocus_;
}

CNativeTextEdit::~CNativeTextEdit() { DestroyNativeControl(); }

void CNativeTextEdit::DestroyNativeControl()
{
    if (tx_ && xvt_vobj_is_valid(tx_)) {
        // The back pointer is cleared first, so an event raised during destruction finds no view
        // in HandleEvent and is ignored.
        xvt_vobj_set_data(tx_, 0);
        xvt_tx_destroy(tx_);
    }
    tx_ = NULL_TXEDIT;
    // A later control starts out not suspended, so the count must start again too.
    suspendCount_ = 0;
}

RCT CNativeTextEdit::ControlRect(int controlType) const
{
    RCT r;
    CRect g = GetGlobalFrame();
    CSubview* enc = GetEnclosure();
    // Inside a nested enclosure the control is cut to the visible part, since a native control is
    // not clipped by the view tree. A frame 100 high with only 60 showing gives a control 60 high.
    if (enc && enc != GetWindowView()) {
        CRect vis = enc->GetVisibleFrame();
        CRect clipped = g;
        clipped.IntersectWith(vis);
        if (clipped.Height() > g.Height())
            clipped.SetHeight(g.Height());
        if (clipped.Width() > g.Width())
            clipped.SetWidth(g.Width());
        g = clipped;
    }
    CRectToRct(g, &r);
    return NormaliseControlRect(r, 3, controlType);
}

void CNativeTextEdit::CreateNativeControl()
{
    if (CWindow* w = GetWindow(); w && (w->GetAttributes() & 0x800))
        attributes_ |= 0x800;
    CUnits::SetCurrent(GetUnits());
    WINDOW parent = GetXVTWindow();
    // Without a native parent window the control stays null, and the other methods test for that.
    if (!parent)
        return;
    RCT r = ControlRect(23);
    CUnits* u = GetUnits();
    // The toolkit takes the margin in whole pixels; the fraction is cut off. Without units the
    // value is taken as pixels.
    int margin = u ? static_cast<int>(u->UnitsToPixelsX(margin_)) : static_cast<int>(margin_);
    tx_ = xvt_tx_create(parent, &r, attributes_, GetEnvironment()->GetFont().GetXvtFont(), margin,
                        static_cast<int>(limit_));
    if (!tx_)
        PwrFatalError(1100, kFile, 466);
    xvt_win_set_handler(tx_, &CNativeTextEdit::HandleEvent);
    // Stored as a CObjectRWC pointer because HandleEvent casts it back to exactly that type before
    // its dynamic_cast; storing another pointer type could give a different address.
    xvt_vobj_set_data(tx_, reinterpret_cast<long>(static_cast<CObjectRWC*>(this)));
    CView::SetGlue(kKeepGlue);
    ApplyColours();
    xvt_tx_set_tabstop(tx_, 4);
}

void CNativeTextEdit::ApplyColours()
{
    if (!tx_)
        return;
    // A colour the environment leaves invalid is not sent, so the control keeps the one it has.
    const CEnvironment* env = GetEnvironment();
    if (COLOR c = env->GetBackgroundColor(); c != COLOR_INVALID)
        xvt_ctl_set_color_component(tx_, XVT_COLOR_BACK, c);
    if (COLOR c = env->GetForegroundColor(); c != COLOR_INVALID)
        xvt_ctl_set_color_component(tx_, XVT_COLOR_FORE, c);
    if (COLOR c = env->GetBrushColor(); c != COLOR_INVALID)
        xvt_ctl_set_color_component(tx_, XVT_COLOR_BLEND, c);
}

void CNativeTextEdit::SetUp(unsigned short attributes, float margin, long limit, const CString& text,
                            short selectOnFocus, short show, long glue)
{
    attributes_ = attributes;
    margin_ = margin;
    limit_ = limit;
    selectOnFocus_ = selectOnFocus;
    if (CWindow* w = GetWindow(); w && (w->GetAttributes() & 0x800))
        attributes_ |= 0x800;
    if (!tx_)
        CreateNativeControl();  // a view made with its enclosure only gets its control now
    // An existing control gets the new settings here; for one just created this repeats the same
    // values.
    if (tx_) {
        xvt_tx_set_attr(tx_, attributes_);
        CUnits* u = GetUnits();
        xvt_tx_set_margin(tx_, u ? static_cast<int>(u->UnitsToPixelsX(margin_)) : static_cast<int>(margin_));
        xvt_tx_set_limit(tx_, static_cast<int>(limit_));
    }
    // Compared by address, not by content: passing the shared null string object leaves the
    // present text alone, while another string replaces it even if it has no characters.
    if (&text != &CGlobalClassLib::GetNullString())
        SetText(text);
    ShowOrHide(show, glue);
}

// The toolkit's events of the edit.

long CNativeTextEdit::HandleEvent(WINDOW win, EVENT* ev)
{
    // The data is zero once DestroyNativeControl has begun, and the event is then left alone.
    auto* obj = reinterpret_cast<CObjectRWC*>(xvt_vobj_get_data(win));
    auto* view = obj ? dynamic_cast<CNativeTextEdit*>(obj) : nullptr;
    if (!view)
        return 0;
    CWindow* window = view->GetWindow();
    switch (ev->type) {
    case E_MOUSE_DOWN:
    case E_MOUSE_UP:
    case E_MOUSE_MOVE:
    case E_MOUSE_DBL: {
        // Only events with button number 0 are routed through the window; the others go straight
        // back to the toolkit.
        if (ev->v.mouse.button != 0 || !window)
            return 0;
        PNT pt = ev->v.mouse.where;
        // The event is in the edit's coordinates, while the window and its handlers work in the
        // window's, and in units rather than pixels.
        xvt_vobj_translate_points(win, window->GetOwnXVTWindow(), &pt, 1);
        CUnits* u = view->GetUnits();
        CUnits::SetCurrent(u);
        CPoint p(u ? u->PixelsToUnitsX(pt.h) : pt.h, u ? u->PixelsToUnitsY(pt.v) : pt.v);
        short b = ev->v.mouse.button, s = ev->v.mouse.shift, c = ev->v.mouse.control;
        // A click into the edit gives it the window's key focus too: the keys typed next go to
        // this edit alone, not also to the view that had the focus.
        if (ev->type == E_MOUSE_DOWN)
            view->TakeKeyFocus();
        CMouseHandler* h = window->GetMouseHandler();
        bool taken = false;
        if (ev->type == E_MOUSE_DOWN)
            taken = h && h->DispatchDown(p, b, s, c);
        else if (ev->type == E_MOUSE_UP)
            taken = h && h->DispatchUp(p, b, s, c);
        else if (ev->type == E_MOUSE_MOVE)
            taken = h && h->DispatchMove(p, b, s, c);
        else
            taken = h && h->DispatchDouble(p, b, s, c);
        // The window's mouse handler comes first. If it takes the event, -1 keeps it from the edit
        // and the window's own mouse methods are not called.
        if (taken)
            return -1;
        if (ev->type == E_MOUSE_DOWN)
            window->DoMouseDown(p, b, s, c);
        else if (ev->type == E_MOUSE_UP)
            window->DoMouseUp(p, b, s, c);
        else if (ev->type == E_MOUSE_MOVE)
            window->DoMouseMove(p, b, s, c);
        else
            window->DoMouseDouble(p, b, s, c);
        return 0;
    }
    case E_CHAR: {
        KeyEvent key(ev->v.chr.ch, ev->v.chr.shift, ev->v.chr.control);
        key.isVirtual = ev->v.chr.virtual_key ? 1 : 0;
        if (!window)
            return 0;
        // A drag in the window takes the key; the edit never sees it.
        if (PointerDragHandler::TakeKey(window, key))
            return -1;
        window->GetKeyHandler();
        // Registered window handlers come before the view tree; a key they take goes no further.
        if (CGlobalClassLib* g = CGlobalClassLib::Get())
            if (g->GetWindowHandlerRegistry()->DispatchKey(key))
                return -1;
        // Reset before the dispatch because DoKey may not be reached for this key, and a refusal
        // left over from an earlier key would then swallow it.
        view->keyRefused_ = false;
        window->DispatchKey(key);
        // What the key posted (a dialog's OK or Cancel closes from the queue) runs now: the edit's
        // keys pass no window filter that would run the queue, and no other event may follow.
        if (CApplication* app = CGlobalClassLib::Get() ? CGlobalClassLib::Get()->GetApplication() : nullptr)
            app->ProcessQueuedMessages();
        // A command run by the key may have closed the view with its edit.
        if (!xvt_vobj_is_valid(win) || xvt_vobj_get_data(win) != reinterpret_cast<long>(obj))
            return -1;
        // A character the view refused never reaches the edit.
        return view->keyRefused_ ? -1 : 0;
    }
    default:
        return 0;
    }
}

// Moves the navigator's focus to this view's entry, searching nested navigators as well. A view
// with no entry, or in no window, changes nothing.
void CNativeTextEdit::TakeKeyFocus()
{
    CWindow* window = GetWindow();
    CNAV* nav = window ? window->GetKeyHandler() : nullptr;
    // The entry may lie in a nested navigator: that one makes it current.
    CNAV* owner = nullptr;
    NavEntry* mine = nullptr;
    if (!nav || !nav->SearchEntries(false, 0, nullptr, &owner, &mine, false, CNAV::ViewIsTest, this,
                                    CNAV::AlwaysDescend, nullptr))
        return;
    CNAV* focusNav = nullptr;
    NavEntry* focused = nullptr;
    if (nav->FindFocusEntry(&focusNav, &focused)) {
        // Already focused: leaving and entering again would only repeat the focus change.
        if (focused == mine)
            return;
        // The old entry is released by the navigator that holds it, which may differ from the one
        // that owns the new entry, and before the new entry gets the focus.
        focusNav->UnfocusEntry(focused);
    }
    owner->FocusEntry(mine);
}

// Keys.

unsigned CNativeTextEdit::TranslateKey(const KeyEvent& key) { return key.GetCode(); }

void CNativeTextEdit::DoKey(const KeyEvent& key)
{
    unsigned code = TranslateKey(key);
    if (key.GetCode() == K_INS && key.isVirtual) {
        if (tx_) {
            // The Insert key flips between inserting and overwriting. The new bits are kept in the
            // field too, so that a control created later starts in the same state.
            unsigned long a = xvt_tx_get_attr(tx_) ^ TX_OVERWRITE;
            xvt_tx_set_attr(tx_, a);
            attributes_ = static_cast<unsigned short>(a);
        }
        return;
    }
    // Only a plain character can be refused. Virtual keys and keys with Control held are passed on
    // even when they translate to 0.
    keyRefused_ = code == 0 && !key.isVirtual && !key.control;
    if (code)
        ProcessCharacter(code, key);
    switch (key.GetCode()) {
    case K_UP: case K_DOWN: case K_RIGHT: case K_LEFT: case K_LHOME: case K_LEND: case K_WLEFT: case K_WRIGHT:
        // Cursor keys end here after the edit has had them. The same code without the virtual flag
        // is an ordinary character and goes on.
        if (key.isVirtual)
            return;
        break;
    default:
        break;
    }
    // Line feed and carriage return also run the view's command, unless it is 20003, which stands
    // for no command. Keys that type nothing go to the base class instead.
    if (code == 10 || code == 13) {
        if (GetCommand() != 20003)
            DoCommand(GetCommand(), this);
    } else if (code == 0) {
        CView::DoKey(key);
    }
}

void CNativeTextEdit::ProcessCharacter(unsigned code, const KeyEvent& key)
{
    if (!tx_)
        return;
    EVENT ev{};
    ev.type = E_CHAR;
    ev.v.chr.ch = static_cast<unsigned short>(code);
    ev.v.chr.shift = key.shift;
    ev.v.chr.control = key.control;
    // A key translated into a character (a keypad digit) is typed as that character.
    ev.v.chr.virtual_key = key.isVirtual && code == key.GetCode();
    // With no controller to inform, the two text copies below are not needed.
    if (!GetController()) {
        xvt_tx_process_event(tx_, &ev);
        return;
    }
    CString before = GetText();
    xvt_tx_process_event(tx_, &ev);
    CString after = GetText();
    // Comparing the text before and after means that a key which only moves the caret sends
    // nothing. Deleting the last character sends 20003, any other change 20002.
    if (after != before)
        NotifyController(after.IsEmpty() ? 20003 : 20002, after);
}

// Text.

short CNativeTextEdit::AppendText(const CString& text)
{
    const std::string& s = text.str();
    // Appending nothing counts as success and adds no paragraph.
    if (s.empty())
        return 1;
    Suspend();
    std::size_t start = 0;
    for (;;) {
        // Each newline ends a paragraph. "a\nb" adds "a" and "b"; "a\n" adds "a" and then an empty
        // paragraph, because the rest after the last newline is added as well.
        std::size_t nl = s.find('\n', start);
        std::string par = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (tx_)
            xvt_tx_add_par(tx_, TX_END_PAR, par.c_str());
        if (GetController())
            NotifyController(20004, CString(par));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    Resume(0);
    return 1;
}

void CNativeTextEdit::SetText(const CString& text)
{
    auto* c = dynamic_cast<CTdiController*>(GetController());
    if (c)
        c->Suspend();
    // Suspensions nest: the count is 1 here, AppendText takes it to 2 and back to 1, and only the
    // last Resume lets the control update. The user does not see the cleared state in between.
    Suspend();
    Clear();
    AppendText(text);
    Resume(0);
    if (c)
        c->Resume();
    // Sent after the controller has been resumed, so it carries the complete text rather than the
    // steps of clearing and appending.
    if (GetController())
        NotifyController(20002, text);
}

short CNativeTextEdit::Clear()
{
    if (!tx_)
        return 0;
    short ok = xvt_tx_clear(tx_);
    // The controller hears of the clearing only if the toolkit carried it out.
    if (ok && GetController())
        NotifyController(20003, CString());
    return ok;
}

CString CNativeTextEdit::GetText() const
{
    if (!tx_)
        return CString();
    std::string out;
    T_PNUM pars = xvt_tx_get_num_pars(tx_);
    for (T_PNUM p = 0; p < pars; ++p) {
        // Newlines stand only between paragraphs. The lines within one come from wrapping and are
        // joined directly, so the text does not depend on the control's width.
        if (p)
            out += '\n';
        T_LNUM lines = xvt_tx_get_num_par_lines(tx_, p);
        for (T_LNUM l = 0; l < lines; ++l)
            if (const char* t = xvt_tx_get_line(tx_, p, l))
                out += t;
    }
    return CString(out);
}

// Paragraph breaks are not counted: for "ab\ncd" the result is 4, although GetText returns five
// characters.
long CNativeTextEdit::GetCharCount() const
{
    if (!tx_)
        return 0;
    long n = 0;
    T_PNUM pars = xvt_tx_get_num_pars(tx_);
    for (T_PNUM p = 0; p < pars; ++p) {
        T_LNUM lines = xvt_tx_get_num_par_lines(tx_, p);
        for (T_LNUM l = 0; l < lines; ++l)
            n += static_cast<long>(xvt_tx_get_num_chars(tx_, p, l));
    }
    return n;
}

namespace {
// Characters from the start up to (paragraph, line, character), paragraph breaks not counted.
long CountTo(TXEDIT tx, T_PNUM par, T_LNUM line, T_CNUM ch)
{
    long n = 0;
    for (T_PNUM p = 0; p < par; ++p) {
        T_LNUM lines = xvt_tx_get_num_par_lines(tx, p);
        for (T_LNUM l = 0; l < lines; ++l)
            n += static_cast<long>(xvt_tx_get_num_chars(tx, p, l));
    }
    // Adds the full lines above the position in its own paragraph. With 5 characters in paragraph
    // 0, position (1, 0, 2) gives 5 + 0 + 2 = 7.
    for (T_LNUM l = 0; l < line; ++l)
        n += static_cast<long>(xvt_tx_get_num_chars(tx, par, l));
    return n + static_cast<long>(ch);
}

// The characters [from, to) of a UTF-8 text.
std::string Chars(const std::string& s, long from, long to)
{
    std::size_t begin = 0, i = 0;
    long k = 0;
    auto next = [&](std::size_t at) {
        int n = xvt_str_get_n_char_size(s.c_str() + at, 1);
        // Steps at least one byte even when the toolkit reports no size, so the loops below always
        // end.
        return at + static_cast<std::size_t>(n > 0 ? n : 1);
    };
    while (i < s.size() && k < from) {
        i = next(i);
        ++k;
    }
    // The bounds are characters, the cut is in bytes. For "aéb" from 1 to 2, the start is byte 1
    // and the end byte 3, which gives the two bytes of "é". Bounds past the end yield what there
    // is.
    begin = i;
    while (i < s.size() && k < to) {
        i = next(i);
        ++k;
    }
    return s.substr(begin, i - begin);
}
}  // namespace

long CNativeTextEdit::GetSelectionLength() const
{
    if (!tx_)
        return 0;
    T_PNUM p1, p2;
    T_LNUM l1, l2;
    T_CNUM c1, c2;
    xvt_tx_get_sel(tx_, &p1, &l1, &c1, &p2, &l2, &c2);
    // The difference of two counts from the start leaves out paragraph breaks, so it can be
    // smaller than the length of GetSelectedText.
    return CountTo(tx_, p2, l2, c2) - CountTo(tx_, p1, l1, c1);
}

CString CNativeTextEdit::GetSelectedText() const
{
    if (!tx_)
        return CString();
    T_PNUM p1, p2;
    T_LNUM l1, l2;
    T_CNUM c1, c2;
    xvt_tx_get_sel(tx_, &p1, &l1, &c1, &p2, &l2, &c2);
    std::string out;
    for (T_PNUM p = p1; p <= p2; ++p) {
        if (p != p1)
            out += '\n';
        T_LNUM lines = xvt_tx_get_num_par_lines(tx_, p);
        for (T_LNUM l = 0; l < lines; ++l) {
            // In the first paragraph the lines above the selection are skipped, in the last one
            // those below it.
            if ((p == p1 && l < l1) || (p == p2 && l > l2))
                continue;
            std::string line = xvt_tx_get_line(tx_, p, l) ? xvt_tx_get_line(tx_, p, l) : "";
            long from = (p == p1 && l == l1) ? static_cast<long>(c1) : 0;
            // The size in bytes serves as an upper bound for the characters; Chars stops at the
            // end of the line.
            long to = (p == p2 && l == l2) ? static_cast<long>(c2) : static_cast<long>(line.size());
            out += Chars(line, from, to);
        }
    }
    return CString(out);
}

void CNativeTextEdit::SelectAll()
{
    if (!tx_)
        return;
    T_PNUM pars = xvt_tx_get_num_pars(tx_);
    if (pars == 0) {
        xvt_tx_set_sel(tx_, 0, 0, 0, 0, 0, 0);
        return;
    }
    T_PNUM p = pars - 1;
    T_LNUM lines = xvt_tx_get_num_par_lines(tx_, p);
    // Keeps the line index at 0 for a paragraph without lines instead of going below it.
    T_LNUM l = lines ? lines - 1 : 0;
    xvt_tx_set_sel(tx_, 0, 0, 0, p, l, xvt_tx_get_num_chars(tx_, p, l));
}

short CNativeTextEdit::IsEmpty() const { return !tx_ || xvt_tx_get_num_lines(tx_) == 0; }

unsigned short CNativeTextEdit::SetAttribute(unsigned short bits, short on)
{
    // The control's own attributes are the starting point when it exists, so bits changed there
    // are not lost. The return value is the complete new set, not the former one.
    unsigned long a = tx_ ? xvt_tx_get_attr(tx_) : attributes_;
    a = on ? (a | bits) : (a & ~static_cast<unsigned long>(bits));
    if (tx_)
        xvt_tx_set_attr(tx_, a);
    attributes_ = static_cast<unsigned short>(a);
    return attributes_;
}

void CNativeTextEdit::SetLimit(long characters)
{
    // Kept in the field as well, because a control created later takes its limit from there.
    limit_ = characters;
    if (tx_)
        xvt_tx_set_limit(tx_, static_cast<int>(characters));
}

void CNativeTextEdit::SetMargin(float units)
{
    margin_ = units;
    CUnits* u = GetUnits();
    if (tx_)
        xvt_tx_set_margin(tx_, u ? static_cast<int>(u->UnitsToPixelsX(units)) : static_cast<int>(units));
}

void CNativeTextEdit::Reset()
{
    if (tx_)
        xvt_tx_reset(tx_);
}

// Calls may nest; only the first reaches the control, and each needs its own Resume.
void CNativeTextEdit::Suspend()
{
    if (suspendCount_ == 0 && tx_)
        xvt_tx_suspend(tx_);
    ++suspendCount_;
}

void CNativeTextEdit::Resume(short force)
{
    // A forced resume drops all open suspensions at once; otherwise the control resumes only when
    // the count is back to 0.
    if (force)
        suspendCount_ = 0;
    else if (suspendCount_ > 0)
        --suspendCount_;
    if (suspendCount_ == 0 && tx_)
        xvt_tx_resume(tx_);
}

CString CNativeTextEdit::TrimToLimit(const CString& text) const
{
    long room = limit_ - GetCharCount();
    if (room <= 0)
        return CString();
    const std::string& s = text.str();
    // The room is in characters, the cut in bytes, so no character is split. With a limit of 10
    // and 8 characters present, "añob" is cut to "añ", which is 3 bytes. A text that fits is
    // returned unchanged.
    int bytes = xvt_str_get_n_char_size(s.c_str(), static_cast<int>(room));
    if (bytes < 0 || static_cast<std::size_t>(bytes) >= s.size())
        return text;
    return CString(s.substr(0, static_cast<std::size_t>(bytes)));
}

// Control events, notifications, commands.

void CNativeTextEdit::SendCommand(long command)
{
    // Command 20003 means that none is set.
    if (command != 20003)
        DoCommand(command, this);
}

void CNativeTextEdit::SetFocusCommands(long gained, long lost)
{
    gainedCommand_ = gained;
    lostCommand_ = lost;
}

void CNativeTextEdit::DoControl(long, long, long v1, long)
{
    if (v1 == TXN_FOCUS_IN) {
        Activate();
        SendCommand(gainedCommand_);
    } else if (v1 == TXN_FOCUS_OUT) {
        Deactivate();
        SendCommand(lostCommand_);
    } else {
        // Every code other than the two focus codes is handled as a change. The text is formatted
        // first, so the change command finds it in its final form.
        Reformat();
        if (GetController())
            NotifyController(20002, GetTitle());
        SendCommand(changeCommand_);
    }
}

void CNativeTextEdit::Reformat()
{
    const CFormatter* formatter = validator_.GetFormatter();
    if (!formatter || !tx_)
        return;
    T_PNUM p1, p2;
    T_LNUM l1, l2;
    T_CNUM c1, c2;
    // SetText replaces the whole contents and loses the selection, so it is saved here and put
    // back afterwards at the same paragraph, line and character.
    xvt_tx_get_sel(tx_, &p1, &l1, &c1, &p2, &l2, &c2);
    SetText(formatter->Format(GetText()));
    xvt_tx_set_sel(tx_, p1, l1, c1, p2, l2, c2);
}

void CNativeTextEdit::DoNotify(long kind, long code, CObjectRWC* data)
{
    // The same codes the view sends also work on it when received. Replacing and appending need a
    // CTdiValue and fall through to the base class without one; 20003 needs no data.
    CTdiValue* v = PwrCast<CTdiValue>(data);
    if (code == 20002 && v) {
        SetText(v->GetText());
        return;
    }
    if (code == 20003) {
        SetText(CString());
        return;
    }
    if (code == 20004 && v) {
        AppendText(v->GetText());
        return;
    }
    CView::DoNotify(kind, code, data);
}

void CNativeTextEdit::DoCommand(long command, CObjectRWC* data)
{
    // Command 20011 makes the view report its present text to the controller; it still goes on to
    // the base class.
    if (command == 20011 && GetController()) {
        CString t = GetText();
        NotifyController(t.IsEmpty() ? 20003 : 20002, t);
    }
    CView::DoCommand(command, data);
}

// Focus, visibility, placement.

void CNativeTextEdit::Activate()
{
    // DoControl calls Activate when the control reports TXN_FOCUS_IN. This test keeps such a call
    // on an active view from setting the native focus again, while the enclosure's key focus and
    // the selection are still brought up to date.
    if (!IsActive()) {
        CView::Activate();
        if (tx_)
            xvt_scr_set_focus_vobj(tx_);
    }
    if (CSubview* e = GetEnclosure())
        e->SetKeyFocus(this);
    if (selectOnFocus_)
        SelectAll();
}

void CNativeTextEdit::Deactivate()
{
    if (IsActive())
        CView::Deactivate();
}

void CNativeTextEdit::Show()
{
    if (IsVisible())
        return;
    CView::Show();
    if (tx_) {
        xvt_vobj_set_visible(tx_, TRUE);
        // Reposition does nothing while the view is hidden, so frame changes made in that time
        // reach the control here. It must therefore follow CView::Show.
        Reposition();
        // A view activated while hidden gets its native focus now that the control is visible.
        if (IsActive())
            xvt_scr_set_focus_vobj(tx_);
    }
}

void CNativeTextEdit::Hide()
{
    if (!IsVisible())
        return;
    CView::Hide();
    if (tx_)
        xvt_vobj_set_visible(tx_, FALSE);
}

void CNativeTextEdit::Enable()
{
    CView::Enable();
    if (tx_)
        xvt_vobj_set_enabled(tx_, TRUE);
}

void CNativeTextEdit::Disable()
{
    CView::Disable();
    if (tx_)
        xvt_vobj_set_enabled(tx_, FALSE);
}

void CNativeTextEdit::Reposition()
{
    if (!tx_ || !IsVisible())
        return;
    CUnits::SetCurrent(GetUnits());
    PlaceControl(tx_, ControlRect(0));
}

void CNativeTextEdit::SetFrame(const CRect& r)
{
    CView::SetFrame(r);
    // The native control does not follow the view by itself; MoveOrigin needs the same step.
    Reposition();
}

void CNativeTextEdit::MoveOrigin(const CPoint& delta)
{
    CView::MoveOrigin(delta);
    Reposition();
}

void CNativeTextEdit::SetFont(const CFont& font, short inherited)
{
    CView::SetFont(font, inherited);
    // Kept for CopyEditSettings, apart from the environment's font that CreateNativeControl uses.
    font_ = font;
    if (tx_)
        xvt_tx_set_font(tx_, font.GetXvtFont());
}

void CNativeTextEdit::SetEnvironment(const CEnvironment& env, short inherited)
{
    CView::SetEnvironment(env, inherited);
    // The base class changes only the view's environment; the control has to be given the colours
    // separately.
    ApplyColours();
}

void CNativeTextEdit::SetGlue(long kind) { CView::SetGlue(kind == 0 ? kKeepGlue : kind); }

void CNativeTextEdit::Draw(const CRect& clip)
{
    CView::Draw(clip);
    // During an update the redraw is handed to the scroller rather than invalidating the window
    // from within its own painting.
    if (CSwitchBoard::IsInUpdate()) {
        CScroller::DeferRedraw(this);
        return;
    }
    WINDOW w = GetXVTWindow();
    if (!w || xvt_vobj_get_type(w) == W_NO_BORDER)
        return;
    float size = static_cast<float>(GetEnvironment()->GetFont().GetSize());
    CRect r = clip;
    // Widens the area by the font size on every side: with size 12, a clip from 20 to 50 becomes 8
    // to 62.
    r.Inflate(size, size);
    RCT rct;
    CRectToRct(r, &rct);
    xvt_dwin_invalidate_rect(w, &rct);
}
