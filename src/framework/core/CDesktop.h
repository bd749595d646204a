#pragma once
// The list of open windows and the front one; the old desktop adds the modal stack and dialogs.

#include "framework/core/CNotifier.h"
#include "rw/RWOrdered.h"
#include "xvt/xvt_defs.h"

class CApplication;
class CDialog;
class CView;
class CWindow;

class CDesktop : public CNotifier {
    PWR_DECLARE_CLASS()
public:
    explicit CDesktop(CApplication* application);
    CDesktop(const CDesktop&);
    CDesktop& operator=(const CDesktop& other);
    ~CDesktop() override;

    virtual void SetFrontWindow(CWindow* window);
    virtual CWindow* GetFrontWindow() const { return front_; }
    // A copy that the caller owns.
    virtual RWOrdered* GetWindows() const { return new RWOrdered(*windows_); }
    virtual long CountWindows() const { return static_cast<long>(windows_->entries()); }
    virtual void WindowAdded(CWindow* window) { (void)window; }
    virtual short CanCloseAll() { return 1; }
    virtual void RemoveModal(CWindow* window) { (void)window; }
    virtual void AddWindow(CWindow* window);
    virtual void RemoveWindow(CWindow* window);
    virtual short WindowActivated(CWindow* window);

    short HasWindow(CWindow* window) const;
    CView* GetFocusView() const;
    CApplication* GetApplication() const { return application_; }
    // The window list itself (not a copy).
    const RWOrdered& WindowList() const { return *windows_; }

protected:
    CApplication* application_ = nullptr;
    CWindow* front_ = nullptr;
    RWOrdered* windows_ = nullptr;
};

class COldDesktop : public CDesktop {
    PWR_DECLARE_CLASS()
public:
    explicit COldDesktop(CApplication* application);
    COldDesktop(const COldDesktop&) = delete;
    COldDesktop& operator=(const CDesktop& other);
    ~COldDesktop() override;

    short CanCloseAll() override;
    void RemoveModal(CWindow* window) override;
    virtual void RunModal(CWindow* window);
    virtual void ReactivateTop();

    void AddDialog(CDialog* dialog);
    void RemoveDialog(CDialog* dialog);
    // Whether the dialog is on the dialog list or the modal stack.
    bool HasDialog(CDialog* dialog) const;
    const RWOrdered& GetModalStack() const { return *modal_; }
    const RWOrdered& GetDialogs() const { return *dialogs_; }

protected:
    void PushModal(CWindow* window);

private:
    RWOrdered* modal_ = nullptr;
    RWOrdered* dialogs_ = nullptr;
};

// The toolkit event handler of the class library's dialog windows.
long DialogEventHandler(WINDOW win, EVENT* ev);

// True when the native handle is that of a window on the desktop's list (the task window among
// them); false for 0 and for another program's window.
bool IsOwnWindow(long nativeHandle);
