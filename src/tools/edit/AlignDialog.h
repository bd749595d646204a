#pragma once
// The Alignment dialog (layout 1308): one horizontal and one vertical choice, previewed by three
// sample rectangles. The result is the alignment word (low byte horizontal, high byte vertical);
// the last confirmed word is offered again for the rest of the run.

#include <cstdint>

#include "layouts/app/LayoutBindings.h"
#include "ui/ModalDialog.h"

class CButton;

class TAlignDialog : public TModalDialog {
public:
    enum : long { kLayoutId = 1308, kOk = 4616, kCancel = 4615 };

    TAlignDialog(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                 long menuBarId);

    // Shows the dialog modally; the current word after OK, 0 after Cancel (the window is gone then).
    uint16_t Run();
    // Sets up the buttons and the preview without running (Run does this first).
    void Prepare();
    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void UpdateMenus(CMenuBar*) override {}
    // A notification nothing handled is reported in a note (20003, no command, is not).
    void DoNotify(long kind, long code, CObjectRWC* data) override;
    short DoOk(short close) override;
    short DoCancel(short close) override;

    void SetHorizontal(uint8_t choice);
    void SetVertical(uint8_t choice);
    CButton* ButtonOf(long command) const;
    CView* Sample(int i) const;

    // The dialog while Run shows it (tests answer it through its buttons).
    static TAlignDialog* Running();
    CObjectRWC* OkButton() const { return binder_.view1316; }
    CObjectRWC* CancelButton() const { return binder_.view1315; }
    static uint16_t CurrentWord();
    static uint16_t ConfirmedWord();
    // Tests: both words back to 0.
    static void ResetWords();
    // How many preview layouts redrew (tests).
    int previewRedraws = 0;

private:
    void LayOutPreview(bool redraw);
    void Press(long command, bool on);

    TAlignDialogData binder_;
    CRect start_[3];
};

// The project document's alignment dialog slot, and the layout class of window 1308.
void InstallAlignDialog();
