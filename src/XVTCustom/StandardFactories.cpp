/*
 * Supplies the stock objects behind the factory interfaces and manages the factories that make
 * them. Install creates the four factories and registers them with a manager under fixed numbers;
 * Delete destroys them. The make methods each return a new object.
 */
#include "XVTCustom/StandardFactories.h"

#include "XVTCustom/CMenuBar.h"
#include "XVTCustom/CWindow.h"
#include "XVTPatch/CController.h"
#include "XVTPatch/CDesktop.h"
#include "XVTPatch/CFactoryMgr.h"
#include "XVTPatch/CNAV.h"
#include "XVTPatch/CResourceMgr.h"
#include "power/CNativeView.h"
#include "power/CTaskDoc.h"
#include "power/CTaskWin.h"

CDocument* SingletonFactory::MakeTaskDocument(CApplication* owner, long id) { return new CTaskDoc(owner, id); }
CWindow* SingletonFactory::MakeTaskWindow(CDocument* document, WINDOW taskWindow)
{
    return new CTaskWin(document, taskWindow);
}
CDesktop* SingletonFactory::MakeDesktop(CApplication* application) { return new COldDesktop(application); }
CResourceMgr* SingletonFactory::MakeResourceManager() { return new CResourceMgr; }
CControllerMgr* SingletonFactory::MakeControllerManager() { return new CControllerMgr; }

CMenuBar* MenuFactory::MakeMenuBar(CWindow* window, long menuBarId, long) { return new CMenuBar(window, menuBarId); }

// The new handler receives next, the handler that follows it.
CMouseHandler* WindowPartsFactory::MakeMouseHandler(CWindow*, CMouseHandler* next) { return new CMouseHandler(next); }
CNAV* WindowPartsFactory::MakeKeyNavigator(CWindow* window) { return new WindowKeyNavigator(window); }
// The second argument selects the direction: 1 here, 0 for the vertical bar.
CView* WindowPartsFactory::MakeHScrollBar(CWindow* window) { return new NWinScrollBar(window, 1); }
CView* WindowPartsFactory::MakeVScrollBar(CWindow* window) { return new NWinScrollBar(window, 0); }

void StandardFactories::Install(CFactoryMgr* mgr)
{
    // Factories that exist are kept, so a repeated Install registers the same ones.
    if (!singletons)
        singletons = new SingletonFactory;
    if (!menus)
        menus = new MenuFactory;
    if (!kitViews)
        kitViews = new KitViewFactory;
    if (!windowParts)
        windowParts = new WindowPartsFactory;
    // Without a manager the factories are still created, just not registered.
    if (!mgr)
        return;
    mgr->InstallFactory(0, singletons);
    mgr->InstallFactory(3, menus);
    mgr->InstallFactory(4, static_cast<ViewPartsMaker*>(kitViews));
    mgr->InstallFactory(5, windowParts);
}

// Clearing the pointers lets a later Install create new factories. The manager isn't told.
void StandardFactories::Delete()
{
    delete singletons;
    delete menus;
    delete kitViews;
    delete windowParts;
    singletons = nullptr;
    menus = nullptr;
    kitViews = nullptr;
    windowParts = nullptr;
}
