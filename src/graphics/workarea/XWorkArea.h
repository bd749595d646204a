#pragma once
// The view in which a page is shown at a zoom factor, scrolled and panned (ScrollZoomView), and in
// which the current tool (or a temporary zoom or pan mode) receives the pointer, keys and commands.

#include <memory>

#include "graphics/workarea/ScrollZoomView.h"
#include "graphics/workarea/ToolHandler.h"

struct KeyEvent;

class XWorkArea : public ScrollZoomView {
    PWR_DECLARE_CLASS()
public:
    // User event of the pointer's cursor query.
    static constexpr long kCursorQueryEvent = 778;

    XWorkArea(CSubview* enclosure, const CRect& frame);
    ~XWorkArea() override;
    XWorkArea(const XWorkArea&) = delete;
    XWorkArea& operator=(const XWorkArea&) = delete;

    ToolHandlerInterface* GetToolHandler() const { return toolHandler_; }
    ToolHandlerInterface* GetModeHandler() const { return modeHandler_; }
    int GetModeType() const { return modeType_; }
    // The tools' state kept with the work area; replacing it deletes the old one.
    void SetCompanion(std::unique_ptr<WorkAreaCompanion> companion) { companion_ = std::move(companion); }
    WorkAreaCompanion* GetCompanion() const { return companion_.get(); }

    // Event routing.
    void DoCommand(long command, CObjectRWC* data) override;
    void DoUser(long userId, void* data) override;
    // The pointer, in view coordinates, as the class library hands it to the view under it.
    void MouseDouble(CPoint p, short button, short shift, short control) override;
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void MouseMove(CPoint p, short button, short shift, short control) override;
    void MouseUp(CPoint p, short button, short shift, short control) override;
    void DoDraw(const CRect& clip) override;
    void DoKey(const KeyEvent& key) override;

    // Fits the page to the view (nothing in the base).
    virtual void ZoomToFit() {}

    // Handlers. mode: 0 tool, 1 zoom in, 2 zoom out, 3 pan. The work area owns what it is given.
    virtual void SetToolMode(int mode, ToolHandlerInterface* handler, short replace);
    virtual void DrawHandlers();
    virtual short CursorAt(CPoint p, short button, short shift, short control);
    virtual long StatusTextAt(CPoint p, short button, short shift, short control);
    virtual long HandlerQueryA(CPoint p, short button, short shift, short control);
    virtual long HandlerQueryB(CPoint p, short button, short shift, short control);

    // The help texts over a work area: its handlers' status text, 0 for any other view.
    static long HelpTextAt(CView* view, const CPoint& p, short button, short shift, short control);
    // Registers a view's help context (the help service installs it; without one views have none).
    using HelpRegistrar = void (*)(XWorkArea* area);
    static void SetHelpRegistrar(HelpRegistrar registrar);

private:
    template <class Op>
    auto Route(Op op) -> decltype(op(static_cast<ToolHandlerInterface*>(nullptr)));

    // Declared first so that it goes after the handlers, which may use it.
    std::unique_ptr<WorkAreaCompanion> companion_;
    int modeType_ = 0;
    ToolHandlerInterface* modeHandler_ = nullptr;
    ToolHandlerInterface* toolHandler_ = nullptr;
    // The tool has had Activate without a Deactivate since.
    bool toolActive_ = false;
};
