/*
 * Draws a drag over the Gallery's views and turns a drop there into an action on the album
 * document. DragOver keeps the XOR outlines on screen, and Drop erases them, then looks at the
 * drag manager's kind to add files, add page objects or move and copy what the Gallery itself
 * dragged. The place to insert comes from EntryAt, which asks the target's insertion site in that
 * site's own coordinates. Subclasses set which kinds are taken and how the view scrolls; the Make
 * functions build them for the window's views and give null without a drag manager.
 */
#include "gallerywin/GalleryDropTarget.h"

#include <string>
#include <vector>

#include "framework/core/CScroller.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CGlobalClassLib.h"
#include "gallery/AlbumActions.h"
#include "gallery/AlbumDoc.h"
#include "gallery/GalleryDragRecord.h"
#include "gallerywin/AddGalleryFilesAction.h"
#include "gallerywin/GalleryServices.h"
#include "gallerywin/GalleryViews.h"
#include "document/model/ProjectModel.h"
#include "engine/images/Picture.h"
#include "exchange/dialogs/FileDialog.h"
#include "foundation/ChunkStream.h"
#include "graphics/objects/LayeredImageObject.h"
#include "projectwin/ProjectClipboard.h"
#include "xvt/xvt.h"

namespace {
constexpr uint32_t kFilesKind = 0x46494C45u;    // "FILE"
constexpr uint32_t kObjectsKind = 0x534F534Cu;  // "SOSL"
constexpr uint32_t kProjectType = 0x564F5832u;  // "VOX2"
constexpr long kImagesTitle = 1270;
constexpr long kProjectsTitle = 1300;
constexpr long kMovePhoto = 17512, kMoveProject = 17514, kCopyPhoto = 17524, kCopyProject = 17526;
constexpr long kMoveFolder = 17528, kCopyFolder = 17530;
constexpr long kSaveTitle = 18902;

// The photo object of a drag of page objects that is one photo, else none.
GraphicObject* SinglePhotoOf(void* payload)
{
    // The untyped payload is taken as a KeyedObject before the checked cast, so callers must first
    // know from the kind that the payload is one.
    auto* content = payload ? dynamic_cast<SelectionPayload*>(static_cast<KeyedObject*>(payload)) : nullptr;
    if (!content || content->Count() != 1)
        return nullptr;
    GraphicObjectRef first = content->Objects()->ChildAt(0);
    // The pointer returned holds no reference of its own; it is good only while the payload keeps
    // the object.
    return first.IsSet() && first->Kind() == 2 ? first.Get() : nullptr;
}

// Scrolls a watched view's content so that more of it shows beyond the edge the pointer rests at.
void ScrollContentBy(CView* view, const CPoint& offset)
{
    // The offset changes sign on the way: (0, 12) becomes ScrollBy(0, -12). A view that is not a
    // CSubview is left as it is.
    if (auto* subview = dynamic_cast<CSubview*>(view))
        subview->ScrollBy(-offset.x, -offset.y);
}

// A tab is recognised by its title alone, so the title has to stay equal to the text with this id.
bool Titled(TAlbumNode* node, long id) { return node && node->GetTitle() == String(GalleryText(id).c_str()); }

// The point of one view in another's coordinates.
CPoint Between(CView* from, CView* to, const CPoint& p)
{
    if (!from || !to || from == to)
        return p;
    // Both frames are in window coordinates, so their difference converts the point. From a view
    // at (50, 80) to one at (50, 30), the point (10, 5) becomes (10, 55).
    const CRect a = from->GetGlobalFrame();
    const CRect b = to->GetGlobalFrame();
    return CPoint(p.x + a.left - b.left, p.y + a.top - b.top);
}
}  // namespace

GalleryDropTarget::GalleryDropTarget(CView* view, DragManager* manager, GalleryInsertionSite* container)
    : DropTarget(view, manager), container_(container)
{
}

TAlbumDoc* GalleryDropTarget::Document() const
{
    CWindow* w = GetView() ? GetView()->GetWindow() : nullptr;
    return w ? dynamic_cast<TAlbumDoc*>(w->GetDocument()) : nullptr;
}

bool GalleryDropTarget::AcceptsGalleryKind(TAlbumDoc* doc, DragManager* manager, uint32_t kind, bool folderList)
{
    if (folderList)
        return kind == kGalleryFolderKind;
    GalleryDragRecord* record = manager ? GalleryRecordOf(manager->GetPayload(), kind) : nullptr;
    // The payload is examined as page objects only after the kind says so, because SinglePhotoOf
    // casts it without a check of the kind. A drag of several objects, or of one that is no photo,
    // passes false here.
    return TAlbumDropSite::AcceptsKind(doc, kind, record && record->IsFromProjects(),
                                       kind == kObjectsKind && manager && SinglePhotoOf(manager->GetPayload()));
}

void GalleryDropTarget::DragEnter(const CPoint&, uint32_t)
{
    // The cursor is set on the window the drag came from, not on the one entered; a drag without a
    // source window changes nothing.
    if (CWindow* from = SourceWindow())
        if (WINDOW w = from->GetXVTWindow())
            xvt_win_set_cursor(w, 0);
}

void GalleryDropTarget::DragOver(const CPoint& point)
{
    // Drawing twice at the same place erases, so the old outlines must go while point_ still holds
    // the old position. Moving point_ first would leave them on screen.
    if (shown_)
        DrawFeedback();
    point_ = point;
    DrawFeedback();
}

void GalleryDropTarget::HideFeedback()
{
    // The test makes a second call harmless; without it the XOR would draw the outlines again.
    if (shown_)
        DrawFeedback();
}

void GalleryDropTarget::DrawFeedback()
{
    CView* view = GetView();
    DragManager* manager = GetManager();
    if (!view || !manager || !view->GetXVTWindow())
        return;
    // Each call that gets this far flips the state, so draws and erasures must come in pairs with
    // the same payload, kind and point_. The flag flips even when there turns out to be nothing to
    // draw, which keeps the pairs in step.
    shown_ = !shown_;
    std::vector<CRect> outlines;
    const uint32_t kind = manager->GetKind();
    GalleryDragRecord* record = GalleryRecordOf(manager->GetPayload(), kind);
    if (kind == kGalleryImagesKind) {
        if (record)
            outlines = record->GetOutlines();
    } else if (kind == kGalleryFolderKind) {
        if (record)
            outlines.push_back(record->GetPressedFrame());
    } else {
        // A drag from elsewhere has no frames to show, so it gets a square 80 units wide with the
        // pointer at its centre.
        outlines.push_back(CRect(-40, -40, 40, 40));
    }
    if (outlines.empty())
        return;
    CDrawingContext dc(view);
    dc.SetDrawMode(M_XOR);
    dc.SetPenWidth(1);
    dc.SetPenPattern(PAT_RUBBER);
    dc.SetPenStyle(P_SOLID);
    dc.SetPenColor(COLOR_BLACK);
    // Window coordinates: the view's global frame holds its origin.
    const CRect g = view->GetGlobalFrame();
    // The clip keeps the outlines inside this view, since the lines are drawn in window
    // coordinates and could run over its neighbours. The clip found before is put back at the end,
    // or none if there was none.
    CRect kept;
    const bool hadClip = dc.GetClip(&kept);
    dc.SetClip(&g);
    for (CRect r : outlines) {
        r.Offset(point_.x + g.left, point_.y + g.top);
        // The right and bottom edges lie just outside the frame, hence the - 1: a frame from 0 to
        // 80 is drawn with lines at 0 and 79.
        dc.DrawLine(CPoint(r.left, r.top), CPoint(r.right - 1, r.top));
        dc.LineTo(CPoint(r.right - 1, r.bottom - 1));
        dc.LineTo(CPoint(r.left, r.bottom - 1));
        dc.LineTo(CPoint(r.left, r.top));
    }
    dc.SetClip(hadClip ? &kept : nullptr);
}

TAlbumNode* GalleryDropTarget::EntryAt(const CPoint& point)
{
    if (!container_)
        return nullptr;
    // The target watches the scroller while the site works in its container's coordinates, so the
    // point is converted first.
    return container_->InsertionEntryAt(Between(GetView(), container_->InsertionView(), point));
}

void GalleryDropTarget::Drop(const CPoint& point, short, short control)
{
    // The outlines are erased before point_ changes, for the same reason as in DragOver, and
    // before an action alters the views beneath them.
    HideFeedback();
    point_ = point;
    TAlbumDoc* doc = Document();
    TAlbumNode* tab = doc ? doc->GetOpenTab() : nullptr;
    TAlbumNode* folder = doc ? doc->GetOpenFolder() : nullptr;
    // A tab and a folder must both be open, even for a folder drop that uses just the tab.
    // Otherwise the user gets a warning and the document is not changed.
    if (!doc || !tab || !folder) {
        xvt_dm_post_warning("%s", GalleryText(kNoAlbum).c_str());
    } else {
        const uint32_t kind = GetManager() ? GetManager()->GetKind() : 0;
        if (kind == kFilesKind)
            DropFiles(*doc, *tab, *folder, EntryAt(point));
        else if (kind == kObjectsKind)
            DropObjects(*doc, *tab, *folder, EntryAt(point));
        else if (kind == kGalleryImagesKind || kind == kGalleryFolderKind)
            Organise(*doc, *tab, *folder, point, control);
    }
    // The window comes to the front after a drop that did nothing, too.
    CWindow* w = GetView() ? GetView()->GetWindow() : nullptr;
    CGlobalClassLib* g = CGlobalClassLib::Get();
    if (w && g && g->GetDesktop())
        g->GetDesktop()->SetFrontWindow(w);
}

void GalleryDropTarget::DropFiles(TAlbumDoc& doc, TAlbumNode& tab, TAlbumNode& folder, TAlbumNode* anchor)
{
    const std::vector<std::string> names = FilesFromDrop(GetManager()->GetPayload());
    const bool projects = Titled(&tab, kProjectsTitle);
    // The tab decides how the files are read: a projects tab gives them all the project type,
    // another tab leaves the type unknown for the action.
    const FileTypePtr type = projects ? FileTypePtr::ConstructFromCode(kProjectType) : FileTypePtr::ConstructUnknown();
    new AddGalleryFilesAction(doc, folder, anchor, &tab, names, type, projects);
}

NFSName GalleryDropTarget::SaveObjectsAsProject(SelectionPayload& content)
{
    TCommonFileDialog dialog;
    const FileTypePtr type = FileTypePtr::ConstructFromCode(kProjectType);
    dialog.AddType(type);
    // Cancelling gives a null name, which DropObjects takes as a sign to add no entry.
    if (!dialog.Save(GalleryText(kSaveTitle), std::string()))
        return NFSName();
    const NFSName name = dialog.GetFileName();
    if (name.IsNull())
        return NFSName();
    // Copies of the objects with the top-left corner of their bounds at the page's origin, on a
    // page of their size.
    const RealRect bounds = content.Bounds();
    // The copy is placed by its centre. Bounds from 20 to 80 across and 10 to 50 down give a width
    // of 60 and a height of 40, so the centre goes to (30, 20) and the top-left corner to (0, 0).
    const double width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    const CompositeObjectRef objects = content.MakePasteCopy(0, RealPoint(width / 2, height / 2), nullptr);
    ProjectModel model;
    GraphicObjectRef storage = model.GetObjectStorage();
    for (int i = 0, n = objects->ChildCount(); i < n; ++i)
        storage->AddChild(objects->ChildAt(i));
    // The chain is rebuilt once the storage holds all the copies, and before the model is written.
    model.RebuildContentChain();
    model.Settings().SetWidth(float(width), LengthUnit::Millimetre);
    model.Settings().SetHeight(float(height), LengthUnit::Millimetre);
    ChunkStream stream(FicNom(name, type), BinaryStream::kCreateSecond, 0x20000);
    // A failed write also gives the null name, so no entry is made for a project that was not
    // written.
    if (model.Write(stream) != 0)
        return NFSName();
    return name;
}

void GalleryDropTarget::DropObjects(TAlbumDoc& doc, TAlbumNode& tab, TAlbumNode& folder, TAlbumNode* anchor)
{
    // Into the projects tab the objects go as a new project file. The entry is added only after
    // that file has been written.
    if (Titled(&tab, kProjectsTitle)) {
        auto* content = dynamic_cast<SelectionPayload*>(static_cast<KeyedObject*>(GetManager()->GetPayload()));
        const NFSName file = content ? SaveObjectsAsProject(*content) : NFSName();
        if (!file.IsNull())
            new AddAlbumEntryAction(doc, folder, anchor, file, FileTypePtr::ConstructFromCode(kProjectType),
                                    AddAlbumEntryAction::kAddImage);
        return;
    }
    // Into a photo tab only one photo is taken: its image file becomes the entry.
    auto* photo = dynamic_cast<LayeredImageObject*>(SinglePhotoOf(GetManager()->GetPayload()));
    TImagePicture* picture = nullptr;
    if (photo)
        photo->GetPictureInfo(&picture, nullptr);
    if (!picture)
        return;
    // The entry is made for the file the picture came from; no new image file is written here.
    const FicNom file = picture->GetFileName();
    new AddAlbumEntryAction(doc, folder, anchor, file, file.GetFileType(), AddAlbumEntryAction::kAddImage);
}

void GalleryDropTarget::Organise(TAlbumDoc& doc, TAlbumNode& tab, TAlbumNode& folder, const CPoint& point,
                                 short control)
{
    const uint32_t kind = GetManager()->GetKind();
    GalleryDragRecord* record = GalleryRecordOf(GetManager()->GetPayload(), kind);
    TAlbumNode* pressed = record ? record->GetPressedNode() : nullptr;
    TAlbumNode* source = record ? record->GetSourceNode() : nullptr;
    if (!pressed || !source)
        return;
    // The drop point is resolved against the list without the dragged node.
    const int at = source->IndexOf(pressed);
    if (at >= 0)
        source->Remove(pressed);
    TAlbumNode* anchor = EntryAt(point);
    if (at >= 0)
        source->InsertAt(pressed, size_t(at));
    if (kind == kGalleryImagesKind) {
        // The name follows the same control key as the copy flag passed below, so the step's name
        // and its effect agree.
        long name;
        if (record->IsFromProjects())
            name = control ? kCopyProject : kMoveProject;
        else
            name = control ? kCopyPhoto : kMovePhoto;
        new AlbumEntryMoveAction(doc, record->GetEntries(), pressed, *source, folder, anchor, name, control != 0);
    } else {
        // A folder goes from its source tab to the open tab, whereas entries go from their source
        // folder to the open folder.
        new TAlbumFolderMoveAction(doc, *pressed, *source, tab, anchor, control ? kCopyFolder : kMoveFolder,
                                   control != 0);
    }
}

// ---- the image list's target ----

TVerticalScrollDropTarget::TVerticalScrollDropTarget(CView* watched, DragManager* manager,
                                                     GalleryInsertionSite* site)
    : GalleryDropTarget(watched, manager, site)
{
}

bool TVerticalScrollDropTarget::AcceptsKind(uint32_t kind)
{
    return AcceptsGalleryKind(Document(), GetManager(), kind, false);
}

void TVerticalScrollDropTarget::OffsetPointIntoFrame(CPoint& offset, const CPoint& point) const
{
    GalleryDropTarget::OffsetPointIntoFrame(offset, point);
    // The base class works out both directions; clearing x leaves the vertical one.
    offset.x = 0;
}

void TVerticalScrollDropTarget::ScrollBy(const CPoint& offset) { ScrollContentBy(GetView(), offset); }

// ---- a folder's item ----

TFolderViewDropSite::TFolderViewDropSite(CView* folderView, DragManager* manager, std::function<TAlbumNode*()> folder,
                                         std::function<DropTarget*()> strip)
    : GalleryDropTarget(folderView, manager, nullptr), folder_(std::move(folder)), strip_(std::move(strip))
{
}

short TFolderViewDropSite::Check(CView* source, const CPoint& point, long a, long b, long c, CPoint& offset)
{
    // The list's target is asked for at each call and not stored, as the list may have none at one
    // time and one at another. Without it the check answers 0.
    DropTarget* strip = strip_ ? strip_() : nullptr;
    return strip ? strip->Check(source, point, a, b, c, offset) : 0;
}

void TFolderViewDropSite::ScrollBy(const CPoint& offset)
{
    if (DropTarget* strip = strip_ ? strip_() : nullptr)
        strip->ScrollBy(offset);
}

bool TFolderViewDropSite::AcceptsKind(uint32_t kind)
{
    return AcceptsGalleryKind(Document(), GetManager(), kind, false);
}

void TFolderViewDropSite::DragEnter(const CPoint& point, uint32_t kind)
{
    GalleryDropTarget::DragEnter(point, kind);
    TAlbumDoc* doc = Document();
    TAlbumNode* tab = doc ? doc->GetOpenTab() : nullptr;
    TAlbumNode* folder = folder_ ? folder_() : nullptr;
    // Nothing is done for a folder that is open already, which spares a refresh, or for one that
    // is not in the open tab.
    if (!tab || !folder || folder->IsOpen() || tab->IndexOf(folder) < 0)
        return;
    // The open folders are closed before this one opens, so that the tab ends with one open
    // folder. The refresh then brings the image list in line while the drag goes on.
    CloseOpenNodes(*tab, kFolderKind);
    folder->SetOpen(true);
    doc->RefreshAllViews();
}

// ---- the Gallery window's targets ----

namespace {

// A container's site watches its scroller's visible area, however little of it the container's
// items fill; without a scroller, the container itself.
CView* WatchedArea(TAlbumContainerView* list)
{
    CView* scroller = list->GetScroller();
    return scroller ? scroller : static_cast<CView*>(list);
}

// The insertion place of a container of the Gallery window.
class ContainerSite : public GalleryInsertionSite {
public:
    explicit ContainerSite(TAlbumContainerView* container) : container_(container) {}
    CView* InsertionView() override { return container_; }
    TAlbumNode* InsertionEntryAt(const CPoint& point) override
    {
        // The document is looked up at each call, and a container without one gives no entry,
        // which stands for the front.
        TAlbumDoc* doc = container_->GetDocument();
        TAlbumItemView* item = doc ? container_->InsertionItemAt(doc->GetAlbum(), point) : nullptr;
        return item ? item->GetNode() : nullptr;
    }

private:
    TAlbumContainerView* container_;
};

// The folder list's target: folders only.
class FolderListDropSite : public GalleryDropTarget {
public:
    FolderListDropSite(TAlbumContainerView* list, DragManager* manager)
        : GalleryDropTarget(WatchedArea(list), manager, nullptr), site_(list)
    {
        // The base is built before site_ exists, so it gets a null container first and the real
        // address here.
        SetContainer(&site_);
    }
    bool AcceptsKind(uint32_t kind) override { return kind == kGalleryFolderKind; }
    void ScrollBy(const CPoint& offset) override { ScrollContentBy(GetView(), offset); }

private:
    ContainerSite site_;
};

// The image list's target with its container's insertion place.
class ImageListDropSite : public TVerticalScrollDropTarget {
public:
    ImageListDropSite(TAlbumContainerView* list, DragManager* manager)
        : TVerticalScrollDropTarget(WatchedArea(list), manager, nullptr), site_(list)
    {
        // Set here for the same reason as in FolderListDropSite: site_ is built after the base
        // class.
        SetContainer(&site_);
    }

private:
    ContainerSite site_;
};

}  // namespace

DropTarget* MakeFolderListDropSite(TAlbumContainerView* list)
{
    DragManager* manager = TheDragManager();
    return manager && list ? new FolderListDropSite(list, manager) : nullptr;
}

DropTarget* MakeImageListDropSite(TAlbumContainerView* list)
{
    DragManager* manager = TheDragManager();
    return manager && list ? new ImageListDropSite(list, manager) : nullptr;
}

DropTarget* MakeFolderViewDropSite(TAlbumItemView* folderView)
{
    // Both functions given to the target keep the bare view pointer, so the view must live at
    // least as long as the target.
    DragManager* manager = TheDragManager();
    if (!manager || !folderView)
        return nullptr;
    // The view is made before its folder is bound to it.
    return new TFolderViewDropSite(folderView, manager, [folderView] { return folderView->GetNode(); },
                                   [folderView]() -> DropTarget* {
                                       auto* strip = dynamic_cast<TAlbumContainerView*>(folderView->GetEnclosure());
                                       // The list's own target is asked for at the time of use, so
                                       // it may be made after this one.
                                       return strip ? strip->GetDropSite() : nullptr;
                                   });
}
