#pragma once
// An interaction that owns the pointer of a view's window while it exists: every mouse event and
// character key of that window comes here until the handler is destroyed.

#include "framework/base/KeyEvent.h"
#include "power/CGeometry.h"
#include "xvt/xvt_defs.h"

class CView;
class CSubview;

class PointerDragHandler {
public:
    explicit PointerDragHandler(CView* view);
    PointerDragHandler(const PointerDragHandler&) = delete;
    PointerDragHandler& operator=(const PointerDragHandler&) = delete;
    virtual ~PointerDragHandler();

    virtual void DoMouseDouble(CPoint local, short button, short shift, short control);
    virtual void DoMouseDown(CPoint local, short button, short shift, short control);
    virtual void DoMouseMove(CPoint local, short button, short shift, short control);
    virtual void DoMouseUp(CPoint local, short button, short shift, short control);
    virtual void DoKey(KeyEvent& key);
    virtual void DoCancel(short shift, short control);
    virtual bool AdjustCursor(CURSOR& cursor, const CPoint& windowPoint, short button, short shift, short control);
    virtual void HandleMouseDouble(CPoint windowPoint, short button, short shift, short control);
    virtual void HandleMouseDown(CPoint windowPoint, short button, short shift, short control);
    virtual void HandleMouseMove(CPoint windowPoint, short button, short shift, short control);
    virtual void HandleMouseUp(CPoint windowPoint, short button, short shift, short control);
    virtual void HandleKey(KeyEvent& key);
    virtual long GetFirstHelpEntry(CPoint& windowPoint, short button, short shift, short control);
    virtual long GetSecondHelpEntry(CPoint& windowPoint, short button, short shift, short control);
    virtual long GetThirdHelpEntry(CPoint& windowPoint, short button, short shift, short control);

    void Detach();
    CView* GetTarget() const { return view_; }
    CSubview* GetHostWindow() const { return window_; }

    // The window side: the handler that owns a window's pointer (null when none). Setting one traps
    // the pointer to the window's toolkit window; clearing it releases the pointer.
    static PointerDragHandler* CurrentFor(const CSubview* window);
    static void SetPointerTracker(CSubview* window, PointerDragHandler* handler);
    // A key of a window: the handler that owns the window's pointer takes it (Esc ends its drag);
    // whether one did. Every path of a window's keys asks this first.
    static bool TakeKey(const CSubview* window, KeyEvent& key);
    // A window that goes away forgets its handler; the handler then leaves it alone.
    static void ForgetWindow(const CSubview* window);
    // How many windows hold a handler.
    static int TrackingWindows();

    // Evaluates help entry 0, 1 or 2 of the context that applies to a view at a window point (0 when
    // none does); the help manager installs it.
    using HelpEvaluator = long (*)(CView* view, const CPoint& windowPoint, int entry, short button, short shift,
                                   short control);
    static void SetHelpEvaluator(HelpEvaluator evaluator);

protected:
    // The help query's rule: the view under the point within the handler's view, then its event
    // target, asked for the entry.
    long HelpEntryAt(const CPoint& windowPoint, int entry, short button, short shift, short control);

private:
    CView* view_;
    CSubview* window_;
    CURSOR savedCursor_ = 0;
};
