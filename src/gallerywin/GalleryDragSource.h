#pragma once
// The drag source of the Gallery's folder and image views. A drag of photos or projects ("AIMG")
// follows the pointer with a click tracker: a press released in place is a selection click on the
// pressed view, and a press that moves drags every selected entry. A folder drag ("AFLD") follows
// the pointer with the plain drag handler.
#include <memory>

#include "gallery/GalleryDragRecord.h"
#include "tools/edit/ObjectDragSource.h"

class DragManager;
class TAlbumNodeView;

class GalleryDragSource : public ObjectDragSource {
public:
    static constexpr long kDragCursor = 206;

    // item: the pressed view; sourceView: the scroller around its container.
    GalleryDragSource(TAlbumNodeView* item, CView* sourceView, DragManager* manager);
    // Deletes the record it carries.
    ~GalleryDragSource() override;

    // Takes the record (owned from now on) and its kind, with the drag cursor.
    void SetRecord(GalleryDragRecord* record);
    GalleryDragRecord* GetRecord() const { return record_; }
    // The pressed node's view while it has the one pressed (a folder that closes during the drag
    // takes its items' views with it).
    TAlbumNodeView* GetItemView() const;

    // Starts a drag from a view of the Gallery: the record is handed over (deleted when no drag
    // can start), the point is in the source view's coordinates. The previous drag's source is
    // deleted first; the last one stays until the next drag or EndAll.
    static GalleryDragSource* Begin(TAlbumNodeView* item, CView* sourceView, DragManager* manager,
                                    GalleryDragRecord* record, const CPoint& point, short button, short shift,
                                    short control);
    // The source of the last drag, or none.
    static GalleryDragSource* Current();
    // Deletes the last drag's source (its window closes).
    static void EndAll();

protected:
    std::unique_ptr<DragSourceHandler> MakeTracking() override;

private:
    TAlbumNodeView* item_;
    DragManager* manager_;
    GalleryDragRecord* record_ = nullptr;
    short button_ = 0;
};

// Follows the pointer of a photo drag: the first pointer report after the press, when within 2
// units of it, gives the pressed view a selection click with the keys held; a press released in
// place is such a click (without Shift or Ctrl a plain one, which selects the view alone) and ends
// the drag without a drop.
class GalleryClickTracker : public SourceTracking {
public:
    GalleryClickTracker(DragSession* session, GalleryDragSource* source, CView* view, short button);

    void DoMouseUp(CPoint p, short button, short shift, short control) override;
    void OnTrack() override;
    void OnClick() override;

    bool IsPending() const { return pending_; }

private:
    bool InPlace(const CPoint& p) const;

    GalleryDragSource* source_;
    short button_;
    bool pressed_ = false;
    bool pending_ = true;
};
