/*
 * Ties framework views to toolkit controls. A view creates its control inside the toolkit window
 * it sits in and enters it in a shared map, which leads from the control's handle back to the
 * view. Setters generally store the new state in the view first and then pass it to the control if
 * there is one, so the view's state can be set before a control exists. In the other direction,
 * NativeAction and DoControl bring the view up to date with what the user did and pass it on as
 * commands.
 */
#include "framework/core/CNativeView.h"

#include <algorithm>
#include <map>

#include "framework/core/CSubview.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CNativeView, 20951, "CNativeView", CView)
PWR_DEFINE_CLASS(NButton, 20952, "NButton", CNativeView)
PWR_DEFINE_CLASS(NCheckBox, 20953, "NCheckBox", CNativeView)
PWR_DEFINE_CLASS(NGroupBox, 20954, "NGroupBox", CNativeView)
PWR_DEFINE_CLASS(NEditControl, 20955, "NEditControl", CNativeView)
PWR_DEFINE_CLASS(NListEdit, 20956, "NListEdit", CNativeView)
PWR_DEFINE_CLASS(NText, 20957, "NText", CNativeView)

namespace {
// A function-local static is built on first use, so the map is ready even for a view constructed
// during static initialisation.
std::map<WINDOW, CNativeView*>& Controls()
{
    static std::map<WINDOW, CNativeView*> controls;
    return controls;
}
}

CNativeView* CNativeView::FromControl(WINDOW control)
{
    // Uses find, since operator[] would insert a null view for every unknown handle.
    auto it = Controls().find(control);
    return it == Controls().end() ? nullptr : it->second;
}

CNativeView::CNativeView(CSubview* enclosure, const CRect& frame, int controlType, long attributes,
                         const CString& title)
    : CView(enclosure, frame, title), controlType_(controlType), attributes_(attributes)
{
    // Creating the control here lets derived constructors push their own state to it in their
    // bodies.
    GetControl();
}

CNativeView::~CNativeView()
{
    if (WINDOW w = GetOwnXVTWindow()) {
        // The map entry and the stored handle go first, so a lookup made while the toolkit
        // destroys the control cannot reach this half-destroyed view.
        Controls().erase(w);
        SetOwnXVTWindow(NULL_WIN);
        // The control may already be gone, for instance along with its parent window, and is then
        // not destroyed again.
        if (xvt_vobj_is_valid(w))
            xvt_vobj_destroy(w);
    }
}

// Returns the existing control or creates it. Without a parent window nothing is recorded, so a
// later call simply tries again.
WINDOW CNativeView::GetControl()
{
    if (WINDOW w = GetOwnXVTWindow())
        return w;
    WINDOW parent = GetXVTWindow();
    if (!parent)
        return NULL_WIN;
    RCT r;
    CRectToRct(GetGlobalFrame(), &r);
    // The id is cut to 15 bits, so different views can share one: 40000 becomes 7232. The way back
    // to the view is therefore the handle map, not the id.
    WINDOW w = xvt_ctl_create(controlType_, &r, GetTitle().c_str(), parent, attributes_, reinterpret_cast<long>(this),
                              static_cast<int>(GetId() & 0x7FFF));
    if (w) {
        // Registered before the calls below, so events they raise already find the view. Those
        // calls also carry over visibility and enabling set before the control existed.
        Controls()[w] = this;
        SetOwnXVTWindow(w);
        xvt_vobj_set_visible(w, IsVisible());
        xvt_vobj_set_enabled(w, IsEnabled());
    }
    return w;
}

void CNativeView::Show()
{
    CView::Show();
    if (WINDOW w = GetOwnXVTWindow())
        xvt_vobj_set_visible(w, 1);
}

void CNativeView::Hide()
{
    CView::Hide();
    if (WINDOW w = GetOwnXVTWindow())
        xvt_vobj_set_visible(w, 0);
}

void CNativeView::Enable()
{
    CView::Enable();
    if (WINDOW w = GetOwnXVTWindow())
        xvt_vobj_set_enabled(w, 1);
}

void CNativeView::Disable()
{
    CView::Disable();
    if (WINDOW w = GetOwnXVTWindow())
        xvt_vobj_set_enabled(w, 0);
}

void CNativeView::SetFrame(const CRect& r)
{
    // The base call must come first, because GetGlobalFrame below has to see the new frame.
    CView::SetFrame(r);
    if (WINDOW w = GetOwnXVTWindow()) {
        RCT rct;
        CRectToRct(GetGlobalFrame(), &rct);
        xvt_vobj_move(w, &rct);
    }
}

void CNativeView::MoveOrigin(const CPoint& delta)
{
    CView::MoveOrigin(delta);
    // Placed again the way the view places its control.
    if (GetOwnXVTWindow())
        SetFrame(GetFrame());
}

void CNativeView::SetTitle(const CString& title)
{
    CView::SetTitle(title);
    if (WINDOW w = GetOwnXVTWindow())
        xvt_vobj_set_title(w, title.c_str());
}

void CNativeView::NativeAction()
{
    // A command of 20003 sends nothing.
    if (GetCommand() != 20003)
        DoCommand(GetCommand(), this);
}

NCheckBox::NCheckBox(CSubview* enclosure, const CRect& frame, const CString& title, long flags)
    : CNativeView(enclosure, frame, 14, flags, title)
{
    // Bit 0x4 of the flags gives the initial state: 0x5 starts checked, 0x3 unchecked.
    SetChecked((flags & 0x4) != 0);
}

void NCheckBox::SetChecked(bool on)
{
    checked_ = on;
    if (WINDOW w = GetOwnXVTWindow())
        xvt_ctl_set_checked(w, on ? 1 : 0);
}

void NCheckBox::NativeAction()
{
    // The state flips before the command goes out, so its receiver reads the new value. An
    // unchecked box becomes checked and sends checkCommand_. The base version is not called, so
    // the view's general command is not sent.
    SetChecked(!checked_);
    long c = checked_ ? checkCommand_ : uncheckCommand_;
    if (c != 20003)
        DoCommand(c, this);
}

void NEditControl::SelectText(int first, int last)
{
    selFirst_ = first;
    selLast_ = last;
    if (WINDOW w = GetOwnXVTWindow())
        xvt_ctl_set_text_sel(w, first, last);
}

void NListEdit::SelectText(int first, int last)
{
    // Unlike NEditControl, nothing is remembered here: without a control the call has no effect.
    if (WINDOW w = GetOwnXVTWindow())
        xvt_ctl_set_text_sel(w, first, last);
}

PWR_DEFINE_CLASS(NListButton, 20972, "NListButton", CNativeView)
PWR_DEFINE_CLASS(NListBox, 20055, "NListBox", CNativeView)
PWR_DEFINE_CLASS(NIcon, 20973, "NIcon", CNativeView)
PWR_DEFINE_CLASS(NScrollBar, 20974, "NScrollBar", CNativeView)
PWR_DEFINE_CLASS(NWinScrollBar, 20975, "NWinScrollBar", NScrollBar)

NListButton::NListButton(CSubview* enclosure, const CRect& frame, const std::vector<CString>& items, long selection,
                         long flags)
    : CNativeView(enclosure, frame, 20, flags), items_(items)
{
    // The items must be in the control before one can be selected.
    Push();
    SelectIndex(selection);
}

// Rebuilds the control's list from items_. Clearing also drops the toolkit's selection, hence the
// restore at the end.
void NListButton::Push()
{
    WINDOW w = GetOwnXVTWindow();
    if (!w)
        return;
    xvt_list_clear(w);
    for (const CString& s : items_)
        xvt_list_add(w, -1, s.c_str());
    if (selection_ >= 0)
        xvt_list_set_sel(w, static_cast<int>(selection_), 1);
}

void NListButton::SetItems(const std::vector<CString>& items, long position)
{
    // A negative position replaces the whole list and clears the selection, whereas in AddItems it
    // means append.
    if (position < 0) {
        items_ = items;
        selection_ = -1;
        Push();
        return;
    }
    AddItems(items, position);
}

void NListButton::AddItems(const std::vector<CString>& items, long position)
{
    // With three items, -1 and 7 both become 3, the end, while 1 inserts before the second item.
    long at = (position < 0 || position > static_cast<long>(items_.size())) ? static_cast<long>(items_.size())
                                                                            : position;
    items_.insert(items_.begin() + at, items.begin(), items.end());
    Push();
}

void NListButton::AddItem(long index, const CString& text) { AddItems({text}, index); }

void NListButton::SelectIndex(long index)
{
    // An index outside the list becomes -1, no selection: with three items, 0 to 2 are kept and 3
    // is not.
    selection_ = (index >= 0 && index < static_cast<long>(items_.size())) ? index : -1;
    if (WINDOW w = GetOwnXVTWindow())
        if (selection_ >= 0)
            xvt_list_set_sel(w, static_cast<int>(selection_), 1);
}

void NListButton::DoControl(long type, long control, long v1, long v2)
{
    if (WINDOW w = GetOwnXVTWindow()) {
        // The user has already changed the control, so its selection is read back before the base
        // class handles the event.
        const long i = xvt_list_get_sel_index(w);
        selection_ = (i >= 0 && i < static_cast<long>(items_.size())) ? i : -1;
    }
    CNativeView::DoControl(type, control, v1, v2);
}

NScrollBar::NScrollBar(CSubview* enclosure, const CRect& frame, short orientation, long flags)
    : CNativeView(enclosure, frame, orientation ? 15 : 16, flags), orientation_(orientation)
{
}

void NScrollBar::SetRange(long min, long max)
{
    min_ = min;
    // A maximum below the minimum is raised to it, which the clamp below relies on: SetRange(10,
    // 5) gives 10 to 10 and position 10. Narrowing 0 to 100 down to 0 to 50 pulls a position of 80
    // back to 50.
    max_ = max < min ? min : max;
    pos_ = std::min(std::max(pos_, min_), max_);
    if (WINDOW w = BarWindow())
        xvt_sbar_set_range(w, BarType(), static_cast<int>(min_), static_cast<int>(max_));
}

void NScrollBar::GetRange(long* min, long* max) const
{
    // Either pointer may be null when the caller wants just one bound.
    if (min)
        *min = min_;
    if (max)
        *max = max_;
}

void NScrollBar::SetPosition(long pos)
{
    pos_ = std::min(std::max(pos, min_), max_);
    if (WINDOW w = BarWindow())
        xvt_sbar_set_pos(w, BarType(), static_cast<int>(pos_));
}

void NScrollBar::SetProportion(long p)
{
    proportion_ = p;
    if (WINDOW w = BarWindow())
        xvt_sbar_set_proportion(w, BarType(), static_cast<int>(p));
}

NWinScrollBar::NWinScrollBar(CSubview* window, short orientation)
    : NScrollBar(nullptr, CRect(), orientation), window_(window)
{
}

// With no window the setters still store their values but make no toolkit call.
WINDOW NWinScrollBar::BarWindow() { return window_ ? window_->GetXVTWindow() : NULL_WIN; }

SCROLL_TYPE NWinScrollBar::BarType() const { return GetOrientation() ? HSCROLL : VSCROLL; }
