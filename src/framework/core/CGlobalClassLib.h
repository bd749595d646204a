#pragma once
// The class library's global registry: id counter, sentinels and the framework's singletons.

#include "power/CGeometry.h"
#include "power/CString.h"
#include "xvt/xvt_defs.h"

class CApplication;
class CDesktop;
class CWindow;
class CFactoryMgr;
class CResourceMgr;
class CControllerMgr;
class CPrintMgr;
class WindowHandlerRegistry;

class CGlobalClassLib {
public:
    CGlobalClassLib(CApplication* application = nullptr);
    CGlobalClassLib(const CGlobalClassLib&) = delete;
    CGlobalClassLib& operator=(const CGlobalClassLib&) = delete;
    // Deletes the singletons it holds.
    ~CGlobalClassLib();

    // The one registry; null before the application makes it.
    static CGlobalClassLib* Get() { return global_; }
    // The registry, fatal error 100 when there is none.
    static CGlobalClassLib& Require();
    // Ids for views: 20010, 20011, ... (works without a registry too).
    static long NextId();
    // Tests: starts the id counter again.
    static void ResetIds();

    static const CString& GetNullString();
    static const CRect& GetNullRect();
    static bool IsNullString(const CString& s) { return &s == &GetNullString() || s.IsEmpty(); }

    CApplication* GetApplication() const { return application_; }
    void SetApplication(CApplication* a) { application_ = a; }
    CDesktop* GetDesktop() const { return desktop_; }
    void SetDesktop(CDesktop* d) { desktop_ = d; }
    CWindow* GetTaskWin() const { return taskWin_; }
    void SetTaskWin(CWindow* w) { taskWin_ = w; }
    CFactoryMgr* GetFactoryMgr() const { return factoryMgr_; }
    CResourceMgr* GetResourceMgr() const { return resourceMgr_; }
    void SetResourceMgr(CResourceMgr* m);
    CControllerMgr* GetControllerMgr() const { return controllerMgr_; }
    void SetControllerMgr(CControllerMgr* m);
    CPrintMgr* GetPrintMgr() const { return printMgr_; }
    void SetPrintMgr(CPrintMgr* m) { printMgr_ = m; }
    WindowHandlerRegistry* GetWindowHandlerRegistry();

    bool IsQuitting() const { return quitting_; }
    void SetQuitting(bool q) { quitting_ = q; }
    bool GetNativeContainerSwitch() const { return nativeContainers_; }
    void SetNativeContainerSwitch(bool on) { nativeContainers_ = on; }

private:
    static CGlobalClassLib* global_;
    CApplication* application_ = nullptr;
    CDesktop* desktop_ = nullptr;
    CWindow* taskWin_ = nullptr;
    CFactoryMgr* factoryMgr_ = nullptr;
    CResourceMgr* resourceMgr_ = nullptr;
    CControllerMgr* controllerMgr_ = nullptr;
    CPrintMgr* printMgr_ = nullptr;
    WindowHandlerRegistry* handlerRegistry_ = nullptr;
    bool quitting_ = false;
    bool nativeContainers_ = true;
};

// The event dispatcher's state that views read: whether an update event is being handled, and the
// view into which update events draw while set.
class CView;
class CSubview;
struct EVENT;
class CSwitchBoard {
public:
    // Passes a toolkit event of a framework window to its views: updates, mouse (to the window's
    // pointer handler when it has one), keys (pointer handler, then the keyboard navigators, then
    // the key-focus chain), scrolling, menu commands, fonts, native controls, timers and user
    // events. Answers false for the events that the window itself handles (create, destroy, focus,
    // size, close, quit, help).
    static bool DispatchViewEvent(CSubview* window, WINDOW win, EVENT* ev);

    static bool IsInUpdate() { return inUpdate_; }
    static void SetInUpdate(bool on) { inUpdate_ = on; }
    static CView* GetUpdateTarget() { return updateTarget_; }
    static void SetUpdateTarget(CView* v) { updateTarget_ = v; }
    static void Reset() { inUpdate_ = false; updateTarget_ = nullptr; }

private:
    static bool inUpdate_;
    static CView* updateTarget_;
};
