#include "app/TSingletonFactory.h"

#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/core/CGlobalClassLib.h"
#include "rw/RWOrdered.h"
#include "xvt/xvt.h"

SingletonFactory* TSingletonFactory::Next() const
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CFactoryMgr* mgr = g ? g->GetFactoryMgr() : nullptr;
    return mgr ? mgr->Next<SingletonFactory>(0, static_cast<const SingletonFactory*>(this)) : nullptr;
}

CDocument* TSingletonFactory::MakeTaskDocument(CApplication* owner, long id)
{
    SingletonFactory* n = Next();
    return n ? n->MakeTaskDocument(owner, id) : nullptr;
}

CWindow* TSingletonFactory::MakeTaskWindow(CDocument* document, WINDOW taskWindow)
{
    SingletonFactory* n = Next();
    return n ? n->MakeTaskWindow(document, taskWindow) : nullptr;
}

CPrintMgr* TSingletonFactory::MakePrintManager()
{
    SingletonFactory* n = Next();
    return n ? n->MakePrintManager() : nullptr;
}

CDesktop* TSingletonFactory::MakeDesktop(CApplication* application)
{
    SingletonFactory* n = Next();
    return n ? n->MakeDesktop(application) : nullptr;
}

CResourceMgr* TSingletonFactory::MakeResourceManager()
{
    SingletonFactory* n = Next();
    return n ? n->MakeResourceManager() : nullptr;
}

CControllerMgr* TSingletonFactory::MakeControllerManager()
{
    SingletonFactory* n = Next();
    return n ? n->MakeControllerManager() : nullptr;
}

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
        found = native && xvt_vobj_get_attr(native, ATTR_NATIVE_WINDOW) == nativeHandle;
    }
    delete copy;
    return found;
}
