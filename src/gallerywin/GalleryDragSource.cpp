/*
 * Starts drags from the Gallery window's items and turns a press that stays in place into a
 * selection click. StartDrag builds a record of what is dragged and hands it to Begin, which ends
 * the previous drag, makes the new source, gives it the record and then starts it. The source
 * picks its tracker by the drag manager's kind. The last source stays in a file-level pointer
 * after its drag, until the next Begin or EndAll deletes it.
 */
#include "gallerywin/GalleryDragSource.h"

#include "exchange/transfer/DragManager.h"
#include "framework/core/CScroller.h"
#include "framework/core/CViewGeometry.h"
#include "gallery/AlbumDoc.h"
#include "gallery/AlbumTree.h"
#include "gallerywin/GalleryServices.h"
#include "gallerywin/GalleryViews.h"

namespace {
// The last drag's source; the application ends it before its drag manager goes.
GalleryDragSource* gLast = nullptr;
}  // namespace

GalleryDragSource::GalleryDragSource(TAlbumNodeView* item, CView* sourceView, DragManager* manager)
    : ObjectDragSource(sourceView, manager), item_(item), manager_(manager)
{
}

// The payload is cleared only while it is still this source's record, so another payload set since
// then stays.
GalleryDragSource::~GalleryDragSource()
{
    // The manager forgets the payload before the record goes.
    if (manager_ && manager_->GetPayload() == record_)
        manager_->SetPayload(nullptr, 0);
    if (record_)
        record_->ReleaseRef();
}

void GalleryDragSource::SetRecord(GalleryDragRecord* record)
{
    // The new reference is taken before the old one is released; setting the record already held
    // therefore cannot destroy it in between.
    if (record)
        record->AddRef();
    if (record_)
        record_->ReleaseRef();
    record_ = record;
    SetData(record, record ? record->Kind() : 0);
    SetCursor(kDragCursor);
}

TAlbumNodeView* GalleryDragSource::GetItemView() const
{
    // The stored view is only compared with the view the node has now, not used, because it may
    // have been deleted during the drag.
    TAlbumNode* pressed = record_ ? record_->GetPressedNode() : nullptr;
    return pressed && item_ && pressed->GetView() == item_ ? item_ : nullptr;
}

std::unique_ptr<DragSourceHandler> GalleryDragSource::MakeTracking()
{
    if (manager_ && manager_->GetKind() == kGalleryImagesKind)
        return std::make_unique<GalleryClickTracker>(manager_, this, GetView(), button_);
    return std::make_unique<SourceTracking>(manager_, this, GetView());
}

GalleryDragSource* GalleryDragSource::Begin(TAlbumNodeView* item, CView* sourceView, DragManager* manager,
                                            GalleryDragRecord* record, const CPoint& point, short button,
                                            short shift, short control)
{
    EndAll();
    if (!manager || !sourceView || !record) {
        // The record belongs to this call from the start, so the caller must not use it after a
        // null result.
        delete record;
        return nullptr;
    }
    gLast = new GalleryDragSource(item, sourceView, manager);
    GalleryDragSource* source = gLast;
    // Stored before Start because MakeTracking passes the button on to the click tracker.
    source->button_ = button;
    source->SetRecord(record);
    source->SetStartPoint(point);
    source->Start(point, button, shift, control);
    return source;
}

GalleryDragSource* GalleryDragSource::Current() { return gLast; }

void GalleryDragSource::EndAll()
{
    // The pointer is cleared first, so Current gives none while the destructor runs.
    GalleryDragSource* last = gLast;
    gLast = nullptr;
    delete last;
}

// ---- click tracker ----

GalleryClickTracker::GalleryClickTracker(DragSession* session, GalleryDragSource* source, CView* view, short button)
    : SourceTracking(session, source, view), source_(source), button_(button)
{
}

bool GalleryClickTracker::InPlace(const CPoint& p) const { return !IsDrag(p); }

void GalleryClickTracker::OnTrack()
{
    // The press itself leaves the selection alone (a press on a selected photo drags them all);
    // the first pointer report after it decides.
    if (!pressed_) {
        pressed_ = true;
        DragSourceHandler::OnTrack();
        return;
    }
    if (pending_) {
        CPoint p = CurrentPoint();
        Constrain(p, Shift(), Control());
        const CPoint start = GetStartPoint();
        // The bounds are strict: after a press at (100, 100) a report at (101, 99) is near, but
        // (102, 100) is not. Either way pending_ is then spent, and later reports give no click.
        const bool near = p.x > start.x - 2 && p.x < start.x + 2 && p.y > start.y - 2 && p.y < start.y + 2;
        if (near && source_->GetItemView())
            source_->GetItemView()->SelectionClick(button_, Shift(), Control());
        pending_ = false;
    }
    DragSourceHandler::OnTrack();
}

void GalleryClickTracker::DoMouseUp(CPoint p, short button, short shift, short control)
{
    CPoint at = p;
    Constrain(at, shift, control);
    // A press that never became a drag is a selection click with its keys.
    if (InPlace(at) && !shift && !control) {
        // OnTrack settles a click that is still pending; if it was spent already, this is plain
        // tracking.
        OnTrack();
    } else if (InPlace(at) && pending_) {
        pending_ = false;
        if (TAlbumNodeView* item = source_->GetItemView())
            item->SelectionClick(button_, shift, control);
    }
    // The base handler gets the point as it came; the constrained copy serves only the test above.
    DragSourceHandler::DoMouseUp(p, button, shift, control);
}

void GalleryClickTracker::OnClick()
{
    CPoint p = CurrentPoint();
    Constrain(p, Shift(), Control());
    if (InPlace(p) && !Shift() && !Control() && source_->GetItemView()) {
        DragSourceHandler::OnTrack();
        source_->GetItemView()->SelectionClick(button_, 0, 0);
    }
    SourceTracking::OnClick();
}

// ---- a drag from an item of the Gallery window ----

bool TAlbumItemView::StartDrag(const CPoint& p, short shift, short control)
{
    DragManager* manager = TheDragManager();
    TAlbumDoc* doc = AlbumDocOf(this);
    auto* container = dynamic_cast<TAlbumContainerView*>(GetEnclosure());
    CView* source = container ? static_cast<CView*>(container->GetScroller()) : nullptr;
    if (!manager || manager->GetSource() || !doc || !node_ || !container || !source)
        return false;
    const bool folder = node_->IsKind(kFolderKind);
    TAlbumNode* tab = doc->GetOpenTab();
    // A folder is dragged out of the open tab, an entry out of the open folder.
    TAlbumNode* from = folder ? tab : doc->GetOpenFolder();
    if (!tab || !from)
        return false;
    // The press in window coordinates, then in the container's and the scroller's.
    CPoint window = p;
    LocalToGlobal(window, this);
    CPoint inContainer = window;
    GlobalToLocal(inContainer, container);
    CPoint inSource = window;
    GlobalToLocal(inSource, source);
    CRect pressed = GetFrame();
    // The frame is made relative to the press: one starting at (40, 60) and pressed at (50, 75)
    // now starts at (-10, -15). The drop target adds the pointer's position to place the outline.
    pressed.Offset(-inContainer.x, -inContainer.y);
    const bool fromProjects = tab->GetTitle() == String(GalleryText(1300).c_str());
    auto* record =
        new GalleryDragRecord(doc, node_, from, fromProjects, pressed, folder ? kGalleryFolderKind : kGalleryImagesKind);
    if (!folder)
        record->AddSelectedEntries();
    return GalleryDragSource::Begin(this, source, manager, record, inSource, 0, shift, control) != nullptr;
}
