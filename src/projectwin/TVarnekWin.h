#pragma once
// The main window of an open project (description 1009): the work area with the page, the status
// bar with the size and zoom text, the project menu bar (7503) and its states.

#include <memory>
#include <string>

#include "projectwin/MainWindowBases.h"
#include "layouts/app/LayoutBindings.h"
#include "xvt/xvt_defs.h"

class CText;
class StatusLineView;
class TProgressMonitor;
class ProjectWorkArea;
class StatusHint;
class TVarnekDoc;

class TVarnekWin : public CaptureWindow {
public:
    static constexpr long kWindowId = 1009;
    static constexpr long kMenuBarId = 7503;
    static constexpr short kServiceMenu = 269;  // Internet > ZezudEzo...
    static constexpr long kStatusBarId = 1098;
    static constexpr long kStatusTextId = 1536;
    static constexpr long kStatusBarHeight = 20;
    // The mail button's distance from the top bar's right edge.
    static constexpr float kMailButtonRightMargin = 11;

    TVarnekWin(TVarnekDoc* document, const CRect& frame, const CString& title, long attributes, long windowType,
               long menuBarId);
    ~TVarnekWin() override;

    void DoMenuCommand(long command, short shift, short control) override;
    // Commands of the window's views: the control bar's panel commands go to the work area, 223
    // corrects the first selected photo's colours.
    void DoCommand(long command, CObjectRWC* data) override;
    // Paste: the clipboard's project objects as one undoable step, centred in sight (or offset
    // from the last paste into this window).
    void Paste();
    void UpdateMenus(CMenuBar* bar) override;
    void DoSize(int width, int height) override;
    short CloseRequest() override;
    // Backspace, Delete and 317 delete the selection, Tab and 315 step through the page's objects,
    // "+" and "-" (and the keypad's) step the selection's opacity by 10 %; every other key goes to
    // the work area.
    void DispatchKey(const KeyEvent& key) override;
    // The status line's scrolling timer, then the window's own.
    void DoTimer(long timerId) override;
    // After every resize of the top bar: the view kept beside it (the mail button) is laid out again.
    virtual void TopBarResized();
    // The window's own entry, then the top bar's navigator between its Opacity and Edge fields; no
    // key of its own, so Tab on the page still steps through the objects.
    CNAV* CreateKeyHandler() override;

    // A long operation reporting into the status line keeps the window busy (below); Escape then
    // asks the operation to stop.
    void LockInput() { BeginBusy(); }
    void UnlockInput() { EndBusy(); }
    bool IsInputLocked() const { return busy_; }
    StatusLineView* GetStatusLine() const { return statusLine_; }
    // The monitor a long operation of this window reports its progress to; null without a status line.
    TProgressMonitor* GetProgressMonitor() const;

    // The busy state of a long operation: the close box, pointer, command, font and control events are
    // masked out (the window cannot go while the operation uses it), menu commands and keys
    // other than Esc are ignored.
    void BeginBusy();
    void EndBusy();
    bool IsBusy() const { return busy_; }

    // An explicit text in the status line, which hints do not replace, and the hint again; without
    // the status line's progress view nothing shows.
    TVarnekWin* ShowStatusText(const std::string& text);
    TVarnekWin* RestoreStatusText();
    StatusHint* GetStatusHint() const { return statusHint_.get(); }
    // The pointer's help hint goes to the status line before the event takes its way.
    long EventHook(WINDOW win, EVENT* ev) override;
    void DoDeactivate() override;
    // The work area first, then the bases; the hint of the view under the pointer shows again.
    void DoActivate() override;

    // Duplicate's copies: the selection group copied as a whole, moved 16 pixels right and down,
    // put on the page and selected.
    void AddDuplicate();
    // Single Scan (9001 to 9099): the source's photo inserted into the project, with every menu
    // disabled meanwhile.
    void AcquireAndInsert(long command);
    // Substitute...: the selected photo's image replaced by a chosen file.
    void SubstituteImage();
    // Context help for the view under the last pointer position.
    void ShowContextHelp();
    // Reposition Gallery: the Gallery window and this one put back in their places.
    void RepositionGallery();
    // Whether the control bar is in its key mode (a mode's Apply and Cancel show).
    bool AttributeBarKeyMode();
    // The last pointer position seen (window units) and that event's button, shift and control.
    CPoint GetPointerPosition() const { return pointerAt_; }

    // The wheel turned over the window at a point of its client area (120 a notch, away from the
    // user positive): the page under the pointer scrolls up or down, with Shift left or right.
    void DoMouseWheel(const CPoint& where, int turn, bool sideways);

    ProjectWorkArea* GetWorkArea() const { return workArea_; }
    // The views the window's description made.
    const VarnekWinData& GetLayoutViews() const { return data_; }
    TVarnekDoc* GetProjectDocument() const { return document_; }
    // Recomputes "Size: w x h, zoom p%".
    void UpdateStatusText();
    std::string GetStatusText() const;
    // Lays the work area out in the client area.
    void LayOut();

protected:
    // A click may have shown or hidden the view under the pointer: its hint shows.
    void AfterPointerRelease() override { ShowHintAtPointer(); }

private:
    // The status line shows the hint of the view under the last pointer position.
    void ShowHintAtPointer();
    TVarnekDoc* document_;
    VarnekWinData data_;  // the views of the window's description
    ProjectWorkArea* workArea_ = nullptr;
    CSubview* statusBar_ = nullptr;
    CText* statusText_ = nullptr;
    StatusLineView* statusLine_ = nullptr;
    std::unique_ptr<StatusHint> statusHint_;
    std::shared_ptr<void> dropTarget_;  // goes before the views
    // The menus the slots of later subsystems fill: the scan sources, the films; item 257 goes.
    void SetUpSlotMenus();
    void UpdateSlotMenus(CMenuBar* bar);

    bool busy_ = false;
    EVENT_MASK savedMask_ = EM_ALL;
    CPoint pointerAt_;
    short pointerButton_ = 0, pointerShift_ = 0, pointerControl_ = 0;
    bool mailButtonShown_ = true;
};

// The project window's classes for the layout tables' creator: the window (1009) and its work area (1058).
void RegisterProjectWindowLayoutClasses();

// The zoom percent a scale shows: scale x 2540 / 72, to the nearest whole number.
int ZoomPercent(float scale);
// The scale of a zoom menu item's percent, in single precision.
float ZoomScaleOf(int percent);
