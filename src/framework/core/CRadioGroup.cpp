/*
 * Builds and lays out native radio buttons as subviews and keeps track of the selected one. Every
 * selection, by id, by title or from a controller's notification, runs through Select, which
 * records the id, broadcasts the title and checks the native control. AddButton enlarges the
 * group's frame as needed, while Arrange fits it closely around the buttons.
 */
#include "framework/core/CRadioGroup.h"

#include <algorithm>
#include <vector>

#include "framework/core/CDrawingContext.h"
#include "power/CTdiValue.h"
#include "power/CUnits.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CRadioGroup, 20037, "CRadioGroup", CSubview)

CRadioGroup::CRadioGroup(CSubview* enclosure, const CPoint& position, long optionWord)
    : CSubview(enclosure, CRect(position.x, position.y, position.x, position.y)), optionWord_(optionWord)
{
}

void CRadioGroup::Initialize(long optionWord, short show, long glue)
{
    optionWord_ = optionWord;
    ShowOrHide(show, glue);
}

NRadioButton* CRadioGroup::ButtonAt(std::size_t i) const { return PwrCast<NRadioButton>(SubviewAt(i)); }

// Runs through all subviews, because the toolkit needs the whole set of windows to clear the
// others when one is checked. If several match, each is broadcast and the last stays selected; if
// none matches, the selection is unchanged.
template <class Match>
void CRadioGroup::Select(Match match)
{
    if (WINDOW w = GetXVTWindow())
        xvt_dwin_set_clip(w, nullptr);
    std::vector<WINDOW> windows;
    CView* last = nullptr;
    for (std::size_t i = 0; i < SubviewCount(); ++i) {
        CView* b = SubviewAt(i);
        windows.push_back(b->GetOwnXVTWindow());
        if (match(b)) {
            selectedId_ = b->GetId();
            last = b;
            if (GetController())
                NotifyController(20002, b->GetTitle());
        }
    }
    if (last && last->GetOwnXVTWindow())
        xvt_ctl_check_radio_button(last->GetOwnXVTWindow(), windows.data(), static_cast<int>(windows.size()));
}

void CRadioGroup::SelectById(long id)
{
    Select([id](CView* b) { return b->GetId() == id; });
}

void CRadioGroup::SelectByTitle(const CString& title)
{
    Select([&title](CView* b) { return b->GetTitle() == title; });
}

void CRadioGroup::Arrange(long margin)
{
    margin_ = margin;
    // This unit rectangle only counts for an empty group, which with margin 2 shrinks to 5 by 5.
    CRect u(0, 0, 1, 1);
    bool any = false;
    for (std::size_t i = 0; i < SubviewCount(); ++i) {
        CRect f = SubviewAt(i)->GetFrame();
        u = any ? u.Union(f) : f;
        any = true;
    }
    CRect f = GetFrame();
    CRect nf(f.left, f.top, f.left + u.Width() + 2 * margin, f.top + u.Height() + 2 * margin);
    SetFrame(nf);
    // Moves the buttons' common top-left corner to the margin. With margin 2 and buttons covering
    // 60 by 30 from (10, 5), the frame becomes 64 by 34 and each button shifts by (-8, -3).
    CPoint d(margin - u.left, margin - u.top);
    for (std::size_t i = 0; i < SubviewCount(); ++i) {
        CView* b = SubviewAt(i);
        CRect bf = b->GetFrame();
        bf.Offset(d);
        b->Resize(bf);
    }
    // Subviews keep the group's new place as their origin.
    for (std::size_t i = 0; i < SubviewCount(); ++i) {
        CView* b = SubviewAt(i);
        b->MoveOriginAll(GetSubviewOrigin() - b->GetOrigin());
    }
}

long CRadioGroup::AddButton(const CPoint& position, const CString& title, long command, long attributes, long glue)
{
    CUnits* u = GetUnits();
    // The box size comes from the toolkit, with 13 pixels as the fallback when it reports nothing
    // usable.
    long box = xvt_vobj_get_attr(xvt_vobj_get_attr(NULL_WIN, 300), 205);
    if (box <= 0)
        box = 13;
    long textWidth = 0;
    if (const CEnvironment* env = GetEnvironment())
        textWidth = xvt_font_get_text_width(env->GetFont().GetXvtFont(), title.c_str(), -1);
    // The native button draws its title in a face of its own: it keeps the room that needs.
    const long width = std::max<long>(box + textWidth, xvt_ctl_get_fit_width(WC_RADIOBUTTON, title.c_str()));
    // Measurements so far are in pixels; the frame needs the group's units where it has any.
    float w = u ? u->PixelsToUnitsX(width) : static_cast<float>(width);
    float h = u ? u->PixelsToUnitsY(box) : static_cast<float>(box);
    // A position inside the margin is pushed out to it: with margin 2, x = 0 becomes 2.
    float x = position.x < margin_ ? static_cast<float>(margin_) : position.x;
    float y = position.y < margin_ ? static_cast<float>(margin_) : position.y;
    CRect bf(x, y, x + w, y + h);
    CRect f = GetFrame();
    // The button's frame is relative to the group, so it is shifted by the group's corner before
    // the union. The group only grows here and gets no extra margin on the right or bottom.
    CRect grown = f.Union(CRect(f.left + bf.left, f.top + bf.top, f.left + bf.right, f.top + bf.bottom));
    if (grown != f)
        SetFrame(grown);
    NRadioButton* b = new NRadioButton(this, bf, this, attributes, title);
    b->SetGlue(glue);
    b->SetCommand(command);
    return b->GetId();
}

// String ids and commands count up together from their first values. The select argument counts
// from 1, so 2 selects the second button and 0 selects none.
void CRadioGroup::AddButtons(long firstStringId, long count, long firstCommand, long attributes, long select,
                             float spacing, short vertical)
{
    CPoint pos(margin_, margin_);
    long selectId = -1;
    for (long i = 0; i < count; ++i) {
        long id = AddButton(pos, CString(firstStringId + i), firstCommand + i, attributes, 0);
        if (i + 1 == select)
            selectId = id;
        // The next position follows from the frame the button really got, including its measured
        // width and any push to the margin.
        CView* b = FindSubviewById(id);
        CRect f = b ? b->GetFrame() : CRect();
        if (vertical)
            pos.y = f.bottom + spacing;
        else
            pos.x = f.right + spacing;
    }
    if (selectId != -1)
        SelectById(selectId);
}

void CRadioGroup::RemoveButton(long id)
{
    // -1 marks "no selection" and is not accepted as a button id.
    if (id == -1)
        return;
    for (std::size_t i = 0; i < SubviewCount(); ++i) {
        CView* b = SubviewAt(i);
        if (b->GetId() == id) {
            delete b;
            if (selectedId_ == id)
                selectedId_ = -1;
            // Leaves at once, so the index is not used again after the deletion.
            return;
        }
    }
}

// Answers 0, not -1, when no radio button lies at the point.
long CRadioGroup::GetButtonIdAt(const CPoint& p)
{
    CView* v = FindSubview(p);
    return PwrIsKindOf<NRadioButton>(v) ? v->GetId() : 0;
}

void CRadioGroup::DoNotify(long kind, long code, CObjectRWC* data)
{
    // A value broadcast with code 20002 selects the button with that title and goes no further;
    // anything else is left to the base class.
    if (kind == 0 && code == 20002)
        if (CTdiValue* v = PwrCast<CTdiValue>(data)) {
            SelectByTitle(v->GetText());
            return;
        }
    CSubview::DoNotify(kind, code, data);
}

void CRadioGroup::DoCommand(long command, CObjectRWC* data)
{
    // Command 20011 sends the selected button's title to the controller again, then still
    // continues to the base class.
    if (command == 20011 && GetController()) {
        for (std::size_t i = 0; i < SubviewCount(); ++i)
            if (SubviewAt(i)->GetId() == selectedId_ && selectedId_ != -1) {
                NotifyController(20002, SubviewAt(i)->GetTitle());
                break;
            }
    }
    CSubview::DoCommand(command, data);
}

void CRadioGroup::Draw(const CRect& clip)
{
    CSubview::Draw(clip);
    if (IsVisible() && optionWord_ != 0) {
        WINDOW w = GetXVTWindow();
        if (!w)
            return;
        DRAW_CTOOLS t = GetEnvironment()->GetDrawTools();
        // The hollow brush keeps the outline, drawn after the buttons, from painting over them.
        t.brush.pat = PAT_HOLLOW;
        xvt_dwin_set_draw_ctools(w, &t);
        RCT r;
        CRectToRct(GetGlobalFrame(), &r);
        xvt_dwin_draw_rect(w, &r);
    }
}
