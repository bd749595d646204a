/*
 * Compares a native handle with those of the desktop's windows until one matches; a zero handle or
 * no desktop gives false.
 */
#include "app/TSingletonFactory.h"

#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "rw/RWOrdered.h"
#include "xvt/xvt.h"

bool IsOwnWindow(long nativeHandle)
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CDesktop* desktop = g ? g->GetDesktop() : nullptr;
    if (!desktop || nativeHandle == 0)
        return false;
    RWOrdered* copy = desktop->GetWindows();
    bool found = false;
    for (std::size_t i = 0; i < copy->entries() && !found; ++i) {
        auto* w = static_cast<CWindow*>(copy->at(i));
        const WINDOW native = w->GetOwnXVTWindow();
        // A window without a toolkit handle is passed over before its attribute is asked for.
        found = native && xvt_vobj_get_attr(native, ATTR_NATIVE_WINDOW) == nativeHandle;
    }
    delete copy;
    return found;
}
