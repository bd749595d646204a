/*
 * Follows the pointer through a tree of items whose nested views open and close as it passes.
 * BeginTracking creates an ItemTracker, and its mouse handlers feed Update, which finds the item
 * under the point and makes the child there hot. The tracker's state_ is 0 after a press on a
 * child, 1 once the pointer has moved or when no child was hit, and 2 while tracking goes on with
 * the button up. The item owns the tracker, so a handler that calls EndTracking destroys its own
 * object.
 */
#include "ui/TrackItem.h"

#include "framework/core/CView.h"
#include "framework/core/CSubview.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CNAV.h"
#include "framework/core/CViewGeometry.h"
#include "ui/HelpContext.h"

TrackItem::~TrackItem()
{
    // Closes the nested views that are still open before the item goes.
    TrackItem::SetHotChild(nullptr);
    delete tracker_;
    tracker_ = nullptr;
    parent_ = nullptr;
}

void TrackItem::BeginTracking(const CPoint& point)
{
    delete tracker_;
    tracker_ = nullptr;
    tracker_ = new ItemTracker(this);
    tracker_->Begin(point);
}

void TrackItem::EndTracking()
{
    delete tracker_;
    tracker_ = nullptr;
    SetHotChild(nullptr);
}

TrackItem* TrackItem::ChildAt(const CPoint&) { return nullptr; }

TrackItem* TrackItem::FindItemAt(const CPoint& point)
{
    // The hot child is asked first, so an open nested view wins where it overlaps this one.
    // Children that are not hot are not searched.
    if (hotChild_)
        if (TrackItem* found = hotChild_->FindItemAt(point))
            return found;
    if (view_ && view_->GetGlobalFrame().ContainsPoint(point))
        return this;
    return nullptr;
}

bool TrackItem::TrackPoint(const CPoint&) { return false; }

void TrackItem::SetHotChild(TrackItem* child)
{
    if (child == hotChild_)
        return;
    // The old child closes its own hot child before hiding itself, so a chain closes from the
    // inside out. The casts require every hot child to be a NestedTrackItem.
    if (auto* old = static_cast<NestedTrackItem*>(hotChild_)) {
        old->SetHotChild(nullptr);
        old->Unhighlight();
    }
    hotChild_ = child;
    if (child)
        static_cast<NestedTrackItem*>(child)->Highlight();
}

void NestedTrackItem::SetHotChild(TrackItem* child)
{
    // The parent makes this item hot first, so a chain opens from the outside in. Clearing with
    // null does not climb to the parent.
    if (child && parent_)
        parent_->SetHotChild(this);
    TrackItem::SetHotChild(child);
}

void NestedTrackItem::Highlight()
{
    if (!view_ || view_->IsVisible())
        return;
    view_->ShowAll();
    CSubview* enc = view_->GetEnclosure();
    // The view is drawn at once only if its enclosure really holds it.
    if (!enc || !enc->GetSubviews() || !enc->GetSubviews()->contains(view_))
        return;
    view_->DoDraw(view_->GetGlobalFrame());
}

void NestedTrackItem::Unhighlight()
{
    if (!view_ || !view_->IsVisible())
        return;
    view_->HideAll();
    CDrawingContext dc(view_);
    // The area is invalidated after hiding, so that what lay beneath gets painted again.
    dc.Invalidate(view_->GetGlobalFrame());
}

ItemTracker::ItemTracker(TrackItem* item) : PointerDragHandler(item ? item->GetView() : nullptr), item_(item) {}

bool ItemTracker::Update(const CPoint& point)
{
    TrackItem* r = item_->FindItemAt(point);
    // Outside all open items the hot child stays as it is; only the recorded hit is dropped.
    if (!r) {
        hitChild_ = nullptr;
        item_->OnTrackingOutside();
        return false;
    }
    if (TrackItem* c = r->ChildAt(point)) {
        r->TrackPoint(point);
        r->SetHotChild(c);
        hitChild_ = c;
    } else if (r->TrackPoint(point)) {
        // No child lies under the point, so a true answer from TrackPoint closes the open child,
        // and false leaves it open.
        r->SetHotChild(nullptr);
    }
    return true;
}

void ItemTracker::Begin(const CPoint& point)
{
    start_ = point;
    item_->OnTrackingBegin();
    hitChild_ = nullptr;
    Update(point);
    // Update has just set hitChild_ if the press landed on a child. A press at (10, 10) released
    // there then goes from 0 to 2 and stays open; moving to (11, 10) first makes it 1, and the
    // release ends the tracking.
    state_ = hitChild_ ? 0 : 1;
}

void ItemTracker::HandleMouseMove(CPoint p, short, short, short)
{
    Update(p);
    if (state_ == 0 && p != start_)
        state_ = 1;
}

void ItemTracker::HandleMouseUp(CPoint p, short button, short, short)
{
    if (button != 0)
        return;
    Update(p);
    // pressedOpen_ marks a press made while the tracking was already held, so its release ends the
    // tracking instead of holding it again.
    if (state_ == 0 && !pressedOpen_) {
        state_ = 2;
        item_->OnTrackingHeld();  // may end the tracking: nothing may follow
    } else if (state_ == 0 || state_ == 1) {
        item_->EndTracking();  // deletes this tracker: nothing may follow
    }
}

void ItemTracker::HandleKey(KeyEvent& key)
{
    if (key.code == 27) {
        item_->EndTracking();
        return;
    }
    if (state_ != 2)
        return;
    // The tracking ends, then the key acts.
    CSubview* window = GetHostWindow();
    item_->EndTracking();  // deletes this tracker
    if (!window)
        return;
    // Only locals and the key are used from here on. The registry gets the key first, and the
    // window only if the registry does not take it.
    if (CGlobalClassLib* g = CGlobalClassLib::Get())
        if (g->GetWindowHandlerRegistry()->DispatchKey(key))
            return;
    window->DispatchKey(key);
}

void ItemTracker::HandleMouseDown(CPoint p, short button, short, short)
{
    if (button != 0 || state_ != 2)
        return;
    if (Update(p)) {
        // Back to the pressed state, so the release that follows chooses the item under the point
        // and ends the tracking.
        state_ = 0;
        pressedOpen_ = true;
        return;
    }
    // A press outside only ends the tracking: the window under it is left alone.
    item_->EndTracking();  // deletes this tracker: nothing may follow
}

void ItemTracker::HandleMouseDouble(CPoint p, short button, short, short)
{
    if (button != 0 || state_ != 2)
        return;
    Update(p);
    item_->EndTracking();
}

// The item under the point is asked first (a pop-out's items lie outside the strip's view), then
// its enclosing items in turn.
long ItemTracker::HelpFor(const CPoint& point, int entry, short button, short shift, short control)
{
    HelpManagerBase* help = HelpManagerBase::Get();
    if (!help)
        return 0;
    for (TrackItem* r = item_->FindItemAt(point); r; r = r->GetParent()) {
        CView* view = r->GetView();
        CView* target = view ? view->FindMouseTarget(point) : nullptr;
        if (target)
            target = target->GetEventTarget();
        // An item with no target or no help context passes the question on to its parent.
        if (!target)
            continue;
        CView* owner = nullptr;
        XHelpContext* context = help->FindHelpContext(target, &owner);
        if (!context || !owner)
            continue;
        CPoint local = point;
        // The entry is evaluated in the coordinates of the view that owns the context, and a copy
        // keeps the caller's point unchanged.
        GlobalToLocal(local, owner);
        return context->Entry(entry).Evaluate(owner, local, button, shift, control);
    }
    return 0;
}

long ItemTracker::GetFirstHelpEntry(CPoint& p, short button, short shift, short control)
{
    return HelpFor(p, 0, button, shift, control);
}
long ItemTracker::GetSecondHelpEntry(CPoint& p, short button, short shift, short control)
{
    return HelpFor(p, 1, button, shift, control);
}
long ItemTracker::GetThirdHelpEntry(CPoint& p, short button, short shift, short control)
{
    return HelpFor(p, 2, button, shift, control);
}
