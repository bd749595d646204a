#pragma once
// The base of the singleton factories (kind 0): each creation passes on to the next factory of the
// chain unless a subclass makes the object itself. And the test whether a native window is ours.

#include "framework/core/StandardFactories.h"

class TSingletonFactory : public SingletonFactory {
public:
    CDocument* MakeTaskDocument(CApplication* owner, long id) override;
    CWindow* MakeTaskWindow(CDocument* document, WINDOW taskWindow) override;
    CPrintMgr* MakePrintManager() override;
    CDesktop* MakeDesktop(CApplication* application) override;
    CResourceMgr* MakeResourceManager() override;
    CControllerMgr* MakeControllerManager() override;

private:
    // The kind-0 factory installed after this one; null at the end of the chain.
    SingletonFactory* Next() const;
};

// True when the native handle is that of a window on the desktop's list.
bool IsOwnWindow(long nativeHandle);
