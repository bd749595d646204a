/*
 * Takes drops on a project's work area and turns each kind into a change of the document. While
 * page objects are dragged, an outline follows the pointer; it is drawn a second time with the
 * same transform to take it away, and the shown state keeps track of which drawing is due. Drop
 * removes the outline, brings the window to the front and branches on the manager's kind: objects
 * become a placement or an insertion, files and gallery entries go to the image insertion, and a
 * picture is read at once but placed by a later command.
 */
#include "exchange/transfer/ProjectDropTarget.h"

#include <cmath>
#include <utility>

#include <string>
#include <vector>

#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/views/TCommand.h"
#include "framework/core/CGlobalClassLib.h"
#include "exchange/transfer/OleTransfer.h"
#include "foundation/String.h"
#include "gallery/AlbumTree.h"
#include "gallery/GalleryDragRecord.h"
#include "graphics/workarea/WorkAreaPort.h"
#include "graphics/workarea/XWorkArea.h"
#include "projectwin/InsertObjectsAction.h"
#include "document/model/ProjectModel.h"
#include "projectwin/PageActions.h"
#include "projectwin/ProjectClipboard.h"
#include "projectwin/TVarnekDoc.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

namespace {
// Puts a dropped picture at the drop point once the other program's drag has ended: the question
// and the save dialog do not hold up its drag.
class PastePictureCommand : public TCommand {
public:
    PastePictureCommand(TVarnekDoc* document, std::string bitmap, const RealPoint& at)
        : TCommand(document, RWCString(""), 0, 1), document_(document), bitmap_(std::move(bitmap)), at_(at)
    {
    }
    short Do() override
    {
        // The slot is looked up again here because the command runs later than the drop that
        // tested it.
        if (const auto& drop = GetProjectToolSlots().dropPicture)
            drop(document_, bitmap_, at_);
        return 1;
    }
    short BypassesHistory() const override { return 1; }

private:
    TVarnekDoc* document_;
    std::string bitmap_;
    RealPoint at_;
};

constexpr double kPageMargin = 16;

constexpr uint32_t kFilesKind = FourCharCode("FILE");
constexpr long kMoveName = 17002;
constexpr long kCopyName = 18000;

// A copy of the dragged objects moved by the drag.
GraphicObjectRef Moved(SelectionPayload* content, const RealTransform& t)
{
    // The payload belongs to the drag and stays as it was; only the clone is transformed. An unset
    // clone is returned as it is.
    GraphicObjectRef copy = content->Objects()->Clone();
    if (copy.IsSet())
        copy->TransformInPage(t, false);
    return copy;
}

void BringToFront(CView* view)
{
    CWindow* w = view ? view->GetWindow() : nullptr;
    CGlobalClassLib* g = CGlobalClassLib::Get();
    if (w && g && g->GetDesktop())
        g->GetDesktop()->SetFrontWindow(w);
}
}  // namespace

ProjectDropTarget::ProjectDropTarget(XWorkArea* area, TVarnekDoc* document, DragManager* manager)
    : DropTarget(area, manager), area_(area), document_(document)
{
}

bool ProjectDropTarget::AcceptsKind(uint32_t kind)
{
    return kind == kProjectObjectsKind || kind == kFilesKind || kind == kOleImageKind || kind == kGalleryImagesKind;
}

void ProjectDropTarget::DragEnter(const CPoint&, uint32_t kind)
{
    kind_ = kind;
    // The cursor is set on the window where the drag began, not on this one. A drag without a
    // source view, such as one from another program, changes no cursor.
    if (CWindow* from = SourceWindow())
        if (WINDOW w = from->GetXVTWindow())
            xvt_win_set_cursor(w, kind == kProjectObjectsKind ? GetManager()->GetCursorId() : kOtherKindCursor);
}

void ProjectDropTarget::DragLeave(const CPoint&) { kind_ = 0; }

void ProjectDropTarget::DrawOutline()
{
    // The payload is an untyped pointer, so this cast holds only for page objects; callers must
    // check the kind before they come here.
    auto* content = dynamic_cast<SelectionPayload*>(static_cast<KeyedObject*>(GetManager()->GetPayload()));
    WorkAreaPort* port = area_->GetFeedbackDrawer();
    if (!content || !port)
        return;
    port->Begin();
    content->Objects()->DrawOutline(*port, transform_, false);
    port->End();
    shown_ = !shown_;
}

void ProjectDropTarget::DragOver(const CPoint& point)
{
    if (kind_ != kProjectObjectsKind)
        return;
    // The old outline has to go before the transform changes, since only a drawing at the same
    // place removes it.
    if (shown_)
        DrawOutline();
    const CPoint at = area_->ViewToDocPoint(point);
    const CPoint& hot = GetManager()->GetHotSpot();
    // The shift runs from the hot spot to the pointer, both in document coordinates: hot spot
    // (100, 50) and pointer (120, 80) move the objects by (20, 30).
    transform_ = RealTransform::Translation(double(at.x) - hot.x, double(at.y) - hot.y);
    DrawOutline();
}

void ProjectDropTarget::HideFeedback()
{
    if (shown_ && kind_ == kProjectObjectsKind)
        DrawOutline();
}

void ProjectDropTarget::Drop(const CPoint& point, short, short control)
{
    HideFeedback();
    BringToFront(area_);
    // The kind is asked of the manager, not taken from the stored one, because a drop from another
    // program arrives without a DragEnter on this target.
    if (GetManager()->GetKind() == kProjectObjectsKind) {
        const CPoint at = area_->ViewToDocPoint(point);
        const CPoint& hot = GetManager()->GetHotSpot();
        transform_ = RealTransform::Translation(double(at.x) - hot.x, double(at.y) - hot.y);
        DropObjects(control);
    } else if (GetManager()->GetKind() == kFilesKind) {
        DropFiles();
    } else if (GetManager()->GetKind() == kOleImageKind) {
        DropPicture(point);
    } else if (GetManager()->GetKind() == kGalleryImagesKind) {
        DropGalleryEntries();
    }
    kind_ = 0;
}

void ProjectDropTarget::DropObjects(short control)
{
    auto* content = dynamic_cast<SelectionPayload*>(static_cast<KeyedObject*>(GetManager()->GetPayload()));
    if (!content || !document_)
        return;
    // Within the same view a plain drop moves the originals, and Control inserts a shifted copy
    // instead.
    if (GetManager()->SourceView() == area_) {
        if (!control)
            new PlacementAction(document_, transform_, false, kMoveName);
        else
            new InsertObjectsAction(document_, Moved(content, transform_), kCopyName);
        return;
    }
    // From another view a copy is inserted in either case; Control only chooses the name of the
    // action, and the originals are not touched here.
    new InsertObjectsAction(document_, Moved(content, transform_), control ? kCopyName : kMoveName);
}

void ProjectDropTarget::ScrollBy(const CPoint& offset)
{
    const CPoint o = area_->GetPageOrigin();
    // The offset is added to the present origin: (200, 50) scrolled by (10, 0) goes to (210, 50).
    area_->ScrollTo(CPoint(o.x + offset.x, o.y + offset.y), 1);
    // The outline is drawn again over the finished picture.
    if (WINDOW w = area_->GetXVTWindow())
        xvt_dwin_update(w);
}

RealRect ProjectDropTarget::VisibleArea() const
{
    const CRect v = area_->GetVisibleDocRect();
    return RealRect(v.left, v.top, v.right, v.bottom);
}

void ProjectDropTarget::DropFiles()
{
    const auto& insert = GetProjectToolSlots().insertImagesInto;
    if (!document_ || !insert)
        return;
    // Each file is identified when it is inserted, into the part of the page the window shows.
    insert(document_, FilesFromDrop(GetManager()->GetPayload()), TVarnekDoc::kGenericType, VisibleArea());
}

void ProjectDropTarget::DropGalleryEntries()
{
    // No record comes back for a payload that is not gallery images, and the drop then does
    // nothing.
    GalleryDragRecord* record = GalleryRecordOf(GetManager()->GetPayload(), kGalleryImagesKind);
    const auto& insert = GetProjectToolSlots().insertImagesInto;
    if (!record || !document_ || !insert)
        return;
    std::vector<std::string> names;
    for (TAlbumNode* node : record->GetEntries()) {
        // Nodes that are not entries give an empty file name and are skipped below.
        auto* entry = dynamic_cast<TAlbumEntry*>(node);
        NFSName file = entry ? entry->GetFileName() : NFSName();
        if (file.IsNull())
            continue;
        file->Refresh();
        MBString path;
        file->GetNativePath(path);
        // A photo on a folder that cannot be reached is left out without a word.
        NFSName folder;
        file->GetParent(folder);
        // The folder is tested before the file; otherwise each photo in an unreachable folder
        // would bring up the message for a missing file.
        if (folder.IsNull() || !folder->Exists())
            continue;
        // A missing file is reported by its path, and the loop goes on, so the remaining photos
        // are still inserted.
        if (!file->Exists()) {
            String text;
            LoadResString(text, 20014);
            xvt_dm_post_error(text.CStr(), path.CStr());
            continue;
        }
        names.push_back(path.CStr());
    }
    insert(document_, names, TVarnekDoc::kGenericType, VisibleArea());
}

void ProjectDropTarget::DropPicture(const CPoint& point)
{
    // The OLE drop target stored the payload as this same interface pointer, which makes the cast
    // back from an untyped pointer valid.
    auto* data = static_cast<IDataObject*>(GetManager()->GetPayload());
    if (!data || !document_ || !GetProjectToolSlots().dropPicture)
        return;
    // The bytes are copied now because the data object is released as soon as Drop returns.
    std::string bitmap = ReadBitmap(data);
    const CPoint at = area_->ViewToDocPoint(point);
    if (bitmap.empty())
        return;
    // The command owns the bytes and a point already converted to the document, so it needs
    // neither the data object nor the view's scroll position when it runs.
    new PastePictureCommand(document_, std::move(bitmap), RealPoint(at.x, at.y));
    // The queue runs once the drop has been answered, not at the next input.
    if (const auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)))
        xvt_native_post(xvt_vobj_get_attr(task, ATTR_NATIVE_WINDOW), XVT_WM_USER, 0, 0);
}

void ProjectDropTarget::OffsetPointIntoFrame(CPoint& offset, const CPoint& point) const
{
    // The base class works out the offset first; the code below only limits it. Without a model
    // there is no page size, and the base result stands.
    DropTarget::OffsetPointIntoFrame(offset, point);
    const ProjectModel* model = document_ ? document_->GetModel() : nullptr;
    if (!model)
        return;
    // At least the margin of the page stays in view on each side.
    const CRect page = area_->DocToViewRect(CRect(0, 0, model->Settings().Width(LengthUnit::Millimetre),
                                                  model->Settings().Height(LengthUnit::Millimetre)));
    const CRect seen = area_->GetSizeRect();
    // Limits are rounded to whole units, and each sign of the offset is held against its own
    // bound; an offset of 0 is left alone.
    const auto limit = [](float& d, double most, double least) {
        if (d > 0 && d > std::floor(most + 0.5))
            d = float(std::floor(most + 0.5));
        else if (d < 0 && d < std::floor(least + 0.5))
            d = float(std::floor(least + 0.5));
    };
    // With a view from 0 to 800 and a page from 700 to 1300, the largest offset is 800 - 700 - 16
    // = 84, so 120 becomes 84 and the page's left edge ends at 784, 16 units inside the view. The
    // smallest is 0 - 1300 + 16 = -1284, which leaves the same strip at the left.
    limit(offset.x, seen.right - page.left - kPageMargin, seen.left - page.right + kPageMargin);
    limit(offset.y, seen.bottom - page.top - kPageMargin, seen.top - page.bottom + kPageMargin);
}
