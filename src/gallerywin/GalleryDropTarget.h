#pragma once
// The drop target of the Gallery's views: it draws the drag's outlines where they would land,
// finds the entry after which a drop inserts, and turns each drop into one undoable step of the
// Gallery document: files from outside and page objects become new entries ("Add Image"),
// entries move or copy between folders ("Move Photo", "Copy Project", ...), folders between tabs
// ("Move Folder", "Copy Folder"). Which kinds a view takes is its subclass's business.
#include <cstdint>
#include <functional>

#include "exchange/transfer/DragManager.h"
#include "foundation/NFSName.h"

class SelectionPayload;
class TAlbumContainerView;
class TAlbumDoc;
class TAlbumItemView;
class TAlbumNode;

// The container whose items a drop inserts among.
class GalleryInsertionSite {
public:
    virtual ~GalleryInsertionSite() = default;
    // The view whose coordinates InsertionEntryAt takes.
    virtual CView* InsertionView() = 0;
    // The entry after which a drop at the point inserts; none for the front.
    virtual TAlbumNode* InsertionEntryAt(const CPoint& point) = 0;
};

class GalleryDropTarget : public DropTarget {
public:
    static constexpr long kNoAlbum = 20050;

    GalleryDropTarget(CView* view, DragManager* manager, GalleryInsertionSite* container);

    void DragEnter(const CPoint& point, uint32_t kind) override;
    void DragOver(const CPoint& point) override;
    void HideFeedback() override;
    void DragCancel() override { HideFeedback(); }
    void Drop(const CPoint& point, short shift, short control) override;
    // The entry shown by the item under the point (the target view's coordinates), or none.
    virtual TAlbumNode* EntryAt(const CPoint& point);

    // The acceptance of the Gallery's targets: a folder list takes folders only; an image list
    // and a folder's item take files always, and photos, projects and page objects when a tab is
    // open and they fit its kind (see the .cpp).
    static bool AcceptsGalleryKind(TAlbumDoc* doc, DragManager* manager, uint32_t kind, bool folderList);

    TAlbumDoc* Document() const;
    const CPoint& PointerPoint() const { return point_; }
    GalleryInsertionSite* Container() const { return container_; }

protected:
    void SetContainer(GalleryInsertionSite* container) { container_ = container; }

private:
    void DrawFeedback();
    void DropFiles(TAlbumDoc& doc, TAlbumNode& tab, TAlbumNode& folder, TAlbumNode* anchor);
    void DropObjects(TAlbumDoc& doc, TAlbumNode& tab, TAlbumNode& folder, TAlbumNode* anchor);
    // Saves copies of the objects as a new project under a name the user chooses; none when
    // cancelled or not written.
    static NFSName SaveObjectsAsProject(SelectionPayload& content);
    void Organise(TAlbumDoc& doc, TAlbumNode& tab, TAlbumNode& folder, const CPoint& point, short control);

    CPoint point_;
    GalleryInsertionSite* container_;
    bool shown_ = false;
};

// The image list's target: it scrolls its list only up and down while a drag rests near its edge.
// It watches the view it is given (the list's scroller, so drops below the last item land too)
// and scrolls that view's content.
class TVerticalScrollDropTarget : public GalleryDropTarget {
public:
    TVerticalScrollDropTarget(CView* watched, DragManager* manager, GalleryInsertionSite* site);
    bool AcceptsKind(uint32_t kind) override;
    void OffsetPointIntoFrame(CPoint& offset, const CPoint& point) const override;
    void ScrollBy(const CPoint& offset) override;
};

// The target of a folder's item in the folder list: a drag that enters it makes its folder the
// open one, so the image list shows that folder while the drag goes on; a drop there lands at the
// folder's front. It draws no feedback of its own. A drag resting near the list's edge over it
// scrolls the list as the list's own target does.
class TFolderViewDropSite : public GalleryDropTarget {
public:
    // folder answers the view's folder when a drag enters; strip the folder list's target, which
    // takes the auto-scroll checks and steps (none: no scrolling).
    TFolderViewDropSite(CView* folderView, DragManager* manager, std::function<TAlbumNode*()> folder,
                        std::function<DropTarget*()> strip = nullptr);
    bool AcceptsKind(uint32_t kind) override;
    void DragEnter(const CPoint& point, uint32_t kind) override;
    void DragOver(const CPoint&) override {}
    void HideFeedback() override {}
    short Check(CView* source, const CPoint& point, long, long, long, CPoint& offset) override;
    void ScrollBy(const CPoint& offset) override;

private:
    std::function<TAlbumNode*()> folder_;
    std::function<DropTarget*()> strip_;
};

// The targets the Gallery window's views make for themselves (none without a drag manager): the
// folder list's (folders only), the image list's, and a folder item's.
DropTarget* MakeFolderListDropSite(TAlbumContainerView* list);
DropTarget* MakeImageListDropSite(TAlbumContainerView* list);
DropTarget* MakeFolderViewDropSite(TAlbumItemView* folderView);
