/*
 * Passes copied objects between the application's registry and a system clipboard format, with the
 * registry preferred so that the system clipboard is read only when no holder has the kind.
 */
#include "tools/photo/ClipboardHandler.h"

#include "foundation/ClipboardRegistry.h"
#include "xvt/xvt.h"

bool ClipboardHandler::HasText() const { return xvt_cb_has_format(CB_TEXT, nullptr) != 0; }

bool ClipboardHandler::Offer(KeyedObject* object)
{
    const KeyedObjectPtr keep(object);  // a new object lives through the offer, or goes if refused
    if (!registry_ || !object)
        return false;
    registry_->Offer(object, 0);
    Taken(object);
    return true;
}

KeyedObjectPtr ClipboardHandler::Collect()
{
    if (registry_ && registry_->AnyHolds(kind_))
        return registry_->Collect(kind_);
    if (!HasData())
        return KeyedObjectPtr();
    KeyedObjectPtr taken = Take();
    // An object of another kind is dropped here, before the registry could keep it.
    if (!taken.Get() || taken->Kind() != kind_)
        return KeyedObjectPtr();
    if (registry_)
        registry_->Offer(taken.Get(), 0);
    return taken;
}
