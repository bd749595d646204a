/*
 * Implements a view that contains other views, held in a list ordered from back to front: the last
 * entry is drawn last and hit-tested first. Drawing, keys, mouse searches and state changes pass
 * down from a container to its subviews, while key focus, removal and scrolling pass up through
 * the enclosures. A set of addresses beside each list answers whether a view is a member, so any
 * change to the list must update the set too. Deleting a container deletes its subviews, and loops
 * that call into subviews allow for the list changing under them.
 */
#include "framework/core/CSubview.h"

#include <unordered_map>
#include <unordered_set>

#include "framework/core/CViewGeometry.h"
#include "power/CUnits.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CSubview, 20032, "CSubview", CView)

namespace {
const char* const kFile = "XVTPatch/csubview";

// The casts are unchecked, so nothing but views may be put into the lists read through here.
CView* AsView(RWCollectable* c) { return static_cast<CView*>(static_cast<CObjectRWC*>(c)); }

// Position by identity.
long IndexOf(const RWOrdered& list, const CView* v)
{
    // RWOrdered's own search asks isEqual, which a class may redefine; comparing addresses cannot
    // mix up two views that count as equal.
    for (std::size_t i = 0; i < list.entries(); ++i)
        if (AsView(list.at(i)) == v)
            return static_cast<long>(i);
    return -1;
}

// Each container's subviews by address, beside its list: whether a view is one of them without
// walking the list.
using Members = std::unordered_set<const RWCollectable*>;
std::unordered_map<const CSubview*, Members>& Listed()
{
    // Allocated on first use and never deleted, so containers destroyed during program exit can
    // still reach it.
    static auto* listed = new std::unordered_map<const CSubview*, Members>;
    return *listed;
}

bool RemoveIdentity(RWOrdered& list, const CView* v)
{
    long i = IndexOf(list, v);
    if (i < 0)
        return false;
    list.removeAt(static_cast<std::size_t>(i));
    return true;
}

// The list's changes, keeping the set of its members beside it.
void List(const CSubview* self, RWOrdered& list, CView* view, bool atFront)
{
    if (atFront)
        list.insertAt(0, view);
    else
        list.insert(view);
    // The key is read back from the slot just filled: index 0 after an insertion at the start,
    // entries() - 1 after an append.
    Listed()[self].insert(list.at(atFront ? 0 : list.entries() - 1));
}

// Most views asked for are not in the list (a new one added, a view leaving each of its enclosures).
bool Unlist(const CSubview* self, RWOrdered* list, const CView* view)
{
    const auto members = Listed().find(self);
    const RWCollectable* c = view;
    if (!list || members == Listed().end() || !members->second.count(c))
        return false;
    const long i = IndexOf(*list, view);
    if (i < 0)
        return false;
    // The set entry goes first because its key is read from the list slot that the next line
    // removes.
    members->second.erase(list->at(std::size_t(i)));
    list->removeAt(std::size_t(i));
    return true;
}
}

namespace {
CSubview::DestroyedHook& Hooks()
{
    // One hook serves all containers, so setting another replaces the earlier one.
    static CSubview::DestroyedHook hook = nullptr;
    return hook;
}
}  // namespace

void CSubview::SetDestroyedHook(DestroyedHook hook) { Hooks() = hook; }

CSubview::CSubview(CSubview* enclosure, const CRect& frame)
    : CView(enclosure, frame, CGlobalClassLib::GetNullString()), subviews_(new RWOrdered)
{
}

// A copy starts with no subviews. Sharing the pointers would make both destructors delete the same
// views.
CSubview::CSubview(const CSubview& other) : CView(other), subviews_(new RWOrdered) {}

CSubview& CSubview::operator=(const CSubview& other)
{
    if (this != &other)
        CView::operator=(other);
    return *this;
}

CSubview::~CSubview()
{
    // A pointer handler hosted here must not touch this container later.
    if (DestroyedHook hook = Hooks())
        hook(this);
    // The first entry is fetched anew each time, since a deleted view may take itself or others
    // out of the list. After the delete, v serves only as an address to compare.
    while (subviews_ && subviews_->entries() > 0) {
        CView* v = AsView(subviews_->first());
        delete v;
        // A view that did not take itself out is dropped here so the loop ends.
        if (subviews_->entries() > 0 && AsView(subviews_->first()) == v) {
            Listed()[this].erase(subviews_->first());
            subviews_->removeAt(0);
        }
    }
    delete subviews_;
    subviews_ = nullptr;
    // Comes last because views leaving during the loop still look up this set. Left behind, it
    // would be taken over by a later container at the same address.
    Listed().erase(this);
}

CView* CSubview::SubviewAt(std::size_t i) const
{
    return subviews_ && i < subviews_->entries() ? AsView(subviews_->at(i)) : nullptr;
}

bool CSubview::HoldsSubview(const CView* view) const
{
    for (std::size_t i = 0; i < SubviewCount(); ++i)
        if (SubviewAt(i) == view)
            return true;
    return false;
}

template <class F>
void CSubview::Reverse(F f) const
{
    if (!subviews_)
        return;
    for (std::size_t i = subviews_->entries(); i-- > 0;) {
        // f may remove views, so the index is checked again. With five views, if the call for
        // index 4 removes three, indices 3 and 2 are skipped and the pass goes on at 1.
        if (i >= subviews_->entries())
            continue;
        f(AsView(subviews_->at(i)));
    }
}

CView* CSubview::GetDeepestKeyFocus(CView* view)
{
    // Follows the focus links down until a view is no container or has no focus of its own; a null
    // view comes back as null.
    while (CSubview* s = PwrCast<CSubview>(view)) {
        if (!s->keyFocus_)
            break;
        view = s->keyFocus_;
    }
    return view;
}

void CSubview::ShowAll()
{
    Show();
    Reverse([](CView* v) { v->ShowAll(); });
}

void CSubview::HideAll()
{
    WINDOW w = GetXVTWindow();
    // The mask -17 has every bit set except 16, and -1 has them all. The handle is read once
    // before hiding, so the same window gets its full mask back.
    if (w)
        xvt_win_set_event_mask(w, -17);
    Hide();
    Reverse([](CView* v) { v->HideAll(); });
    if (w)
        xvt_win_set_event_mask(w, -1);
}

void CSubview::ActivateAll()
{
    Activate();
    Reverse([](CView* v) { v->ActivateAll(); });
}

void CSubview::DeactivateAll()
{
    Deactivate();
    Reverse([](CView* v) { v->DeactivateAll(); });
}

void CSubview::EnableAll()
{
    Enable();
    Reverse([](CView* v) { v->EnableAll(); });
}

void CSubview::DisableAll()
{
    Disable();
    Reverse([](CView* v) { v->DisableAll(); });
}

// Hit testing.

CView* CSubview::FindSubview(const CPoint& p)
{
    if (!GetGlobalFrame().ContainsPoint(p) || !subviews_)
        return nullptr;
    // Searches from the end so that the topmost view wins, and a hidden view does not block those
    // beneath it. The point is global: for a view with origin (100, 50), the point (120, 60) is
    // tested as (20, 10).
    for (std::size_t i = subviews_->entries(); i-- > 0;) {
        CView* v = AsView(subviews_->at(i));
        CPoint q = p - v->GetOrigin();
        if (v->ContainsPoint(q) && v->IsVisible())
            return v;
    }
    return nullptr;
}

CView* CSubview::FindDeepestView(const CPoint& p)
{
    // The point is passed on unchanged, since each level expects global coordinates. When no
    // subview is hit the container itself is the answer, even for a point outside its frame.
    if (CView* v = FindSubview(p))
        return v->FindDeepestView(p);
    return this;
}

CView* CSubview::FindSubviewById(long id)
{
    if (!subviews_)
        return nullptr;
    // Direct subviews are all checked before any is searched in depth, so a near match wins over a
    // nested one with the same id.
    for (std::size_t i = 0; i < subviews_->entries(); ++i)
        if (AsView(subviews_->at(i))->GetId() == id)
            return AsView(subviews_->at(i));
    for (std::size_t i = 0; i < subviews_->entries(); ++i)
        if (CView* v = AsView(subviews_->at(i))->FindSubviewById(id))
            return v;
    return nullptr;
}

CView* CSubview::FindMouseTarget(const CPoint& p)
{
    // A selected view takes the mouse wherever the point lies, until selected_ is cleared.
    if (selected_)
        return selected_;
    if (CView* v = FindSubview(p))
        return v->FindMouseTarget(p);
    return this;
}

void CSubview::CollectSubviewsAt(const CPoint& local, RWOrdered* out)
{
    if (!out)
        PwrFatalError(2201, kFile, 459);
    if (!subviews_)
        return;
    for (std::size_t i = 0; i < subviews_->entries(); ++i) {
        CView* v = AsView(subviews_->at(i));
        // Here the point is local to this container, unlike in FindSubview, and visibility is not
        // tested. Matches come out back to front, each container ahead of its own contents.
        if (!v->GetFrame().ContainsPoint(local))
            continue;
        out->insert(v);
        if (CSubview* s = PwrCast<CSubview>(v))
            s->CollectSubviewsAt(Translated(local, this, s), out);
    }
}

// Mouse dispatch: the target's own enabled flag decides.

void CSubview::DispatchMouse(CPoint p, short button, short shift, short control, MouseHandler handler)
{
    CView* target = MouseTargetAt(p);
    if (target->IsEnabled())
        (target->*handler)(p, button, shift, control);
}

void CSubview::DoMouseUp(CPoint p, short b, short s, short c)
{
    xvt_win_release_pointer();
    CView::DoMouseUp(p, b, s, c);
}

// Keys.

void CSubview::DispatchKey(const KeyEvent& key)
{
    // Each container hands the key to its focus view, and the one with no focus view handles it
    // itself.
    if (keyFocus_)
        keyFocus_->DispatchKey(key);
    else
        DoKey(key);
}

void CSubview::SetKeyFocus(CView* view)
{
    // Setting a view also makes each enclosure focus on the child that leads to it, so a key
    // dispatched at the top finds its way down. Clearing changes this level alone; the enclosures
    // still point here, so keys then end at this container.
    keyFocus_ = view;
    if (GetEnclosure() && view)
        GetEnclosure()->SetKeyFocus(this);
}

// Drawing.

void CSubview::DoDraw(const CRect& clipIn)
{
    if (!IsVisible())
        return;
    CRect clip = clipIn;
    // The null rectangle means that no clip was given, and the enclosure's visible part is used,
    // or this view's own at the top level.
    if (clip == CGlobalClassLib::GetNullRect())
        clip = GetEnclosure() ? GetEnclosure()->GetVisibleFrame() : GetVisibleFrame();
    if (clip.IsPoint())
        return;
    if (PrepareToDraw(clip)) {
        Draw(clip);
        if (subviews_) {
            // A subview's drawing may delete views: each is looked for, by address alone (a deleted
            // one must not be touched), where the list as it is now should hold it, and searched
            // for only when it is not there.
            RWOrdered copy(*subviews_);
            // Index where the next view of the copy should be. With A, B and C, if drawing A
            // deletes B, next is 1 and C is now there: B is not found and is skipped, then C
            // matches at 1.
            std::size_t next = 0;
            for (std::size_t i = 0; i < copy.entries(); ++i) {
                RWCollectable* c = copy.at(i);
                if (next < subviews_->entries() && subviews_->at(next) == c) {
                    ++next;
                } else {
                    std::size_t at = 0;
                    while (at < subviews_->entries() && subviews_->at(at) != c)
                        ++at;
                    if (at == subviews_->entries())
                        continue;
                    next = at + 1;
                }
                CView* v = AsView(c);
                v->DoDraw(clip.Intersection(v->GetVisibleFrame()));
            }
        }
    }
    // Takes the clip off the window again, even when PrepareToDraw refused, so later drawing is
    // not cut to this area.
    if (WINDOW w = GetXVTWindow())
        xvt_dwin_set_clip(w, nullptr);
}

void CSubview::PrintDraw(const CRect& clipIn)
{
    if (!IsVisible())
        return;
    CUnits* u = GetUnits();
    // Undone at the end of the method, so a return added in between would leave the units
    // switched.
    if (u)
        u->SelectFactors(1);
    CRect clip = clipIn;
    if (clip == CGlobalClassLib::GetNullRect())
        clip = GetEnclosure() ? GetEnclosure()->GetVisibleFrame() : GetVisibleFrame();
    if (PrepareToDraw(clip)) {
        PrintContents(clip);
        for (std::size_t i = 0; i < SubviewCount(); ++i) {
            CView* v = SubviewAt(i);
            v->PrintDraw(clip.Intersection(v->GetVisibleFrame()));
        }
    }
    if (u)
        u->SelectFactors(0);
}

// Geometry.

void CSubview::Resize(const CRect& r)
{
    // Read before SetFrame overwrites it. The delta is the shift of the top left corner: moving
    // left from 10 to 25 gives 15, while moving only the right edge gives 0 and leaves the
    // subviews to their glue.
    CRect old = GetFrame();
    CPoint delta(r.left - old.left, r.top - old.top);
    SetFrame(r);
    Reverse([&](CView* v) {
        v->ApplyGlue();
        v->MoveOriginAll(delta);
    });
}

void CSubview::MoveOriginAll(const CPoint& delta)
{
    MoveOrigin(delta);
    Reverse([&](CView* v) { v->MoveOriginAll(delta); });
}

void CSubview::SetFont(const CFont& font, short inherited)
{
    CView::SetFont(font, inherited);
    Reverse([&](CView* v) {
        // Views with their own environment keep their font; the others receive it marked as
        // inherited, so it goes on down by the same rule.
        if (v->UsesInheritedEnvironment())
            v->SetFont(font, 1);
    });
}

void CSubview::SetFontAll(const CFont& font, short inherited)
{
    SetFont(font, inherited);
    // Reaches the direct subviews that SetFont passed over because they have their own
    // environment.
    if (!inherited)
        Reverse([&](CView* v) {
            if (!v->UsesInheritedEnvironment())
                v->SetFontAll(font, 0);
        });
}

void CSubview::SetEnvironment(const CEnvironment& env, short inherited)
{
    CView::SetEnvironment(env, inherited);
    Reverse([&](CView* v) {
        if (v->UsesInheritedEnvironment())
            v->SetEnvironment(env, 1);
    });
}

void CSubview::SetEnvironmentAll(const CEnvironment& env, short inherited)
{
    SetEnvironment(env, inherited);
    // As in SetFontAll, this covers the direct subviews that the inherited pass left out.
    if (!inherited)
        Reverse([&](CView* v) {
            if (!v->UsesInheritedEnvironment())
                v->SetEnvironmentAll(env, 0);
        });
}

void CSubview::SetGlueAll(long kind)
{
    SetGlue(kind);
    Reverse([&](CView* v) { v->SetGlueAll(kind); });
}

void CSubview::SetMovableAll(short flag)
{
    SetMovable(flag);
    Reverse([&](CView* v) { v->SetMovableAll(flag); });
}

void CSubview::SetSizableAll(short flag)
{
    SetSizable(flag);
    Reverse([&](CView* v) { v->SetSizableAll(flag); });
}

void CSubview::SetEnclosure(CSubview* enclosure)
{
    // The old origin must be read before the enclosure changes, and having no enclosure counts as
    // (0, 0). Going from an origin of (10, 10) to (40, 30) moves the subviews by (30, 20).
    CPoint oldOrigin = GetEnclosure() ? GetEnclosure()->GetSubviewOrigin() : CPoint();
    CPoint delta = (enclosure ? enclosure->GetSubviewOrigin() : CPoint()) - oldOrigin;
    CView::SetEnclosure(enclosure);
    if (delta != CPoint())
        Reverse([&](CView* v) { v->MoveOriginAll(delta); });
    // A copy is walked, so that a SetEnclosure call which changes subviews_ cannot disturb the
    // loop.
    RWOrdered temp(subviews_->entries());
    temp += *subviews_;
    for (std::size_t i = 0; i < temp.entries(); ++i)
        AsView(temp.at(i))->SetEnclosure(this);
    temp.clear();
}

// Membership.

void CSubview::AddToSelection(CView* view)
{
    // Removing first keeps a view in the selection at most once and moves a repeated one to the
    // end.
    RemoveFromSelection(view);
    selection_.insert(view);
}

void CSubview::RemoveFromSelection(CView* view) { RemoveIdentity(selection_, view); }

void CSubview::BringToFront(CView* view)
{
    if (!Unlist(this, subviews_, view))
        PwrFatalError(2202, kFile, 738);
    // The end of the list is the top of the screen, so atFront, which means the start of the list,
    // is false here.
    List(this, *subviews_, view, false);
}

void CSubview::SendToBack(CView* view)
{
    if (!Unlist(this, subviews_, view))
        PwrFatalError(2203, kFile, 748);
    List(this, *subviews_, view, true);
}

void CSubview::AddSubview(CView* view)
{
    if (!view)
        PwrFatalError(2200, kFile, 754);
    // Keeps the view from being listed twice, and drops it from the lists, focus and selection of
    // this container and its enclosures. The qualified name means that an override in a derived
    // class is not run for this container.
    CSubview::RemoveSubview(view);
    List(this, *subviews_, view, false);
}

void CSubview::RemoveSubview(CView* view)
{
    if (selected_ == view)
        selected_ = nullptr;
    if (keyFocus_ == view)
        SetKeyFocus(nullptr);
    Unlist(this, subviews_, view);
    RemoveFromSelection(view);
    // An enclosure further up may also hold the view as its selected or focus view, so each level
    // clears its own references.
    if (GetEnclosure())
        GetEnclosure()->RemoveSubview(view);
}

CPoint CSubview::ScrollBy(float dx, float dy)
{
    CSubview* enc = GetEnclosure();
    if (!enc)
        return CPoint();
    CRect mine = GetGlobalFrame();
    CRect outer = enc->GetGlobalFrame();
    // A direction counts only if this view sticks out of its enclosure on that side. With the
    // enclosure's right edge at 200, dx = 10 is kept for a view ending at 260 and becomes 0 for
    // one ending at 180.
    if (!((dx > 0 && mine.right > outer.right) || (dx < 0 && mine.left < outer.left)))
        dx = 0;
    if (!((dy > 0 && mine.bottom > outer.bottom) || (dy < 0 && mine.top < outer.top)))
        dy = 0;
    if (dx == 0 && dy == 0)
        return CPoint();
    // Nothing is moved at this level: the request climbs until an override scrolls, or ends with a
    // zero point at a container without an enclosure.
    return enc->ScrollBy(dx, dy);
}
