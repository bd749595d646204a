#pragma once
// The bases of a main window (the project window and the Gallery window), from the bottom up: the
// event filter with the deferred close, the cursor chosen by the view under the pointer, the quit
// request and the menus kept current after events, and the capture of the pointer by one handler.

#include "framework/views/PointerCapture.h"
#include "framework/core/CWindow.h"
#include "xvt/xvt_defs.h"

class PointerDragHandler;

// The filter in front of a main window's toolkit handler: only button 0 reaches the views, a close
// box asks through a deferred task, and the command queue runs after each user event.
class HookedWindow : public CWindow {
public:
    HookedWindow(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                 long menuBarId);
    ~HookedWindow() override;
    // The close request: posts a deferred close; false when it could not be made.
    virtual short CloseRequest();
    void DoMenuCommand(long command, short shift, short control) override;
    virtual long EventHook(WINDOW win, EVENT* ev);

protected:
    // Whether the front window's menus are brought up to date after the event.
    virtual bool UpdatesMenusAfter(int eventType) const { (void)eventType; return false; }
    // After a release of the pointer's button has been handled (and what it queued has run), in a
    // window still open.
    virtual void AfterPointerRelease() {}

private:
    static long Filter(WINDOW win, EVENT* ev);
    EVENT_HANDLER kept_ = nullptr;
};

// The cursor protocol: the window's own answer, then the view under the pointer (user event 778)
// may replace it; -1 leaves the cursor as it is.
class CursorWindow : public HookedWindow {
public:
    using HookedWindow::HookedWindow;

    // Sets the cursor for a pointer position unless the busy cursor shows.
    virtual void UpdateCursor(const CPoint& p, short shift, short control, short button);
    virtual short CursorAt(const CPoint& p, short shift, short control, short button);
    // The window's own answer before the views are asked: the arrow (0).
    virtual short OwnCursor(const CPoint& p, short shift, short control, short button);

    // User event 777 with a pointer to a 16-bit answer: the cursor at the pointer's position.
    void DoUser(long userId, void* data) override;
    void Activate() override;
    // A press updates the cursor before the views see it.
    long EventHook(WINDOW win, EVENT* ev) override;
};

// Answers the quit request itself and brings the front window's menus up to date after each event
// other than create, destroy, focus, size, update, mouse move and timer.
class MenuTrackingWindow : public CursorWindow {
public:
    using CursorWindow::CursorWindow;
    long EventHook(WINDOW win, EVENT* ev) override;

protected:
    bool UpdatesMenusAfter(int eventType) const override;
};

// While a capture handler is set, every mouse event and key of the window goes to it, the view
// under any point is its view, and commands are ignored.
class CaptureWindow : public PointerCapture<MenuTrackingWindow> {
public:
    CaptureWindow(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                  long menuBarId);
    ~CaptureWindow() override = default;

    // Installs (the pointer is trapped) or removes (released) the handler; answers the previous one.
    virtual PointerDragHandler* SetCapture(PointerDragHandler* handler) { return HoldBy(handler); }
    PointerDragHandler* GetCaptureHandler() const { return HeldBy(); }
    bool IsCaptured() const { return HeldBy() != nullptr; }

    // Keys go to the handler before any navigator sees them.
    long EventHook(WINDOW win, EVENT* ev) override;
};
