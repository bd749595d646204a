#pragma once
// The base of everything that occupies a rectangle inside a window.

#include "framework/core/CBoss.h"
#include "power/CEnvironment.h"
#include "power/CGeometry.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CString.h"
#include "xvt/xvt_defs.h"

class CSubview;
class CWindow;
class CGlue;
class CWireFrame;
class RWOrdered;
struct KeyEvent;

// The maker of a view's glue and wire frame (the kit view factory, kind 4, derives from it).
class ViewPartsMaker {
public:
    virtual ~ViewPartsMaker() = default;
    virtual CGlue* MakeGlue(CView* view);
    virtual CWireFrame* MakeWireFrame(CView* view);
};

class CView : public CBoss {
    PWR_DECLARE_CLASS()
public:
    CView(CSubview* enclosure, const CRect& frame, const CString& title = CGlobalClassLib::GetNullString());
    CView(const CView& other);
    CView& operator=(const CView& other);
    ~CView() override;

    void CopySettings(const CView& other);
    short ShowOrHide(short show, long glue);

    void DoNotify(long kind, long code, CObjectRWC* data) override;
    void DoCommand(long command, CObjectRWC* data) override;
    void DoTimer(long timerId) override;
    void DoUser(long userId, void* data) override;
    RWOrdered* GetSubObjects() const override { return nullptr; }

    virtual short IsVisible() const { return visible_; }
    virtual void Show();
    virtual void Hide();
    virtual void ShowAll() { Show(); }
    virtual void HideAll() { Hide(); }
    virtual short IsActive() const { return active_; }
    // Marks the view as the one the keyboard is on (an enclosure of toggle views draws a focus mark).
    short HasFocusFlag() const { return focusFlag_; }
    void SetFocusFlag(short on) { focusFlag_ = on ? 1 : 0; }
    virtual void Deactivate();
    virtual void Activate();
    virtual void ActivateAll() { Activate(); }
    virtual void DeactivateAll() { Deactivate(); }
    virtual short IsEnabled() const { return enabled_; }
    virtual void Disable();
    virtual void Enable();
    virtual void EnableAll() { Enable(); }
    virtual void DisableAll() { Disable(); }
    virtual void MouseDouble(CPoint p, short button, short shift, short control);
    virtual void MouseDown(CPoint p, short button, short shift, short control);
    virtual void MouseMove(CPoint p, short button, short shift, short control);
    virtual void MouseUp(CPoint p, short button, short shift, short control);
    virtual void DoMouseDouble(CPoint p, short button, short shift, short control);
    virtual void DoMouseDown(CPoint p, short button, short shift, short control);
    virtual void DoMouseMove(CPoint p, short button, short shift, short control);
    virtual void DoMouseUp(CPoint p, short button, short shift, short control);
    virtual CView* GetMouseTarget(const CPoint& p);
    virtual void Invalidate(const CRect& local);
    virtual void Draw(const CRect& clip);
    virtual void DoDraw(const CRect& clip);
    virtual void DoKey(const KeyEvent& key);
    virtual void DispatchKey(const KeyEvent& key);
    virtual void SetFrame(const CRect& r);
    virtual void Resize(const CRect& r) { SetFrame(r); }
    virtual void SetFont(const CFont& font, short inherited);
    virtual void SetFontAll(const CFont& font, short inherited) { SetFont(font, inherited); }
    virtual void DoHScroll(int action, long pos);
    virtual void DoVScroll(int action, long pos);
    virtual short AcceptsFocus() const { return 0; }
    virtual short CanTakeFocus() const;
    virtual CRect GetFrame() const { return frame_; }
    virtual CRect GetExtent() const { return frame_; }
    virtual CRect GetGlobalFrame() const;
    virtual CRect GetVisibleFrame() const;
    virtual CRect GetSizeRect() const;
    virtual CPoint GetOrigin() const { return origin_; }
    virtual CPoint GetSubviewOrigin() const;
    virtual void MoveOrigin(const CPoint& delta);
    virtual void MoveOriginAll(const CPoint& delta) { MoveOrigin(delta); }
    virtual const CEnvironment* GetEnvironment() const;
    virtual void SetEnvironment(const CEnvironment& env, short inherited);
    virtual void SetEnvironmentAll(const CEnvironment& env, short inherited) { SetEnvironment(env, inherited); }
    virtual short UsesInheritedEnvironment() const { return ownEnvironment_ == nullptr; }
    virtual void SetGlueObject(CGlue* glue, short deleteOld);
    virtual CGlue* GetGlueObject() const { return glue_; }
    virtual long GetGlue() const;
    virtual void SetGlue(long kind);
    virtual void SetGlueAll(long kind) { SetGlue(kind); }
    virtual void ApplyGlue();
    virtual short IsMovable() const;
    virtual void SetMovable(short flag);
    virtual void SetMovableAll(short flag) { SetMovable(flag); }
    void SetDraggable(short flag) { SetMovable(flag); }
    virtual short IsSizable() const;
    virtual void SetSizable(short flag);
    virtual void SetSizableAll(short flag) { SetSizable(flag); }
    virtual void SetWireFrame(CWireFrame* wf);
    virtual CWireFrame* GetWireFrame() const { return wireFrame_; }
    // Each makes the wire frame on first use: A makes the view movable, B sizable.
    void SetWireFrameOptionA(short on);
    void SetWireFrameOptionB(short on);
    virtual CWindow* GetWindow() const { return window_; }
    virtual void SetCommand(long c) { command_ = c; }
    virtual long GetCommand() const { return command_; }
    virtual void SetSecondCommand(long c) { secondCommand_ = c; }
    virtual long GetSecondCommand() const { return secondCommand_; }
    virtual void SetTitle(const CString& title);
    virtual CString GetTitle() const { return title_; }
    virtual CSubview* GetEnclosure() const { return enclosure_; }
    virtual void SetEnclosure(CSubview* enclosure);
    virtual void PrintDraw(const CRect& clip);
    virtual void PrintContents(const CRect& clip);
    virtual CView* FindDeepestView(const CPoint& p) { (void)p; return this; }
    virtual CView* FindSubviewById(long id) { (void)id; return nullptr; }
    virtual CView* FindSubview(const CPoint& p) { (void)p; return nullptr; }
    virtual CView* GetSelectedView() const { return nullptr; }
    virtual CView* FindMouseTarget(const CPoint& p) { (void)p; return this; }
    // The view that receives this view's pointer and key events.
    virtual CView* GetEventTarget() { return this; }
    virtual short ContainsPoint(const CPoint& p) const { return GetExtent().ContainsPoint(p); }
    virtual RWOrdered* GetSubviews() const { return nullptr; }
    virtual WINDOW GetXVTWindow() const;
    virtual long GetXVTType() const;
    virtual short PrepareToDraw(const CRect& r);

    // The toolkit object that takes the focus for this view (a text edit overrides it).
    virtual WINDOW GetFocusObject() const { return GetXVTWindow(); }
    // The view's own toolkit window (native controls and windows), 0 otherwise.
    WINDOW GetOwnXVTWindow() const { return xvtWindow_; }
    void SetOwnXVTWindow(WINDOW w) { xvtWindow_ = w; }
    // The window as a container (the view that the window field points at).
    CSubview* GetWindowView() const { return windowView_; }

    // The view that received the last mouse press.
    // Told of every view that goes (services that keep views by address forget them here).
    using GoneHook = void (*)(const CView* view);
    static void AddGoneHook(GoneHook hook);
    static CView* GetPressedView();
    static void SetPressedView(CView* v);
    // Who holds the key focus: the desktop's focus view; null without a desktop.
    static CView* GetFocusedView();

    // Diagnostic names of key codes and event types.
    static CString KeyName(int code);
    static const char* EventName(int type);

protected:
    // A window sets itself as the window of its tree.
    void SetWindow(CWindow* window, CSubview* asView)
    {
        window_ = window;
        windowView_ = asView;
    }
    // Hooks that a window fills: its document as the next handler of user events and the
    // environment of last resort.
    virtual CBoss* GetOwnerBoss() const { return nullptr; }
    virtual const CEnvironment* GetOwnerEnvironment() const { return nullptr; }

    CEnvironment* OwnEnvironment() const { return ownEnvironment_; }
    // Stores the frame alone: no glue, no wire frame.
    void StoreFrame(const CRect& r) { frame_ = r; }

    // Mouse dispatch: the view a point goes to gets the event (handler) at the point made local to it.
    using MouseHandler = void (CView::*)(CPoint p, short button, short shift, short control);
    virtual void DispatchMouse(CPoint p, short button, short shift, short control, MouseHandler handler);
    // The view a point goes to; the point becomes local to it.
    CView* MouseTargetAt(CPoint& p);

private:
    void MakeGlue();

    CString title_;
    CRect frame_;
    CPoint origin_;
    CWindow* window_ = nullptr;
    CSubview* windowView_ = nullptr;
    long command_ = 20003;
    long secondCommand_ = 20003;
    CSubview* enclosure_ = nullptr;
    CWireFrame* wireFrame_ = nullptr;
    WINDOW xvtWindow_ = NULL_WIN;
    CEnvironment* ownEnvironment_ = nullptr;
    CGlue* glue_ = nullptr;
    short visible_ = 1;
    short enabled_ = 1;
    short active_ = 0;
    short focusFlag_ = 0;
};

// A toolkit rectangle from a real one, in the current units.
RCT* CRectToRct(const CRect& rect, RCT* out);
