/*
 * Runs one window in two ways. OpenAboutBox scrolls the credits inside a modal loop, while
 * OpenSplash draws the window once and returns it still open. Both have the view factory create
 * the window and then call Init, which loads the pictures, sizes the window and opens it. In the
 * scrolling mode each timer tick reaches DoTimer, which reads the modifier keys and calls
 * ScrollCredits. That advances position_, and Draw uses position_ to pick the rows of the credits
 * picture to show.
 */
#include "ui/AboutBox.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "framework/core/CWindow.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CGlobalClassLib.h"
#include "foundation/NFSName.h"
#include "framework/base/KeyEvent.h"
#include "foundation/ProgramData.h"
#include "layouts/app/AppViewFactory.h"
#include "ui/TipsFolder.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

namespace {

// Empty until SetTextShower fills it; DoCommand tests for that and falls back to a plain note.
// Being a function-local static, it is constructed on first use, so it can be set at any point
// during start-up.
TAboutBoxWin::TextShower& Shower()
{
    static TAboutBoxWin::TextShower shower;
    return shower;
}

TAboutBoxWin::ModifierReader& Modifiers()
{
    static TAboutBoxWin::ModifierReader reader;
    return reader;
}

int ReadModifiers()
{
    if (Modifiers())
        return Modifiers()();
    bool shift = false, control = false;
    GetModifierKeys(&shift, &control);
    // The two bits add up: Shift gives 1, Control 2, both together 3.
    return (shift ? 1 : 0) | (control ? 2 : 0);
}

std::string ResText(long id)
{
    // A string that cannot be read gives an empty result, and a longer one is limited by this
    // buffer.
    char buffer[512] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

RCT ToRct(const CRect& r)
{
    RCT t;
    CRectToRct(r, &t);
    return t;
}

// Does nothing for a missing toggle or one without a view, so Init can call it for both buttons
// unchecked.
void ShowButton(ViewVisibilityToggle* toggle)
{
    if (!toggle || !toggle->GetView())
        return;
    toggle->Show();
    toggle->GetView()->Enable();
}

}  // namespace

void TAboutBoxWin::SetTextShower(TextShower shower) { Shower() = std::move(shower); }

void TAboutBoxWin::SetModifierReader(ModifierReader reader) { Modifiers() = std::move(reader); }

std::string TechSupportPath() { return ProgramDataPath("TechSupport.txt"); }

TAboutBoxWin::TAboutBoxWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                     long windowType, long menuBarId)
    : TModalDialog(document, frame, title, attributes, windowType, menuBarId)
{
    AppViewFactory* factory = EnsureViewFactory();
    // This fills binder_, which GetOkButton and GetSupportButton read, so the toggles can only be
    // taken afterwards.
    factory->CreateSubviews(this, kLayoutId, 0, &binder_);
    okShown_ = factory->TakeVisibilityToggle(GetOkButton());
    supportShown_ = factory->TakeVisibilityToggle(GetSupportButton());
}

TAboutBoxWin::~TAboutBoxWin()
{
    // The timer goes first, so no tick can ask for a picture that is being destroyed.
    StopTimer();
    if (background_)
        xvt_image_destroy(background_);
    if (credits_)
        xvt_image_destroy(credits_);
}

short TAboutBoxWin::Init(short scrolling, short buttons)
{
    scrolling_ = scrolling;
    buttons_ = buttons;
    background_ = LoadTipsFolderBitmap(String("abaa"));
    credits_ = LoadTipsFolderBitmap(String("abab"));
    if (buttons) {
        ShowButton(okShown_.get());
        ShowButton(supportShown_.get());
    }
    if (background_) {
        xvt_image_get_dimensions(background_, &backWidth_, &backHeight_);
        RCT task{};
        WINDOW taskWin = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
        if (taskWin)
            xvt_vobj_get_outer_rect(taskWin, &task);
        // Only the task window's size counts, so the result is an offset within it: a width of
        // 1000 and a picture 400 wide give a left edge of 300.
        const int left = (task.right - task.left - backWidth_) / 2;
        const int top = (task.bottom - task.top - backHeight_) / 2;
        SetFrame(CRect(float(left), float(top), float(left + backWidth_), float(top + backHeight_)));
    }
    if (credits_) {
        xvt_image_get_dimensions(credits_, &creditsWidth_, &creditsHeight_);
        if (auto* marker = dynamic_cast<CView*>(binder_.view1831))
            creditsRect_ = marker->GetFrame();
    }
    // Starting below zero gives a pause before the scroll. With a rectangle 200 high the count
    // runs from -200 and the picture rests at its top until it reaches 1, about four seconds at 20
    // milliseconds a tick.
    position_ = -long(creditsRect_.Height());
    Open(0);
    if (!scrolling) {
        // The splash: the start-up that follows runs no event loop, so the window is drawn now and
        // handed to the screen before it goes on.
        if (WINDOW w = GetOwnXVTWindow()) {
            xvt_dwin_invalidate_rect(w, nullptr);
            xvt_dwin_update(w);
        }
        xvt_app_process_pending_events();
    }
    if (scrolling) {
        // The timer is bound to the native window, so it is made after Open and only when there is
        // a handle. It must exist before ProcessModal, which holds control until the dialog ends.
        if (WINDOW w = GetOwnXVTWindow())
            timer_ = std::make_unique<TViewTimer>(kTimerInterval, w);
        ProcessModal();
    }
    return 1;
}

// Destroying the timer makes GetTimerId return 0. Calling this again is harmless, which matters
// because both Close and the destructor do.
void TAboutBoxWin::StopTimer()
{
    timer_.reset();
}

short TAboutBoxWin::Close()
{
    StopTimer();
    return TModalDialog::Close();
}

// The base is not called, so nothing here ends the dialog; the OK button closes it through kOk in
// DoCommand instead.
short TAboutBoxWin::DoOk(short close)
{
    (void)close;
    return 1;
}

void TAboutBoxWin::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kOk:
        DoCancel(1);
        return;
    case kTechSupport: {
        const std::string path = TechSupportPath();
        const std::string title = ResText(kTitleString);
        // The shower tells the user itself why a file could not be shown.
        if (Shower()) {
            Shower()(path, title);
        } else {
            std::ifstream in(path, std::ios::binary);
            if (in) {
                std::ostringstream text;
                text << in.rdbuf();
                // The text is passed as an argument to "%s", so percent signs in the file are not
                // taken as format codes. At most 4000 bytes are shown.
                xvt_dm_post_note("%s", text.str().substr(0, 4000).c_str());
            } else {
                xvt_dm_post_error("The file \"%s\" could not be opened.", path.c_str());
            }
        }
        // The dialog ends whether or not the text could be shown.
        DoCancel(1);
        return;
    }
    case 20002:
    case 20003:
        return;
    default:
        TModalDialog::DoCommand(command, data);
    }
}

void TAboutBoxWin::DoNotify(long, long code, CObjectRWC*)
{
    if (code == 20003)
        return;
    xvt_dm_post_note("Command (%ld) not handled in dependent window %s", code, GetTitle().c_str());
}

void TAboutBoxWin::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20003)
        return;
    TModalDialog::DoMenuCommand(command, shift, control);
}

void TAboutBoxWin::Draw(const CRect& clip)
{
    WINDOW w = GetOwnXVTWindow();
    if (!background_)
        TModalDialog::Draw(clip);  // the plain background
    if (!w)
        return;
    const CRect& cr = creditsRect_;
    // A clip wholly inside the credits rectangle, such as the row a scroll step uncovers, is left
    // to the credits picture alone. The width test keeps an empty rectangle from counting.
    const bool insideCredits = clip.left >= cr.left && clip.top >= cr.top && clip.right <= cr.right &&
                               clip.bottom <= cr.bottom && cr.Width() > 0;
    if (background_ && !insideCredits) {
        const RCT r = ToRct(clip);
        // Source and destination are the same rectangle because the window has the picture's size,
        // so the picture is drawn unscaled.
        xvt_dwin_draw_image(w, background_, &r, &r);
    }
    if (credits_) {
        CRect dest = clip.Intersection(cr);
        if (dest.Width() > 0 && dest.Height() > 0) {
            // The source is the same area measured from the rectangle's corner, then moved down by
            // position_. At zero or below there is no shift, which keeps the picture still during
            // the opening pause.
            CRect source = dest;
            source.Offset(CPoint(-cr.left, -cr.top));
            if (position_ >= 1)
                source.Offset(CPoint(0, float(position_)));
            // Near the end of the picture both rectangles lose the same height, so nothing is
            // stretched. With a rectangle from 50 to 250, position 30 and a picture 205 high, the
            // source 30 to 230 becomes 30 to 205 and the destination ends at 225.
            if (source.bottom > creditsHeight_) {
                const float cut = source.bottom - creditsHeight_;
                source.bottom = creditsHeight_;
                dest.bottom -= cut;
            }
            if (source.Height() > 0 && dest.Height() > 0) {
                const RCT d = ToRct(dest), s = ToRct(source);
                xvt_dwin_draw_image(w, credits_, &d, &s);
            }
        }
    }
}

// Advances the count by one and moves the screen to match. Up to 0 nothing needs repainting; at
// the picture's height the count returns to its negative start and the whole rectangle is redrawn
// from the top.
void TAboutBoxWin::ScrollCredits()
{
    ++position_;
    if (!credits_)
        return;
    WINDOW w = GetOwnXVTWindow();
    if (position_ >= creditsHeight_) {
        position_ = -long(creditsRect_.Height());
        if (w) {
            const RCT r = ToRct(creditsRect_);
            xvt_dwin_invalidate_rect(w, &r);
        }
    } else if (position_ >= 1 && w) {
        const RCT r = ToRct(creditsRect_);
        // One row up matches the one added to position_, so the moved pixels agree with what Draw
        // puts in the uncovered row.
        xvt_dwin_scroll_rect(w, &r, 0, -1);
    }
}

void TAboutBoxWin::DoTimer(long timerId)
{
    // GetTimerId returns 0 when no timer runs, so an id of 0 is ruled out first or it would match.
    if (timerId == 0 || timerId != GetTimerId()) {
        TModalDialog::DoTimer(timerId);
        return;
    }
    // Shift alone holds the credits still; Control scrolls twice as fast. The keys are read at each
    // tick rather than waited on, so the window stays responsive.
    const int keys = ReadModifiers();
    // Both keys together give 3, which passes this test and scrolls at double speed.
    if (keys == 1)
        return;
    ScrollCredits();
    if (keys & 2)
        ScrollCredits();
}

// Without a document nothing opens, and a window of another type is closed again. Init runs the
// modal loop, so the window must not be used after it returns.
void OpenAboutBox(CDocument* taskDocument)
{
    CWindow* window = taskDocument ? EnsureViewFactory()->CreateWindow(taskDocument, TAboutBoxWin::kLayoutId) : nullptr;
    if (auto* about = dynamic_cast<TAboutBoxWin*>(window))
        about->Init(1, 1);
    else if (window)
        window->Close();
}

// Returns null when no window of the right type could be made, so the caller must check before
// closing it.
TAboutBoxWin* OpenSplash(CDocument* taskDocument)
{
    CWindow* window = taskDocument ? EnsureViewFactory()->CreateWindow(taskDocument, TAboutBoxWin::kLayoutId) : nullptr;
    auto* splash = dynamic_cast<TAboutBoxWin*>(window);
    if (splash)
        splash->Init(0, 0);
    else if (window)
        window->Close();
    return splash;
}
