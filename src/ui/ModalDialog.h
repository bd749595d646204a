#pragma once
// Bases of the program's dialogs and tool windows: an event filter of their own, a close that waits
// for the command queue, pointer-cursor queries and centring on the parent window.

#include "framework/views/CModal.h"
#include "graphics/CursorQuery.h"
#include "framework/views/PointerCapture.h"
#include "framework/core/CentredModalDialog.h"
#include "xvt/xvt_defs.h"

// A modal window whose toolkit events pass through DependentWindowEventHook first, and which never
// closes inside its own handlers.
class DependentWindow : public CModal {
public:
    DependentWindow(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                    long menuBarId);
    // Drops close tasks still queued for this window.
    ~DependentWindow() override;

    // The File menu's Close (32003) asks to close; everything else goes to the window.
    void DoMenuCommand(long command, short shift, short control) override;
    short Close() override;

    virtual short RequestClose();
    // The filter: the close box asks to close, presses of other buttons than the primary one are
    // dropped, and the queued commands run after each input event.
    virtual long HandleWindowEvent(WINDOW window, EVENT* event);

    // Queues a task that closes this window later; false when none could be made.
    short PostDeferredClose();
    EVENT_HANDLER GetPreviousHandler() const { return previous_; }

private:
    EVENT_HANDLER previous_ = nullptr;
};

// The toolkit handler installed on every dependent window: hands the event to its window object.
long DependentWindowEventHook(WINDOW window, EVENT* event);

// Answers the main loop's cursor question (777) by asking the view under the pointer (778).
class CursorDependentWindow : public DependentWindow {
public:
    using DependentWindow::DependentWindow;
    ~CursorDependentWindow() override = default;

    void DoUser(long userId, void* data) override;
    void DoMouseDown(CPoint p, short button, short shift, short control) override;
    void Activate() override;

    // Sets the window's cursor from QueryCursor unless a window holds the pointer.
    virtual void UpdateCursor(const CPoint& p, short shift, short control);
    virtual short QueryCursor(const CPoint& p, short shift, short control);
    // The cursor before the views are asked; -1 asks nobody. The arrow (0) here.
    virtual short GetDefaultCursor(const CPoint& p, short shift, short control);
};

// Gives a window that is not modal the application's palette (the one start-up gave the task window).
void ApplyAppPalette(CWindow* window);

// The document that dialogs are made for: the task window's, else the front window's, else that of
// the last window opened.
CDocument* DialogOwnerDocument();
// A window of the layout made for that document through the view factory; null without one.
CWindow* MakeDialogWindow(long layoutId, CDocument* document = DialogOwnerDocument());
// The same, of the class the layout names; a window of another class is closed again.
template <class Window>
Window* MakeDialog(long layoutId, CDocument* document = DialogOwnerDocument())
{
    CWindow* window = MakeDialogWindow(layoutId, document);
    auto* typed = dynamic_cast<Window*>(window);
    if (!typed && window)
        window->Close();
    return typed;
}

// What the dialog bases share over their different window bases: opened centred on the parent;
// Enter and code 3 press OK, Esc cancels; OK, Cancel and closing go through the deferred close.
template <class Base>
class DeferredCloseDialog : public Base {
public:
    // The window starts invisible (attribute 0x10 is added).
    DeferredCloseDialog(CDocument* document, const CRect& frame, const CString& title, long attributes,
                        long windowType, long menuBarId);

    // Enter (10, 13) presses OK when no view holding the key focus took the key.
    void DoKey(const KeyEvent& key) override;
    // Code 3 presses OK and Esc Cancel before any view sees the key.
    void DispatchKey(const KeyEvent& key) override;
    // Cancels, unless OK or Cancel has already begun closing.
    short RequestClose() override;

    // Centres, shows and draws the window; with modal set, returns only after it has closed
    // (the object is gone by then).
    virtual void Open(short modal);
    virtual short DoOk(short close);
    virtual short DoCancel(short close);

    short IsClosing() const { return closing_; }

private:
    short closing_ = 0;
};

// The base of the program's dialogs.
class TModalDialog : public DeferredCloseDialog<CursorDependentWindow> {
public:
    TModalDialog(CDocument* document, const CRect& frame, const CString& title, long attributes,
                 long windowType = W_DOC, long menuBarId = 0)
        : DeferredCloseDialog(document, frame, title, attributes, windowType, menuBarId)
    {
    }
    ~TModalDialog() override = default;

    static CRect CenterOnParent(WINDOW window) { return CenterOnParentFrame(window); }
};

// A dependent window that answers the toolkit's quit request itself and keeps the front window's
// menus current after every event but updates and mouse moves (tool windows run long modal loops).
class MenuDependentWindow : public CursorDependentWindow {
public:
    using CursorDependentWindow::CursorDependentWindow;
    ~MenuDependentWindow() override = default;

    long HandleWindowEvent(WINDOW window, EVENT* event) override;
};

// Holds a pointer tracker: while one is set, every mouse event and key of the window goes to it,
// commands are dropped, and the tracker's view is the window's event target.
class TrackerDependentWindow : public PointerCapture<MenuDependentWindow> {
public:
    using PointerCapture::PointerCapture;
    ~TrackerDependentWindow() override = default;

    // Sets (traps the pointer) or clears (releases it) the tracker; answers the previous one.
    PointerDragHandler* SetPointerTracker(PointerDragHandler* tracker) { return HoldBy(tracker); }
    PointerDragHandler* GetPointerTracker() const { return HeldBy(); }
    bool IsTracking() const { return HeldBy() != nullptr; }
};

// The base of the photo-tool windows and the print preview; Esc cancels even while a drag runs.
class TToolDialog : public DeferredCloseDialog<TrackerDependentWindow> {
public:
    TToolDialog(CDocument* document, const CRect& frame, const CString& title, long attributes,
                long windowType = W_DOC, long menuBarId = 0)
        : DeferredCloseDialog(document, frame, title, attributes, windowType, menuBarId)
    {
    }
    ~TToolDialog() override = default;
};

// Windows holding a pointer tracker (every window whose pointer a drag handler holds, and the
// count kept by hand); cursors are left alone meanwhile.
bool IsPointerTrapped();
void IncrementPointerTrapCount();
void DecrementPointerTrapCount();
long GetPointerTrapCount();
void ResetPointerTrapCount();
