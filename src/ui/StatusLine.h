#pragma once
// The text field of the main window's status bar: one line of text that scrolls slowly to the left
// when it is wider than the field, and a percentage field during a long operation, whose progress
// monitor the field hands out.

#include <functional>
#include <memory>

#include "framework/core/CSubview.h"
#include "gallery/ViewTimer.h"
#include "framework/core/CKitViews.h"
#include "engine/images/Progress.h"

class PercentField;
class StatusLineView;

// The text inside the field: sized to its text, redrawing what it covered and now covers.
class StatusLineText : public CText {
public:
    StatusLineText(CSubview* enclosure, const CRect& frame);
    void SetTitle(const CString& title) override;
};

// Reports an operation's progress into the field; between Begin and End the field's window takes
// no input but Escape (through the field's input lock).
class StatusLineProgress : public TProgressMonitor {
public:
    explicit StatusLineProgress(StatusLineView* field) : field_(field) {}
    ~StatusLineProgress() override = default;
    void Begin(uint32_t total) override;
    void End() override;
    void Show() override;
    int32_t Update() override;
    void Hide() override;

private:
    StatusLineView* field_;  // not owned
};

class StatusLineView : public CSubview {
public:
    static constexpr long kTimerInterval = 100;
    static constexpr float kStartOffset = 32000;

    StatusLineView(CSubview* enclosure, const CRect& frame);
    StatusLineView(const StatusLineView&) = delete;
    StatusLineView& operator=(const StatusLineView&) = delete;
    ~StatusLineView() override;

    void DoTimer(long timerId) override;
    // Clears the text, then resizes.
    void Resize(const CRect& r) override;

    virtual void SetReservedWidth(float width);
    virtual void ClearText();
    virtual void SetText(const CString& text);
    virtual void ShowProgress(float total, short flag);
    // 1 to go on, 0 once a stop was asked for.
    virtual short UpdateProgress(float done);
    virtual void HideProgress();

    // The status bar's width less its spacings and the reserved width, at least 1.
    void SizeToStatusBar();
    void RequestStop() { stop_ = 1; }

    // What locks and unlocks the window's input while an operation runs (the window sets it; Escape
    // then reaches RequestStop through the window).
    void SetInputLock(std::function<void(bool locked)> lock) { inputLock_ = std::move(lock); }
    void LockInput(bool locked)
    {
        if (inputLock_)
            inputLock_(locked);
    }

    TProgressMonitor* GetMonitor() const { return monitor_.get(); }
    StatusLineText* GetTextView() const { return text_; }
    PercentField* GetProgressField() const { return progress_; }
    short GetStopFlag() const { return stop_; }
    float GetScrollOffset() const { return offset_; }
    float GetOverflow() const { return overflow_; }
    float GetReservedWidth() const { return reserved_; }
    long GetTimerId() const { return IsTimerRunning() ? timer_->GetId() : 0; }
    bool IsTimerRunning() const { return timer_ && timer_->IsRunning(); }

private:
    void StartTimer();
    void StopTimer();
    void InvalidateGlobal(const CRect& global);

    StatusLineText* text_ = nullptr;    // owned through the subview list
    PercentField* progress_ = nullptr;  // shown during progress
    float reserved_ = 0;
    short stop_ = 0;
    std::unique_ptr<StatusLineProgress> monitor_;
    float offset_ = 0;
    float overflow_ = 0;
    std::unique_ptr<TViewTimer> timer_;  // the scrolling text's timer, none when still
    std::function<void(bool)> inputLock_;
};
