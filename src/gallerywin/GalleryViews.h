#pragma once
// The views of the Gallery window: the two containers that lay out the album's folders (a strip)
// and the current folder's photos and projects (a grid), the item views they hold, the thumbnail
// view, the tab views bound to the album's tabs, and the bevel painters.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/views/SubviewBase.h"
#include "gallery/AlbumTree.h"
#include "power/CGeometry.h"
#include "ui/BevelPainters.h"
#include "ui/ExclusiveGroups.h"
#include "tools/photo/EditableItemView.h"
#include "ui/ToggleView.h"
#include "xvt/xvt_defs.h"

class CController;
class CNativeTextEdit;
class CScroller;
class CText;
class DropTarget;
class TAlbumDoc;
class TAlbumItemView;

// The Gallery document of the window that holds a view, or none.
TAlbumDoc* AlbumDocOf(const CView* view);

// Work that waits behind the commands queued in the application (photos added many at once, one
// command each: it is done once, after the last). Queued once; a task whose owner went first
// does nothing.
class TPutOffWork {
public:
    TPutOffWork() = default;
    TPutOffWork(const TPutOffWork&) = delete;
    TPutOffWork& operator=(const TPutOffWork&) = delete;
    ~TPutOffWork() { Cancel(); }
    // True when commands wait: the work is queued behind them (once; a second call while queued
    // keeps the first work). False when none wait: the caller does the work now.
    bool PutOff(std::function<void()> work);
    // The queued work will not run.
    void Cancel();
    bool IsPending() const { return task_ != nullptr; }

private:
    friend class TPutOffTask;
    class TPutOffTask* task_ = nullptr;
};

// The flow layout of item views: places them in album order, grows to its content, keeps the
// scroll position valid and redraws only what moved.
class TAlbumContainerView : public SubviewBase, public TAlbumViewContainer {
public:
    TAlbumContainerView(CSubview* enclosure, const CRect& frame);
    ~TAlbumContainerView() override;

    void InitializeSelf() override;
    // The controller's change broadcast: a layout pass.
    void DoNotify(long kind, long code, CObjectRWC* data) override;
    void RemoveSubview(CView* view) override;
    void SetFrame(const CRect& r) override;
    void Draw(const CRect& clip) override;
    void DoKey(const KeyEvent&) override {}

    // TAlbumViewContainer.
    int KindMask() const override { return GetEntryKind(); }
    TAlbumNodeView* MakeView(TAlbumNode* node) override;
    void Add(TAlbumNodeView* view) override;
    void Refresh(TAlbumNodeView* view) override;
    void BringIntoView(TAlbumNodeView* view) override;
    bool PlaceWithoutView(TAlbumNode* node) override;
    void MoveOriginAll(const CPoint& delta) override;

    // The item after which a drop at the point inserts (container coordinates); none: before the first.
    virtual TAlbumItemView* InsertionItemAt(TAlbum& album, const CPoint& point);
    virtual void ScrollIntoView(TAlbumItemView* item);
    virtual void UnqueueRedraw(TAlbumItemView* item);
    virtual void ResetLayout();
    virtual void PlaceItem(TAlbumItemView* item);
    virtual void PlaceVirtually(TAlbumItemView* item);
    virtual void FitToContents();
    virtual void ClampScroll();
    virtual int GetEntryKind() const = 0;
    virtual long GetItemDescription() const = 0;
    virtual void PrepareSlot(const CRect& item) = 0;
    virtual void AdvancePosition(const CRect& item) = 0;
    virtual float GetTopMargin() const = 0;
    virtual float GetBottomMargin() const = 0;
    virtual float GetLeftMargin() const = 0;
    virtual float GetRightMargin() const = 0;
    virtual float GetHorizontalGap() const = 0;
    virtual float GetVerticalGap() const = 0;
    // Whether the container scrolls along the horizontal axis (else the vertical one).
    virtual bool ScrollsHorizontally() const = 0;
    // The drop site made at construction; g2b's drop behaviour goes into the site class.
    virtual DropTarget* MakeDropSite();

    // Whether item views are made only around what is in sight (the rest placed without one).
    virtual bool MakesViewsInSightOnly() const { return false; }
    // Makes the views of the items in sight and of those within kViewMargin items of them.
    void MakeViewsInSight();
    static constexpr size_t kViewMargin = 128;
    // Where a node's item lies (its view's frame, else its place from the last pass); empty
    // when it has none.
    CRect ItemFrame(const TAlbumNode* node) const;

    // The layout pass, as a broadcast runs it.
    void LayoutPass(TAlbum& album);
    // A broadcast while more commands are queued puts the pass off until after them.
    bool IsLayoutPending() const { return pendingLayout_.IsPending(); }
    CScroller* GetScroller() const;
    CController* GetController() const { return controller_; }
    TAlbumDoc* GetDocument() const;
    DropTarget* GetDropSite() const { return dropSite_.get(); }
    // Areas to redraw after the layout pass, each once.
    struct RectOrder {
        bool operator()(const CRect& a, const CRect& b) const
        {
            return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
        }
    };
    const std::set<CRect, RectOrder>& QueuedRedraws() const { return redraw_; }

protected:
    void QueueRedraw(const CRect& r);
    // The container's frame set and the scroller's area updated.
    void ApplySize(const CRect& r);

    CPoint next_;
    float extent_ = 0;
    bool virtualOnly_ = false;
    CPoint queryPoint_;
    TAlbumItemView* queryResult_ = nullptr;
    TAlbumNode* queryNode_ = nullptr;
    TAlbumItemView* bringIntoView_ = nullptr;

private:
    // Records a node's place in the pass.
    void KeepSlot(TAlbumNode* node, const CRect& r);
    // The node's view made and put at its place.
    TAlbumItemView* MakeViewAt(size_t slot);
    // The item group's keys and ranges follow the places' order.
    void KeepKeyOrder();

    CController* controller_ = nullptr;
    // Every item's place from the last pass, in order, and each node's index there.
    std::vector<std::pair<TAlbumNode*, CRect>> slots_;
    std::unordered_map<const TAlbumNode*, size_t> slotOf_;
    // The size of an item view (known once one was made).
    float itemWidth_ = 0, itemHeight_ = 0;
    bool walking_ = false;
    std::set<CRect, RectOrder> redraw_;
    std::unique_ptr<DropTarget> dropSite_;
    TPutOffWork pendingLayout_;
    std::unique_ptr<AlbumEntryOrder> slotOrder_;
};

class TAlbumFolderContainerView : public TAlbumContainerView {
public:
    using TAlbumContainerView::TAlbumContainerView;
    int GetEntryKind() const override { return kFolderKind; }
    long GetItemDescription() const override { return 1474; }
    void PrepareSlot(const CRect& item) override;
    void AdvancePosition(const CRect& item) override;
    void FitToContents() override;
    float GetTopMargin() const override { return 4; }
    float GetBottomMargin() const override { return 4; }
    float GetLeftMargin() const override { return 4; }
    float GetRightMargin() const override { return 4; }
    float GetHorizontalGap() const override { return 4; }
    float GetVerticalGap() const override { return 4; }
    bool ScrollsHorizontally() const override { return true; }
    DropTarget* MakeDropSite() override;
};

class TAlbumMarquee;

class TAlbumImageContainerView : public TAlbumContainerView {
public:
    TAlbumImageContainerView(CSubview* enclosure, const CRect& frame);
    ~TAlbumImageContainerView() override;
    int GetEntryKind() const override { return kEntryKind; }
    long GetItemDescription() const override { return 1228; }
    void PrepareSlot(const CRect& item) override;
    void AdvancePosition(const CRect& item) override;
    void FitToContents() override;
    float GetTopMargin() const override { return 10; }
    float GetBottomMargin() const override { return 10; }
    float GetLeftMargin() const override { return 10; }
    float GetRightMargin() const override { return 10; }
    float GetHorizontalGap() const override { return 1; }
    float GetVerticalGap() const override { return 1; }
    bool ScrollsHorizontally() const override { return false; }
    void SetFrame(const CRect& r) override;
    bool MakesViewsInSightOnly() const override { return true; }

    // Marquee selection: a press on the background starts it, moves span it, the release selects.
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void MouseMove(CPoint p, short button, short shift, short control) override;
    void MouseUp(CPoint p, short button, short shift, short control) override;
    virtual void EndMarquee(short shift, short control);
    virtual void SelectItemsInRect(const CRect& rect, short shift, short control);
    bool HasMarquee() const { return marquee_ != nullptr; }

private:
    std::unique_ptr<TAlbumMarquee> marquee_;
};

// The item-view base: an editable item view (on = selected) whose state is its node's open state.
class TAlbumItemView : public EditableItemView, public TAlbumNodeView {
public:
    TAlbumItemView(CSubview* enclosure, const CRect& frame) : EditableItemView(enclosure, frame) {}
    ~TAlbumItemView() override;

    // Binds the node and finds the children by their titles.
    virtual void Bind(TAlbumNode* node);
    TAlbumNode* GetNode() const { return node_; }

    // TAlbumNodeView.
    void ShowOpen(bool open) override;
    void StartTitleEdit() override { BeginRename(); }
    void Redraw() override;

    void BindChildren() override;
    void RefreshLook() override;
    // The whole title in the field, selected.
    void BeginRename() override;
    void SetLabel(const std::string& name) override;
    void DoCommand(long command, CObjectRWC* data) override;
    void Clicked(short button, short shift, short control) override;

    virtual void LayoutTitle();
    // Starts a drag of this item from a press (local point); false when none starts.
    virtual bool StartDrag(const CPoint& p, short shift, short control);
    CRect FrameInContainer() const override { return GetFrame(); }
    void SelectionClick(short button, short shift, short control) override { Clicked(button, shift, control); }

    bool placed = false;
    bool moved = false;

protected:
    TAlbumNode* node_ = nullptr;
};

class TFolderViewDropSite;

class TAlbumFolderView : public TAlbumItemView {
public:
    TAlbumFolderView(CSubview* enclosure, const CRect& frame);
    ~TAlbumFolderView() override;

    void MouseDown(CPoint p, short button, short shift, short control) override;
    void Clicked(short button, short shift, short control) override;
    ExclusiveGroup* CreateGroup() override;
    void Draw(const CRect& clip) override;
    void LayoutTitle() override;
    // The folder view's drop site; the drop behaviour is filled by the drop targets.
    virtual DropTarget* MakeDropSite();
    DropTarget* GetDropSite() const { return dropSite_.get(); }

private:
    BevelFramePainter offLook_;
    BevelFramePainter onLook_;
    std::unique_ptr<DropTarget> dropSite_;
};

class ImageView : public TAlbumItemView {
public:
    ImageView(CSubview* enclosure, const CRect& frame) : TAlbumItemView(enclosure, frame) {}
    ~ImageView() override = default;

    void Bind(TAlbumNode* node) override;
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void MouseUp(CPoint p, short button, short shift, short control) override;
    void MouseDouble(CPoint p, short button, short shift, short control) override;
    CView* FindMouseTarget(const CPoint& p) override;
    void DoCommand(long command, CObjectRWC* data) override;
    ExclusiveGroup* CreateGroup() override { return new TAlbumItemGroup; }
    void Draw(const CRect& clip) override;
    CView* GetInfoButton() const { return info_; }
    // Sizes the open information window to its content and puts it beside the info button, where
    // most of it stays inside the main frame.
    void PlaceInfoWindow(CWindow& info) const;
    TAlbumEntry* GetEntry() const;

private:
    CView* info_ = nullptr;
    CPoint pressed_;
    bool pressPending_ = false;
};

// The thumbnail of the enclosing image view's entry, from the thumbnail database.
class TThumbnailView : public CView {
public:
    TThumbnailView(CSubview* enclosure, const CRect& frame);
    void Draw(const CRect& clip) override;
    // Tests and benchmarks: how many thumbnails were drawn from the database.
    static long& DrawnCount();
};

// The album's tabs: each binds the tab node of its title, made when the album has none.
class TAlbumTabView : public ToggleView {
public:
    TAlbumTabView(CSubview* enclosure, const CRect& frame);
    ~TAlbumTabView() override;

    void InitializeSelf() override;
    void Clicked(short button, short shift, short control) override;
    void Draw(const CRect& clip) override;
    void DrawOn(const CRect& clip) override { DrawTab(clip); }
    void DrawOff(const CRect& clip) override { DrawTab(clip); }
    void StateChanged() override;
    ExclusiveGroup* CreateGroup() override { return new TAlbumTabGroup; }
    COLOR GetFrameColor() const;
    // The drawing mark: a marked tab is framed in red.
    void SetMark(bool mark) { mark_ = mark; }
    TAlbumNode* GetTab() const { return tab_; }

private:
    void DrawTab(const CRect& clip);
    TAlbumNode* tab_ = nullptr;
    CController* controller_ = nullptr;
    bool mark_ = false;
};

// The bar that holds the two tab views.
class TAlbumTabTitleHandlerView : public SubviewBase {
public:
    using SubviewBase::SubviewBase;
};

// A container's or folder view's drop site: which transfer kinds it takes. What a drop does is
// filled by the drop targets of the Gallery.
class TAlbumDropSite {
public:
    virtual ~TAlbumDropSite() = default;
    // kind: the four-character transfer kind; fromProjects: a Gallery item drag from the Projects
    // tab; singleImage: the dragged project objects are one image.
    static bool AcceptsKind(TAlbumDoc* doc, uint32_t kind, bool fromProjects, bool singleImage);
};

void RegisterGalleryViewClasses();
