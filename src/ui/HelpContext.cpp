/*
 * Keeps help records keyed by view and turns a pointer position over a view into a help value. A
 * lookup climbs from the view through its enclosures to the first one with a record, then
 * evaluates one of the three entries in that owner's coordinates. The manager's constructor
 * installs the hooks through which views, drag handlers and work areas reach it, and its
 * destructor withdraws the last two. The result of the last lookup is cached and must be dropped
 * before its record is deleted.
 */
#include "ui/HelpContext.h"

#include "framework/core/PointerDragHandler.h"

#include <cstdint>

#include "framework/core/CViewGeometry.h"
#include "framework/core/CView.h"
#include "framework/core/CSubview.h"
#include "graphics/workarea/XWorkArea.h"

namespace {
HelpManagerBase* gManager = nullptr;

RWCollectable* NewContext() { return new XHelpContext; }

[[maybe_unused]] const bool kRegistered = [] {
    getRWFactory()->addFunction(&NewContext, XHelpContext::kClassId, "XHelpContext");
    return true;
}();
}  // namespace

void ForgetHelpView(const CView* view)
{
    // The gone hook stays installed after the manager's end, so views that die later must find
    // this test.
    if (gManager)
        gManager->ForgetView(view);
}

XHelpContext::XHelpContext(CView* owner, const XHelpContext& entries) : owner_(owner)
{
    for (int i = 0; i < 3; ++i)
        entries_[i] = entries.entries_[i];
}

XHelpContext XHelpContext::FromTexts(HelpEntry first, HelpEntry second, HelpEntry third)
{
    XHelpContext c;
    c.entries_[0] = first;
    c.entries_[1] = second;
    c.entries_[2] = third;
    return c;
}

int XHelpContext::compareTo(const RWCollectable* other) const
{
    // The cast is unchecked: other has to be an XHelpContext. Order is by owner address and says
    // nothing about the entries.
    auto* o = static_cast<const XHelpContext*>(other);
    const auto a = reinterpret_cast<std::uintptr_t>(owner_), b = reinterpret_cast<std::uintptr_t>(o->owner_);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Only the owner counts, in step with isEqual, so a probe holding nothing but a view finds the
// full record. The shift drops the two lowest address bits: an owner at 0x1040 gives 0x410, and
// the mask leaves 16.
unsigned XHelpContext::hash() const { return static_cast<unsigned>((reinterpret_cast<std::uintptr_t>(owner_) >> 2) & 31); }

bool XHelpContext::isEqual(const RWCollectable* other) const
{
    return other && other->isA() == kClassId && static_cast<const XHelpContext*>(other)->owner_ == owner_;
}

namespace {
long EvaluateForHandler(CView* view, const CPoint& windowPoint, int entry, short button, short shift, short control)
{
    HelpManagerBase* manager = HelpManagerBase::Get();
    return manager ? manager->EvaluateEntry(view, windowPoint, entry, button, shift, control) : 0;
}

// A work area's three texts are those of its mode or tool at the pointer.
void RegisterWorkAreaHelp(XWorkArea* area)
{
    if (HelpManagerBase* manager = HelpManagerBase::Get())
        manager->SetHelpContext(area, XHelpContext::FromTexts(HelpEntry(&XWorkArea::HelpTextAt),
                                                              HelpEntry(&XWorkArea::HelpTextAt),
                                                              HelpEntry(&XWorkArea::HelpTextAt)));
}
}  // namespace

HelpManagerBase::HelpManagerBase()
{
    gManager = this;
    CView::AddGoneHook(&ForgetHelpView);
    PointerDragHandler::SetHelpEvaluator(&EvaluateForHandler);
    XWorkArea::SetHelpRegistrar(&RegisterWorkAreaHelp);
}

HelpManagerBase::~HelpManagerBase()
{
    contexts_.clearAndDestroy();
    // If another manager has been constructed since, the global pointer and the hooks are its own
    // and must be left alone.
    if (gManager == this) {
        gManager = nullptr;
        PointerDragHandler::SetHelpEvaluator(nullptr);
        XWorkArea::SetHelpRegistrar(nullptr);
    }
}

HelpManagerBase* HelpManagerBase::Get() { return gManager; }

void HelpManagerBase::ShowHelp(long value) { OpenHelpFile(GetHelpFile(), 3, value); }

void HelpManagerBase::ShowFinder() { OpenHelpFile(GetHelpFile(), 11, 0); }

void HelpManagerBase::SetHelpContext(CView* owner, const XHelpContext& context)
{
    auto* made = new XHelpContext(owner, context);
    // The new record doubles as the search key. An existing one is overwritten in place, so a
    // lastContext_ pointing at it stays valid.
    if (auto* stored = static_cast<XHelpContext*>(contexts_.find(made))) {
        *stored = *made;
        delete made;
    } else {
        contexts_.insert(made);
    }
}

// A view that goes takes its record and the cache with it: no later view at the same address
// inherits them.
void HelpManagerBase::ForgetView(const CView* view)
{
    // The cached context may belong to this view even if the last lookup was for a view inside it,
    // hence the second test. It reads the record, so it has to run before the delete below.
    if (cacheValid_ && (lastView_ == view || (lastContext_ && lastContext_->GetOwner() == view))) {
        cacheValid_ = false;
        lastView_ = nullptr;
        lastContext_ = nullptr;
    }
    XHelpContext probe(const_cast<CView*>(view));
    if (RWCollectable* stored = contexts_.remove(&probe))
        delete stored;
}

XHelpContext* HelpManagerBase::FindHelpContext(CView* view, CView** owner)
{
    if (cacheValid_ && view == lastView_) {
        if (owner)
            *owner = lastContext_ ? lastContext_->GetOwner() : nullptr;
        return lastContext_;
    }
    lastView_ = view;
    XHelpContext* found = nullptr;
    CView* current = view;
    // If a label lies in a panel and only the panel has a record, the label misses, the climb
    // moves on and the panel becomes the owner. When the climb runs out of enclosures, both
    // current and found are null.
    while (current && !found) {
        XHelpContext probe(current);
        found = static_cast<XHelpContext*>(contexts_.find(&probe));
        if (!found)
            current = current->GetEnclosure();
    }
    if (owner)
        *owner = current;
    lastContext_ = found;
    cacheValid_ = true;
    return found;
}

long HelpManagerBase::EvaluateEntry(CView* view, const CPoint& windowPoint, int entry, short a, short b, short c)
{
    if (!view)
        return 0;
    CView* owner = nullptr;
    XHelpContext* context = FindHelpContext(view, &owner);
    if (!context || !owner)
        return 0;
    // The point is converted for the owner, not for the view asked about, because the entry's
    // function receives the owner and expects the pointer in its coordinates.
    CPoint local = windowPoint;
    GlobalToLocal(local, owner);
    return context->Entry(entry).Evaluate(owner, local, a, b, c);
}

void HelpManagerBase::ShowHintForView(CView* view, const CPoint& windowPoint, short a, short b, short c,
                                      HintReceiver* receiver)
{
    if (!receiver)
        return;
    receiver->ShowHint(EvaluateEntry(view, windowPoint, 0, a, b, c));
}

void HelpManagerBase::ShowHelpForView(CView* view, const CPoint& windowPoint, short a, short b, short c)
{
    ShowHelp(EvaluateEntry(view, windowPoint, 2, a, b, c));
}
