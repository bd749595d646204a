/*
 * Shows the progress of a long task in a small window and carries the user's cancel back to it.
 * TConverterTask takes the progress calls and passes them on: Begin opens the window, Show sets
 * the bar's full value, Update moves the bar. Cancelling only sets a flag in the window, which the
 * task learns from SetValue's result or IsCancelled. As no modal loop runs, the message and value
 * calls pump events themselves.
 */
#include "exchange/online/ConverterWin.h"

#include "framework/base/BusyCursor.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "framework/views/PAFactory.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CKitViews.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "ui/PercentField.h"
#include "xvt/xvt.h"

namespace {

// Invalidates the view's frame joined with an optional earlier one, widened to the enclosure's
// full width. A text from 40 to 200 in an enclosure from 0 to 300 has its whole strip from 0 to
// 300 redrawn.
void Refresh(CView* view, const CRect& also = CRect())
{
    CRect area = view->GetGlobalFrame();
    if (also.Width() > 0 && also.Height() > 0)
        area = area.Union(also);
    if (CSubview* enclosure = view->GetEnclosure())
        area = area.Union(CRect(enclosure->GetGlobalFrame().left, area.top, enclosure->GetGlobalFrame().right, area.bottom));
    if (area.Width() <= 0 || area.Height() <= 0 || !view->GetXVTWindow())
        return;
    CDrawingContext dc(view);
    dc.Invalidate(area);
}

}  // namespace

TVarnekConverterWin::TVarnekConverterWin(CDocument* document, const CRect& frame, const CString& title,
                                         long attributes, long windowType, long menuBarId)
    : TModalDialog(document, frame, title, attributes, windowType, menuBarId)
{
    // This fills the binder, so it must come before the casts below. A view of another class casts
    // to null, which the methods test for.
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    // The message line above the bar; the hint below it stays.
    message_ = dynamic_cast<CText*>(binder_.view2185);
    bar_ = dynamic_cast<PercentField*>(binder_.view2187);
    if (bar_)
        bar_->SetUp(100, 0, 0, 1, COLOR_BLUE, COLOR_WHITE, nullptr, 1, COLOR_WHITE, COLOR_GRAY);
}

TVarnekConverterWin::~TVarnekConverterWin() = default;

TVarnekConverterWin* TVarnekConverterWin::Make() { return MakeDialog<TVarnekConverterWin>(kLayoutId); }

short TVarnekConverterWin::Open(const std::string& title)
{
    SetTitle(CString(title.c_str()));
    TModalDialog::Open(0);
    return 1;
}

void TVarnekConverterWin::SetMessageText(const std::string& text)
{
    if (message_) {
        // The old text's place is redrawn too: a shorter text leaves none of it.
        const CRect before = message_->GetGlobalFrame();
        message_->SetTitle(CString(text.c_str()));
        Refresh(message_, before);
    }
    if (bar_)
        Refresh(bar_);
    // Pumping lets the redraw happen before the client goes on working; it can also deliver a
    // cancel during this call.
    xvt_app_process_pending_events();
    ResumeBusyCursor();
}

std::string TVarnekConverterWin::GetMessageText() const
{
    return message_ ? std::string(message_->GetTitle().c_str()) : std::string();
}

void TVarnekConverterWin::SetRange(float full)
{
    if (!bar_)
        return;
    // Repeats the constructor's set-up with only the full value changed.
    bar_->SetUp(full, 0, 0, 1, COLOR_BLUE, COLOR_WHITE, nullptr, 1, COLOR_WHITE, COLOR_GRAY);
    bar_->UpdateValue();
}

short TVarnekConverterWin::SetValue(float value)
{
    if (!bar_)
        return 1;
    bar_->SetValue(value);
    bar_->UpdateValue();
    xvt_app_wait_events_for(0);
    // Read after the events are handled, so a cancel that arrives during this very call is already
    // answered with 0.
    return cancelled_ ? 0 : 1;
}

void TVarnekConverterWin::SetBarActive(short active)
{
    if (!bar_)
        return;
    if (active)
        bar_->Enable();
    else
        bar_->Disable();
    Refresh(bar_);
}

// The window must outlive the cancel, because its client still holds the pointer and polls it.
short TVarnekConverterWin::DoCancel(short)
{
    cancelled_ = 1;
    return 1;
}

short TVarnekConverterWin::DoOk(short)
{
    // Enter is no answer here.
    return 0;
}

// These two commands are swallowed; everything else goes on to TModalDialog.
void TVarnekConverterWin::DoCommand(long command, CObjectRWC* data)
{
    if (command == 20002 || command == 20003)
        return;
    TModalDialog::DoCommand(command, data);
}

// The pointer must not be used after this call; TConverterTask::CloseWindow clears its own at
// once.
void TVarnekConverterWin::Destroy()
{
    cancelled_ = 1;
    Close();
}

// ---- the task ----

TConverterTask::~TConverterTask() { CloseWindow(); }

// The text is kept as well, so a message set before Begin appears when the window opens.
void TConverterTask::SetMessage(const std::string& message)
{
    message_ = message;
    if (window_)
        window_->SetMessageText(message_);
}

void TConverterTask::Begin(uint32_t total)
{
    BeginBusyCursor();
    TProgressMonitor::Begin(total);
    if (windowOpened_)
        return;
    window_ = TVarnekConverterWin::Make();
    // Set even when Make gives null, and not reset by CloseWindow: a task tries for a window once,
    // and later Begin calls only restart the count.
    windowOpened_ = true;
    if (window_) {
        window_->Open(caption_);
        window_->SetMessageText(message_);
    }
}

// Once cancelled, the count stays where it is and the caller gets 0.
int32_t TConverterTask::Advance(uint32_t amount, int32_t absolute)
{
    if (IsCancelled())
        return 0;
    return TProgressMonitor::Advance(amount, absolute);
}

void TConverterTask::Show()
{
    TProgressMonitor::Show();
    // The bar runs in the task's own units: with a total of 40, a done of 10 stands at a quarter.
    if (window_)
        window_->SetRange(float(total));
}

int32_t TConverterTask::Update()
{
    TProgressMonitor::Update();
    // Without a window the answer is 1, so the task runs on unseen.
    return window_ ? window_->SetValue(float(done)) : 1;
}

// The flag lives in the window, so this is 0 before Begin and again after CloseWindow.
short TConverterTask::IsCancelled() const { return window_ ? window_->IsCancelled() : 0; }

void TConverterTask::CloseWindow()
{
    if (window_)
        window_->Destroy();
    // Clearing the pointer makes a second call harmless, as when the destructor follows an
    // explicit close.
    window_ = nullptr;
}

void RegisterConverterWindow()
{
    RegisterLayoutClass("TVarnekConverterWin", &MakeLayoutWindow<TVarnekConverterWin>);
}
