#pragma once
// "Getting Started": three ways to begin, Cancel and "Show All Cue Cards". The window only records
// the choice; closing it hands the option to the application, which carries it out from its queue
// after the window has gone.

#include <functional>

#include "layouts/app/LayoutBindings.h"
#include "ui/ModalDialog.h"

class CButton;
class NButton;
class NCheckBox;

class StartWindow : public TModalDialog {
public:
    enum : long {
        kOption1 = 245,
        kOption2 = 246,
        kOption3 = 247,
        kCancel = 13506,
        kShowAllChecked = 13510,
        kShowAllCleared = 13511,
    };

    enum : long { kLayoutId = 1853 };

    // Builds the views of layout 1853 through the factory.
    StartWindow(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                long menuBarId);
    ~StartWindow() override = default;

    // Reads the "Show All Cue Cards" preference into the box, runs the window modally and stores the
    // box's state when it has closed. The window is gone on return.
    short LoadShowAllCueCards();

    // Return and Space on a focused picture button choose its option, as its click does.
    void DispatchKey(const KeyEvent& key) override;
    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void UpdateMenus(CMenuBar* bar) override { (void)bar; }
    // A notification nothing took is shown in a note (20003 excepted).
    void DoNotify(long kind, long code, CObjectRWC* data) override;
    // Hands the chosen option on; Cancel (and Esc, the close box) hands on option 0.
    short DoOk(short close) override;
    short DoCancel(short close) override;

    short GetOption() const { return option_; }
    CButton* GetOptionButton(int i) const { return options_[i]; }
    NButton* GetCancelButton() const { return cancel_; }
    NCheckBox* GetCheckBox() const { return showAll_; }

    // Who carries the option out (the application posts its command); false when it could not.
    using OptionPoster = std::function<bool(short option)>;
    static void SetOptionPoster(OptionPoster poster);

    // The flag the check box stands for, shared by every start window.
    static short& ShowAllFlag();

private:
    TStartWindowIDData binder_;
    CButton* options_[3] = {nullptr, nullptr, nullptr};
    NButton* cancel_ = nullptr;
    NCheckBox* showAll_ = nullptr;
    short option_ = 0;
};

// Opens the start window (layout 1853) for the task document and runs it.
void OpenStartWindow(CDocument* taskDocument);
