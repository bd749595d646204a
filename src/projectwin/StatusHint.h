#pragma once
// The status line's hint: the help text of the view under the pointer, written into the status
// bar's progress view, unless an explicit text shows there.

#include <string>

#include "ui/HelpContext.h"

class CView;

class StatusHint : public HintReceiver {
public:
    explicit StatusHint(CView* view) : view_(view) {}

    // Shows the string of the id (0 clears) unless an explicit text shows; remembers the id. The
    // same id again does nothing.
    void SetHint(long id);
    void ShowHint(long value) override { SetHint(value); }
    // An explicit text, which hints do not replace.
    void ShowText(const std::string& text);
    // The remembered hint again, and hints show again.
    void Restore();

    long CurrentHint() const { return hint_; }
    bool ShowsText() const { return explicit_; }

private:
    void Put(const std::string& text);
    CView* view_;
    bool explicit_ = false;
    long hint_ = 0;
};
