/*
 * Builds windows whose parent is the screen window and runs them in the desktop's modal loop. The
 * constructor that takes a frame switches on a global creation hook while its base class is built,
 * so the hook can alter the style bits of the new window, then puts the earlier hook back.
 */
#include "framework/views/CModal.h"

#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CModal, 20904, "CModal", CWindow)

namespace {
// Kept outside the object because InstallHook runs before the base class exists. There is one slot
// only, so each install needs its restore before the next install.
long gSavedHookOn = 0;
long gSavedHook = 0;
}  // namespace

void CModal::CreationHook(unsigned long* exStyle, const char**, const char**, unsigned long* style, int*, int*, int*,
                          int*)
{
    // Bits are added to those already requested, and a null pointer is skipped.
    if (exStyle)
        *exStyle |= 0x1;
    if (style)
        *style |= 0x40000A;
}

// Called inside the argument list of the base constructor, which puts the hook in place before
// that constructor starts; passing the attributes through makes this possible.
long CModal::InstallHook(long attributes)
{
    gSavedHookOn = xvt_vobj_get_attr(NULL_WIN, ATTR_CREATE_HOOK_ON);
    gSavedHook = xvt_vobj_get_attr(NULL_WIN, ATTR_CREATE_HOOK);
    xvt_vobj_set_attr(NULL_WIN, ATTR_CREATE_HOOK_ON, 1);
    xvt_vobj_set_attr(NULL_WIN, ATTR_CREATE_HOOK, reinterpret_cast<long>(&CModal::CreationHook));
    return attributes;
}

void CModal::RestoreHook()
{
    xvt_vobj_set_attr(NULL_WIN, ATTR_CREATE_HOOK_ON, gSavedHookOn);
    xvt_vobj_set_attr(NULL_WIN, ATTR_CREATE_HOOK, gSavedHook);
}

CModal::CModal(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
               long menuBarId)
    : CWindow(document, frame, title, InstallHook(attributes), windowType, menuBarId,
              static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)))
{
    RestoreHook();
    // The toolkit's windows have no system menu to trim: the dialog frame offers only moving and closing.
}

CModal::CModal(CDocument* document, long resourceId, short createControls)
    : CWindow(document, resourceId, createControls,
              static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)))
{
}

void CModal::ProcessModal()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    // Without a library object or a desktop of this type the call returns at once and no loop
    // runs.
    if (auto* d = g ? dynamic_cast<COldDesktop*>(g->GetDesktop()) : nullptr)
        d->RunModal(this);
}
