#include "exchange/transfer/ProjectDropTarget.h"

#include "XVTCustom/CWindow.h"
#include "XVTPatch/CDesktop.h"
#include "classlib/CGlobalClassLib.h"
#include "graphics/workarea/WorkAreaPort.h"
#include "graphics/workarea/XWorkArea.h"
#include "projectwin/InsertObjectsAction.h"
#include "projectwin/PageActions.h"
#include "projectwin/ProjectClipboard.h"
#include "projectwin/TVarnekDoc.h"
#include "xvt/xvt.h"

namespace {
constexpr long kMoveName = 17002;
constexpr long kCopyName = 18000;

// A copy of the dragged objects moved by the drag.
GraphicObjectRef Moved(ProjectObjectsContent* content, const RealTransform& t)
{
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

bool ProjectDropTarget::AcceptsKind(uint32_t kind) { return kind == kProjectObjectsKind; }

void ProjectDropTarget::DragEnter(const CPoint&, uint32_t kind)
{
    kind_ = kind;
    if (CWindow* from = SourceWindow())
        if (WINDOW w = from->GetXVTWindow())
            xvt_win_set_cursor(w, kind == kProjectObjectsKind ? GetManager()->GetCursorId() : kOtherKindCursor);
}

void ProjectDropTarget::DragLeave(const CPoint&) { kind_ = 0; }

void ProjectDropTarget::DrawOutline()
{
    auto* content = static_cast<ProjectObjectsContent*>(static_cast<KeyedObject*>(GetManager()->GetPayload()));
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
    if (shown_)
        DrawOutline();
    const CPoint at = area_->ViewToDocPoint(point);
    const CPoint& hot = GetManager()->GetHotSpot();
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
    if (GetManager()->GetKind() == kProjectObjectsKind) {
        const CPoint at = area_->ViewToDocPoint(point);
        const CPoint& hot = GetManager()->GetHotSpot();
        transform_ = RealTransform::Translation(double(at.x) - hot.x, double(at.y) - hot.y);
        DropObjects(control);
    }
    kind_ = 0;
}

void ProjectDropTarget::DropObjects(short control)
{
    auto* content = static_cast<ProjectObjectsContent*>(static_cast<KeyedObject*>(GetManager()->GetPayload()));
    if (!content || !document_)
        return;
    if (GetManager()->SourceView() == area_) {
        if (!control)
            new PlacementAction(document_, transform_, false, kMoveName);
        else
            new InsertObjectsAction(document_, Moved(content, transform_), kCopyName);
        return;
    }
    new InsertObjectsAction(document_, Moved(content, transform_), control ? kCopyName : kMoveName);
}
