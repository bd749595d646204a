/*
 * Links the drag manager to the system's drag and drop in both directions. For an outgoing drag
 * the source's answers decide whether it goes on, drops or cancels. For an incoming one DragEnter
 * holds the data object and lends it to the manager as the payload, DragOver asks the manager for
 * a target under the pointer, and Drop calls that target while the object is still held. DragLeave
 * and Drop end the loan.
 */
#include "exchange/transfer/OleTransfer.h"

#include <cstring>

#include "exchange/transfer/DragManager.h"
#include "projectwin/ProjectClipboard.h"
#include "win/WinMemory.h"

namespace {

template <class Interface>
HRESULT Answer(Interface* self, const IID& wanted, REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    if (iid == IID_IUnknown || iid == wanted) {
        *out = self;
        self->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

}  // namespace

void ReleaseInterface(IUnknown* object)
{
    if (object)
        object->Release();
}

std::string ReadBitmap(IDataObject* data)
{
    std::string bytes;
    FORMATETC f{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    if (!data || data->GetData(&f, &m) != S_OK)
        return bytes;
    if (m.tymed == TYMED_HGLOBAL)
        if (const auto* p = static_cast<const char*>(GlobalLock(m.hGlobal))) {
            // GlobalSize gives the size of the allocated block, which can be larger than the
            // bitmap, so spare bytes may follow the last row.
            bytes.assign(p, GlobalSize(m.hGlobal));
            GlobalUnlock(m.hGlobal);
        }
    ReleaseStgMedium(&m);
    return bytes;
}

// ---- the drop source ----

HRESULT TDragDropSource::QueryInterface(REFIID iid, void** out) { return Answer(this, IID_IDropSource, iid, out); }

ULONG TDragDropSource::Release()
{
    // The count starts at 0, so a holder must call AddRef first. The result is kept in a local
    // because the object may already be deleted at the return.
    const ULONG n = --count_;
    if (n == 0)
        delete this;
    return n;
}

HRESULT TDragDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    if (owner_ && !owner_->IsHandOffRunning())
        return DRAGDROP_S_CANCEL;
    if (keyState & MK_LBUTTON)
        return S_OK;
    return DRAGDROP_S_DROP;
}

// ---- the drop target ----

TOleDropTarget::~TOleDropTarget() { ReleaseHeld(); }

HRESULT TOleDropTarget::QueryInterface(REFIID iid, void** out) { return Answer(this, IID_IDropTarget, iid, out); }

ULONG TOleDropTarget::Release()
{
    const ULONG n = --count_;
    if (n == 0)
        delete this;
    return n;
}

bool TOleDropTarget::OwnDragRunning() const { return tracker_ && tracker_->IsHandOffRunning(); }

DWORD TOleDropTarget::EffectAt(DWORD keyState, POINTL point) const
{
    // The manager searches for its current kind, so payload and kind must be set before this is
    // asked.
    if (!tracker_ || !tracker_->FindTargetAt(CPoint(float(point.x), float(point.y))))
        return DROPEFFECT_NONE;
    return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

void TOleDropTarget::ReleaseHeld()
{
    if (held_) {
        // The manager's payload is cleared only while it is still this object, and before the
        // release, so that the manager keeps no pointer to an object that may be gone.
        if (tracker_ && tracker_->GetPayload() == held_)
            tracker_->SetPayload(nullptr, 0);
        held_->Release();
        held_ = nullptr;
    }
    kind_ = 0;
}

HRESULT TOleDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    if (!effect)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    // During the program's own hand-off the manager already carries that drag's payload, which
    // SetPayload below would overwrite.
    if (OwnDragRunning())
        return S_OK;
    ReleaseHeld();
    kind_ = TClipboardService::OffersBitmap(data) ? kOleImageKind : 0;
    if (kind_ == 0 || !tracker_)
        return S_OK;
    data->AddRef();
    held_ = data;
    tracker_->SetPayload(held_, kind_);
    *effect = EffectAt(keyState, point);
    return S_OK;
}

HRESULT TOleDropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect)
{
    if (!effect)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    if (OwnDragRunning() || !held_)
        return S_OK;
    *effect = EffectAt(keyState, point);
    return S_OK;
}

HRESULT TOleDropTarget::DragLeave()
{
    if (!OwnDragRunning())
        ReleaseHeld();
    return S_OK;
}

HRESULT TOleDropTarget::Drop(IDataObject*, DWORD keyState, POINTL point, DWORD* effect)
{
    if (!effect)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    if (OwnDragRunning() || !held_)
        return E_FAIL;
    const CPoint screen(float(point.x), float(point.y));
    // No target took it: the other program is not told to give up its data.
    if (DropTarget* target = tracker_->FindTargetAt(screen)) {
        // Screen to view coordinates: a drop at (500, 300) on a view whose origin is at (420, 250)
        // reaches the target as (80, 50).
        const CPoint origin = DragManager::ScreenOrigin(target->GetView());
        target->Drop(CPoint(screen.x - origin.x, screen.y - origin.y), 0, (keyState & MK_CONTROL) ? 1 : 0);
        *effect = (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
    ReleaseHeld();
    return S_OK;
}
