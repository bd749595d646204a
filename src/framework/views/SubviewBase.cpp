/*
 * Initialises a view tree once, from the top down: a container runs its own hook, then its
 * children, then its closing hook.
 */
#include "framework/views/SubviewBase.h"

PWR_DEFINE_CLASS(SubviewBase, 20958, "SubviewBase", CSubview)

void SubviewBase::DoUser(long userId, void* data)
{
    if (userId != kInitEvent) {
        CView::DoUser(userId, data);
        return;
    }
    if (initialised_)
        return;
    // Set before the hooks, so an init event raised by one of them returns at once.
    initialised_ = 1;
    if (data)
        *static_cast<short*>(data) = 1;
    InitializeSelf();
    InitializeSubviews(this);
    InitializeDone();
}

void SubviewBase::Initialize()
{
    short handled = 0;
    DoUser(kInitEvent, &handled);
}

void SubviewBase::InitializeSubviews(CView* view)
{
    RWOrdered* subs = view ? view->GetSubviews() : nullptr;
    if (!subs)
        return;
    // Walks a copy, as a child's initialisation may change the list.
    RWOrdered copy(*subs);
    for (std::size_t i = 0; i < copy.entries(); ++i) {
        CView* v = static_cast<CView*>(static_cast<CObjectRWC*>(copy.at(i)));
        short handled = 0;
        v->DoUser(kInitEvent, &handled);
        if (!handled)
            InitializeSubviews(v);
    }
}
