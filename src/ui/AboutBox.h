#pragma once
// The About window (layout 1807): a background picture that gives the window its size and, in its
// About mode, a credits picture that scrolls up through the rectangle of view 1831, one row every
// 20 milliseconds, with OK and Technical Support buttons. Without its buttons it is the splash.

#include <functional>
#include <memory>
#include <string>

#include "gallery/ViewTimer.h"
#include "layouts/app/LayoutBindings.h"
#include "layouts/app/ViewVisibilityToggle.h"
#include "ui/ModalDialog.h"

class TAboutBoxWin : public TModalDialog {
public:
    enum : long { kLayoutId = 1807, kOk = 15503, kTechSupport = 15504, kTitleString = 1324 };
    static constexpr long kTimerInterval = 20;

    // Builds the views of layout 1807 through the factory; no pictures and no timer yet.
    TAboutBoxWin(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
              long menuBarId);
    ~TAboutBoxWin() override;

    // Reads the pictures, shows the buttons when asked, sizes and centres the window on the
    // background picture and shows it; with scrolling set, starts the scroller and runs modally
    // (the window is gone on return then). Always true.
    short Init(short scrolling, short buttons);

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    // A notification no view handled: a note with its code and the window's title (20003 is none).
    void DoNotify(long kind, long code, CObjectRWC* data) override;
    void UpdateMenus(CMenuBar* bar) override { (void)bar; }
    void DoMouseMove(CPoint, short, short, short) override {}
    void DoTimer(long timerId) override;
    void Draw(const CRect& clip) override;
    short Close() override;
    // Enter leaves the window open.
    short DoOk(short close) override;

    // One step of the scroller.
    void ScrollCredits();

    long GetPosition() const { return position_; }
    const CRect& GetCreditsRect() const { return creditsRect_; }
    XVT_IMAGE GetBackground() const { return background_; }
    XVT_IMAGE GetCredits() const { return credits_; }
    // The credits' timer, 0 when none runs.
    long GetTimerId() const { return timer_ && timer_->IsRunning() ? timer_->GetId() : 0; }
    CView* GetOkButton() const { return dynamic_cast<CView*>(binder_.view1843); }
    CView* GetSupportButton() const { return dynamic_cast<CView*>(binder_.view1844); }

    // Shows a text file in a read-only window under a title (the text window fills it); false when
    // it could not, after telling the user why.
    using TextShower = std::function<bool(const std::string& path, const std::string& title)>;
    static void SetTextShower(TextShower shower);
    // The modifier keys the scroller reads (Shift 1, Control 2); tests set their own.
    using ModifierReader = std::function<int()>;
    static void SetModifierReader(ModifierReader reader);

private:
    void StopTimer();

    VarnekAboutBoxData binder_;
    // The OK and Technical Support buttons are made hidden; the set-up shows them through these.
    std::unique_ptr<ViewVisibilityToggle> okShown_, supportShown_;
    short scrolling_ = 0;
    short buttons_ = 0;
    XVT_IMAGE background_ = nullptr;
    short backWidth_ = 0, backHeight_ = 0;
    XVT_IMAGE credits_ = nullptr;
    short creditsWidth_ = 0, creditsHeight_ = 0;
    CRect creditsRect_;
    long position_ = 0;
    std::unique_ptr<TViewTimer> timer_;
};

// Opens the About box (layout 1807) for the task document in its About mode and runs it.
void OpenAboutBox(CDocument* taskDocument);
// Opens the splash (no buttons, no scroller) and leaves it open; the caller closes it.
TAboutBoxWin* OpenSplash(CDocument* taskDocument);
// The file the Technical Support button shows: "TechSupport.txt" in the application's folder.
std::string TechSupportPath();
