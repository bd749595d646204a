// The Gallery's containers: the folder list and the thumbnails, their layout, scrolling and the
// marquee.
#include "gallerywin/GalleryViews.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CommandQueue.h"
#include "framework/views/TCommand.h"
#include "framework/core/CScroller.h"
#include "framework/core/CWindow.h"
#include "framework/core/CController.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CKitViews.h"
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
#include "gallerywin/GalleryViewsShared.h"

using namespace galleryviews;

// The queued half of TPutOffWork.
class TPutOffTask : public TCommand {
public:
    TPutOffTask(CommandQueue* queue, TPutOffWork* owner, std::function<void()> work)
        : TCommand(queue, 0, 0), owner_(owner), work_(std::move(work))
    {
    }
    // Whichever of task and owner goes first, the link is cut on both sides, so neither keeps a
    // pointer to the other after it is deleted.
    ~TPutOffTask() override { Forget(); }
    short Do() override
    {
        // A cancelled task stays in the queue and comes here with no owner; it ends without doing
        // its work.
        if (!owner_)
            return 1;
        // The link is cut before the work runs, so a PutOff made from inside the work queues a new
        // task instead of taking this one as still waiting.
        Forget();
        work_();
        return 1;
    }
    void Forget()
    {
        if (owner_)
            owner_->task_ = nullptr;
        owner_ = nullptr;
    }

private:
    TPutOffWork* owner_;
    std::function<void()> work_;
};

// True means the work will run later from the queue; false means nothing else is waiting and the
// caller must do it at once. While a task waits, the work of further calls is dropped, so the
// first call's work has to fetch its data when it runs.
bool TPutOffWork::PutOff(std::function<void()> work)
{
    CommandQueue* queue = CommandQueue::Get();
    if (!queue || !queue->HasQueuedMessages()) {
        // The caller now does the work itself, and a task left from an earlier call would repeat
        // it.
        Cancel();
        return false;
    }
    if (!task_) {
        task_ = new TPutOffTask(queue, this, std::move(work));
        queue->EnqueueCommand(task_);
    }
    return true;
}

// Does not take the task out of the queue: it cuts the link, which turns the task's Do into a
// no-op and clears task_ through Forget.
void TPutOffWork::Cancel()
{
    if (task_)
        task_->Forget();
}

namespace {
// The items in the order of their places, which is the album's.
class SlotOrder : public AlbumEntryOrder {
public:
    // Keeps a reference to the container's own list, so one SlotOrder follows each new layout, but
    // it must not outlive that list.
    explicit SlotOrder(const std::vector<std::pair<TAlbumNode*, CRect>>& slots) : slots_(slots) {}
    std::size_t Count() const override { return slots_.size(); }
    ToggleView* EntryAt(std::size_t index) const override
    {
        // Null for a place whose view is not made yet; SelectEntry accepts such a null entry.
        return dynamic_cast<TAlbumItemView*>(slots_[index].first->GetView());
    }
    void SelectEntry(ToggleView* entry, short on) override
    {
        if (entry && on)
            entry->TurnOn();
        else if (entry)
            entry->TurnOff();
    }

private:
    const std::vector<std::pair<TAlbumNode*, CRect>>& slots_;
};
}  // namespace

TAlbumContainerView::TAlbumContainerView(CSubview* enclosure, const CRect& frame) : SubviewBase(enclosure, frame) {}

TAlbumContainerView::~TAlbumContainerView()
{
    // The group holds a bare pointer to slotOrder_, which dies with this container, so it is taken
    // back first. The put-off layout captures this and has to be cancelled for the same reason.
    if (auto* group = dynamic_cast<TAlbumItemGroup*>(FindExclusiveGroup(this)))
        group->SetAlbumEntries(nullptr);
    pendingLayout_.Cancel();
    dropSite_.reset();
    if (controller_) {
        // Undoes both registrations made in InitializeSelf.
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
    // MakeDropSite is virtual: called from the base constructor it would give the folder list the
    // image list's drop site.
    dropSite_.reset(MakeDropSite());
}

DropTarget* TAlbumContainerView::MakeDropSite() { return MakeImageListDropSite(this); }

DropTarget* TAlbumFolderContainerView::MakeDropSite() { return MakeFolderListDropSite(this); }

TAlbumDoc* TAlbumContainerView::GetDocument() const { return AlbumDocOf(this); }

CScroller* TAlbumContainerView::GetScroller() const { return dynamic_cast<CScroller*>(GetEnclosure()); }

// Each notification leads to a full layout pass, whatever its kind or code. A hidden window is
// skipped.
void TAlbumContainerView::DoNotify(long kind, long code, CObjectRWC* data)
{
    (void)kind;
    (void)code;
    (void)data;
    TAlbumDoc* doc = GetDocument();
    CWindow* w = GetWindow();
    if (!doc || !w || !w->IsVisible())
        return;
    // More commands waiting (photos dropped or added many at once, one command each): one pass
    // after the last.
    if (pendingLayout_.PutOff([this] {
            // Document and window are looked up again, since either may have changed between the
            // queuing and the run.
            TAlbumDoc* d = GetDocument();
            CWindow* win = GetWindow();
            if (d && win && win->IsVisible())
                LayoutPass(d->GetAlbum());
        }))
        return;
    LayoutPass(doc->GetAlbum());
}

// The steps depend on their order: the walk places the items, the extent it leaves gives the
// container's size, and scrolling is limited against that size. Views are then made for what ended
// up in sight, and old places still queued are invalidated last.
void TAlbumContainerView::LayoutPass(TAlbum& album)
{
    ResetLayout();
    bringIntoView_ = nullptr;
    // While the walk fills slots_, MakeViewsInSight and KeepKeyOrder return at once, so neither
    // works on a half-built list.
    walking_ = true;
    album.BuildViews(*this);
    walking_ = false;
    FitToContents();
    album.RefreshViews(*this);
    ClampScroll();
    // Of the items to bring into sight, the last placed, once the pass has placed every item.
    if (TAlbumItemView* item = bringIntoView_) {
        bringIntoView_ = nullptr;
        ScrollIntoView(item);
    }
    // Called here as well as from MoveOriginAll, because the steps above leave the scroll origin
    // alone when it is already right.
    MakeViewsInSight();
    KeepKeyOrder();
    // The focus frame follows its item to its new place.
    RefreshFocusFrame(FindExclusiveGroup(this));
    WINDOW w = GetXVTWindow();
    const CRect visible = GetVisibleFrame();
    const CPoint origin = GetGlobalFrame().TopLeft();
    // The queued rectangles are in the container's coordinates. They are shifted by its global
    // origin into the window's and cut to the visible part before being invalidated.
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

// Both slot tables are cleared together, because slotOf_ holds indexes into slots_.
void TAlbumContainerView::ResetLayout()
{
    extent_ = 0;
    next_ = CPoint(GetLeftMargin(), GetTopMargin());
    slots_.clear();
    slotOf_.clear();
}

void TAlbumContainerView::KeepSlot(TAlbumNode* node, const CRect& r)
{
    if (!node)
        return;
    // The index is taken before the slot is appended, so the first node gets 0. Nodes must be kept
    // in album order, which the keyboard order and the search for visible rows rely on.
    slotOf_[node] = slots_.size();
    slots_.emplace_back(node, r);
}

// Gives a node its place without the cost of a view, using the size of the last item made. False
// means the node needs a real view, as for the first item, when no size is known yet.
bool TAlbumContainerView::PlaceWithoutView(TAlbumNode* node)
{
    if (!MakesViewsInSightOnly() || itemWidth_ <= 0)
        return false;
    const CRect size(0, 0, itemWidth_, itemHeight_);
    PrepareSlot(size);
    const CRect r(next_.x, next_.y, next_.x + itemWidth_, next_.y + itemHeight_);
    AdvancePosition(r);
    KeepSlot(node, r);
    // The same test as in PlaceVirtually. The result is cleared because this node may have no
    // view; otherwise an earlier item would be returned. InsertionItemAt finds the view through
    // queryNode_.
    if (virtualOnly_ && queryPoint_.y >= r.top && (queryPoint_.y >= r.bottom || queryPoint_.x >= r.right)) {
        queryResult_ = nullptr;
        queryNode_ = node;
    }
    return true;
}

// Makes or fetches the view of a slot already laid out. One placed before is returned untouched; a
// new one is moved to its slot and drawn here, since it may be made outside a layout pass.
TAlbumItemView* TAlbumContainerView::MakeViewAt(size_t slot)
{
    auto [node, r] = slots_[slot];
    auto* item = dynamic_cast<TAlbumItemView*>(node->MakeOwnView(*this));
    if (!item || item->placed)
        return item;
    MoveView(item, r.TopLeft());
    item->placed = true;
    item->Redraw();
    return item;
}

void TAlbumContainerView::MakeViewsInSight()
{
    CScroller* s = GetScroller();
    if (!MakesViewsInSightOnly() || walking_ || slots_.empty() || !s)
        return;
    // The scroller's visible frame is in window coordinates; subtracting the container's global
    // origin makes it comparable with the slots.
    const CRect v = s->GetVisibleFrame();
    const CPoint o = GetGlobalFrame().TopLeft();
    const float top = v.top - o.y, bottom = v.bottom - o.y;
    // The places go down the grid row by row.
    const auto first = std::partition_point(slots_.begin(), slots_.end(),
                                            [top](const auto& slot) { return slot.second.bottom <= top; });
    const auto last = std::partition_point(first, slots_.end(),
                                           [bottom](const auto& slot) { return slot.second.top < bottom; });
    // Starts kViewMargin slots before the first visible one. The comparison comes first because
    // the indexes are unsigned: subtracting a larger margin would wrap to a huge number instead of
    // stopping at 0.
    const size_t from = size_t(first - slots_.begin()) > kViewMargin ? size_t(first - slots_.begin()) - kViewMargin : 0;
    const size_t to = std::min(slots_.size(), size_t(last - slots_.begin()) + kViewMargin);
    for (size_t i = from; i < to; ++i)
        if (!slots_[i].first->GetView())
            MakeViewAt(i);
}

// In the container's coordinates. An item without a view answers with its slot, so selection also
// reaches items not yet made; a node outside the last layout gives an empty rectangle.
CRect TAlbumContainerView::ItemFrame(const TAlbumNode* node) const
{
    if (auto* view = dynamic_cast<TAlbumItemView*>(node->GetView()))
        return view->GetFrame();
    const auto it = slotOf_.find(node);
    return it == slotOf_.end() ? CRect() : slots_[it->second].second;
}

void TAlbumContainerView::MoveOriginAll(const CPoint& delta)
{
    SubviewBase::MoveOriginAll(delta);
    // Scrolled: what comes into sight gets its views.
    MakeViewsInSight();
    KeepKeyOrder();
}

// The order object is made once, as it reads slots_ by reference. The group is told to follow it
// after each layout and scroll, when more items may have gained views.
void TAlbumContainerView::KeepKeyOrder()
{
    auto* group = dynamic_cast<TAlbumItemGroup*>(FindExclusiveGroup(this));
    if (!group || walking_)
        return;
    if (!slotOrder_)
        slotOrder_ = std::make_unique<SlotOrder>(slots_);
    group->SetAlbumEntries(slotOrder_.get());
    group->FollowAlbumOrder();
}

TAlbumNodeView* TAlbumContainerView::MakeView(TAlbumNode* node)
{
    CView* made = EnsureViewFactory()->CreateSubview(this, GetItemDescription());
    auto* item = dynamic_cast<TAlbumItemView*>(made);
    if (!item) {
        // The layout gave no view or one of another class; deleting a null pointer does nothing.
        delete made;
        return nullptr;
    }
    EnsureViewFactory()->CreateSubviews(item, GetItemDescription(), 0, nullptr);
    item->Initialize();
    item->Bind(node);
    // Remembering the size is what lets PlaceWithoutView lay out later nodes without making their
    // views.
    itemWidth_ = item->GetFrame().Width();
    itemHeight_ = item->GetFrame().Height();
    return item;
}

// In the trial walk of InsertionItemAt the position is merely computed, so no item on screen
// moves.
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
        // The item covers its new frame itself, so a queued rectangle for exactly that place is no
        // longer needed.
        UnqueueRedraw(item);
        if (item->moved || !item->IsChanged())
            item->Redraw();
        // The flag lasts from PlaceItem to this refresh, so one move causes one redraw.
        item->moved = false;
    }
}

void TAlbumContainerView::BringIntoView(TAlbumNodeView* view)
{
    if (auto* item = dynamic_cast<TAlbumItemView*>(view))
        bringIntoView_ = item;
}

void TAlbumContainerView::QueueRedraw(const CRect& r)
{
    redraw_.insert(r);
}

void TAlbumContainerView::UnqueueRedraw(TAlbumItemView* item)
{
    redraw_.erase(item->GetFrame());
}

// An item already standing at the next position is left alone. Otherwise its old place is queued
// for redrawing and the view moved; a new item has no old place to clear.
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
    // The frame is read again because MoveView has changed it; the next position must follow from
    // the new place.
    AdvancePosition(item->GetFrame());
    item->placed = true;
    KeepSlot(item->GetNode(), item->GetFrame());
}

void TAlbumContainerView::PlaceVirtually(TAlbumItemView* item)
{
    const CRect old = item->GetFrame();
    PrepareSlot(old);
    const CRect r(next_.x, next_.y, next_.x + old.Width(), next_.y + old.Height());
    AdvancePosition(r);
    KeepSlot(item->GetNode(), r);
    // An item lies before the point when the point is below it, or in its row and past its right
    // edge; the last such item wins. With items 100 wide and 80 high at x 0 and 110 in the top
    // row, the point (150, 40) is past 100 but not past 210, so the first item is the answer.
    if (queryPoint_.y >= r.top && (queryPoint_.y >= r.bottom || queryPoint_.x >= r.right)) {
        queryResult_ = item;
        queryNode_ = item->GetNode();
    }
}

// Finds the item after which something dropped at the point would go, by walking the album with
// placing switched to trial mode. Null when no item lies before the point, as in an empty album.
TAlbumItemView* TAlbumContainerView::InsertionItemAt(TAlbum& album, const CPoint& point)
{
    queryPoint_ = point;
    queryResult_ = nullptr;
    queryNode_ = nullptr;
    ResetLayout();
    bringIntoView_ = nullptr;
    virtualOnly_ = true;
    walking_ = true;
    album.BuildViews(*this);
    walking_ = false;
    virtualOnly_ = false;
    // The item found may lie where no view was made yet.
    if (!queryResult_ && queryNode_)
        if (const auto it = slotOf_.find(queryNode_); it != slotOf_.end())
            queryResult_ = MakeViewAt(it->second);
    if (TAlbumItemView* item = bringIntoView_) {
        bringIntoView_ = nullptr;
        ScrollIntoView(item);
    }
    return queryResult_;
}

void TAlbumContainerView::ApplySize(const CRect& r)
{
    const CRect old = GetFrame();
    SetFrame(r);
    // The strip the container grew or shrank by is drawn at once: what it grew by shows new
    // items, what it shrank by no longer shows the removed ones.
    if (WINDOW w = GetXVTWindow()) {
        // The strip runs along the edge that moved, one unit wider on each side to take in the
        // outline Draw puts there. For a height going from 500 to 420 with the top at 0, it
        // reaches from 419 to 501.
        CRect strip = ScrollsHorizontally()
                          ? CRect(std::min(old.right, r.right), r.top - 1, std::max(old.right, r.right),
                                  std::max(old.bottom, r.bottom) + 1)
                          : CRect(r.left, std::min(old.bottom, r.bottom) - 1, std::max(old.right, r.right),
                                  std::max(old.bottom, r.bottom) + 1);
        if (!strip.IsEmpty()) {
            // The frame is relative to the enclosure, so the enclosure's origin is added, not the
            // container's own.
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

// The base keeps its size; the folder list fits its width and the image grid its height, each
// along its scrolling direction.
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
        // Content shorter than the view is pinned to 0; otherwise its end may not come before the
        // view's end. With 1000 of content, 300 visible and an offset of -800, just 200 would be
        // filled, so the offset becomes 300 - 1000 = -700.
        if (off > 0 || lengths[axis] <= visible[axis])
            off = 0;
        else if (visible[axis] > off + lengths[axis])
            off = visible[axis] - lengths[axis];
    }
    if (o != origin)
        s->SetScrollOrigin(o);
}

// Scrolls by the least amount, along the container's scrolling direction. An item ending at 650 in
// a view ending at 600 lowers the offset by 50. The near edge is tested first, so an item starting
// before the view is aligned to its start.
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
    // The frame is taken before the view goes, and invalidated at the end of the next layout pass.
    // Views of another enclosure are left out, as their frames use other coordinates.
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
    // A hollow brush, because the outline is drawn after the items and must not cover them.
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

// Items fill columns from top to bottom. With a frame 100 high, a bottom margin of 4 and an item
// 30 high at y 70, the sum 104 exceeds 100 and a new column starts right of the widest item so
// far.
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
    // Just the width changes, so the column breaks, which depend on the height, stay valid.
    r.right = r.left + extent_ + GetRightMargin();
    if (r != GetFrame())
        ApplySize(r);
}

TAlbumImageContainerView::TAlbumImageContainerView(CSubview* enclosure, const CRect& frame)
    : TAlbumContainerView(enclosure, frame)
{
}

TAlbumImageContainerView::~TAlbumImageContainerView() = default;

// Rows fill from left to right. A new row starts below extent_, the lowest bottom edge so far, so
// a taller item in the row above is not overlapped.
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
    // A new width changes how many items fit in a row, so the layout must be renewed.
    // FitToContents alters the height alone and so does not start another pass from here. Before
    // InitializeSelf has set the controller, nothing is refreshed.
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
        // The old band must be erased before end_ changes: drawing in XOR mode restores the pixels
        // just when the same rectangle is drawn again.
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
    // Draws and erases alike, as a second XOR pass undoes the first; shown_ flips to tell which
    // state the screen is in.
    void DrawBand()
    {
        WINDOW w = container_->GetXVTWindow();
        if (!w)
            return;
        const CPoint o = container_->GetGlobalFrame().TopLeft();
        const CRect r = Rect();
        // A band without extent draws nothing and counts as not shown, so the next Erase leaves
        // the screen alone.
        if (r.IsPoint()) {
            shown_ = false;
            return;
        }
        // Right and bottom edges are exclusive: a band from 10 to 50 has its last line at 49.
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
        // Back to copy mode, or later drawing in this window would be combined with what is there.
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
    // With the pointer trapped, moves and the release reach the container even outside its frame,
    // so the band can be ended.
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
    // The rectangle is read first, then the band destroyed, which erases it before the selection
    // redraws items. Erasing after that would XOR over fresh pixels and leave marks.
    marquee_.reset();
    SelectItemsInRect(r, shift, control);
}

void TAlbumImageContainerView::SelectItemsInRect(const CRect& rect, short shift, short control)
{
    TAlbumDoc* doc = GetDocument();
    if (!doc)
        return;
    TAlbumNode* node = nullptr;
    // The children of the open entry are taken if there is one, else those of the open folder.
    if (!doc->GetOpenEntry(&node))
        node = doc->GetOpenFolder();
    if (!node)
        return;
    for (TAlbumNode* e : node->Children()) {
        if (!e->IsKind(kEntryKind))
            continue;
        // Items touched by the band are selected. Those outside lose their selection unless Shift
        // or Control is held, which adds to what was selected before.
        if (Overlaps(ItemFrame(e), rect))
            e->SetOpen(true);
        else if (!shift && !control)
            e->SetOpen(false);
    }
    doc->RefreshAllViews();
}
