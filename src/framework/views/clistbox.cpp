/*
 * Shows a scrollable, one-column list of text items and keeps a controller informed of its
 * contents and selection. Each item is a text view held twice, at position i in items_ and in row
 * i of grid_, so code that changes one must change the other in step. Mouse, type-ahead keys and
 * controller messages end in SetSelectedView, which reports the new choice, while Highlight only
 * changes how an item looks. Relayout derives the cell size from the font and needs grid_ and
 * savedHeight_ to be set first, which is why the constructors run in that order.
 */
#include <cstring>

#include "framework/core/CWindow.h"
#include "framework/core/CViewGeometry.h"
#include "framework/core/StandardFactories.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/views/CListBox.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CTdiValue.h"
#include "power/CUnits.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CListBox, 20010, "CListBox", CScroller)

namespace {
// Null when there is no class library or factory manager yet; MakeGrid and MakeItem then build the
// plain classes themselves.
KitViewFactory* KitViews()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g && g->GetFactoryMgr() ? static_cast<KitViewFactory*>(g->GetFactoryMgr()->Get<ViewPartsMaker>(4)) : nullptr;
}

// The texts a value carries: its list, else its text.
std::vector<CString> Elements(const CTdiValue* v)
{
    // The result has at least one element: a value with an empty list yields its text, even if
    // that is blank. A 20007 message carrying a value therefore leaves at least one row.
    if (!v->GetList().empty())
        return v->GetList();
    return {v->GetText()};
}
}  // namespace

float CListBox::PixelsX(long px) const
{
    // Without units, one pixel counts as one unit, so sizes can be computed in either case.
    CUnits* u = GetUnits();
    return u ? u->PixelsToUnitsX(px) : static_cast<float>(px);
}

float CListBox::PixelsY(long px) const
{
    CUnits* u = GetUnits();
    return u ? u->PixelsToUnitsY(px) : static_cast<float>(px);
}

CListBox::CListBox(CSubview* enclosure, const CRect& frame) : CScroller(enclosure, frame, 0, 0)
{
    savedHeight_ = frame.Height();
    MakeGrid();
    Relayout();
}

CListBox::CListBox(CWindow* window, float virtualWidth, float virtualHeight)
    : CScroller(window, virtualWidth, virtualHeight)
{
    savedHeight_ = GetFrame().Height();
    // SetFrame records the final height in savedHeight_, and SetGlue measures with that height.
    // The lasting glue is therefore set last, after the frame has been settled.
    SetGlue(0);
    MakeGrid();
    SetFrame(window->GetFrame());
    Relayout();
    SetGlue(-1);
}

CListBox::CListBox(const CListBox& other) : CScroller(other)
{
    // The copy builds its own grid instead of taking the other's pointer, because each destructor
    // deletes its grid_.
    savedHeight_ = GetFrame().Height();
    MakeGrid();
    Relayout();
}

CListBox& CListBox::operator=(const CListBox& other)
{
    if (this == &other)
        return *this;
    CScroller::operator=(other);
    // Only the cell size is taken from the other grid. Assigning the pointer would leave two list
    // boxes deleting one grid.
    if (grid_ && other.grid_)
        grid_->SetCellSize(other.grid_->GetDefaultWidth(), other.grid_->GetDefaultHeight());
    SetCommand(other.GetCommand());
    SetSecondCommand(other.GetSecondCommand());
    integralHeight_ = other.integralHeight_;
    savedHeight_ = other.savedHeight_;
    return *this;
}

// The one-column grid at (1, 1) pixel with one cell as large as the visible area less a pixel.
void CListBox::MakeGrid()
{
    CRect vis = GetVisibleArea();
    float w = vis.Width() - PixelsX(1), h = vis.Height() - PixelsY(1);
    CPoint at(PixelsX(1), PixelsY(1));
    // A registered factory can supply its own grid class; either way this object owns the result
    // and deletes it in the destructor.
    if (KitViewFactory* f = KitViews())
        grid_ = f->MakeFixedGrid(this, at, h, w, 1, 1);
    else
        grid_ = new CFixedGrid(this, at, h, w, 1, 1);
    grid_->SetUp(1, 5, 0, 0, 1, 0);
}

CListBox::~CListBox()
{
    // The items were created with grid_ as their enclosure, so the list lets go of its pointers
    // before the grid is deleted.
    items_.clear();
    delete grid_;
    grid_ = nullptr;
}

CText* CListBox::MakeItem(const CString& text)
{
    // The view starts with an empty frame because its size can be asked for only once it holds the
    // text. The width is the text width cut to a whole number, but at least the visible width, so
    // a short text still fills the row.
    CText* item = nullptr;
    if (KitViewFactory* f = KitViews())
        item = f->MakeText(grid_, CRect(0, 0, 0, 0), text);
    else
        item = new CText(grid_, CRect(0, 0, 0, 0), text);
    float w = std::max(static_cast<float>(static_cast<long>(item->GetTextWidth())), GetVisibleArea().Width());
    item->SetFrame(CRect(0, 0, w, item->GetTextHeight()));
    item->SetFixedSize(1);
    return item;
}

void CListBox::AdjustVirtualArea()
{
    // The virtual area reaches from the origin to the furthest right and bottom edge of the
    // subviews: frames ending at 120 and 90 give a width of 120. SetVirtualSize is called only
    // when a value differs.
    float right = 0, bottom = 0;
    for (std::size_t i = 0; i < SubviewCount(); ++i) {
        CRect f = SubviewAt(i)->GetFrame();
        right = std::max(right, f.right);
        bottom = std::max(bottom, f.bottom);
    }
    if (right != GetVirtualWidth() || bottom != GetVirtualHeight())
        SetVirtualSize(right, bottom);
}

// Items.

void CListBox::InsertItem(const CString& text, int index, short replace)
{
    // A negative index is ignored, one at or past the end appends, and one inside the list either
    // replaces that item or pushes the rest down. The controller then receives the complete list,
    // not just the change.
    if (index < 0)
        return;
    CText* item = MakeItem(text);
    int count = GetItemCount();
    if (index >= count) {
        items_.append(item);
        grid_->SetDimensions(1, index + 1, 1);
        grid_->SetView(item, index, 0);
    } else if (replace) {
        CView* old = ItemAt(index);
        items_.removeAt(static_cast<std::size_t>(index));
        items_.insertAt(static_cast<std::size_t>(index), item);
        grid_->RemoveView(index, 0);
        grid_->SetView(item, index, 0);
        // The selection is cleared while the old view still exists; otherwise the selected view
        // would be a dangling pointer after the delete.
        if (old == GetSelectedView())
            SetSelectedView(nullptr);
        delete old;
    } else {
        grid_->SetDimensions(1, count + 1, 1);
        // Rows move from the bottom up so that each target row is already free. With 4 items and
        // index 1, rows 3, 2 and 1 go to 4, 3 and 2, and row 1 is then empty for the new item.
        for (int r = count - 1; r >= index; --r)
            if (CView* v = grid_->RemoveView(r, 0))
                grid_->SetView(v, r + 1, 0);
        grid_->SetView(item, index, 0);
        items_.insertAt(static_cast<std::size_t>(index), item);
    }
    AdjustVirtualArea();
    if (GetController())
        NotifyItems(20007);
}

void CListBox::RemoveItem(int index)
{
    int count = GetItemCount();
    if (index < 0 || index >= count)
        return;
    CView* item = ItemAt(index);
    items_.removeAt(static_cast<std::size_t>(index));
    if (item == GetSelectedView())
        SetSelectedView(nullptr);
    grid_->RemoveView(index, 0);
    delete item;
    // The rows below close the gap from the top down, each into the row just vacated: removing row
    // 1 of 4 moves 2 to 1 and 3 to 2. A row without a view means that items_ and the grid
    // disagree, which is fatal. The grid is shortened only after the last row has moved.
    for (int r = index + 1; r < count; ++r) {
        CView* v = grid_->RemoveView(r, 0);
        if (!v)
            PwrFatalError(800, "XVTPatch/clistbox", 262);
        grid_->SetView(v, r - 1, 0);
    }
    grid_->SetDimensions(1, count - 1, 1);
    AdjustVirtualArea();  // a shorter list also shrinks the area that can be scrolled to
    if (GetController())
        NotifyItems(20007);
}

int CListBox::GetSelectedIndex() const
{
    CView* sel = GetSelectedView();
    if (!sel)
        return -1;
    // The search compares pointers, not titles, so items with equal texts are told apart.
    for (int i = 0; i < GetItemCount(); ++i)
        if (ItemAt(i) == sel)
            return i;
    return -1;
}

int CListBox::FindItem(const CString& text) const
{
    // An exact match is needed, and the first of several equal titles wins.
    for (int i = 0; i < GetItemCount(); ++i)
        if (ItemAt(i)->GetTitle() == text)
            return i;
    return -1;
}

CString CListBox::GetItemText(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return CGlobalClassLib::GetNullString();
    return ItemAt(index)->GetTitle();
}

// Selection.

void CListBox::Highlight(CView* item, bool on)
{
    // A null item, as when nothing is selected, fails the cast and is ignored, so callers can pass
    // GetSelectedView() unchecked.
    if (auto* t = dynamic_cast<CText*>(item)) {
        if (on)
            t->Select();
        else
            t->Deselect();
    }
}

void CListBox::SetSelectedView(CView* view)
{
    // The base class stores the selection first because GetSelectedIndex reads it back for the
    // message below. A selection is reported twice, as title and as index; clearing it sends 20003
    // with an empty string.
    CScroller::SetSelectedView(view);
    if (!GetController())
        return;
    if (view) {
        NotifyController(20002, view->GetTitle());
        CTdiIntegerValue index(GetSelectedIndex());
        NotifyController(20100, &index);
    } else {
        NotifyController(20003, CString());
    }
}

void CListBox::Deselect()
{
    if (CView* sel = GetSelectedView()) {
        Highlight(sel, false);
        SetSelectedView(nullptr);
    }
}

void CListBox::SelectItem(int index, short select)
{
    // The old selection goes first, even when the index turns out to be out of range, so an
    // invalid index such as -1 leaves nothing selected.
    Deselect();
    if (index < 0 || index >= GetItemCount())
        return;
    CText* item = ItemAt(index);
    if (select) {
        SetSelectedView(item);
        Highlight(item, true);
        ScrollToItem(index);
    } else {
        SetSelectedView(nullptr);
        Highlight(item, false);
    }
}

CView* CListBox::GetAdjacentItem(int direction) const
{
    // Null when nothing is selected or the selection is already at that end of the list; it does
    // not wrap round.
    int i = GetSelectedIndex();
    if (i < 0)
        return nullptr;
    int j = direction < 0 ? i - 1 : i + 1;
    if (j < 0 || j >= GetItemCount())
        return nullptr;
    return ItemAt(j);
}

void CListBox::ScrollToItem(int index)
{
    // The origin's y is zero or negative once scrolled down. With rows of 16 and y at -48 the
    // first visible row is 3, and a frame height of 80 without a horizontal bar makes row 7 the
    // last.
    CPoint o = GetScrollOrigin();
    if (index == 0) {
        o.y = 0;
        SetScrollOrigin(o);
        return;
    }
    float row = grid_->GetDefaultHeight();
    if (row <= 0)
        return;
    int count = GetItemCount();
    int first = static_cast<int>(-(o.y / row));
    float allowance = 0;
    if (GetHBar())
        allowance = static_cast<float>(static_cast<long>(PixelsY(xvt_vobj_get_attr(NULL_WIN, ATTR_HSCROLL_HEIGHT))));
    int last = static_cast<int>((GetFrame().Height() - allowance) / row + first - 1);
    if (last >= count - 1)
        last = count - 1;
    // The list moves only as far as needed. Continuing with first 3 and last 7, item 1 adds 32 to
    // y and becomes the top row, while item 9 subtracts 32 and becomes the bottom row. An item
    // already in view causes no scrolling.
    if (index >= 1 && index < first) {
        o.y += (first - index) * row;
        SetScrollOrigin(o);
    } else if (index > last && index < count) {
        o.y += (last - index) * row;
        SetScrollOrigin(o);
    }
}

// Mouse.

CText* CListBox::ItemUnder(const CPoint& local) const
{
    // The grid is searched in global coordinates, so the local point is converted first. The
    // result is null when no text view lies there.
    CPoint w = local;
    LocalToGlobal(w, this);
    return dynamic_cast<CText*>(grid_->FindViewAt(w));
}

void CListBox::MouseDown(CPoint p, short, short, short)
{
    CText* item = ItemUnder(p);
    if (!item)
        return;
    // Tracking starts only when the press hits an item, so MouseMove ignores drags that began on
    // empty space. The pointer stays trapped until MouseUp releases it.
    tracking_ = 1;
    if (CWindow* w = GetWindow())
        w->TrapPointer(this);
    Highlight(GetSelectedView(), false);
    SetSelectedView(item);
    Highlight(item, true);
    DoCommand(GetCommand(), this);
}

void CListBox::MouseMove(CPoint p, short, short, short)
{
    if (!tracking_)
        return;
    CPoint rel = p;
    rel += GetScrollOrigin();
    // The probe uses a fixed x just inside the left edge, so moving the pointer sideways off the
    // list does not lose the row.
    CPoint probe(PixelsX(1), p.y);
    CView* item = ItemUnder(probe);
    // Above or below the items the selection steps by one neighbour per mouse move, and AutoScroll
    // follows. At either end the neighbour is null and the selection stays.
    if (!item)
        item = GetAdjacentItem(p.y <= 0 ? -1 : 1);
    if (item && item != GetSelectedView()) {
        Highlight(GetSelectedView(), false);
        SetSelectedView(item);
        Highlight(item, true);
        DoCommand(GetCommand(), this);
    }
    AutoScroll(rel);
}

void CListBox::MouseUp(CPoint, short, short, short)
{
    if (CWindow* w = GetWindow())
        w->ReleasePointer();
    tracking_ = 0;
}

void CListBox::MouseDouble(CPoint p, short, short, short)
{
    CText* item = ItemUnder(p);
    if (!item)
        return;
    Highlight(GetSelectedView(), false);
    SetSelectedView(item);
    Highlight(item, true);
    DoCommand(GetSecondCommand(), this);
}

void CListBox::AutoScroll(const CPoint& p)
{
    CRect vis = GetVisibleArea();
    // Each axis gets the distance by which the point lies outside the visible area, or 0 inside
    // it. With a width of 100, x at 120 gives 20, x at 50 gives 0 and x at -5 gives -5.
    float dx = p.x - vis.Width();
    if (dx < 0) {
        dx = p.x;
        if (p.x > 0)
            dx = 0;
    }
    float dy = p.y - vis.Height();
    if (dy < 0) {
        dy = p.y;
        if (p.y > 0)
            dy = 0;
    }
    if (dx != 0 || dy != 0)
        ScrollBy(dx, dy);
}

// Type-ahead.

void CListBox::DoKey(const KeyEvent& key)
{
    // The typed character is compared in both cases with the first character of each title. The
    // search starts at the top each time, so repeating a key selects the same first match and does
    // not move on to the next.
    char mb[4] = {};
    xvt_str_convert_wc_to_mb(mb, key.GetCode());
    char other[8] = {};
    if (xvt_str_is_lower(mb))
        xvt_str_convert_to_upper(mb, other, 2);
    else
        xvt_str_convert_to_lower(mb, other, 2);
    for (int i = 0; i < GetItemCount(); ++i) {
        CString title = ItemAt(i)->GetTitle();
        const char* t = title.c_str();
        if (xvt_str_compare_n_char(t, mb, 1) == 0 || xvt_str_compare_n_char(t, other, 1) == 0) {
            SelectItem(i, 1);
            return;
        }
    }
}

// Geometry and fonts.

void CListBox::Relayout()
{
    // Without a native window there is no font to measure, so the row height comes out as 0 and
    // the width as the 5 pixel margin. ScrollToItem and SetFrame check for a row height of 0
    // before dividing by it.
    long rowPx = 0, widest = 0;
    if (WINDOW w = GetXVTWindow()) {
        xvt_dwin_set_font(w, GetEnvironment()->GetFont().GetXvtFont());
        int leading = 0, ascent = 0, descent = 0;
        xvt_dwin_get_font_metrics(w, &leading, &ascent, &descent);
        // Two pixels are added to the font's line height: leading 2, ascent 11 and descent 3 give
        // rows of 18 pixels.
        rowPx = leading + ascent + descent + 2;
        for (int i = 0; i < GetItemCount(); ++i)
        {
            CString title = ItemAt(i)->GetTitle();
            widest = std::max<long>(widest, xvt_dwin_get_text_width(w, title.c_str(), -1));
        }
    }
    long colPx = widest + 5;
    grid_->SetCellSize(PixelsX(colPx), PixelsY(rowPx));
    CRect f = GetFrame();
    // The height starts again from savedHeight_, the height before SetFrame trims it, so that
    // repeated layouts do not shrink the list step by step.
    f.SetHeight(savedHeight_);
    Resize(f);
    if (GetVBar())
        SetVScrollSteps(grid_->GetDefaultHeight(), GetVisibleArea().Height());
    CRect vis = GetVisibleArea();
    CPoint o = GetScrollOrigin();
    CPoint before = o;
    // The origin is pulled back so that no blank space shows past the end, then capped at 0. The
    // order matters: with a visible height of 100, a virtual height of 300 turns -250 into -200,
    // while a virtual height of 60 first gives 40 and the cap brings it to 0.
    if (o.x + GetVirtualWidth() < vis.Width())
        o.x = vis.Width() - GetVirtualWidth();
    if (o.x > 0)
        o.x = 0;
    if (o.y + GetVirtualHeight() < vis.Height())
        o.y = vis.Height() - GetVirtualHeight();
    if (o.y > 0)
        o.y = 0;
    if (!(o == before))
        ScrollTo(o);
    UpdateScrollBars();
    AdjustVirtualArea();
}

void CListBox::SetItemSize(float width, float height)
{
    for (int i = 0; i < GetItemCount(); ++i) {
        CText* t = ItemAt(i);
        CRect f = t->GetFrame();
        f.SetWidth(width);
        f.SetHeight(height);
        t->Resize(f);
    }
}

void CListBox::SetFrame(const CRect& rIn)
{
    CRect r = rIn;
    CRect old = GetFrame();
    if (grid_)
        grid_->MoveOriginAll(CPoint(r.left - old.left, r.top - old.top));
    // The requested height is kept before any trimming, since Relayout and SetGlue work from it.
    savedHeight_ = r.Height();
    bool changed = r.Height() != old.Height();
    if (integralHeight_ && changed && grid_) {
        CUnits* u = GetUnits();
        long rowPx = u ? u->UnitsToPixelsY(grid_->GetDefaultHeight()) : static_cast<long>(grid_->GetDefaultHeight());
        long hPx = u ? u->UnitsToPixelsY(savedHeight_) : static_cast<long>(savedHeight_);
        if (rowPx > 0) {
            // Trimming is done in whole pixels: rows of 16 and a height of 100 give 100 % 16 + 1 =
            // 5, leaving 95. An unchanged height skips this block, so setting the same frame again
            // does not trim twice.
            long trim = hPx % rowPx + 1;
            r.bottom -= PixelsY(trim);
        }
    }
    CScroller::SetFrame(r);
    if (!grid_)
        return;
    // Cells follow the visible width less two pixels but do not drop below the grid's default
    // width, so a narrow frame leaves long texts to be scrolled to.
    float cell = GetVisibleArea().Width() - PixelsX(2);
    if (cell < grid_->GetDefaultWidth())
        cell = grid_->GetDefaultWidth();
    grid_->SetCellSize(cell, grid_->GetDefaultHeight());
    SetItemSize(cell, grid_->GetDefaultHeight());
}

void CListBox::SetIntegralHeight(short on)
{
    integralHeight_ = on;
    SetFrame(GetFrame());
}

void CListBox::SetFont(const CFont& font, short inherited)
{
    CScroller::SetFont(font, inherited);
    // The grid takes the font before Relayout measures the rows and titles anew.
    if (grid_)
        grid_->SetFontAll(font, inherited);
    Relayout();
}

void CListBox::DoVScroll(int action, long position)
{
    // Thumb positions are rounded down to a whole line step so that a row starts at the top edge:
    // with a step of 16 pixels, 50 becomes 48. Tracking events are dropped unless thumb tracking
    // is on; other actions pass through unchanged.
    if ((action == SC_THUMB || action == SC_THUMBTRACK) && GetVBar()) {
        if (action == SC_THUMBTRACK && !IsThumbTracking())
            return;
        CUnits* u = GetUnits();
        long line = u ? u->UnitsToPixelsY(GetVBar()->GetLineStep()) : static_cast<long>(GetVBar()->GetLineStep());
        long px = u ? u->UnitsToPixelsY(position) : position;
        if (line > 0)
            px -= px % line;
        position = static_cast<long>(PixelsY(px));
    }
    CScroller::DoVScroll(action, position);
}

void CListBox::SetGlue(long kind)
{
    // The glue measures the full height; setting the frame through SetFrame would glue again.
    CRect keep = GetFrame();
    CRect f = keep;
    f.SetHeight(savedHeight_);
    // StoreFrame is used for both the temporary and the restored frame, so the trimming and cell
    // resizing in SetFrame do not run.
    StoreFrame(f);
    CView::SetGlue(kind);
    StoreFrame(keep);
}

// Controller.

void CListBox::NotifyItems(long code)
{
    std::vector<CString> texts;
    for (int i = 0; i < GetItemCount(); ++i)
        texts.push_back(ItemAt(i)->GetTitle());
    // The value lives on the stack, so the pointer handed to the controller is good only during
    // the call. The index in it is -1 when nothing is selected.
    CTdiListValue list(texts, GetSelectedIndex(), this);
    NotifyController(code, &list);
}

void CListBox::DoCommand(long command, CObjectRWC* data)
{
    // This command makes the list resend its whole state: the items, the selected title if there
    // is one, and the index. The base class handles the command afterwards as well.
    if (command == 20011 && GetController()) {
        NotifyItems(20007);
        if (CView* sel = GetSelectedView())
            NotifyController(20002, sel->GetTitle());
        CTdiIntegerValue index(GetSelectedIndex());
        NotifyController(20100, &index);
    }
    CView::DoCommand(command, data);
}

void CListBox::DoNotify(long kind, long code, CObjectRWC* data)
{
    if (kind == 0) {
        CTdiValue* v = PwrCast<CTdiValue>(data);
        switch (code) {
        case 20002:
            // An integer selects by position, any other value by title. The item already selected
            // is skipped in the title search, so being told its own text again does not reselect
            // it. Without a match the message goes on to the base class.
            if (PwrIsKindOf<CTdiIntegerValue>(v)) {
                SelectItem(static_cast<int>(v->GetInteger()), 1);
                return;
            }
            if (v)
                for (int i = 0; i < GetItemCount(); ++i)
                    if (ItemAt(i) != GetSelectedView() && ItemAt(i)->GetTitle() == v->GetText()) {
                        SelectItem(i, 1);
                        return;
                    }
            break;
        case 20003:
            if (CView* sel = GetSelectedView())
                sel->Invalidate(CGlobalClassLib::GetNullRect());
            Deselect();
            return;
        case 20006:
            while (GetItemCount() > 0)
                RemoveItem(0);
            Invalidate(CGlobalClassLib::GetNullRect());
            return;
        case 20007:
            if (v) {
                std::vector<CString> texts = Elements(v);
                // Existing rows are replaced in place and the surplus is then dropped from the
                // end, where no rows need shifting. Going from 5 items to 3 replaces rows 0 to 2
                // and removes rows 4 and 3.
                int i = 0;
                for (; i < static_cast<int>(texts.size()); ++i)
                    InsertItem(texts[static_cast<std::size_t>(i)], i, 1);
                while (GetItemCount() > i)
                    RemoveItem(GetItemCount() - 1);
            }
            Invalidate(CGlobalClassLib::GetNullRect());
            return;
        case 20008:
            if (v)
                for (const CString& t : Elements(v)) {
                    InsertItem(t, GetItemCount(), 1);
                    ItemAt(GetItemCount() - 1)->Invalidate(CGlobalClassLib::GetNullRect());
                }
            return;
        case 20104:
        case 20105: {
            int i = GetSelectedIndex();
            // With no selection the message goes to the base class; at the first or last item it
            // is consumed without effect.
            if (i < 0)
                break;
            int j = code == 20104 ? i + 1 : i - 1;
            if (j >= 0 && j < GetItemCount()) {
                Deselect();
                SelectItem(j, 1);
            }
            return;
        }
        case 20106:
            if (GetItemCount() > 0) {
                Deselect();
                SelectItem(0, 1);
            }
            return;
        case 20107:
            if (GetItemCount() > 0) {
                Deselect();
                SelectItem(GetItemCount() - 1, 1);
            }
            return;
        default:
            break;
        }
    }
    CView::DoNotify(kind, code, data);
}

short CListBox::Initialize(const std::vector<CString>* texts, bool hBar, bool vBar, short thumbTracking, long command,
                           long secondCommand, short visible, long glue)
{
    // The list must still be empty here, because the grid is sized for these texts alone while
    // rows are numbered from GetItemCount(). Filling the grid directly avoids the notification
    // InsertItem would send for each text; one message at the end covers them all.
    if (texts) {
        grid_->SetDimensions(1, static_cast<int>(texts->size()), 1);
        int row = GetItemCount();
        for (const CString& t : *texts) {
            CText* item = MakeItem(t);
            grid_->SetView(item, row++, 0);
            items_.append(item);
        }
    }
    SetCommand(command);
    SetSecondCommand(secondCommand);
    short result = SetScrollBars(hBar, vBar, thumbTracking, grid_->GetDefaultHeight(), GetFrame().Height(), visible,
                                 glue);
    // The steps are set again once the bars exist, with the visible height as the page in place of
    // the full frame height.
    if (GetVBar())
        SetVScrollSteps(grid_->GetDefaultHeight(), GetVisibleArea().Height());
    savedHeight_ = GetFrame().Height();
    Relayout();
    if (GetController())
        NotifyItems(20007);
    return result;
}
