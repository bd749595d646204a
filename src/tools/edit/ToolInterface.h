#pragma once
// The handlers the work area routes the pointer, keys and commands to: NullToolHandler (every
// event ignored), TTool (the palette's tools, with the control bar and the positioning tool they
// share) and ViewToolHandler (a lighter base with its own activation hooks).

#include "graphics/workarea/ToolHandler.h"

class ObjectAttributeBar;
class TPositioningTool;
class TVarnekDoc;
class WorkAreaPort;

class NullToolHandler : public ToolHandlerInterface {
public:
    explicit NullToolHandler(XWorkArea* area) : area_(area) {}
    ~NullToolHandler() override = default;
    NullToolHandler(const NullToolHandler&) = delete;
    NullToolHandler& operator=(const NullToolHandler&) = delete;

    void Activate() override {}
    void Deactivate() override {}
    short IsOneShot() override { return 0; }
    void MouseDown(CPoint&, short, short, short) override {}
    void MouseMove(CPoint&, short, short, short) override {}
    void MouseUp(CPoint&, short, short, short) override {}
    void DoubleClick(CPoint&, short, short, short) override {}
    void KeyDown(const KeyEvent&) override {}
    short CursorAt(CPoint&, short, short, short) override { return 0; }
    void RedrawFeedback() override {}
    void PanelCommand(long, void*) override {}
    long StatusTipAt(CPoint&, short, short, short) override { return 0; }
    long ReservedQueryA(CPoint&, short, short, short) override { return 0; }
    long ReservedQueryB(CPoint&, short, short, short) override { return 0; }

    XWorkArea* GetArea() const { return area_; }
    // The project document the work area shows, or null.
    TVarnekDoc* GetDocument() const;
    WorkAreaPort* GetFeedbackDrawer() const;

private:
    XWorkArea* area_;
};

class TTool : public NullToolHandler {
public:
    TTool(XWorkArea* area, ObjectAttributeBar* bar);

    // Tools set up their panel when they become current and release it when they stop.
    void Activate() override { BuildPanel(); }
    void Deactivate() override { ReleasePanel(); }
    virtual void BuildPanel() {}
    virtual void ReleasePanel() {}
    // A one-shot tool whose window stays open after activation answers true while it is open.
    virtual bool IsWorking() const { return false; }

    XWorkArea* GetWorkArea() const { return GetArea(); }
    TPositioningTool* GetPositioningTool() const { return positioning_; }
    ObjectAttributeBar* GetAttributeBar() const { return bar_; }

private:
    TPositioningTool* positioning_ = nullptr;
    ObjectAttributeBar* bar_;
};

class ViewToolHandler : public NullToolHandler {
public:
    using NullToolHandler::NullToolHandler;
    void Activate() override { OnActivate(); }
    void Deactivate() override { OnDeactivate(); }
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
};
