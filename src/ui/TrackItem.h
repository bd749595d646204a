#pragma once
// Hot tracking through strips of items and the panels that open from them: the item under the
// pointer becomes hot (its view shows), the one hot before collapses; a release or a click
// outside ends it. All points are in window coordinates.

#include "power/CGeometry.h"
#include "framework/core/PointerDragHandler.h"

class CView;
class ItemTracker;

class TrackItem {
public:
    TrackItem() = default;
    TrackItem(const TrackItem&) = delete;
    TrackItem& operator=(const TrackItem&) = delete;
    virtual ~TrackItem();

    virtual void SetView(CView* view) { view_ = view; }
    virtual void BeginTracking(const CPoint& point);
    virtual void EndTracking();
    // The child item whose area holds the point; none in the base.
    virtual TrackItem* ChildAt(const CPoint& point);
    // The deepest item under the point, searching the hot child's branch first.
    virtual TrackItem* FindItemAt(const CPoint& point);
    // The item's own reaction to the pointer over it.
    virtual bool TrackPoint(const CPoint& point);
    virtual void OnTrackingBegin() {}
    virtual void OnTrackingOutside() {}
    // A click (press and release in place) left the tracking open: the item under the click is
    // chosen now, not only when the tracking ends.
    virtual void OnTrackingHeld() {}
    virtual void SetHotChild(TrackItem* child);

    CView* GetView() const { return view_; }
    ItemTracker* GetTracker() const { return tracker_; }
    TrackItem* GetHotChild() const { return hotChild_; }
    TrackItem* GetParent() const { return parent_; }

protected:
    CView* view_ = nullptr;
    ItemTracker* tracker_ = nullptr;
    TrackItem* hotChild_ = nullptr;
    TrackItem* parent_ = nullptr;
};

// An item inside another: becoming hot makes its whole parent chain hot and shows its view.
class NestedTrackItem : public TrackItem {
public:
    void SetHotChild(TrackItem* child) override;
    virtual void SetParent(TrackItem* parent) { parent_ = parent; }
    virtual void Highlight();
    virtual void Unhighlight();
};

// Owns the pointer while an item tracks it. States: 0 pressed on a child, 1 dragging, 2 open.
class ItemTracker : public PointerDragHandler {
public:
    explicit ItemTracker(TrackItem* item);

    void HandleMouseDouble(CPoint p, short button, short shift, short control) override;
    void HandleMouseDown(CPoint p, short button, short shift, short control) override;
    void HandleMouseMove(CPoint p, short button, short shift, short control) override;
    void HandleMouseUp(CPoint p, short button, short shift, short control) override;
    // Esc closes; while open, any other key closes it too and then goes to the window.
    void HandleKey(KeyEvent& key) override;
    virtual void Begin(const CPoint& point);
    // Help for the item under the pointer, or the nearest enclosing item that has some.
    long GetFirstHelpEntry(CPoint& p, short button, short shift, short control) override;
    long GetSecondHelpEntry(CPoint& p, short button, short shift, short control) override;
    long GetThirdHelpEntry(CPoint& p, short button, short shift, short control) override;

    long GetState() const { return state_; }
    TrackItem* GetHitChild() const { return hitChild_; }

private:
    bool Update(const CPoint& point);
    long HelpFor(const CPoint& point, int entry, short button, short shift, short control);

    TrackItem* item_;
    long state_ = 0;
    // The press came while the tracking was open: its release is a choice.
    bool pressedOpen_ = false;
    CPoint start_;
    TrackItem* hitChild_ = nullptr;
};
