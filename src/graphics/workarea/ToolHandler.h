#pragma once
// What the work area asks of the handlers it routes the pointer, keys and commands to: the current
// tool and the temporary zoom and pan modes. The tools fill it in; the work area only calls it.

#include "power/CGeometry.h"

class CObjectRWC;
class XWorkArea;
struct KeyEvent;

class ToolHandlerInterface {
public:
    virtual ~ToolHandlerInterface() = default;

    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    // True for a tool whose whole work happens when it is activated.
    virtual short IsOneShot() = 0;
    // Points are in the work area's view coordinates.
    virtual void MouseDown(CPoint& where, short button, short shift, short control) = 0;
    virtual void MouseMove(CPoint& where, short button, short shift, short control) = 0;
    virtual void MouseUp(CPoint& where, short button, short shift, short control) = 0;
    virtual void DoubleClick(CPoint& where, short button, short shift, short control) = 0;
    virtual void KeyDown(const KeyEvent& key) = 0;
    // A cursor resource id; 0 is the arrow.
    virtual short CursorAt(CPoint& where, short button, short shift, short control) = 0;
    // Draws the handler's feedback again after the view drew.
    virtual void RedrawFeedback() = 0;
    virtual void PanelCommand(long command, void* data) = 0;
    // A string id; 0 is no text.
    virtual long StatusTipAt(CPoint& where, short button, short shift, short control) = 0;
    virtual long ReservedQueryA(CPoint& where, short button, short shift, short control) = 0;
    virtual long ReservedQueryB(CPoint& where, short button, short shift, short control) = 0;
};

// What the tools keep beside a work area for as long as it lives (the selection's handles, the
// tools' shared state); the work area owns it and deletes it after its handlers.
class WorkAreaCompanion {
public:
    virtual ~WorkAreaCompanion() = default;
    // Draws over the page (the selection's handles), before the handlers' feedback.
    virtual void DrawOverPage() {}
    // A command sent to the work area: true when the companion took it (the tool then does not see it).
    virtual bool RouteCommand(long command) { (void)command; return false; }
    // True while a mode of the tools runs (image positioning, cutout editing).
    virtual bool IsBusy() const { return false; }
    // Switched on and off with the work area.
    virtual void SetActive(bool on) { (void)on; }
};

// Makes the handler of a temporary mode (1 zoom in, 2 zoom out, 3 pan) for a work area; the tools
// install it. Without a maker, or when it answers null, the mode has no handler.
using WorkAreaModeMaker = ToolHandlerInterface* (*)(XWorkArea* area, int mode);
void SetWorkAreaModeMaker(WorkAreaModeMaker maker);
