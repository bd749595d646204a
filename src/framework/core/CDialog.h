#pragma once
// The class library's dialogs: native toolkit dialog windows driven by the desktop's dialog event
// handler. Opening adds the dialog to the desktop's dialog list, closing removes it.

#include "framework/core/CBoss.h"
#include "power/CGeometry.h"
#include "power/CString.h"
#include "xvt/xvt_defs.h"

struct KeyEvent;

class CDialog : public CBoss {
    PWR_DECLARE_CLASS()
public:
    CDialog(const CRect& frame, const CString& title);
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;
    // Destroys a native window that is still open.
    ~CDialog() override;

    // Makes the native window (its create operation runs from the E_CREATE event).
    virtual short Open();
    // Removes the dialog from the desktop and destroys the native window; the destroy event deletes the object.
    virtual void Close();

    virtual void DoCreate(WINDOW win) { window_ = win; }
    virtual void DoClose() { Close(); }
    virtual void DoSize(short width, short height) { (void)width; (void)height; }
    virtual void DoKey(const KeyEvent& key) { (void)key; }
    virtual void DoControl(short id, long w1, long w2, long w3, long w4) { (void)id; (void)w1; (void)w2; (void)w3; (void)w4; }
    virtual void DoActivate() {}
    virtual void DoDeactivate() {}
    virtual void Enable();
    virtual void Disable();
    short IsEnabled() const { return enabled_; }

    WINDOW GetXVTWindow() const { return window_; }
    void ClearXVTWindow() { window_ = NULL_WIN; }

protected:
    virtual WIN_TYPE DialogType() const { return W_DOC; }
    // A modal dialog filled before it shows is made hidden and modal: shown, hidden and shown again
    // at once, a window can stay off the screen under a window manager that takes its time.
    virtual long CreationFlags() const { return WSF_CLOSE; }

private:
    CRect frame_;
    CString title_;
    WINDOW window_ = NULL_WIN;
    short enabled_ = 1;
};

// A dialog that the desktop keeps on its modal stack while open.
class CModalDialog : public CDialog {
    PWR_DECLARE_CLASS()
public:
    using CDialog::CDialog;
};
