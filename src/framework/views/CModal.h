#pragma once
// The window of dialogs and tool windows: a fixed dialog frame on the screen, run in the desktop's
// modal loop.

#include "framework/core/CWindow.h"

class CModal : public CWindow {
    PWR_DECLARE_CLASS()
public:
    CModal(CDocument* document, const CRect& frame, const CString& title, long attributes = kCloseable,
           long windowType = W_DOC, long menuBarId = 0);
    // From a window resource, on the screen; no creation hook.
    CModal(CDocument* document, long resourceId, short createControls);
    ~CModal() override = default;

    // Runs the desktop's modal loop until the window leaves the modal stack.
    void ProcessModal() override;

    // The creation hook the constructor installs: a dialog frame that cannot be resized.
    static void CreationHook(unsigned long* exStyle, const char** className, const char** title, unsigned long* style,
                             int* x, int* y, int* width, int* height);

private:
    // Saves attributes 10018 and 10019 and installs the hook; answers the attributes unchanged.
    static long InstallHook(long attributes);
    static void RestoreHook();
};
