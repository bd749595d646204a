#pragma once
// The main window of an open project (description 1009): the work area with the page, the status
// bar with the size and zoom text, the project menu bar (7503) and its states.

#include <string>

#include "XVTCustom/CWindow.h"
#include "layouts/app/LayoutBindings.h"
#include "xvt/xvt_defs.h"

class CText;
class StatusLineView;
class TProgressMonitor;
class ProjectWorkArea;
class TVarnekDoc;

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

private:
    static long Filter(WINDOW win, EVENT* ev);
    EVENT_HANDLER kept_ = nullptr;
};

class TVarnekWin : public HookedWindow {
public:
    static constexpr long kWindowId = 1009;
    static constexpr long kMenuBarId = 7503;
    static constexpr long kStatusBarId = 1098;
    static constexpr long kStatusTextId = 1536;
    static constexpr long kStatusBarHeight = 20;

    TVarnekWin(TVarnekDoc* document, const CRect& frame, const CString& title, long attributes, long windowType,
               long menuBarId);
    ~TVarnekWin() override;

    void DoMenuCommand(long command, short shift, short control) override;
    void UpdateMenus(CMenuBar* bar) override;
    void DoSize(int width, int height) override;
    short CloseRequest() override;
    // Backspace, Delete and 317 delete the selection, Tab and 315 step through the page's objects;
    // every other key goes to the work area.
    void DispatchKey(const KeyEvent& key) override;
    // The status line's scrolling timer, then the window's own.
    void DoTimer(long timerId) override;
    long EventHook(WINDOW win, EVENT* ev) override;

    // While locked (a long operation reporting into the status line) the window takes no pointer
    // input and no menu commands, and of the keys only Escape, which asks the operation to stop.
    void LockInput();
    void UnlockInput();
    bool IsInputLocked() const { return inputLocked_; }
    StatusLineView* GetStatusLine() const { return statusLine_; }
    // The monitor a long operation of this window reports its progress to; null without a status line.
    TProgressMonitor* GetProgressMonitor() const;

    ProjectWorkArea* GetWorkArea() const { return workArea_; }
    TVarnekDoc* GetProjectDocument() const { return document_; }
    // Recomputes "Size: w x h, zoom p%".
    void UpdateStatusText();
    std::string GetStatusText() const;
    // Lays the work area out in the client area.
    void LayOut();

private:
    TVarnekDoc* document_;
    VarnekWinData data_;  // the views of the window's description
    ProjectWorkArea* workArea_ = nullptr;
    CSubview* statusBar_ = nullptr;
    CText* statusText_ = nullptr;
    StatusLineView* statusLine_ = nullptr;
    bool inputLocked_ = false;
};

// The project window's classes for the layout tables' creator: the window (1009) and its work area (1058).
void RegisterProjectWindowLayoutClasses();

// The zoom percent a scale shows: scale x 2540 / 72, to the nearest whole number.
int ZoomPercent(float scale);
// The scale of a zoom menu item's percent, in single precision.
float ZoomScaleOf(int percent);
