#pragma once
// The framework's factories by kind: 0 singletons, 1 attachments, 2 native controls (the class library's),
// 3 menus, 4 kit views, 5 window parts, 6 validators.

#include <map>
#include <string>

#include "framework/core/CView.h"
#include "power/CAttachments.h"
#include "framework/core/CGrid.h"
#include "framework/core/CKitViews.h"
#include "power/CMenus.h"
#include "framework/core/CPicture.h"
#include "power/CValidator.h"
#include "xvt/xvt_defs.h"

class CApplication;
class CControllerMgr;
class CDesktop;
class CDocument;
class CFactoryMgr;
class CMenuBar;
class CNAV;
class CPrintMgr;
class CResourceMgr;
class CWindow;
class NativeControlFactory;

// Kind 0, the base of the singleton factories: each creation passes on to the kind-0 factory
// installed before this one unless a subclass makes the object itself. The last factory of the
// chain makes them all.
class TSingletonFactory {
public:
    virtual ~TSingletonFactory() = default;
    virtual CDocument* MakeTaskDocument(CApplication* owner, long id);
    virtual CWindow* MakeTaskWindow(CDocument* document, WINDOW taskWindow);
    virtual CPrintMgr* MakePrintManager();
    virtual CDesktop* MakeDesktop(CApplication* application);
    virtual CResourceMgr* MakeResourceManager();
    virtual CControllerMgr* MakeControllerManager();

private:
    // The kind-0 factory installed before this one; null at the end of the chain.
    TSingletonFactory* Next() const;
};

// The application's own singleton factory: it makes all six.
class SingletonFactory : public TSingletonFactory {
public:
    CDocument* MakeTaskDocument(CApplication* owner, long id) override;
    CWindow* MakeTaskWindow(CDocument* document, WINDOW taskWindow) override;
    CPrintMgr* MakePrintManager() override;
    CDesktop* MakeDesktop(CApplication* application) override;
    CResourceMgr* MakeResourceManager() override;
    CControllerMgr* MakeControllerManager() override;
};

// Kind 1.
class AttachmentFactory {
public:
    virtual ~AttachmentFactory() = default;
    virtual CControlDelegate* MakeControlDelegate(CView* view) { return new CControlDelegate(view); }
    virtual CAttachmentWindow* MakeAttachmentWindow(CWindow* owner, long first, long second)
    {
        return owner ? new CAttachmentWindow(owner, first, second) : new CAttachmentWindow(first, second);
    }
};

// Kind 1 again, installed last so first in the chain: the second attachment-window class.
class AttachmentVariantFactory : public AttachmentFactory {
public:
    CAttachmentWindow* MakeAttachmentWindow(CWindow* owner, long first, long second) override
    {
        return owner ? new CAttachmentWindowVariant(owner, first, second)
                     : new CAttachmentWindowVariant(first, second);
    }
};

// Kind 3.
class MenuFactory {
public:
    virtual ~MenuFactory() = default;
    virtual CSubmenu* MakeSubmenu(const CSubmenu& submenu) { return new CSubmenu(submenu); }
    virtual CMenuItem* MakeMenuItem(const CMenuItem& item) { return new CMenuItem(item); }
    virtual CMenuBar* MakeMenuBar(CWindow* window, long menuBarId, long unused);
};

// Kind 4.
class KitViewFactory : public ViewPartsMaker {
public:
    virtual CText* MakeText(CSubview* enclosure, const CRect& frame, const CString& title)
    {
        return new CText(enclosure, frame, title);
    }
    virtual CPicture* MakePicture(CSubview* enclosure, const CPoint& topLeft, const CImage& image)
    {
        return new CPicture(enclosure, topLeft, image);
    }
    virtual CFixedGrid* MakeFixedGrid(CSubview* enclosure, const CPoint& topLeft, float rowHeight, float columnWidth,
                                      int rows, int columns)
    {
        return new CFixedGrid(enclosure, topLeft, rowHeight, columnWidth, rows, columns);
    }
};

// Kind 5.
class WindowPartsFactory {
public:
    virtual ~WindowPartsFactory() = default;
    virtual CMouseHandler* MakeMouseHandler(CWindow* window, CMouseHandler* next);
    virtual CNAV* MakeKeyNavigator(CWindow* window);
    virtual CView* MakeHScrollBar(CWindow* window);
    virtual CView* MakeVScrollBar(CWindow* window);
};

// Kind 6: validators shared by (pattern, automatic flag).
class ValidatorFactory : public ValidatorOwner {
public:
    ValidatorFactory() = default;
    ValidatorFactory(const ValidatorFactory&) = delete;
    ValidatorFactory& operator=(const ValidatorFactory&) = delete;
    // Implementations still alive no longer tell this factory when they go.
    ~ValidatorFactory() override;
    virtual CValidator& GetValidator(CValidator& result, const CString& pattern, short automatic);
    void ForgetValidator(CValidatoImplementation* impl) override;
    virtual CValidatoImplementation* MakeValidator(const CString& pattern, short automatic);
    virtual void AttachValidator(CValidator& result, CValidatoImplementation* impl);
    std::size_t CountShared() const { return shared_.size(); }

private:
    std::map<std::string, CValidatoImplementation*> shared_;
};

// The factories an application installs, in installation order, with their owner.
struct StandardFactories {
    SingletonFactory* singletons = nullptr;
    AttachmentFactory* attachments = nullptr;
    NativeControlFactory* nativeControls = nullptr;
    MenuFactory* menus = nullptr;
    KitViewFactory* kitViews = nullptr;
    WindowPartsFactory* windowParts = nullptr;
    ValidatorFactory* validators = nullptr;
    AttachmentVariantFactory* attachmentVariants = nullptr;

    void Install(CFactoryMgr* mgr);
    void Delete();
};
