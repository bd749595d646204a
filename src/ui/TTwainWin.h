#pragma once
// The one-line window that asks the user to pick the scanner driver from the taskbar.
#include "layouts/app/LayoutBindings.h"
#include "ui/ModalDialog.h"

class TTwainWin : public TModalDialog {
public:
    enum : long { kLayoutId = 1837 };

    // Builds the views of layout 1837 and has the window drawn at once.
    TTwainWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                       long windowType, long menuBarId);
    ~TTwainWin() override = default;

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void DoNotify(long kind, long code, CObjectRWC* data) override;
    void UpdateMenus(CMenuBar* bar) override;

    const TwainWindowData& GetBinder() const { return binder_; }

private:
    TwainWindowData binder_;
};
