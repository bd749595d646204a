/*
 * Holds the standard factories and registers them with a factory manager under kinds 0 to 6.
 * TSingletonFactory makes nothing itself but hands each request to the next factory of kind 0, so
 * a derived factory overrides just the objects it wants to supply; SingletonFactory supplies the
 * standard ones. ValidatorFactory shares one implementation among the validators with the same
 * pattern and automatic setting. StandardFactories creates whatever factories are missing,
 * installs them, and later deletes them together.
 */
#include "framework/core/StandardFactories.h"

#include "framework/core/CMenuBar.h"
#include "framework/core/CScroller.h"
#include "framework/core/CWindow.h"
#include "framework/core/CController.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CNAV.h"
#include "framework/core/CResourceMgr.h"
#include "framework/core/CNativeView.h"
#include "framework/core/CPrintMgr.h"
#include "framework/core/CTaskDoc.h"
#include "framework/core/CTaskWin.h"
#include "framework/core/NativeControlFactory.h"

TSingletonFactory* TSingletonFactory::Next() const
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CFactoryMgr* mgr = g ? g->GetFactoryMgr() : nullptr;
    // Asks for the factory that follows this one under kind 0, the kind Install registers it with.
    // Null means the end of the chain, no manager or no class library, and the makers below turn
    // that into a null result.
    return mgr ? mgr->Next<TSingletonFactory>(0, this) : nullptr;
}

CDocument* TSingletonFactory::MakeTaskDocument(CApplication* owner, long id)
{
    TSingletonFactory* n = Next();
    // The call is virtual, so a request moves from factory to factory until one overrides the
    // method, or ends as null when no next one is left. The other makers of this class forward in
    // the same way.
    return n ? n->MakeTaskDocument(owner, id) : nullptr;
}

CWindow* TSingletonFactory::MakeTaskWindow(CDocument* document, WINDOW taskWindow)
{
    TSingletonFactory* n = Next();
    return n ? n->MakeTaskWindow(document, taskWindow) : nullptr;
}

CPrintMgr* TSingletonFactory::MakePrintManager()
{
    TSingletonFactory* n = Next();
    return n ? n->MakePrintManager() : nullptr;
}

CDesktop* TSingletonFactory::MakeDesktop(CApplication* application)
{
    TSingletonFactory* n = Next();
    return n ? n->MakeDesktop(application) : nullptr;
}

CResourceMgr* TSingletonFactory::MakeResourceManager()
{
    TSingletonFactory* n = Next();
    return n ? n->MakeResourceManager() : nullptr;
}

CControllerMgr* TSingletonFactory::MakeControllerManager()
{
    TSingletonFactory* n = Next();
    return n ? n->MakeControllerManager() : nullptr;
}

CDocument* SingletonFactory::MakeTaskDocument(CApplication* owner, long id) { return new CTaskDoc(owner, id); }
CWindow* SingletonFactory::MakeTaskWindow(CDocument* document, WINDOW taskWindow)
{
    return new CTaskWin(document, taskWindow);
}
CPrintMgr* SingletonFactory::MakePrintManager() { return new CPrintMgr; }
CDesktop* SingletonFactory::MakeDesktop(CApplication* application) { return new COldDesktop(application); }
CResourceMgr* SingletonFactory::MakeResourceManager() { return new CResourceMgr; }
CControllerMgr* SingletonFactory::MakeControllerManager() { return new CControllerMgr; }

// The bar depends on the window and the menu bar id alone; the last argument has no effect.
CMenuBar* MenuFactory::MakeMenuBar(CWindow* window, long menuBarId, long) { return new CMenuBar(window, menuBarId); }

CMouseHandler* WindowPartsFactory::MakeMouseHandler(CWindow*, CMouseHandler* next) { return new CMouseHandler(next); }
CNAV* WindowPartsFactory::MakeKeyNavigator(CWindow* window) { return new WindowKeyNavigator(window); }
// The second argument gives the direction, 1 for horizontal and 0 for vertical, as with
// NScrollBar.
CView* WindowPartsFactory::MakeHScrollBar(CWindow* window) { return new WindowScrollBar(window, 1); }
CView* WindowPartsFactory::MakeVScrollBar(CWindow* window) { return new WindowScrollBar(window, 0); }

ValidatorFactory::~ValidatorFactory()
{
    // Validators still held by views outlive the factory: they must not call back into it.
    for (auto& [key, impl] : shared_) {
        // The name is the key that ForgetValidator searches by, so it is cleared along with the
        // owner.
        impl->SetName(CString());
        impl->DetachOwner();
    }
    // The map holds plain pointers, so clearing it deletes no implementation.
    shared_.clear();
}

CValidator& ValidatorFactory::GetValidator(CValidator& result, const CString& pattern, short automatic)
{
    std::string key = pattern.str();
    // The suffix keeps the two settings apart: pattern 99 is stored as 99 when automatic is 0 and
    // as 99__AuTo otherwise, giving two implementations.
    if (automatic)
        key += "__AuTo";
    auto it = shared_.find(key);
    CValidatoImplementation* impl = nullptr;
    if (it == shared_.end()) {
        impl = MakeValidator(pattern, automatic);
        // The name must be the full key, suffix included, or ForgetValidator would not find the
        // entry again.
        impl->SetName(CString(key));
        shared_.emplace(key, impl);
    } else {
        impl = it->second;
    }
    AttachValidator(result, impl);
    return result;
}

void ValidatorFactory::ForgetValidator(CValidatoImplementation* impl)
{
    auto it = shared_.find(impl->GetName().str());
    // The pointer is compared as well, so an implementation with a matching name cannot remove an
    // entry that belongs to another. Only the entry goes; the implementation is not deleted here.
    if (it != shared_.end() && it->second == impl)
        shared_.erase(it);
}

CValidatoImplementation* ValidatorFactory::MakeValidator(const CString& pattern, short automatic)
{
    return new CValidatoImplementation(this, pattern, automatic);
}

void ValidatorFactory::AttachValidator(CValidator& result, CValidatoImplementation* impl) { result = CValidator(impl); }

// Factories that already exist are kept, so a repeated call creates nothing new but does register
// them again with the manager it is given.
void StandardFactories::Install(CFactoryMgr* mgr)
{
    if (!singletons)
        singletons = new SingletonFactory;
    if (!attachments)
        attachments = new AttachmentFactory;
    if (!nativeControls)
        nativeControls = new NativeControlFactory;
    if (!menus)
        menus = new MenuFactory;
    if (!kitViews)
        kitViews = new KitViewFactory;
    if (!windowParts)
        windowParts = new WindowPartsFactory;
    if (!validators)
        validators = new ValidatorFactory;
    if (!attachmentVariants)
        attachmentVariants = new AttachmentVariantFactory;
    // Without a manager the factories are still created, just not registered.
    if (!mgr)
        return;
    // The cast fixes the type under which the factory is registered; it must agree with the one
    // TSingletonFactory::Next asks for under kind 0.
    mgr->InstallFactory(0, static_cast<TSingletonFactory*>(singletons));
    mgr->InstallFactory(1, attachments);
    mgr->InstallFactory(2, nativeControls);
    mgr->InstallFactory(3, menus);
    mgr->InstallFactory(4, static_cast<ViewPartsMaker*>(kitViews));
    mgr->InstallFactory(5, windowParts);
    mgr->InstallFactory(6, validators);
    // Kind 1 receives a second factory here, after the plain attachments and under the same
    // AttachmentFactory type.
    mgr->InstallFactory(1, static_cast<AttachmentFactory*>(attachmentVariants));
}

// Can be called before Install or twice in a row, since deleting null does nothing. Deleting
// validators also detaches the implementations that views still hold.
void StandardFactories::Delete()
{
    delete singletons;
    delete nativeControls;
    delete menus;
    delete kitViews;
    delete windowParts;
    delete validators;
    delete attachments;
    delete attachmentVariants;
    // With the pointers back at null, a later Install creates a fresh set instead of registering
    // deleted factories.
    attachments = nullptr;
    attachmentVariants = nullptr;
    validators = nullptr;
    singletons = nullptr;
    nativeControls = nullptr;
    menus = nullptr;
    kitViews = nullptr;
    windowParts = nullptr;
}
