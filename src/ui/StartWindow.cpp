/*
 * Runs the start dialog, in which the user picks one of three options or cancels. OpenStartWindow
 * creates the window and calls LoadShowAllCueCards, which loads the cue card setting, opens the
 * dialog and writes the setting back. Buttons and keys lead to DoCommand, which records the option
 * and closes through DoOk; that hands the option number to the poster set beforehand with
 * SetOptionPoster.
 */
#include "ui/StartWindow.h"

#include <utility>

#include "framework/base/BusyCursor.h"
#include "framework/core/CNAV.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "layouts/app/AppViewFactory.h"
#include "ui/CueCards.h"
#include "xvt/xvt.h"

namespace {
StartWindow::OptionPoster& Poster()
{
    // Created on first use, so a poster can be set at any time, even during the start-up of other
    // static objects.
    static StartWindow::OptionPoster poster;
    return poster;
}

}  // namespace

void StartWindow::SetOptionPoster(OptionPoster poster) { Poster() = std::move(poster); }

short& StartWindow::ShowAllFlag()
{
    static short flag = 0;
    return flag;
}

StartWindow::StartWindow(CDocument* document, const CRect& frame, const CString& title, long attributes,
                         long windowType, long menuBarId)
    : TModalDialog(document, frame, title, attributes, windowType, menuBarId)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    // A view that is missing or of another type leaves a null pointer, which the later uses check
    // for.
    options_[0] = dynamic_cast<CButton*>(binder_.view1861);
    options_[1] = dynamic_cast<CButton*>(binder_.view1862);
    options_[2] = dynamic_cast<CButton*>(binder_.view1863);
    cancel_ = dynamic_cast<NButton*>(binder_.view1866);
    showAll_ = dynamic_cast<NCheckBox*>(binder_.view1876);
}

short StartWindow::LoadShowAllCueCards()
{
    ShowAllFlag() = ReadShowAllCueCards() ? 1 : 0;
    if (showAll_)
        showAll_->SetChecked(ShowAllFlag() != 0);
    // Clears any earlier choice, as 0 stands for no option.
    option_ = 0;
    if (CNAV* keys = GetKeyHandler())
        keys->RefreshFocus();
    if (cancel_)
        cancel_->Activate();
    Open(1);
    // Relies on Open returning only when the dialog is finished: the check box commands change
    // just the flag, and this line stores its final state.
    WriteShowAllCueCards(ShowAllFlag());
    return 1;
}

void StartWindow::DispatchKey(const KeyEvent& key)
{
    // Line feed, carriage return and space press the option button that has the key focus; with
    // the focus elsewhere, the base dialog handles them.
    if (!key.isVirtual && (key.code == 10 || key.code == 13 || key.code == ' ')) {
        CView* focus = CSubview::GetDeepestKeyFocus(this);
        for (CButton* option : options_)
            if (option && option == focus) {
                DoCommand(option->GetCommand(), option);
                return;
            }
    }
    TModalDialog::DispatchKey(key);
}

void StartWindow::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kOption1:
    case kOption2:
    case kOption3:
        // Numbers the options from 1: kOption1 gives 1, and the other two give 2 and 3 as long as
        // their commands follow it directly.
        option_ = static_cast<short>(command - kOption1 + 1);
        DoOk(1);
        return;
    case kCancel:
        DoCancel(1);
        return;
    case kShowAllChecked:
        ShowAllFlag() = 1;
        return;
    case kShowAllCleared:
        ShowAllFlag() = 0;
        return;
    case 20002:
    case 20003:
        return;
    default:
        CWindow::DoCommand(command, data);
    }
}

void StartWindow::DoNotify(long, long code, CObjectRWC*)
{
    if (code == 20003)
        return;
    xvt_dm_post_note("Command (%ld) not handled in dependent window %s", code, GetTitle().c_str());
}

void StartWindow::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20003)
        return;
    TModalDialog::DoMenuCommand(command, shift, control);
}

short StartWindow::DoOk(short close)
{
    BeginBusyCursor();
    const short result = TModalDialog::DoOk(close);
    // The option is posted after the base class has handled the closing; with no poster set, the
    // choice is simply not reported.
    if (Poster())
        Poster()(option_);
    return result;
}

short StartWindow::DoCancel(short close)
{
    // Cancelling takes the same path as OK, so the poster is called then too, with 0.
    option_ = 0;
    return DoOk(close);
}

void OpenStartWindow(CDocument* taskDocument)
{
    // Without a document nothing opens; a window of another type is closed again, since it cannot
    // run this dialog.
    CWindow* window = taskDocument ? EnsureViewFactory()->CreateWindow(taskDocument, StartWindow::kLayoutId) : nullptr;
    if (auto* start = dynamic_cast<StartWindow*>(window))
        start->LoadShowAllCueCards();
    else if (window)
        window->Close();
}
