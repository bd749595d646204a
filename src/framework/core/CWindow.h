#pragma once
// The framework's top-level view: owns one native window, belongs to one document, routes events.

#include "framework/core/CSubview.h"
#include "framework/core/CKitViews.h"
#include "xvt/xvt_defs.h"

class CDocument;
class CMenuBar;
class CNAV;
class CResourceItems;
class CWindow;
class RWOrdered;

// What goes with commands 20012 (pointer entered) and 20013 (pointer left).
class EnterLeaveInfo : public CObjectRWC {
public:
    EnterLeaveInfo() = default;
    EnterLeaveInfo(CView* v, const CPoint& p) : view(v), where(p) {}
    CView* view = nullptr;
    CPoint where;
};

// Tracks which view is under the pointer and feeds a trapping view every mouse event.
class CEnterLeaveMouseHandler : public CMouseHandler {
public:
    explicit CEnterLeaveMouseHandler(CWindow* window) : window_(window) {}
    static const ClassInfo* ClassDescriptor();
    const ClassInfo* GetClassInfo() const { return ClassDescriptor(); }

    bool MouseDown(const CPoint& p, short b, short s, short c) override;
    bool MouseUp(const CPoint& p, short b, short s, short c) override;
    bool MouseMove(const CPoint& p, short b, short s, short c) override;
    bool MouseDouble(const CPoint& p, short b, short s, short c) override;
    bool WantsTaskWindowCoordinates() const { return false; }

private:
    void Track(const CPoint& p);
    CWindow* window_;
};

class CWindow : public CSubview {
    PWR_DECLARE_CLASS()
public:
    // Attribute bits.
    enum : long { kSizable = 0x1, kCloseable = 0x2, kHScroll = 0x4, kVScroll = 0x8, kInvisible = 0x10,
                  kModalBit = 0x8000 };

    CWindow(CDocument* document, const CRect& frame, const CString& title, long attributes = kSizable | kCloseable,
            long windowType = W_DOC, long menuBarId = 0, WINDOW parent = NULL_WIN);
    // Around a native window that exists already (the task window).
    CWindow(CDocument* document, WINDOW native);
    // From a window resource: its type, frame, title, attributes and menu bar, and, when createControls
    // is set, one control per resource item.
    CWindow(CDocument* document, long resourceId, short createControls, WINDOW parent);
    CWindow(const CWindow&);
    CWindow& operator=(const CWindow&);
    ~CWindow() override;

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void DoSetFont(const CFont& font) override;
    void DoTimer(long timerId) override;
    void DoUser(long userId, void* data) override;
    void UnitsChanged() override;
    void Show() override;
    void Hide() override;
    void Disable() override;
    void Enable() override;
    void EnableAll() override;
    void DisableAll() override;
    void Draw(const CRect& clip) override;
    void DoKey(const KeyEvent& key) override;
    void SetFrame(const CRect& r) override;
    CRect GetVisibleFrame() const override;
    short IsSizable() const override { return sizable_; }
    void SetTitle(const CString& title) override;
    void SetEnclosure(CSubview* enclosure) override;
    WINDOW GetXVTWindow() const override;
    void SetSelectedView(CView* view) override;
    void RemoveSubview(CView* view) override;

    virtual void UpdateMenus(CMenuBar* bar);
    virtual short Close();
    virtual long GetAttributes() const { return attributes_; }
    virtual long GetMenuBarId() const { return menuBarId_; }
    virtual short IsCloseable() const { return closeable_; }
    virtual CDocument* GetDocument() const { return document_; }
    virtual short GetBackgroundStyle() const { return backgroundStyle_; }
    virtual void SetBackgroundStyle(short s) { backgroundStyle_ = s; }
    void SetBrushBackground(short s) { SetBackgroundStyle(s); }
    void SetBackgroundFromEnvironment(short s) { SetBackgroundStyle(s); }
    virtual CView* GetVScrollBar() const { return vBar_; }
    virtual CView* GetHScrollBar() const { return hBar_; }
    virtual CMouseHandler* GetMouseHandler();
    virtual void SetMouseHandler(CMouseHandler* h);
    virtual CView* TrapPointer(CView* view);
    virtual void ReleasePointer();
    virtual CNAV* GetKeyHandler();
    virtual void SetKeyHandler(CNAV* h);
    virtual void ProcessModal();
    virtual CMenuBar* GetMenuBar() const { return menuBar_; }
    virtual void DoSize(int width, int height);
    virtual void DoControl(long id, long type, WINDOW control, long data1, long data2);
    virtual void DoActivate();
    virtual void DoDeactivate() {}
    virtual void DoWindowHScroll(int action, long pos);
    virtual void DoWindowVScroll(int action, long pos);
    virtual void CreateNativeWindow(WINDOW parent);
    virtual void FinishCreation();
    virtual CMouseHandler* CreateMouseHandler();
    virtual CNAV* CreateKeyHandler();

    void SetMenuBar(CMenuBar* bar, short deleteOld);
    void Configure(short backgroundStyle, const CString& title, short visible);

    long GetWindowType() const { return windowType_; }
    CView* GetTrackedView() const { return tracked_; }
    void SetTrackedView(CView* v) { tracked_ = v; }
    CView* GetTrappingView() const { return trapping_; }
    CWindow* GetParentWindow() const { return parentWindow_; }
    RWOrdered* GetChildWindows() const { return children_; }
    CEnterLeaveMouseHandler* GetEnterLeaveHandler() const { return enterLeave_; }
    // Forgets a tracked view that is leaving the window's tree (nested views included).
    void ForgetView(CView* view);

    // The class library's window event handler: dispatches the toolkit's events to the window.
    static long EventHandler(WINDOW win, EVENT* ev);
    // The window bound to a native window, or null.
    static CWindow* FromNative(WINDOW win);
    // Tests: the update-collecting state of a resize.
    short IsCollectingUpdates() const { return collecting_; }

protected:
    CBoss* GetOwnerBoss() const override;
    const CEnvironment* GetOwnerEnvironment() const override;
    void SetNativeWindow(WINDOW w) { SetOwnXVTWindow(w); }

private:
    void InitFields(CDocument* document, long attributes, long type, long menuBarId);
    void CreateControls(const CResourceItems& items, long resourceId);
    void CollectUpdate(const RCT& r);
    void RemoveChild(CWindow* child);

    CDocument* document_ = nullptr;
    CView* vBar_ = nullptr;
    CView* hBar_ = nullptr;
    RCT updateBounds_{};
    short collecting_ = 0;
    CMouseHandler* mouseHandler_ = nullptr;
    CNAV* keyHandler_ = nullptr;
    long windowType_ = W_DOC;
    CView* tracked_ = nullptr;
    CView* trapping_ = nullptr;
    CEnterLeaveMouseHandler* enterLeave_ = nullptr;
    short backgroundStyle_ = 0;
    short closeable_ = 0;
    short sizable_ = 0;
    long menuBarId_ = 0;
    CMenuBar* menuBar_ = nullptr;
    long attributes_ = 0;
    RWOrdered* children_ = nullptr;
    CWindow* parentWindow_ = nullptr;
    bool deleting_ = false;  // set by the event dispatcher just before it deletes the window
    bool closing_ = false;   // Close is running (a child refusing is offered Close once)
};
