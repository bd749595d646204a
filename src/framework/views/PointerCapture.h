#pragma once
// A window whose input a pointer handler can hold: while one holds it, every mouse event and key of
// the window goes to the handler, commands are dropped, and the handler's view is the window's
// event target. Shared by the project window's bases and the tool windows' bases.

#include "framework/base/KeyEvent.h"
#include "framework/core/PointerDragHandler.h"
#include "xvt/xvt_native.h"

class CObjectRWC;
class CView;

template <class Base>
class PointerCapture : public Base {
public:
    using Base::Base;
    ~PointerCapture() override
    {
        if (HeldBy())
            PointerDragHandler::SetPointerTracker(this, nullptr);
    }

    // The handler holding the window's input, or null.
    PointerDragHandler* HeldBy() const { return PointerDragHandler::CurrentFor(this); }
    // Sets (traps the pointer) or clears (releases it) the handler; answers the previous one.
    PointerDragHandler* HoldBy(PointerDragHandler* handler)
    {
        PointerDragHandler* previous = HeldBy();
        PointerDragHandler::SetPointerTracker(this, handler);
        return previous;
    }

    void DoCommand(long command, CObjectRWC* data) override
    {
        if (!HeldBy())
            Base::DoCommand(command, data);
    }
    void DoMenuCommand(long command, short shift, short control) override
    {
        if (!HeldBy())
            Base::DoMenuCommand(command, shift, control);
    }
    void DoMouseDouble(CPoint p, short button, short shift, short control) override
    {
        if (PointerDragHandler* h = HeldBy())
            h->HandleMouseDouble(p, button, Shift(), Control());
        else
            Base::DoMouseDouble(p, button, shift, control);
    }
    void DoMouseDown(CPoint p, short button, short shift, short control) override
    {
        if (PointerDragHandler* h = HeldBy())
            h->HandleMouseDown(p, button, Shift(), Control());
        else
            Base::DoMouseDown(p, button, shift, control);
    }
    void DoMouseMove(CPoint p, short button, short shift, short control) override
    {
        if (PointerDragHandler* h = HeldBy())
            h->HandleMouseMove(p, button, Shift(), Control());
        else
            Base::DoMouseMove(p, button, shift, control);
    }
    void DoMouseUp(CPoint p, short button, short shift, short control) override
    {
        if (PointerDragHandler* h = HeldBy())
            h->HandleMouseUp(p, button, Shift(), Control());
        else
            Base::DoMouseUp(p, button, shift, control);
    }
    void DispatchKey(const KeyEvent& key) override
    {
        if (PointerDragHandler* h = HeldBy()) {
            KeyEvent copy(key.code, Shift(), Control());
            copy.isVirtual = key.isVirtual;
            h->HandleKey(copy);
            return;
        }
        Base::DispatchKey(key);
    }
    CView* GetEventTarget() override
    {
        if (PointerDragHandler* h = HeldBy())
            return h->GetTarget();
        return Base::GetEventTarget();
    }

protected:
    // The modifier keys as they are now, not as the event had them.
    static short Shift() { return KeyHeld(VK_SHIFT); }
    static short Control() { return KeyHeld(VK_CONTROL); }
};
