#pragma once
// The modal layer of the program's desktop: a modal run that takes the watch cursor off the screen
// while the user answers, and a modal state a window switches on and off while it stays in the
// ordinary event loop (the other windows and every menu disabled meanwhile).

#include "framework/core/CDesktop.h"

class TModalDesktop : public COldDesktop {
public:
    explicit TModalDesktop(CApplication* application) : COldDesktop(application) {}
    using COldDesktop::operator=;
    ~TModalDesktop() override = default;

    // Runs the window modally with the arrow cursor; a watch cursor showing before comes back after.
    void RunModal(CWindow* window) override;
    void DoModal(CWindow* window) { RunModal(window); }
    // Starting (non-zero) brings the window to the front, disables the other windows and every
    // window's menus and pushes it on the modal stack; ending undoes that.
    virtual void SetModalState(CWindow* window, short starting);
    // The modal front window of a window that keeps its own input in the ordinary event loop (a
    // window busy with a long operation, a project window positioning a photo): 1 brings it to the
    // front, disables the other windows and puts it on the modal stack, so that the program does
    // not close meanwhile; 0 takes it off again (the windows are enabled once the stack is empty).
    void SetModalWindow(CWindow* window, short flag);

    // The system's foreground window belongs to the program (tests set their own answer).
    static void SetForegroundTestForTests(bool (*test)());
};

// The desktop's exclusive window: 1 shows the window when hidden, brings it forward and disables
// every other window (the screen window excepted) and their menu items; 0 enables them again.
// Nothing without the program's modal desktop.
void SetExclusiveWindow(CWindow* window, short flag);
