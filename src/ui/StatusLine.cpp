/*
 * Keeps one line of text, a scroll timer and a temporary percentage field in step inside one view.
 * SetText measures the text against the field and starts or stops the timer; each DoTimer tick
 * then moves the text by two units. The monitor passes an operation's progress calls on to
 * ShowProgress, UpdateProgress and HideProgress. These share stop_, which RequestStop sets and
 * UpdateProgress reports back to the running operation.
 */
#include "ui/StatusLine.h"

#include <algorithm>
#include <string>

#include "framework/base/BusyCursor.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CGlobalClassLib.h"
#include "ui/PercentField.h"
#include "xvt/xvt.h"

namespace {

RCT ToRct(const CRect& r)
{
    RCT t;
    t.left = short(r.left);
    t.top = short(r.top);
    t.right = short(r.right);
    t.bottom = short(r.bottom);
    return t;
}

}  // namespace

// Text.

StatusLineText::StatusLineText(CSubview* enclosure, const CRect& frame)
    : CText(enclosure, frame, CGlobalClassLib::GetNullString())
{
    SetFixedSize(0);  // sized to its text
}

void StatusLineText::SetTitle(const CString& title)
{
    const CRect before = GetGlobalFrame();
    CText::SetTitle(title);  // sizes the view to its text
    if (GetMode() != 0)
        return;
    // The old and new areas are joined so that a shorter title also erases the tail of a longer
    // one; clipping to the field keeps its neighbours from being redrawn.
    CRect area = before.Union(GetGlobalFrame());
    if (CSubview* field = GetEnclosure())
        area.IntersectWith(field->GetGlobalFrame());
    if (area.Width() > 0 && area.Height() > 0 && GetXVTWindow()) {
        CDrawingContext dc(this);
        dc.Invalidate(area);
    }
}

// Monitor.

void StatusLineProgress::Begin(uint32_t total)
{
    // Input is locked before the base class starts and, in End, released only after it has
    // finished, so the lock spans the whole operation.
    field_->LockInput(true);
    BeginBusyCursor();
    TProgressMonitor::Begin(total);
}

void StatusLineProgress::End()
{
    TProgressMonitor::End();
    field_->LockInput(false);
}

void StatusLineProgress::Show() { field_->ShowProgress(float(total), 1); }

int32_t StatusLineProgress::Update() { return field_->UpdateProgress(float(done)); }

void StatusLineProgress::Hide() { field_->HideProgress(); }

// Field.

StatusLineView::StatusLineView(CSubview* enclosure, const CRect& frame)
    : CSubview(enclosure, frame), monitor_(std::make_unique<StatusLineProgress>(this))
{
    text_ = new StatusLineText(this, GetSizeRect());
    StopTimer();
}

StatusLineView::~StatusLineView()
{
    StopTimer();
    // The text and the progress field go with the subviews.
}

void StatusLineView::StartTimer()
{
    if (timer_)
        return;
    // Without a native window no timer is made, and an overlong text stays still until a later
    // SetText.
    if (WINDOW w = GetXVTWindow())
        timer_ = std::make_unique<TViewTimer>(kTimerInterval, w);
}

void StatusLineView::StopTimer()
{
    timer_.reset();
}

void StatusLineView::InvalidateGlobal(const CRect& global)
{
    if (global.Width() <= 0 || global.Height() <= 0 || !GetXVTWindow())
        return;
    CDrawingContext dc(this);
    dc.Invalidate(global);
}

void StatusLineView::Resize(const CRect& r)
{
    // The text goes first because overflow_ was measured against the old width. SetReservedWidth
    // and SizeToStatusBar end here too, so they also drop the text.
    ClearText();
    CSubview::Resize(r);
}

void StatusLineView::SetReservedWidth(float width)
{
    reserved_ = width;
    SizeToStatusBar();
}

void StatusLineView::ClearText() { SetText(CGlobalClassLib::GetNullString()); }

void StatusLineView::SetText(const CString& text)
{
    text_->SetTitle(text);
    // Must be read before the frame is reset below. A text 300 wide in a field 200 wide gives 100
    // and scrolls; zero or less stands still.
    overflow_ = text_->GetFrame().Width() - GetFrame().Width();
    text_->SetFrame(text_->GetSizeRect());
    // This start value lies past the end of ordinary texts, so the first tick takes the restart
    // branch in DoTimer.
    offset_ = kStartOffset;
    if (overflow_ > 0)
        StartTimer();
    else
        StopTimer();
}

void StatusLineView::DoTimer(long timerId)
{
    // GetTimerId gives 0 when no timer runs, so 0 is refused before the comparison could match it.
    if (timerId == 0 || timerId != GetTimerId())
        return;
    const CRect r = text_->GetSizeRect();
    const CRect s = GetSizeRect();
    offset_ += 2;
    // With an overflow of 50 the text moves until offset_ is 70; at 72 it restarts at -16, rests
    // while offset_ climbs to 0, and moves again at 2.
    if (overflow_ + 20 < offset_) {
        offset_ = -16;
        text_->SetFrame(CRect(r.left, r.top, s.right, r.bottom));
        InvalidateGlobal(GetGlobalFrame());
    }
    if (offset_ > 0) {
        text_->SetFrame(CRect(-offset_, r.top, s.right, r.bottom));
        if (WINDOW w = GetXVTWindow()) {
            const RCT g = ToRct(GetGlobalFrame());
            // The pixels already drawn are shifted by the same two units as the frame, so only a
            // narrow strip at the right edge needs drawing afresh.
            xvt_dwin_scroll_rect(w, &g, -2, 0);
        }
        const CRect g = GetGlobalFrame();
        InvalidateGlobal(CRect(g.right - 3, g.top, g.right, g.bottom));
    }
}

void StatusLineView::SizeToStatusBar()
{
    auto* bar = dynamic_cast<CStatusBar*>(GetEnclosure());
    if (!bar)
        return;
    float s[4];
    bar->GetSpacing(s);
    // With spacings 2, 2, 4 and 3, a bar 640 wide and 100 reserved, this is 640 - (8 + 8 + 8 + 12
    // + 100) = 504.
    float width = bar->GetFrame().Width() - (4 * s[0] + 4 * s[1] + 2 * s[2] + 4 * s[3] + reserved_);
    if (width < 1)
        width = 1;
    const CRect f = GetFrame();
    Resize(CRect(f.left, f.top, f.left + width, f.bottom));
}

void StatusLineView::ShowProgress(float total, short flag)
{
    (void)flag;
    const CRect field = GetFrame();
    if (!progress_) {
        float textWidth = 0;
        const std::string title(text_->GetTitle().c_str());
        if (WINDOW w = GetXVTWindow(); w && !title.empty())
            textWidth = float(xvt_dwin_get_text_width(w, title.c_str(), int(title.size())));
        // The bar starts 20 after the text. Text 100 wide at 0 gives 120 to 322; in a field 300
        // wide the right edge is cut to 298.
        const float x = text_->GetFrame().left + textWidth + 20;
        float right = x + 202;
        if (x + 10 < field.Width())
            right = std::min(right, field.Width() - 2);
        progress_ = new PercentField(this, CRect(x, 2, right, field.Height() - 2));
    }
    progress_->SetUp(total, 0, 0, 1, 0x0078749C, 0x0AC0C0C0, nullptr, 1.0f, 0x0BFFFFFF, 0x09808080);
    InvalidateGlobal(GetGlobalFrame());
    stop_ = 0;
}

short StatusLineView::UpdateProgress(float done)
{
    if (progress_) {
        progress_->SetValue(std::min(done, progress_->GetMaximum()));
        // Pending events are handled here so that Escape can reach RequestStop during the
        // operation; stop_ is therefore read only afterwards.
        xvt_app_wait_events_for(0);
        BeginBusyCursor();
    }
    return stop_ == 0 ? 1 : 0;
}

void StatusLineView::HideProgress()
{
    if (progress_) {
        // The area is taken before the delete, since it must be redrawn once the field is gone.
        const CRect g = progress_->GetGlobalFrame();
        delete progress_;
        progress_ = nullptr;
        InvalidateGlobal(g);
    }
    stop_ = 0;
}
