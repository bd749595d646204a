// The project document's selected objects: opacity, feathering, shadows, cutouts, stacking order,
// copying, cutting and dragging.
#include "projectwin/TVarnekDoc.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/views/WindowPlacer.h"
#include "framework/core/CDesktop.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "document/model/ProjectModel.h"
#include "foundation/ChunkStream.h"
#include "layouts/app/AppViewFactory.h"
#include "foundation/ErrorReporter.h"
#include "framework/core/CGlobalClassLib.h"
#include "projectwin/ColorActions.h"
#include "projectwin/PaperTable.h"
#include "projectwin/PageActions.h"
#include "projectwin/PhotoPictureActions.h"
#include "graphics/workarea/ScrollZoomView.h"
#include "projectwin/ProjectClipboard.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekWin.h"
#include "rw/RWCString.h"
#include "win/SideFiles.h"
#include "ui/CueCards.h"
#include "xvt/xvt.h"
#include "foundation/ToolkitFilePath.h"
#include "ui/PathPreferences.h"
#include "projectwin/TVarnekDocParts.h"

using namespace projectdoc;

// Opacities: 4096 is 100 %.

namespace {

// Adding 2048, half of 4096, rounds to the nearest percent: 1228 gives 124848 / 4096, so 30. The
// product needs 32 bits, since 4096 * 100 does not fit an int16_t.
int16_t OpacityPercent(int16_t value) { return int16_t((int32_t(value) * 100 + 2048) / 4096); }

// The division drops the fraction, so 30 becomes 1228, and OpacityPercent turns that back into 30.
// Percents outside 0 to 100 end at the limits: 150 gives 4096, -5 gives 0.
int16_t OpacityValue(int percent) { return int16_t(std::clamp(percent * 4096 / 100, 0, 4096)); }

}  // namespace

// Whole percents lose detail: a stored 1250 reads as 31, and setting 31 stores 1269. To put
// opacities back exactly, use GetSelectionOpacityValues and SetSelectionOpacityValues instead.
std::vector<int16_t> TVarnekDoc::GetSelectionOpacities() const
{
    std::vector<int16_t> out = GetSelectionOpacityValues();
    for (int16_t& v : out)
        v = OpacityPercent(v);
    return out;
}

void TVarnekDoc::SetSelectionOpacities(const std::vector<int16_t>& percents)
{
    std::vector<int16_t> values;
    for (int16_t p : percents)
        values.push_back(OpacityValue(p));
    SetSelectionOpacityValues(values);
}

// Raw values on the 4096 scale, one for each selected object in selection order.
// SetSelectionOpacityValues matches them by that same index, so the selection must not change in
// between.
std::vector<int16_t> TVarnekDoc::GetSelectionOpacityValues() const
{
    std::vector<int16_t> out;
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        out.push_back(ChildAt(selection_, i)->Opacity());
    return out;
}

void TVarnekDoc::SetSelectionOpacityValues(const std::vector<int16_t>& values)
{
    if (SelectionCount() == 0)
        return;
    // The shorter of the two counts rules: objects beyond the end of the list keep their opacity,
    // and surplus values are ignored.
    for (int i = 0, n = std::min(SelectionCount(), int(values.size())); i < n; ++i)
        ChildAt(selection_, i)->SetOpacity(std::clamp<int16_t>(values[std::size_t(i)], 0, 4096));
    OpacityChanged();
}

void TVarnekDoc::SetSelectionOpacity(int percent)
{
    if (SelectionCount() == 0)
        return;
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->SetOpacity(OpacityValue(percent));
    OpacityChanged();
}

void TVarnekDoc::StepSelectionOpacity(int step)
{
    if (SelectionCount() == 0)
        return;
    // The step is in percentage points and goes to each object as a difference, not as a new
    // value. It truncates toward zero, so 10 gives 409 and -10 gives -409, and a step up and a
    // step down are equally large.
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->AdjustOpacity(int16_t(step * 4096 / 100));
    OpacityChanged();
}

// The common end of the opacity setters, called once after the last object is set, so a selection
// of many objects causes one rebuild and one round of notices.
void TVarnekDoc::OpacityChanged()
{
    SetModified(1);
    model_->RebuildContentChain();
    NotifyGeometryChanged();
    // Observers get a pointer to this local, valid only during the call. It holds -1 when the
    // selected objects differ.
    int16_t percent = GetSelectionOpacity();
    NotifyObservers(4, &percent);
}

// Returns -1 both for an empty selection and for mixed opacities. The raw values are compared, so
// 1228 and 1229 count as mixed although both read as 30 %.
int16_t TVarnekDoc::GetSelectionOpacity() const
{
    const std::vector<int16_t> values = GetSelectionOpacityValues();
    if (values.empty())
        return -1;
    for (int16_t v : values)
        if (v != values.front())
            return -1;
    return OpacityPercent(values.front());
}

void TVarnekDoc::TransformSelection(const RealTransform& transform, bool useFrame)
{
    if (SelectionCount() == 0)
        return;
    // Notified before and after the transform, because the selection covers one area before it and
    // another afterwards.
    NotifyGeometryChanged();
    selection_->TransformInPage(transform, useFrame);
    SetModified(1);
    NotifyGeometryChanged();
}

bool TVarnekDoc::CopySelection(TVarnekWin* window, ProjectWorkArea* area)
{
    const auto& copy = GetProjectClipboardSlots().copySelection;
    // The tests run from left to right: an empty selection or an unset slot answers false before
    // the slot is called. Otherwise the slot's own answer decides, and CutSelection relies on it
    // before removing anything.
    return SelectionCount() > 0 && copy && copy(this, window, area);
}

bool TVarnekDoc::CutSelection(TVarnekWin* window, ProjectWorkArea* area)
{
    // Objects the clipboard did not take stay on the page.
    if (!CopySelection(window, area))
        return false;
    RemoveSelectedObjects();
    return true;
}

// True for exactly one selected object that is a photo and holds a picture; a photo without its
// picture does not count.
bool TVarnekDoc::SelectionIsSinglePhoto() const
{
    if (SelectionCount() != 1)
        return false;
    const GraphicObjectRef only = ChildAt(selection_, 0);
    return IsPhoto(only) && only->HasPicture();
}

// Edge feathering: 4096 is 100 %, as the opacity.

void TVarnekDoc::NotifyFeatherChanged()
{
    // Works as the opacity notice does, under code 5 instead of 4; -1 again stands for an empty or
    // mixed selection.
    int16_t percent = GetSelectionFeather();
    NotifyObservers(5, &percent);
}

void TVarnekDoc::SetSelectionFeather(int percent)
{
    if (SelectionCount() == 0)
        return;
    NotifyGeometryChanged();
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->SetFeather(OpacityValue(percent));
    SetModified(1);
    model_->RebuildContentChain();
    NotifyGeometryChanged();
    NotifyFeatherChanged();
}

void TVarnekDoc::StepSelectionFeather(int step)
{
    if (SelectionCount() == 0)
        return;
    // The same truncated difference as for opacity: a step of 5 gives 204, a step of -5 gives
    // -204.
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->AdjustFeather(int16_t(step * 4096 / 100));
    SetModified(1);
    NotifyGeometryChanged();
    model_->RebuildContentChain();
    NotifyGeometryChanged();
    NotifyFeatherChanged();
}

void TVarnekDoc::SetSelectionFeathers(const std::vector<int16_t>& percents)
{
    std::vector<int16_t> values;
    for (int16_t p : percents)
        values.push_back(OpacityValue(p));
    SetSelectionFeatherValues(values);
}

void TVarnekDoc::SetSelectionFeatherValues(const std::vector<int16_t>& values)
{
    if (SelectionCount() == 0)
        return;
    NotifyGeometryChanged();
    // Values are matched to objects by index and limited to 0 to 4096; objects without a value
    // keep their feathering.
    for (int i = 0, n = std::min(SelectionCount(), int(values.size())); i < n; ++i)
        ChildAt(selection_, i)->SetFeather(std::clamp<int16_t>(values[std::size_t(i)], 0, 4096));
    SetModified(1);
    model_->RebuildContentChain();
    NotifyGeometryChanged();
    NotifyFeatherChanged();
}

std::vector<int16_t> TVarnekDoc::GetSelectionFeatherValues() const
{
    std::vector<int16_t> out;
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        out.push_back(ChildAt(selection_, i)->Feather());
    return out;
}

std::vector<int16_t> TVarnekDoc::GetSelectionFeathers() const
{
    std::vector<int16_t> out = GetSelectionFeatherValues();
    for (int16_t& v : out)
        v = OpacityPercent(v);
    return out;
}

// Follows the rule of GetSelectionOpacity: -1 unless all selected objects share the same raw
// value, which is then rounded to a percent.
int16_t TVarnekDoc::GetSelectionFeather() const
{
    const std::vector<int16_t> values = GetSelectionFeatherValues();
    if (values.empty())
        return -1;
    for (int16_t v : values)
        if (v != values.front())
            return -1;
    return OpacityPercent(values.front());
}

// Shadows.

void TVarnekDoc::SetSelectionShadow(const ShadowSpec& shadow)
{
    // Makes one copy of the shadow per selected object and takes the list path. With nothing
    // selected the list is empty and the call below returns at once.
    SetSelectionShadows(std::vector<ShadowSpec>(std::size_t(SelectionCount()), shadow));
}

void TVarnekDoc::SetSelectionShadows(const std::vector<ShadowSpec>& shadows)
{
    if (SelectionCount() == 0)
        return;
    NotifyGeometryChanged();
    for (int i = 0, n = std::min(SelectionCount(), int(shadows.size())); i < n; ++i)
        ChildAt(selection_, i)->SetShadow(shadows[std::size_t(i)]);
    SetModified(1);
    model_->RebuildContentChain();
    NotifyGeometryChanged();
}

void TVarnekDoc::RemoveSelectionShadow()
{
    if (SelectionCount() == 0)
        return;
    // The old area is redrawn; the shadow only ever made it larger.
    NotifyGeometryChanged();
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        ChildAt(selection_, i)->RemoveShadow();
    SetModified(1);
    model_->RebuildContentChain();
}

ShadowSpec TVarnekDoc::GetSelectionShadow() const
{
    // Asks the selection as a whole, where GetSelectionShadows asks object by object. The count is
    // tested first, so an empty selection yields None without touching selection_.
    return SelectionCount() ? selection_->GetShadow() : ShadowSpec::None();
}

// In selection order, so the list can be handed back to SetSelectionShadows to restore each
// object's own shadow.
std::vector<ShadowSpec> TVarnekDoc::GetSelectionShadows() const
{
    std::vector<ShadowSpec> out;
    for (int i = 0, n = SelectionCount(); i < n; ++i)
        out.push_back(ChildAt(selection_, i)->GetShadow());
    return out;
}

// Cutouts.

void TVarnekDoc::SetSelectionCutout(const ShapeRef& shape)
{
    NotifyGeometryChanged();
    // The shape goes to the selection as one group, not to each child in turn.
    if (selection_.IsSet())
        selection_->ApplyCutoutShape(shape);
    SetModified(1);
    NotifyGeometryChanged();
}

void TVarnekDoc::RemoveSelectionCutout()
{
    NotifyGeometryChanged();
    if (selection_.IsSet())
        selection_->ClearCutout();
    SetModified(1);
    NotifyGeometryChanged();
    model_->RebuildContentChain();
}

// Index 0 is the rearmost object, as Restack counts. The list is a snapshot and does not follow
// later changes to the page.
std::vector<GraphicObjectRef> TVarnekDoc::GetObjectList() const
{
    std::vector<GraphicObjectRef> list;
    const GraphicObjectRef root = PageRoot();
    for (int i = 0, n = ChildCount(root); i < n; ++i)
        list.push_back(ChildAt(root, i));
    return list;
}

// Brings back both the set of objects and their order: objects missing from the list leave the
// page, and those removed since it was taken return.
void TVarnekDoc::RestoreObjectList(const std::vector<GraphicObjectRef>& list)
{
    const GraphicObjectRef root = PageRoot();
    // Walks a snapshot, because removing children while counting through the root itself would
    // shift the indexes and skip objects.
    for (const GraphicObjectRef& o : GetObjectList())
        root->RemoveChild(o);
    for (const GraphicObjectRef& o : list)
        root->AddChild(o);
    SetModified(1);
    model_->RebuildContentChain();
}

bool TVarnekDoc::Restack(int mode)
{
    const GraphicObjectRef root = PageRoot();
    const int n = ChildCount(root);
    // Reads the page afresh at each call. The loops below swap neighbours as they go, so flags
    // collected beforehand would belong to the wrong positions.
    const auto selected = [&](int i) { return ChildAt(root, i)->Selected() != 0; };
    const auto back = [&](int i) { return root->LowerChild(ChildAt(root, i)); };
    const auto forward = [&](int i) { return root->RaiseChild(ChildAt(root, i)); };
    bool moved = false;
    switch (mode) {
    case 0:  // to the back, keeping their order
        // With capitals for selected objects, a B c D becomes B a c D, then B D a c. D stops
        // behind no unselected object but does not pass B. The move stands before "|| moved",
        // since the other order would skip it once something had moved.
        for (int i = 1; i < n; ++i)
            if (selected(i))
                for (int c = i; c >= 1; --c)
                    if (!selected(c - 1))
                        moved = back(c) || moved;
        break;
    case 1:  // to the front, keeping their order
        // The mirror image, starting at the front: A b C d becomes A b d C, then b d A C.
        for (int i = n - 2; i >= 0; --i)
            if (selected(i))
                for (int c = i; c <= n - 2; ++c)
                    if (!selected(c + 1))
                        moved = forward(c) || moved;
        break;
    case 2:  // one place past an unselected neighbour behind
        // Going upward keeps neighbours together: a B C becomes B a C, then B C a. Going downward,
        // C would be held by B and left behind. A block already at the back stays.
        for (int i = 1; i < n; ++i)
            if (selected(i) && !selected(i - 1))
                moved = back(i) || moved;
        break;
    default:  // one place past an unselected neighbour in front
        // Downward for the same reason: B C a becomes B a C, then a B C. With no or one object on
        // the page the loop does not run.
        for (int i = n - 2; i >= 0; --i)
            if (selected(i) && !selected(i + 1))
                moved = forward(i) || moved;
        break;
    }
    // One notice for all the swaps, and none when the selection already stood at its limit; the
    // result tells the caller which it was.
    if (moved)
        PageChanged();
    return moved;
}

bool TVarnekDoc::SendSelectionToBack() { return Restack(0); }
bool TVarnekDoc::BringSelectionToFront() { return Restack(1); }
bool TVarnekDoc::MoveSelectionBackward() { return Restack(2); }
// Mode 3 has no case of its own and takes the default branch of Restack.
bool TVarnekDoc::MoveSelectionForward() { return Restack(3); }

// Returns whether a drag was started, not whether it succeeded. The outcome goes to result, which
// may be null: 1 for an accepted drop, 2 for a cancel over a target that overTarget reports,
// otherwise 0.
bool TVarnekDoc::DragSelection(SelectionPayload* objects, CView* view, int* result)
{
    if (result)
        *result = 0;
    // The clipboard service builds the drag's data object without putting the objects on the clipboard.
    TClipboardService& service = TClipboardService::Get();
    service.SetView(dynamic_cast<ScrollZoomView*>(view));
    service.SetContentAndMaybePut(objects, false);
    const ProjectClipboardSlots& slots = GetProjectClipboardSlots();
    IDropSource* source = slots.makeDropSource ? slots.makeDropSource() : nullptr;
    if (!source) {
        service.SetContentAndMaybePut(nullptr, false);
        return false;
    }
    // DoDragDrop returns only when the drag has ended, so code that runs meanwhile can tell from
    // this flag that the drag is the document's own.
    dragInProgress_ = true;
    // These starting values match neither outcome tested below, so without a data object the
    // result stays 0.
    HRESULT outcome = E_FAIL;
    DWORD effect = DROPEFFECT_NONE;
    if (IDataObject* data = service.MakeDataObject()) {
        outcome = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
        data->Release();
    }
    if (result) {
        // A drop can end with DROPEFFECT_NONE when the target took nothing, so the effect is
        // tested as well.
        if (outcome == DRAGDROP_S_DROP && effect != DROPEFFECT_NONE)
            *result = 1;
        else if (outcome == DRAGDROP_S_CANCEL && slots.overTarget && slots.overTarget())
            *result = 2;
    }
    source->Release();
    dragInProgress_ = false;
    // The dragged objects are held for the drag only: they must not outlive their application.
    service.SetContentAndMaybePut(nullptr, false);
    return true;
}
