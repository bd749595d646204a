#include "gallerywin/GalleryViews.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "XVTCustom/CNativeTextEdit.h"
#include "XVTCustom/CScroller.h"
#include "XVTCustom/CWindow.h"
#include "XVTPatch/CController.h"
#include "XVTPatch/KeyEvent.h"
#include "classlib/CGlobalClassLib.h"
#include "classlib/CKitViews.h"
#include "exchange/transfer/DragManager.h"
#include "gallerywin/GalleryDropTarget.h"
#include "foundation/String.h"
#include "gallery/AlbumDoc.h"
#include "gallerywin/AlbumWin.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "power/CEnvironment.h"
#include "xvt/xvt.h"

namespace {

constexpr long kEndTitleEdit = 8564;
constexpr long kInfoReleased = 8603;
constexpr long kInfoPressed = 8604;

uint32_t Kind(const char (&k)[5])
{
    return (uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16) | (uint32_t(uint8_t(k[2])) << 8) |
           uint32_t(uint8_t(k[3]));
}

String ResText(long id)
{
    String s;
    LoadResString(s, id);
    return s;
}

RCT ToRct(const CRect& r)
{
    RCT out{};
    CRectToRct(r, &out);
    return out;
}

bool Overlaps(const CRect& a, const CRect& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The subviews of a view, as a list.
std::vector<CView*> SubviewsOf(const CView* view)
{
    std::vector<CView*> out;
    const auto* sub = dynamic_cast<const CSubview*>(view);
    RWOrdered* list = sub ? sub->GetSubviews() : nullptr;
    for (std::size_t i = 0; list && i < list->entries(); ++i)
        if (auto* v = dynamic_cast<CView*>(static_cast<CObjectRWC*>(list->at(i))))
            out.push_back(v);
    return out;
}

// The first view titled so, searched depth first below the view.
CView* FindTitled(const CView* view, const std::string& title)
{
    for (CView* v : SubviewsOf(view)) {
        if (std::string(v->GetTitle().str()) == title)
            return v;
        if (CView* deeper = FindTitled(v, title))
            return deeper;
    }
    return nullptr;
}

// Moves a view's top-left corner (enclosure coordinates), its subviews with it.
void MoveView(CView* view, const CPoint& to)
{
    const CRect old = view->GetFrame();
    const CPoint delta(to.x - old.left, to.y - old.top);
    view->SetFrame(CRect(to.x, to.y, to.x + old.Width(), to.y + old.Height()));
    for (CView* v : SubviewsOf(view))
        v->MoveOriginAll(delta);
}

}  // namespace

TAlbumDoc* AlbumDocOf(const CView* view)
{
    CWindow* w = view ? view->GetWindow() : nullptr;
    return w ? dynamic_cast<TAlbumDoc*>(w->GetDocument()) : nullptr;
}

bool TAlbumDropSite::AcceptsKind(TAlbumDoc* doc, uint32_t kind, bool fromProjects, bool singleImage)
{
    if (kind == Kind("FILE"))
        return true;
    if (kind != Kind("SOSL") && kind != Kind("AIMG"))
        return false;
    TAlbumNode* tab = doc ? doc->GetOpenTab() : nullptr;
    if (!tab)
        return false;
    if (std::string(tab->GetTitle().CStr()) == ResText(1300).CStr())
        return kind == Kind("SOSL") || fromProjects;
    return kind == Kind("AIMG") ? !fromProjects : singleImage;
}

// ---- bevel painters ----

void BevelPainter::Paint()
{
    if (view_)
        Paint(view_->GetGlobalFrame());
}

void BevelPainter::Paint(const CRect& frame)
{
    WINDOW w = view_ ? view_->GetXVTWindow() : NULL_WIN;
    if (!w)
        return;
    const RCT r = ToRct(frame);
    CPEN pen{};
    pen.width = 1;
    pen.pat = PAT_SOLID;
    pen.style = P_SOLID;
    xvt_dwin_set_draw_mode(w, M_COPY);
    for (const Line& line : Lines(r.top, r.left, r.bottom, r.right)) {
        pen.color = colors_[line.colour];
        xvt_dwin_set_cpen(w, &pen);
        xvt_dwin_draw_polyline(w, line.points.data(), int(line.points.size()));
    }
}

namespace {
PNT P(int h, int v) { return PNT{short(v), short(h)}; }
}  // namespace

std::vector<BevelPainter::Line> BevelFramePainter::Lines(int T, int L, int B, int R) const
{
    return {{3, {P(L, B - 1), P(R - 1, B - 1), P(R - 1, T - 1)}},
            {2, {P(L + 1, B - 2), P(R - 2, B - 2), P(R - 2, T)}},
            {1, {P(L, B - 2), P(L, T), P(R - 1, T)}},
            {0, {P(L + 1, B - 3), P(L + 1, T + 1), P(R - 2, T + 1)}}};
}

std::vector<BevelPainter::Line> BevelBottomPainter::Lines(int, int L, int B, int R) const
{
    return {{3, {P(R - 1, B - 2), P(R - 1, B)}},
            {2, {P(R - 2, B - 1), P(R - 2, B)}},
            {1, {P(R - 2, B - 2), P(L, B - 2), P(L, B)}},
            {0, {P(R - 3, B - 1), P(L, B - 1)}}};
}

std::vector<BevelPainter::Line> BevelTabPainter::Lines(int T, int L, int B, int R) const
{
    return {{3, {P(R - 1, T + 3), P(R - 1, B)}},
            {2, {P(R - 2, T + 1), P(R - 2, B)}},
            {1, {P(R - 3, T), P(L + 3, T), P(L, T + 3), P(L, B)}},
            {0, {P(R - 3, T + 1), P(L + 3, T + 1), P(L + 1, T + 3), P(L + 1, B)}}};
}

// ---- container ----

TAlbumContainerView::TAlbumContainerView(CSubview* enclosure, const CRect& frame) : SubviewBase(enclosure, frame) {}

TAlbumContainerView::~TAlbumContainerView()
{
    dropSite_.reset();
    if (controller_) {
        controller_->RemoveDependent(this);
        controller_->RemoveSource(this);
    }
}

void TAlbumContainerView::InitializeSelf()
{
    SubviewBase::InitializeSelf();
    if (TAlbumDoc* doc = AlbumDocOf(this)) {
        controller_ = doc->GetController();
        if (controller_) {
            controller_->AddDependent(this);
            controller_->AddSource(this);
        }
    }
    dropSite_.reset(MakeDropSite());
}

DropTarget* TAlbumContainerView::MakeDropSite() { return MakeImageListDropSite(this); }

DropTarget* TAlbumFolderContainerView::MakeDropSite() { return MakeFolderListDropSite(this); }

TAlbumDoc* TAlbumContainerView::GetDocument() const { return AlbumDocOf(this); }

CScroller* TAlbumContainerView::GetScroller() const { return dynamic_cast<CScroller*>(GetEnclosure()); }

void TAlbumContainerView::DoNotify(long kind, long code, CObjectRWC* data)
{
    (void)kind;
    (void)code;
    (void)data;
    TAlbumDoc* doc = GetDocument();
    CWindow* w = GetWindow();
    if (!doc || !w || !w->IsVisible())
        return;
    LayoutPass(doc->GetAlbum());
}

void TAlbumContainerView::LayoutPass(TAlbum& album)
{
    ResetLayout();
    album.BuildViews(*this);
    FitToContents();
    album.RefreshViews(*this);
    ClampScroll();
    WINDOW w = GetXVTWindow();
    const CRect visible = GetVisibleFrame();
    const CPoint origin = GetGlobalFrame().TopLeft();
    for (const CRect& r : redraw_) {
        CRect g(r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y);
        g = g.Intersection(visible);
        if (w && !g.IsEmpty()) {
            const RCT rct = ToRct(g);
            xvt_dwin_invalidate_rect(w, &rct);
        }
    }
    redraw_.clear();
}

void TAlbumContainerView::ResetLayout()
{
    extent_ = 0;
    next_ = CPoint(GetLeftMargin(), GetTopMargin());
}

TAlbumNodeView* TAlbumContainerView::MakeView(TAlbumNode* node)
{
    CView* made = EnsureViewFactory()->CreateSubview(this, GetItemDescription());
    auto* item = dynamic_cast<TAlbumItemView*>(made);
    if (!item) {
        delete made;
        return nullptr;
    }
    EnsureViewFactory()->CreateSubviews(item, GetItemDescription(), 0, nullptr);
    item->Initialize();
    item->Bind(node);
    return item;
}

void TAlbumContainerView::Add(TAlbumNodeView* view)
{
    if (auto* item = dynamic_cast<TAlbumItemView*>(view)) {
        if (virtualOnly_)
            PlaceVirtually(item);
        else
            PlaceItem(item);
    }
}

void TAlbumContainerView::Refresh(TAlbumNodeView* view)
{
    if (auto* item = dynamic_cast<TAlbumItemView*>(view)) {
        UnqueueRedraw(item);
        if (item->moved || !item->IsChanged())
            item->Redraw();
        item->moved = false;
    }
}

void TAlbumContainerView::BringIntoView(TAlbumNodeView* view)
{
    if (auto* item = dynamic_cast<TAlbumItemView*>(view))
        ScrollIntoView(item);
}

void TAlbumContainerView::QueueRedraw(const CRect& r)
{
    redraw_.insert(r);
}

void TAlbumContainerView::UnqueueRedraw(TAlbumItemView* item)
{
    redraw_.erase(item->GetFrame());
}

void TAlbumContainerView::PlaceItem(TAlbumItemView* item)
{
    const CRect old = item->GetFrame();
    PrepareSlot(old);
    if (!(item->placed && old.TopLeft() == next_)) {
        if (item->placed)
            QueueRedraw(old);
        MoveView(item, next_);
        item->moved = true;
    }
    AdvancePosition(item->GetFrame());
    item->placed = true;
}

void TAlbumContainerView::PlaceVirtually(TAlbumItemView* item)
{
    const CRect old = item->GetFrame();
    PrepareSlot(old);
    const CRect r(next_.x, next_.y, next_.x + old.Width(), next_.y + old.Height());
    AdvancePosition(r);
    if (queryPoint_.y >= r.top && (queryPoint_.y >= r.bottom || queryPoint_.x >= r.right))
        queryResult_ = item;
}

TAlbumItemView* TAlbumContainerView::InsertionItemAt(TAlbum& album, const CPoint& point)
{
    queryPoint_ = point;
    queryResult_ = nullptr;
    ResetLayout();
    virtualOnly_ = true;
    album.BuildViews(*this);
    virtualOnly_ = false;
    return queryResult_;
}

void TAlbumContainerView::ApplySize(const CRect& r)
{
    const CRect old = GetFrame();
    SetFrame(r);
    // The strip the container grew or shrank by is drawn at once: what it grew by shows new
    // items, what it shrank by no longer shows the removed ones.
    if (WINDOW w = GetXVTWindow()) {
        CRect strip = ScrollsHorizontally()
                          ? CRect(std::min(old.right, r.right), r.top - 1, std::max(old.right, r.right),
                                  std::max(old.bottom, r.bottom) + 1)
                          : CRect(r.left, std::min(old.bottom, r.bottom) - 1, std::max(old.right, r.right),
                                  std::max(old.bottom, r.bottom) + 1);
        if (!strip.IsEmpty()) {
            const CPoint o = GetEnclosure() ? GetEnclosure()->GetGlobalFrame().TopLeft() : CPoint();
            CRect g(strip.left + o.x, strip.top + o.y, strip.right + o.x, strip.bottom + o.y);
            if (GetEnclosure())
                g = g.Intersection(GetEnclosure()->GetVisibleFrame());
            if (!g.IsEmpty()) {
                const RCT rct = ToRct(g);
                xvt_dwin_invalidate_rect(w, &rct);
            }
        }
    }
    if (CScroller* s = GetScroller()) {
        s->SetVirtualSize(r.Width(), r.Height());
        s->UpdateScrollBars();
    }
}

void TAlbumContainerView::FitToContents() {}

void TAlbumContainerView::ClampScroll()
{
    CScroller* s = GetScroller();
    if (!s)
        return;
    const CRect v = s->GetVisibleArea();
    const CPoint origin = s->GetScrollOrigin();  // 0 or negative: the content's offset
    CPoint o = origin;
    const float lengths[2] = {GetFrame().Width(), GetFrame().Height()};
    const float visible[2] = {v.Width(), v.Height()};
    float* offsets[2] = {&o.x, &o.y};
    for (int axis = 0; axis < 2; ++axis) {
        float& off = *offsets[axis];
        if (off > 0 || lengths[axis] <= visible[axis])
            off = 0;
        else if (visible[axis] > off + lengths[axis])
            off = visible[axis] - lengths[axis];
    }
    if (o != origin)
        s->SetScrollOrigin(o);
}

void TAlbumContainerView::ScrollIntoView(TAlbumItemView* item)
{
    CScroller* s = GetScroller();
    if (!s || !item)
        return;
    const CRect g = item->GetGlobalFrame();
    const CRect v = s->GetVisibleFrame();
    CPoint o = s->GetScrollOrigin();
    if (ScrollsHorizontally()) {
        if (g.left < v.left)
            o.x += v.left - g.left;
        else if (g.right > v.right)
            o.x -= g.right - v.right;
    } else {
        if (g.top < v.top)
            o.y += v.top - g.top;
        else if (g.bottom > v.bottom)
            o.y -= g.bottom - v.bottom;
    }
    if (o != s->GetScrollOrigin())
        s->SetScrollOrigin(o);
}

void TAlbumContainerView::RemoveSubview(CView* view)
{
    if (view && view->GetEnclosure() == this)
        QueueRedraw(view->GetFrame());
    SubviewBase::RemoveSubview(view);
}

void TAlbumContainerView::SetFrame(const CRect& r)
{
    SubviewBase::SetFrame(r);
    if (CScroller* s = GetScroller())
        s->UpdateScrollBars();
}

void TAlbumContainerView::Draw(const CRect& clip)
{
    SubviewBase::Draw(clip);
    WINDOW w = GetXVTWindow();
    if (!w)
        return;
    DRAW_CTOOLS tools = GetEnvironment()->GetDrawTools();
    tools.brush.pat = PAT_HOLLOW;
    tools.pen.pat = PAT_SOLID;
    tools.pen.width = 1;
    tools.mode = M_COPY;
    xvt_dwin_set_draw_ctools(w, &tools);
    const RCT r = ToRct(GetGlobalFrame());
    const RCT c = ToRct(clip);
    xvt_dwin_set_clip(w, &c);
    xvt_dwin_draw_rect(w, &r);
    xvt_dwin_set_clip(w, nullptr);
}

void TAlbumFolderContainerView::PrepareSlot(const CRect& item)
{
    if (next_.y + item.Height() + GetBottomMargin() > GetFrame().Height())
        next_ = CPoint(extent_ + GetHorizontalGap(), 4);
}

void TAlbumFolderContainerView::AdvancePosition(const CRect& item)
{
    next_.y = item.bottom + GetVerticalGap();
    extent_ = std::max(extent_, item.right);
}

void TAlbumFolderContainerView::FitToContents()
{
    CRect r = GetFrame();
    r.right = r.left + extent_ + GetRightMargin();
    if (r != GetFrame())
        ApplySize(r);
}

TAlbumImageContainerView::TAlbumImageContainerView(CSubview* enclosure, const CRect& frame)
    : TAlbumContainerView(enclosure, frame)
{
}

TAlbumImageContainerView::~TAlbumImageContainerView() = default;

void TAlbumImageContainerView::PrepareSlot(const CRect& item)
{
    if (next_.x + item.Width() + GetRightMargin() > GetFrame().Width())
        next_ = CPoint(GetLeftMargin(), extent_ + GetVerticalGap());
}

void TAlbumImageContainerView::AdvancePosition(const CRect& item)
{
    next_.x = item.right + GetHorizontalGap();
    extent_ = std::max(extent_, item.bottom);
}

void TAlbumImageContainerView::FitToContents()
{
    CRect r = GetFrame();
    r.bottom = r.top + extent_ + GetBottomMargin();
    if (r != GetFrame())
        ApplySize(r);
}

void TAlbumImageContainerView::SetFrame(const CRect& r)
{
    const float old = GetFrame().Width();
    TAlbumContainerView::SetFrame(r);
    if (r.Width() != old)
        if (TAlbumDoc* doc = GetDocument(); doc && GetController())
            doc->RefreshAllViews();
}

// The rubber band over the thumbnails, in the container's coordinates.
class TAlbumMarquee {
public:
    TAlbumMarquee(TAlbumImageContainerView* container, const CPoint& start) : container_(container), start_(start), end_(start) {}
    ~TAlbumMarquee() { Erase(); }
    void MoveTo(const CPoint& p)
    {
        Erase();
        end_ = p;
        DrawBand();
    }
    CRect Rect() const
    {
        return CRect(std::min(start_.x, end_.x), std::min(start_.y, end_.y), std::max(start_.x, end_.x),
                     std::max(start_.y, end_.y));
    }

private:
    void Erase()
    {
        if (shown_)
            DrawBand();
    }
    void DrawBand()
    {
        WINDOW w = container_->GetXVTWindow();
        if (!w)
            return;
        const CPoint o = container_->GetGlobalFrame().TopLeft();
        const CRect r = Rect();
        if (r.IsPoint()) {
            shown_ = false;
            return;
        }
        const int l = int(r.left + o.x), t = int(r.top + o.y), rr = int(r.right + o.x) - 1, b = int(r.bottom + o.y) - 1;
        CPEN pen{};
        pen.width = 1;
        pen.pat = PAT_RUBBER;
        pen.style = P_DOT;
        pen.color = 0x07000000;
        xvt_dwin_set_cpen(w, &pen);
        xvt_dwin_set_draw_mode(w, M_XOR);
        const RCT clip = ToRct(container_->GetVisibleFrame());
        xvt_dwin_set_clip(w, &clip);
        const PNT pts[5] = {PNT{short(t), short(l)}, PNT{short(t), short(rr)}, PNT{short(b), short(rr)},
                            PNT{short(b), short(l)}, PNT{short(t), short(l)}};
        xvt_dwin_draw_polyline(w, pts, 5);
        xvt_dwin_set_clip(w, nullptr);
        xvt_dwin_set_draw_mode(w, M_COPY);
        shown_ = !shown_;
    }

    TAlbumImageContainerView* container_;
    CPoint start_, end_;
    bool shown_ = false;
};

void TAlbumImageContainerView::MouseDown(CPoint p, short button, short shift, short control)
{
    (void)shift;
    (void)control;
    if (button != 0)
        return;
    marquee_ = std::make_unique<TAlbumMarquee>(this, p);
    if (CWindow* w = GetWindow())
        w->TrapPointer(this);
}

void TAlbumImageContainerView::MouseMove(CPoint p, short, short, short)
{
    if (marquee_)
        marquee_->MoveTo(p);
}

void TAlbumImageContainerView::MouseUp(CPoint p, short, short shift, short control)
{
    if (!marquee_)
        return;
    marquee_->MoveTo(p);
    if (CWindow* w = GetWindow())
        w->ReleasePointer();
    EndMarquee(shift, control);
}

void TAlbumImageContainerView::EndMarquee(short shift, short control)
{
    if (!marquee_)
        return;
    const CRect r = marquee_->Rect();
    marquee_.reset();
    SelectItemsInRect(r, shift, control);
}

void TAlbumImageContainerView::SelectItemsInRect(const CRect& rect, short shift, short control)
{
    TAlbumDoc* doc = GetDocument();
    if (!doc)
        return;
    TAlbumNode* node = nullptr;
    if (!doc->GetOpenEntry(&node))
        node = doc->GetOpenFolder();
    if (!node)
        return;
    for (TAlbumNode* e : node->Children()) {
        if (!e->IsKind(kEntryKind))
            continue;
        auto* view = dynamic_cast<TAlbumItemView*>(e->GetView());
        if (view && Overlaps(view->GetFrame(), rect))
            e->SetOpen(true);
        else if (!shift && !control)
            e->SetOpen(false);
    }
    doc->RefreshAllViews();
}

// ---- item views ----

TAlbumItemView::~TAlbumItemView()
{
    if (node_ && node_->GetView() == static_cast<TAlbumNodeView*>(this))
        node_->ForgetView();
}

void TAlbumItemView::Bind(TAlbumNode* node)
{
    node_ = node;
    text_ = dynamic_cast<CText*>(FindTitled(this, "Text"));
    edit_ = dynamic_cast<CNativeTextEdit*>(FindTitled(this, "Edit Text"));
    selected_ = FindTitled(this, "Selected");
    notSelected_ = FindTitled(this, "NonSelected");
    if (edit_) {
        edit_->Hide();
        edit_->SetCommand(kEndTitleEdit);
    }
    if (node_ && node_->IsOpen() != (IsOn() != 0)) {
        if (node_->IsOpen())
            TurnOn();
        else
            TurnOff();
    }
    UpdateLook();
}

void TAlbumItemView::ShowOpen(bool open)
{
    if (open == (IsOn() != 0))
        return;
    if (open)
        TurnOn();
    else
        TurnOff();
}

void TAlbumItemView::Redraw()
{
    if (WINDOW w = GetXVTWindow()) {
        CRect g = GetGlobalFrame();
        if (CSubview* e = GetEnclosure())
            g = g.Intersection(e->GetVisibleFrame());
        if (g.IsEmpty())
            return;
        const RCT r = ToRct(g);
        xvt_dwin_invalidate_rect(w, &r);
    }
}

void TAlbumItemView::UpdateLook()
{
    const bool on = IsOn() != 0;
    if (selected_)
        on ? selected_->Show() : selected_->Hide();
    if (notSelected_)
        on ? notSelected_->Hide() : notSelected_->Show();
    if (text_ && node_) {
        text_->SetText(CString(node_->GetTitle().CStr()));
        LayoutTitle();
    }
    if (!on && edit_ && edit_->IsVisible())
        EndTitleEdit();
    if (node_)
        node_->SetOpen(on);
    Redraw();
}

void TAlbumItemView::LayoutTitle() {}

void TAlbumItemView::BeginTitleEdit()
{
    if (!edit_ || !node_)
        return;
    edit_->SetText(CString(node_->GetTitle().CStr()));
    edit_->Show();
    edit_->Activate();
    edit_->SelectAll();
}

void TAlbumItemView::EndTitleEdit()
{
    if (!edit_ || !edit_->IsVisible())
        return;
    edit_->Hide();
    // The keys go to the window again, not to the hidden field.
    if (CWindow* w = GetWindow()) {
        if (w->GetSelectedView() == edit_)
            w->SetSelectedView(nullptr);
        if (WINDOW native = w->GetOwnXVTWindow())
            xvt_scr_set_focus_vobj(native);
    }
    const std::string text = edit_->GetText().str();
    if (!text.empty() && node_) {
        node_->SetTitle(String(text.c_str()));
        if (text_) {
            text_->SetText(CString(text.c_str()));
            LayoutTitle();
        }
    }
    Redraw();
}

void TAlbumItemView::DoCommand(long command, CObjectRWC* data)
{
    if (command == kEndTitleEdit) {
        EndTitleEdit();
        return;
    }
    ToggleView::DoCommand(command, data);
}

void TAlbumItemView::Clicked(short button, short shift, short control)
{
    if (button != 0)
        return;
    ToggleView::Clicked(button, shift, control);
    if (auto* c = dynamic_cast<TAlbumContainerView*>(GetEnclosure()))
        c->ScrollIntoView(this);
}

// Folder view.

TAlbumFolderView::TAlbumFolderView(CSubview* enclosure, const CRect& frame)
    : TAlbumItemView(enclosure, frame),
      offLook_(this, 0x0BFFFFFF, 0x676767, 0x09808080, 0x07000000),
      onLook_(this, 0x07000000, 0x09808080, 0x676767, 0x0BFFFFFF)
{
    dropSite_.reset(MakeDropSite());
}

TAlbumFolderView::~TAlbumFolderView() { dropSite_.reset(); }

DropTarget* TAlbumFolderView::MakeDropSite() { return MakeFolderViewDropSite(this); }

ExclusiveGroup* TAlbumFolderView::CreateGroup() { return new ExclusiveGroup; }

void TAlbumFolderView::MouseDown(CPoint p, short button, short shift, short control)
{
    if (button != 0)
        return;
    if (edit_ && edit_->IsVisible() && edit_->GetFrame().ContainsPoint(p)) {
        edit_->DoMouseDown(p, button, shift, control);
        return;
    }
    const bool onTitle = text_ && text_->IsVisible() && text_->GetFrame().ContainsPoint(p);
    Clicked(button, shift, control);
    if (onTitle)
        BeginTitleEdit();
    StartDrag(p, shift, control);
}

void TAlbumFolderView::Clicked(short button, short shift, short control)
{
    if (button != 0)
        return;
    // Any click, with or without Shift or Control, makes this the one open folder.
    if (ExclusiveGroup* g = GetGroup())
        g->Select(this);
    else
        TurnOn();
    if (auto* c = dynamic_cast<TAlbumContainerView*>(GetEnclosure()))
        c->ScrollIntoView(this);
    if (TAlbumDoc* doc = AlbumDocOf(this))
        doc->RefreshAllViews();
    (void)shift;
    (void)control;
}

void TAlbumFolderView::Draw(const CRect& clip)
{
    TAlbumItemView::Draw(clip);
    SubviewBase::Draw(clip);
    (IsOn() ? onLook_ : offLook_).Paint();
}

void TAlbumFolderView::LayoutTitle()
{
    if (!text_)
        return;
    const float width = text_->GetTextWidth();
    CRect r = text_->GetFrame();
    float left = (GetFrame().Width() - width) / 2;
    float right = left + width;
    if (edit_) {
        left = std::max(left, edit_->GetFrame().left);
        right = std::min(right, edit_->GetFrame().right);
    }
    text_->SetFrame(CRect(left, r.top, std::max(left, right), r.bottom));
    text_->Show();
}

// Image view.

void ImageView::Bind(TAlbumNode* node)
{
    info_ = FindTitled(this, ResText(1284).CStr());
    TAlbumItemView::Bind(node);
}

TAlbumEntry* ImageView::GetEntry() const { return dynamic_cast<TAlbumEntry*>(node_); }

CView* ImageView::FindMouseTarget(const CPoint& p)
{
    // Points of the mouse-target search are window points.
    if (info_ && info_->IsVisible() && info_->GetGlobalFrame().ContainsPoint(p))
        return info_;
    return this;
}

void ImageView::MouseDown(CPoint p, short button, short shift, short control)
{
    if (button != 0)
        return;
    pressed_ = p;
    pressPending_ = true;
    if (!shift && !control && !IsOn()) {
        Clicked(button, shift, control);
        pressPending_ = false;
    }
    // A drag's click tracker takes the pointer and turns a press released in place into the click.
    if (StartDrag(p, shift, control)) {
        pressPending_ = false;
        return;
    }
    if (shift || control) {
        Clicked(button, shift, control);
        pressPending_ = false;
    }
    if (CWindow* w = GetWindow())
        w->TrapPointer(this);
}

void ImageView::MouseUp(CPoint p, short button, short shift, short control)
{
    if (CWindow* w = GetWindow())
        w->ReleasePointer();
    // A press on a selected item released in place selects it alone.
    if (pressPending_ && std::fabs(p.x - pressed_.x) < 2 && std::fabs(p.y - pressed_.y) < 2 && !shift && !control)
        Clicked(button, shift, control);
    pressPending_ = false;
}

void ImageView::MouseDouble(CPoint, short button, short shift, short control)
{
    Clicked(button, shift, control);
    TAlbumDoc* doc = AlbumDocOf(this);
    if (TAlbumEntry* e = GetEntry(); doc && e)
        doc->OpenEntries(e);
}

void ImageView::DoCommand(long command, CObjectRWC* data)
{
    if (command == kInfoPressed || command == kInfoReleased) {
        if (auto* win = dynamic_cast<TAlbumWin*>(GetWindow()))
            win->InfoButton(this, command == kInfoPressed);
        return;
    }
    TAlbumItemView::DoCommand(command, data);
}

void ImageView::Draw(const CRect& clip) { SubviewBase::Draw(clip); }

// Thumbnail view.

namespace {

class WindowThumbnailTarget : public TThumbnailTarget {
public:
    WindowThumbnailTarget(WINDOW w, const RCT& frame) : w_(w), frame_(frame) {}
    void DrawImage(const TThumbnailImage& image, int x, int y) override
    {
        if (image.width <= 0 || image.height <= 0)
            return;
        XVT_IMAGE img = xvt_image_create(XVT_IMAGE_RGB, image.width, image.height, 0);
        if (!img)
            return;
        for (short row = 0; row < image.height; ++row)
            for (short col = 0; col < image.width; ++col)
                xvt_image_set_pixel(img, col, row, image.pixels[size_t(row) * size_t(image.width) + size_t(col)]);
        RCT src{0, 0, image.height, image.width};
        RCT dst{short(frame_.top + y), short(frame_.left + x), short(frame_.top + y + image.height),
                short(frame_.left + x + image.width)};
        xvt_dwin_draw_image(w_, img, &dst, &src);
        xvt_image_destroy(img);
    }

private:
    WINDOW w_;
    RCT frame_;
};

}  // namespace

TThumbnailView::TThumbnailView(CSubview* enclosure, const CRect& frame) : CView(enclosure, frame) {}

long& TThumbnailView::DrawnCount()
{
    static long count = 0;
    return count;
}

void TThumbnailView::Draw(const CRect& clip)
{
    (void)clip;
    auto* item = dynamic_cast<ImageView*>(GetEnclosure());
    TAlbumEntry* entry = item ? item->GetEntry() : nullptr;
    TAlbumDoc* doc = AlbumDocOf(this);
    WINDOW w = GetXVTWindow();
    if (!entry || !doc || !w)
        return;
    const CRect g = GetGlobalFrame();
    const RCT frame = ToRct(g);
    const auto width = int16_t(g.Width()), height = int16_t(g.Height());
    WindowThumbnailTarget target(w, frame);
    if (entry->DrawThumbnail(target, width, height, doc->GetFileStore()))
        ++DrawnCount();
    doc->RequestThumbnail(entry, width, height);
    if (auto* win = dynamic_cast<TAlbumWin*>(GetWindow()))
        win->ThumbnailsRequested();
}

// ---- tab views ----

TAlbumTabView::TAlbumTabView(CSubview* enclosure, const CRect& frame) : ToggleView(enclosure, frame)
{
    if (TAlbumDoc* doc = AlbumDocOf(this)) {
        controller_ = doc->GetController();
        if (controller_)
            controller_->AddSource(this);
    }
}

TAlbumTabView::~TAlbumTabView()
{
    if (controller_)
        controller_->RemoveSource(this);
}

void TAlbumTabView::InitializeSelf()
{
    ToggleView::InitializeSelf();
    TAlbumDoc* doc = AlbumDocOf(this);
    if (!doc)
        return;
    const String title(GetTitle().c_str());
    TAlbum& album = doc->GetAlbum();
    tab_ = album.FindChildByTitle(title);
    if (!tab_) {
        tab_ = new TAlbumTab(title);
        album.InsertAt(tab_, album.ChildCount());
    }
    if (tab_->IsOpen()) {
        if (ExclusiveGroup* g = GetGroup())
            g->Select(this);
        else
            TurnOn();
        if (ExclusiveGroup* g = GetGroup())
            g->RefreshMembers(CGlobalClassLib::GetNullRect());
    }
}

void TAlbumTabView::StateChanged()
{
    if (tab_)
        tab_->SetOpen(IsOn() != 0);
    Invalidate(GetSizeRect());
    if (auto* win = dynamic_cast<TAlbumWin*>(GetWindow()))
        win->ShowModeViews(true);
}

void TAlbumTabView::Clicked(short button, short shift, short control)
{
    ToggleView::Clicked(button, shift, control);
    if (controller_)
        controller_->Update(this, 0, controller_->GetModel());
    if (TAlbumDoc* doc = AlbumDocOf(this))
        doc->RefreshAllViews();
}

COLOR TAlbumTabView::GetFrameColor() const { return mark_ ? 0x01FF0000 : 0x07000000; }

void TAlbumTabView::Draw(const CRect& clip)
{
    ToggleView::Draw(clip);
    SubviewBase::Draw(clip);
}

namespace {
// A darker shade of a plain RGB colour: each channel at four fifths.
COLOR Shade(COLOR c)
{
    const auto part = [c](int shift) { return ((((c >> shift) & 0xFF) * 4 / 5) & 0xFF) << shift; };
    return (c & 0xFF000000) | part(16) | part(8) | part(0);
}
}  // namespace

void TAlbumTabView::DrawTab(const CRect& clip)
{
    (void)clip;
    WINDOW w = GetXVTWindow();
    if (!w)
        return;
    const auto* win = dynamic_cast<const TAlbumWin*>(GetWindow());
    const COLOR background = win ? win->GetBackgroundColor() : 0xA0A0C0;
    // The tab in front is the page's colour and full height; the one behind is 2 units lower, in
    // a shade of it, and closed at its foot by the page's edge.
    const CRect whole = GetGlobalFrame();
    const bool front = IsOn() != 0;
    const CRect g = front ? whole : CRect(whole.left, whole.top + 2, whole.right, whole.bottom);
    DRAW_CTOOLS tools = GetEnvironment()->GetDrawTools();
    tools.mode = M_COPY;
    tools.pen.pat = PAT_HOLLOW;
    tools.brush.pat = PAT_SOLID;
    if (!front) {
        // What lies above the lowered tab is the bar's own ground.
        tools.brush.color = GetEnvironment()->GetBackgroundColor();
        xvt_dwin_set_draw_ctools(w, &tools);
        const RCT above = ToRct(CRect(whole.left, whole.top, whole.right, g.top));
        xvt_dwin_draw_rect(w, &above);
    }
    tools.brush.color = front ? background : Shade(background);
    xvt_dwin_set_draw_ctools(w, &tools);
    const RCT r = ToRct(g);
    xvt_dwin_draw_rect(w, &r);
    BevelTabPainter(this, 0x0BFFFFFF, 0x0BFFFFFF, 0x09808080, GetFrameColor()).Paint(g);
    if (!front) {
        CPEN pen{};
        pen.width = 1;
        pen.pat = PAT_SOLID;
        pen.style = P_SOLID;
        pen.color = 0x0BFFFFFF;
        xvt_dwin_set_cpen(w, &pen);
        const PNT foot[2] = {PNT{short(g.bottom - 1), short(g.left)}, PNT{short(g.bottom - 1), short(g.right)}};
        xvt_dwin_draw_polyline(w, foot, 2);
    }
}

// ---- registration ----

void RegisterGalleryViewClasses()
{
    RegisterLayoutClass("TAlbumFolderContainerView", &MakeLayoutView<TAlbumFolderContainerView>);
    RegisterLayoutClass("TAlbumImageContainerView", &MakeLayoutView<TAlbumImageContainerView>);
    RegisterLayoutClass("TAlbumFolderView", &MakeLayoutView<TAlbumFolderView>);
    RegisterLayoutClass("ImageView", &MakeLayoutView<ImageView>);
    RegisterLayoutClass("AlbumThumbnailView", &MakeLayoutView<TThumbnailView>);
    RegisterLayoutClass("TAlbumTabView", &MakeLayoutView<TAlbumTabView>);
    RegisterLayoutClass("TAlbumTabTitleHandlerView", &MakeLayoutView<TAlbumTabTitleHandlerView>);
}
