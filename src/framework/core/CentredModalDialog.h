#pragma once
// Centring a window on its parent (on the application's frame window when its parent is the
// screen), and the class library's modal dialog shown that way.

#include "framework/core/CDialog.h"
#include "power/CGeometry.h"
#include "xvt/xvt_defs.h"

// The frame (pixels, parent's client coordinates) that centres the window on its parent, or on the
// task window when the parent is the screen.
CRect CenterOnParentFrame(WINDOW window);

// The class library's modal dialog, shown centred on the application's frame window.
class CentredModalDialog : public CModalDialog {
public:
    using CModalDialog::CModalDialog;
    ~CentredModalDialog() override = default;

    // Moves the opened dialog to the centred frame, then shows it.
    void ShowCentred();
};
